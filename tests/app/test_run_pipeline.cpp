// The run pipeline of the real main window, driven headless with a fake
// GMT 4 runtime (tests/fixtures/run_pipeline): the checks before a run, the
// steps one after another, history, stopping, and the choice of the map to
// show. Waits are signal waits through QTRY_*, never sleeps.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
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

// Folder of the fake GMT 4 programs; Engine::discover reads it in init and passes the result to
// the window in place of whatever the window found on its own.
const QString FAKE_BIN = QStringLiteral(MAPSTEAD_FIXTURES "/run_pipeline/gmt4/bin");

// Builds a step that runs no program: the pipeline writes stdin_text into stdout_path itself. With
// append false it replaces the file, and with append true it adds to the end, so two steps on one
// file give the text of both in order.
CommandSpec text_step(const std::string& target, const std::string& text, bool append = false) {
    CommandSpec spec;
    spec.module = mapstead::WRITE_TEXT_MODULE;
    spec.stdout_path = target;
    spec.append = append;
    spec.stdin_text = text;
    return spec;
}

// Idle means the pipeline has no step running and none queued, so a finished run, a refused run
// and an ignored stop all pass this check.
bool idle(const Mapstead& window) { return !window.run_pipeline().busy(); }

// A preview render that never started counts as idle. Tests that redraw the map wait on this so
// the render process has ended before cleanup resets the window.
bool render_idle(const Mapstead& window) {
    return !window.preview_render_process() ||
           window.preview_render_process()->state() == QProcess::NotRunning;
}

// A small picture that stands for "the last good map" already shown.
QString shown_map(Mapstead& window, const QString& folder) {
    // Any valid image will do. The tests only compare the preview's cacheKey before and after a
    // run, to show that a failed run left this picture in place.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = QDir(folder).filePath(QStringLiteral("earlier.png"));
    image.save(path);
    window.preview_file(path);
    return path;
}

}  // namespace

// Each test gets a new temporary folder, a new window and a new dialog recorder from init. The
// fake programs append one line per call to fake_log, so fake_runs shows exactly which steps
// reached a process.
class RunPipelineTest : public QObject {
    Q_OBJECT

private:
    // Holds the data folder, the project and the fake log. Deleting it in cleanup removes
    // everything a test wrote.
    std::unique_ptr<QTemporaryDir> root;
    // Records every message box instead of showing it, and gives the answers a test puts in its
    // answers list.
    std::unique_ptr<RecordingDialogs> dialogs;
    std::unique_ptr<Mapstead> window;
    // An absolute path with symlinks left in place. Messages that quote resolved paths are
    // compared against QFileInfo(project).canonicalFilePath() instead.
    QString project;
    // Path handed to the fake programs through MAPSTEAD_FAKE_LOG. The file does not exist until a
    // fake program runs.
    QString fake_log;

    QString in_project(const QString& name) const { return QDir(project).filePath(name); }
    // Keeps only the warning boxes, in the order they were shown, so a test can count them or read
    // the latest one.
    QStringList warnings() const {
        QStringList texts;
        for (const auto& shown : dialogs->shown)
            if (shown.kind == QStringLiteral("warning")) texts << shown.text;
        return texts;
    }
    // Joins title and text with a bar, so one string comparison checks both parts of a
    // confirmation box.
    QStringList questions() const {
        QStringList texts;
        for (const auto& shown : dialogs->shown)
            if (shown.kind == QStringLiteral("question"))
                texts << shown.title + QStringLiteral("|") + shown.text;
        return texts;
    }
    // Each line is one call to a fake program, written as its module and arguments. Empty lines
    // are dropped, so a missing log gives an empty list rather than one empty entry.
    QStringList fake_runs() const {
        const QString text = QString::fromUtf8(read_bytes(fake_log));
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    // Runs before every test, so no test sees a previous test's files, history or environment.
    void init() {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        const QString data = root->filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        // Points the app's data folder into the temporary root, so the history written during a
        // test stays inside it.
        qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
        fake_log = root->filePath(QStringLiteral("fake.log"));
        qputenv("MAPSTEAD_FAKE_LOG", fake_log.toUtf8());
        project = QDir(root->filePath(QStringLiteral("project"))).absolutePath();
        QDir().mkpath(project);
        dialogs = std::make_unique<RecordingDialogs>();
        window = std::make_unique<Mapstead>(project);
        window->show();
        // The window's own discovery runs off the user-interface thread; it
        // must not replace the fake once it reports.
        QVERIFY(QTest::qWaitFor([&] { return !window->engine_search_under_way(); }, 30000));
        // This call comes only after the window's own search has reported. Otherwise that search
        // could finish later and replace the fake engine.
        const Engine fake = Engine::discover(FAKE_BIN);
        QVERIFY2(fake.available, qPrintable(fake.reason));
        window->engine_found(fake);
        // Puts the buttons and engine choice back into the idle state after the engine swap, which
        // stop_while_idle_leaves_the_pipeline_ready then checks.
        window->set_running(false);
    }
    void cleanup() {
        // The window goes first, so it is destroyed before the dialog recorder made ahead of it
        // and before its project folder is deleted.
        window.reset();
        dialogs.reset();
        qunsetenv("MAPSTEAD_FAKE_LOG");
        root.reset();
    }

    // Of the first step's arguments, only zeta.xy counts as a missing file: -R and -J are options
    // and the @ name is skipped. In the second step present.xy exists, so only sub/alpha.xy is
    // added. The names appear in the order they were met, not sorted.
    void missing_inputs_are_listed_and_at_names_skipped() {
        write_bytes(in_project("present.xy"), "1 2\n");
        window->prepare_run({step("psxy", {"zeta.xy", "-R0/1/0/1", "-JX1", "@earth_relief_01d"}, "map.ps"),
                             step("psxy", {"present.xy", "sub/alpha.xy", "-O"}, "map.ps", true)},
                            false);
        QCOMPARE(warnings(),
                 QStringList{QStringLiteral("Import these required files into the project before running:\n"
                                            "zeta.xy\nsub/alpha.xy")});
        // A refused run never creates a process and never adds a history record.
        QVERIFY(!window->run_pipeline().process());
        QVERIFY(window->history_records().empty());
        QVERIFY(idle(*window));

        // The same refusal in a live run is reported by the editor, not a box.
        window->prepare_run({step("psxy", {"zeta.xy"}, "map.ps")}, true);
        // Still one warning: the live run's refusal made no new message box.
        QCOMPARE(warnings().size(), 1);
        QVERIFY(idle(*window));
    }

    void tool_steps_without_settings_are_refused() {
        // A tool module given no arguments is refused with guidance text instead of being run.
        window->prepare_run({step("grdfilter", {})}, false);
        QCOMPARE(warnings(), QStringList{QStringLiteral(
                                 "Smooth map has no input or settings. Choose Smooth map on the left, "
                                 "then click Save & update map. For a standalone command in Advanced "
                                 "tools, add its input grid and required options first.")});
    }

    // Three spellings reach two files. linked/zeta.xy goes through the symlink to data/zeta.xy,
    // data/./zeta.xy is the same file, and sub/../alpha.xy reduces to alpha.xy even though sub
    // does not exist. The message lists the resolved paths sorted, alpha before data.
    void outputs_that_would_overwrite_inputs_are_refused_sorted_and_resolved() {
        QVERIFY(QDir(project).mkpath(QStringLiteral("data")));
        QVERIFY(QFile::link(in_project(QStringLiteral("data")), in_project(QStringLiteral("linked"))));
        write_bytes(in_project("data/zeta.xy"), "1 2\n");
        write_bytes(in_project("alpha.xy"), "1 2\n");
        window->prepare_run({step("psxy", {"linked/zeta.xy", "alpha.xy"}, "map.ps"),
                             step("psxy", {"-O"}, "data/./zeta.xy"), step("psxy", {"-O"}, "sub/../alpha.xy")},
                            false);
        const QString real = QFileInfo(project).canonicalFilePath();
        QCOMPARE(warnings(),
                 QStringList{QStringLiteral("Generated output would overwrite required input data:\n") +
                             real + QStringLiteral("/alpha.xy\n") + real + QStringLiteral("/data/zeta.xy")});
        // Nothing ran and the input was left as it was, so the check happens before any step.
        QVERIFY(fake_runs().isEmpty());
        QCOMPARE(read_bytes(in_project("alpha.xy")), QByteArray("1 2\n"));
    }

    void nul_argument_and_conflicting_input_stop_the_run_before_any_step() {
        // The length argument keeps the byte after -W1p. A plain literal would end the string
        // there and the argument would look valid.
        window->prepare_run(
            {text_step("labels.txt", "1 1 A\n"), step("psxy", {std::string("-W1p\0red", 8)}, "map.ps")},
            false);
        QCOMPARE(warnings(), QStringList{QStringLiteral("Arguments cannot contain NUL characters.")});
        // labels.txt was never written, so even the first, text-only step waits until every step
        // has passed the checks.
        QVERIFY(!QFileInfo::exists(in_project("labels.txt")));

        // A step that sets both stdin_path and stdin_text is refused as a conflict.
        CommandSpec both = step("pstext", {"-R0/1/0/1"}, "map.ps");
        both.stdin_path = "labels.txt";
        both.stdin_text = "1 1 A\n";
        window->prepare_run({text_step("labels.txt", "1 1 A\n"), both}, false);
        QCOMPARE(warnings().last(),
                 QStringLiteral("Choose inline input or a standard input file, not both."));

        // A module name containing a slash is refused before the engine is asked for it.
        window->prepare_run({step("no/such", {})}, false);
        QCOMPARE(warnings().last(),
                 QStringLiteral("Choose a GMT module name, without a path or shell operators."));
        // The fake bin folder has no grdview, and the warning names the folder that was searched.
        window->prepare_run({step("grdview", {"-Qi"})}, false);
        QCOMPARE(warnings().last(), QStringLiteral("The GMT installation does not include grdview: ") +
                                        window->runtime().bin_dir);
        QVERIFY(fake_runs().isEmpty());
        QVERIFY(window->history_records().empty());
    }

    // Step two exits with code 3, so step three never starts. History gets two records, the fake
    // log gets two calls, and no steps remain queued.
    void failing_second_step_of_three_keeps_the_preview() {
        shown_map(*window, root->path());
        const qint64 before = window->preview_image().cacheKey();
        window->prepare_run(
            {step("psxy", {"-R0/1/0/1", "-JX1", "-K"}, "map.ps"),
             step("psxy", {"--fake=fail", "-O", "-K"}, "map.ps", true), step("psxy", {"-O"}, "map.ps", true)},
            false);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 2, 20000);
        QCOMPARE(fake_runs().size(), 2);
        // Records are stored oldest first, so index 0 is the step that succeeded. The history list
        // shows them the other way round.
        QCOMPARE(window->history_records()[0]["code"].get<int>(), 0);
        QCOMPARE(window->history_records()[1]["code"].get<int>(), 3);
        QVERIFY(window->history_records()[1]["command"] ==
                step("psxy", {"--fake=fail", "-O", "-K"}, "map.ps", true).to_record());
        QVERIFY(window->run_pipeline().steps_waiting() == 0);
        QCOMPARE(window->preview_image().cacheKey(), before);
        // The output tab index selected after a failure. The same index is expected when GMT
        // cannot start.
        QCOMPARE(window->widgets().output_tabs->currentIndex(), 2);
        QVERIFY(window->widgets().log->toPlainText().contains(QStringLiteral("fake psxy failed")));
        QVERIFY(window->widgets().log->toPlainText().contains(QStringLiteral("Process exited with code 3.")));
        QCOMPARE(window->widgets().run_status->text(),
                 QStringLiteral("Map not updated · Your previous preview is kept. See Run log."));
        QCOMPARE(window->widgets().script_status->text(),
                 QStringLiteral("Saved; map not updated · psxy failed. See Run log."));
        // History: newest first, marks and display forms.
        QCOMPARE(window->widgets().history_list->count(), 2);
        // The list shows the newest record first: the failed step has the cross mark and the
        // earlier success has the check mark.
        QVERIFY(window->widgets().history_list->item(0)->text().startsWith(QStringLiteral("×  ")));
        QVERIFY(window->widgets().history_list->item(1)->text().startsWith(QStringLiteral("✓  ")));
        // The display form is the mark, the time, a newline, and then the command as text, with
        // the redirect written as "> map.ps".
        QVERIFY(window->widgets().history_list->item(1)->text().endsWith(
            QStringLiteral("\npsxy -R0/1/0/1 -JX1 -K > map.ps")));
        const QString time = QString::fromStdString(window->history_records()[0]["time"].get<std::string>());
        // Nineteen characters is exactly the date and time to the second with a T between them,
        // with no fraction or zone.
        QVERIFY2(QDateTime::fromString(time, Qt::ISODate).isValid() && time.size() == 19, qPrintable(time));
        // When the run ends, Run is enabled again and Stop is disabled.
        QVERIFY(window->widgets().run_button->isEnabled());
        QVERIFY(!window->widgets().stop_button->isEnabled());
    }

    // Two steps, psxy and then ps2raster. The converter's call gets -G plus the Ghostscript path
    // the window finds. Its PDF, the newest declared plot output, is shown rather than map.ps.
    void successful_run_shows_the_newest_map_and_passes_ghostscript_to_converters() {
        write_bytes(in_project("pts.xy"), "1 2\n");
        window->prepare_run(
            {step("psxy", {"pts.xy", "-R0/1/0/1", "-JX1"}, "map.ps"), step("ps2raster", {"map.ps", "-Tf"})},
            true);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 2, 20000);
        const QStringList runs = fake_runs();
        QCOMPARE(runs.size(), 2);
        const auto ghostscript = window->find_ghostscript();
        QVERIFY(ghostscript.has_value());
        QCOMPARE(runs[1], QStringLiteral("ps2raster map.ps -Tf -G") + *ghostscript);
        // The converter's PDF is the newest declared plot output.
        QCOMPARE(window->shown_output(), std::optional<QString>(in_project("map.pdf")));
        QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Map updated"));
        QVERIFY(
            window->widgets().script_status->text().startsWith(QStringLiteral("Saved · Map updated at ")));
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Map updated"));
        // The fake writes a PostScript header and echoes its arguments, so the file's start shows
        // that psxy read pts.xy.
        QVERIFY(read_bytes(in_project("map.ps")).startsWith("%!PS-Adobe-3.0\n% fake psxy pts.xy"));
        // A live run asks nothing.
        QVERIFY(questions().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(render_idle(*window), 20000);
    }

    // The first step's text goes to psxy's standard input. The second step's stdin_path is opened
    // and fed in by the pipeline. The fake echoes each stdin line into the map, and since step two
    // appends, the lines appear in step order.
    void inline_text_reaches_standard_input_and_files_are_opened_by_the_process() {
        CommandSpec piped = step("pstext", {"-R0/1/0/1", "-JX1"}, "map.ps");
        piped.stdin_text = "0.5 0.5 Gravity Map\n";
        write_bytes(in_project("labels.txt"), "0.2 0.2 From a file\n");
        CommandSpec from_file = step("pstext", {"-O"}, "map.ps", true);
        from_file.stdin_path = "labels.txt";
        window->prepare_run({piped, from_file}, true);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 2, 20000);
        const QByteArray map = read_bytes(in_project("map.ps"));
        QVERIFY2(map.contains("% stdin: 0.5 0.5 Gravity Map\n"), map.constData());
        QVERIFY2(map.contains("% stdin: 0.2 0.2 From a file\n"), map.constData());
        QVERIFY2(map.indexOf("Gravity Map") < map.indexOf("From a file"), map.constData());
        QTRY_VERIFY_WITH_TIMEOUT(render_idle(*window), 20000);
    }

    // The --fake=big output is cut to exactly 2000000 characters, both in the pipeline's buffer
    // and in the Data view. With no map produced, the Data tab is selected.
    void standard_output_beyond_the_cap_is_dropped() {
        window->prepare_run({step("grdinfo", {"--fake=big"})}, false);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 1, 20000);
        QCOMPARE(window->run_pipeline().step_output().size(), 2000000);
        QCOMPARE(window->widgets().text_output->toPlainText().size(), 2000000);
        QCOMPARE(window->widgets().output_tabs->currentIndex(), 1);
        QCOMPARE(window->widgets().script_status->text(),
                 QStringLiteral("Completed · No new map was produced. Your previous preview is unchanged."));
        QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Results ready · No map was redrawn"));
    }

    // The fake appends nothing, so the old map.ps keeps its contents. A declared plot output that
    // was not changed does not count as a new map.
    void a_plot_output_that_was_not_rewritten_is_not_a_new_map() {
        write_bytes(in_project("map.ps"), "%!PS-Adobe-3.0\n% an older map\n");
        // Appending nothing leaves the time and size as they were.
        window->prepare_run({step("psxy", {"--fake=empty", "-O"}, "map.ps", true)}, true);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 1, 20000);
        QCOMPARE(window->widgets().script_status->text(),
                 QStringLiteral("Completed · No new map was produced. Your previous preview is unchanged."));
        QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Results ready · No map was redrawn"));
        QTRY_VERIFY_WITH_TIMEOUT(render_idle(*window), 20000);

        // Rewritten, but not a map: text in a .ps file is not shown as one.
        window->prepare_run({step("psxy", {"--fake=text"}, "other.ps")}, true);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 2, 20000);
        QVERIFY(!window->run_pipeline().produced_map().has_value());
        QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Results ready · No map was redrawn"));
        QTRY_VERIFY_WITH_TIMEOUT(render_idle(*window), 20000);
    }

    // Both steps are text writes, so the pipeline never creates a process. Each still adds a
    // history record with code 0.
    void text_only_runs_create_no_process() {
        window->prepare_run(
            {text_step("labels.txt", "1 1 First\n"), text_step("labels.txt", "2 2 Second\n", true)}, false);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 2, 20000);
        QVERIFY(!window->run_pipeline().process());
        QCOMPARE(read_bytes(in_project("labels.txt")), QByteArray("1 1 First\n2 2 Second\n"));
        QCOMPARE(window->history_records()[0]["code"].get<int>(), 0);
        QVERIFY(window->widgets().log->toPlainText().contains(QStringLiteral("Write text: 1 1 First")));
        QVERIFY(window->widgets().log->toPlainText().contains(QStringLiteral("Working folder: ") + project));
        // No map: the text file the last step wrote is shown in Data.
        QCOMPARE(window->widgets().output_tabs->currentIndex(), 1);
        QCOMPARE(window->widgets().text_output->toPlainText(), QStringLiteral("1 1 First\n2 2 Second\n"));
    }

    void a_program_that_cannot_start_ends_the_run() {
        // grdtrend passes the module check but its process fails to start. The run ends there, so
        // the text step after it never writes after.txt and no history record is added.
        window->prepare_run({step("grdtrend", {"-N3"}), text_step("after.txt", "never\n")}, false);
        QTRY_COMPARE_WITH_TIMEOUT(window->widgets().run_status->text(), QStringLiteral("Could not start GMT"),
                                  20000);
        QVERIFY(idle(*window));
        QVERIFY(window->run_pipeline().steps_waiting() == 0);
        QVERIFY(!QFileInfo::exists(in_project("after.txt")));
        QVERIFY(window->history_records().empty());
        QCOMPARE(window->widgets().output_tabs->currentIndex(), 2);
        // The log ends with the process's own error string followed by the result line, which
        // counts steps from 1: step 1 of 2.
        QVERIFY(window->widgets().log->toPlainText().endsWith(
            window->run_pipeline().process()->errorString() +
            QStringLiteral("\n=== Result: failed at step 1 of 2 · grdtrend ===")));
        QVERIFY(window->widgets().run_button->isEnabled());
    }

    void stop_while_idle_leaves_the_pipeline_ready() {
        // Stop with nothing running changes nothing, and every control is left in its idle state.
        window->stop_run();
        QVERIFY(idle(*window));
        QVERIFY(window->widgets().run_button->isEnabled());
        QVERIFY(window->widgets().run_workflow_button->isEnabled());
        QVERIFY(!window->widgets().stop_button->isEnabled());
        QVERIFY(!window->widgets().script_stop_button->isEnabled());
        QVERIFY(window->widgets().engine_choice->isEnabled());
        QVERIFY(window->history_records().empty());
    }

    // --fake=wait keeps psxy running until it is killed, which gives the test a step it can stop.
    void stop_kills_the_running_step_and_drops_the_rest() {
        window->prepare_run({step("psxy", {"--fake=wait"}, "map.ps"), step("psxy", {"-O"}, "map.ps", true)},
                            false);
        QTRY_VERIFY_WITH_TIMEOUT(window->run_pipeline().process() &&
                                     window->run_pipeline().process()->state() == QProcess::Running,
                                 20000);
        QVERIFY(!window->widgets().run_button->isEnabled());
        QVERIFY(window->widgets().stop_button->isEnabled());
        QVERIFY(window->widgets().script_stop_button->isVisible());
        // A waiting live source is cleared by the stop, so it does not start another run
        // afterwards.
        window->set_waiting_live_source(QStringLiteral("psxy -O >> map.ps"));
        window->stop_run();
        // The status is set as soon as stop is asked for. The process itself ends later, and the
        // test then waits for that.
        QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Stopping command…"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 1, 20000);
        // The second, queued psxy -O call never reached the fake. The one history record is the
        // killed step.
        QVERIFY(!fake_runs().contains(QStringLiteral("psxy -O")));
        QVERIFY(!window->waiting_live_source().has_value());
        QCOMPARE(window->widgets().run_status->text(),
                 QStringLiteral("Run stopped · Previous preview retained"));
        QVERIFY(window->widgets().log->toPlainText().endsWith(
            QStringLiteral("=== Result: stopped at step 1 of 2 · psxy ===")));
        QVERIFY(window->widgets().run_button->isEnabled());
    }

    // b.ps and a.ps already exist and c.ps does not, so only the first two are named, sorted.
    // Answering No stops the run before any step.
    void replacing_existing_outputs_needs_approval_outside_live_runs() {
        write_bytes(in_project("b.ps"), "old b");
        write_bytes(in_project("a.ps"), "old a");
        dialogs->answers = {QMessageBox::No};
        window->prepare_run({step("psxy", {}, "b.ps"), step("psxy", {}, "a.ps"), step("psxy", {}, "c.ps")},
                            false);
        QCOMPARE(questions(),
                 QStringList{
                     QStringLiteral("Replace generated outputs?|This run will update these output files:\n") +
                     QFileInfo(project).canonicalFilePath() + QStringLiteral("/a.ps\n") +
                     QFileInfo(project).canonicalFilePath() + QStringLiteral("/b.ps")});
        QVERIFY(fake_runs().isEmpty());
        QVERIFY(idle(*window));

        // With Yes, a second question is shown and the run goes ahead. approved_outputs then holds
        // the resolved paths, so the pipeline does not ask about them again during the run.
        dialogs->answers = {QMessageBox::Yes};
        window->prepare_run({step("psxy", {}, "b.ps"), step("psxy", {}, "a.ps")}, false);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && window->history_records().size() == 2, 20000);
        QCOMPARE(questions().size(), 2);
        QVERIFY(window->run_pipeline().approved_outputs().contains(QFileInfo(project).canonicalFilePath() +
                                                                   QStringLiteral("/a.ps")));
        QTRY_VERIFY_WITH_TIMEOUT(render_idle(*window), 20000);
    }

    void a_step_that_writes_its_own_input_is_refused_when_it_comes() {
        write_bytes(in_project("coast.txt"), "not a map\n");
        // pscoast takes no positional files, so only the step check sees it.
        dialogs->answers = {QMessageBox::Yes};  // coast.txt exists: replacing it is approved
        window->prepare_run({text_step("first.txt", "ran\n"), step("pscoast", {"coast.txt"}, "coast.txt"),
                             text_step("third.txt", "never\n")},
                            false);
        // The first text step runs, then the pipeline stops at pscoast. third.txt is never
        // written, coast.txt keeps its contents, and history holds only the first step.
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window) && !warnings().isEmpty(), 20000);
        QCOMPARE(warnings(), QStringList{QStringLiteral("Output cannot overwrite a file used as input.")});
        QVERIFY(QFileInfo::exists(in_project("first.txt")));
        QVERIFY(!QFileInfo::exists(in_project("third.txt")));
        QCOMPARE(read_bytes(in_project("coast.txt")), QByteArray("not a map\n"));
        QCOMPARE(window->history_records().size(), std::size_t{1});

        // A missing output folder is found when the step comes up, and is reported by warning.
        window->prepare_run({step("psxy", {}, "missing/folder/map.ps")}, false);
        QTRY_COMPARE(warnings().last(), QStringLiteral("The output folder does not exist."));
        QVERIFY(idle(*window));
    }

    // A request made while a step is running is dropped without any message and writes nothing.
    // Stopping afterwards lets init's next window start clean.
    void a_run_in_progress_ignores_a_second_request() {
        window->prepare_run({step("psxy", {"--fake=wait"}, "map.ps")}, false);
        QTRY_VERIFY_WITH_TIMEOUT(window->run_pipeline().process() &&
                                     window->run_pipeline().process()->state() == QProcess::Running,
                                 20000);
        window->prepare_run({text_step("other.txt", "x\n")}, false);
        QVERIFY(!QFileInfo::exists(in_project("other.txt")));
        QVERIFY(warnings().isEmpty());
        window->stop_run();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window), 20000);
    }

    void history_shows_the_200_newest_and_loads_their_commands() {
        // Adds 250 records with codes alternating 0 and 1. Since i runs from 0 to 249, the newest
        // is i 249 with code 1 and a cross mark. The 200th newest is i 50 with code 0 and a check
        // mark, and i 0 to 49 are left out of the list.
        for (int i = 0; i < 250; ++i) {
            mapstead::ordered_json record = mapstead::ordered_json::object();
            record["time"] = "2026-01-01T00:00:00";
            record["code"] = i % 2;
            record["command"] = step("psxy", {"-R" + std::to_string(i)}).to_record();
            window->add_history_record(record);
        }
        window->refresh_history();
        QCOMPARE(window->widgets().history_list->count(), 200);
        QCOMPARE(window->widgets().history_list->item(0)->text(),
                 QStringLiteral("×  2026-01-01T00:00:00\npsxy -R249"));
        QCOMPARE(window->widgets().history_list->item(199)->text(),
                 QStringLiteral("✓  2026-01-01T00:00:00\npsxy -R50"));
    }
};

QTEST_MAIN(RunPipelineTest)
#include "test_run_pipeline.moc"
