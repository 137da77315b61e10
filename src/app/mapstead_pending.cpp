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
// import_map_script_file returns the batch reader's result and arrives with
// the import feature.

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

// --------------------------------------------------------------- layers panel

void Mapstead::toggle_layers(bool) {
    // Pending: the layers panel is not built yet; the toggle changes nothing.
}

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
    QMainWindow::closeEvent(event);
}

}  // namespace mapstead
