// The map script editor: its status line, "Save & update map" (Ctrl+S), the
// reading of a saved script into the workflow, and the live run that redraws
// the map. A save during a run is written at once; its redraw waits for the
// run to end, and only the newest such save is kept.
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>

#include "app/file_list.hpp"
#include "app/mapstead.hpp"
#include "app/script_editor.hpp"
#include "core/batch.hpp"
#include "core/compatibility.hpp"
#include "core/errors.hpp"
#include "core/map_tools.hpp"
#include "system/qt_text.hpp"
#include "system/script_import.hpp"
#include "system/workspace_files.hpp"

namespace mapstead {

namespace {}  // namespace

void Mapstead::script_edited() {
    // The editor is built before its status line; its first text changes
    // arrive while there is nothing to update yet.
    if (!ui.script_status || !ui.live_editor) return;
    if (ui.live_editor->toPlainText() != script_saved_text) {
        ui.script_status->setText(QStringLiteral("Unsaved changes · Save to update the map"));
    } else {
        ui.script_status->setText(QStringLiteral("Saved · ") + QFileInfo(script_path).fileName());
    }
}

void Mapstead::save_active_document() { save_live_script(); }

void Mapstead::save_live_script() {
    QString text = ui.live_editor->toPlainText();
    try {
        if (pending_tool) {
            // An untouched form lets the planner choose its own defaults.
            std::optional<CommandSpec> configured;
            if (tool_options_dirty) configured = spec();
            ToolPlan plan;
            try {
                plan = plan_tool(text.toStdString(), pending_tool->toStdString(), project_dir.toStdString(),
                                 catalog(), configured, selected_file_names());
            } catch (const ToolApplicationError& refused) {
                // Nothing is written and the user's text stays; the tool stays
                // staged so its settings can be supplied.
                const QString message = message_of(refused);
                pending_tool_description.clear();
                pending_tool_summary.clear();
                ui.tool_banner_title->setText(QStringLiteral("Choose the settings for this tool"));
                ui.tool_banner_note->setText(message);
                ui.tool_banner->show();
                ui.script_status->setText(
                    QStringLiteral("Tool not applied · Your script edits have been kept"));
                ui.run_status->setText(message);
                ui.log->appendPlainText(message);
                show_advanced_options();
                return;
            }
            const QString planned = qtext(plan.source);
            if (planned != text) ui.script_editor->replace_script_text(planned);
            text = planned;
            ui.log->appendPlainText(qtext(plan.description));
            clear_pending_tool();
        }
        write_map_script(script_path, text);
    } catch (const Error& failure) {
        live_failure(message_of(failure));
        return;
    }

    script_saved_text = text;
    ui.script_status->setText(
        QStringLiteral("Saved · %1 · Updating map…").arg(QFileInfo(script_path).fileName()));
    refresh_files();

    if (run->busy()) {
        // The run pipeline starts the newest queued text once the run ends.
        pending_live_source = text;
        ui.script_status->setText(QStringLiteral("Saved · Will update when the current run finishes"));
        return;
    }
    run_saved_source(text);
}

void Mapstead::run_saved_source(const QString& source) {
    try {
        const BatchImport parsed = import_batch_text(source, true, false);
        // Each step keeps the script line it came from, so a failing step
        // can be shown where the user wrote it.
        live_step_lines = parsed.command_lines;
        // Reading switches to the workflow; the user is still editing the map.
        ui.editor_tabs->setCurrentWidget(ui.live_tab);
        std::vector<CommandSpec> steps;
        steps.reserve(queue.size());
        for (const ordered_json& record : queue) steps.push_back(CommandSpec::from_record(record));
        prepare_run(steps, true);
    } catch (const BatchParseError& refused) {
        live_failure(message_of(refused));
        mark_refused_line(message_of(refused));
    } catch (const Error& failure) {
        live_failure(message_of(failure));
    }
}

void Mapstead::run_pending_live_source() {
    std::optional<QString> queued;
    queued.swap(pending_live_source);
    if (queued) run_saved_source(*queued);
}

BatchImport Mapstead::import_batch_text(const QString& source, bool normalize, bool update_editor) {
    if (run->busy()) {
        throw ValueError("Wait for the workflow to finish before replacing it.");
    }
    BatchImport parsed = parse_batch(source.toStdString(), catalog());
    std::vector<CommandSpec> steps = parsed.commands;
    std::vector<std::string> notes = parsed.warnings;
    if (normalize && parsed.suggested_engine == RuntimeFamily::modern) {
        auto [repaired, repair_notes] = normalize_legacy_text(steps);
        steps = std::move(repaired);
        notes.insert(notes.end(), repair_notes.begin(), repair_notes.end());
    }
    batch_source = source;
    if (update_editor) {
        clear_pending_tool();
        ui.script_editor->replace_script_text(source);
    }
    queue.clear();
    queue.reserve(steps.size());
    for (const CommandSpec& command : steps) queue.push_back(command.to_record());

    // A change of item switches the runtime (change_engine); the same item
    // does nothing.
    ui.engine_choice->setCurrentIndex(family_index(parsed.suggested_engine));

    ensure_workflow_commands();
    refresh_workflow();
    ui.editor_tabs->setCurrentWidget(ui.workflow_tab);

    ui.log->appendPlainText(import_log_text(steps.size(), parsed.required_files, notes));
    ui.run_status->setText(import_run_status(missing_inputs(parsed.required_files, project_dir), steps.size(),
                                             engine.version.toStdString()));
    save_workspace(false, true);
    return parsed;
}

void Mapstead::live_failure(const QString& message) {
    // The preview is left alone: the last good map stays in view.
    ui.script_status->setText(QStringLiteral("Saved; map not updated · ") + message);
    ui.run_status->setText(QStringLiteral("Map update failed · Previous preview retained"));
    ui.log->appendPlainText(message);
}

}  // namespace mapstead
