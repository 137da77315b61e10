// The Oklahoma Gravity sample drawn two ways, side by side in each iteration:
//   direct    the same GMT commands run one after another by a plain shell
//             script, then the same Ghostscript render of grav.pdf;
//   pipeline  prepare_run in the real window (offscreen) until the rendered
//             map is shown.
// The pipeline keeps a 100 ms pause between steps by design; the counters
// report the ratio with those pauses and without them. Run with the window
// shown (/1) and hidden (/0), so the cost of repainting is seen apart.
//
//   QT_QPA_PLATFORM=offscreen build/bench/mapstead_app_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "app/mapstead.hpp"
#include "core/batch.hpp"
#include "system/json_file.hpp"
#include "system/preview_files.hpp"

namespace {

using mapstead::CommandSpec;
using mapstead::Mapstead;

const QString SAMPLE = QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity");
constexpr double STEP_PAUSE_S = 0.100;

void copy_tree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(source, target);
    }
}

QString shell_quote(const std::string& word) {
    QString quoted = QString::fromStdString(word);
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The sample's steps as a plain POSIX script, the way a user would run them
// without the application, followed by the preview render.
QString plain_script(const std::vector<CommandSpec>& steps, const QString& ghostscript) {
    QString script = QStringLiteral("set -e\n");
    for (const CommandSpec& step : steps) {
        QString line;
        if (step.stdin_text) {
            line += QStringLiteral("printf '%s' ") + shell_quote(*step.stdin_text) + QStringLiteral(" | ");
        }
        if (step.is_text_step()) {
            line = QStringLiteral("printf '%s' ") + shell_quote(*step.stdin_text);
        } else {
            line += QStringLiteral("gmt ") + QString::fromStdString(step.module);
            for (const std::string& arg : step.args) {
                line += QLatin1Char(' ') + shell_quote(arg);
            }
            if (step.module == "psconvert") {
                line += QStringLiteral(" -G") + ghostscript;
            }
        }
        if (!step.stdin_path.empty()) {
            line += QStringLiteral(" < ") + shell_quote(step.stdin_path);
        }
        if (!step.stdout_path.empty()) {
            line += (step.append ? QStringLiteral(" >> ") : QStringLiteral(" > ")) +
                    shell_quote(step.stdout_path);
        }
        script += line + QLatin1Char('\n');
    }
    QStringList render;
    for (const QString& arg :
         mapstead::ghostscript_arguments(QStringLiteral(".preview/grav.png"), QStringLiteral("grav.pdf"))) {
        render << shell_quote(arg.toStdString());
    }
    script += QStringLiteral("mkdir -p .preview\n") + ghostscript + QLatin1Char(' ') +
              render.join(QLatin1Char(' ')) + QStringLiteral(" > /dev/null\n");
    return script;
}

void BM_SampleDirectVsPipeline(benchmark::State& state) {
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
    mapstead::write_json(QDir(data).filePath(QStringLiteral("workspace-settings.json")),
                         {{"engine_family", "modern"}});
    const QString direct_dir = root.filePath(QStringLiteral("direct"));
    const QString app_dir = root.filePath(QStringLiteral("app"));
    copy_tree(SAMPLE, direct_dir);
    copy_tree(SAMPLE, app_dir);

    QFile bat(QDir(app_dir).filePath(QStringLiteral("gravity_map.bat")));
    bat.open(QIODevice::ReadOnly);
    const auto steps =
        mapstead::parse_batch(bat.readAll().toStdString(),
                              std::filesystem::path(MAPSTEAD_RESOURCES "/gmt_mapstead/catalog.json"))
            .commands;

    // Arg 1 shows the window, so its repainting counts as the user sees it;
    // arg 0 keeps it hidden, leaving the pipeline's own work.
    Mapstead window(app_dir);
    if (state.range(0) != 0) {
        window.show();
    }
    // The runtime search runs off the user-interface thread; its answer comes
    // as an event.
    while (window.engine_search_under_way()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto ghostscript = window.find_ghostscript();
    if (!window.runtime().available || !ghostscript) {
        state.SkipWithError("GMT 6 and Ghostscript are needed");
        return;
    }
    const QString script_path = root.filePath(QStringLiteral("direct.sh"));
    mapstead::write_file_atomic(script_path, plain_script(steps, *ghostscript).toUtf8());

    const auto wait_until = [](const auto& done) {
        while (!done()) {
            // Blocks until the next event (a process signal or a timer), so the
            // benchmark does not spin beside GMT.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    };
    const auto window_idle = [&] {
        return !window.run_pipeline().busy() &&
               (!window.preview_render_process() ||
                window.preview_render_process()->state() == QProcess::NotRunning);
    };
    wait_until(window_idle);  // the start-up preview of the shipped grav.pdf

    double direct_total = 0;
    double pipeline_total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess direct;
        direct.setWorkingDirectory(direct_dir);
        direct.start(QStringLiteral("/bin/sh"), {script_path});
        direct.waitForFinished(-1);
        const double direct_s = clock.nsecsElapsed() / 1e9;
        if (direct.exitCode() != 0) {
            state.SkipWithError("the plain script failed");
            return;
        }

        const qint64 before = window.preview_image().cacheKey();
        const std::size_t history_before = window.history_records().size();
        clock.restart();
        window.prepare_run(steps, true);
        wait_until([&] {
            return window_idle() && window.history_records().size() == history_before + steps.size() &&
                   window.preview_image().cacheKey() != before;
        });
        const double pipeline_s = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(pipeline_s);
        direct_total += direct_s;
        pipeline_total += pipeline_s;
    }
    const double n = static_cast<double>(state.iterations());
    const double pauses = STEP_PAUSE_S * static_cast<double>(steps.size() - 1);
    state.counters["direct_s"] = direct_total / n;
    state.counters["pipeline_s"] = pipeline_total / n;
    state.counters["pauses_s"] = pauses;
    state.counters["ratio"] = pipeline_total / direct_total;
    state.counters["ratio_without_pauses"] = (pipeline_total / n - pauses) / (direct_total / n);
}
BENCHMARK(BM_SampleDirectVsPipeline)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
