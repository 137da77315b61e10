// Operations of the main window whose feature files have not landed yet.
//
// The window's controls are already connected to these names. Each body here
// does nothing (or returns an empty value) and says so; none of them performs
// its feature's work. When a feature file takes over an operation, move the
// function there and delete it from this file.
//
// The few bodies marked "real" below are small pieces that start-up needs now;
// they move with their feature file like the others.
#include <QCloseEvent>
#include <QDir>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QString>

#include "app/dialogs.hpp"
#include "app/mapstead.hpp"

namespace mapstead {

// ----------------------------------------------------------- map tool staging

void Mapstead::tool_clicked(QTreeWidgetItem*, int) {
    // Pending: map tool staging is not built yet; nothing is staged.
}

void Mapstead::tool_navigated(QTreeWidgetItem*) {
    // Pending: map tool staging is not built yet; nothing is staged.
}

void Mapstead::stage_tool_name(const QString&) {
    // Pending: map tool staging is not built yet; nothing is staged.
}

void Mapstead::stage_tool(const QString&) {
    // Pending: map tool staging is not built yet; nothing is staged.
}

// --------------------------------------------- command reference, option forms

void Mapstead::populate_commands() {
    // Pending: the command reference is not built yet; the tree stays empty
    // and the count line keeps "Loading command reference".
}

void Mapstead::filter_commands(const QString&) {
    // Pending: the command reference is not built yet; nothing is filtered.
}

void Mapstead::select_command(const QString&) {
    // Pending: the command reference is not built yet; nothing is selected.
}

void Mapstead::command_selected(QTreeWidgetItem*, QTreeWidgetItem*) {
    // Pending: the command reference is not built yet; the form is not loaded.
}

void Mapstead::filter_options(const QString&) {
    // Pending: the command reference is not built yet.
}

CommandSpec Mapstead::spec() const {
    // Pending: the command reference is not built yet; an empty command.
    return {};
}

ordered_json Mapstead::spec_dict(const CommandSpec& spec) {
    // Pending: the command reference is not built yet; an empty record.
    (void)spec;
    return ordered_json::object();
}

void Mapstead::update_command() {
    // Pending: the command reference is not built yet; the preview stays empty.
}

void Mapstead::load_args(const std::vector<std::string>&) {
    // Pending: the command reference is not built yet; nothing is loaded.
}

void Mapstead::apply_template(const QString&) {
    // Pending: the command reference is not built yet; no template is loaded.
}

void Mapstead::show_advanced_options() {
    // Pending: the command reference is not built yet.
}

void Mapstead::open_manual() {
    // Pending: the command reference is not built yet; no page is opened.
}

void Mapstead::copy_command() {
    // Pending: the command reference is not built yet; nothing is copied.
}

// ------------------------------------------------------------------ workflows

void Mapstead::add_workflow() {
    // Pending: workflows are not built yet; nothing is added.
}

void Mapstead::refresh_workflow() {
    // Pending: workflows are not built yet; the list stays empty.
}

void Mapstead::ensure_workflow_commands() {
    // Pending: workflows are not built yet.
}

void Mapstead::replace_workflow_step() {
    // Pending: workflows are not built yet; nothing is replaced.
}

void Mapstead::remove_workflow() {
    // Pending: workflows are not built yet; nothing is removed.
}

void Mapstead::move_workflow_up() {
    // Pending: workflows are not built yet; nothing moves.
}

void Mapstead::load_spec(ordered_json&) {
    // Pending: workflows are not built yet; nothing is loaded.
}

void Mapstead::load_workflow_item(QListWidgetItem*) {
    // Pending: workflows are not built yet.
}

void Mapstead::export_workflow() {
    // Pending: workflows are not built yet; nothing is exported.
}

// ------------------------------------------- workspace, settings and runtime

// --------------------------------------------------------------- layers panel

void Mapstead::toggle_layers(bool) {
    // Pending: the layers panel is not built yet; the toggle changes nothing.
}

// ---------------------------------------------------------- update hand-off

bool Mapstead::ready_for_update() {
    // Pending: the update hand-off is not built yet; an update may not proceed.
    return false;
}

bool Mapstead::prepare_for_update() {
    // Pending: the update hand-off is not built yet; an update may not proceed.
    return false;
}

void Mapstead::closeEvent(QCloseEvent* event) {
    // Pending: closing does not yet stop a run or save the project; the
    // window simply closes.
    QMainWindow::closeEvent(event);
}

}  // namespace mapstead
