// The main window as a user meets it at start-up: settings and project
// folder, the header, the three panes, object names, the map tools mode and
// the window-wide shortcuts. Driven headless on the offscreen platform.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <memory>

#include "app/file_list.hpp"
#include "app/mapstead.hpp"
#include "app/style.hpp"
#include "app/tool_tree.hpp"
#include "recording_dialogs.hpp"
#include "system/json_file.hpp"
#include "system/paths.hpp"

using mapstead::Mapstead;
using mapstead::testing::RecordingDialogs;

namespace {

// Creates every missing parent folder first, because opening a file for writing does not make its
// folders; for example "proj/dir/x" first makes "proj/dir". A failed open records a failure and
// returns from this helper only, so the calling test goes on. The file is closed when it leaves
// scope, which flushes the bytes before a window reads them.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Collects the tab texts in index order, so one comparison checks both names and order. Tabs
// hidden with setTabVisible still count, so the titles cover every tab.
QStringList tab_titles(const QTabWidget* tabs) {
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    return titles;
}

}  // namespace

// QtTest runs initTestCase once, then init, the test and cleanup around every test function and
// every data row. Each case therefore starts with an empty data root and a window of its own.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Rebuilt by init and released by cleanup, which removes the temporary folder with everything
    // the window wrote into it.
    std::unique_ptr<QTemporaryDir> data;  // the user data root of each test
    // The settings file read at start-up lives in the user data root, so writing it before
    // make_window decides what the new window remembers.
    QString settings_path() const { return data->filePath(QStringLiteral("workspace-settings.json")); }
    // An empty project lets the window choose its default project folder. The window is shown
    // because isVisible checks on its children are false for a window that was never shown.
    std::unique_ptr<Mapstead> make_window(const QString& project = {}) {
        auto window = std::make_unique<Mapstead>(project);
        window->show();
        return window;
    }

private slots:
    // Style and sheet are set once for all cases, so object-name rules and font rules apply here
    // as they do in the application.
    void initTestCase() {
        QApplication::setStyle(QStringLiteral("Fusion"));
        qApp->setStyleSheet(mapstead::STYLE());
    }
    // Points the application's data root at the fresh temporary folder. It must run before
    // make_window, because the window reads its settings and places its default project from this
    // root.
    void init() {
        data = std::make_unique<QTemporaryDir>();
        QVERIFY(data->isValid());
        qputenv("GMT_MAPSTEAD_DATA", data->path().toLocal8Bit());
    }
    // Deleting the QTemporaryDir also deletes its folder and contents.
    void cleanup() { data.reset(); }

    // Each row names settings contents and whether the file exists. The "missing file" and "empty
    // file" rows both carry empty bytes; only the flag tells them apart.
    void settings_that_cannot_be_used_give_the_defaults_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("present");
        QTest::newRow("missing file") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("not JSON") << QByteArray("{\"project\": ") << true;
        QTest::newRow("a JSON list") << QByteArray("[\"modern\"]") << true;
        // A byte-order mark in front of otherwise valid JSON is one of the unusable cases, so its
        // results must match the defaults.
        QTest::newRow("a byte-order mark")
            << QByteArray("\xEF\xBB\xBF{\"engine_family\":\"modern\"}") << true;
    }
    void settings_that_cannot_be_used_give_the_defaults() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, present);
        // A row with present false writes nothing, so no settings file exists.
        if (present) write_file(settings_path(), contents);

        auto window = make_window();
        // The settings stay a JSON object even when the file was unusable, so later key lookups
        // have an object to work on.
        QVERIFY(window->workspace_settings().is_object());
        // Nothing comes from the settings: the default project is the sample,
        // whose script (no project file yet) asks for GMT 6.
        QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::modern);
        // Index 1 is the "GMT 6" entry with data "modern", as the header test checks.
        QCOMPARE(window->widgets().engine_choice->currentIndex(), 1);
        // The default project lives in the user data root's projects folder.
        const QString projects = QDir(data->path()).filePath(QStringLiteral("projects"));
        // Compares the parent of the project folder with the projects folder. Both sides are made
        // absolute, so separators and relative parts cannot make them differ.
        QCOMPARE(QFileInfo(window->project_folder()).absolutePath(), QFileInfo(projects).absoluteFilePath());
        QVERIFY(QFileInfo(window->project_folder()).isDir());
        // "Ready" means no message was left in the status bar for the bad settings.
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Ready"));
    }

    // The remembered folder does not exist beforehand. The extra "custom" key is not one the
    // window uses, yet it must still be readable from the loaded settings.
    void remembered_project_and_family_are_used() {
        const QString remembered = data->filePath(QStringLiteral("remembered/place"));
        write_file(settings_path(),
                   QStringLiteral("{\"project\": \"%1\", \"engine_family\": \"modern\", \"custom\": 1}")
                       .arg(remembered)
                       .toUtf8());
        auto window = make_window();
        QCOMPARE(window->project_folder(), remembered);
        // The window created the remembered folder when it started.
        QVERIFY(QFileInfo(remembered).isDir());
        QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::modern);
        QCOMPARE(window->widgets().engine_choice->currentIndex(), 1);
        // Checks the data as well as the index, so the entry is the modern one and not merely the
        // second item.
        QCOMPARE(window->widgets().engine_choice->currentData().toString(), QStringLiteral("modern"));
        QCOMPARE(window->workspace_settings().at("custom").get<int>(), 1);
    }

    // An explicit project argument wins over the remembered project: "other" is never created. The
    // new folder has a space in its name and three levels that do not exist yet.
    void project_option_creates_a_missing_folder_with_its_parents() {
        write_file(settings_path(),
                   QStringLiteral("{\"project\": \"%1\"}").arg(data->filePath("other")).toUtf8());
        const QString folder = data->filePath(QStringLiteral("new/nested/Survey 2024"));
        auto window = make_window(folder);
        QCOMPARE(window->project_folder(), folder);
        QVERIFY(QFileInfo(folder).isDir());
        // The project name is the last path part, so "new/nested/Survey 2024" shows as "Survey
        // 2024". The tooltip holds the full path with native separators.
        QCOMPARE(window->widgets().project_name->text(), QStringLiteral("Survey 2024"));
        QCOMPARE(window->widgets().project_name->toolTip(), QDir::toNativeSeparators(folder));
        QCOMPARE(window->widgets().command_title->text(), QStringLiteral("Survey 2024"));
        // A newly made folder holds no files, so the map script editor starts empty.
        QCOMPARE(window->widgets().live_editor->toPlainText(), QString());
        QVERIFY(!QFileInfo::exists(data->filePath("other")));
    }

    // Parses the built catalog with the same catalog_entries function the window uses. Equal sizes
    // mean the window dropped no entry while loading.
    void catalog_is_read_into_the_command_map() {
        auto window = make_window(data->filePath("p"));
        const QString path = QStringLiteral(MAPSTEAD_BINARY_DIR "/gmt_mapstead/catalog.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const auto entries = mapstead::catalog_entries(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        QVERIFY(!entries.empty());
        QCOMPARE(window->command_entries().size(), entries.size());
        QVERIFY(window->command_entries().count("pscoast") == 1);
        QCOMPARE(window->command_entries().at("pscoast").name, std::string("pscoast"));
        // Start-up selects pscoast and loads the "World coastlines" template.
        QVERIFY(window->current_entry() && window->current_entry()->name == "pscoast");
        // A fresh window has run nothing yet: no workflow steps, no history, no queued steps, no
        // process, no preview image and no output shown.
        QVERIFY(window->workflow_steps().empty());
        QVERIFY(window->history_records().empty());
        QVERIFY(window->run_pipeline().steps_waiting() == 0);
        QVERIFY(window->run_pipeline().process() == nullptr);
        QVERIFY(window->preview_image().isNull());
        QVERIFY(!window->shown_output());
    }

    // Only widget items are collected; spacers and stretches return null from widget() and are
    // skipped. The list compared is therefore the order of the header's visible parts.
    void header_holds_its_widgets_in_order() {
        auto window = make_window(data->filePath("p"));
        QCOMPARE(window->widgets().header->objectName(), QStringLiteral("header"));
        auto* layout = window->widgets().header->layout();
        QCOMPARE(layout->contentsMargins(), QMargins(16, 8, 16, 8));
        QCOMPARE(layout->spacing(), 12);
        QList<QWidget*> order;
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* widget = layout->itemAt(i)->widget()) order << widget;
        const QList<QWidget*> expected{
            window->widgets().logo_label,          window->widgets().brand_label,
            window->widgets().engine_badge,        window->widgets().engine_choice,
            window->widgets().open_project_button, window->widgets().save_project_button,
            window->widgets().more_button};
        QCOMPARE(order, expected);

        QCOMPARE(window->widgets().logo_label->objectName(), QStringLiteral("appLogo"));
        QCOMPARE(window->widgets().logo_label->size(), QSize(38, 38));
        QVERIFY(!window->widgets().logo_label->pixmap().isNull());
        // The logo image is scaled to fit within the 38-pixel label.
        QVERIFY(window->widgets().logo_label->pixmap().width() <= 38);
        QCOMPARE(window->widgets().brand_label->text(), QStringLiteral("GMT Mapstead"));
        QCOMPARE(window->widgets().engine_choice->count(), 2);
        QCOMPARE(window->widgets().engine_choice->itemText(0), QStringLiteral("GMT 4"));
        QCOMPARE(window->widgets().engine_choice->itemData(0).toString(), QStringLiteral("classic"));
        QCOMPARE(window->widgets().engine_choice->itemText(1), QStringLiteral("GMT 6"));
        QCOMPARE(window->widgets().engine_choice->itemData(1).toString(), QStringLiteral("modern"));
        QCOMPARE(window->widgets().engine_choice->toolTip(),
                 QStringLiteral("Runtime for classic GMT scripts"));
        QCOMPARE(window->widgets().open_project_button->text(), QStringLiteral("Open project"));
        QCOMPARE(window->widgets().save_project_button->text(), QStringLiteral("Save project"));
        QCOMPARE(window->widgets().more_button->text(), QStringLiteral("More"));
        // With InstantPopup a press anywhere on the button opens the menu; there is no separate
        // arrow to press.
        QCOMPARE(window->widgets().more_button->popupMode(), QToolButton::InstantPopup);

        QStringList entries;
        // Separators are written as an em dash, so the comparison also checks where the separator
        // sits.
        for (QAction* action : window->widgets().more_button->menu()->actions())
            entries << (action->isSeparator() ? QStringLiteral("—") : action->text());
        QCOMPARE(entries, (QStringList{"Quick start", "Open sample project", "Runtime settings",
                                       "Check for updates", "—", "GMT Mapstead website"}));
        QCOMPARE(window->windowTitle(), QStringLiteral("GMT Mapstead"));
        // The window starts at 1500 wide. The splitter proportions below are worked out from that
        // width.
        QCOMPARE(window->minimumSize(), QSize(1120, 720));
        QCOMPARE(window->size(), QSize(1500, 950));
    }

    // The three panes must sit in this order; the widths below are checked by index.
    void splitter_holds_three_panes() {
        auto window = make_window(data->filePath("p"));
        QSplitter* splitter = window->widgets().main_splitter;
        QCOMPARE(splitter->orientation(), Qt::Horizontal);
        // Non-collapsible children mean dragging a handle cannot squeeze a pane to zero; it stops
        // at the minimum widths checked below.
        QVERIFY(!splitter->childrenCollapsible());
        QCOMPARE(splitter->count(), 3);
        QCOMPARE(splitter->widget(0), window->widgets().sidebar_panel);
        QCOMPARE(splitter->widget(1), window->widgets().editor_panel);
        QCOMPARE(splitter->widget(2), window->widgets().preview_panel);
        QCOMPARE(window->widgets().sidebar_panel->objectName(), QStringLiteral("sidebar"));
        QCOMPARE(window->widgets().editor_panel->objectName(), QStringLiteral("editor"));
        QCOMPARE(window->widgets().preview_panel->objectName(), QStringLiteral("previewPanel"));
        // Stretch factors 0, 2 and 4 decide how extra width is shared when the window grows: the
        // sidebar gets none, and the preview gets twice what the editor gets.
        QCOMPARE(window->widgets().sidebar_panel->sizePolicy().horizontalStretch(), 0);
        QCOMPARE(window->widgets().editor_panel->sizePolicy().horizontalStretch(), 2);
        QCOMPARE(window->widgets().preview_panel->sizePolicy().horizontalStretch(), 4);
        QCOMPARE(window->widgets().sidebar_panel->minimumWidth(), 180);
        QCOMPARE(window->widgets().sidebar_panel->maximumWidth(), 330);
        QCOMPARE(window->widgets().editor_panel->minimumWidth(), 340);
        QCOMPARE(window->widgets().preview_panel->minimumWidth(), 320);
        // The window is 1500 wide; the panes keep the proportions 205:425:865
        // within the few pixels the handles take.
        const QList<int> sizes = splitter->sizes();
        QCOMPARE(sizes.size(), 3);
        // 205 + 425 + 865 = 1495, which leaves 5 of the 1500 pixels for handles. Each width may
        // differ by 3, and the message prints the actual width when it fails.
        QVERIFY2(qAbs(sizes[0] - 205) <= 3, qPrintable(QString::number(sizes[0])));
        QVERIFY2(qAbs(sizes[1] - 425) <= 3, qPrintable(QString::number(sizes[1])));
        QVERIFY2(qAbs(sizes[2] - 865) <= 3, qPrintable(QString::number(sizes[2])));
    }

    // The tab order matters beyond the titles: other cases hide tabs 0 to 3 and test output tabs 1
    // and 3 by index. Reordering tabs breaks them.
    void editor_and_output_tabs_keep_their_indexes() {
        auto window = make_window(data->filePath("p"));
        QCOMPARE(tab_titles(window->widgets().editor_tabs),
                 (QStringList{"Options", "Advanced", "Reference", "Workflow", "Map script"}));
        QCOMPARE(window->widgets().editor_tabs->widget(0), window->widgets().options_tab);
        QCOMPARE(window->widgets().editor_tabs->widget(1), window->widgets().advanced_tab);
        // widget() returns QWidget*, and QCOMPARE needs both sides to have the same type, hence
        // the cast.
        QCOMPARE(window->widgets().editor_tabs->widget(2), static_cast<QWidget*>(window->widgets().manual));
        QCOMPARE(window->widgets().editor_tabs->widget(3), window->widgets().workflow_tab);
        QCOMPARE(window->widgets().editor_tabs->widget(4), window->widgets().live_tab);
        QCOMPARE(tab_titles(window->widgets().output_tabs),
                 (QStringList{"Preview", "Data", "Run log", "History"}));
        QCOMPARE(window->widgets().output_tabs->widget(1),
                 static_cast<QWidget*>(window->widgets().text_output));
        QCOMPARE(window->widgets().output_tabs->widget(2), static_cast<QWidget*>(window->widgets().log));
        QCOMPARE(window->widgets().output_tabs->widget(3),
                 static_cast<QWidget*>(window->widgets().history_list));
        // A block count of 3000 caps the run log: QPlainTextEdit drops the oldest blocks from the
        // top once the limit is passed.
        QCOMPARE(window->widgets().log->maximumBlockCount(), 3000);
        QVERIFY(window->widgets().text_output->isReadOnly());
        QVERIFY(window->widgets().log->isReadOnly());
        QCOMPARE(window->widgets().preview_title->text(), QStringLiteral("No output"));
        QCOMPARE(window->widgets().image_label->text(), QStringLiteral("Map preview"));
        // The layers toggle is checkable and starts checked.
        QVERIFY(window->widgets().layers_toggle->isCheckable());
        QVERIFY(window->widgets().layers_toggle->isChecked());
        QCOMPARE(window->widgets().layers_toggle->text(), QStringLiteral("Layers ▾"));
    }

    // Object names act as style-sheet selectors (the sheet holds "QPushButton#primary"). Several
    // widgets share a name, so a name does not identify one widget.
    void object_names_carry_the_style() {
        auto window = make_window(data->filePath("p"));
        const QList<QPair<QWidget*, QString>> named{
            {window->widgets().command_title, "heading"},
            {window->widgets().library_heading, "section"},
            {window->widgets().files_heading, "section"},
            {window->widgets().map_heading, "section"},
            {window->widgets().command_count, "muted"},
            {window->widgets().description, "muted"},
            {window->widgets().tool_banner_note, "muted"},
            {window->widgets().script_status, "muted"},
            {window->widgets().preview_note, "muted"},
            {window->widgets().tool_banner_title, "flag"},
            {window->widgets().run_status, "status"},
            {window->widgets().tool_banner, "card"},
            {window->widgets().save_script_button, "primary"},
            {window->widgets().import_batch_button, "primary"},
            {window->widgets().run_workflow_button, "primary"},
            {window->widgets().run_button, "primary"},
            {window->widgets().more_button, "menuButton"},
            {window->widgets().open_project_button, "headerButton"},
            {window->widgets().save_project_button, "headerButton"},
            {window->widgets().logo_label, "appLogo"},
        };
        // On failure the message shows the actual name next to the expected one.
        for (const auto& [widget, name] : named)
            QVERIFY2(widget->objectName() == name,
                     qPrintable(widget->objectName() + QStringLiteral(" != ") + name));
        // Only the four primary buttons of the frame are primary.
        int primaries = 0;
        // findChildren searches the whole window tree, so a fifth "primary" button anywhere would
        // make the count 5.
        for (const QPushButton* button : window->findChildren<QPushButton*>())
            primaries += button->objectName() == QLatin1String("primary");
        QCOMPARE(primaries, 4);
    }

    // A single "&" in button text marks a mnemonic, so "&&" is what shows as one ampersand.
    void texts_tooltips_and_placeholders() {
        auto window = make_window(data->filePath("p"));
        QCOMPARE(window->widgets().save_script_button->text(), QStringLiteral("Save && update map"));
        QCOMPARE(window->widgets().import_draw_button->text(), QStringLiteral("Import && draw…"));
        QCOMPARE(window->widgets().advanced_tools->text(), QStringLiteral("Advanced tools"));
        QCOMPARE(window->widgets().search->placeholderText(), QStringLiteral("Find a map tool…"));
        QVERIFY(window->widgets().search->isClearButtonEnabled());
        QCOMPARE(window->widgets().command_count->text(), QStringLiteral("118 tools · 1,582 option entries"));
        QCOMPARE(window->widgets().files->toolTip(),
                 QStringLiteral("Drop files here to import them into this project"));
        QCOMPARE(window->widgets().files->minimumHeight(), 100);
        QCOMPARE(window->widgets().files->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(window->widgets().refresh_files_button->toolTip(), QStringLiteral("Refresh project files"));
        QCOMPARE(window->widgets().import_files_button->text(), QStringLiteral("Import files…"));
        QCOMPARE(window->widgets().use_files_button->text(), QStringLiteral("Use as input"));
        QCOMPARE(window->widgets().inputs->placeholderText(),
                 QStringLiteral("One file or argument per line"));
        QCOMPARE(window->widgets().inputs->maximumHeight(), 75);
        QCOMPARE(window->widgets().option_search->placeholderText(),
                 QStringLiteral("Filter this command’s options…"));
        QVERIFY(window->widgets().option_scroll->widgetResizable());
        QCOMPARE(window->widgets().extra->placeholderText(),
                 QStringLiteral("-N1/0.5p\n-N2/0.25p\n--PAPER_MEDIA=A4"));
        QCOMPARE(
            window->widgets().extra->toolTip(),
            QStringLiteral(
                "One argument per line, passed exactly as written. Do not add shell quotes or redirects."));
        QCOMPARE(window->widgets().stdin_field->placeholderText(),
                 QStringLiteral("Select a file to feed to standard input"));
        QCOMPARE(window->widgets().inline_input->placeholderText(), QStringLiteral("Optional text records"));
        QCOMPARE(window->widgets().inline_input->maximumHeight(), 90);
        QVERIFY(window->widgets().manual->openExternalLinks());
        QCOMPARE(window->widgets().workflow_list->toolTip(),
                 QStringLiteral(
                     "Commands run in order in this project. Double-click a step to edit its arguments."));
        QCOMPARE(window->widgets().live_editor->placeholderText(),
                 QStringLiteral("Paste GMT commands or import a script"));
        // Scripts start unwrapped, one command to a line; "Wrap lines" wraps
        // them at the editor's width (test_script_editor).
        QCOMPARE(window->widgets().live_editor->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(window->widgets().live_editor->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(window->widgets().live_editor->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(window->widgets().live_editor->minimumWidth(), 290);
        QCOMPARE(window->widgets().output->placeholderText(),
                 QStringLiteral("e.g. map.ps or results.txt (optional)"));
        QCOMPARE(window->widgets().append->toolTip(),
                 QStringLiteral("Append PostScript overlays using GMT’s -K / -O options"));
        QVERIFY(window->widgets().command_preview->isReadOnly());
        QCOMPARE(window->widgets().command_preview->maximumHeight(), 70);
        QCOMPARE(window->widgets().run_button->text(), QStringLiteral("Run command"));
        // Nothing runs at start-up, so both stop buttons are disabled.
        QVERIFY(!window->widgets().stop_button->isEnabled());
        QVERIFY(!window->widgets().script_stop_button->isEnabled());
        // isHidden checks an explicit hide on the widget itself, unlike isVisible, which also
        // depends on its parents.
        QVERIFY(window->widgets().script_stop_button->isHidden());
        QVERIFY(window->widgets().tool_banner->isHidden());
        QCOMPARE(window->widgets().cancel_tool_button->text(), QStringLiteral("Cancel"));
        QCOMPARE(window->widgets().description->maximumHeight(), 55);
        // Seven entries: the "Choose a template…" prompt at index 0 and six templates at 1 to 6.
        QCOMPARE(window->widgets().templates->count(), 7);
        QCOMPARE(window->widgets().templates->itemText(0), QStringLiteral("Choose a template…"));
        QCOMPARE(window->widgets().templates->itemText(6), QStringLiteral("Create color palette"));
        QCOMPARE(window->widgets().tree->indentation(), 13);
        QVERIFY(window->widgets().tree->isHeaderHidden());
    }

    // Start-up is in map tools mode: the Map script tab (index 4) is current, and the tab bar and
    // tabs 0 to 3 are hidden.
    void starts_in_the_map_tools_mode_on_the_map_script() {
        auto window = make_window(data->filePath("p"));
        QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
        QVERIFY(!window->widgets().advanced_tools->isChecked());
        QVERIFY(!window->widgets().editor_tabs->tabBar()->isVisible());
        // Hidden tabs keep their indexes; they are only made invisible.
        for (int index = 0; index < 4; ++index) QVERIFY(!window->widgets().editor_tabs->isTabVisible(index));
        // A braced list needs one element type, so each widget is cast to QWidget*. On failure the
        // message names the class of the widget that was visible.
        for (QWidget* hidden :
             {static_cast<QWidget*>(window->widgets().engine_choice),
              static_cast<QWidget*>(window->widgets().engine_badge),
              static_cast<QWidget*>(window->widgets().save_project_button),
              static_cast<QWidget*>(window->widgets().command_count), window->widgets().template_row,
              static_cast<QWidget*>(window->widgets().manual_button), window->widgets().command_controls,
              static_cast<QWidget*>(window->widgets().preview_note),
              static_cast<QWidget*>(window->widgets().open_folder_button)})
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->metaObject()->className()));
        // In this mode only Preview (0) and Run log (2) are shown; Data (1) and History (3) are
        // hidden.
        QVERIFY(!window->widgets().output_tabs->isTabVisible(1));
        QVERIFY(!window->widgets().output_tabs->isTabVisible(3));
        QVERIFY(window->widgets().output_tabs->isTabVisible(0));
        QVERIFY(window->widgets().output_tabs->isTabVisible(2));
        QCOMPARE(window->widgets().library_heading->text(), QStringLiteral("Map tools"));
        QVERIFY(window->widgets().live_editor->isVisible());
        QVERIFY(window->widgets().save_script_button->isVisible());
    }

    // A real mouse click near the left edge toggles the box as a user would. Everything below must
    // therefore follow from the box's own toggle handling.
    void advanced_tools_show_the_technical_controls() {
        auto window = make_window(data->filePath("p"));
        QTest::mouseClick(window->widgets().advanced_tools, Qt::LeftButton, {},
                          QPoint(8, window->widgets().advanced_tools->height() / 2));
        QVERIFY(window->widgets().advanced_tools->isChecked());
        QVERIFY(window->widgets().editor_tabs->tabBar()->isVisible());
        QCOMPARE(window->widgets().library_heading->text(), QStringLiteral("GMT tools"));
        QCOMPARE(window->widgets().search->placeholderText(), QStringLiteral("Find a GMT tool…"));
        QVERIFY(window->widgets().engine_choice->isVisible());
        QVERIFY(window->widgets().save_project_button->isVisible());
        QVERIFY(window->widgets().output_tabs->isTabVisible(1));
        QVERIFY(window->widgets().output_tabs->isTabVisible(3));
        // On the map script tab the command controls stay hidden ...
        QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
        // Turning the mode on keeps the Map script tab current, and the command controls stay
        // hidden there.
        QVERIFY(!window->widgets().command_controls->isVisible());
        // ... and show on a technical tab.
        window->widgets().editor_tabs->setCurrentIndex(0);
        QVERIFY(window->widgets().command_controls->isVisible());
        QVERIFY(window->widgets().template_row->isVisible());
        QVERIFY(window->widgets().manual_button->isVisible());

        // A programmatic switch back takes the same path as a click.
        window->set_advanced_tools(false);
        QVERIFY(!window->widgets().advanced_tools->isChecked());
        QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
        QVERIFY(!window->widgets().command_controls->isVisible());
        QVERIFY(!window->widgets().engine_choice->isVisible());
    }

    // The action column is an index into the list of four shortcut actions built in the test body,
    // so the rows and that list must keep the same order.
    void shortcuts_reach_their_operations_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<int>("action");
        QTest::newRow("Ctrl+Return") << QKeySequence(Qt::CTRL | Qt::Key_Return) << 0;
        QTest::newRow("Ctrl+S") << QKeySequence(Qt::CTRL | Qt::Key_S) << 1;
        QTest::newRow("Ctrl+O") << QKeySequence(Qt::CTRL | Qt::Key_O) << 2;
        QTest::newRow("Ctrl+F") << QKeySequence(Qt::CTRL | Qt::Key_F) << 3;
    }
    // One row at a time: the action's key and context are checked, then the key is pressed while
    // the editor has focus.
    void shortcuts_reach_their_operations() {
        QFETCH(QKeySequence, keys);
        QFETCH(int, action);
        // Ctrl+O opens the import dialog; the seam answers it as a Cancel.
        RecordingDialogs dialogs;
        auto window = make_window(data->filePath("p"));
        // Window shortcuts fire only in the active window, so the case waits until the offscreen
        // window is active before sending keys.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const QList<QAction*> actions{window->widgets().run_shortcut, window->widgets().save_shortcut,
                                      window->widgets().open_shortcut, window->widgets().find_shortcut};
        QCOMPARE(actions[action]->shortcut(), keys);
        // WindowShortcut makes the key work wherever focus is inside the window, not only on one
        // widget.
        QCOMPARE(actions[action]->shortcutContext(), Qt::WindowShortcut);
        // A QAction's shortcut is live only while the action is added to a widget; here it is
        // added to the window itself.
        QVERIFY(window->actions().contains(actions[action]));
        // Pressed inside the map script editor, which takes most other keys.
        window->widgets().live_editor->setFocus();
        // Exactly one trigger means the editor did not swallow the key and the action did not fire
        // twice.
        QSignalSpy triggered(actions[action], &QAction::triggered);
        QTest::keySequence(window->widgets().live_editor, keys);
        QCOMPARE(triggered.count(), 1);
    }

    // Ctrl+F is tried from a text editor, a list and a button, so it cannot depend on how one
    // widget handles keys.
    void ctrl_f_puts_the_cursor_into_the_search_field_from_any_widget() {
        auto window = make_window(data->filePath("p"));
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->widgets().search->setText(QStringLiteral("coast"));
        for (QWidget* start : {static_cast<QWidget*>(window->widgets().live_editor),
                               static_cast<QWidget*>(window->widgets().files),
                               static_cast<QWidget*>(window->widgets().save_script_button)}) {
            start->setFocus();
            // Focus changes arrive through events, so QTRY_VERIFY retries until they are
            // processed.
            QTRY_VERIFY(start->hasFocus());
            QTest::keyClick(start, Qt::Key_F, Qt::ControlModifier);
            QTRY_VERIFY(window->widgets().search->hasFocus());
            // The old search text is selected, so typing replaces it.
            QCOMPARE(window->widgets().search->selectedText(), QStringLiteral("coast"));
        }
    }

    // This build is not the installed one, so the menu entry shows an information dialog that
    // points to the installer.
    void check_for_updates_outside_the_installed_build_points_to_the_installer() {
        RecordingDialogs dialogs;
        auto window = make_window(data->filePath("p"));
        // The entry is found by its text, so renaming it breaks this case as well as the header's
        // menu list.
        QAction* check = nullptr;
        for (QAction* action : window->widgets().more_menu->actions())
            if (action->text() == QLatin1String("Check for updates")) check = action;
        QVERIFY(check != nullptr);
        // trigger() runs the handler at once, so the dialog is already recorded on the next line.
        check->trigger();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].kind, QStringLiteral("information"));
        QCOMPARE(dialogs.shown[0].title, QStringLiteral("Application updates"));
        // Only the opening words and the final full stop are checked, so the text between them may
        // change without failing the case.
        QVERIFY(dialogs.shown[0].text.startsWith(
            QStringLiteral("Automatic updates are available in the installed Windows application. Get the "
                           "latest installer at ")));
        QVERIFY(dialogs.shown[0].text.endsWith(u'.'));
        // The status-bar button exists from the start and stays hidden.
        auto* update_button = window->statusBar()->findChild<QPushButton*>(QStringLiteral("updateButton"));
        QVERIFY(update_button != nullptr);
        QVERIFY(update_button->isHidden());
        QCOMPARE(update_button->text(), QStringLiteral("Check for updates"));
        QCOMPARE(update_button->toolTip(), QStringLiteral("GMT Mapstead 1.5.0"));
    }

    // error() shows a warning titled with the application name and the given text unchanged.
    void warnings_go_through_the_dialog_seam() {
        RecordingDialogs dialogs;
        auto window = make_window(data->filePath("p"));
        window->error(QStringLiteral("Something went wrong."));
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.shown[0].title, QStringLiteral("GMT Mapstead"));
        QCOMPARE(dialogs.shown[0].text, QStringLiteral("Something went wrong."));
    }

    // Cases for choosing the first preview: a restored file that exists wins; a missing or folder
    // path is passed over for a file in the project; a project with only "notes.txt" gives no
    // preview. In the folder row, writing "dir/x" is what makes "dir" a folder.
    void first_preview_prefers_the_restored_output_data() {
        QTest::addColumn<QStringList>("present");  // files made in the project
        QTest::addColumn<QString>("restored");     // empty: none
        QTest::addColumn<QString>("expected");     // empty: no preview
        QTest::newRow("restored file") << QStringList{"map.png", "grav.pdf"} << "map.png"
                                       << "map.png";
        QTest::newRow("restored missing") << QStringList{"grav.pdf", "world.ps"} << "gone.ps"
                                          << "grav.pdf";
        QTest::newRow("restored is a folder") << QStringList{"world.ps", "dir/x"} << "dir"
                                              << "world.ps";
        QTest::newRow("no restored") << QStringList{"world.ps"} << ""
                                     << "world.ps";
        QTest::newRow("nothing to show") << QStringList{"notes.txt"} << ""
                                         << "";
    }
    void first_preview_prefers_the_restored_output() {
        QFETCH(QStringList, present);
        QFETCH(QString, restored);
        QFETCH(QString, expected);
        // QDir does not create the folder; write_file creates "proj" together with each file.
        const QDir project(data->filePath(QStringLiteral("proj")));
        for (const QString& name : present) write_file(project.filePath(name), "x");
        // An empty restored column leaves the optional empty, which means nothing was restored.
        std::optional<QString> restored_path;
        if (!restored.isEmpty()) restored_path = project.filePath(restored);
        // first_preview returns a full path inside the project, or an empty string when nothing
        // can be shown.
        QCOMPARE(mapstead::detail::first_preview(restored_path, project.path()),
                 expected.isEmpty() ? QString() : project.filePath(expected));
    }

    // Both font families must be installed, and the code family must be fixed pitch.
    void fonts_fall_back_to_installed_families() {
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(mapstead::ui_font_family(), Qt::CaseInsensitive));
        QVERIFY(families.contains(mapstead::code_font_family(), Qt::CaseInsensitive));
        QVERIFY(QFontDatabase::isFixedPitch(mapstead::code_font_family()));
        const QString style = mapstead::with_installed_fonts(QStringLiteral("font-family: Consolas;"));
        // The sheet's "font-family: Consolas;" becomes "font-family: " plus the code family and
        // ";", with no quotes. The sheet quotes the UI family, as the next check shows.
        QCOMPARE(style, QStringLiteral("font-family: ") + mapstead::code_font_family() + u';');
        QVERIFY(mapstead::STYLE().contains(
            QStringLiteral("font-family: \"%1\"").arg(mapstead::ui_font_family())));
        // This rule is why the object name "primary" matters in object_names_carry_the_style.
        QVERIFY(mapstead::STYLE().contains(QStringLiteral("QPushButton#primary { background: #a32622;")));
    }

    // The sheet's rule for every widget sets family and size; the fields
    // meant for code must still end up in the monospace family and size.
    void code_fields_render_in_the_code_font() {
        // Fonts do not depend on the project, so the default project is enough here.
        const auto window = make_window();
        // Each case pairs a code field with its expected point size; 0 means the field is sized in
        // pixels instead.
        const struct {
            QWidget* field;
            int point_size;  // 0: the 12-pixel size of the map script
        } cases[] = {{window->widgets().extra, 11},
                     {window->widgets().command_preview, 10},
                     {window->widgets().text_output, 10},
                     {window->widgets().log, 10},
                     {window->widgets().live_editor, 0}};
        for (const auto& [field, point_size] : cases) {
            // Polishing applies the style sheet now. Without it, font() could still return the
            // font from before the sheet's rules.
            field->ensurePolished();
            // QFontInfo reports the family actually used, which differs from the requested one
            // when that family is not installed.
            const QFontInfo shown(field->font());
            QVERIFY2(shown.fixedPitch(), qPrintable(field->objectName() + u' ' + shown.family()));
            QCOMPARE(shown.family(), mapstead::code_font_family());
            // For example, extra must be 11 points, while live_editor takes the pixel branch and
            // must be 12 pixels. A font set in pixels reports -1 from pointSize(), so it needs the
            // other check.
            if (point_size > 0)
                QCOMPARE(field->font().pointSize(), point_size);
            else
                QCOMPARE(field->font().pixelSize(), 12);
        }
        // The command preview also carries a style sheet of its own, and this checks its opening.
        QVERIFY(window->widgets().command_preview->styleSheet().startsWith(
            QStringLiteral("background:#f4f4f4; color:#292929; border:1px solid #dedede; padding:8px;")));
    }
};

// QTEST_MAIN creates the QApplication and runs every private slot as a test. The moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
