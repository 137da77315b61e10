// Construction of the main window: the order in which its state is set up,
// the header bar, the sidebar, the editor column, the splitter that holds
// them with the preview pane, and the window-wide shortcuts.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <future>

#include "app/file_list.hpp"
#include "app/mapstead.hpp"
#include "app/script_editor.hpp"
#include "app/style.hpp"
#include "app/tool_tree.hpp"
#include "app/update_controller.hpp"
#include "app/widgets.hpp"
#include "system/folders.hpp"
#include "system/paths.hpp"
#include "system/qt_text.hpp"
#include "system/workspace_files.hpp"

namespace mapstead {
namespace {

// Turned into a QUrl only when the "GMT Mapstead website" menu entry is chosen.
constexpr auto WEBSITE_URL = "https://gmt-mapstead.org";

QString assets_file(const QString& name) {
    // Resolves under resource_root, so the icon and logo are found wherever the resources are
    // installed, not relative to the working directory.
    return QDir(resource_root()).filePath(QStringLiteral("gmt_mapstead/assets/") + name);
}

QString folder_name(const QString& folder) {
    // A root path such as "/" or "C:/" has an empty file name, so the native path itself is shown
    // instead.
    const QString name = QFileInfo(folder).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(folder) : name;
}

QVBoxLayout* vbox(QWidget* owner, int left, int top, int right, int bottom) {
    // Passing owner installs the layout on that widget, so the caller never calls setLayout.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(left, top, right, bottom);
    return layout;
}

QHBoxLayout* hbox() {
    // Created without a parent; it is owned by whichever layout later takes it with addLayout.
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

}  // namespace

Mapstead::Mapstead(const QString& project, QWidget* parent) : QMainWindow(parent) {
    // The catalog is the largest file read at start-up. It is parsed on a
    // worker thread while the settings are read and the layout is built,
    // and its commands are in place before anything looks them up. Where no
    // thread can be started, it is read when the commands are merged.
    // It is read this once: every later reading of a script uses it.
    const std::filesystem::path catalog_path =
        native_path(QDir(resource_root()).filePath(QStringLiteral("gmt_mapstead/catalog.json")));
    // With both launch flags the library may either start a thread or defer the load until get(),
    // and the code below works either way. The lambda captures the path by value and touches no
    // member, so running it alongside the rest of the constructor needs no locking.
    auto catalog_read = std::async(std::launch::async | std::launch::deferred,
                                   [catalog_path] { return Catalog::load(catalog_path); });

    // The run pipeline first: everything set up below asks it whether a run
    // is under way.
    run = new RunPipeline(run_log, this);
    connect_run_pipeline();

    // 1. The window itself.
    setWindowTitle(QStringLiteral("GMT Mapstead"));
    setWindowIcon(QIcon(assets_file(QStringLiteral("icon.ico"))));
    resize(1500, 950);
    setMinimumSize(1120, 720);

    // 2. Settings, project folder, runtime. Discovery starts here and runs
    // on its own thread; the header says it is under way until it reports.
    base = application_root();
    // The settings file lives in the user data folder and is shared by all projects; it is not
    // kept inside any one project.
    app_state = QDir(user_data_root()).filePath(QStringLiteral("workspace-settings.json"));
    settings = read_settings(app_state);
    // Folder precedence is the constructor argument, then the remembered project, then
    // default_project(). For example, an empty argument with a remembered folder opens that
    // folder.
    QString folder = project;
    const SettingsValues remembered = settings_values(settings);
    if (folder.isEmpty()) folder = remembered.project;
    if (folder.isEmpty()) folder = default_project();
    // Made absolute and created if missing, so the file list and script_path below refer to a
    // folder that exists.
    project_dir = QDir(folder).absolutePath();
    QDir().mkpath(project_dir);
    // Set before discover_engine, which then starts with the remembered family.
    engine_family = remembered.engine_family;
    discover_engine();

    // 4. The remaining state starts at its member initialisers.
    script_path = QDir(project_dir).filePath(QStringLiteral("map_commands.bat"));

    // The widgets, then what fills them.
    build_ui();
    // 3. The catalog, from the worker started above; an unreadable file is
    // a catalog without commands (and the reader says why at each save).
    command_catalog = catalog_read.get();
    // insert_or_assign lets a later entry with the same name replace an earlier one, so each name
    // maps to exactly one entry.
    for (const CommandEntry& entry : command_catalog.entries()) commands.insert_or_assign(entry.name, entry);
    populate_commands();
    load_workspace();
    refresh_files();
    update_engine_status();
    select_command(QStringLiteral("pscoast"));
    apply_template(QStringLiteral("World coastlines"));
    // Added after every widget exists, since the shortcut actions call into the search box, the
    // editor and the file dialogs.
    make_shortcuts();

    // 12. Every start opens in the map tools mode on the map script.
    ui.editor_tabs->setCurrentWidget(ui.live_tab);
    // Forces the simple tool mode on each start, whatever state load_workspace restored.
    set_advanced_tools(false);

    // 13. Last, so it replaces the template's own message.
    statusBar()->showMessage(QStringLiteral("Ready"));

    // No update is pending in a fresh window; the controller schedules its
    // own first check.
    update_install.reset();
    // Created near the end of the constructor; the "Check for updates" menu entry tests for null
    // and does nothing before this line.
    updater = new UpdateController(this);

    // The first map shows once the window is up, not before it.
    schedule_first_preview();
}

Mapstead::~Mapstead() {
    // GMT steps and renders are children (or the run pipeline's) that
    // QObject deletes last, after the widgets and state their signal
    // handlers touch are gone; a process killed then would report into
    // freed memory. Cut them loose first.
    for (QProcess* child : findChildren<QProcess*>()) {
        // disconnect() removes every connection of the child, so its finished or error handlers
        // cannot run when the kill below ends the process.
        child->disconnect();
        if (child->state() != QProcess::NotRunning) {
            child->kill();
            // Waits at most one second per running process, so closing the window can stall about
            // a second for each child still running.
            child->waitForFinished(1000);
        }
    }
}

QString detail::first_preview(const std::optional<QString>& restored, const QString& project_dir) {
    // Order of choice: the restored output if it is still a regular file, then grav.pdf, then
    // world.ps in the project folder. An empty string means nothing to show; for example, a
    // restored path to a deleted file with world.ps present yields world.ps.
    if (restored && QFileInfo(*restored).isFile()) return *restored;
    const QDir folder(project_dir);
    for (const auto& name : {QStringLiteral("grav.pdf"), QStringLiteral("world.ps")})
        if (QFileInfo::exists(folder.filePath(name))) return folder.filePath(name);
    return {};
}

void Mapstead::schedule_first_preview() {
    const QString first = detail::first_preview(restored_output, project_dir);
    // With no candidate nothing is scheduled, and the preview keeps its "Map preview" text.
    if (first.isEmpty()) return;
    // Deferred so the window is painted before a PostScript file goes to
    // Ghostscript.
    QTimer::singleShot(200, this, [this, first] { preview_file(first); });
}

// Every container is placed in its final parent before it is filled: moving a
// finished subtree into the window makes Qt recompute the style sheet for the
// whole subtree again, which was most of the start-up time.
void Mapstead::build_ui() {
    auto* root = new QWidget(this);
    setCentralWidget(root);
    auto* layout = vbox(root, 0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_header());

    // The builders below add the sidebar, the editor and the preview in that order, so the
    // splitter indexes them as 0, 1 and 2. Children may not collapse, so the minimum widths set in
    // the builders hold.
    ui.main_splitter = new QSplitter(Qt::Horizontal, root);
    ui.main_splitter->setChildrenCollapsible(false);
    layout->addWidget(ui.main_splitter, 1);
    ui.sidebar_panel = build_sidebar();
    ui.editor_panel = build_editor();
    ui.preview_panel = build_preview();
    // Stretch 0, 2 and 4 means that on resizing the sidebar keeps its width and the preview gains
    // twice what the editor gains. For example, 300 extra pixels go 100 to the editor and 200 to
    // the preview.
    ui.main_splitter->setStretchFactor(0, 0);
    ui.main_splitter->setStretchFactor(1, 2);
    ui.main_splitter->setStretchFactor(2, 4);
    // Initial widths in pixels; the splitter rescales them when they do not add up to its real
    // width.
    ui.main_splitter->setSizes({205, 425, 865});
    // Dragging a handle changes the preview's space, so the image is fitted again.
    connect(ui.main_splitter, &QSplitter::splitterMoved, this, [this] { fit_preview(); });

    // The constructor sets this message again at its end, after the template has written its own.
    statusBar()->showMessage(QStringLiteral("Ready"));
}

QWidget* Mapstead::build_header() {
    // Parented to the central widget straight away, per the note above build_ui, and then returned
    // for the caller to add to the layout.
    ui.header = new QWidget(centralWidget());
    ui.header->setObjectName(QStringLiteral("header"));
    // A plain QWidget paints its style-sheet background only with this.
    ui.header->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QHBoxLayout(ui.header);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);

    ui.logo_label = new QLabel;
    ui.logo_label->setObjectName(QStringLiteral("appLogo"));
    ui.logo_label->setFixedSize(38, 38);
    // Read as PNG without format detection: detection loads every image
    // plug-in (and the JPEG library) to ask whether it claims the file.
    QImageReader logo_reader(assets_file(QStringLiteral("logo.png")), "png");
    logo_reader.setAutoDetectImageFormat(false);
    const QImage logo = logo_reader.read();
    // A missing or unreadable logo leaves the label empty instead of failing.
    if (!logo.isNull())
        ui.logo_label->setPixmap(
            QPixmap::fromImage(logo.scaled(38, 38, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    layout->addWidget(ui.logo_label);

    ui.brand_label = label(QStringLiteral("GMT Mapstead"), QStringLiteral("brand"));
    layout->addWidget(ui.brand_label);
    layout->addStretch();

    ui.engine_badge = label(QStringLiteral("GMT 4.5.18"), QStringLiteral("badge"));
    layout->addWidget(ui.engine_badge);

    ui.engine_choice = new QComboBox;
    // Each item carries the family's stored text.
    ui.engine_choice->addItem(QStringLiteral("GMT 4"), family_qtext(RuntimeFamily::classic));
    ui.engine_choice->addItem(QStringLiteral("GMT 6"), family_qtext(RuntimeFamily::modern));
    ui.engine_choice->setToolTip(QStringLiteral("Runtime for classic GMT scripts"));
    // Set before connecting: the start-up choice is not a change.
    ui.engine_choice->setCurrentIndex(family_index(engine_family));
    // Runs change_engine on every later index change, including changes made in code, since
    // currentIndexChanged does not tell user and program apart.
    connect(ui.engine_choice, &QComboBox::currentIndexChanged, this, [this] { change_engine(); });
    layout->addWidget(ui.engine_choice);

    ui.open_project_button = button(QStringLiteral("Open project"), this, [this] { open_project(); });
    ui.open_project_button->setObjectName(QStringLiteral("headerButton"));
    layout->addWidget(ui.open_project_button);

    ui.save_project_button = new QPushButton(QStringLiteral("Save project"));
    ui.save_project_button->setObjectName(QStringLiteral("headerButton"));
    // The button is not made checkable, so clicked always passes false as save_workspace's first
    // argument.
    connect(ui.save_project_button, &QPushButton::clicked, this,
            [this](bool checked) { save_workspace(checked); });
    layout->addWidget(ui.save_project_button);

    ui.more_button = new QToolButton;
    ui.more_button->setText(QStringLiteral("More"));
    ui.more_button->setObjectName(QStringLiteral("menuButton"));
    // InstantPopup opens the menu on press; the button has no action of its own.
    ui.more_button->setPopupMode(QToolButton::InstantPopup);
    ui.more_menu = new QMenu(ui.more_button);
    ui.more_menu->addAction(QStringLiteral("Quick start"), this, [this] { show_quick_start(); });
    ui.more_menu->addAction(QStringLiteral("Open sample project"), this,
                            [this] { open_quick_start_sample(); });
    ui.more_menu->addAction(QStringLiteral("Runtime settings"), this, [this] { show_settings(); });
    ui.more_menu->addAction(QStringLiteral("Check for updates"), this, [this] {
        // The null test covers the entry being chosen before the updater has been created.
        if (updater != nullptr) updater->open_or_check();
    });
    ui.more_menu->addSeparator();
    ui.more_menu->addAction(QStringLiteral("GMT Mapstead website"), this, [this] { open_website(); });
    ui.more_button->setMenu(ui.more_menu);
    layout->addWidget(ui.more_button);
    return ui.header;
}

QWidget* Mapstead::build_sidebar() {
    // Parented to the splitter and added at once, which makes the sidebar index 0 of the splitter.
    auto* panel = new QWidget(ui.main_splitter);
    ui.main_splitter->addWidget(panel);
    panel->setObjectName(QStringLiteral("sidebar"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    // Keeps the sidebar between 180 and 330 pixels wide, whatever the splitter or the window does.
    panel->setMinimumWidth(180);
    panel->setMaximumWidth(330);
    auto* layout = vbox(panel, 12, 17, 11, 10);

    ui.library_heading = label(QStringLiteral("Map tools"), QStringLiteral("section"));
    layout->addWidget(ui.library_heading);

    ui.search = line(QStringLiteral("Find a tool…"));
    ui.search->setClearButtonEnabled(true);
    // Filters on every keystroke, including the clear button, which sets the text to empty.
    connect(ui.search, &QLineEdit::textChanged, this, [this](const QString& text) { filter_commands(text); });
    layout->addWidget(ui.search);

    ui.command_count = label(QStringLiteral("Loading command reference"), QStringLiteral("muted"), true);
    layout->addWidget(ui.command_count);

    ui.tree = new ToolTree;
    // currentItemChanged also fires for keyboard moves. Clicks and activations go to tool_clicked,
    // and toolNavigated is a signal of ToolTree itself.
    connect(ui.tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem* previous) { command_selected(item, previous); });
    connect(ui.tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { tool_clicked(item, column); });
    connect(ui.tree, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int column) { tool_clicked(item, column); });
    connect(ui.tree, &ToolTree::toolNavigated, this, [this](QTreeWidgetItem* item) { tool_navigated(item); });
    // The tree gets three shares of spare height to the file list's two.
    layout->addWidget(ui.tree, 3);
    layout->addSpacing(12);

    ui.files_heading = label(QStringLiteral("Files"), QStringLiteral("section"));
    layout->addWidget(ui.files_heading);

    // refresh_files sets this label again from QDir::dirName whenever the list is rebuilt.
    ui.project_name = label(folder_name(project_dir), {}, true);
    ui.project_name->setToolTip(QDir::toNativeSeparators(project_dir));
    layout->addWidget(ui.project_name);

    ui.files = new FileList;
    ui.files->setMinimumHeight(100);
    ui.files->setToolTip(QStringLiteral("Drop files here to import them into this project"));
    connect(ui.files, &FileList::filesDropped, this,
            [this](const QStringList& paths) { import_files(paths); });
    connect(ui.files, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { file_double_clicked(item); });
    layout->addWidget(ui.files, 2);

    auto* file_buttons = hbox();
    ui.import_files_button = button(QStringLiteral("Import files…"), this, [this] { choose_files(); });
    ui.refresh_files_button = button(QStringLiteral("Refresh"), this, [this] { refresh_files_and_report(); });
    ui.refresh_files_button->setToolTip(QStringLiteral("Refresh project files"));
    file_buttons->addWidget(ui.import_files_button);
    file_buttons->addWidget(ui.refresh_files_button);
    layout->addLayout(file_buttons);

    ui.use_files_button = button(QStringLiteral("Use as input"), this, [this] { use_selected_files(); });
    layout->addWidget(ui.use_files_button);
    return panel;
}

QWidget* Mapstead::build_editor() {
    // Added second, so it is splitter index 1, with stretch factor 2.
    auto* panel = new QWidget(ui.main_splitter);
    ui.main_splitter->addWidget(panel);
    panel->setObjectName(QStringLiteral("editor"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setMinimumWidth(340);
    auto* layout = vbox(panel, 14, 17, 14, 12);

    // 1. Title row.
    auto* title_row = hbox();
    ui.command_title = label(folder_name(project_dir), QStringLiteral("heading"), true);
    ui.command_title->setStyleSheet(QStringLiteral("font-size:20px"));
    title_row->addWidget(ui.command_title, 1);
    title_row->addStretch();
    ui.manual_button = button(QStringLiteral("Manual"), this, [this] { open_manual(); });
    title_row->addWidget(ui.manual_button);
    layout->addLayout(title_row);

    // 2. Description.
    ui.description = label({}, QStringLiteral("muted"), true);
    ui.description->setMaximumHeight(55);
    layout->addWidget(ui.description);

    // 3. Map actions.
    auto* map_actions = hbox();
    // "&&" shows as one "&"; a single "&" would mark a keyboard mnemonic instead.
    ui.save_script_button = button(
        QStringLiteral("Save && update map"), this, [this] { save_live_script(); }, true);
    map_actions->addWidget(ui.save_script_button, 1);
    ui.script_stop_button = button(QStringLiteral("Stop"), this, [this] { stop_run(); });
    // The script's Stop starts disabled and hidden, while the command row's Stop further down
    // starts disabled but visible.
    ui.script_stop_button->setEnabled(false);
    ui.script_stop_button->hide();
    map_actions->addWidget(ui.script_stop_button);
    layout->addLayout(map_actions);

    // 4. Map controls.
    auto* map_controls = hbox();
    ui.import_draw_button = button(QStringLiteral("Import && draw…"), this, [this] { choose_map_script(); });
    map_controls->addWidget(ui.import_draw_button);
    map_controls->addStretch();
    ui.advanced_tools = new QCheckBox(QStringLiteral("Advanced tools"));
    connect(ui.advanced_tools, &QCheckBox::toggled, this, [this](bool on) { set_advanced_tools(on); });
    map_controls->addWidget(ui.advanced_tools);
    layout->addLayout(map_controls);

    // 5. Tool banner.
    ui.tool_banner = new QFrame;
    layout->addWidget(ui.tool_banner);
    ui.tool_banner->setObjectName(QStringLiteral("card"));
    auto* banner_layout = vbox(ui.tool_banner, 10, 9, 10, 9);
    auto* banner_row = hbox();
    ui.tool_banner_title = label({}, QStringLiteral("flag"), true);
    banner_row->addWidget(ui.tool_banner_title, 1);
    ui.cancel_tool_button = new QPushButton(QStringLiteral("Cancel"));
    ui.cancel_tool_button->setStyleSheet(QStringLiteral("padding:3px 7px;font-size:10px"));
    connect(ui.cancel_tool_button, &QPushButton::clicked, this,
            [this](bool checked) { clear_pending_tool(checked); });
    banner_row->addWidget(ui.cancel_tool_button);
    banner_layout->addLayout(banner_row);
    ui.tool_banner_note = label({}, QStringLiteral("muted"), true);
    banner_layout->addWidget(ui.tool_banner_note);
    // The banner stays hidden until a tool is pending; the Cancel button in it calls
    // clear_pending_tool.
    ui.tool_banner->hide();

    // 6. Template row.
    ui.template_row = new QWidget;
    layout->addWidget(ui.template_row);
    auto* template_layout = new QHBoxLayout(ui.template_row);
    template_layout->setContentsMargins(0, 0, 0, 0);
    ui.template_label = label(QStringLiteral("Start with"));
    template_layout->addWidget(ui.template_label);
    ui.templates = new QComboBox;
    // Entry 0 is a prompt, not a template. All seven entries pass their text to apply_template
    // when picked.
    ui.templates->addItems({QStringLiteral("Choose a template…"), QStringLiteral("World coastlines"),
                            QStringLiteral("Regional coastlines"), QStringLiteral("XY point plot"),
                            QStringLiteral("Grid a table"), QStringLiteral("Inspect a grid"),
                            QStringLiteral("Create color palette")});
    // `activated` also fires when the same entry is picked again, which
    // reloads that template.
    connect(ui.templates, &QComboBox::activated, this,
            [this](int index) { apply_template(ui.templates->itemText(index)); });
    template_layout->addWidget(ui.templates, 1);

    // 7. Editor tabs.
    ui.editor_tabs = new QTabWidget;
    layout->addWidget(ui.editor_tabs, 1);

    ui.options_tab = new QWidget;
    ui.editor_tabs->addTab(ui.options_tab, QStringLiteral("Options"));
    auto* options_layout = vbox(ui.options_tab, 0, 12, 0, 0);
    options_layout->addWidget(label(QStringLiteral("Input files and arguments"), QStringLiteral("section")));
    ui.inputs = new QPlainTextEdit;
    ui.inputs->setPlaceholderText(QStringLiteral("One file or argument per line"));
    ui.inputs->setMaximumHeight(75);
    // Every edit rebuilds the command preview. use_selected_files rewrites this box with
    // setPlainText, which also emits textChanged.
    connect(ui.inputs, &QPlainTextEdit::textChanged, this, [this] { update_command(); });
    options_layout->addWidget(ui.inputs);
    ui.option_search = line(QStringLiteral("Filter this command’s options…"));
    ui.option_search->setClearButtonEnabled(true);
    connect(ui.option_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { filter_options(text); });
    options_layout->addWidget(ui.option_search);
    ui.option_scroll = new QScrollArea;
    // Lets the option form inside follow the scroll area's width instead of keeping its own size.
    ui.option_scroll->setWidgetResizable(true);
    options_layout->addWidget(ui.option_scroll, 1);

    ui.advanced_tab = new QWidget;
    ui.editor_tabs->addTab(ui.advanced_tab, QStringLiteral("Advanced"));
    auto* advanced_layout = vbox(ui.advanced_tab, 0, 14, 0, 0);
    advanced_layout->addWidget(label(QStringLiteral("Additional arguments"), QStringLiteral("section")));
    ui.extra = new QPlainTextEdit;
    set_code_font(ui.extra, 11);
    ui.extra->setPlaceholderText(QStringLiteral("-N1/0.5p\n-N2/0.25p\n--PAPER_MEDIA=A4"));
    ui.extra->setToolTip(QStringLiteral(
        "One argument per line, passed exactly as written. Do not add shell quotes or redirects."));
    // The extra arguments, the stdin field and the stdin text each call update_command on every
    // change, so the preview never lags behind.
    connect(ui.extra, &QPlainTextEdit::textChanged, this, [this] { update_command(); });
    advanced_layout->addWidget(ui.extra, 1);
    advanced_layout->addWidget(label(QStringLiteral("Standard input file"), QStringLiteral("section")));
    auto* stdin_row = hbox();
    ui.stdin_field = line(QStringLiteral("Select a file to feed to standard input"));
    connect(ui.stdin_field, &QLineEdit::textChanged, this, [this] { update_command(); });
    stdin_row->addWidget(ui.stdin_field, 1);
    ui.stdin_browse_button = button(QStringLiteral("Browse"), this, [this] { choose_stdin(); });
    stdin_row->addWidget(ui.stdin_browse_button);
    advanced_layout->addLayout(stdin_row);
    advanced_layout->addWidget(label(QStringLiteral("Standard input text"), QStringLiteral("section")));
    ui.inline_input = new QPlainTextEdit;
    ui.inline_input->setPlaceholderText(QStringLiteral("Optional text records"));
    ui.inline_input->setMaximumHeight(90);
    connect(ui.inline_input, &QPlainTextEdit::textChanged, this, [this] { update_command(); });
    advanced_layout->addWidget(ui.inline_input);

    ui.manual = new QTextBrowser;
    // Links in the reference open in the system browser instead of inside the browser widget.
    ui.manual->setOpenExternalLinks(true);
    ui.editor_tabs->addTab(ui.manual, QStringLiteral("Reference"));

    ui.workflow_tab = new QWidget;
    ui.editor_tabs->addTab(ui.workflow_tab, QStringLiteral("Workflow"));
    auto* workflow_layout = vbox(ui.workflow_tab, 0, 12, 0, 0);
    auto* workflow_top = hbox();
    ui.import_batch_button = button(
        QStringLiteral("Import / paste batch…"), this, [this] { import_batch_dialog(); }, true);
    ui.replace_step_button =
        button(QStringLiteral("Replace selected step"), this, [this] { replace_workflow_step(); });
    workflow_top->addWidget(ui.import_batch_button);
    workflow_top->addWidget(ui.replace_step_button);
    workflow_layout->addLayout(workflow_top);
    ui.workflow_list = new QListWidget;
    ui.workflow_list->setToolTip(
        QStringLiteral("Commands run in order in this project. Double-click a step to edit its arguments."));
    connect(ui.workflow_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { load_workflow_item(item); });
    workflow_layout->addWidget(ui.workflow_list, 1);
    auto* workflow_bottom = hbox();
    ui.remove_step_button = button(QStringLiteral("Remove"), this, [this] { remove_workflow(); });
    ui.move_up_button = button(QStringLiteral("Move up"), this, [this] { move_workflow_up(); });
    ui.export_button = button(QStringLiteral("Export script"), this, [this] { export_workflow(); });
    workflow_bottom->addWidget(ui.remove_step_button);
    workflow_bottom->addWidget(ui.move_up_button);
    workflow_bottom->addWidget(ui.export_button);
    workflow_layout->addLayout(workflow_bottom);
    ui.run_workflow_button = button(
        QStringLiteral("Run workflow"), this, [this] { run_workflow(); }, true);
    workflow_layout->addWidget(ui.run_workflow_button);

    ui.live_tab = new QWidget;
    ui.editor_tabs->addTab(ui.live_tab, QStringLiteral("Map script"));
    auto* live_layout = vbox(ui.live_tab, 0, 7, 0, 0);
    // The editor with line numbers, colours and option help
    // (mapstead_script_lines.cpp).
    ui.live_editor = build_script_editor();
    // Every change to the map script goes to script_edited, including the whole-text replacement
    // made by import_map_script_file.
    connect(ui.live_editor, &QPlainTextEdit::textChanged, this, [this] { script_edited(); });
    live_layout->addWidget(ui.live_editor, 1);
    ui.script_status = label(QStringLiteral("No map script loaded"), QStringLiteral("muted"), true);
    auto* script_status_row = hbox();
    script_status_row->addWidget(ui.script_status, 1);
    script_status_row->addWidget(build_wrap_choice(), 0, Qt::AlignTop);
    live_layout->addLayout(script_status_row);

    // Connected only after all five tabs exist. Adding the first tab changes the current index,
    // and that would otherwise call editor_tab_changed during construction.
    connect(ui.editor_tabs, &QTabWidget::currentChanged, this,
            [this](int index) { editor_tab_changed(index); });

    // 8. Command controls.
    ui.command_controls = new QWidget;
    layout->addWidget(ui.command_controls);
    auto* controls_layout = vbox(ui.command_controls, 0, 0, 0, 0);

    auto* output_row = hbox();
    output_row->addWidget(label(QStringLiteral("Save stdout")));
    ui.output = line(QStringLiteral("e.g. map.ps or results.txt (optional)"));
    // choose_output reads this field to start its save dialog and writes the chosen path back into
    // it.
    connect(ui.output, &QLineEdit::textChanged, this, [this] { update_command(); });
    output_row->addWidget(ui.output, 1);
    ui.append = new QCheckBox(QStringLiteral("Append"));
    ui.append->setToolTip(QStringLiteral("Append PostScript overlays using GMT’s -K / -O options"));
    connect(ui.append, &QCheckBox::toggled, this, [this] { update_command(); });
    output_row->addWidget(ui.append);
    ui.output_browse_button = button(QStringLiteral("…"), this, [this] { choose_output(); });
    output_row->addWidget(ui.output_browse_button);
    controls_layout->addLayout(output_row);

    controls_layout->addWidget(label(QStringLiteral("Command"), QStringLiteral("section")));
    ui.command_preview = new QPlainTextEdit;
    ui.command_preview->setReadOnly(true);
    ui.command_preview->setMaximumHeight(70);
    ui.command_preview->setStyleSheet(
        QStringLiteral("background:#f4f4f4; color:#292929; border:1px solid #dedede; padding:8px;"));
    set_code_font(ui.command_preview, 10);
    controls_layout->addWidget(ui.command_preview);

    auto* actions_row = hbox();
    ui.copy_button = button(QStringLiteral("Copy"), this, [this] { copy_command(); });
    ui.add_workflow_button = button(QStringLiteral("Add to workflow"), this, [this] { add_workflow(); });
    actions_row->addWidget(ui.copy_button);
    actions_row->addWidget(ui.add_workflow_button);
    actions_row->addStretch();
    ui.stop_button = button(QStringLiteral("Stop"), this, [this] { stop_run(); });
    ui.stop_button->setEnabled(false);
    actions_row->addWidget(ui.stop_button);
    ui.run_button = button(
        QStringLiteral("Run command"), this, [this] { run_current(); }, true);
    actions_row->addWidget(ui.run_button);
    controls_layout->addLayout(actions_row);
    return panel;
}

void Mapstead::make_shortcuts() {
    // Each action is added to the window because a QAction's shortcut only works once it belongs
    // to a widget. Qt::WindowShortcut makes the keys work while this window is active, whatever
    // child has focus.
    auto shortcut = [this](const QKeySequence& keys, std::function<void()> operation) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The std::function is moved into the connected lambda, which keeps it alive as long as
        // the connection.
        connect(action, &QAction::triggered, this, [operation = std::move(operation)] { operation(); });
        addAction(action);
        return action;
    };
    // Ctrl+Return runs and Ctrl+S saves whichever document is active, Ctrl+O opens the data import
    // dialog, and Ctrl+F jumps to the tool search.
    ui.run_shortcut = shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { run_active_document(); });
    ui.save_shortcut = shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save_active_document(); });
    ui.open_shortcut = shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { choose_files(); });
    ui.find_shortcut = shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { focus_search(); });
}

void Mapstead::focus_search() {
    ui.search->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old filter lets the next keystroke replace it.
    ui.search->selectAll();
}

void Mapstead::open_website() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(WEBSITE_URL))); }

void Mapstead::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // resize is called in the constructor before build_ui creates the preview panel, so the null
    // test skips fitting until the panel exists.
    if (ui.preview_panel != nullptr) fit_preview();
}

}  // namespace mapstead
