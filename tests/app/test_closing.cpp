// Closing the real window, "Stop", and the run log, driven headless with the
// fake GMT 4 runtime of tests/fixtures/run_pipeline. Every question box is
// answered through the dialog seam; waits are signal waits through QTRY_*.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/mapstead.hpp"
#include "recording_dialogs.hpp"
#include "system/engine.hpp"
#include "test_files.hpp"
#include "test_steps.hpp"

using mapstead::CommandSpec;
using mapstead::Engine;
using mapstead::Mapstead;
using mapstead::testing::read_bytes;
using mapstead::testing::RecordingDialogs;
using mapstead::testing::step;
using mapstead::testing::write_bytes;

namespace {

// Folder of the fake GMT 4 runtime; open_window discovers an engine from it and hands that engine
// to the window, so every run in these tests goes through the fake.
const QString FAKE_BIN = QStringLiteral(MAPSTEAD_FIXTURES "/run_pipeline/gmt4/bin");

#ifdef _WIN32
// Line ending the script carries on disk. Byte checks replace each "\n" of the editor's text with
// NL, so one expected value fits every platform.
const QByteArray NL = "\r\n";
#else
const QByteArray NL = "\n";
#endif

// Builds a step for the write-text module: stdin_text is written to stdout_path with no external
// process, so no fake run is logged. stop_between_steps relies on it finishing inside prepare_run.
CommandSpec text_step(const std::string& target, const std::string& text) {
    CommandSpec spec;
    spec.module = mapstead::WRITE_TEXT_MODULE;
    spec.stdout_path = target;
    spec.stdin_text = text;
    return spec;
}

// True only when the pipeline is not busy and there is either no preview render process or one
// that is NotRunning. cleanup waits on this before the window is destroyed.
bool idle(const Mapstead& window) {
    return !window.run_pipeline().busy() &&
           (!window.preview_render_process() ||
            window.preview_render_process()->state() == QProcess::NotRunning);
}

// True only while a step's QProcess is in the Running state. A missing process counts as not
// running, so a run that is busy between two steps gives false here.
bool step_running(const Mapstead& window) {
    return window.run_pipeline().process() && window.run_pipeline().process()->state() == QProcess::Running;
}

// The whole run log split at '\n'. The tests read last() as the final Result frame, so an empty
// element after a closing newline would break those checks.
QStringList log_lines(const Mapstead& window) {
    return window.widgets().log->toPlainText().split(QLatin1Char('\n'));
}

// Counts lines beginning with `start`. It is used to check that each run writes exactly one start
// frame and one Result frame.
int count_starting(const QStringList& lines, const QString& start) {
    int count = 0;
    for (const QString& line : lines) count += line.startsWith(start) ? 1 : 0;
    return count;
}

// A small picture that stands for "the last good map" already shown.
void show_earlier_map(Mapstead& window, const QString& folder) {
    // A 40×30 solid picture is saved into the temporary root and previewed. Its cacheKey is later
    // compared to show that a stopped run left the preview as it was.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = QDir(folder).filePath(QStringLiteral("earlier.png"));
    image.save(path);
    window.preview_file(path);
}

}  // namespace

// Each slot starts from a fresh temporary root, data folder, fake log and project holding
// SAVED_SCRIPT, built by init. cleanup waits for idle, then drops the window, the dialogs and the
// folder, in that order.
class ClosingTest : public QObject {
    Q_OBJECT

private:
    // Owns every file of one test. It is reset last in cleanup, after the window and dialogs that
    // use its paths.
    std::unique_ptr<QTemporaryDir> root;
    // Records each dialog the window shows and answers it from `answers`, in order, so no box ever
    // waits for a user.
    std::unique_ptr<RecordingDialogs> dialogs;
    std::unique_ptr<Mapstead> window;
    QString project;
    QString script;
    // File the fake runtime appends to, one line per invocation; its path reaches the fake through
    // MAPSTEAD_FAKE_LOG.
    QString fake_log;

    QString in_project(const QString& name) const { return QDir(project).filePath(name); }
    // Only dialogs of kind "question" are kept, each as "title|text", so warnings shown on the way
    // are not counted.
    QStringList questions() const {
        QStringList texts;
        for (const auto& shown : dialogs->shown)
            if (shown.kind == QStringLiteral("question"))
                texts << shown.title + QStringLiteral("|") + shown.text;
        return texts;
    }
    // One entry per fake invocation. Empty parts are skipped, so a closing newline does not add a
    // run.
    QStringList fake_runs() const {
        return QString::fromUtf8(read_bytes(fake_log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Opens the window on the project as it is on disk, with the fake runtime.
    void open_window() {
        // The window is built on the project folder and shown, so the isVisible checks after
        // close() mean something.
        window = std::make_unique<Mapstead>(project);
        window->show();
        // The window's own discovery runs off the user-interface thread; it
        // must not replace the fake once it reports.
        QVERIFY(QTest::qWaitFor([&] { return !window->engine_search_under_way(); }, 30000));
        // QVERIFY2 prints the reason discovery gives if the fake runtime cannot be used.
        const Engine fake = Engine::discover(FAKE_BIN);
        QVERIFY2(fake.available, qPrintable(fake.reason));
        // The fake is handed in only after the window's own search has ended, so the search cannot
        // replace it afterwards.
        window->engine_found(fake);
        window->set_running(false);
    }

    // Types at the end of the map script, as a user would. Qt Test types
    // ASCII only; the rest is inserted at the cursor as one edit.
    void type_line(const QString& text, const QString& non_ascii = {}) {
        // The cursor moves to the end first, so typed text follows the saved script instead of
        // landing at position 0.
        window->widgets().live_editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(window->widgets().live_editor, text);
        if (!non_ascii.isEmpty()) window->widgets().live_editor->textCursor().insertText(non_ascii);
    }

    static const QString SAVED_SCRIPT;

private slots:
    // A new temporary root for each test slot keeps the data folder, fake log and project of one
    // test away from the next.
    void init() {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        const QString data = root->filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        // The window's data folder points inside the temporary root for this test.
        qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
        fake_log = root->filePath(QStringLiteral("fake.log"));
        qputenv("MAPSTEAD_FAKE_LOG", fake_log.toUtf8());
        project = QDir(root->filePath(QStringLiteral("project"))).absolutePath();
        script = in_project(QStringLiteral("map_commands.bat"));
        // The script is written with platform line endings, the form a saved script has on disk.
        write_bytes(script, SAVED_SCRIPT.toUtf8().replace("\n", NL));
        dialogs = std::make_unique<RecordingDialogs>();
        open_window();
    }
    void cleanup() {
        // Waits up to 20 s for any run or preview render to end, so no process is still running
        // when the window is destroyed.
        if (window) QTRY_VERIFY_WITH_TIMEOUT(idle(*window), 20000);
        window.reset();
        dialogs.reset();
        qunsetenv("MAPSTEAD_FAKE_LOG");
        root.reset();
    }

    // ---- closing with unsaved map script edits ------------------------------

    void cancel_keeps_the_window_and_the_text() {
        // Mixes keyed ASCII with inserted non-ASCII text, so the save and close paths see
        // multi-byte UTF-8.
        type_line(QStringLiteral("rem typed "), QStringLiteral("Größe"));
        const QString typed = window->widgets().live_editor->toPlainText();
        QVERIFY(typed != SAVED_SCRIPT);
        // Cancel at the unsaved-script question must abort the close.
        dialogs->answers = {QMessageBox::Cancel};
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QCOMPARE(questions(),
                 QStringList{QStringLiteral("Unsaved map script|Save changes to the map script?")});
        QCOMPARE(window->widgets().live_editor->toPlainText(), typed);
        // The file is still the saved script byte for byte, and the status still reports unsaved
        // changes.
        QCOMPARE(read_bytes(script), SAVED_SCRIPT.toUtf8().replace("\n", NL));
        QCOMPARE(window->widgets().script_status->text(),
                 QStringLiteral("Unsaved changes · Save to update the map"));
        // A cancelled close writes no project file either.
        QVERIFY(!QFileInfo::exists(in_project(QStringLiteral(".gmt-mapstead.json"))));
    }

    void save_writes_the_text_byte_exact_and_closes_without_running() {
        type_line(QStringLiteral("rem typed "), QStringLiteral("Größe"));
        const QString typed = window->widgets().live_editor->toPlainText();
        dialogs->answers = {QMessageBox::Save};
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        // The typed text is written with "\n" turned into NL, the same conversion as in init.
        QCOMPARE(read_bytes(script), typed.toUtf8().replace("\n", NL));
        QCOMPARE(window->saved_script_text(), typed);
        // Saving on close starts no run: the fake logged nothing and the history is empty.
        QVERIFY(fake_runs().isEmpty());
        QVERIFY(window->history_records().empty());
        // Nothing is left beside the script but the project file of step 6.
        QCOMPARE(QDir(project).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral(".gmt-mapstead.json"), QStringLiteral("map_commands.bat")}));
    }

    void discard_closes_without_writing() {
        type_line(QStringLiteral("rem typed"));
        dialogs->answers = {QMessageBox::Discard};
        QVERIFY(window->close());
        QCOMPARE(read_bytes(script), SAVED_SCRIPT.toUtf8().replace("\n", NL));
    }

    void a_save_that_fails_keeps_the_window_open() {
        // The folder "gone" does not exist, so the save on close fails.
        window->set_map_script_path(in_project(QStringLiteral("gone/map_commands.bat")));
        type_line(QStringLiteral("rem typed"));
        dialogs->answers = {QMessageBox::Save};
        QVERIFY(!window->close());
        // The failure shows a warning whose text begins with the target path. The window stays
        // open with the edit kept.
        QCOMPARE(dialogs->shown.last().kind, QStringLiteral("warning"));
        QCOMPARE(dialogs->shown.last().title, QStringLiteral("GMT Mapstead"));
        QVERIFY(dialogs->shown.last().text.startsWith(in_project(QStringLiteral("gone/map_commands.bat"))));
        QVERIFY(window->widgets().live_editor->toPlainText().endsWith(QStringLiteral("rem typed")));
    }

    void an_unchanged_script_closes_without_a_question_and_saves_the_project() {
        // Typing one character and deleting it makes the text equal to the saved script again. The
        // question depends on the text, not on the edit history, so none is asked.
        type_line(QStringLiteral("x"));
        QTest::keyClick(window->widgets().live_editor, Qt::Key_Backspace);
        QVERIFY(window->close());
        QVERIFY(questions().isEmpty());
        QVERIFY(QFileInfo(in_project(QStringLiteral(".gmt-mapstead.json"))).isFile());
    }

    // ---- closing during a run -----------------------------------------------

    void closing_during_a_run_asks_no_keeps_it_yes_stops_it() {
        // The first step waits in the fake so it stays running. The second appends to map.ps (-O,
        // true) and must never start.
        window->prepare_run({step("psxy", {"--fake=wait"}, "map.ps"), step("psxy", {"-O"}, "map.ps", true)},
                            false);
        // Running, and far enough to have logged itself before it is stopped.
        QTRY_VERIFY_WITH_TIMEOUT(step_running(*window) && !fake_runs().isEmpty(), 20000);

        // No at the running-command question leaves both the step and the window alive.
        dialogs->answers = {QMessageBox::No};
        QVERIFY(!window->close());
        QCOMPARE(questions(),
                 QStringList{QStringLiteral("Command running|Stop the running command and close?")});
        QVERIFY(step_running(*window));
        QVERIFY(window->isVisible());

        dialogs->answers = {QMessageBox::Yes};
        // With Yes, close() has to stop the step and return within 3 s.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(window->close());
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!step_running(*window));
        QVERIFY(!window->run_pipeline().busy());
        QVERIFY(window->run_pipeline().steps_waiting() == 0);
        // The stopped step is in the history the project file keeps.
        QCOMPARE(window->history_records().size(), std::size_t{1});
        // The stopped step is written to the project file; the check uses its argument
        // "--fake=wait".
        QVERIFY(read_bytes(in_project(QStringLiteral(".gmt-mapstead.json"))).contains("--fake=wait"));
        // Only the first step ran; the appending step was never started.
        QCOMPARE(fake_runs(), QStringList{QStringLiteral("psxy --fake=wait")});
    }

    void unsaved_text_is_asked_about_before_the_running_command() {
        window->prepare_run({step("psxy", {"--fake=wait"}, "map.ps")}, false);
        QTRY_VERIFY_WITH_TIMEOUT(step_running(*window), 20000);
        // Text typed during the run makes the unsaved-script question come first when closing.
        type_line(QStringLiteral("rem typed"));
        // Cancel at the first question leaves the run alone.
        dialogs->answers = {QMessageBox::Cancel};
        QVERIFY(!window->close());
        QCOMPARE(questions().size(), 1);
        QVERIFY(step_running(*window));
        // The run is stopped here so cleanup does not wait on the waiting step.
        window->stop_run();
    }

    // ---- Stop ---------------------------------------------------------------

    void stop_during_a_live_run_says_so_and_a_later_save_runs() {
        // An earlier map is shown first, and its cacheKey is kept to prove the stopped run does
        // not replace it.
        show_earlier_map(*window, root->path());
        const qint64 before = window->preview_image().cacheKey();
        // The second step starts the page and is stopped half way through it.
        window->widgets().live_editor->setPlainText(
            QStringLiteral("psxy -R0/1/0/1 -JX1 -K > first.ps\n"
                           "psxy --fake=write-wait -R0/1/0/1 -JX1 > map.ps\n"
                           "psxy -O >> map.ps\n"));
        // Saving the editor text starts the three-step run.
        window->save_live_script();
        // Waits until step 2 is running and has already written part of map.ps, so the stop cuts a
        // step mid-output.
        QTRY_VERIFY_WITH_TIMEOUT(step_running(*window) && QFileInfo(in_project("map.ps")).size() > 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(window->widgets().run_status->text(),
                                  QStringLiteral("Updating your map · Step 2 of 3 · psxy"), 20000);

        // The Stop button is clicked as a user would click it.
        QTest::mouseClick(window->widgets().script_stop_button, Qt::LeftButton);
        // Two history records: step 1 finished and step 2 stopped. Step 3 never ran.
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 2, 20000);
        QCOMPARE(window->widgets().run_status->text(),
                 QStringLiteral("Map update stopped · Previous preview retained"));
        QCOMPARE(window->widgets().script_status->text(),
                 QStringLiteral("Saved; map not updated · Stopped at step 2 of 3 · psxy"));
        // The preview image and shown output are still earlier.png; the partial map.ps is not
        // shown.
        QCOMPARE(window->preview_image().cacheKey(), before);
        QCOMPARE(window->shown_output(), std::optional<QString>(QDir(root->path()).filePath("earlier.png")));
        const QStringList lines = log_lines(*window);
        QVERIFY(lines.contains(QStringLiteral("Stop requested · step 2 of 3 · psxy")));
        QVERIFY(lines.contains(
            QStringLiteral("map.ps was left unfinished by the stopped step; it is not shown as a map.")));
        QCOMPARE(lines.last(), QStringLiteral("=== Result: stopped at step 2 of 3 · psxy ==="));
        // Two fake runs, for steps 1 and 2.
        QCOMPARE(fake_runs().size(), 2);
        QVERIFY(window->widgets().run_button->isEnabled());
        QVERIFY(!window->widgets().script_stop_button->isVisible());

        // The next save runs as usual and shows its map.
        window->widgets().live_editor->setPlainText(QStringLiteral("psxy -R0/1/0/1 -JX1 > map.ps\n"));
        // The next save runs normally and replaces the shown output with map.ps.
        window->save_live_script();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 3, 20000);
        // (The fake page renders to nothing, so the run status ends with the
        // preview's own note; the script status and the log tell the run.)
        QVERIFY(
            window->widgets().script_status->text().startsWith(QStringLiteral("Saved · Map updated at ")));
        QCOMPARE(window->shown_output(), std::optional<QString>(in_project("map.ps")));
        QCOMPARE(log_lines(*window).last(), QStringLiteral("=== Result: updated · 1 step ran ==="));
    }

    void a_stopped_output_that_was_the_shown_map_is_not_restored() {
        // An older map.ps is the shown map before the run overwrites it.
        write_bytes(in_project("map.ps"), "%!PS-Adobe-3.0\n% an older map\n");
        window->set_shown_output(in_project("map.ps"));
        window->prepare_run({step("psxy", {"--fake=write-wait"}, "map.ps")}, true);
        QTRY_VERIFY_WITH_TIMEOUT(step_running(*window), 20000);
        // stop_run returns before the process ends, so the status at once reads "Stopping
        // command…".
        window->stop_run();
        QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Stopping command…"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 1, 20000);
        // The stopped step rewrote the shown map, so it is cleared and the project file no longer
        // keeps it as last_output.
        QVERIFY(!window->shown_output().has_value());
        QVERIFY(!read_bytes(in_project(QStringLiteral(".gmt-mapstead.json")))
                     .contains("\"last_output\": \"map.ps\""));
    }

    void a_stopped_data_output_is_named_and_untouched_outputs_are_not() {
        // old.ps is never written by the run, so it must not be named as unfinished.
        write_bytes(in_project("old.ps"), "%!PS-Adobe-3.0\n% untouched\n");
        CommandSpec stopped = step("grdinfo", {"--fake=write-wait"}, "table.txt");
        // first.ps is finished by step 1; only table.txt from the stopped grdinfo step is partial.
        window->prepare_run({step("psxy", {"-R0/1/0/1"}, "first.ps"), stopped}, false);
        // Step 1 is recorded and step 2 is running before the stop.
        QTRY_VERIFY_WITH_TIMEOUT(step_running(*window) && window->history_records().size() == 1, 20000);
        window->stop_run();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 2, 20000);
        const QStringList lines = log_lines(*window);
        QVERIFY2(lines.contains(QStringLiteral("table.txt was left unfinished by the stopped step.")),
                 qPrintable(lines.join('\n')));
        // first.ps was finished by the step before; it is not named.
        QCOMPARE(window->widgets().log->toPlainText().count(QStringLiteral("unfinished")), 1);
        QCOMPARE(lines.last(), QStringLiteral("=== Result: stopped at step 2 of 2 · grdinfo ==="));
    }

    void stop_between_steps_ends_the_run_without_cutting_a_step_short() {
        // A text step completes inside prepare_run; the run then waits for
        // its next step.
        window->prepare_run({text_step("labels.txt", "1 1 A\n"), step("psxy", {}, "map.ps")}, false);
        // Busy with no running process: the run is between steps.
        QVERIFY(window->run_pipeline().busy());
        QVERIFY(!step_running(*window));
        // With no process to end, stop_run finishes the run at once: busy is false on the next
        // line.
        window->stop_run();
        QVERIFY(!window->run_pipeline().busy());
        QCOMPARE(window->widgets().run_status->text(),
                 QStringLiteral("Run stopped · Previous preview retained"));
        QCOMPARE(log_lines(*window).last(),
                 QStringLiteral("=== Result: stopped after step 1 of 2 · write text ==="));
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window), 20000);
        // psxy never started, so the fake logged nothing.
        QVERIFY(fake_runs().isEmpty());
        QVERIFY(window->widgets().run_button->isEnabled());
        // One Result frame only: the stop does not write a second one later.
        QCOMPARE(count_starting(log_lines(*window), QStringLiteral("=== Result:")), 1);
        QVERIFY(!window->widgets().log->toPlainText().contains(QStringLiteral("unfinished")));
    }

    // ---- the run log --------------------------------------------------------

    void gmt_messages_start_on_their_own_line_and_each_run_is_framed() {
        // The first run fails at step 2, and the fake's message must still get its own line in the
        // log.
        const std::vector<CommandSpec> failing = {
            step("psxy", {"-R0/1/0/1", "-K"}, "map.ps"),
            step("psxy", {"--fake=fail-unended", "-O"}, "map.ps", true)};
        window->prepare_run(failing, false);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 2, 20000);
        // Answers the question about replacing map.ps that the second run asks.
        dialogs->answers = {QMessageBox::Yes};  // replace map.ps
        window->prepare_run({step("psxy", {"-R0/1/0/1"}, "map.ps")}, false);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 3, 20000);

        const QStringList lines = log_lines(*window);
        QVERIFY2(lines.contains(QStringLiteral("Working folder: ") + project), qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains(QStringLiteral("psxy [ERROR]: Unrecognized option -Q")),
                 qPrintable(lines.join('\n')));
        QCOMPARE(count_starting(lines, QStringLiteral("=== Run started ")), 2);
        QCOMPARE(count_starting(lines, QStringLiteral("=== Result: ")), 2);
        QVERIFY(lines.contains(QStringLiteral("=== Result: failed at step 2 of 2 · psxy ===")));
        QCOMPARE(lines.last(), QStringLiteral("=== Result: updated · 1 step ran ==="));
        // The log's first line is the start frame, with a timestamp, the "Run workflow" origin and
        // the count 2.
        const qsizetype header = lines.indexOf(QRegularExpression(QStringLiteral(
            "^=== Run started \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d · Run workflow · 2 steps ===$")));
        QVERIFY2(header == 0, qPrintable(lines.join('\n')));
        // The message is followed by the exit line after one blank line.
        const qsizetype message = lines.indexOf(QStringLiteral("psxy [ERROR]: Unrecognized option -Q"));
        // The two lines after the message are a blank line, then the exit code 4 line.
        QCOMPARE(lines.mid(message + 1, 2),
                 (QStringList{QString(), QStringLiteral("Process exited with code 4.")}));
    }

    void a_single_command_names_its_origin() {
        window->set_advanced_tools(true);
        // The single_command origin names the run "Run command" in its start frame.
        window->prepare_run({step("psxy", {"--fake=text"})}, false, mapstead::RunOrigin::single_command);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 1, 20000);
        QVERIFY(log_lines(*window).first().endsWith(QStringLiteral(" · Run command · 1 step ===")));
    }

    // ---- line breaks --------------------------------------------------------

    void a_crlf_script_keeps_crlf_when_saved() {
        // The window is closed first so the CRLF file is read on a fresh open.
        window.reset();
        write_bytes(script, "psxy -R0/1/0/1 -JX1 -K > map.ps\r\npsxy -O >> map.ps\r\n");
        open_window();
        // The editor shows "\n" only; the CRLF style is kept outside the text.
        QCOMPARE(window->widgets().live_editor->toPlainText(),
                 QStringLiteral("psxy -R0/1/0/1 -JX1 -K > map.ps\npsxy -O >> map.ps\n"));
        // A new first line is typed at the start, with inserted non-ASCII text, then Return.
        window->widgets().live_editor->moveCursor(QTextCursor::Start);
        QTest::keyClicks(window->widgets().live_editor, QStringLiteral("rem "));
        window->widgets().live_editor->textCursor().insertText(QStringLiteral("Größe"));
        QTest::keyClick(window->widgets().live_editor, Qt::Key_Return);
        window->save_live_script();
        // The expected bytes are the new UTF-8 line and the two old lines, each ending in CRLF.
        const QByteArray expected =
            "rem Gr\xC3\xB6\xC3\x9F"
            "e\r\npsxy -R0/1/0/1 -JX1 -K > map.ps\r\npsxy -O >> map.ps\r\n";
        QCOMPARE(read_bytes(script), expected);
        // The editor text with "\n" turned into CRLF equals the file.
        QCOMPARE(window->widgets().live_editor->toPlainText().toUtf8().replace("\n", "\r\n"), expected);
        // The save also ran both script lines; waiting for two records leaves the window idle for
        // cleanup.
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 2, 20000);
    }
};

// One line ending in "\n"; init writes it with NL.
const QString ClosingTest::SAVED_SCRIPT = QStringLiteral("psxy -R0/1/0/1 -JX1 > map.ps\n");

QTEST_MAIN(ClosingTest)
#include "test_closing.moc"
