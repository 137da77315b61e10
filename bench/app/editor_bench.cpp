// The map script editor with its highlighter against a plain editor, side by
// side in each iteration on the same generated 10,000-line script:
//   load       the whole script loaded the way the window loads it (the
//              plain editor's setPlainText, the script editor's
//              set_script_text, which sizes the gutter first) and the
//              repaint that follows;
//              The script editor colours the lines in view at once and
//              the rest in idle slices, so the load also reports the time
//              until the whole script is coloured (coloured_ms, and its
//              ratio to the plain load, coloured_ratio);
//   keystroke  one character typed in the middle of the loaded script (and
//              taken out again, so every iteration types into the same text)
//              with the repaint that follows.
// The counters give both times and their ratio (highlighted / plain). Uses
// main() of run_pipeline_bench.cpp.
//
//   QT_QPA_PLATFORM=offscreen build/bench/mapstead_app_bench --benchmark_filter=Editor
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <memory>

#include "app/script_editor.hpp"
#include "app/script_highlighter.hpp"
#include "core/batch_check.hpp"
#include "core/catalog.hpp"

namespace {

using mapstead::ModuleSet;

// Ten lines of the kinds a long map script holds, repeated: comments, layers
// with options and redirections, an echo pipe, a caret continuation, the gmt
// prefix and quoted text.
QString generated_script(int lines) {
    const QStringList pattern{
        QStringLiteral("rem layer %1: stations and labels"),
        QStringLiteral(
            "psxy stations%1.txt -R-103.5/-94/33.5/37.2 -JM6.5i -St0.3c -Gred -W0.25p -O -K >> map.ps"),
        QStringLiteral("grdcontour grav%1.nc -R -J -C10 -A20+f6p -Wthin -O -K >> map.ps"),
        QStringLiteral("echo -98 35 12 0 1 CM Station %1 | pstext -R -J -O -K >> map.ps"),
        QStringLiteral("pscoast -R -J -Di -N1/0.5p -N2/0.25p,- -W0.5p ^"),
        QStringLiteral("  -Slightblue -O -K >> map.ps"),
        QStringLiteral("gmt grdimage grav%1.nc -Cgrav.cpt -Igrad.nc -R -J -O -K >> map.ps"),
        QStringLiteral(":: a note about %1"),
        QStringLiteral("pstext -R -J -F+f10p,Helvetica-Bold \"Oklahoma %1\" -O -K >> map.ps"),
        QStringLiteral("psscale -D3.25i/-0.4i/4i/0.15ih -Cgrav.cpt -Ba20:\"mGal\": -O -K >> map.ps"),
    };
    QString text;
    for (int i = 0; i < lines; ++i) {
        QString line = pattern[i % pattern.size()];
        if (line.contains(QStringLiteral("%1"))) line = line.arg(i);
        text += line + u'\n';
    }
    return text;
}

const ModuleSet& catalog_modules() {
    static const ModuleSet modules =
        mapstead::Catalog::load(MAPSTEAD_RESOURCES "/gmt_mapstead/catalog.json").modules();
    return modules;
}

struct Editors {
    QPlainTextEdit plain;
    mapstead::ScriptEditor highlighted;
    std::unique_ptr<mapstead::ScriptHighlighter> highlighter;
    // `wrap`: long lines wrap at the width ("Wrap lines" on), or run on
    // (the script default).
    explicit Editors(bool wrap) {
        for (QPlainTextEdit* editor : {&plain, static_cast<QPlainTextEdit*>(&highlighted)}) {
            editor->resize(700, 900);
            editor->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
            editor->show();
        }
        highlighter = std::make_unique<mapstead::ScriptHighlighter>(
            highlighted.document(), []() -> const ModuleSet& { return catalog_modules(); });
        // A new highlighter starts on the next turn of the event loop.
        QApplication::processEvents();
    }
};

double timed(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    QApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void BM_EditorLoad10000(benchmark::State& state) {
    const QString script = generated_script(10000);
    Editors editors(state.range(0) != 0);
    double plain_total = 0;
    double highlighted_total = 0;
    double coloured_total = 0;
    for (auto _ : state) {
        editors.plain.clear();
        editors.highlighted.clear();
        QApplication::processEvents();
        const double plain = timed([&] { editors.plain.setPlainText(script); });
        QElapsedTimer until_coloured;
        until_coloured.start();
        const double highlighted = timed([&] { editors.highlighted.set_script_text(script); });
        // The first lines are coloured as they are first drawn.
        if (editors.highlighted.document()->firstBlock().layout()->formats().isEmpty()) {
            state.SkipWithError("the highlighter had not coloured the first line");
            break;
        }
        while (!editors.highlighter->fully_coloured()) QApplication::processEvents();
        const double coloured = static_cast<double>(until_coloured.nsecsElapsed()) / 1e9;
        plain_total += plain;
        highlighted_total += highlighted;
        coloured_total += coloured;
        state.SetIterationTime(plain + highlighted);
        // The whole script counts as coloured only down to its last line.
        if (editors.highlighted.document()->lastBlock().previous().layout()->formats().isEmpty()) {
            state.SkipWithError("the highlighter had not coloured the script");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain_total / n * 1e3;
    state.counters["highlighted_ms"] = highlighted_total / n * 1e3;
    state.counters["ratio"] = highlighted_total / plain_total;
    state.counters["coloured_ms"] = coloured_total / n * 1e3;
    state.counters["coloured_ratio"] = coloured_total / plain_total;
}
BENCHMARK(BM_EditorLoad10000)
    ->ArgName("wrap")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_EditorKeystroke10000(benchmark::State& state) {
    const QString script = generated_script(10000);
    Editors editors(state.range(0) != 0);
    editors.plain.setPlainText(script);
    editors.highlighted.set_script_text(script);
    while (!editors.highlighter->fully_coloured()) QApplication::processEvents();
    QApplication::processEvents();
    const auto type_in_middle = [](QPlainTextEdit& editor) {
        // Line 5003 (block 5002) is a contour layer: a digit is added to
        // its contour interval, "-C10" becoming "-C100".
        const QTextBlock block = editor.document()->findBlockByNumber(5002);
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + static_cast<int>(block.text().indexOf(QStringLiteral("-C10"))) +
                           4);
        editor.setTextCursor(cursor);
        editor.centerCursor();
        QApplication::processEvents();
        return timed([&] {
            QTextCursor typing = editor.textCursor();
            typing.insertText(QStringLiteral("x"));
            QApplication::processEvents();
            typing.deletePreviousChar();
        });
    };
    double plain_total = 0;
    double highlighted_total = 0;
    for (auto _ : state) {
        const double plain = type_in_middle(editors.plain);
        const double highlighted = type_in_middle(editors.highlighted);
        plain_total += plain;
        highlighted_total += highlighted;
        state.SetIterationTime(plain + highlighted);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_us"] = plain_total / n * 1e6;
    state.counters["highlighted_us"] = highlighted_total / n * 1e6;
    state.counters["ratio"] = highlighted_total / plain_total;
}
BENCHMARK(BM_EditorKeystroke10000)
    ->ArgName("wrap")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

// The highlighter's own share of a load, without Qt: the spans of every
// line of the same script, the reader's line check included, and the line
// check alone.
void BM_ScriptLineSyntax10000(benchmark::State& state) {
    const QStringList lines = generated_script(10000).split(u'\n');
    const ModuleSet& modules = catalog_modules();
    for (auto _ : state) {
        bool continued = false;
        std::size_t spans = 0;
        for (const QString& line : lines) {
            const mapstead::LineSyntax syntax = mapstead::script_line_syntax(line, continued, modules);
            continued = syntax.continues;
            spans += syntax.spans.size();
        }
        benchmark::DoNotOptimize(spans);
    }
    state.counters["per_line_ns"] =
        benchmark::Counter(static_cast<double>(lines.size()) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptLineSyntax10000)->Unit(benchmark::kMillisecond);

void BM_BatchLineCheck10000(benchmark::State& state) {
    std::vector<std::string> lines;
    for (const QString& line : generated_script(10000).split(u'\n')) {
        // Only the lines the highlighter asks the reader about.
        if (!line.trimmed().endsWith(u'^') && !line.startsWith(u"  ")) lines.push_back(line.toStdString());
    }
    const ModuleSet& modules = catalog_modules();
    for (auto _ : state) {
        for (const std::string& line : lines) mapstead::check_batch_lines(line, modules);
    }
    state.counters["per_line_ns"] =
        benchmark::Counter(static_cast<double>(lines.size()) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BatchLineCheck10000)->Unit(benchmark::kMillisecond);

}  // namespace
