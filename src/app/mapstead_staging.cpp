// Map tool staging: choosing a map tool plans it on the editor's text and
// shows what it would do, with its step in the command form, while the map
// script stays as it is. The next save applies it (mapstead_editor.cpp).
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidgetItem>
#include <algorithm>

#include "app/file_list.hpp"
#include "app/mapstead.hpp"
#include "core/batch.hpp"
#include "core/command_form.hpp"
#include "core/errors.hpp"
#include "core/map_tools.hpp"
#include "core/text.hpp"
#include "system/qt_text.hpp"

namespace mapstead {
namespace {

// An empty psxy -T only opens or closes the PostScript page; it is not the
// step a psxy tool adds.
bool page_anchor(const CommandSpec& step) {
    return text::ascii_lower(step.module) == "psxy" &&
           std::find(step.args.begin(), step.args.end(), "-T") != step.args.end();
}

}  // namespace

void Mapstead::tool_clicked(QTreeWidgetItem* item, int /*column*/) {
    if (item == nullptr) return;
    // Category rows carry no name and stage nothing.
    const QString name = item->data(0, Qt::UserRole).toString();
    if (!name.isEmpty()) stage_tool(name);
}

void Mapstead::tool_navigated(QTreeWidgetItem* item) {
    // In the advanced tools mode the arrow keys only browse the reference.
    if (ui.advanced_tools->isChecked()) return;
    tool_clicked(item, 0);
}

void Mapstead::stage_tool_name(const QString& name) {
    select_command(name);
    stage_tool(name);
}

void Mapstead::stage_tool(const QString& name) {
    const std::string module = name.toStdString();
    if (!commands.contains(module)) return;
    if (pending_tool == name) {
        // Choosing the staged tool again keeps its form and its texts.
        ui.tool_banner->show();
        return;
    }

    pending_tool = name;
    tool_form_baseline.reset();
    tool_options_dirty = false;
    const std::optional<std::string_view> tool = map_tool_label(module);
    const QString tool_label = tool ? qtext(*tool) : name;
    ui.tool_banner_title->setText(tool_label);
    ui.tool_banner->show();

    const bool advanced = ui.advanced_tools->isChecked();
    try {
        const ToolPlan plan =
            plan_tool(ui.live_editor->toPlainText().toStdString(), module, project_dir.toStdString(),
                      catalog(), std::nullopt, selected_file_names());
        pending_tool_description = qtext(plan.description);
        pending_tool_summary = qtext(staged_tool_summary(module, plan.changed));
        ui.tool_banner_note->setText(advanced ? pending_tool_description : pending_tool_summary);

        // The form shows the step the tool would write, when the planned
        // script holds exactly one step of that module.
        const BatchImport planned = parse_batch(plan.source, script_modules());
        const std::string wanted = text::ascii_lower(module);
        const CommandSpec* step = nullptr;
        int found = 0;
        for (const CommandSpec& command : planned.commands) {
            if (text::ascii_lower(command.module) != wanted || page_anchor(command)) continue;
            step = &command;
            ++found;
        }
        if (found == 1) {
            load_args(step->args);
            restoring = true;
            ui.stdin_field->setText(qtext(step->stdin_path));
            ui.inline_input->setPlainText(step->stdin_text ? qtext(*step->stdin_text) : QString());
            ui.output->setText(qtext(step->stdout_path));
            ui.append->setChecked(step->append);
            restoring = false;
            update_command();
        }

        tool_form_baseline = spec_dict(spec());
        tool_options_dirty = false;
        if (!advanced) {
            ui.editor_tabs->setCurrentWidget(ui.live_tab);
            editor_tab_changed(ui.editor_tabs->currentIndex());
        }
    } catch (const Error& refused) {
        // Value errors are the planner's "needs a choice"; a file error (an
        // unreadable catalog) is shown the same way rather than lost.
        pending_tool_description.clear();
        pending_tool_summary.clear();
        tool_form_baseline = spec_dict(spec());
        tool_options_dirty = false;
        ui.tool_banner_title->setText(tool_label + QStringLiteral(" needs a choice"));
        ui.tool_banner_note->setText(qtext(refused.what()));
        show_advanced_options();
    }
}

void Mapstead::clear_pending_tool(bool /*checked*/) {
    pending_tool.reset();
    tool_form_baseline.reset();
    tool_options_dirty = false;
    pending_tool_description.clear();
    pending_tool_summary.clear();
    // Loading a project may withdraw a tool before the banner is built.
    if (ui.tool_banner) ui.tool_banner->hide();
}

const ModuleSet& Mapstead::script_modules() {
    if (script_module_count != commands.size()) {
        script_module_set.clear();
        for (const auto& [name, entry] : commands) script_module_set.insert(text::ascii_lower(name));
        script_module_set.insert("psconvert");
        script_module_count = commands.size();
    }
    return script_module_set;
}

std::vector<std::string> Mapstead::selected_file_names() const {
    std::vector<std::string> names;
    for (int row = 0; row < ui.files->count(); ++row) {
        const QListWidgetItem* item = ui.files->item(row);
        if (item->isSelected()) names.push_back(item->text().toStdString());
    }
    return names;
}

}  // namespace mapstead
