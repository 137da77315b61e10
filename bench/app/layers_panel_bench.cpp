// The layers panel's listing in the real window (offscreen), side by side in
// each iteration with layers_for_script alone on the same text:
//   reader   layers_for_script on the editor's text;
//   panel    what the refresh timer's time-out starts, until the rows are
//            shown: the listing itself, the layout and removal of the old
//            rows it posts, and a repaint of the panel.
// On the Oklahoma Gravity sample (8 layers) and on a generated script of 500
// layers, each as a listing after an edit that kept the layers (/0) and as a
// listing after an edit that left the script unreadable for a moment, so the
// rows had been taken away (/1). Every run also checks
// that the list's scroll position survives the listing. Uses main() of
// run_pipeline_bench.cpp.
//
//   QT_QPA_PLATFORM=offscreen build/bench/mapstead_app_bench --benchmark_filter=Layers
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>
#include <memory>

#include "app/layers_panel.hpp"
#include "app/mapstead.hpp"
#include "core/layers.hpp"

namespace {

using mapstead::LayersPanel;
using mapstead::Mapstead;

const QString SAMPLE_DIR = QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity");

void copy_sample(const QString& to) {
    QDirIterator it(SAMPLE_DIR, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(SAMPLE_DIR).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(source, target);
    }
}

// A frame, then layers of four kinds in turn, a palette made half way and a
// conversion at the end.
QString generated_script(int layers) {
    QString text = QStringLiteral("@echo off\nrem generated map with many layers\n");
    text += QStringLiteral("psbasemap -R-103.5/-94/33.5/37.2 -JM6.5i -Ba2f1WSne -P -X1i -Y1i -K > big.ps\n");
    for (int i = 1; i < layers; ++i) {
        const QString n = QString::number(i);
        const QString end =
            i + 1 == layers ? QStringLiteral(" -O >> big.ps\n") : QStringLiteral(" -O -K >> big.ps\n");
        text += QStringLiteral("rem layer ") + n + QLatin1Char('\n');
        switch (i % 4) {
            case 0:
                text +=
                    QStringLiteral("psxy data/wells_") + n + QStringLiteral(".xy -R -J -Sc0.05i -Gred") + end;
                break;
            case 1:
                text += QStringLiteral("grdcontour grids/g") + n +
                        QStringLiteral(".grd -C10 -A50 -W0.25p -R -J") + end;
                break;
            case 2:
                text += QStringLiteral("echo -99 36 12 0 1 6 Town ") + n + QStringLiteral(" | pstext -R -J") +
                        end;
                break;
            default:
                text += QStringLiteral("psxy data/faults_") + n +
                        QStringLiteral(".xy -R -JM6.5i -W0.5p,black") + end;
                break;
        }
        if (i == layers / 2) text += QStringLiteral("makecpt -Crainbow -T-120/60/10 -Z > grav.cpt\n");
    }
    text += QStringLiteral("psconvert big.ps -Tf -A\n");
    return text;
}

// Seconds of processor time used by this thread. The machine these figures
// come from is shared, so wall-clock times swing with other people's work;
// both are reported.
double thread_cpu_s() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool idle(const Mapstead& window) {
    return (!window.run_pipeline().process() ||
            window.run_pipeline().process()->state() == QProcess::NotRunning) &&
           (!window.preview_render_process() ||
            window.preview_render_process()->state() == QProcess::NotRunning);
}

// One window on a copy of the sample for the whole run.
struct Fixture {
    QTemporaryDir root;
    std::unique_ptr<Mapstead> window;
    QString sample_text;

    Fixture() {
        qputenv("GMT_MAPSTEAD_DATA", root.filePath(QStringLiteral("data")).toUtf8());
        const QString project = root.filePath(QStringLiteral("Oklahoma Gravity"));
        copy_sample(project);
        window = std::make_unique<Mapstead>(project);
        window->show();
        // Let the first preview render and the first listing finish.
        QElapsedTimer waited;
        waited.start();
        while ((!idle(*window) || window->widgets().layers_panel->refresh_timer->isActive() ||
                !window->widgets().layers_panel->source_snapshot) &&
               waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        sample_text = window->widgets().live_editor->toPlainText();
    }
};

Fixture* instance = nullptr;

Fixture& fixture() {
    if (instance == nullptr) {
        instance = new Fixture;
        // The window must go while the application object still exists.
        qAddPostRoutine([] {
            delete instance;
            instance = nullptr;
        });
    }
    return *instance;
}

void BM_LayersListing(benchmark::State& state) {
    Fixture& f = fixture();
    Mapstead& window = *f.window;
    LayersPanel& panel = *window.widgets().layers_panel;
    const bool generated = state.range(0) != 0;
    const bool first = state.range(1) != 0;
    const QString text = generated ? generated_script(500) : f.sample_text;
    window.widgets().live_editor->setPlainText(text);
    panel.refresh();
    QCoreApplication::processEvents();

    QScrollBar* scroll = panel.list->verticalScrollBar();
    double reader_total = 0;
    double panel_total = 0;
    double reader_cpu = 0;
    double panel_cpu = 0;
    int scroll_kept = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const std::string source = window.widgets().live_editor->toPlainText().toStdString();
        QElapsedTimer clock;
        clock.start();
        double cpu = thread_cpu_s();
        const auto layers = mapstead::layers_for_script(source, window.catalog());
        benchmark::DoNotOptimize(layers);
        reader_cpu += thread_cpu_s() - cpu;
        reader_total += static_cast<double>(clock.nsecsElapsed()) / 1e9;

        if (first) {
            // Not timed: an unreadable text takes every row away.
            window.widgets().live_editor->setPlainText(QStringLiteral("psxy \"unclosed > a.ps\n"));
            panel.refresh();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            window.widgets().live_editor->setPlainText(text);
        }
        const int position = first ? 0 : scroll->maximum() / 2;
        scroll->setValue(position);
        clock.restart();
        cpu = thread_cpu_s();
        // What the refresh timer's time-out does, then the rows on screen.
        panel.refresh();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        panel.repaint();
        panel_cpu += thread_cpu_s() - cpu;
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        panel_total += elapsed;
        state.SetIterationTime(elapsed);
        if (scroll->value() == position) ++scroll_kept;
        rows = panel.rows.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["layers"] = static_cast<double>(rows);
    state.counters["reader_ms"] = reader_total / n * 1e3;
    state.counters["panel_ms"] = panel_total / n * 1e3;
    state.counters["ratio"] = panel_total / reader_total;
    state.counters["reader_cpu_ms"] = reader_cpu / n * 1e3;
    state.counters["panel_cpu_ms"] = panel_cpu / n * 1e3;
    state.counters["cpu_ratio"] = panel_cpu / reader_cpu;
    state.counters["scroll_kept"] = scroll_kept / n;
    state.SetLabel(std::string(generated ? "500 generated layers" : "sample") +
                   (first ? ", after an unreadable edit" : ", after an edit"));
}
BENCHMARK(BM_LayersListing)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
