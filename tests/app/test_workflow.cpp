// The workflow on the real window: the numbered list, adding, replacing,
// removing and moving steps, the text step editor, loading a step into the
// form, the project file that keeps it all, a save of the map script that
// brings the script's commands back, and the export dialog.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <functional>

#include "core/command.hpp"
#include "editor_support.hpp"
#include "recording_dialogs.hpp"
#include "system/workspace_files.hpp"

using namespace editor_test;
using mapstead::CommandSpec;
using mapstead::WRITE_TEXT_MODULE;

namespace {

// Sample project folder under the resources directory. Only its gravity_map.bat is copied into a
// fresh project, so the window has no project file there and must build the workflow from that
// script.
const QString SAMPLE = QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity");

// Builds the stored record of a write-text step: no arguments, no stdin file, the given output, no
// append, and `text` as inline input. Tests compare the window's steps against these records with
// ==, so every field has to match what the window stores for such a step.
ordered_json text_step(const std::string& output, const std::string& text) {
    return CommandSpec{WRITE_TEXT_MODULE, {}, "", output, false, text}.to_record();
}

// Record of a module step with no inline input (std::nullopt) and, by default, no output. With an
// output the list row ends in " > file", e.g. psxy with {"-R0/1/0/1"} and "b.ps" shows "psxy
// -R0/1/0/1 > b.ps".
ordered_json gmt_step(const std::string& module, std::vector<std::string> args,
                      const std::string& output = {}) {
    return CommandSpec{module, std::move(args), "", output, false, std::nullopt}.to_record();
}

// Collects the list's row texts in display order, so tests can compare whole numbered rows such as
// "01   makecpt ...", with three spaces after the number.
QStringList rows(const Mapstead& window) {
    QStringList texts;
    for (int row = 0; row < window.widgets().workflow_list->count(); ++row)
        texts << window.widgets().workflow_list->item(row)->text();
    return texts;
}

// Reads the project file straight from disk rather than asking the window, so a test sees what was
// actually saved. A missing file, a file that is not a JSON object, or one without "workflow" all
// give an empty list.
std::vector<ordered_json> stored_workflow(const QString& project) {
    const ordered_json state = mapstead::read_json(QDir(project).filePath(".gmt-mapstead.json"), nullptr);
    if (!state.is_object() || !state.contains("workflow")) return {};
    return state["workflow"].get<std::vector<ordered_json>>();
}

// Runs `act` on the modal dialog as soon as it is shown.
void on_next_dialog(const std::function<void(QDialog*)>& act) {
    // The timer has no parent and frees itself with deleteLater once it finds a dialog. It polls
    // every 10 ms because the click that opens the dialog blocks in the dialog's own event loop,
    // and the timer keeps firing inside that loop. It must be armed before that click. If no modal
    // dialog ever appears, it keeps polling.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // activeModalWidget is null until the dialog is shown, and qobject_cast gives null for a
        // modal widget that is not a QDialog; in both cases the next tick tries again.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // The timer stops before `act` runs, so one call handles exactly one dialog. Every
            // later dialog needs its own on_next_dialog call.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// Sets the text step editor's text and presses Save (or Cancel).
void edit_text_step(const QString& text, bool save, QString* title = nullptr, QString* output = nullptr) {
    // Captures by value because the lambda runs after this function has returned. The title and
    // output pointers refer to the test's locals, which stay alive while the test is blocked in
    // the click that opened the dialog.
    on_next_dialog([=](QDialog* dialog) {
        if (title) *title = dialog->windowTitle();
        // The label and editor are found by object name ("textStepOutput", "textStepEditor"), so
        // those names are part of what these tests pin down.
        if (output) *output = dialog->findChild<QLabel*>(QStringLiteral("textStepOutput"))->text();
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("textStepEditor"))->setPlainText(text);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        // Save keeps the typed text and Cancel throws it away; the cancel case in
        // text_editor_keeps_exactly_one_final_line_feed relies on this.
        buttons->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Cancel)->click();
    });
}

// A window on a fresh project whose workflow is `steps`.
std::unique_ptr<Mapstead> window_with(Sandbox& sandbox, const std::vector<ordered_json>& steps) {
    // Settings are written before open so the window starts with them, and the folder is created
    // before the window opens it.
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    QDir().mkpath(project);
    auto window = sandbox.open(project);
    // set_workflow_steps replaces the steps in memory only. refresh_workflow then rebuilds the
    // list widget from them, so rows() matches `steps`. Both calls are needed, in this order.
    window->set_workflow_steps(steps);
    window->refresh_workflow();
    return window;
}

}  // namespace

// Each private slot is one QtTest case, run in declaration order. Each case builds its own
// Sandbox, so no case depends on files left by another.
class WorkflowTest : public QObject {
    Q_OBJECT

private slots:
    void lists_the_samples_steps();
    void numbers_steps_with_two_digits_then_three();
    void add_appends_the_forms_command_and_saves();
    void remove_and_move_up_edit_the_selected_step();
    void replace_needs_a_selected_step_and_a_command();
    void replace_puts_the_forms_command_in_place();
    void replace_on_a_text_step_opens_its_editor();
    void text_editor_keeps_exactly_one_final_line_feed();
    void double_click_loads_a_command_step_into_the_form();
    void unknown_modules_get_a_workflow_entry();
    void saving_the_map_script_brings_the_scripts_commands_back();
    void export_writes_the_script_and_remembers_the_folder();
    void export_refusals_are_shown_and_write_nothing();
};

void WorkflowTest::lists_the_samples_steps() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("Oklahoma Gravity"));
    QDir().mkpath(project);
    QFile::copy(SAMPLE + QStringLiteral("/gravity_map.bat"), QDir(project).filePath("gravity_map.bat"));
    auto window = sandbox.open(project);

    // The sample script gives 16 steps. Its commands become module rows, and a line that writes
    // literal text becomes a "Write text:" row, as row 3 shows.
    QCOMPARE(window->workflow_steps().size(), std::size_t{16});
    const QStringList texts = rows(*window);
    QCOMPARE(texts.size(), 16);
    QCOMPARE(texts[0], QStringLiteral("01   makecpt -Chaxby -T-120/0/10 -Z > grav.cpt"));
    QCOMPARE(texts[2], QStringLiteral("03   Write text: -98.72 35.06 Wichita > outcrop_labels.txt"));
    QCOMPARE(texts[15], QStringLiteral("16   psconvert grav.ps -Tf -A+m0.1i"));
    QCOMPARE(
        window->widgets().workflow_list->toolTip(),
        QStringLiteral("Commands run in order in this project. Double-click a step to edit its arguments."));

    // The list survives a restart through the project file.
    QVERIFY(window->save_workspace(false, true));
    // The window is destroyed only once process_idle holds, waiting up to 30 s; the reopened
    // window gets the same wait before the test ends.
    QTRY_VERIFY_WITH_TIMEOUT(process_idle(*window), 30000);
    window.reset();
    // The reopened window reads the list back from the project file, and the rows must match the
    // ones shown before the restart.
    auto again = sandbox.open(project);
    QCOMPARE(rows(*again), texts);
    QTRY_VERIFY_WITH_TIMEOUT(process_idle(*again), 30000);
}

// The step number is padded to two digits up to 99 ("09   ") and grows to three at 100 ("100   ").
// The three-space separator stays the same.
void WorkflowTest::numbers_steps_with_two_digits_then_three() {
    Sandbox sandbox;
    std::vector<ordered_json> steps;
    for (int n = 1; n <= 100; ++n) steps.push_back(text_step("t" + std::to_string(n) + ".txt", "x\n"));
    auto window = window_with(sandbox, steps);
    const QStringList texts = rows(*window);
    QCOMPARE(texts.size(), 100);
    QCOMPARE(texts[0], QStringLiteral("01   Write text: x > t1.txt"));
    QCOMPARE(texts[8].left(5), QStringLiteral("09   "));
    QCOMPARE(texts[9].left(5), QStringLiteral("10   "));
    QCOMPARE(texts[98].left(5), QStringLiteral("99   "));
    QCOMPARE(texts[99], QStringLiteral("100   Write text: x > t100.txt"));

    // Fewer steps leave no stale rows behind.
    window->set_workflow_steps({window->workflow_steps().begin(), window->workflow_steps().begin() + 3});
    window->refresh_workflow();
    QCOMPARE(window->widgets().workflow_list->count(), 3);
}

void WorkflowTest::add_appends_the_forms_command_and_saves() {
    Sandbox sandbox;
    auto window = window_with(sandbox, {text_step("a.txt", "a\n")});
    const QString project = window->project_folder();

    // Without a current command there is nothing to add; the status says why.
    window->set_current_entry(std::nullopt);
    window->widgets().add_workflow_button->click();
    QCOMPARE(window->workflow_steps().size(), std::size_t{1});
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("Choose a command in the tools list first."));

    // A CommandEntry with only its name set is enough. The appended step equals whatever spec()
    // builds from the form, not a record written by this test.
    mapstead::CommandEntry basemap;
    basemap.name = "psbasemap";
    window->set_current_entry(basemap);
    window->widgets().add_workflow_button->click();
    QCOMPARE(window->workflow_steps().size(), std::size_t{2});
    QVERIFY((window->workflow_steps().back()) == (window->spec().to_record()));
    // The message numbers the new step by its 1-based position: one step before, so "Added step
    // 2".
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Added step 2 to workflow"));
    QCOMPARE(window->widgets().workflow_list->count(), 2);
    // Adding writes the project file at once, with no explicit save.
    QVERIFY((stored_workflow(project)) == (window->workflow_steps()));
}

void WorkflowTest::remove_and_move_up_edit_the_selected_step() {
    Sandbox sandbox;
    const auto a = text_step("a.txt", "a\n");
    const auto b = gmt_step("psxy", {"-R0/1/0/1"}, "b.ps");
    const auto c = text_step("c.txt", "c\n");
    auto window = window_with(sandbox, {a, b, c});
    const QString project = window->project_folder();

    // No selection: nothing moves and nothing is removed.
    window->widgets().move_up_button->click();
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Select a workflow step to move."));
    window->widgets().remove_step_button->click();
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Select a workflow step to remove."));
    QVERIFY((window->workflow_steps()) == ((std::vector<ordered_json>{a, b, c})));

    // The first row stays first.
    window->widgets().workflow_list->setCurrentRow(0);
    window->widgets().move_up_button->click();
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("The first step is already at the top."));
    QVERIFY((window->workflow_steps()) == ((std::vector<ordered_json>{a, b, c})));

    // Moving row 2 up swaps it with row 1: a, b, c becomes a, c, b. The selection follows the
    // moved step to row 1, and the rows are renumbered, so c now shows as "02".
    window->widgets().workflow_list->setCurrentRow(2);
    window->widgets().move_up_button->click();
    QVERIFY((window->workflow_steps()) == ((std::vector<ordered_json>{a, c, b})));
    QCOMPARE(window->widgets().workflow_list->currentRow(), 1);
    QVERIFY(window->widgets().workflow_list->currentItem()->isSelected());
    QVERIFY((stored_workflow(project)) == (window->workflow_steps()));
    QVERIFY(rows(*window)[1].startsWith(QStringLiteral("02   Write text: c > c.txt")));

    // Remove acts on the current row 1, which is c after the move, giving a, b. Afterwards no row
    // is selected and b is renumbered "02". The file is saved each time.
    window->widgets().remove_step_button->click();
    QVERIFY((window->workflow_steps()) == ((std::vector<ordered_json>{a, b})));
    QVERIFY(window->widgets().workflow_list->selectedItems().isEmpty());
    QVERIFY((stored_workflow(project)) == (window->workflow_steps()));
    QCOMPARE(rows(*window)[1], QStringLiteral("02   psxy -R0/1/0/1 > b.ps"));
}

void WorkflowTest::replace_needs_a_selected_step_and_a_command() {
    Sandbox sandbox;
    const auto a = gmt_step("psxy", {"-R0/1/0/1"}, "b.ps");
    auto window = window_with(sandbox, {a});
    // RecordingDialogs captures each message box in `shown` instead of displaying it.
    mapstead::testing::RecordingDialogs dialogs;
    // First click: a command but no selected row. Second click: a selected row but no command.
    // Each must show the same box and leave the step in place.
    window->set_current_entry(mapstead::CommandEntry{});
    window->widgets().replace_step_button->click();
    window->widgets().workflow_list->setCurrentRow(0);
    window->set_current_entry(std::nullopt);
    window->widgets().replace_step_button->click();
    QCOMPARE(dialogs.shown.size(), 2);
    for (const auto& shown : dialogs.shown) {
        QCOMPARE(shown.title, QStringLiteral("GMT Mapstead"));
        QCOMPARE(shown.text,
                 QStringLiteral(
                     "Select a workflow step, load it into the editor, then replace it after editing."));
    }
    QVERIFY((window->workflow_steps()) == ((std::vector<ordered_json>{a})));
}

void WorkflowTest::replace_puts_the_forms_command_in_place() {
    Sandbox sandbox;
    const auto a = text_step("a.txt", "a\n");
    const auto b = gmt_step("psxy", {"-R0/1/0/1"}, "b.ps");
    auto window = window_with(sandbox, {a, b});
    // The form's command replaces row 1 in place. Row 1 stays current and selected, and the change
    // is saved.
    window->set_current_entry(mapstead::CommandEntry{});
    window->widgets().workflow_list->setCurrentRow(1);
    window->widgets().replace_step_button->click();
    QVERIFY((window->workflow_steps()) == ((std::vector<ordered_json>{a, window->spec().to_record()})));
    QCOMPARE(window->widgets().workflow_list->currentRow(), 1);
    QVERIFY(window->widgets().workflow_list->currentItem()->isSelected());
    QVERIFY((stored_workflow(window->project_folder())) == (window->workflow_steps()));
}

void WorkflowTest::replace_on_a_text_step_opens_its_editor() {
    Sandbox sandbox;
    const auto b = gmt_step("psxy", {"-R0/1/0/1"}, "b.ps");
    auto window = window_with(sandbox, {text_step("labels.txt", "old\n"), b});
    window->set_current_entry(mapstead::CommandEntry{});
    window->widgets().workflow_list->setCurrentRow(0);
    QString title;
    QString output;
    // Armed before the click, because replacing a text step opens the text editor and blocks. That
    // happens even though the form holds a command.
    edit_text_step(QStringLiteral("-98 35 Wichita\n-97 34 Arbuckle"), true, &title, &output);
    window->widgets().replace_step_button->click();
    QCOMPARE(title, QStringLiteral("Edit text file step"));
    QCOMPARE(output, QStringLiteral("Output: labels.txt"));
    // Text saved without a final line feed gets one added. The row joins the lines with " / ".
    QVERIFY((window->workflow_steps()) ==
            ((std::vector<ordered_json>{text_step("labels.txt", "-98 35 Wichita\n-97 34 Arbuckle\n"), b})));
    QVERIFY((stored_workflow(window->project_folder())) == (window->workflow_steps()));
    QCOMPARE(rows(*window)[0],
             QStringLiteral("01   Write text: -98 35 Wichita / -97 34 Arbuckle > labels.txt"));
}

void WorkflowTest::text_editor_keeps_exactly_one_final_line_feed() {
    Sandbox sandbox;
    auto window = window_with(sandbox, {text_step("t.txt", "keep\n")});
    // The cases run in order on the same step. Cancel keeps "keep\n". Empty text saves as "\n".
    // Several trailing line feeds become one. A blank inner line stays, and a missing final line
    // feed is added.
    const struct {
        QString typed;
        bool save;
        std::string kept;
    } cases[] = {
        {QStringLiteral("changed but cancelled"), false, "keep\n"},
        {QString(), true, "\n"},
        {QStringLiteral("a\n\n\n"), true, "a\n"},
        {QStringLiteral("Größe\n\nzwei"), true, "Größe\n\nzwei\n"},
    };
    for (const auto& c : cases) {
        edit_text_step(c.typed, c.save);
        // Loading a text step opens its editor, the same as a double-click on the row; the dialog
        // was armed just above.
        window->load_workflow_item(window->widgets().workflow_list->item(0));
        QVERIFY((window->workflow_steps()[0]["stdin_text"].get<std::string>()) == (c.kept));
        // Only saving cases are compared with the file. After a cancel, the file still holds the
        // previous case's text.
        if (c.save) QVERIFY((stored_workflow(window->project_folder())) == (window->workflow_steps()));
    }
    // Non-ASCII text survives the trip to disk and back as the same UTF-8 bytes.
    QVERIFY((stored_workflow(window->project_folder())[0]["stdin_text"].get<std::string>()) ==
            (std::string("Größe\n\nzwei\n")));
}

void WorkflowTest::double_click_loads_a_command_step_into_the_form() {
    Sandbox sandbox;
    // `piped` has inline input, an output and append set. `from_file` reads stdin from a file and
    // has no output. Loading the two in turn shows that each field is set or cleared from the
    // step.
    CommandSpec piped{"pstext", {"-R", "-J", "-O"}, "", "map.ps", true, std::string("1 2 Title\n")};
    CommandSpec from_file{"psxy", {"-R"}, "pts.xy", "", false, std::nullopt};
    auto window = window_with(sandbox, {piped.to_record(), from_file.to_record()});
    // Advanced tools are turned on and the workflow tab is shown first, so the switch to the
    // options tab on load can be observed.
    window->widgets().advanced_tools->setChecked(true);
    window->widgets().editor_tabs->setCurrentWidget(window->widgets().workflow_tab);

    // Inline input goes to inline_input, and the stdin file field stays empty.
    window->load_workflow_item(window->widgets().workflow_list->item(0));
    QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().options_tab);
    QCOMPARE(window->widgets().stdin_field->text(), QString());
    QCOMPARE(window->widgets().inline_input->toPlainText(), QStringLiteral("1 2 Title\n"));
    QCOMPARE(window->widgets().output->text(), QStringLiteral("map.ps"));
    QVERIFY(window->widgets().append->isChecked());

    // The second load must clear what the first one filled: inline input, output and append are
    // all reset.
    window->load_workflow_item(window->widgets().workflow_list->item(1));
    QCOMPARE(window->widgets().stdin_field->text(), QStringLiteral("pts.xy"));
    QCOMPARE(window->widgets().inline_input->toPlainText(), QString());
    QCOMPARE(window->widgets().output->text(), QString());
    QVERIFY(!window->widgets().append->isChecked());
}

void WorkflowTest::unknown_modules_get_a_workflow_entry() {
    Sandbox sandbox;
    auto window = window_with(sandbox, {gmt_step("grdmix", {"a.grd"}), text_step("t.txt", "x\n")});
    QVERIFY(window->command_entries().count("grdmix") == 0);
    // ensure_workflow_commands adds an entry for a module that is used in the workflow but not
    // known yet. The entry gets the fixed category and title and no options. The write-text module
    // gets no entry.
    window->ensure_workflow_commands();
    QVERIFY(window->command_entries().count("grdmix") == 1);
    QCOMPARE(window->command_entries().at("grdmix").category, std::string("GMT 6 workflow tools"));
    QCOMPARE(window->command_entries().at("grdmix").title, std::string("GMT 6 classic workflow command"));
    QVERIFY(window->command_entries().at("grdmix").options.empty());
    QCOMPARE(window->command_entries().count(WRITE_TEXT_MODULE), std::size_t{0});
}

void WorkflowTest::saving_the_map_script_brings_the_scripts_commands_back() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("p"));
    // NL comes from editor_support. There is no project file, so opening derives two steps from
    // the two echo lines.
    write_bytes(QDir(project).filePath("map_commands.bat"),
                "echo one > one.txt" + NL + "echo two > two.txt" + NL);
    auto window = sandbox.open(project);
    QCOMPARE(window->workflow_steps().size(), std::size_t{2});
    const auto script_steps = window->workflow_steps();

    window->widgets().workflow_list->setCurrentRow(0);
    // Removing a step saves at once, leaving one stored step.
    window->widgets().remove_step_button->click();
    QCOMPARE(stored_workflow(project).size(), std::size_t{1});

    // Saving the map script derives the steps from the script again. This replaces the edited list
    // in memory, in the rows and in the project file.
    window->save_live_script();
    QVERIFY((window->workflow_steps()) == (script_steps));
    QCOMPARE(rows(*window).size(), 2);
    QVERIFY((stored_workflow(project)) == (script_steps));
    QTRY_VERIFY_WITH_TIMEOUT(process_idle(*window), 30000);
    // The workflow never goes back into the map script.
    QCOMPARE(read_bytes(QDir(project).filePath("map_commands.bat")),
             QByteArray("echo one > one.txt" + NL + "echo two > two.txt" + NL));
}

void WorkflowTest::export_writes_the_script_and_remembers_the_folder() {
    Sandbox sandbox;
    auto window = window_with(
        sandbox, {text_step("labels.txt", "a b\n"), gmt_step("psbasemap", {"-R0/1/0/1", "50%"}, "map.ps")});
    mapstead::testing::RecordingDialogs dialogs;
    // A folder outside the project. Each path pushed to dialogs.paths answers one save-file
    // dialog, in order.
    const QString elsewhere = sandbox.project(QStringLiteral("exports/shell"));

    dialogs.paths << QDir(elsewhere).filePath(QStringLiteral("map.sh"));
    window->widgets().export_button->click();
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].kind, QStringLiteral("save_file"));
    QCOMPARE(dialogs.shown[0].title, QStringLiteral("Export GMT workflow"));
#ifdef _WIN32
    QCOMPARE(dialogs.shown[0].text, QDir(window->project_folder()).filePath(QStringLiteral("p.bat")));
#else
    QCOMPARE(dialogs.shown[0].text, QDir(window->project_folder()).filePath(QStringLiteral("p.sh")));
#endif
    const QString script = QDir(elsewhere).filePath(QStringLiteral("map.sh"));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Exported map.sh"));
    // The exported shell script gets the owner-execute bit.
    QVERIFY(QFileInfo(script).permissions() & QFileDevice::ExeOwner);
    // The runtime choice is GMT 6, so every module goes through "gmt".
    QCOMPARE(
        read_bytes(script),
        QByteArray("#!/bin/sh\nset -eu\n# Requires GMT 5/6 gmt on PATH.\ncd -- \"$(dirname -- \"$0\")\"\n"
                   "cat map.sh.stdin-4.txt > labels.txt\ngmt psbasemap -R0/1/0/1 50% > map.ps\n"));
    QCOMPARE(read_bytes(QDir(elsewhere).filePath(QStringLiteral("map.sh.stdin-4.txt"))), QByteArray("a b\n"));

    // The next export starts in the folder of the last one.
    dialogs.paths << QDir(elsewhere).filePath(QStringLiteral("map.bat"));
    window->widgets().export_button->click();
    // The second dialog suggests a path in the folder of the first export.
    QCOMPARE(QFileInfo(dialogs.shown[1].text).absolutePath(), elsewhere);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Exported map.bat"));
    const QByteArray batch = read_bytes(QDir(elsewhere).filePath(QStringLiteral("map.bat")));
    QVERIFY(batch.contains("\"gmt\" \"psbasemap\" \"-R0/1/0/1\" \"50%%\" > \"map.ps\"\r\n"));

    // A cancelled dialog changes nothing.
    window->widgets().export_button->click();
    QCOMPARE(dialogs.shown.size(), 3);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Exported map.bat"));
}

void WorkflowTest::export_refusals_are_shown_and_write_nothing() {
    Sandbox sandbox;
    // An argument with embedded double quotes cannot go into a batch file. The export shows a
    // warning and creates no file.
    auto window = window_with(sandbox, {gmt_step("pstext", {"-B+t\"Title\""}, "map.ps")});
    mapstead::testing::RecordingDialogs dialogs;
    const QString target = QDir(window->project_folder()).filePath(QStringLiteral("out.bat"));
    dialogs.paths << target;
    window->widgets().export_button->click();
    QCOMPARE(dialogs.shown.last().kind, QStringLiteral("warning"));
    QCOMPARE(dialogs.shown.last().title, QStringLiteral("GMT Mapstead"));
    QCOMPARE(dialogs.shown.last().text,
             QStringLiteral(
                 "Windows batch export does not support embedded double quotes; use Run or a shell script."));
    QVERIFY(!QFileInfo::exists(target));

    // An empty workflow exports the form's command; an empty form has none.
    window->set_workflow_steps({});
    window->refresh_workflow();
    window->set_current_entry(std::nullopt);
    dialogs.paths << QDir(window->project_folder()).filePath(QStringLiteral("one.sh"));
    window->widgets().export_button->click();
    QCOMPARE(dialogs.shown.last().text, QStringLiteral("Invalid GMT module name: "));
    QVERIFY(!QFileInfo::exists(QDir(window->project_folder()).filePath(QStringLiteral("one.sh"))));
    QCOMPARE(window->workflow_steps().size(), std::size_t{0});
}

QTEST_MAIN(WorkflowTest)
#include "test_workflow.moc"
