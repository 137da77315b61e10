// The quick start guide on the real window: its six steps with every action
// button, Back/Next/Finish, reopening where it was closed, and the sample
// opener behind "Open sample project" with the user's own copy of the sample.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>

#include "app/quick_start.hpp"
#include "editor_support.hpp"
#include "system/project_files.hpp"

using namespace editor_test;
using mapstead::QuickStartGuide;

namespace {

// The sample's map title as the tests expect it in the sample script; the title step must select
// exactly this text, and the case test searches for its lowercase form.
const QString TITLE = QStringLiteral("Gravity Map with Precambrian Outcrops");
// The exact warning expected when the sample is requested while a live source is waiting; the busy
// test compares the whole list of recorded warnings to this single message.
const QString BUSY = QStringLiteral("Wait for the current map update to finish before opening the sample.");

// The guide's button for `key` on the step shown, once the layout has shown it.
QPushButton* action(QuickStartGuide* guide, const QString& key) {
    // Looks the button up by object name, so key "sample" finds "guide_sample"; a missing name or
    // more than one match returns null instead of picking one.
    const QList<QPushButton*> found = guide->findChildren<QPushButton*>(QStringLiteral("guide_") + key);
    if (found.size() != 1) return nullptr;
    QPushButton* button = found.first();
    // qWaitFor polls, processing events, until the button is visible or its timeout runs out; a
    // button that never shows on the current step also yields null.
    return QTest::qWaitFor([button] { return button->isVisible(); }) ? button : nullptr;
}

// Matches on the visible text and skips hidden buttons, so a footer button the guide hides on the
// current step counts as absent; step 6 relies on this when it checks that Next is null.
QPushButton* footer(QuickStartGuide* guide, const QString& text) {
    for (QPushButton* button : guide->findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible()) return button;
    }
    return nullptr;
}

// The counter reads as "step / total", for example "4 / 6" after three Next clicks from the first
// step.
QString counter(QuickStartGuide* guide) {
    return guide->findChild<QLabel*>(QStringLiteral("section"))->text();
}
QString heading(QuickStartGuide* guide) {
    return guide->findChild<QLabel*>(QStringLiteral("heading"))->text();
}

// Finds an entry of the window's More menu by its exact text; null when no entry matches, so the
// tests name the entries exactly.
QAction* more_action(Mapstead& window, const QString& text) {
    for (QAction* item : window.widgets().more_menu->actions()) {
        if (item->text() == text) return item;
    }
    return nullptr;
}

// Where the sample copy is expected: projects/Oklahoma Gravity under the sandbox's data directory,
// which is the user's own copy that the later tests edit and reopen.
QString sample_target(const Sandbox& sandbox) {
    return QDir(sandbox.data_dir()).filePath(QStringLiteral("projects/Oklahoma Gravity"));
}

// canonicalFilePath resolves symlinks and "." or ".." parts, and gives an empty string for a path
// that does not exist, so two spellings of one existing folder compare equal.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// A project of its own with a small saved script, so the sample is not
// already open.
QString other_project(const Sandbox& sandbox) {
    // The script holds one psbasemap line ending in NL and is written to disk, so it counts as
    // saved.
    const QString project = sandbox.project(QStringLiteral("other"));
    write_bytes(QDir(project).filePath(QStringLiteral("map_commands.bat")),
                "gmt psbasemap -R0/1/0/1 -JX2c -B0 > a.ps" + NL);
    return project;
}

}  // namespace

// Each private slot is one test case and builds its own Sandbox and window, so no settings, files
// or guide state carry over from one case to the next.
class QuickStartTest : public QObject {
    Q_OBJECT

private slots:
    void walk_all_six_steps_pressing_every_action();
    void reopens_on_the_step_it_was_closed_on();
    void title_search_ignores_case_and_says_when_missing();
    void sample_asks_about_unsaved_edits_and_waits_for_a_running_update();
    void sample_already_open_only_shows_script_and_preview();
    void reopening_restores_a_deleted_grid_and_keeps_edits();
};

void QuickStartTest::walk_all_six_steps_pressing_every_action() {
    Sandbox sandbox;
    sandbox.modern_settings();
    auto window = sandbox.open(other_project(sandbox));

    // Opened through the More menu entry, as a user would; the guide is then expected in
    // widgets().quick_start.
    more_action(*window, QStringLiteral("Quick start"))->trigger();
    QuickStartGuide* guide = window->widgets().quick_start;
    QVERIFY(guide != nullptr);
    QTRY_VERIFY(guide->isVisible());
    // A modeless guide leaves the main window usable, which the action buttons need because they
    // act on the window behind it.
    QVERIFY(!guide->isModal());
    QCOMPARE(guide->windowTitle(), QStringLiteral("Quick start"));

    // 1: open the sample.
    QCOMPARE(counter(guide), QStringLiteral("1 / 6"));
    QCOMPARE(heading(guide), QStringLiteral("Open a sample"));
    // On the first step Back is shown but disabled, so footer finds it and its enabled state is
    // what is checked.
    QVERIFY(!footer(guide, QStringLiteral("Back"))->isEnabled());
    QCOMPARE(action(guide, QStringLiteral("sample"))->text(), QStringLiteral("Open Oklahoma Gravity"));
    action(guide, QStringLiteral("sample"))->click();
    // Compared through canonical paths, since project_folder and the sandbox may spell the same
    // folder differently.
    QCOMPARE(canonical(window->project_folder()), canonical(sample_target(sandbox)));
    QVERIFY(QFileInfo(QDir(window->project_folder()).filePath(QStringLiteral("ok.grd"))).isFile());
    QVERIFY(window->widgets().live_editor->toPlainText().contains(TITLE));
    QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
    QCOMPARE(window->widgets().preview_title->text(), QStringLiteral("grav.pdf"));
    QCOMPARE(window->widgets().project_name->text(), QStringLiteral("Oklahoma Gravity"));

    // 2: the map tool and the map script.
    footer(guide, QStringLiteral("Next"))->click();
    QCOMPARE(counter(guide), QStringLiteral("2 / 6"));
    QCOMPARE(heading(guide), QStringLiteral("Choose a map tool"));
    QVERIFY(footer(guide, QStringLiteral("Back"))->isEnabled());
    QCOMPARE(action(guide, QStringLiteral("tool"))->text(), QStringLiteral("Choose Smooth map"));
    // Snapshot of the script before the tool action, to show the click leaves the editor text
    // unchanged.
    const QString script = window->widgets().live_editor->toPlainText();
    action(guide, QStringLiteral("tool"))->click();
    // Staging only stages: the script changes when it is saved.
    QCOMPARE(window->widgets().live_editor->toPlainText(), script);
    // Focus is moved away first, so the later focus check proves that the script button itself
    // puts focus in the live editor.
    window->widgets().search->setFocus();
    action(guide, QStringLiteral("script"))->click();
    QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
    QTRY_VERIFY(window->widgets().live_editor->hasFocus());

    // Back and on again keeps the walk in order.
    footer(guide, QStringLiteral("Back"))->click();
    QCOMPARE(counter(guide), QStringLiteral("1 / 6"));
    footer(guide, QStringLiteral("Next"))->click();

    // 3: the title.
    footer(guide, QStringLiteral("Next"))->click();
    QCOMPARE(counter(guide), QStringLiteral("3 / 6"));
    action(guide, QStringLiteral("title"))->click();
    // The title action leaves the match selected in the live editor's cursor, which is read here.
    const QTextCursor selection = window->widgets().live_editor->textCursor();
    QCOMPARE(selection.selectedText(), TITLE);
    // The drawn title, not a mention in a comment.
    QVERIFY(selection.block().text().contains(QStringLiteral("pstext")));

    // 4: save and redraw.
    footer(guide, QStringLiteral("Next"))->click();
    QCOMPARE(counter(guide), QStringLiteral("4 / 6"));
    QCOMPARE(heading(guide), QStringLiteral("Save and redraw"));
    window->widgets().output_tabs->setCurrentIndex(2);
    // On step 4 the script button also brings the live tab forward, whatever output tab is
    // current.
    action(guide, QStringLiteral("script"))->click();
    QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);

    // 5: the output tabs.
    footer(guide, QStringLiteral("Next"))->click();
    QCOMPARE(counter(guide), QStringLiteral("5 / 6"));
    // The preview action selects output tab 0, and the log action then selects the tab titled "Run
    // log".
    action(guide, QStringLiteral("preview"))->click();
    QCOMPARE(window->widgets().output_tabs->currentIndex(), 0);
    action(guide, QStringLiteral("log"))->click();
    QCOMPARE(window->widgets().output_tabs->currentWidget(), window->widgets().log);
    QCOMPARE(window->widgets().output_tabs->tabText(window->widgets().output_tabs->currentIndex()),
             QStringLiteral("Run log"));

    // 6: the advanced tools, then Finish.
    footer(guide, QStringLiteral("Next"))->click();
    QCOMPARE(counter(guide), QStringLiteral("6 / 6"));
    QCOMPARE(heading(guide), QStringLiteral("Use your own files"));
    // On the last step Next is hidden, so footer returns null here.
    QVERIFY(footer(guide, QStringLiteral("Next")) == nullptr);
    QVERIFY(!window->widgets().advanced_tools->isChecked());
    // The advanced action checks the advanced_tools toggle, which starts unchecked in this
    // sandbox.
    action(guide, QStringLiteral("advanced"))->click();
    QVERIFY(window->widgets().advanced_tools->isChecked());
    action(guide, QStringLiteral("script"))->click();
    QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
    // Finish ends the guide with Accepted; Close in the next test ends it with Rejected.
    footer(guide, QStringLiteral("Finish"))->click();
    QTRY_VERIFY(!guide->isVisible());
    QCOMPARE(guide->result(), int(QDialog::Accepted));

    // Waits until the window reports no running process, so the test does not end while the
    // sample's map update is still going.
    QTRY_VERIFY(process_idle(*window));
}

void QuickStartTest::reopens_on_the_step_it_was_closed_on() {
    Sandbox sandbox;
    sandbox.modern_settings();
    auto window = sandbox.open(other_project(sandbox));
    // show_quick_start opens the guide directly instead of going through the menu entry.
    window->show_quick_start();
    QuickStartGuide* guide = window->widgets().quick_start;
    for (int i = 0; i < 3; ++i) footer(guide, QStringLiteral("Next"))->click();
    QCOMPARE(counter(guide), QStringLiteral("4 / 6"));
    footer(guide, QStringLiteral("Close"))->click();
    QTRY_VERIFY(!guide->isVisible());
    QCOMPARE(guide->result(), int(QDialog::Rejected));

    // The window stays usable while the guide is away and back.
    window->activateWindow();
    QTRY_VERIFY(window->isActiveWindow());
    more_action(*window, QStringLiteral("Quick start"))->trigger();
    // Reopening reuses the same guide object, and the child count of one shows no second guide was
    // created.
    QCOMPARE(window->widgets().quick_start, guide);
    QTRY_VERIFY(guide->isVisible());
    QCOMPARE(counter(guide), QStringLiteral("4 / 6"));
    QCOMPARE(heading(guide), QStringLiteral("Save and redraw"));
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(guide));
    QCOMPARE(window->findChildren<QuickStartGuide*>().size(), 1);

    // Finishing on the last step and reopening shows the last step again.
    footer(guide, QStringLiteral("Next"))->click();
    footer(guide, QStringLiteral("Next"))->click();
    footer(guide, QStringLiteral("Finish"))->click();
    QTRY_VERIFY(!guide->isVisible());
    // After Finish the guide reopens on the last step, not on step 1.
    window->show_quick_start();
    QTRY_VERIFY(guide->isVisible());
    QCOMPARE(counter(guide), QStringLiteral("6 / 6"));
    QVERIFY(footer(guide, QStringLiteral("Finish")) != nullptr);
}

void QuickStartTest::title_search_ignores_case_and_says_when_missing() {
    Sandbox sandbox;
    sandbox.modern_settings();
    auto window = sandbox.open(other_project(sandbox));
    // The title is lowercased in a pstext line, so a search that matched case would find nothing.
    const QString lower = QStringLiteral("echo 0 0 ") + TITLE.toLower() + QStringLiteral(" | gmt pstext\n");
    set_editor_text(*window, QStringLiteral("gmt psbasemap -R0/1/0/1 -JX2c -B0 > a.ps\n") + lower);
    // The selection holds the text as it stands in the script, hence the comparison with the
    // lowercase title.
    window->find_sample_title();
    QCOMPARE(window->widgets().live_editor->textCursor().selectedText(), TITLE.toLower());
    QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);

    // With no title in the script, no text is selected and the hint goes to the status bar.
    set_editor_text(*window, QStringLiteral("gmt psbasemap -R0/1/0/1 -JX2c -B0 > a.ps\n"));
    window->find_sample_title();
    QVERIFY(!window->widgets().live_editor->textCursor().hasSelection());
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral(
                 "Sample title not found. Open Oklahoma Gravity or edit the title already in your script."));
}

void QuickStartTest::sample_asks_about_unsaved_edits_and_waits_for_a_running_update() {
    Sandbox sandbox;
    sandbox.modern_settings();
    // Collects the questions and warnings the window raises, so the test checks them as lists of
    // strings.
    RecordingDialogs dialogs;
    const QString project = other_project(sandbox);
    auto window = sandbox.open(project);
    QAction* open_sample = more_action(*window, QStringLiteral("Open sample project"));

    // Appending a line makes the editor text differ from the saved script, which triggers the save
    // question.
    const QString edited = window->widgets().live_editor->toPlainText() + QStringLiteral("# my edit\n");
    set_editor_text(*window, edited);
    open_sample->trigger();
    // Unsaved edits: the save question is asked, and closing it keeps everything.
    QCOMPARE(dialogs.questions, QStringList{QStringLiteral("Unsaved map script")});
    QVERIFY(dialogs.warnings.isEmpty());
    QCOMPARE(window->project_folder(), QDir::cleanPath(project));
    QCOMPARE(window->widgets().live_editor->toPlainText(), edited);

    // Putting back the saved text removes the unsaved edit, so the next attempt can only be
    // stopped by the waiting live source.
    set_editor_text(*window, window->saved_script_text());
    // With a live source waiting, the request only warns with BUSY and the window stays in its
    // project.
    window->set_waiting_live_source(QStringLiteral("gmt psbasemap\n"));
    open_sample->trigger();
    QCOMPARE(dialogs.warnings, QStringList{BUSY});
    QCOMPARE(window->project_folder(), QDir::cleanPath(project));

    // Clearing the waiting source lets the third attempt open the sample, and the warning count
    // stays at one.
    window->set_waiting_live_source(std::nullopt);
    open_sample->trigger();
    QCOMPARE(dialogs.warnings.size(), 1);
    QCOMPARE(canonical(window->project_folder()), canonical(sample_target(sandbox)));
    QTRY_VERIFY(process_idle(*window));
}

void QuickStartTest::sample_already_open_only_shows_script_and_preview() {
    Sandbox sandbox;
    sandbox.modern_settings();
    RecordingDialogs dialogs;
    auto window = sandbox.open(other_project(sandbox));
    // The first request copies the sample and switches to it; later requests in this test find it
    // already open.
    window->open_quick_start_sample();
    QCOMPARE(canonical(window->project_folder()), canonical(sample_target(sandbox)));
    QTRY_VERIFY(process_idle(*window));

    const QString edited = window->widgets().live_editor->toPlainText() + QStringLiteral("rem unsaved\n");
    set_editor_text(*window, edited);
    window->widgets().output_tabs->setCurrentIndex(2);
    window->widgets().search->setFocus();
    // A second request while the sample is open raises no warning and keeps the unsaved edit, but
    // selects output tab 0, the live tab and editor focus.
    window->open_quick_start_sample();
    QVERIFY(dialogs.warnings.isEmpty());
    QCOMPARE(window->widgets().live_editor->toPlainText(), edited);
    QCOMPARE(window->widgets().output_tabs->currentIndex(), 0);
    QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
    QTRY_VERIFY(window->widgets().live_editor->hasFocus());
}

void QuickStartTest::reopening_restores_a_deleted_grid_and_keeps_edits() {
    Sandbox sandbox;
    sandbox.modern_settings();
    RecordingDialogs dialogs;
    const QString project = other_project(sandbox);
    auto window = sandbox.open(project);
    window->open_quick_start_sample();
    const QDir sample(sample_target(sandbox));
    // The copy made for the user leaves out .gitattributes.
    QVERIFY(!sample.exists(QStringLiteral(".gitattributes")));
    QTRY_VERIFY(process_idle(*window));

    // The user edits the sample's script on disk, deletes its grid and
    // leaves for another project.
    const QString script = sample.filePath(QStringLiteral("gravity_map.bat"));
    // Appends one line plus NL to the sample script on disk.
    const QByteArray edited = read_bytes(script) + "rem my own line" + NL;
    write_bytes(script, edited);
    // QFile::remove returns true only when the file was actually deleted, so the grid is really
    // gone before the switch.
    QVERIFY(QFile::remove(sample.filePath(QStringLiteral("ok.grd"))));
    window->switch_project(project);
    QCOMPARE(window->project_folder(), QDir::cleanPath(project));

    // Reopening copies back only the missing grid, leaves the edited script byte for byte as
    // written, and names the copied file in the run log.
    window->open_quick_start_sample();
    QVERIFY(dialogs.warnings.isEmpty());
    QCOMPARE(canonical(window->project_folder()), canonical(sample.absolutePath()));
    QVERIFY(QFileInfo(sample.filePath(QStringLiteral("ok.grd"))).isFile());
    QCOMPARE(read_bytes(script), edited);
    QVERIFY(window->widgets().live_editor->toPlainText().contains(QStringLiteral("rem my own line")));
    QVERIFY(window->widgets().log->toPlainText().contains(QStringLiteral("Copied from the sample: ok.grd")));
    QTRY_VERIFY(process_idle(*window));
}

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(QuickStartTest)
#include "test_quick_start.moc"
