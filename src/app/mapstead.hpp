#pragma once
// The main window: one class that owns every widget, every child process and
// the whole in-memory state of the application. The state is private: the
// widgets are read through widgets() (mapstead_widgets.hpp), the rest through
// the named read-only accessors. Its implementation is split by feature, one
// .cpp per feature:
//   mapstead_layout.cpp         construction order, build_ui and its panes, shortcuts
//   mapstead_modes.cpp          map tools / advanced tools modes, editor tab adjustment
//   mapstead_preview_layout.cpp the preview pane's widgets
//   mapstead_state.cpp          the accessors, and the setters tests plant state with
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

#include "app/mapstead_widgets.hpp"
#include "app/run_log.hpp"
#include "app/run_pipeline.hpp"
#include "core/catalog.hpp"
#include "core/command.hpp"
#include "core/runtime_family.hpp"
#include "system/engine.hpp"

class QCheckBox;
class QListWidgetItem;
class QTextBlock;
class QTreeWidgetItem;
class QUrl;
class QWidget;

namespace mapstead {

class OptionRow;
class UpdateController;
class EngineDiscovery;
class ScriptEditor;
struct BatchImport;
// The (installer, release) pair that the update controller hands to closeEvent;
// defined by the update controller's unit.
struct UpdateInstall;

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

    // The window's widgets (mapstead_widgets.hpp), for the classes beside the
    // window and for tests; the pointers stay the window's.
    const MapsteadWidgets& widgets() const { return ui; }

    // ---- reading the window's state (mapstead_state.cpp) ----
    // For the classes beside the window and for tests: what the window holds,
    // read-only. Each names the field it reads.
    const ordered_json& workspace_settings() const;               // settings
    const QString& project_folder() const;                        // project_dir
    RuntimeFamily runtime_family() const;                         // engine_family
    const Engine& runtime() const;                                // engine
    const CommandMap& command_entries() const;                    // commands
    const std::vector<OptionRow*>& option_rows() const;           // rows
    const std::optional<CommandEntry>& current_entry() const;     // current
    const std::vector<ordered_json>& workflow_steps() const;      // queue
    const std::vector<ordered_json>& history_records() const;     // history
    const QString& script_source() const;                         // batch_source
    const QString& map_script_path() const;                       // script_path
    const std::optional<QString>& shown_output() const;           // last_output
    const std::optional<QString>& restored_shown_output() const;  // restored_output
    const QPixmap& preview_image() const;                         // preview_pixmap
    QProcess* preview_render_process() const;                     // preview_process
    UpdateController* update_controller() const;                  // updater
    // A run asked for while the runtime search was under way.
    bool run_waiting() const;
    const std::optional<QString>& staged_tool() const;  // pending_tool
    const QString& staged_tool_description() const;     // pending_tool_description
    bool staged_tool_options_changed() const;           // tool_options_dirty
    const QString& saved_script_text() const;           // script_saved_text
    // A saved map script waiting for the running workflow to end.
    const std::optional<QString>& waiting_live_source() const;  // pending_live_source
    // An update installer waiting for the window to close.
    bool update_waiting() const;

    // ---- planting state (mapstead_state.cpp) ----
    // Sets one field as it stands, without the operation that would normally
    // set it: for tests that must start from a given state, and nothing else.
    void set_commands(CommandMap entries);
    void set_current_entry(std::optional<CommandEntry> entry);
    void set_workflow_steps(std::vector<ordered_json> steps);
    void add_history_record(ordered_json record);
    void set_map_script_path(const QString& path);
    void set_shown_output(std::optional<QString> path);
    void drop_preview_image();
    void set_setting(const std::string& key, ordered_json value);
    void set_staged_tool(std::optional<QString> name, const QString& description = {});
    void set_waiting_live_source(std::optional<QString> source);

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
    void stop_run();
    void set_running(bool running);
    void refresh_history();
    void load_history_item(QListWidgetItem* item);
    QString absolute_path(const QString& value) const;
    // The steps, the GMT process and the stop of the run under way.
    const RunPipeline& run_pipeline() const { return *run; }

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
    // "Update & restart": closes the window with `install` waiting for
    // closeEvent's hand-off. False when the window stayed open (the user kept
    // it, or the map was busy); nothing is left waiting then.
    bool close_for_update(const UpdateInstall& install);

    // ---- closing and unsaved edits (mapstead_close.cpp) ----
    // When the editor holds text that differs from the saved script, asks
    // "Save changes to the map script?": Save writes the file (without
    // running it), Discard leaves it, Cancel answers false. True means the
    // caller may go on and replace or drop the editor's text.
    bool settle_unsaved_script();

    // ---- script editor help, error lines and preview zoom
    // (mapstead_script_lines.cpp) ----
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
    QString batch_source;
    QString script_path;
    QPointer<QProcess> preview_process;
    std::optional<QString> last_output;
    QPixmap preview_pixmap;  // null: no image kept
    UpdateController* updater = nullptr;

    // Every widget the window built; see widgets().
    MapsteadWidgets ui;

    // ---- runtime discovery off the user-interface thread ----
    EngineDiscovery* engine_discovery = nullptr;
    std::optional<std::pair<std::vector<CommandSpec>, bool>> run_waiting_for_engine;  // steps, live

    // ---- script editor error lines (mapstead_script_lines.cpp) ----
    // The script line (from 1) of each step of the live run, in step order.
    std::vector<int> live_step_lines;

    // Chooses and schedules the first preview (200 ms after construction).
    void schedule_first_preview();

    std::optional<QString> pending_live_source;
    std::optional<QString> pending_tool;
    std::optional<ordered_json> tool_form_baseline;
    bool tool_options_dirty = false;
    QString pending_tool_description;
    QString pending_tool_summary;
    QString script_saved_text;
    bool restoring = false;
    std::optional<QString> restored_output;
    std::shared_ptr<UpdateInstall> update_install;

    // ---- workflows (mapstead_workflow.cpp) ----
    // The folder of the last export, per project folder, for this session.
    std::map<QString, QString> export_folders;

    // ---- run log and the run pipeline (run_log.hpp, run_pipeline.hpp,
    // mapstead_run.cpp) ----
    RunLog run_log;
    // Owned as a child; made first in the constructor.
    RunPipeline* run = nullptr;
    void connect_run_pipeline();
    // A step ended: the status lines, the history, and what the run produced.
    void finish_step(const StepReport& report);
    // The status lines once "Stop" has ended a run; the previous preview
    // stays, and a file the stopped step left unfinished is never restored.
    void finish_stopped_run(bool cut_short, const QStringList& unfinished);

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
