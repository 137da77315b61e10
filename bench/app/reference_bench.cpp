// The sidebar's two interactive hot paths, each beside its reference cost in
// the same run:
//   StageVsPlan      stage_tool("grdfilter") in the real window (plan, read
//                    the planned text, fill the form) against one plan_tool
//                    of the same text, on the sample and on a generated
//                    2,000-line script. Goal: staging <= 1.5 x the plan.
//   FilterVsPopulate one filter_commands keystroke over the whole catalog
//                    against one populate_commands. Goal: a keystroke <= a
//                    fifth of a full fill.
//
//   QT_QPA_PLATFORM=offscreen build/bench/mapstead_app_bench
//   --benchmark_filter='StageVsPlan|FilterVsPopulate'
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "app/mapstead.hpp"
#include "core/map_tools.hpp"
#include "system/json_file.hpp"

namespace {

using mapstead::Mapstead;

const QString SAMPLE = QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity");

QString read_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The sample's layers and then enough labelled point layers to reach
// `lines` lines, all drawn into the same page.
QString generated_script(int lines) {
    QString text = QStringLiteral(
        "gmt makecpt -Chaxby -T-120/0/10 -Z > grav.cpt\n"
        "gmt grdimage ok.grd -R-103/-94/33.5/37.2 -JM6.5i -Cgrav.cpt -X0.9i -Y2i -P -K > grav.ps\n");
    for (int i = 2; i < lines - 1; ++i) {
        if (i % 2 == 0)
            text += QStringLiteral("rem layer %1\n").arg(i);
        else
            text += QStringLiteral("gmt psxy precambrian_outcrops.xy -R -J -W%1p,darkred -O -K >> grav.ps\n")
                        .arg(0.25 + (i % 7) * 0.25);
    }
    text += QStringLiteral("gmt psbasemap -R -J -Bxa1f0.5 -Bya1f0.5 -BWSne -O >> grav.ps\n");
    return text;
}

// A window on a copy of the sample; built outside the timed parts.
struct Fixture {
    QTemporaryDir root;
    QString project;
    std::unique_ptr<Mapstead> window;

    Fixture() {
        const QString data = root.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
        mapstead::write_json(QDir(data).filePath(QStringLiteral("workspace-settings.json")),
                             mapstead::ordered_json{{"engine_family", "modern"}});
        project = root.filePath(QStringLiteral("Oklahoma Gravity"));
        QDir().mkpath(project);
        QDirIterator it(SAMPLE, QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString source = it.next();
            QFile::copy(source, QDir(project).filePath(QFileInfo(source).fileName()));
        }
        window = std::make_unique<Mapstead>(project);
        window->show();
        QApplication::processEvents();
    }
};

void BM_StageVsPlan(benchmark::State& state) {
    Fixture f;
    Mapstead& window = *f.window;
    window.set_advanced_tools(false);
    const QString text = state.range(0) == 0
                             ? read_text(QDir(f.project).filePath(QStringLiteral("gravity_map.bat")))
                             : generated_script(static_cast<int>(state.range(0)));
    window.widgets().live_editor->setPlainText(text);
    window.select_command(QStringLiteral("grdfilter"));
    QApplication::processEvents();
    const std::string source = text.toStdString();
    const std::string folder = f.project.toStdString();

    double plan_total = 0;
    double stage_total = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const mapstead::ToolPlan plan = mapstead::plan_tool(source, "grdfilter", folder, window.catalog());
        const double plan_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        benchmark::DoNotOptimize(plan.source.data());

        window.clear_pending_tool();
        clock.restart();
        window.stage_tool(QStringLiteral("grdfilter"));
        const double stage_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(stage_s);
        plan_total += plan_s;
        stage_total += stage_s;
        // The repaint that follows a click is not part of staging.
        QApplication::processEvents();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["lines"] = static_cast<double>(text.count(QLatin1Char('\n')));
    state.counters["plan_ms"] = plan_total / n * 1e3;
    state.counters["stage_ms"] = stage_total / n * 1e3;
    state.counters["ratio"] = stage_total / plan_total;
}
BENCHMARK(BM_StageVsPlan)->Arg(0)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_FilterVsPopulate(benchmark::State& state) {
    Fixture f;
    Mapstead& window = *f.window;
    // The advanced mode lists every catalog command, the larger case.
    window.set_advanced_tools(state.range(0) == 1);
    QApplication::processEvents();
    // A user typing "grdfilter" and deleting it again.
    const QString word = QStringLiteral("grdfilter");
    QStringList keystrokes;
    for (int i = 1; i <= word.size(); ++i) keystrokes << word.left(i);
    for (int i = word.size() - 1; i >= 0; --i) keystrokes << word.left(i);

    double populate_total = 0;
    double filter_total = 0;
    std::int64_t strokes = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        window.populate_commands();
        populate_total += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        QApplication::processEvents();

        double filtered = 0;
        for (const QString& text : keystrokes) {
            clock.restart();
            window.filter_commands(text);
            filtered += static_cast<double>(clock.nsecsElapsed()) / 1e9;
            QApplication::processEvents();
        }
        filter_total += filtered;
        strokes += keystrokes.size();
        state.SetIterationTime(filtered / static_cast<double>(keystrokes.size()));
    }
    window.filter_commands(QString());
    const double n = static_cast<double>(state.iterations());
    state.counters["populate_us"] = populate_total / n * 1e6;
    state.counters["keystroke_us"] = filter_total / static_cast<double>(strokes) * 1e6;
    state.counters["ratio"] = (filter_total / static_cast<double>(strokes)) / (populate_total / n);
}
BENCHMARK(BM_FilterVsPopulate)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(30);

}  // namespace
