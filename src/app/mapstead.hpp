#pragma once
// The main window: one class that owns every widget, every child process and
// the whole in-memory state of the application. Its implementation is split
// by feature, one .cpp per feature:
//   mapstead_layout.cpp         construction order, build_ui and its panes, shortcuts
//   mapstead_modes.cpp          map tools / advanced tools modes, editor tab adjustment
//   mapstead_preview_layout.cpp the preview pane's widgets
//   mapstead_pending.cpp        operations whose feature file has not landed yet
// Everything here runs on the user-interface thread.
#include <QByteArray>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_log.hpp"
#include "core/catalog.hpp"
#include "core/command.hpp"
#include "core/runtime_family.hpp"
#include "system/engine.hpp"
#include "system/gmt_session.hpp"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTextBlock;
class QTextBrowser;
class QToolButton;
class QTreeWidgetItem;
class QUrl;
class QWidget;

namespace mapstead {

class FileList;
class ToolTree;
class OptionRow;
class LayersPanel;
class QuickStartGuide;
class UpdateController;
class EngineDiscovery;
class ScriptEditor;
class ScriptHighlighter;
class PreviewZoom;
struct BatchImport;
// The (installer, release) pair that the update controller hands to closeEvent;
// defined by the update controller's unit.
struct UpdateInstall;

// (modification time in nanoseconds, size in bytes) of a file; a plot output
// whose signature did not change was not rewritten by the run.
struct OutputSignature {
    std::int64_t modified_ns = 0;
    std::int64_t size = 0;
    friend bool operator==(const OutputSignature&, const OutputSignature&) = default;
};

// The catalog in memory: module name -> command entry. Workflow modules
// that the file lacks are added at run time, never written back.
using CommandMap = std::map<std::string, CommandEntry>;

// The item of the header's runtime choice that shows a family: "GMT 4"
// first, "GMT 6" second.
inline int family_index(RuntimeFamily family) { return family == RuntimeFamily::modern ? 1 : 0; }

class Mapstead : public QMainWindow {
    Q_OBJECT

public:
    // `project` is the --project value; empty means the remembered or default
    // project.
    explicit Mapstead(const QString& project = {}, QWidget* parent = nullptr);
    ~Mapstead() override;

    // ---- fixed values, taken once at construction ----
    QString base;       // application root
    QString app_state;  // the workspace settings file

    // ---- state (initial values set in the constructor) ----
    ordered_json settings = ordered_json::object();
    QString project_dir;
    RuntimeFamily engine_family = RuntimeFamily::classic;
    Engine engine;
    CommandMap commands;
    std::vector<OptionRow*> rows;
    std::optional<CommandEntry> current;  // the selected catalog entry
    std::vector<ordered_json> queue;      // workflow command records
    std::vector<ordered_json> history;    // history records, oldest first
    std::vector<CommandSpec> pending_runs;
    QString batch_source;
    QString script_path;
    QPointer<QProcess> process;
    QPointer<QProcess> preview_process;
    std::optional<CommandSpec> active_spec;
    QByteArray stdout_bytes;
    std::optional<QString> last_output;
    QPixmap preview_pixmap;  // null: no image kept
    UpdateController* updater = nullptr;

    // ---- widgets other features address ----
    // header
    QWidget* header = nullptr;
    QLabel* logo_label = nullptr;
    QLabel* brand_label = nullptr;
    QLabel* engine_badge = nullptr;
    QComboBox* engine_choice = nullptr;
    QPushButton* open_project_button = nullptr;
    QPushButton* save_project_button = nullptr;
    QToolButton* more_button = nullptr;
    QMenu* more_menu = nullptr;
    QSplitter* main_splitter = nullptr;
    QWidget* sidebar_panel = nullptr;
    QWidget* editor_panel = nullptr;
    QWidget* preview_panel = nullptr;
    // sidebar
    QLabel* library_heading = nullptr;
    QLineEdit* search = nullptr;
    QLabel* command_count = nullptr;
    ToolTree* tree = nullptr;
    QLabel* files_heading = nullptr;
    QLabel* project_name = nullptr;
    FileList* files = nullptr;
    QPushButton* import_files_button = nullptr;
    QPushButton* refresh_files_button = nullptr;
    QPushButton* use_files_button = nullptr;
    // editor column
    QLabel* command_title = nullptr;
    QPushButton* manual_button = nullptr;
    QLabel* description = nullptr;
    QPushButton* save_script_button = nullptr;
    QPushButton* script_stop_button = nullptr;
    QPushButton* import_draw_button = nullptr;
    QCheckBox* advanced_tools = nullptr;
    QFrame* tool_banner = nullptr;
    QLabel* tool_banner_title = nullptr;
    QPushButton* cancel_tool_button = nullptr;
    QLabel* tool_banner_note = nullptr;
    QWidget* template_row = nullptr;
    QLabel* template_label = nullptr;
    QComboBox* templates = nullptr;
    QTabWidget* editor_tabs = nullptr;
    // editor tabs, by index: 0 Options, 1 Advanced, 2 Reference, 3 Workflow, 4 Map script
    QWidget* options_tab = nullptr;
    QPlainTextEdit* inputs = nullptr;
    QLineEdit* option_search = nullptr;
    QScrollArea* option_scroll = nullptr;
    QWidget* advanced_tab = nullptr;
    QPlainTextEdit* extra = nullptr;
    // `stdin` on Windows is a macro of the C runtime, so the field carries a suffix.
    QLineEdit* stdin_field = nullptr;
    QPushButton* stdin_browse_button = nullptr;
    QPlainTextEdit* inline_input = nullptr;
    QTextBrowser* manual = nullptr;
    QWidget* workflow_tab = nullptr;
    QPushButton* import_batch_button = nullptr;
    QPushButton* replace_step_button = nullptr;
    QListWidget* workflow_list = nullptr;
    QPushButton* remove_step_button = nullptr;
    QPushButton* move_up_button = nullptr;
    QPushButton* export_button = nullptr;
    QPushButton* run_workflow_button = nullptr;
    QWidget* live_tab = nullptr;
    QPlainTextEdit* live_editor = nullptr;
    QLabel* script_status = nullptr;
    // command controls
    QWidget* command_controls = nullptr;
    QLineEdit* output = nullptr;
    QCheckBox* append = nullptr;
    QPushButton* output_browse_button = nullptr;
    QPlainTextEdit* command_preview = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* add_workflow_button = nullptr;
    QPushButton* stop_button = nullptr;
    QPushButton* run_button = nullptr;
    // preview pane; output tabs by index: 0 Preview, 1 Data, 2 Run log, 3 History
    QLabel* map_heading = nullptr;
    QPushButton* layers_toggle = nullptr;
    QPushButton* open_folder_button = nullptr;
    QTabWidget* output_tabs = nullptr;
    QWidget* preview_tab = nullptr;
    QLabel* preview_title = nullptr;
    QLabel* preview_note = nullptr;
    QScrollArea* image_scroll = nullptr;
    QLabel* image_label = nullptr;
    QPushButton* fit_button = nullptr;
    QPushButton* open_output_button = nullptr;
    QPlainTextEdit* text_output = nullptr;
    QPlainTextEdit* log = nullptr;
    QListWidget* history_list = nullptr;
    // The layers panel beside the output tabs; layers_area is the same
    // widget, for code that only shows, hides or measures it.
    LayersPanel* layers_panel = nullptr;
    QWidget* layers_area = nullptr;
    QLabel* run_status = nullptr;
    QuickStartGuide* quick_start = nullptr;
    // the four window-wide shortcuts
    QAction* run_shortcut = nullptr;
    QAction* save_shortcut = nullptr;
    QAction* open_shortcut = nullptr;
    QAction* find_shortcut = nullptr;

    // ---- layout (mapstead_layout.cpp, preview: mapstead_preview_layout.cpp) ----
    void build_ui();
    QWidget* build_header();
    QWidget* build_sidebar();
    QWidget* build_editor();
    QWidget* build_preview();
    void make_shortcuts();
    void open_website();
    // Puts the keyboard focus into the sidebar search field (Ctrl+F).
    void focus_search();

    // ---- run pipeline ----
    void run_workflow();
    void run_active_document();
    void run_current();
    // Without an origin, a live run was started by a save and any other by
    // "Run workflow"; the run log's header names it.
    void prepare_run(const std::vector<CommandSpec>& steps, bool live,
                     std::optional<RunOrigin> origin = std::nullopt);
    void start_next();
    void read_stdout();
    void read_stderr();
    void process_error(QProcess::ProcessError error);
    void run_finished(int code, QProcess::ExitStatus status);
    void finish_step(int code, QProcess::ExitStatus status);
    void stop_run();
    void set_running(bool running);
    void refresh_history();
    void load_history_item(QListWidgetItem* item);
    QString absolute_path(const QString& value) const;
    static std::optional<OutputSignature> output_signature(const QString& path);
    std::optional<QString> produced_map() const;

    // ---- map script editor and live save ----
    void script_edited();
    void save_active_document();
    void save_live_script();
    void run_saved_source(const QString& source);
    void run_pending_live_source();
    BatchImport import_batch_text(const QString& source, bool normalize = true, bool update_editor = true);
    void live_failure(const QString& message);

    // ---- map tool staging ----
    void tool_clicked(QTreeWidgetItem* item, int column);
    void tool_navigated(QTreeWidgetItem* item);
    void stage_tool_name(const QString& name);
    void stage_tool(const QString& name);
    void clear_pending_tool(bool checked = false);

    // ---- command reference and option forms ----
    void populate_commands();
    void filter_commands(const QString& text);
    void select_command(const QString& name);
    void command_selected(QTreeWidgetItem* item, QTreeWidgetItem* previous);
    void filter_options(const QString& text);
    CommandSpec spec() const;
    static ordered_json spec_dict(const CommandSpec& spec);
    static QString display_command(const CommandSpec& spec);
    void update_command();
    void load_args(const std::vector<std::string>& args);
    void apply_template(const QString& name);
    void set_advanced_tools(bool on);
    void show_advanced_options();
    void editor_tab_changed(int index);
    void open_manual();
    void copy_command();

    // ---- workflows ----
    void add_workflow();
    void refresh_workflow();
    void ensure_workflow_commands();
    void replace_workflow_step();
    void remove_workflow();
    void move_workflow_up();
    void load_spec(ordered_json& record);
    void load_workflow_item(QListWidgetItem* item);
    void export_workflow();

    // ---- project files and script import ----
    void choose_files();
    void import_files(const QStringList& paths);
    void refresh_files();
    void use_selected_files();
    void file_double_clicked(QListWidgetItem* item);
    QString read_script_file(const QString& path);
    void choose_map_script();
    std::optional<BatchImport> import_map_script_file(const QString& path);
    void choose_stdin();
    void choose_output();
    void open_project();
    void import_batch_dialog();
    void open_output();
    void open_folder();
    // Project files (mapstead_files.cpp): "Refresh" lists the folder again
    // and says how many files it holds; switch_project moves the whole
    // window to another folder (after "Open project" chose it).
    void refresh_files_and_report();
    void switch_project(const QString& folder);

    // ---- map preview ----
    void preview_file(const QString& path);
    std::optional<QString> find_ghostscript() const;
    void render_postscript(const QString& path, const QString& ghostscript);
    void fit_preview();

    // ---- workspace, settings and runtime ----
    void save_settings();
    bool save_workspace(bool checked = false, bool silent = false);
    void load_workspace();
    void discover_engine();
    void change_engine();
    void update_engine_status();
    void show_settings();
    // The warning box titled "GMT Mapstead".
    void error(const QString& message);

    // ---- layers panel (layers_panel.cpp) ----
    // The "Layers" header button: shows or hides the panel.
    void toggle_layers(bool shown);

    // ---- quick start guide ----
    void show_quick_start();
    void show_map_script();
    void find_sample_title();
    void open_quick_start_sample();

    // ---- runtime discovery off the user-interface thread ----
    // The search runs on a thread of its own (system/engine_discovery.hpp);
    // the badge says it is under way, and a run asked for meanwhile waits
    // for its result.
    EngineDiscovery* engine_discovery = nullptr;
    std::optional<std::pair<std::vector<CommandSpec>, bool>> run_waiting_for_engine;  // steps, live
    bool engine_search_under_way() const;
    void engine_found(const Engine& found);

    // ---- update hand-off (mapstead_update.cpp) ----
    // Whether the map is quiet enough to close for an update; says why not.
    bool ready_for_update();
    // ready_for_update, then unsaved map script edits saved after the user
    // agreed, with a backup of the script as it was.
    bool prepare_for_update();
    // The last update step of the close: the installer hand-off, once the
    // project was saved. False (after a warning) keeps the window open.
    bool hand_off_update(const UpdateInstall& install, bool workspace_saved);

    // ---- closing and unsaved edits (mapstead_close.cpp) ----
    // When the editor holds text that differs from the saved script, asks
    // "Save changes to the map script?": Save writes the file (without
    // running it), Discard leaves it, Cancel answers false. True means the
    // caller may go on and replace or drop the editor's text.
    bool settle_unsaved_script();

    // ---- script editor help, error lines and preview zoom
    // (mapstead_script_lines.cpp) ----
    // The map script editor (live_editor) with its gutter and marks.
    ScriptEditor* script_editor = nullptr;
    ScriptHighlighter* script_highlighter = nullptr;
    // "Wrap lines", remembered in the settings under "wrap_script_lines".
    QCheckBox* wrap_lines = nullptr;
    QPushButton* zoom_in_button = nullptr;
    QPushButton* zoom_out_button = nullptr;
    PreviewZoom* preview_zoom = nullptr;
    // The script line (from 1) of each step of the live run, in step order.
    std::vector<int> live_step_lines;
    // Builds the editor of the "Map script" tab with its highlighter, help
    // and the "Wrap lines" choice; adds the choice to `row`.
    ScriptEditor* build_script_editor();
    QCheckBox* build_wrap_choice();
    void set_wrap_lines(bool wrap);
    // Zoom controls of the preview tab, and the zoom itself.
    void build_preview_zoom();
    // "Fit": back from any zoom to the fitted image.
    void fit_preview_button();
    // Run log lines that name a script line become links to it.
    void build_log_links();
    // A reader refusal "Line {line}: …": marks that line, makes it current,
    // and turns the refusal's run log line into a link to it.
    void mark_refused_line(const QString& message);
    // The live run's failing step: marks its script line and adds a run log
    // line that links to it. Does nothing for a run that is not live.
    void mark_failed_step(const QString& reason);
    // A successful live run clears every mark.
    void clear_script_marks();
    // Shows the "Map script" tab with the cursor on `line` (from 1).
    void go_to_script_line(int line);
    // The editor's tooltip at `column` of `block`.
    QString script_hover(const QTextBlock& block, int column);

    // ---- command catalog (mapstead_layout.cpp) ----
    // The catalog file as read once at start: the reader, the planner and
    // the layers panel read scripts with its modules.
    const Catalog& catalog() const { return command_catalog; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lets a test reach the private state below; tests define it.
    friend struct MapsteadProbe;
    // The layers panel and the update controller read the run and update state.
    friend class LayersPanel;
    friend class UpdateController;

    // Chooses and schedules the first preview (200 ms after construction).
    void schedule_first_preview();

    bool workflow_running = false;
    QSet<QString> approved_outputs;
    std::optional<QString> pending_live_source;
    std::optional<QString> pending_tool;
    std::optional<ordered_json> tool_form_baseline;
    bool tool_options_dirty = false;
    QString pending_tool_description;
    QString pending_tool_summary;
    bool run_is_live = false;
    QStringList run_plot_paths;
    std::map<QString, std::optional<OutputSignature>> run_output_signatures;
    QString script_saved_text;
    bool restoring = false;
    std::optional<QString> restored_output;
    std::shared_ptr<UpdateInstall> update_install;

    // ---- workflows (mapstead_workflow.cpp) ----
    // The folder of the last export, per project folder, for this session.
    std::map<QString, QString> export_folders;

    // ---- run log and stopping (run_log.hpp, mapstead_run.cpp) ----
    RunLog run_log;
    // Signatures of the running step's declared outputs, taken as it
    // starts: what changed since was written by that step.
    std::map<QString, std::optional<OutputSignature>> step_output_signatures;
    // The status lines and the run log once "Stop" has ended a run; the
    // previous preview stays. When a running step was cut short, the files
    // it was writing are named as unfinished.
    void finish_stopped_run(bool cut_short);

    // ---- GMT 5/6 modern-mode runs (mapstead_modern_run.cpp) ----
    // A run whose script holds "gmt begin" shares one GMT session across its
    // steps; the session's folder goes when the run ends, however it ends.
    GmtSession gmt_session;
    void begin_modern_run(const std::vector<CommandSpec>& steps);
    // The step as it runs: "gmt end show" without "show".
    CommandSpec modern_step(const CommandSpec& step) const;
    void end_modern_run();

    // ---- command reference and map tool staging (mapstead_reference.cpp,
    // mapstead_staging.cpp) ----
    // The module names a map script may call: the catalog's names, lower-cased,
    // and psconvert. Built from `commands` (read once), again when it grows.
    const ModuleSet& script_modules();
    ModuleSet script_module_set;
    std::size_t script_module_count = static_cast<std::size_t>(-1);
    // The names of the project files selected in the file list, in list order.
    std::vector<std::string> selected_file_names() const;
    // Gives the editor column the width its five tabs need in the advanced
    // tools mode.
    void fit_editor_tabs();
    // Hands `address` to the desktop; says in the status bar when nothing
    // could open it.
    void open_address(const QUrl& address, const QString& what);

    // ---- command catalog ----
    Catalog command_catalog;
};

namespace detail {

// The file start-up previews: the restored output when it is an existing
// regular file, else "grav.pdf", else "world.ps" in the project folder, else
// none (empty).
QString first_preview(const std::optional<QString>& restored, const QString& project_dir);

}  // namespace detail
}  // namespace mapstead
