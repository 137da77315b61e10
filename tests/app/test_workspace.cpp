// The workspace on the real window: the settings file and the project file
// byte for byte, loading a project in its different shapes, the runtime
// family switch, the "Runtime settings" dialog and the warning box.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "app/runtime_settings_dialog.hpp"
#include "core/command.hpp"
#include "editor_support.hpp"
#include "system/workspace_files.hpp"

using namespace editor_test;
using mapstead::CommandSpec;

namespace {

// Write-text record that puts "x\n" into t<n>.txt. Records differ only by their output name.
ordered_json text_step(int n) {
    return CommandSpec{mapstead::WRITE_TEXT_MODULE,      {},    "",
                       "t" + std::to_string(n) + ".txt", false, std::string("x\n")}
        .to_record();
}

// A fixed time and exit code 0 around text_step(n). Equal n gives equal records, so the tests can
// compare stored history with ==.
ordered_json history_record(int n) {
    return ordered_json{{"time", "2026-01-01T00:00:00"}, {"code", 0}, {"command", text_step(n)}};
}

// Runs `act` on the modal dialog as soon as it is shown.
void on_next_dialog(const std::function<void(QDialog*)>& act) {
    // Polls every 10 ms for the modal dialog, because show_settings blocks in the dialog's event
    // loop. Stops before `act`, so each dialog needs its own call, armed before the call that
    // opens it.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

}  // namespace

// Each slot is one QtTest case with its own Sandbox and files.
class WorkspaceTest : public QObject {
    Q_OBJECT

private slots:
    void first_start_writes_both_files();
    void files_round_trip_byte_for_byte();
    void history_keeps_the_last_200_records();
    void sample_script_opens_without_project_file();
    void relative_script_path_and_deleted_script();
    void project_family_switches_the_runtime();
    void save_project_reports_success_and_failure();
    void settings_dialog_edits_the_folder_of_the_family();
    void badge_shows_an_unavailable_runtime();
};

void WorkspaceTest::first_start_writes_both_files() {
    Sandbox sandbox;
    const QString project = sandbox.project(QStringLiteral("first"));
    auto window = sandbox.open(project);
    // The default sandbox gives the classic family. Opening does not write the settings file; the
    // first save writes it, with the project path in native separators, and creates the project
    // file.
    QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::classic);
    QVERIFY(!QFileInfo::exists(sandbox.settings_path()));
    QVERIFY(window->save_workspace(false, true));
    ordered_json settings = mapstead::read_json(sandbox.settings_path(), nullptr);
    QCOMPARE(json_text(settings["project"]), QDir::toNativeSeparators(project));
    QVERIFY(QFileInfo::exists(QDir(project).filePath(".gmt-mapstead.json")));
}

void WorkspaceTest::files_round_trip_byte_for_byte() {
    Sandbox sandbox;
    const QString project = sandbox.project(QStringLiteral("Größe"));
    // Keys the program does not use stay, in their place.
    const std::string project_text =
        ordered_json(QDir::toNativeSeparators(project).toStdString()).dump(-1, ' ', true);
    const QByteArray settings_file = "{" + NL + "  \"window\": {" + NL + "    \"width\": 1200" + NL + "  }," +
                                     NL + "  \"engine_family\": \"modern\"," + NL +
                                     "  \"project\": " + QByteArray::fromStdString(project_text) + "," + NL +
                                     "  \"later\": \"\\u00e9t\\u00e9\"" + NL + "}";
    write_bytes(sandbox.settings_path(), settings_file);

    mapstead::ProjectState state;
    state.engine_family = mapstead::RuntimeFamily::modern;
    state.batch_source = "gmt psbasemap -R0/1/0/1 -JX2c -B0 > a.ps\n";
    state.workflow = {
        CommandSpec{"psbasemap", {"-R0/1/0/1", "-JX2c", "-B0"}, "", "a.ps", false, std::nullopt}.to_record()};
    state.history = {history_record(1)};
    state.script_path = QDir(project).filePath("map_commands.bat");
    // The last output comes back only once the preview shows it again: a
    // test of its own (end to end) covers that.
    state.last_output.clear();
    write_bytes(QDir(project).filePath("map_commands.bat"), "gmt psbasemap -R0/1/0/1 -JX2c -B0 > a.ps" + NL);

    auto window = sandbox.open(project);
    // Taken from the running window, so the save below writes the same version and the project
    // file bytes stay the same.
    state.gmt_version = window->runtime().version.toStdString();
    mapstead::write_project_file(project, state);
    const QByteArray project_file = read_bytes(QDir(project).filePath(".gmt-mapstead.json"));
    // The first window is closed only after the project file is rewritten, so the second window
    // reads the file as written here.
    window.reset();

    window = sandbox.open(project);
    QCOMPARE(window->workflow_steps(), state.workflow);
    QCOMPARE(window->history_records(), state.history);
    QVERIFY(window->save_workspace(false, true));
    QCOMPARE(read_bytes(sandbox.settings_path()), settings_file);
    // The project file is written by write_project_file and then by save_workspace; both must give
    // the same bytes, with no trailing line feed.
    QCOMPARE(read_bytes(QDir(project).filePath(".gmt-mapstead.json")), project_file);
    QVERIFY(!project_file.endsWith('\n'));
}

void WorkspaceTest::history_keeps_the_last_200_records() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    auto window = sandbox.open(project);
    // 245 records are added directly, and the script run adds 5 more. The window keeps all 250 in
    // memory, but the file keeps the last 200: 250 - 200 = 50, so the first stored record is
    // history_record(50).
    for (int i = 0; i < 245; ++i) window->add_history_record(history_record(i));

    // Five more steps through a real run: text steps need no process.
    QString script;
    // Each echo line becomes a text step, and those run without starting a process.
    for (int i = 0; i < 5; ++i) script += QStringLiteral("echo line %1 > step%1.txt\n").arg(i);
    set_editor_text(*window, script);
    window->save_live_script();
    // Waits until all 250 records exist and nothing is running, up to 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(window->history_records().size() == 250 && process_idle(*window), 30000);

    ordered_json stored = mapstead::read_json(QDir(project).filePath(".gmt-mapstead.json"), nullptr);
    QCOMPARE(stored["history"].size(), std::size_t(200));
    QVERIFY(stored["history"].front() == history_record(50));
    QCOMPARE(json_text(stored["history"].back()["command"]["stdout_path"]), QStringLiteral("step4.txt"));
    QCOMPARE(window->history_records().size(), std::size_t(250));
}

void WorkspaceTest::sample_script_opens_without_project_file() {
    Sandbox sandbox;  // classic family: the script's syntax must switch it
    const QString project = sandbox.project(QStringLiteral("sample"));
    // The gmt-prefixed command switches the classic default to the modern family (engine_choice
    // index 1). With no project file, the workflow comes from this script.
    const QByteArray script = "gmt psbasemap -R0/1/0/1 -JX2c -Bxa1 > s.ps" + NL;
    write_bytes(QDir(project).filePath("gravity_map.bat"), script);
    auto window = sandbox.open(project);

    QCOMPARE(window->map_script_path(), QDir(project).absoluteFilePath("gravity_map.bat"));
    QCOMPARE(window->widgets().live_editor->toPlainText(),
             QStringLiteral("gmt psbasemap -R0/1/0/1 -JX2c -Bxa1 > s.ps\n"));
    QCOMPARE(window->widgets().script_status->text(), QStringLiteral("Saved · gravity_map.bat"));
    // On failure, QVERIFY2 prints the window's log to explain the step count.
    QVERIFY2(window->workflow_steps().size() == 1, qPrintable(window->widgets().log->toPlainText()));
    QCOMPARE(json_text(window->workflow_steps()[0]["module"]), QStringLiteral("psbasemap"));
    QCOMPARE(window->script_source(), window->widgets().live_editor->toPlainText());
    QCOMPARE(window->widgets().engine_choice->currentIndex(), 1);
    QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::modern);

    // Saved once, the project keeps naming the sample script.
    QVERIFY(window->save_workspace(false, true));
    window = sandbox.open(project);
    QCOMPARE(window->map_script_path(), QDir(project).absoluteFilePath("gravity_map.bat"));
}

void WorkspaceTest::relative_script_path_and_deleted_script() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    // script_path is relative and resolves against the project folder. When that file exists, its
    // text takes precedence over the stored batch_source.
    const ordered_json stored = {{"batch_source", "rem stored text\n"},
                                 {"script_path", "scripts/map.bat"},
                                 {"last_output", "/maps/old.ps"}};
    QDir().mkpath(project);
    mapstead::write_json(QDir(project).filePath(".gmt-mapstead.json"), stored);
    write_bytes(QDir(project).filePath("scripts/map.bat"), "rem on disk" + NL);

    auto window = sandbox.open(project);
    QCOMPARE(window->map_script_path(), QDir(project).absoluteFilePath("scripts/map.bat"));
    QCOMPARE(window->widgets().live_editor->toPlainText(), QStringLiteral("rem on disk\n"));
    QCOMPARE(window->widgets().script_status->text(), QStringLiteral("Saved · map.bat"));
    // The stored last_output comes back as the output to show.
    QCOMPARE(window->restored_shown_output(), std::optional<QString>(QStringLiteral("/maps/old.ps")));
    window.reset();

    // With the script deleted, the editor falls back to the stored batch_source text.
    QVERIFY(QFile::remove(QDir(project).filePath("scripts/map.bat")));
    window = sandbox.open(project);
    QCOMPARE(window->widgets().live_editor->toPlainText(), QStringLiteral("rem stored text\n"));
    // A project file exists, so no workflow is derived from the text.
    QVERIFY(window->workflow_steps().empty());
}

void WorkspaceTest::project_family_switches_the_runtime() {
    Sandbox sandbox;  // the settings say classic
    const QString project = sandbox.project(QStringLiteral("p"));
    QDir().mkpath(project);
    // The project's "modern" overrides the classic settings. Opening also writes that family to
    // the settings file without any save call.
    mapstead::write_json(QDir(project).filePath(".gmt-mapstead.json"),
                         ordered_json{{"engine_family", "modern"}});
    auto window = sandbox.open(project);
    QCOMPARE(window->widgets().engine_choice->currentIndex(), 1);
    QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::modern);
    QTRY_VERIFY_WITH_TIMEOUT(window->runtime().available, 30000);  // found off the user-interface thread
    // The badge shows the found version, with the bin folder in native separators as its tooltip.
    QCOMPARE(window->widgets().engine_badge->text(), QStringLiteral("GMT ") + window->runtime().version);
    QCOMPARE(window->widgets().engine_badge->toolTip(), QDir::toNativeSeparators(window->runtime().bin_dir));
    ordered_json settings = mapstead::read_json(sandbox.settings_path(), nullptr);
    QCOMPARE(json_text(settings["engine_family"]), QStringLiteral("modern"));
}

void WorkspaceTest::save_project_reports_success_and_failure() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    auto window = sandbox.open(project);
    RecordingDialogs dialogs;

    // A successful save shows "Project saved ·" and the project path, and no warning.
    window->widgets().save_project_button->click();
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("Project saved · ") + QDir::toNativeSeparators(project));
    QVERIFY(dialogs.warnings.isEmpty());

    // A folder where the project file belongs: the write fails.
    const QString project_file = QDir(project).filePath(".gmt-mapstead.json");
    QVERIFY(QFile::remove(project_file));
    // A folder with the project file's name makes the write fail.
    QVERIFY(QDir().mkpath(project_file));
    const QByteArray settings_before = read_bytes(sandbox.settings_path());
    // The message is cleared first, so the empty check below shows that a failed save posts no
    // status.
    window->statusBar()->clearMessage();
    QVERIFY(!window->save_workspace(false, false));
    QCOMPARE(dialogs.warning_titles, QStringList{QStringLiteral("GMT Mapstead")});
    QVERIFY(dialogs.warnings.front().contains(QStringLiteral(".gmt-mapstead.json")));
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
    // A failed project write leaves the settings file untouched, byte for byte.
    QCOMPARE(read_bytes(sandbox.settings_path()), settings_before);

    // A silent save also returns false but adds no second warning.
    QVERIFY(!window->save_workspace(false, true));
    QCOMPARE(dialogs.warnings.size(), 1);  // a silent save shows nothing
}

void WorkspaceTest::settings_dialog_edits_the_folder_of_the_family() {
    Sandbox sandbox;
    // bin_dir and custom belong to the classic family. The modern dialog shows modern_bin_dir,
    // which is empty here.
    sandbox.modern_settings({{"bin_dir", "/opt/gmt4/bin"}, {"custom", true}});
    const QString project = sandbox.project(QStringLiteral("p"));
    auto window = sandbox.open(project);
    const QString version = window->runtime().version;

    QString shown_folder;
    QString details;
    on_next_dialog([&](QDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Runtime settings"));
        auto* folder = dialog->findChild<QLineEdit*>(QStringLiteral("binFolderField"));
        auto* ghostscript = dialog->findChild<QLineEdit*>(QStringLiteral("ghostscriptField"));
        shown_folder = folder->text();
        details = dialog->findChild<QLabel*>(QStringLiteral("muted"))->text();
        // Surrounding spaces are trimmed from both fields on save. bin_dir and custom are left as
        // they were.
        folder->setText(QStringLiteral("  /nowhere/gmt6  "));
        ghostscript->setText(QStringLiteral(" /usr/bin/gs "));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    });
    window->show_settings();
    QCOMPARE(shown_folder, QString());
    QCOMPARE(details, QStringLiteral("Current engine: ") + version + QStringLiteral("\n"));
    ordered_json settings = mapstead::read_json(sandbox.settings_path(), nullptr);
    QCOMPARE(json_text(settings["modern_bin_dir"]), QStringLiteral("/nowhere/gmt6"));
    QCOMPARE(json_text(settings["ghostscript"]), QStringLiteral("/usr/bin/gs"));
    QCOMPARE(json_text(settings["bin_dir"]), QStringLiteral("/opt/gmt4/bin"));
    QCOMPARE(json_text(settings["custom"]), QStringLiteral("true"));
    // Saving a new folder starts a new search off the user-interface thread. Nothing exists at
    // /nowhere/gmt6, so the runtime becomes unavailable.
    QTRY_VERIFY_WITH_TIMEOUT(!window->engine_search_under_way(),
                             30000);  // found off the user-interface thread
    QVERIFY(!window->runtime().available);
    QCOMPARE(window->widgets().engine_badge->text(), QStringLiteral("GMT unavailable"));

    // Cancel changes nothing; an emptied field returns to automatic discovery.
    on_next_dialog([](QDialog* dialog) {
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("binFolderField"))->text(),
                 QStringLiteral("/nowhere/gmt6"));
        dialog->findChild<QLineEdit*>(QStringLiteral("binFolderField"))->clear();
        dialog->reject();
    });
    window->show_settings();
    QCOMPARE(json_text(mapstead::read_json(sandbox.settings_path(), nullptr)["modern_bin_dir"]),
             QStringLiteral("/nowhere/gmt6"));
    // Clearing and saving stores an empty string. Automatic discovery then finds the same version
    // again.
    on_next_dialog([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("binFolderField"))->clear();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    });
    window->show_settings();
    QCOMPARE(json_text(mapstead::read_json(sandbox.settings_path(), nullptr)["modern_bin_dir"]),
             QStringLiteral(""));
    QTRY_VERIFY_WITH_TIMEOUT(window->runtime().available, 30000);
    QCOMPARE(window->widgets().engine_badge->text(), QStringLiteral("GMT ") + version);

    // With "GMT 4" chosen the dialog edits bin_dir.
    window->widgets().engine_choice->setCurrentIndex(0);
    on_next_dialog([](QDialog* dialog) {
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("binFolderField"))->text(),
                 QStringLiteral("/opt/gmt4/bin"));
        dialog->findChild<QLineEdit*>(QStringLiteral("binFolderField"))
            ->setText(QStringLiteral("/other/gmt4"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    });
    window->show_settings();
    settings = mapstead::read_json(sandbox.settings_path(), nullptr);
    QCOMPARE(json_text(settings["bin_dir"]), QStringLiteral("/other/gmt4"));
    QCOMPARE(json_text(settings["modern_bin_dir"]), QStringLiteral(""));
    QCOMPARE(json_text(settings["engine_family"]), QStringLiteral("classic"));
}

void WorkspaceTest::badge_shows_an_unavailable_runtime() {
    Sandbox sandbox;
    // Checked right after open, with no wait: the badge reads "GMT unavailable", its tooltip
    // carries the reason, the run status points to the settings, and the title stays plain.
    sandbox.modern_settings({{"modern_bin_dir", "/nowhere"}});
    const QString project = sandbox.project(QStringLiteral("p"));
    auto window = sandbox.open(project);
    QVERIFY(!window->runtime().available);
    QCOMPARE(window->widgets().engine_badge->text(), QStringLiteral("GMT unavailable"));
    QCOMPARE(window->widgets().engine_badge->toolTip(), window->runtime().reason);
    QCOMPARE(window->widgets().run_status->text(),
             QStringLiteral("Set the GMT runtime in More → Runtime settings."));
    QCOMPARE(window->windowTitle(), QStringLiteral("GMT Mapstead"));
}

QTEST_MAIN(WorkspaceTest)
#include "test_workspace.moc"
