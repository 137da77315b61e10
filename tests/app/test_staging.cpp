// Map tool staging in the real window: choosing a tool in the sidebar plans
// it on the editor's text, shows what it will do and fills the form with its
// step, without touching the map script until a save.
#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/style.hpp"
#include "core/batch.hpp"
#include "editor_support.hpp"
#include "reference_support.hpp"

using namespace editor_test;
using namespace reference_test;

namespace {

// SAMPLE is the demo project every test here copies from, so no test can change the shipped files;
// the folder is fixed at build time by joining the MAPSTEAD_RESOURCES macro to the literal.
const QString SAMPLE = QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity");

// Copies only the top-level files of the sample, since QDir::Files with no subdirectory flag does
// not recurse, into a sandbox project of the same name, and returns that project's folder.
QString copy_sample(const Sandbox& sandbox) {
    const QString project = sandbox.project(QStringLiteral("Oklahoma Gravity"));
    QDirIterator it(SAMPLE, QDir::Files | QDir::NoDotAndDotDot);
    // The target folder is made first because QFile::copy does not create missing folders.
    QDir().mkpath(project);
    while (it.hasNext()) {
        const QString source = it.next();
        QFile::copy(source, QDir(project).filePath(QFileInfo(source).fileName()));
    }
    return project;
}

// Clicks a tool's row as a user would: press makes it current, release
// stages it.
void click_tool(Mapstead& window, const QString& name) {
    // row_of finds the sidebar row for a tool name; on failure the message names the tool, and
    // QVERIFY2 returns from this helper only.
    QTreeWidgetItem* row = row_of(window, name);
    QVERIFY2(row != nullptr, qPrintable(name));
    // Scrolling first keeps the row inside the viewport, so the center of visualItemRect, taken in
    // viewport coordinates, lands on the row and not off screen.
    window.widgets().tree->scrollToItem(row);
    QTest::mouseClick(window.widgets().tree->viewport(), Qt::LeftButton, {},
                      window.widgets().tree->visualItemRect(row).center());
}

// Shortens the many checks of which tool is staged; an empty optional means nothing is staged.
std::optional<QString> staged(Mapstead& window) { return window.staged_tool(); }

// Matches whole arguments only, so "-Fg20" is not found by asking for "-Fg2" and "-Fg2" is not
// found in "-Fg20".
bool has_arg(const std::vector<std::string>& args, const std::string& wanted) {
    return std::find(args.begin(), args.end(), wanted) != args.end();
}

}  // namespace

class StagingTest : public QObject {
    Q_OBJECT

private slots:
    // Fusion plus the application's own style sheet gives the tests the same widgets and sizes the
    // real program draws.
    void initTestCase() {
        QApplication::setStyle(QStringLiteral("Fusion"));
        qApp->setStyleSheet(mapstead::STYLE());
    }

    void smooth_map_is_staged_without_changing_the_script() {
        Sandbox sandbox;
        sandbox.modern_settings();
        // The script bytes are kept from before the window opens, so later checks prove that
        // staging, editing and cancelling never write the file.
        const QString project = copy_sample(sandbox);
        const QString script = QDir(project).filePath(QStringLiteral("gravity_map.bat"));
        const QByteArray on_disk = read_bytes(script);
        auto window = sandbox.open(project);
        const QString text = window->widgets().live_editor->toPlainText();

        // Typing "smooth" filters the sidebar down to the single row "Smooth map"; that row's tool
        // name is grdfilter, which is the name click_tool looks for.
        QTest::keyClicks(window->widgets().search, QStringLiteral("smooth"));
        QCOMPARE(texts(command_rows(*window)), QStringList{"Smooth map"});
        click_tool(*window, QStringLiteral("grdfilter"));

        QCOMPARE(staged(*window), std::optional<QString>(QStringLiteral("grdfilter")));
        QVERIFY(window->widgets().tool_banner->isVisible());
        QCOMPARE(window->widgets().tool_banner_title->text(), QStringLiteral("Smooth map"));
        QCOMPARE(window->widgets().tool_banner_note->text(),
                 QStringLiteral("20 km Gaussian filter. Save to apply."));
        // The form holds the planned grdfilter step.
        const auto args = window->spec().args;
        QCOMPARE(window->spec().module, std::string("grdfilter"));
        // These four arguments are fixed by the plan; the -G output name varies, so it is checked
        // only by its shape on the next line.
        for (const char* wanted : {"ok.grd", "-Fg20", "-D4", "-fg"}) QVERIFY2(has_arg(args, wanted), wanted);
        QVERIFY(std::any_of(args.begin(), args.end(),
                            [](const std::string& a) { return a.starts_with("-G") && a.ends_with(".grd"); }));
        // Five means the four fixed arguments plus the one -G output and nothing else.
        QCOMPARE(args.size(), 5u);
        // Nothing changed in the script; the map tools mode stays on the script.
        QCOMPARE(window->widgets().live_editor->toPlainText(), text);
        QCOMPARE(read_bytes(script), on_disk);
        QVERIFY(!window->widgets().advanced_tools->isChecked());
        // Staging in the plain map tools mode leaves the live script tab current and the title
        // showing the project name.
        QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
        QCOMPARE(window->widgets().command_title->text(), QStringLiteral("Oklahoma Gravity"));

        // The advanced mode shows the planner's description instead.
        window->set_advanced_tools(true);
        // In advanced mode the note switches from the short summary to the planner's own text,
        // which names the module.
        const QString description = window->widgets().tool_banner_note->text();
        QVERIFY(description.contains(QStringLiteral("grdfilter")));
        QCOMPARE(description, window->staged_tool_description());
        // Turning advanced mode off brings back the short summary, so the note depends on the mode
        // and not on the order of switching.
        window->set_advanced_tools(false);
        QCOMPARE(window->widgets().tool_banner_note->text(),
                 QStringLiteral("20 km Gaussian filter. Save to apply."));

        // Editing a field configures the tool; editing it back does not.
        window->set_advanced_tools(true);
        // The -D row must already be enabled, since the plan put "-D4" in the step.
        window->widgets().editor_tabs->setCurrentWidget(window->widgets().options_tab);
        OptionRow* distance = option_row(*window, "-D");
        QVERIFY(distance && distance->enabled->isChecked());
        distance->value->setFocus();
        // end(false) moves the cursor to the end without selecting, so the typed "0" is appended
        // to the value rather than replacing it.
        distance->value->end(false);
        QTest::keyClicks(distance->value, QStringLiteral("0"));
        QCOMPARE(window->widgets().tool_banner_note->text(),
                 QStringLiteral("Edited settings. Save to apply."));
        QVERIFY(window->staged_tool_options_changed());
        // Deleting the added "0" brings the value back to the planned one, and the changed flag
        // clears; the check compares values, so it does not merely remember that an edit happened.
        QTest::keyClick(distance->value, Qt::Key_Backspace);
        QVERIFY(!window->staged_tool_options_changed());
        QCOMPARE(window->widgets().tool_banner_note->text(), description);
        window->set_advanced_tools(false);
        QCOMPARE(window->widgets().tool_banner_note->text(),
                 QStringLiteral("20 km Gaussian filter. Save to apply."));

        // Choosing the staged tool again only shows the banner.
        window->widgets().tool_banner->hide();
        // Typing "-V" into the extra field counts as an edit as well.
        window->widgets().extra->setPlainText(QStringLiteral("-V"));
        QCOMPARE(window->widgets().tool_banner_note->text(),
                 QStringLiteral("Edited settings. Save to apply."));
        // Clicking the tool that is already staged only shows the banner; the edited form and its
        // "-V" are kept, not planned over.
        click_tool(*window, QStringLiteral("grdfilter"));
        QVERIFY(window->widgets().tool_banner->isVisible());
        QVERIFY(window->staged_tool_options_changed());
        QVERIFY(has_arg(window->spec().args, "-V"));

        // Cancel withdraws it; a click stages it anew from the current form.
        QTest::mouseClick(window->widgets().cancel_tool_button, Qt::LeftButton);
        QVERIFY(!staged(*window));
        QVERIFY(window->widgets().tool_banner->isHidden());
        // A fresh click plans the step again: the changed flag is clear, the summary returns and
        // the earlier "-V" is gone from the step.
        click_tool(*window, QStringLiteral("grdfilter"));
        QCOMPARE(staged(*window), std::optional<QString>(QStringLiteral("grdfilter")));
        QVERIFY(!window->staged_tool_options_changed());
        QCOMPARE(window->widgets().tool_banner_note->text(),
                 QStringLiteral("20 km Gaussian filter. Save to apply."));
        QVERIFY(!has_arg(window->spec().args, "-V"));
        // After every step above the script on disk is still byte for byte the original.
        QCOMPARE(read_bytes(script), on_disk);
    }

    void a_step_already_in_the_map_says_so() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(copy_sample(sandbox));
        // The sample script already draws contours, so staging grdcontour reports that a save
        // redraws them, and the form carries the script's -C10.
        window->stage_tool_name(QStringLiteral("grdcontour"));
        QCOMPARE(window->widgets().tool_banner_title->text(), QStringLiteral("Contours"));
        QCOMPARE(window->widgets().tool_banner_note->text(),
                 QStringLiteral("Already in this map. Save to redraw."));
        QCOMPARE(window->spec().module, std::string("grdcontour"));
        QVERIFY(has_arg(window->spec().args, "-C10"));
    }

    // This script has no contour interval to reuse, so staging contours cannot be planned until
    // the user gives -C.
    void contours_without_an_interval_need_a_choice_and_apply_on_save() {
        Sandbox sandbox;
        sandbox.modern_settings();
        const QString project = sandbox.project(QStringLiteral("p"));
        QDir().mkpath(project);
        QVERIFY(QFile::copy(SAMPLE + QStringLiteral("/ok.grd"),
                            QDir(project).filePath(QStringLiteral("ok.grd"))));
        const QString script = QDir(project).filePath(QStringLiteral("map_commands.bat"));
        // NL supplies the line ending for the batch script; the script has a colour table, an
        // image and a coast line but no grdcontour step.
        const QByteArray original =
            "gmt makecpt -Chaxby -T-120/0/10 -Z > grav.cpt" + NL +
            "gmt grdimage ok.grd -R-103/-94/33.5/37.2 -JM6.5i -Cgrav.cpt -P -K > map.ps" + NL +
            "gmt pscoast -R -J -Dl -W0.5p -O >> map.ps" + NL;
        write_bytes(script, original);
        auto window = sandbox.open(project);

        click_tool(*window, QStringLiteral("grdcontour"));
        QCOMPARE(staged(*window), std::optional<QString>(QStringLiteral("grdcontour")));
        QCOMPARE(window->widgets().tool_banner_title->text(), QStringLiteral("Contours needs a choice"));
        QCOMPARE(window->widgets().tool_banner_note->text(),
                 QStringLiteral("Set the contour interval with -C in Options before adding new contours."));
        // The window switches itself to advanced mode and the Options tab so the -C field the note
        // asks for is in view, and no description is given.
        QVERIFY(window->widgets().advanced_tools->isChecked());
        QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().options_tab);
        QVERIFY(window->staged_tool_description().isEmpty());
        QCOMPARE(read_bytes(script), original);

        // The user gives the interval: the tool is configured, and a save
        // plans it with the form's record.
        OptionRow* interval = option_row(*window, "-C");
        QVERIFY(interval);
        // Typing a value into the -C row is enough to tick its enabled box.
        QTest::keyClicks(interval->value, QStringLiteral("10"));
        QVERIFY(interval->enabled->isChecked());
        QCOMPARE(window->widgets().tool_banner_note->text(),
                 QStringLiteral("Edited settings. Save to apply."));
        // Saving plans the tool from the form's record, writes the script and withdraws the staged
        // tool.
        QTest::mouseClick(window->widgets().save_script_button, Qt::LeftButton);
        QVERIFY(!staged(*window));
        QVERIFY(window->widgets().tool_banner->isHidden());
        const QByteArray saved = read_bytes(script);
        QVERIFY2(saved.contains("grdcontour ok.grd -C10"), saved.constData());
        // The coast line that followed the image is still in the saved script.
        QVERIFY(saved.contains("gmt pscoast -R -J -Dl -W0.5p"));
        // Waits up to a minute for whatever the save started to finish before the test ends.
        QTRY_VERIFY_WITH_TIMEOUT(process_idle(*window), 60000);
    }

    void arrow_keys_stage_only_in_the_map_tools_mode() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(copy_sample(sandbox));
        click_tool(*window, QStringLiteral("grdfilter"));
        QCOMPARE(staged(*window), std::optional<QString>(QStringLiteral("grdfilter")));
        window->widgets().tree->setFocus();
        // With a tool staged in the map tools mode, Down moves the current row from grdfilter to
        // grdgradient and stages that tool in turn.
        QTest::keyClick(window->widgets().tree, Qt::Key_Down);
        QCOMPARE(window->widgets().tree->currentItem()->data(0, Qt::UserRole).toString(),
                 QStringLiteral("grdgradient"));
        QCOMPARE(staged(*window), std::optional<QString>(QStringLiteral("grdgradient")));
        // Only the first seven characters are compared, so the rest of the shading title may vary.
        QCOMPARE(window->widgets().tool_banner_title->text().left(7), QStringLiteral("Shading"));

        window->set_advanced_tools(true);
        // In advanced mode the arrow key still moves the current row, but moving withdraws the
        // staged tool and hides the banner instead of staging the new one.
        QTest::keyClick(window->widgets().tree, Qt::Key_Down);
        QVERIFY(window->widgets().tree->currentItem()->data(0, Qt::UserRole).toString() !=
                QStringLiteral("grdgradient"));
        QVERIFY(!staged(*window));
        QVERIFY(window->widgets().tool_banner->isHidden());
    }

    void other_choices_withdraw_the_staged_tool() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(copy_sample(sandbox));
        window->stage_tool_name(QStringLiteral("grdfilter"));
        QVERIFY(staged(*window));
        // Names outside the catalog stage nothing and keep the staged tool.
        window->stage_tool(QStringLiteral("no_such_module"));
        QCOMPARE(staged(*window), std::optional<QString>(QStringLiteral("grdfilter")));
        // Selecting a command in the script withdraws the staged tool.
        window->select_command(QStringLiteral("pscoast"));
        QVERIFY(!staged(*window));
        QVERIFY(window->widgets().tool_banner->isHidden());

        window->stage_tool_name(QStringLiteral("grdfilter"));
        QVERIFY(staged(*window));
        // Importing batch text replaces the script, and that too withdraws the staged tool.
        window->import_batch_text(QStringLiteral("gmt psbasemap -R0/1/0/1 -JX2c -B0 > a.ps\n"));
        QVERIFY(!staged(*window));

        // Category rows stage nothing.
        window->tool_clicked(window->widgets().tree->topLevelItem(0), 0);
        QVERIFY(!staged(*window));
    }
};

QTEST_MAIN(StagingTest)
#include "test_staging.moc"
