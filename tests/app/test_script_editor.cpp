// The map script editor's help: colours of the accepted script lines, option
// help under the pointer, line numbers and "Wrap lines", and marks on the
// line that a reader refusal or a failing step came from, with the run log
// link that leads back to it. The window tests run the real window with the
// fake GMT 4 runtime of tests/fixtures/run_pipeline.
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

#include "app/mapstead.hpp"
#include "app/script_editor.hpp"
#include "app/script_highlighter.hpp"
#include "app/script_hover.hpp"
#include "core/catalog.hpp"
#include "recording_dialogs.hpp"
#include "system/engine.hpp"
#include "system/json_file.hpp"

using mapstead::HoverHelp;
using mapstead::LineSyntax;
using mapstead::Mapstead;
using mapstead::ModuleSet;
using mapstead::SyntaxKind;
using mapstead::SyntaxSpan;
using mapstead::testing::RecordingDialogs;

// Lets QTest data columns hold a vector of spans; QTest::addColumn and QFETCH need the column type
// registered as a metatype.
Q_DECLARE_METATYPE(std::vector<SyntaxSpan>)

namespace {

// Built from a build-defined fixtures prefix by string literal joining; open_window discovers the
// fake engine from this directory.
const QString FAKE_BIN = QStringLiteral(MAPSTEAD_FIXTURES "/run_pipeline/gmt4/bin");
const QString CATALOG = QStringLiteral(MAPSTEAD_RESOURCES "/gmt_mapstead/catalog.json");

// The only module names the highlighter is told about in these tests, so "notamodule" below is
// read as an unknown command. The window tests do not use this set.
const ModuleSet MODULES{"psxy", "pscoast", "pstext", "grdimage", "psconvert"};

// Parses the catalog file into a map keyed by command name. If the file cannot be opened the map
// is empty, and the hover test then fails on its first check instead of reaching into a missing
// entry. With two entries of one name, emplace keeps the first.
std::map<std::string, mapstead::CommandEntry> catalog() {
    QFile file(CATALOG);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = file.readAll();
    std::map<std::string, mapstead::CommandEntry> commands;
    // The string_view points into `text`, which lives until the function returns, so every entry
    // is built before the bytes go away.
    for (auto& entry :
         mapstead::catalog_entries(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))))
        commands.emplace(entry.name, entry);
    return commands;
}

// Fields in declaration order: start column, length in characters, kind.
SyntaxSpan span(int start, int length, SyntaxKind kind) { return {start, length, kind}; }

// The block of the run log whose text contains `text`, from the end.
QTextBlock log_block(QPlainTextEdit* log, const QString& text) {
    for (QTextBlock block = log->document()->lastBlock(); block.isValid(); block = block.previous())
        if (block.text().contains(text)) return block;
    return {};
}

void click_log_line(QPlainTextEdit* log, const QTextBlock& block) {
    // The cursor is placed and scrolled into view before its rectangle is read, so cursorRect
    // gives viewport coordinates of a visible line. The click goes to the viewport, which is the
    // widget that takes the editor's mouse events. It lands 20 pixels right of the line's left
    // edge and at the line's vertical middle.
    log->ensureCursorVisible();
    QTextCursor cursor(block);
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
    const QRect line = log->cursorRect(cursor);
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, QPoint(line.left() + 20, line.center().y()));
}

// A long script of mixed lines: layers, caret continuations (one of which
// ends the lines coloured at once, so the first line left to the idle
// slices carries on its command), comments and refused lines.
QString long_script(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        switch (i % 7) {
            case 0:
                lines << QStringLiteral("psxy pts%1.xy -R0/1/0/1 -JX5 -O -K >> map.ps").arg(i);
                break;
            case 1:
                lines << QStringLiteral("rem layer %1").arg(i);
                break;
            case 2:
                lines << QStringLiteral("pscoast -R -J ^");
                break;
            case 3:
                lines << QStringLiteral("  -Dc -W0.5p -O >> map.ps");
                break;
            case 4:
                lines << QStringLiteral("set X=%1").arg(i);
                break;
            case 5:
                lines << QStringLiteral("pstext -F+f10p \"Tulsa %1\" -O >> map.ps").arg(i);
                break;
            default:
                lines << QString();
                break;
        }
    }
    // The index is zero based, so this is the last line coloured at once. The line after it, the
    // first one left to the idle slices, then carries on a command. `count` must be at least
    // LINES_AT_ONCE for this index to exist.
    lines[mapstead::ScriptHighlighter::LINES_AT_ONCE - 1] = QStringLiteral("pscoast -R -J ^");
    return lines.join(u'\n');
}

// Whether every line of `document` has the colours and state a whole new
// colouring of the same text gives it; the first line that differs fails.
void compare_with_fresh_colours(const QTextDocument& document) {
    // A separate document gets its own highlighter and one full rehighlight, so it serves as the
    // reference colouring. The plain-text layout matches the editor's document.
    QTextDocument fresh;
    fresh.setDocumentLayout(new QPlainTextDocumentLayout(&fresh));
    fresh.setPlainText(document.toPlainText());
    mapstead::ScriptHighlighter highlighter(&fresh, []() -> const ModuleSet& { return MODULES; });
    highlighter.rehighlight();
    // Block counts are compared first so that the paired walk below never steps past the end of
    // `fresh`. The walk then checks both the format ranges and the per-block user state, which the
    // highlighter keeps for carried-on commands.
    QCOMPARE(document.blockCount(), fresh.blockCount());
    for (QTextBlock a = document.firstBlock(), b = fresh.firstBlock(); a.isValid();
         a = a.next(), b = b.next()) {
        if (a.layout()->formats() != b.layout()->formats() || a.userState() != b.userState()) {
            // Names the 1-based line and its text, so the first line that differs shows up in the
            // failure.
            QFAIL(qPrintable(QStringLiteral("line %1 (%2) is coloured unlike a fresh colouring")
                                 .arg(a.blockNumber() + 1)
                                 .arg(a.text())));
        }
    }
}

}  // namespace

// Each window test gets a fresh temporary root holding a data directory and a project directory;
// cleanup tears everything down again. The pure highlighter and editor tests build their own
// widgets and use only the environment set up by init.
class ScriptEditorTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary tree; resetting it removes the data and project directories.
    std::unique_ptr<QTemporaryDir> root;
    // Made in init and destroyed after the window in cleanup.
    std::unique_ptr<RecordingDialogs> dialogs;
    // Null until open_window; reset in cleanup or by a test to reopen it.
    std::unique_ptr<Mapstead> window;
    // Absolute path of the project directory the window is opened on.
    QString project;

    // init points GMT_MAPSTEAD_DATA here, and the wrap test reads the window's saved settings from
    // the file below it.
    QString data_dir() const { return root->filePath(QStringLiteral("data")); }
    QString settings_path() const {
        return QDir(data_dir()).filePath(QStringLiteral("workspace-settings.json"));
    }

    // Waits up to 30 s for the window's own engine search to finish, then hands it the fake
    // runtime found in FAKE_BIN. If discovery fails, the QVERIFY2 message carries the reason.
    // set_running(false) leaves the window not running before the test acts.
    void open_window() {
        window = std::make_unique<Mapstead>(project);
        window->show();
        QVERIFY(QTest::qWaitFor([&] { return !window->engine_search_under_way(); }, 30000));
        const mapstead::Engine fake = mapstead::Engine::discover(FAKE_BIN);
        QVERIFY2(fake.available, qPrintable(fake.reason));
        window->engine_found(fake);
        window->set_running(false);
    }

private slots:
    // Runs before every test, so no test sees files or settings left by another.
    void init() {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        QDir().mkpath(data_dir());
        qputenv("GMT_MAPSTEAD_DATA", data_dir().toUtf8());
        project = QDir(root->filePath(QStringLiteral("project"))).absolutePath();
        QDir().mkpath(project);
        dialogs = std::make_unique<RecordingDialogs>();
    }
    void cleanup() {
        // The window is destroyed first, then the dialogs, and only then the directory tree it was
        // opened on.
        window.reset();
        dialogs.reset();
        root.reset();
    }

    // Each row gives one line, whether it carries on a command, the expected spans and whether the
    // reader refuses it. For "classic layer": "psxy" is 0..3, "pts.xy" at 5..10 gets no span,
    // "-R0/1/0/1" starts at 12 with length 9, "-JX5" at 22, "-O" at 27, "-K" at 30, ">>" at 33.
    // The target "map.ps" gets no span either.
    void highlighter_colours_lines_the_way_the_reader_reads_them_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("continued");
        QTest::addColumn<std::vector<SyntaxSpan>>("spans");
        QTest::addColumn<bool>("refused");
        using K = SyntaxKind;
        QTest::newRow("rem comment") << "rem a comment" << false << std::vector{span(0, 13, K::comment)}
                                     << false;
        QTest::newRow("indented ::") << "  :: note" << false << std::vector{span(2, 7, K::comment)} << false;
        QTest::newRow("echo off") << "@echo off" << false << std::vector{span(0, 9, K::comment)} << false;
        QTest::newRow("classic layer")
            << "psxy pts.xy -R0/1/0/1 -JX5 -O -K >> map.ps" << false
            << std::vector{span(0, 4, K::module),  span(12, 9, K::option), span(22, 4, K::option),
                           span(27, 2, K::option), span(30, 2, K::option), span(33, 2, K::redirection)}
            << false;
        QTest::newRow("gmt prefix") << "gmt grdimage grid.nc -Cgrav.cpt > map.ps" << false
                                    << std::vector{span(0, 3, K::prefix), span(4, 8, K::module),
                                                   span(21, 10, K::option), span(32, 1, K::redirection)}
                                    << false;
        // The pipe is coloured as a redirection, and the module after it is still found: "pstext"
        // starts at 17.
        QTest::newRow("echo pipe") << "echo 1 2 Label | pstext -R -J -O >> map.ps" << false
                                   << std::vector{span(0, 4, K::prefix),      span(15, 1, K::redirection),
                                                  span(17, 6, K::module),     span(24, 2, K::option),
                                                  span(27, 2, K::option),     span(30, 2, K::option),
                                                  span(33, 2, K::redirection)}
                                   << false;
        QTest::newRow("quoted text") << "pstext -F+f12p \"Hello world\" -O" << false
                                     << std::vector{span(0, 6, K::module), span(7, 7, K::option),
                                                    span(15, 13, K::quoted), span(29, 2, K::option)}
                                     << false;
        QTest::newRow("set") << "set REGION=0/10/0/10" << false << std::vector{span(0, 3, K::refused)}
                             << true;
        QTest::newRow("if") << "if exist map.ps del map.ps" << false << std::vector{span(0, 2, K::refused)}
                            << true;
        QTest::newRow("variable") << "psxy %DATA% -R0/1/0/1" << false
                                  << std::vector{span(0, 4, K::module), span(5, 6, K::refused),
                                                 span(12, 9, K::option)}
                                  << true;
        // The quotes are split around the refused variable: the opening quote at 5, "%DATA%" from
        // 6 to 11, and the closing quote at 12.
        QTest::newRow("variable in quotes") << "psxy \"%DATA%\"" << false
                                            << std::vector{span(0, 4, K::module), span(5, 1, K::quoted),
                                                           span(6, 6, K::refused), span(12, 1, K::quoted)}
                                            << true;
        QTest::newRow("ampersand") << "pscoast -R0/1/0/1 -JM5 & echo done" << false
                                   << std::vector{span(0, 7, K::module), span(8, 9, K::option),
                                                  span(18, 4, K::option), span(23, 1, K::refused)}
                                   << true;
        QTest::newRow("unknown command")
            << "notamodule -R" << false << std::vector{span(0, 10, K::refused), span(11, 2, K::option)}
            << true;
        // An echo with no pipe has nothing to feed, so the line is refused even though only its
        // prefix is coloured.
        QTest::newRow("echo without a target")
            << "echo hello" << false << std::vector{span(0, 4, K::prefix)} << true;
        QTest::newRow("caret continues")
            << "psxy pts.xy -R0/1/0/1 ^" << false
            << std::vector{span(0, 4, K::module), span(12, 9, K::option), span(22, 1, K::redirection)}
            << false;
        // With `continued` set, the first word "-JX5" is an option and not a module.
        QTest::newRow("continued line")
            << "  -JX5 -O >> map.ps" << true
            << std::vector{span(2, 4, K::option), span(7, 2, K::option), span(10, 2, K::redirection)}
            << false;
        QTest::newRow("blank") << "   " << false << std::vector<SyntaxSpan>{} << false;
    }
    // The number of spans is checked before indexing them. Kinds are compared as ints, so QCOMPARE
    // does not need a printer for the enum. The last check ties the refusal text to the flag:
    // non-empty exactly when the line is refused.
    void highlighter_colours_lines_the_way_the_reader_reads_them() {
        QFETCH(QString, line);
        QFETCH(bool, continued);
        QFETCH(std::vector<SyntaxSpan>, spans);
        QFETCH(bool, refused);
        const LineSyntax syntax = mapstead::script_line_syntax(line, continued, MODULES);
        QCOMPARE(syntax.spans.size(), spans.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            QCOMPARE(syntax.spans[i].start, spans[i].start);
            QCOMPARE(syntax.spans[i].length, spans[i].length);
            QCOMPARE(static_cast<int>(syntax.spans[i].kind), static_cast<int>(spans[i].kind));
        }
        QCOMPARE(syntax.refused, refused);
        QCOMPARE(!syntax.refusal.isEmpty(), refused);
    }

    void highlighter_paints_the_editor_document() {
        QTextDocument document;
        mapstead::ScriptHighlighter highlighter(&document, []() -> const ModuleSet& { return MODULES; });
        document.setPlainText(QStringLiteral("psxy pts.xy ^\n  -R0/1/0/1 -O >> map.ps\nset X=1"));
        highlighter.rehighlight();
        // Returns the format of the range covering `column` in the block. It returns a default
        // format when no range covers it, as for plain file names.
        const auto format_at = [&](int block, int column) {
            for (const QTextLayout::FormatRange& range :
                 document.findBlockByNumber(block).layout()->formats())
                if (column >= range.start && column < range.start + range.length) return range.format;
            return QTextCharFormat();
        };
        QCOMPARE(format_at(0, 1).foreground(), mapstead::syntax_format(SyntaxKind::module).foreground());
        // The second line carries on the first command: its first word is an option.
        QCOMPARE(format_at(1, 3).foreground(), mapstead::syntax_format(SyntaxKind::option).foreground());
        QCOMPARE(format_at(2, 1).underlineStyle(), QTextCharFormat::WaveUnderline);
        // Column 7 falls in "pts.xy", which has no range, so the brush is the default one.
        QCOMPARE(format_at(0, 7).foreground(), QBrush());
    }

    // A keystroke the highlighter recolours on its own line repaints that
    // line only; a recolour that spreads to the next line (a caret added at
    // the end) still reaches and repaints that line.
    void keystroke_repaints_only_the_lines_it_recolours_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("lines_recoloured");
        QTest::newRow("digit in an option") << 20 << QStringLiteral("0") << 1;
        QTest::newRow("module name broken") << 20 << QStringLiteral("%") << 1;
        QTest::newRow("caret at the end") << 21 << QStringLiteral(" ^") << 2;
    }
    void keystroke_repaints_only_the_lines_it_recolours() {
        QFETCH(int, line);
        QFETCH(QString, typed);
        QFETCH(int, lines_recoloured);
        // Before the editor, so it outlives the editor's last signals.
        QList<QRect> repainted;
        mapstead::ScriptEditor editor;
        // No wrapping, so each line is one row and one row's height bounds the repaint rectangles.
        editor.set_wrap(false);
        mapstead::ScriptHighlighter highlighter(editor.document(),
                                                []() -> const ModuleSet& { return MODULES; });
        QStringList lines;
        for (int i = 0; i < 60; ++i)
            lines << (i % 2 == 0 ? QStringLiteral("psxy pts.xy -R0/1/0/1 -JX5 -O -K >> map.ps")
                                 : QStringLiteral("-X1c lonely option"));
        editor.setPlainText(lines.join(u'\n'));
        editor.resize(600, 400);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTextBlock block = editor.document()->findBlockByNumber(line);
        // One row's height in pixels; the repaint checks below are measured in it.
        const int line_height =
            qRound(editor.document()->documentLayout()->blockBoundingRect(block).height());
        // Counts the format ranges of a block. A change in this count shows that a line was
        // recoloured.
        const auto colours = [&](int number) {
            return editor.document()->findBlockByNumber(number).layout()->formats().size();
        };
        const auto next_before = colours(line + 1);

        // Only requests with dy == 0 are kept; those are repaints, while a nonzero dy is a scroll.
        connect(&editor, &QPlainTextEdit::updateRequest, &editor, [&](const QRect& rect, int dy) {
            if (dy == 0) repainted << rect;
        });
        QTextCursor cursor(block);
        cursor.movePosition(line == 20 ? QTextCursor::EndOfWord : QTextCursor::EndOfBlock);
        if (line == 20 && typed == QStringLiteral("0")) {
            // Puts the digit right after "-JX5". For example, "-JX5" starts at 22, so the position
            // is 26 and the option becomes "-JX50", still an option.
            cursor.setPosition(block.position() + static_cast<int>(block.text().indexOf(u"-JX5")) + 4);
        }
        cursor.insertText(typed);
        // Delivers the highlighter's updates, and with them the updateRequest signals, before the
        // rectangles are checked.
        QCoreApplication::processEvents();

        QVERIFY(!repainted.isEmpty());
        int lowest = 0;
        for (const QRect& rect : repainted) lowest = std::max(lowest, rect.bottom());
        // In viewport coordinates, the same as updateRequest's rectangles, so the band checks
        // compare like with like.
        const int top = editor.cursorRect(QTextCursor(block)).top();
        if (lines_recoloured == 1) {
            // Only the typed line, never the whole view.
            for (const QRect& rect : repainted) {
                QVERIFY2(rect.height() < 2 * line_height,
                         qPrintable(QStringLiteral("height %1").arg(rect.height())));
                // Allows one pixel above the line and at most two rows below its top. A repaint of
                // the whole view would fail this.
                QVERIFY(rect.top() >= top - 1 && rect.bottom() <= top + 2 * line_height);
            }
            QCOMPARE(colours(line + 1), next_before);
        } else {
            // The next line now carries on the command: its colours change
            // and it is repainted with them.
            QVERIFY(colours(line + 1) != next_before);
            // The repaint must reach at least the bottom of the line below the typed one.
            QVERIFY(lowest >= top + 2 * line_height - 1);
        }
        // The typed line shows the colours a fresh highlight gives it.
        QTextDocument fresh;
        // This document has no plain-text layout and is coloured by one full rehighlight. It is
        // the reference the typed line must match.
        mapstead::ScriptHighlighter fresh_highlighter(&fresh, []() -> const ModuleSet& { return MODULES; });
        fresh.setPlainText(editor.toPlainText());
        fresh_highlighter.rehighlight();
        QVERIFY(!block.layout()->formats().isEmpty());
        QCOMPARE(block.layout()->formats(), fresh.findBlockByNumber(line).layout()->formats());
    }

    // Blanks between two words of one colour-only kind join their run, so
    // Qt draws the line in few pieces; bold kinds and refusals keep to their
    // words, and a line the reader refuses is underlined end to end.
    void highlighter_joins_runs_of_one_kind_over_blanks() {
        // Here the highlighter colours through edit notifications alone: no rehighlight call is
        // made after setPlainText.
        QTextDocument document;
        // A document tells of its edits once it has a layout, as in the editor.
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        mapstead::ScriptHighlighter highlighter(&document, []() -> const ModuleSet& { return MODULES; });
        // Two blanks between "-R0/1/0/1" and "-JX5" test joining across more than one blank.
        const QString command = QStringLiteral("psxy a.xy -R0/1/0/1  -JX5 -O >> map.ps");
        const QString refused = QStringLiteral("set X=1 -R -J");
        document.setPlainText(command + u'\n' + refused);
        const QList<QTextLayout::FormatRange> ranges = document.firstBlock().layout()->formats();
        QCOMPARE(ranges.size(), 3);
        QCOMPARE(ranges[0].start, 0);
        QCOMPARE(ranges[0].length, 4);
        QCOMPARE(ranges[0].format.foreground(), mapstead::syntax_format(SyntaxKind::module).foreground());
        // Worked numbers: "-R" is at 10 and " >>" at 28. The joined option run is therefore 18
        // characters long, "-R0/1/0/1  -JX5 -O", and ">>" starts at 29.
        const int options = static_cast<int>(command.indexOf(u"-R"));
        QCOMPARE(ranges[1].start, options);
        QCOMPARE(ranges[1].length, static_cast<int>(command.indexOf(u" >>")) - options);
        QCOMPARE(ranges[1].format.foreground(), mapstead::syntax_format(SyntaxKind::option).foreground());
        QCOMPARE(ranges[2].start, static_cast<int>(command.indexOf(u">>")));
        QCOMPARE(ranges[2].length, 2);

        const QList<QTextLayout::FormatRange> underlined = document.lastBlock().layout()->formats();
        int covered = 0;
        // The ranges must follow each other with no gap from column 0, all wavy underlined.
        // Reaching 13, the length of the refused line, shows the underline runs end to end.
        for (const QTextLayout::FormatRange& range : underlined) {
            QCOMPARE(range.start, covered);
            QCOMPARE(range.format.underlineStyle(), QTextCharFormat::WaveUnderline);
            covered = range.start + range.length;
        }
        QCOMPARE(covered, static_cast<int>(refused.size()));
        // The refusal's background stays on "set", not on the blank after it.
        QCOMPARE(underlined[0].length, 3);
        QCOMPARE(underlined[0].format.background(),
                 mapstead::syntax_format(SyntaxKind::refused).background());
        QCOMPARE(underlined[1].format.background(), QBrush());
    }

    // A script loaded at once is coloured line for line as one typed a line
    // at a time: the same ranges and the same carried-on commands.
    void loading_a_script_colours_it_as_typing_does() {
        // 300 lines in all. They include tabs, an empty line, non-ASCII text in quotes, and a
        // caret line whose next line carries on its command.
        QStringList lines;
        for (int i = 0; i < 50; ++i) {
            lines << QStringLiteral("psxy pts%1.xy -R0/1/0/1 -JX5 -O -K >> map.ps").arg(i)
                  << QStringLiteral("pscoast -R -J ^") << QStringLiteral("  -Dc\t-W0.5p -O >> map.ps")
                  << QStringLiteral("set X=%1").arg(i) << QString()
                  << QStringLiteral("pstext -F+f10p \"Tulsa \u00e9t\u00e9\" -O >> map.ps");
        }
        QTextDocument loaded;
        loaded.setDocumentLayout(new QPlainTextDocumentLayout(&loaded));
        mapstead::ScriptHighlighter loaded_highlighter(&loaded, []() -> const ModuleSet& { return MODULES; });
        loaded.setPlainText(lines.join(u'\n'));
        QTextDocument typed;
        typed.setDocumentLayout(new QPlainTextDocumentLayout(&typed));
        mapstead::ScriptHighlighter typed_highlighter(&typed, []() -> const ModuleSet& { return MODULES; });
        QTextCursor cursor(&typed);
        // Each line after the first is inserted with its leading newline, so the document grows
        // one line at a time, as in typing.
        for (int i = 0; i < lines.size(); ++i) cursor.insertText(i == 0 ? lines[i] : u'\n' + lines[i]);
        QCOMPARE(loaded.blockCount(), static_cast<int>(lines.size()));
        QCOMPARE(typed.blockCount(), loaded.blockCount());
        for (QTextBlock a = loaded.firstBlock(), b = typed.firstBlock(); a.isValid();
             a = a.next(), b = b.next()) {
            QCOMPARE(a.layout()->formats(), b.layout()->formats());
            // The user state carries the carried-on command from line to line, so both documents
            // must agree on it as well as on the ranges.
            QCOMPARE(a.userState(), b.userState());
        }
        // And as a whole new colouring gives it.
        const QTextBlock continued = loaded.findBlockByNumber(2);
        const auto before = continued.layout()->formats();
        loaded_highlighter.rehighlight();
        QCOMPARE(continued.layout()->formats(), before);
        QVERIFY(!before.isEmpty());
        QCOMPARE(before[0].format.foreground(), mapstead::syntax_format(SyntaxKind::option).foreground());
    }

    // A keystroke that makes a wrapped line take another row still moves
    // the lines below it down, and one that takes the row away moves them
    // back.
    void a_line_that_wraps_anew_moves_the_lines_below() {
        // Wrapping on and a narrow width, so a few more characters make a line take a second row.
        mapstead::ScriptEditor editor;
        editor.set_wrap(true);
        mapstead::ScriptHighlighter highlighter(editor.document(),
                                                []() -> const ModuleSet& { return MODULES; });
        QStringList lines;
        for (int i = 0; i < 30; ++i) lines << QStringLiteral("psxy pts.xy -R0/1/0/1 -O >> map.ps");
        editor.setPlainText(lines.join(u'\n'));
        editor.resize(420, 400);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        const QTextBlock typed_in = editor.document()->findBlockByNumber(2);
        const QTextBlock below = editor.document()->findBlockByNumber(3);
        const auto top_of = [&](const QTextBlock& block) {
            return editor.cursorRect(QTextCursor(block)).top();
        };
        const auto rows_of = [&](const QTextBlock& block) {
            // Lets pending layout work run before the row count is read.
            QCoreApplication::processEvents();
            return block.layout()->lineCount();
        };
        QCOMPARE(rows_of(typed_in), 1);
        const int top_before = top_of(below);
        QTextCursor cursor(typed_in);
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor.setTextCursor(cursor);
        // One character at a time, as typed, until the line takes a second row.
        int typed = 0;
        // Capped at 200 characters so the loop ends even if the line never wraps.
        while (rows_of(typed_in) == 1 && typed < 200) {
            editor.textCursor().insertText(QStringLiteral("x"));
            ++typed;
        }
        QCOMPARE(rows_of(typed_in), 2);
        QVERIFY(top_of(below) > top_before);
        // Removing one character takes away the second row, and the line below returns to exactly
        // its old top.
        editor.textCursor().deletePreviousChar();
        QCOMPARE(rows_of(typed_in), 1);
        QCOMPARE(top_of(below), top_before);
    }

    void hover_explains_options_and_modules_from_the_catalog() {
        const auto commands = catalog();
        QVERIFY(commands.contains("psxy"));
        QTextDocument document;
        document.setPlainText(
            QStringLiteral("psxy pts.xy -R0/1/0/1 -JX5 -O -K >> map.ps\n"
                           "gmt grdimage grid.nc -Cgrav.cpt > map.ps\n"
                           "pscoast -R0/1/0/1 ^\n"
                           "  -JM5 -O >> map.ps\n"
                           "notamodule -R0/1/0/1"));
        const auto help = [&](int block, int column) {
            return mapstead::script_hover_help(document.findBlockByNumber(block), column, commands);
        };
        // Column 14 falls inside "-R0/1/0/1", which spans columns 12 to 20.
        const auto r = help(0, 14);
        QVERIFY(r);
        const auto& psxy = commands.at("psxy");
        const auto option_r = std::find_if(psxy.options.begin(), psxy.options.end(),
                                           [](const auto& o) { return o.flag == "-R"; });
        QCOMPARE(r->heading, QString::fromStdString(option_r->syntax));
        QCOMPARE(r->body, QString::fromStdString(option_r->description));
        QVERIFY(r->body.startsWith(QStringLiteral("Region of interest")));

        // Column 6 lies in "grdimage" (columns 4 to 11), after the "gmt" prefix. A module's help
        // is its title and synopsis, not an option's.
        const auto grdimage = help(1, 6);
        QVERIFY(grdimage);
        const auto& entry = commands.at("grdimage");
        QCOMPARE(grdimage->heading, QStringLiteral("grdimage — ") + QString::fromStdString(entry.title));
        QCOMPARE(grdimage->body, QString::fromStdString(entry.synopsis));

        // An option on a continued line belongs to the command above it.
        const auto j = help(3, 3);
        QVERIFY(j);
        QVERIFY(j->heading.startsWith(QStringLiteral("-J")));

        QVERIFY(!help(0, 7));   // a file name
        // Column 39 is in "map.ps", which starts at 36.
        QVERIFY(!help(0, 39));  // the redirection's target
        QVERIFY(!help(1, 1));   // the gmt prefix
        QVERIFY(!help(4, 3));   // an unknown module
        QVERIFY(!help(4, 13));  // an option of an unknown module

        // The tooltip escapes angle brackets, so syntax placeholders show as text instead of being
        // read as markup.
        const QString tooltip = mapstead::hover_tooltip(*r);
        QVERIFY(tooltip.contains(QStringLiteral("&lt;west&gt;")));
        QVERIFY(!tooltip.contains(QStringLiteral("<west>")));
    }

    void gutter_numbers_lines_and_wrap_is_remembered() {
        // A key the window does not set, written first, to show that saving the wrap setting keeps
        // the rest of the file.
        mapstead::write_json(settings_path(), {{"keep_me", "yes"}});
        open_window();
        QVERIFY(window->widgets().script_editor == window->widgets().live_editor);
        QWidget* gutter = window->widgets().script_editor->findChild<QWidget*>(QStringLiteral("lineNumbers"));
        QVERIFY(gutter);
        QVERIFY(gutter->isVisible());
        QCOMPARE(gutter->width(), window->widgets().script_editor->gutter_width());
        // The text area must begin right of the gutter, so the numbers never cover text.
        QVERIFY(window->widgets().script_editor->viewport()->geometry().left() >=
                window->widgets().script_editor->gutter_width());
        const int narrow = window->widgets().script_editor->gutter_width();
        QString many;
        // 12000 lines need more digits than the empty script, so the gutter must widen.
        for (int i = 0; i < 12000; ++i) many += QStringLiteral("rem %1\n").arg(i);
        window->widgets().live_editor->setPlainText(many);
        QVERIFY(window->widgets().script_editor->gutter_width() > narrow);

        // Scripts start unwrapped.
        QVERIFY(!window->widgets().script_editor->wraps());
        QVERIFY(!window->widgets().wrap_lines->isChecked());
        window->widgets().wrap_lines->click();
        QVERIFY(window->widgets().script_editor->wraps());
        const auto saved = mapstead::read_json(settings_path(), {});
        QCOMPARE(saved.value("wrap_script_lines", false), true);
        QCOMPARE(saved.value("keep_me", std::string()), std::string("yes"));

        // Reopening reads the saved setting back, so wrapping comes back on along with the checked
        // box.
        window.reset();
        open_window();
        QVERIFY(window->widgets().script_editor->wraps());
        QVERIFY(window->widgets().wrap_lines->isChecked());
    }

    void a_refused_line_is_marked_made_current_and_linked() {
        open_window();
        QString script;
        for (int i = 1; i <= 11; ++i) script += QStringLiteral("rem line %1\n").arg(i);
        script += QStringLiteral("set REGION=0/1/0/1\npsbasemap -R0/1/0/1 -JX5 -B1 > map.ps\n");
        window->widgets().live_editor->setPlainText(script);
        window->save_live_script();
        // Marked lines are numbered from 1, while the cursor's block number below counts from 0.
        QCOMPARE(window->widgets().script_editor->marked_lines(), QList<int>{12});
        QCOMPARE(window->widgets().live_editor->textCursor().blockNumber(), 11);
        QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
        QVERIFY(window->widgets().script_editor->mark_message(12).startsWith(QStringLiteral("Line 12: ")));
        // The hover on the marked line says why.
        QVERIFY(window->script_hover(window->widgets().live_editor->document()->findBlockByNumber(11), 14)
                    .startsWith(QStringLiteral("Line 12: ")));

        // Its run log line leads back to it.
        window->widgets().live_editor->moveCursor(QTextCursor::Start);
        window->widgets().output_tabs->setCurrentWidget(window->widgets().log);
        window->widgets().editor_tabs->setCurrentIndex(3);
        const QTextBlock link = log_block(window->widgets().log, QStringLiteral("Line 12: "));
        QVERIFY(link.isValid());
        click_log_line(window->widgets().log, link);
        QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
        QCOMPARE(window->widgets().live_editor->textCursor().blockNumber(), 11);

        // Editing another line keeps the mark; editing the line clears it.
        QTextCursor first(window->widgets().live_editor->document()->findBlockByNumber(0));
        first.insertText(QStringLiteral("x"));
        QCOMPARE(window->widgets().script_editor->marked_lines(), QList<int>{12});
        QTextCursor before(window->widgets().live_editor->document()->findBlockByNumber(10));
        before.movePosition(QTextCursor::EndOfBlock);
        // A line inserted above the marked one moves the mark down to 13.
        before.insertText(QStringLiteral("\nrem inserted"));
        QCOMPARE(window->widgets().script_editor->marked_lines(), QList<int>{13});
        QTextCursor marked(window->widgets().live_editor->document()->findBlockByNumber(12));
        // Editing the marked line itself, now block 12, removes the mark.
        marked.insertText(QStringLiteral("rem "));
        QVERIFY(window->widgets().script_editor->marked_lines().isEmpty());
    }

    void a_failing_step_marks_its_first_line_and_a_success_clears_it() {
        open_window();
        const QString failing = QStringLiteral(
            "rem a map in three steps\n"
            "psbasemap -R0/1/0/1 -JX5 -B1 -K > map.ps\n"
            "\n"
            "rem the coast\n"
            "pscoast -R0/1/0/1 -JX5 -O -K >> map.ps\n"
            "rem the points fail\n"
            "psxy -R0/1/0/1 -JX5 ^\n"
            "  --fake=fail -O >> map.ps\n");
        window->widgets().live_editor->setPlainText(failing);
        window->save_live_script();
        // Waits up to 20 s for the run to write its result line before the mark and the log are
        // read.
        QTRY_VERIFY_WITH_TIMEOUT(window->widgets().log->toPlainText().contains(QStringLiteral("=== Result:")),
                                 20000);
        QCOMPARE(window->widgets().script_editor->marked_lines(), QList<int>{7});
        QVERIFY(window->widgets().script_editor->mark_message(7).contains(QStringLiteral("psxy failed")));
        const QTextBlock link =
            log_block(window->widgets().log, QStringLiteral("line 7 of map_commands.bat"));
        QVERIFY(link.isValid());
        QVERIFY(link.text().startsWith(QStringLiteral("psxy failed")));

        window->widgets().live_editor->moveCursor(QTextCursor::Start);
        window->widgets().editor_tabs->setCurrentIndex(3);
        window->widgets().output_tabs->setCurrentWidget(window->widgets().log);
        click_log_line(window->widgets().log, link);
        QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
        // Clicking the log line puts the cursor on block 6, the step's first line.
        QCOMPARE(window->widgets().live_editor->textCursor().blockNumber(), 6);

        // The next successful run clears the mark.
        QString fixed = failing;
        fixed.replace(QStringLiteral("--fake=fail "), QString());
        QTextCursor all(window->widgets().live_editor->document());
        all.movePosition(QTextCursor::End);
        all.insertText(QStringLiteral("rem an edit away from line 7\n"));
        QCOMPARE(window->widgets().script_editor->marked_lines(), QList<int>{7});
        window->widgets().live_editor->setPlainText(fixed);
        // The mark is set again by hand after the text is replaced, so the check below shows that
        // the successful run, not the new text, clears it.
        window->widgets().script_editor->mark_line(7, QStringLiteral("still marked"));
        window->save_live_script();
        // Either status text counts as success; the wait is capped at 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(
            window->widgets().run_status->text() == QStringLiteral("Map updated") ||
                window->widgets().run_status->text().startsWith(QStringLiteral("Results ready")),
            20000);
        QVERIFY(window->widgets().script_editor->marked_lines().isEmpty());
    }
    // A long script shows its first lines coloured at once; the rest is
    // coloured when the event loop is idle, as a whole colouring would, and
    // a line marked meanwhile keeps its mark.
    void a_long_script_is_coloured_first_in_view_then_when_idle() {
        mapstead::ScriptEditor editor;
        editor.resize(600, 400);
        editor.show();
        mapstead::ScriptHighlighter highlighter(editor.document(),
                                                []() -> const ModuleSet& { return MODULES; });
        // A fresh highlighter on an empty document has nothing left to colour.
        QVERIFY(highlighter.fully_coloured());
        editor.set_script_text(long_script(3000));
        QVERIFY(!highlighter.fully_coloured());
        const QTextDocument* document = editor.document();
        QVERIFY(!document->firstBlock().layout()->formats().isEmpty());
        // The view opens on the first lines; the lines coloured at once
        // reach well past its end.
        QCOMPARE(editor.cursorForPosition(QPoint(0, 0)).blockNumber(), 0);
        // The bottom row of the viewport is still within the first 100 blocks, while block 100 is
        // already coloured. So the lines coloured at once reach past the view.
        QVERIFY(editor.cursorForPosition(QPoint(0, editor.viewport()->height())).blockNumber() < 100);
        QVERIFY(!document->findBlockByNumber(100).layout()->formats().isEmpty());
        QVERIFY(document->findBlockByNumber(2800).layout()->formats().isEmpty());
        // Marked while block 2800 is still waiting, to check that the idle colouring leaves the
        // mark in place.
        editor.mark_line(2500, QStringLiteral("refused"));
        // QTRY_VERIFY keeps running the event loop, which is where the idle slices run.
        QTRY_VERIFY(highlighter.fully_coloured());
        QCOMPARE(editor.marked_lines(), QList<int>{2500});
        QVERIFY(!document->findBlockByNumber(2800).layout()->formats().isEmpty());
        compare_with_fresh_colours(*document);
    }

    // Edits while the idle colouring is under way, above the lines still
    // waiting, among them and across both, leave every line coloured as a
    // fresh colouring of the final text.
    void typing_while_colouring_is_under_way_stays_correct() {
        mapstead::ScriptEditor editor;
        editor.resize(600, 400);
        editor.show();
        mapstead::ScriptHighlighter highlighter(editor.document(),
                                                []() -> const ModuleSet& { return MODULES; });
        editor.set_script_text(long_script(4000));
        QVERIFY(!highlighter.fully_coloured());
        const auto end_of_line = [&](int block) {
            QTextCursor cursor(editor.document()->findBlockByNumber(block));
            cursor.movePosition(QTextCursor::EndOfBlock);
            return cursor;
        };
        // A caret typed on the line above the first waiting one, so that
        // line carries on the command; the caret already there taken away.
        end_of_line(mapstead::ScriptHighlighter::LINES_AT_ONCE - 2).insertText(QStringLiteral(" ^"));
        QTextCursor caret = end_of_line(mapstead::ScriptHighlighter::LINES_AT_ONCE - 1);
        caret.deletePreviousChar();
        // Typing among the waiting lines, then one slice.
        end_of_line(2000).insertText(QStringLiteral(" ^"));
        // Lets at most the queued work run once, so lines still wait afterwards.
        QCoreApplication::processEvents();
        QVERIFY(!highlighter.fully_coloured());
        // New lines above the waiting ones and among them.
        end_of_line(10).insertText(QStringLiteral("\npsxy a.xy -R -J ^\n"));
        end_of_line(3000).insertText(QStringLiteral("\nset Y=1\n  -O >> map.ps"));
        // A stretch removed across the first waiting line.
        QTextCursor across = end_of_line(700);
        across.setPosition(editor.document()->findBlockByNumber(1500).position(), QTextCursor::KeepAnchor);
        across.removeSelectedText();
        // Typing at the very end while lines still wait.
        QTextCursor last(editor.document());
        last.movePosition(QTextCursor::End);
        last.insertText(QStringLiteral("\npscoast -R -J ^\n  -Df"));
        QTRY_VERIFY(highlighter.fully_coloured());
        compare_with_fresh_colours(*editor.document());
        // And after it, typing as usual.
        end_of_line(5).insertText(QStringLiteral(" ^"));
        QVERIFY(highlighter.fully_coloured());
        compare_with_fresh_colours(*editor.document());
    }

    // The gutter gets its width for the text being loaded before the text
    // arrives, so the document lays the script out once; lines are counted
    // as the document splits them.
    void loading_sizes_the_gutter_before_the_text_arrives_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        const auto repeated = [](const QString& line_end, int count) {
            QString text;
            for (int i = 0; i < count; ++i) text += QStringLiteral("rem %1").arg(i) + line_end;
            return text;
        };
        // 999 and 1000 lines sit on either side of the step from three digits to four; 10000 steps
        // to five.
        QTest::newRow("999 lines") << repeated(QStringLiteral("\n"), 998) << 999;
        QTest::newRow("1000 lines") << repeated(QStringLiteral("\n"), 999) << 1000;
        QTest::newRow("CR LF") << repeated(QStringLiteral("\r\n"), 999) << 1000;
        QTest::newRow("lone CR") << repeated(QStringLiteral("\r"), 999) << 1000;
        QTest::newRow("paragraph separator") << repeated(QString(QChar::ParagraphSeparator), 999) << 1000;
        QTest::newRow("10000 lines") << repeated(QStringLiteral("\n"), 9999) << 10000;
        QTest::newRow("empty") << QString() << 1;
    }

    void loading_sizes_the_gutter_before_the_text_arrives() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        mapstead::ScriptEditor editor;
        editor.resize(600, 400);
        editor.show();
        mapstead::ScriptHighlighter highlighter(editor.document(),
                                                []() -> const ModuleSet& { return MODULES; });
        // A long script first, so every case changes the gutter's width.
        editor.set_script_text(QStringLiteral("rem\n").repeated(100000));
        const QWidget* gutter = editor.findChild<QWidget*>(QStringLiteral("lineNumbers"));
        QVERIFY(gutter);
        // The text area starts right of the gutter.
        const auto margin = [&] {
            return editor.viewport()->geometry().left() - editor.contentsRect().left();
        };
        for (const bool undoable : {false, true}) {
            QList<int> margins_as_text_arrived;
            // Records the margin each time text reaches the document. Every recorded value must
            // already be the final gutter width, which shows the gutter was sized before the text
            // arrived.
            const auto connection = connect(editor.document(), &QTextDocument::contentsChange, &editor,
                                            [&] { margins_as_text_arrived << margin(); });
            const QString before = editor.toPlainText();
            if (undoable) {
                editor.replace_script_text(text);
            } else {
                editor.set_script_text(text);
            }
            // Disconnected before the list and the lambda's other captures go out of scope.
            disconnect(connection);
            QCOMPARE(editor.blockCount(), lines);
            // The width must be what gutter_width_for gives for the expected number of lines, not
            // a stale one.
            QCOMPARE(editor.gutter_width(), editor.gutter_width_for(lines));
            QVERIFY(!margins_as_text_arrived.isEmpty());
            for (const int arrived : margins_as_text_arrived) QCOMPARE(arrived, editor.gutter_width());
            QCOMPARE(margin(), editor.gutter_width());
            QCOMPARE(gutter->width(), editor.gutter_width());
            if (undoable) {
                // One step back restores the script it replaced.
                editor.undo();
                QCOMPARE(editor.toPlainText(), before);
            }
            // The long text is loaded again so the next pass also starts from the six-digit
            // gutter.
            editor.set_script_text(QStringLiteral("rem\n").repeated(100000));
        }
        // The test ends only once the idle colouring of the last long text has finished.
        QTRY_VERIFY(highlighter.fully_coloured());
    }
};

// Generates main, which builds the application object and runs each private slot as a test. It
// feeds rows from the matching _data slot, with init before and cleanup after each test.
QTEST_MAIN(ScriptEditorTest)
#include "test_script_editor.moc"
