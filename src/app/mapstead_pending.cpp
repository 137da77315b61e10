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
#include "app/layers_panel.hpp"
#include "app/mapstead.hpp"

namespace mapstead {
// import_map_script_file returns the batch reader's result and arrives with
// the import feature.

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

// ------------------------------------------------ project files, script import

void Mapstead::choose_files() {
    // Pending: project file import is not built yet; no dialog opens.
}

void Mapstead::import_files(const QStringList&) {
    // Pending: project file import is not built yet; nothing is copied.
}

void Mapstead::refresh_files() {
    // Pending: the project file list is not built yet; the list stays empty.
}

void Mapstead::use_selected_files() {
    // Pending: project files are not built yet.
}

void Mapstead::file_double_clicked(QListWidgetItem*) {
    // Pending: project files are not built yet; nothing is opened.
}

QString Mapstead::read_script_file(const QString&) {
    // Pending: script import is not built yet; no text is read.
    return {};
}

void Mapstead::choose_map_script() {
    // Pending: script import is not built yet; no dialog opens.
}

void Mapstead::choose_stdin() {
    // Pending: the command form's file pickers are not built yet.
}

void Mapstead::choose_output() {
    // Pending: the command form's file pickers are not built yet.
}

void Mapstead::open_project() {
    // Pending: project switching is not built yet; the project stays open.
}

void Mapstead::import_batch_dialog() {
    // Pending: the workflow import dialog is not built yet.
}

void Mapstead::open_output() {
    // Pending: opening outputs is not built yet.
}

void Mapstead::open_folder() {
    // Pending: opening the project folder is not built yet.
}

// ------------------------------------------- workspace, settings and runtime

// ---------------------------------------------------------- quick start guide

void Mapstead::show_quick_start() {
    // Pending: the quick start guide is not built yet.
}

void Mapstead::show_map_script() {
    // Pending: the quick start guide is not built yet.
}

void Mapstead::find_sample_title() {
    // Pending: the quick start guide is not built yet.
}

void Mapstead::open_quick_start_sample() {
    // Pending: the quick start guide is not built yet; no sample is opened.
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
    if (layers_panel) layers_panel->shutdown();
    QMainWindow::closeEvent(event);
}

}  // namespace mapstead
