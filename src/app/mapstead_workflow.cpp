// The workflow: the numbered list of the project's command steps in the
// "Workflow" tab, adding the form's command, replacing, removing and moving
// steps, the text step editor, loading a step back into the form, and the
// export of the steps as a batch or shell script. Every change is saved to
// the project file at once; the workflow has no unsaved state of its own.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>

#include "app/dialogs.hpp"
#include "app/mapstead.hpp"
#include "app/text_step_dialog.hpp"
#include "app/tool_tree.hpp"
#include "core/errors.hpp"
#include "core/script_export.hpp"
#include "core/workflow.hpp"
#include "system/qt_text.hpp"
#include "system/script_files.hpp"

namespace mapstead {
namespace {

constexpr int HINT_MS = 5000;

// The selected row, or -1: a current row that is not selected does not count.
int selected_row(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item != nullptr && item->isSelected() ? list->row(item) : -1;
}

std::string module_of(const ordered_json& record) {
    if (!record.is_object()) return {};
    const auto module = record.find("module");
    return module != record.end() && module->is_string() ? module->get<std::string>() : std::string();
}

}  // namespace

void Mapstead::add_workflow() {
    if (!current) {
        statusBar()->showMessage(QStringLiteral("Choose a command in the tools list first."), HINT_MS);
        return;
    }
    queue.push_back(spec().to_record());
    refresh_workflow();
    save_workspace(false, true);
    statusBar()->showMessage(QStringLiteral("Added step %1 to workflow").arg(queue.size()));
}

void Mapstead::refresh_workflow() {
    // Rows are relabelled in place rather than cleared: this also runs from
    // inside the list's own double-click, whose item must outlive it.
    const int count = static_cast<int>(queue.size());
    while (ui.workflow_list->count() > count)
        delete ui.workflow_list->takeItem(ui.workflow_list->count() - 1);
    for (int row = 0; row < count; ++row) {
        const ordered_json& record = queue[static_cast<std::size_t>(row)];
        QString shown;
        try {
            shown = display_command(CommandSpec::from_record(record));
        } catch (const Error&) {
            // A hand-edited project file may hold an odd record; show it as
            // stored rather than hide a step that "Run workflow" would meet.
            shown = qtext(record.dump());
        }
        const QString text =
            qtext(step_number(static_cast<std::size_t>(row) + 1)) + QStringLiteral("   ") + shown;
        if (row < ui.workflow_list->count()) {
            ui.workflow_list->item(row)->setText(text);
        } else {
            ui.workflow_list->addItem(text);
        }
    }
    ui.workflow_list->clearSelection();
    ui.workflow_list->setCurrentRow(-1);
}

void Mapstead::ensure_workflow_commands() {
    bool added = false;
    for (const ordered_json& record : queue) {
        const std::string module = module_of(record);
        if (module.empty() || module == WRITE_TEXT_MODULE || commands.count(module) != 0) continue;
        commands.emplace(module, workflow_catalog_entry(module));
        added = true;
    }
    if (added) {
        ui.tree->clear();
        populate_commands();
    }
}

void Mapstead::replace_workflow_step() {
    const int row = selected_row(ui.workflow_list);
    if (row < 0 || !current) {
        error(QStringLiteral(
            "Select a workflow step, load it into the editor, then replace it after editing."));
        return;
    }
    ordered_json& step = queue[static_cast<std::size_t>(row)];
    if (module_of(step) == WRITE_TEXT_MODULE) {
        load_spec(step);
        return;
    }
    step = spec().to_record();
    refresh_workflow();
    ui.workflow_list->setCurrentRow(row);
    save_workspace(false, true);
    statusBar()->showMessage(
        QStringLiteral("Replaced step ") + qtext(step_number(static_cast<std::size_t>(row) + 1)), HINT_MS);
}

void Mapstead::remove_workflow() {
    const int row = selected_row(ui.workflow_list);
    if (row < 0) {
        statusBar()->showMessage(QStringLiteral("Select a workflow step to remove."), HINT_MS);
        return;
    }
    queue.erase(queue.begin() + row);
    refresh_workflow();
    save_workspace(false, true);
}

void Mapstead::move_workflow_up() {
    const int row = selected_row(ui.workflow_list);
    if (row < 0) {
        statusBar()->showMessage(QStringLiteral("Select a workflow step to move."), HINT_MS);
        return;
    }
    if (row == 0) {
        statusBar()->showMessage(QStringLiteral("The first step is already at the top."), HINT_MS);
        return;
    }
    std::swap(queue[static_cast<std::size_t>(row)], queue[static_cast<std::size_t>(row) - 1]);
    refresh_workflow();
    ui.workflow_list->setCurrentRow(row - 1);
    save_workspace(false, true);
}

void Mapstead::load_spec(ordered_json& record) {
    CommandSpec step;
    try {
        step = CommandSpec::from_record(record);
    } catch (const Error& failure) {
        error(qtext(failure.what()));
        return;
    }

    if (step.is_text_step()) {
        TextStepDialog dialog(this, qtext(step.stdout_path), qtext(step.stdin_text.value_or(std::string())));
        if (dialog.exec() != QDialog::Accepted) return;
        record["stdin_text"] = edited_step_text(dialog.text().toStdString());
        refresh_workflow();
        // The record may be a history entry's command; its row shows the text too.
        refresh_history();
        save_workspace(false, true);
        return;
    }

    // A history entry from an earlier session may name a workflow module
    // whose entry was not made again; give it one, so the step opens in its
    // own form instead of filling the rows of whatever command is open.
    if (!step.module.empty() && commands.count(step.module) == 0) {
        commands.emplace(step.module, workflow_catalog_entry(step.module));
        ui.tree->clear();
        populate_commands();
    }
    select_command(qtext(step.module));
    load_args(step.args);
    ui.stdin_field->setText(qtext(step.stdin_path));
    ui.inline_input->setPlainText(qtext(step.stdin_text.value_or(std::string())));
    ui.output->setText(qtext(step.stdout_path));
    ui.append->setChecked(step.append);
    ui.editor_tabs->setCurrentWidget(ui.options_tab);
}

void Mapstead::load_workflow_item(QListWidgetItem* item) {
    const int row = item != nullptr ? ui.workflow_list->row(item) : -1;
    if (row < 0 || row >= static_cast<int>(queue.size())) return;
    load_spec(queue[static_cast<std::size_t>(row)]);
}

void Mapstead::export_workflow() {
    std::vector<CommandSpec> steps;
    try {
        if (queue.empty()) {
            steps.push_back(spec());
        } else {
            for (const ordered_json& record : queue) steps.push_back(CommandSpec::from_record(record));
        }
    } catch (const Error& failure) {
        error(qtext(failure.what()));
        return;
    }

#ifdef _WIN32
    const bool batch = true;
#else
    const bool batch = false;
#endif
    const auto remembered = export_folders.find(project_dir);
    const QString folder = remembered != export_folders.end() && QFileInfo(remembered->second).isDir()
                               ? remembered->second
                               : project_dir;
    const std::string name = proposed_script_name(QDir(project_dir).dirName().toStdString(),
                                                  QFileInfo(script_path).fileName().toStdString(), batch);
    const QString target =
        dialogs().save_file(this, QStringLiteral("Export GMT workflow"), QDir(folder).filePath(qtext(name)),
                            QStringLiteral("Windows batch (*.bat);;Shell script (*.sh)"));
    if (target.isEmpty()) return;
    export_folders[project_dir] = QFileInfo(target).absolutePath();

    try {
        export_script(steps, target, engine_family == RuntimeFamily::modern);
    } catch (const Error& failure) {
        error(qtext(failure.what()));
        return;
    }
    refresh_files();
    statusBar()->showMessage(QStringLiteral("Exported ") + QFileInfo(target).fileName());
}

}  // namespace mapstead
