// The workspace: the settings file of the user and the project file of the
// project, what is restored from them and in which order, the runtime family
// switch with its badge, the "Runtime settings" dialog and the warning box.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStatusBar>

#include "app/dialogs.hpp"
#include "app/mapstead.hpp"
#include "app/runtime_settings_dialog.hpp"
#include "app/script_editor.hpp"
#include "core/batch.hpp"
#include "core/errors.hpp"
#include "system/classic_runtime.hpp"
#include "system/engine_discovery.hpp"
#include "system/qt_text.hpp"
#include "system/workspace_files.hpp"

namespace mapstead {

void Mapstead::save_settings() {
    // A settings file that cannot be written here costs only the remembered
    // choices of this session; the saves that must not fail silently
    // (save_workspace, the runtime settings dialog) write it themselves.
    try {
        write_settings(app_state, settings, project_dir);
    } catch (const FileError&) {
    }
}

bool Mapstead::save_workspace(bool /*checked*/, bool silent) {
    ProjectState state;
    state.gmt_version = engine.version.toStdString();
    state.engine_family = engine_family;
    state.batch_source = batch_source.toStdString();
    state.workflow = queue;
    // Only the stored tail is copied: the history in memory grows for as long
    // as the window is open.
    const std::size_t first =
        history.size() > STORED_HISTORY_LIMIT ? history.size() - STORED_HISTORY_LIMIT : 0;
    state.history.assign(history.begin() + static_cast<std::ptrdiff_t>(first), history.end());
    state.script_path = script_path;
    state.last_output = last_output.value_or(QString());
    try {
        write_project_file(project_dir, state);
        write_settings(app_state, settings, project_dir);
    } catch (const FileError& failure) {
        if (!silent) error(qtext(failure.what()));
        return false;
    }
    if (!silent) {
        statusBar()->showMessage(QStringLiteral("Project saved · ") + QDir::toNativeSeparators(project_dir));
    }
    return true;
}

void Mapstead::load_workspace() {
    clear_pending_tool();

    LoadedProject loaded = read_project_file(project_dir);
    queue = std::move(loaded.workflow);
    history = std::move(loaded.history);
    restored_output = loaded.restored_output;
    batch_source = qtext(loaded.batch_source);
    script_path = loaded.script_path;

    QString text = batch_source;
    try {
        if (auto script = read_map_script(script_path)) text = *script;
    } catch (const FileError& failure) {
        // The stored script text stands in; say why the file was not used.
        ui.log->appendPlainText(qtext(failure.what()));
    }
    script_saved_text = text;
    ui.script_editor->set_script_text(text);

    if (!text.isEmpty() && loaded.empty_state) {
        // A folder without project file: the workflow comes from its script.
        // A classic script keeps its GMT 4 text records, since it runs on
        // GMT 4; a modern one gets the same repair as any script read into
        // the workflow.
        try {
            const BatchImport parsed = parse_batch(text.toStdString(), catalog());
            batch_source = text;
            queue.clear();
            for (const CommandSpec& command : parsed.commands) queue.push_back(command.to_record());
            ui.engine_choice->setCurrentIndex(family_index(parsed.suggested_engine));
        } catch (const Error& failure) {
            // The script stays in the editor as it is; the workflow cannot be
            // derived from a script the reader refuses.
            ui.log->appendPlainText(qtext(failure.what()));
        }
    }
    if (loaded.engine_family) ui.engine_choice->setCurrentIndex(family_index(*loaded.engine_family));

    ensure_workflow_commands();
    refresh_workflow();
    refresh_history();
}

void Mapstead::discover_engine() {
    if (!engine_discovery) {
        engine_discovery = new EngineDiscovery(this);
        connect(engine_discovery, &EngineDiscovery::found, this, &Mapstead::engine_found);
    }
    const bool modern = engine_family == RuntimeFamily::modern;
    const SettingsValues values = settings_values(settings);
    const QString folder = values.runtime_folder(engine_family);
    // Without a GMT 4, a GMT 5/6 found under its own setting serves classic scripts.
    const QString modern_folder = values.modern_bin_dir;
    // The context is read here, on the user-interface thread; the probes run
    // on the search's own thread.
    const detail::DiscoveryContext context = detail::system_context();
    engine_discovery->start([modern, folder, modern_folder, context] {
        return modern ? detail::discover_modern(folder, context)
                      : discover_classic(folder, modern_folder, context);
    });
    if (ui.engine_badge) update_engine_status();
}

bool Mapstead::engine_search_under_way() const { return engine_discovery && engine_discovery->busy(); }

void Mapstead::engine_found(const Engine& found) {
    engine = found;
    update_engine_status();
    if (run_waiting_for_engine) {
        auto [steps, live] = std::move(*run_waiting_for_engine);
        run_waiting_for_engine.reset();
        prepare_run(steps, live);
    }
}

void Mapstead::change_engine() {
    if (run->busy()) {
        // A running workflow keeps the runtime it started with; the choice
        // goes back to the family in use.
        const QSignalBlocker blocker(ui.engine_choice);
        ui.engine_choice->setCurrentIndex(family_index(engine_family));
        return;
    }
    engine_family = family_from_text(ui.engine_choice->currentData().toString().toStdString());
    settings["engine_family"] = std::string(family_text(engine_family));
    discover_engine();
    save_settings();
    update_engine_status();
}

void Mapstead::update_engine_status() {
    setWindowTitle(QStringLiteral("GMT Mapstead"));
    if (engine_search_under_way()) {
        ui.engine_badge->setText(QStringLiteral("Finding GMT…"));
        ui.engine_badge->setToolTip(
            QStringLiteral("Looking for the GMT runtime. A run started now waits for it."));
    } else if (engine.available) {
        ui.engine_badge->setText(runtime_label(engine));
        ui.engine_badge->setToolTip(runtime_tooltip(engine));
    } else {
        ui.engine_badge->setText(QStringLiteral("GMT unavailable"));
        ui.engine_badge->setToolTip(engine.reason);
        ui.run_status->setText(QStringLiteral("Set the GMT runtime in More → Runtime settings."));
    }
    set_running(run->busy());
}

void Mapstead::show_settings() {
    if (run->busy()) {
        error(QStringLiteral("Wait for the workflow to finish before changing runtime settings."));
        return;
    }
    const char* folder_key = runtime_folder_key(engine_family);
    const SettingsValues values = settings_values(settings);
    RuntimeSettingsDialog dialog(this, values.runtime_folder(engine_family), values.ghostscript, engine);
    if (dialog.exec() != QDialog::Accepted) return;

    settings[folder_key] = dialog.bin_folder().trimmed().toStdString();
    settings["ghostscript"] = dialog.ghostscript().trimmed().toStdString();
    discover_engine();
    // The user asked for this save, so a failure to write is said, not lost.
    try {
        write_settings(app_state, settings, project_dir);
    } catch (const FileError& failure) {
        error(qtext(failure.what()));
    }
    update_engine_status();
}

void Mapstead::error(const QString& message) {
    dialogs().warning(this, QStringLiteral("GMT Mapstead"), message);
}

}  // namespace mapstead
