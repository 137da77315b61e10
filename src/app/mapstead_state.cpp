// Read-only views of the window's state for the classes beside the window and
// for tests, and the few setters tests use to start from a given state. The
// run's own state is read through run_pipeline().
#include <utility>

#include "app/mapstead.hpp"

namespace mapstead {

// ---------------------------------------------------------------- reading

const ordered_json& Mapstead::workspace_settings() const { return settings; }
const QString& Mapstead::project_folder() const { return project_dir; }
RuntimeFamily Mapstead::runtime_family() const { return engine_family; }
const Engine& Mapstead::runtime() const { return engine; }
const CommandMap& Mapstead::command_entries() const { return commands; }
const std::vector<OptionRow*>& Mapstead::option_rows() const { return rows; }
const std::optional<CommandEntry>& Mapstead::current_entry() const { return current; }
const std::vector<ordered_json>& Mapstead::workflow_steps() const { return queue; }
const std::vector<ordered_json>& Mapstead::history_records() const { return history; }
const QString& Mapstead::script_source() const { return batch_source; }
const QString& Mapstead::map_script_path() const { return script_path; }
const std::optional<QString>& Mapstead::shown_output() const { return last_output; }
const std::optional<QString>& Mapstead::restored_shown_output() const { return restored_output; }
const QPixmap& Mapstead::preview_image() const { return preview_pixmap; }
QProcess* Mapstead::preview_render_process() const { return preview_process; }
UpdateController* Mapstead::update_controller() const { return updater; }
// True while a run waits for the engine search; engine_found then takes the held steps, resets the
// wait and passes them to prepare_run.
bool Mapstead::run_waiting() const { return run_waiting_for_engine.has_value(); }
// Set by stage_tool and reset by clear_pending_tool; while it holds a name, ready_for_update
// refuses to close for an update.
const std::optional<QString>& Mapstead::staged_tool() const { return pending_tool; }
const QString& Mapstead::staged_tool_description() const { return pending_tool_description; }
// stage_tool and clear_pending_tool both reset this to false.
bool Mapstead::staged_tool_options_changed() const { return tool_options_dirty; }
// prepare_for_update compares the live editor text with this; when they match, there is nothing to
// save before an update.
const QString& Mapstead::saved_script_text() const { return script_saved_text; }
const std::optional<QString>& Mapstead::waiting_live_source() const { return pending_live_source; }
// close_for_update sets update_install only for the length of close() and resets it if the close
// is refused.
bool Mapstead::update_waiting() const { return update_install != nullptr; }

// --------------------------------------------------------------- planting

void Mapstead::set_commands(CommandMap entries) { commands = std::move(entries); }
// The map stage_tool checks tool names against, and the map ensure_workflow_commands and load_spec
// add workflow entries to.
void Mapstead::set_current_entry(std::optional<CommandEntry> entry) { current = std::move(entry); }
// The Workflow list is not relabelled here; refresh_workflow draws its rows from queue.
void Mapstead::set_workflow_steps(std::vector<ordered_json> steps) { queue = std::move(steps); }
void Mapstead::add_history_record(ordered_json record) { history.push_back(std::move(record)); }
void Mapstead::set_map_script_path(const QString& path) { script_path = path; }
void Mapstead::set_shown_output(std::optional<QString> path) { last_output = std::move(path); }
void Mapstead::drop_preview_image() { preview_pixmap = QPixmap(); }
// Changes the settings in memory only; save_settings or save_workspace write them to the file.
void Mapstead::set_setting(const std::string& key, ordered_json value) { settings[key] = std::move(value); }

// Unlike stage_tool, this sets only the name and description; the banner, summary and form
// baseline stay as they are.
void Mapstead::set_staged_tool(std::optional<QString> name, const QString& description) {
    pending_tool = std::move(name);
    pending_tool_description = description;
}

// While this holds a value, ready_for_update treats the map as busy.
void Mapstead::set_waiting_live_source(std::optional<QString> source) {
    pending_live_source = std::move(source);
}

}  // namespace mapstead
