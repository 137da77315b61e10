// The map script editor on the real window: status texts while editing, the
// save path with the reader, the planner and real GMT 6 runs, and saves made
// while a run is in progress.
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "core/batch.hpp"
#include "core/errors.hpp"
#include "editor_support.hpp"

using namespace editor_test;

namespace {

// One modern "gmt" basemap line; %1 is the output file name it writes through standard output.
const QString BASEMAP = QStringLiteral("gmt psbasemap -R0/1/0/1 -JX2c -B0 > %1\n");

// History records whose command wrote `name` through standard output.
int runs_writing(Mapstead& window, const std::string& name) {
    int count = 0;
    for (const ordered_json& record : window.history_records()) {
        if (record["command"]["stdout_path"] == name) ++count;
    }
    return count;
}

}  // namespace

// Each test builds its own Sandbox, project and window; nothing is shared between them.
class EditorTest : public QObject {
    Q_OBJECT

private slots:
    void status_follows_the_saved_text();
    void refused_script_is_written_and_reported();
    void gmt_prefix_switches_to_gmt6_and_draws();
    void saves_during_a_run_queue_only_the_newest();
    void import_reports_inputs_and_runtime();
    void import_refuses_while_a_run_is_in_progress();
    void refused_tool_keeps_the_script();
    void pending_tool_is_planned_into_the_script();
};

void EditorTest::status_follows_the_saved_text() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    // Written with NL, so the editor shows "\n" and the status reads Saved.
    write_bytes(QDir(project).filePath("map_commands.bat"), "rem first" + NL);
    auto window = sandbox.open(project);

    QCOMPARE(window->widgets().live_editor->toPlainText(), QStringLiteral("rem first\n"));
    QCOMPARE(window->widgets().script_status->text(), QStringLiteral("Saved · map_commands.bat"));

    window->widgets().live_editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->widgets().live_editor, QStringLiteral("x"));
    QCOMPARE(window->widgets().script_status->text(),
             QStringLiteral("Unsaved changes · Save to update the map"));
    // Deleting the typed character makes the text equal the saved text again, and the status goes
    // back to Saved.
    QTest::keyClick(window->widgets().live_editor, Qt::Key_Backspace);
    QCOMPARE(window->widgets().script_status->text(), QStringLiteral("Saved · map_commands.bat"));
}

void EditorTest::refused_script_is_written_and_reported() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    const QString script = QDir(project).filePath("map_commands.bat");
    write_bytes(script, "rem old" + NL);
    auto window = sandbox.open(project);
    const std::optional<QString> shown_before = window->shown_output();

    set_editor_text(*window,
                    QStringLiteral("set REGION=0/1/0/1\ngmt psbasemap -R%REGION% -JX2c -B0 > a.ps\n"));
    // Ctrl+S sent to the window saves just as save_live_script does.
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+S")));

    // The script is written even though it is refused; the map is not updated.
    QCOMPARE(read_bytes(script),
             "set REGION=0/1/0/1" + NL + "gmt psbasemap -R%REGION% -JX2c -B0 > a.ps" + NL);
    const QString prefix = QStringLiteral("Saved; map not updated · ");
    QVERIFY2(window->widgets().script_status->text().startsWith(prefix + QStringLiteral("Line 1: ")),
             qPrintable(window->widgets().script_status->text()));
    QCOMPARE(window->widgets().run_status->text(),
             QStringLiteral("Map update failed · Previous preview retained"));
    // The reason after the status prefix is also in the log.
    QVERIFY(window->widgets().log->toPlainText().contains(
        window->widgets().script_status->text().mid(prefix.size())));
    // The shown map is unchanged and a.ps was never made, so no step ran.
    QCOMPARE(window->shown_output(), shown_before);
    QCOMPARE(window->saved_script_text(), window->widgets().live_editor->toPlainText());
    QVERIFY(!QFileInfo::exists(QDir(project).filePath("a.ps")));
}

void EditorTest::gmt_prefix_switches_to_gmt6_and_draws() {
    Sandbox sandbox;  // no settings: the classic family
    const QString project = sandbox.project(QStringLiteral("p"));
    auto window = sandbox.open(project);
    // Without settings the window starts on index 0, the classic family.
    QCOMPARE(window->widgets().engine_choice->currentIndex(), 0);
    QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::classic);

    set_editor_text(*window, BASEMAP.arg("frame.ps"));
    // A "gmt" prefix in the saved text switches the family to modern during this call.
    window->save_live_script();
    // The family switched, and the run started with GMT 6, within the save.
    QCOMPARE(window->widgets().engine_choice->currentIndex(), 1);
    QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::modern);
    // GMT 6 is found off the user-interface thread; the run waits for it.
    // (The classic runtime before it is available too: GMT 6 stands in for
    // the missing GMT 4, so wait for the search itself.)
    QTRY_VERIFY_WITH_TIMEOUT(!window->engine_search_under_way() && window->runtime().available, 30000);
    QVERIFY(!window->runtime().serves_gmt4);
    // Real GMT runs get 60 s; the single record must exit with code 0 and write PostScript.
    QTRY_VERIFY_WITH_TIMEOUT(process_idle(*window) && runs_writing(*window, "frame.ps") == 1, 60000);
    QCOMPARE(runs_writing(*window, "frame.ps"), 1);
    QCOMPARE(json_text(window->history_records().back()["code"]), QStringLiteral("0"));
    QVERIFY(read_bytes(QDir(project).filePath("frame.ps")).startsWith("%!PS"));
    // The settings file keeps the switched family.
    ordered_json settings = mapstead::read_json(sandbox.settings_path(), nullptr);
    QCOMPARE(json_text(settings["engine_family"]), QStringLiteral("modern"));
}

void EditorTest::saves_during_a_run_queue_only_the_newest() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    auto window = sandbox.open(project);
    const QString script = QDir(project).filePath("map_commands.bat");

    // Three steps: the run stays in progress across its 100 ms pauses.
    set_editor_text(*window, BASEMAP.arg("a1.ps") + BASEMAP.arg("a2.ps") + BASEMAP.arg("a3.ps"));
    // Busy right after the save: the three steps keep the run in progress.
    window->save_live_script();
    QVERIFY(window->run_pipeline().busy());

    set_editor_text(*window, BASEMAP.arg("b.ps"));
    window->save_live_script();
    QCOMPARE(window->widgets().script_status->text(),
             QStringLiteral("Saved · Will update when the current run finishes"));
    // The script on disk is updated at once, even though its run waits.
    QCOMPARE(read_bytes(script), BASEMAP.arg("b.ps").toUtf8().replace("\n", NL));

    set_editor_text(*window, BASEMAP.arg("c.ps"));
    window->save_live_script();
    QCOMPARE(read_bytes(script), BASEMAP.arg("c.ps").toUtf8().replace("\n", NL));
    // A later save replaces the waiting source, so only c.ps is queued.
    QCOMPARE(window->waiting_live_source(), std::optional<QString>(BASEMAP.arg("c.ps")));

    QTRY_VERIFY_WITH_TIMEOUT(runs_writing(*window, "c.ps") == 1 && process_idle(*window), 60000);
    // The first run still finished all three steps, and b.ps never ran.
    QCOMPARE(runs_writing(*window, "a3.ps"), 1);
    QCOMPARE(runs_writing(*window, "b.ps"), 0);
    QVERIFY(!QFileInfo::exists(QDir(project).filePath("b.ps")));
    QVERIFY(!window->waiting_live_source().has_value());
    QCOMPARE(window->script_source(), BASEMAP.arg("c.ps"));
}

void EditorTest::import_reports_inputs_and_runtime() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    auto window = sandbox.open(project);
    const QString editor_text = window->widgets().live_editor->toPlainText();

    // Only a remote "@" input is absent: ready to run.
    const QString remote =
        QStringLiteral("gmt grdimage @earth_relief_01d -R0/10/0/10 -JM6i -Bxa5 > relief.ps\n");
    // Imports the text as the workflow without running it; the editor keeps its old text.
    const mapstead::BatchImport parsed = window->import_batch_text(remote, true, false);
    QCOMPARE(parsed.commands.size(), std::size_t(1));
    // Only the remote "@" input is absent, so the status reads Ready with the count and runtime
    // version.
    QCOMPARE(window->widgets().run_status->text(),
             QStringLiteral("Ready · 1 steps · GMT ") + window->runtime().version);
    QVERIFY(window->widgets().log->toPlainText().contains(
        QStringLiteral("Imported 1 steps. Required inputs: @earth_relief_01d.")));
    QCOMPARE(window->widgets().live_editor->toPlainText(), editor_text);
    QCOMPARE(window->script_source(), remote);
    QCOMPARE(window->workflow_steps().size(), std::size_t(1));
    // The project file was saved silently with the new workflow.
    ordered_json stored = mapstead::read_json(QDir(project).filePath(".gmt-mapstead.json"), nullptr);
    // The project file is saved with the imported source and one workflow step.
    QCOMPARE(json_text(stored["batch_source"]), remote);
    QCOMPARE(stored["workflow"].size(), std::size_t(1));

    // A legacy pstext row in a modern script is repaired, and the note logged;
    // a local input that is absent is named in the run status.
    write_bytes(QDir(project).filePath("present.txt"), "1 2" + NL);
    const QString legacy = QStringLiteral(
        "gmt psxy present.txt missing.xy -R0/1/0/1 -JX2c -Bxa1 > m.ps\n"
        "echo 10 20 12 0 1 6 Hello World | gmt pstext -R -J -O >> m.ps\n");
    window->import_batch_text(legacy);
    // present.txt exists, so only missing.xy is named.
    QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Import required files: missing.xy"));
    QVERIFY(window->widgets().log->toPlainText().contains(QStringLiteral(
        "pstext: converted legacy size/angle/font/justification columns to GMT 6 text input.")));
    // Step 1 is the pstext line; its stdin row was rewritten into the GMT 6 column form.
    const mapstead::CommandSpec repaired = mapstead::CommandSpec::from_record(window->workflow_steps().at(1));
    QCOMPARE(repaired.stdin_text.value_or(""), std::string("10 20 12p,1 0 MC Hello World\n"));
    // update_editor puts the source in the editor.
    QCOMPARE(window->widgets().live_editor->toPlainText(), legacy);

    // Without repair the record stays as the reader gave it.
    window->import_batch_text(legacy, false, false);
    // Imported without repair, the pstext row keeps the reader's columns.
    QCOMPARE(mapstead::CommandSpec::from_record(window->workflow_steps().at(1)).stdin_text.value_or(""),
             std::string("10 20 12 0 1 6 Hello World\n"));
}

void EditorTest::import_refuses_while_a_run_is_in_progress() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    auto window = sandbox.open(project);
    set_editor_text(*window, BASEMAP.arg("a1.ps") + BASEMAP.arg("a2.ps"));
    window->save_live_script();
    QVERIFY(window->run_pipeline().busy());
    // Import while the run is busy must throw, with this message, and leave the run alone.
    try {
        window->import_batch_text(BASEMAP.arg("z.ps"));
        QFAIL("import during a run must fail");
    } catch (const mapstead::Error& failure) {
        QCOMPARE(QString::fromUtf8(failure.what()),
                 QStringLiteral("Wait for the workflow to finish before replacing it."));
    }
    QTRY_VERIFY_WITH_TIMEOUT(process_idle(*window), 60000);
    // The refused import never ran: no record wrote z.ps.
    QCOMPARE(runs_writing(*window, "z.ps"), 0);
}

void EditorTest::refused_tool_keeps_the_script() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    const QString script = QDir(project).filePath("map_commands.bat");
    const QByteArray on_disk = "rem nothing to smooth here" + NL;
    write_bytes(script, on_disk);
    auto window = sandbox.open(project);

    const QString edited = QStringLiteral("rem nothing to smooth here\nrem my own edit\n");
    set_editor_text(*window, edited);
    window->set_staged_tool(QStringLiteral("grdfilter"), QStringLiteral("Smooth the grid"));
    // grdfilter is refused here: the file on disk stays as opened and the edits stay in the
    // editor.
    window->save_live_script();

    QCOMPARE(read_bytes(script), on_disk);
    QCOMPARE(window->widgets().live_editor->toPlainText(), edited);
    QCOMPARE(window->staged_tool(), std::optional<QString>(QStringLiteral("grdfilter")));
    // The tool stays staged, but its description is cleared.
    QVERIFY(window->staged_tool_description().isEmpty());
    QCOMPARE(window->widgets().tool_banner_title->text(),
             QStringLiteral("Choose the settings for this tool"));
    QVERIFY(!window->widgets().tool_banner->isHidden());
    const QString message = window->widgets().tool_banner_note->text();
    QVERIFY(!message.isEmpty());
    // The banner note, the run status and the end of the log all carry the same refusal text.
    QCOMPARE(window->widgets().run_status->text(), message);
    QCOMPARE(window->widgets().script_status->text(),
             QStringLiteral("Tool not applied · Your script edits have been kept"));
    QVERIFY(window->widgets().log->toPlainText().endsWith(message));
}

void EditorTest::pending_tool_is_planned_into_the_script() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    const QString script = QDir(project).filePath("map_commands.bat");
    write_bytes(script, BASEMAP.arg("frame.ps").toUtf8());
    auto window = sandbox.open(project);

    window->set_staged_tool(QStringLiteral("pscoast"));
    // pscoast is planned into the script at save, then written, and the staged tool is cleared.
    window->save_live_script();

    const QString planned = window->widgets().live_editor->toPlainText();
    QVERIFY2(planned.contains(QStringLiteral("pscoast")), qPrintable(planned));
    QCOMPARE(read_bytes(script), planned.toUtf8().replace("\n", NL));
    QCOMPARE(window->saved_script_text(), planned);
    QVERIFY(!window->staged_tool().has_value());
    QVERIFY(window->widgets().tool_banner->isHidden());
    // One edit: a single undo gives the user's text back.
    window->widgets().live_editor->undo();
    QCOMPARE(window->widgets().live_editor->toPlainText(), BASEMAP.arg("frame.ps"));
    window->widgets().live_editor->redo();
    QTRY_VERIFY_WITH_TIMEOUT(process_idle(*window), 60000);
}

QTEST_MAIN(EditorTest)
#include "test_editor.moc"
