// The command reference: the sidebar's tree of GMT tools, the option form in
// which one command is composed, its Reference text, the starting templates,
// copying the command and opening its online manual.
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/desktop.hpp"
#include "app/mapstead.hpp"
#include "app/option_row.hpp"
#include "app/tool_tree.hpp"
#include "app/widgets.hpp"
#include "core/command_form.hpp"
#include "core/text.hpp"
#include "system/qt_text.hpp"

namespace mapstead {
namespace {

// The trimmed text of a one-line field, trimmed by the same white-space rule
// as the map script reader.
std::string field_text(const QLineEdit* field) {
    // Used for the standard input and output paths, so spaces around a typed path do not become
    // part of the file name.
    return std::string(text::strip(field->text().toStdString()));
}

const QColor CATEGORY_COLOUR(0x81, 0x92, 0x9d);

}  // namespace

// Rebuilds the tree from commands. Each command row keeps its bare name in Qt::UserRole, its tool
// label in LABEL_ROLE and a lower-case search text in SEARCH_ROLE; filter_commands and
// select_command read these roles, not the shown text, which filter_commands rewrites per mode.
void Mapstead::populate_commands() {
    ui.tree->clear();

    // Sorted by (category, name) in character code order, so upper-case
    // initials come first; UTF-8 byte order is code point order.
    std::vector<const CommandEntry*> entries;
    entries.reserve(commands.size());
    std::size_t option_entries = 0;
    for (const auto& [name, entry] : commands) {
        entries.push_back(&entry);
        option_entries += entry.options.size();
    }
    std::stable_sort(entries.begin(), entries.end(), [](const CommandEntry* a, const CommandEntry* b) {
        return std::tie(a->category, a->name) < std::tie(b->category, b->name);
    });

    // The grouping below depends on that sort: a new category item opens whenever the category
    // text differs from the last one, so unsorted entries would repeat a heading.
    QList<QTreeWidgetItem*> categories;
    QTreeWidgetItem* category = nullptr;
    for (const CommandEntry* entry : entries) {
        const QString category_text = qtext(entry->category);
        if (category == nullptr || category->text(0) != category_text) {
            category = new QTreeWidgetItem(QStringList{category_text});
            // Enabled but not selectable, so a category never becomes current; command_selected
            // also ignores rows with no stored name.
            category->setFlags(Qt::ItemIsEnabled);
            category->setForeground(0, CATEGORY_COLOUR);
            categories.push_back(category);
        }
        const QString name = qtext(entry->name);
        const std::optional<std::string_view> tool = map_tool_label(entry->name);
        const QString tool_label = tool ? qtext(*tool) : QString();
        auto* row = new QTreeWidgetItem(category);
        // With a tool label L and command name N the row reads "L · N"; without a label it is just
        // N.
        row->setText(0, tool ? tool_label + QStringLiteral(" · ") + name : name);
        row->setData(0, Qt::UserRole, name);
        row->setData(0, ToolTree::LABEL_ROLE, tool_label);
        // The filter's haystack is built once here rather than on every
        // keystroke.
        const QStringList words{name, tool_label, qtext(entry->title), qtext(entry->description),
                                category_text};
        row->setData(0, ToolTree::SEARCH_ROLE, words.join(QLatin1Char(' ')).toLower());
        row->setToolTip(
            0, name + QLatin1Char('\n') + qtext(entry->has_title ? entry->title : entry->description));
    }
    ui.tree->addTopLevelItems(categories);
    ui.tree->expandAll();

    // The count line gets the number of commands and the total of their options.
    ui.command_count->setText(qtext(tool_count_line(commands.size(), option_entries)));
    // Re-applies the current search so a rebuild keeps the user's filter and the mode's labels.
    filter_commands(ui.search->text());
}

// In map-tools mode only rows with a tool label can match, and they show the label alone; in
// advanced mode every row can match. An empty search matches every eligible row, since any text
// contains the empty string. A category hides when none of its rows match.
void Mapstead::filter_commands(const QString& text) {
    const QString needle = text.trimmed().toLower();
    const bool advanced = ui.advanced_tools->isChecked();
    for (int c = 0; c < ui.tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = ui.tree->topLevelItem(c);
        bool any = false;
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem* row = category->child(r);
            const QString name = row->data(0, Qt::UserRole).toString();
            const QString tool_label = row->data(0, ToolTree::LABEL_ROLE).toString();
            const bool tool = !tool_label.isEmpty();
            // setText and setHidden only when something changes: each change
            // makes the view lay its rows out again.
            const QString shown = !tool      ? name
                                  : advanced ? tool_label + QStringLiteral(" · ") + name
                                             : tool_label;
            if (row->text(0) != shown) row->setText(0, shown);
            const bool match =
                (advanced || tool) && row->data(0, ToolTree::SEARCH_ROLE).toString().contains(needle);
            // isHidden() equal to match means the row's state is wrong: hidden though it matches,
            // or shown though it does not.
            if (row->isHidden() == match) row->setHidden(!match);
            any = any || match;
        }
        if (category->isHidden() == any) category->setHidden(!any);
    }
}

// Clears the pending tool first, even when no row carries the name, and stops at the first row
// whose stored name matches.
void Mapstead::select_command(const QString& name) {
    clear_pending_tool();
    for (int c = 0; c < ui.tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = ui.tree->topLevelItem(c);
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem* row = category->child(r);
            if (row->data(0, Qt::UserRole).toString() != name) continue;
            // The current row made current again emits nothing, so its form
            // is not reloaded.
            ui.tree->setCurrentItem(row);
            ui.tree->scrollToItem(row);
            return;
        }
    }
}

// Ignores a null item, category rows and names absent from commands. restoring stays true while
// fields are cleared and rows rebuilt, so their change signals do not recompose the command;
// update_command runs once at the end.
void Mapstead::command_selected(QTreeWidgetItem* item, QTreeWidgetItem* /*previous*/) {
    if (item == nullptr) return;
    const QString name = item->data(0, Qt::UserRole).toString();
    if (name.isEmpty()) return;
    const auto found = commands.find(name.toStdString());
    if (found == commands.end()) return;

    current = found->second;
    clear_pending_tool();
    restoring = true;

    ui.command_title->setText(name);
    // The title, or when it is empty the first 220 characters of the description.
    const QString summary =
        current->title.empty() ? qtext(current->description).left(220) : qtext(current->title);
    ui.description->setText(summary);
    ui.description->setVisible(!summary.isEmpty());

    ui.inputs->clear();
    ui.extra->clear();
    ui.stdin_field->clear();
    ui.inline_input->clear();
    ui.output->clear();
    ui.append->setChecked(false);
    ui.option_search->clear();

    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 5, 0);
    // rows holds pointers into the old panel, which setWidget below deletes, so it is emptied
    // first.
    rows.clear();
    rows.reserve(current->options.size());
    for (const OptionEntry& option : current->options) {
        auto* row = new OptionRow(option, panel);
        connect(row, &OptionRow::changed, this, [this] { update_command(); });
        layout->addWidget(row);
        rows.push_back(row);
    }
    // A tool without options gets a note instead of an empty form.
    if (rows.empty()) {
        layout->addWidget(label(
            QStringLiteral("This tool uses positional arguments. See Reference for its complete syntax."),
            QStringLiteral("muted"), true));
    }
    layout->addStretch();
    // The scroll area deletes the previous panel, and with it the old rows.
    ui.option_scroll->setWidget(panel);

    ui.manual->setPlainText(name + QStringLiteral(" — GMT 4.5.18\n\n") + qtext(current->synopsis) +
                            QStringLiteral("\n\n") + qtext(current->documentation));

    restoring = false;
    update_command();
    // On the script tab editor_tab_changed shows the project name and hides the description,
    // replacing the title and summary set above.
    if (ui.editor_tabs->currentWidget() == ui.live_tab) editor_tab_changed(ui.editor_tabs->currentIndex());
}

void Mapstead::filter_options(const QString& text) {
    const QString needle = text.trimmed().toLower();
    for (OptionRow* row : rows) row->setHidden(!needle.isEmpty() && !row->matches(needle));
}

// Arguments come in a fixed order: tokens of the inputs box, then each checked option's argument
// in option order, then tokens of the extra box. stdin_text stays unset when the inline box is
// empty.
CommandSpec Mapstead::spec() const {
    CommandSpec command;
    command.module = current ? current->name : std::string();
    command.args = field_tokens(ui.inputs->toPlainText().toStdString());
    // Hidden rows (filtered out) count like visible ones.
    for (const OptionRow* row : rows) {
        if (row->enabled->isChecked()) command.args.push_back(row->argument());
    }
    for (std::string& token : field_tokens(ui.extra->toPlainText().toStdString()))
        command.args.push_back(std::move(token));
    command.stdin_path = field_text(ui.stdin_field);
    command.stdout_path = field_text(ui.output);
    command.append = ui.append->isChecked();
    const QString inline_text = ui.inline_input->toPlainText();
    if (!inline_text.isEmpty()) command.stdin_text = inline_text.toStdString();
    return command;
}

ordered_json Mapstead::spec_dict(const CommandSpec& spec) { return spec.to_record(); }

void Mapstead::update_command() {
    if (restoring || ui.command_preview == nullptr) return;
    const CommandSpec composed = spec();
    ui.command_preview->setPlainText(display_command(composed));
    // The dirty check runs only while a saved tool is pending and has a baseline record to compare
    // with.
    if (!pending_tool || !tool_form_baseline) return;
    tool_options_dirty = spec_dict(composed) != *tool_form_baseline;
    if (tool_options_dirty) {
        ui.tool_banner_note->setText(QStringLiteral("Edited settings. Save to apply."));
    } else if (!pending_tool_description.isEmpty()) {
        ui.tool_banner_note->setText(ui.advanced_tools->isChecked() ? pending_tool_description
                                                                    : pending_tool_summary);
    }
}

// Every row is reset, then place_arguments matches args against the row flags; values[i] belongs
// to rows[i] because flags were gathered in row order. Tokens left unplaced go to the extra box
// one per line.
void Mapstead::load_args(const std::vector<std::string>& args) {
    restoring = true;
    ui.inputs->clear();
    ui.extra->clear();
    std::vector<std::string> flags;
    flags.reserve(rows.size());
    for (OptionRow* row : rows) {
        row->enabled->setChecked(false);
        row->value->clear();
        flags.push_back(row->option.flag);
    }
    const ArgumentPlacement placed = place_arguments(flags, args);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!placed.values[i]) continue;
        rows[i]->enabled->setChecked(true);
        rows[i]->value->setText(qtext(*placed.values[i]));
    }
    QStringList kept;
    for (const std::string& token : placed.kept) kept << qtext(token);
    ui.extra->setPlainText(kept.join(QLatin1Char('\n')));
    restoring = false;
    update_command();
}

// Does nothing for an unknown template or one whose module is not loaded. select_command comes
// first so the tree points at the template's module before load_args fills the option rows.
void Mapstead::apply_template(const QString& name) {
    const CommandTemplate* chosen = find_template(name.toStdString());
    if (chosen == nullptr || !commands.contains(std::string(chosen->module))) return;
    select_command(qtext(chosen->module));
    load_args(std::vector<std::string>(chosen->args.begin(), chosen->args.end()));
    ui.output->setText(qtext(chosen->output));
    ui.editor_tabs->setCurrentWidget(ui.options_tab);
    statusBar()->showMessage(QStringLiteral("Template loaded"), 5000);
}

void Mapstead::show_advanced_options() {
    set_advanced_tools(true);
    ui.editor_tabs->setCurrentWidget(ui.options_tab);
}

// Does nothing before a command is chosen; the address depends on whether the engine runs modern
// mode.
void Mapstead::open_manual() {
    if (!current) return;
    open_address(QUrl(qtext(manual_address(*current, engine.modern()))),
                 QStringLiteral("the manual of %1").arg(qtext(current->name)));
}

void Mapstead::open_address(const QUrl& address, const QString& what) {
    // On failure the status bar names what could not be opened and its address; the message has no
    // timeout, so it stays until another replaces it.
    if (desktop().open_url(address)) return;
    statusBar()->showMessage(QStringLiteral("Could not open %1: no program on this computer opens %2")
                                 .arg(what, address.toDisplayString()));
}

void Mapstead::copy_command() {
    // Copies the preview text exactly as shown, not a fresh composition from the form.
    QGuiApplication::clipboard()->setText(ui.command_preview->toPlainText());
    statusBar()->showMessage(QStringLiteral("Command copied"));
}

}  // namespace mapstead
