// The main window's part of "Update & restart": whether the map is quiet
// enough to close for an update, saving the map script with a backup before
// it does, and starting the installer hand-off at the end of the close.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <chrono>
#include <exception>

#include "app/dialogs.hpp"
#include "app/mapstead.hpp"
#include "app/update_controller.hpp"
#include "core/errors.hpp"
#include "system/script_backup.hpp"

namespace mapstead {

namespace {

bool running(const QProcess* process) {
    return process != nullptr && process->state() != QProcess::NotRunning;
}

}  // namespace

bool Mapstead::ready_for_update() {
    const bool map_busy = run->busy() || run_waiting_for_engine.has_value() ||
                          pending_live_source.has_value() || running(preview_process);
    if (map_busy) {
        error(QStringLiteral("Wait for your map to finish updating, then choose Update & restart."));
        return false;
    }
    if (pending_tool) {
        error(
            QStringLiteral("Apply your selected tool with Save & update map, or cancel the tool, before "
                           "installing the update. Your selection has been kept."));
        return false;
    }
    return true;
}

bool Mapstead::prepare_for_update() {
    if (!ready_for_update()) return false;
    if (ui.live_editor == nullptr) return true;
    const QString text = ui.live_editor->toPlainText();
    if (text == script_saved_text) return true;

    const auto answer = dialogs().question(
        this, QStringLiteral("Save map edits"),
        QStringLiteral("Save your map script before updating? Your current map preview will be kept."),
        QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Save);
    if (answer != QMessageBox::Save) return false;

    try {
        // The script as it was stays beside the new one, in case the update
        // is followed by regret.
        if (QFileInfo::exists(script_path)) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
            const QDateTime when = QDateTime::fromSecsSinceEpoch(micros / 1000000);
            back_up_script(script_path, when, static_cast<int>(micros % 1000000));
        }
        replace_script_atomically(script_path, text);
    } catch (const std::exception&) {
        error(
            QStringLiteral("Your map edits couldn’t be saved. The application will stay open so you can "
                           "save them before updating."));
        return false;
    }
    // Saved, not drawn: the window is about to close.
    script_saved_text = text;
    batch_source = text;
    script_edited();
    return true;
}

bool Mapstead::hand_off_update(const UpdateInstall& install, bool workspace_saved) {
    if (!workspace_saved) {
        error(
            QStringLiteral("Your project settings couldn’t be saved. GMT Mapstead will stay open so you can "
                           "save your work before updating."));
        return false;
    }
    try {
        if (updater == nullptr || !updater->setup.launch) throw UpdateError("No way to start the updater.");
        updater->setup.launch(install.installer, install.release);
    } catch (const std::exception&) {
        error(QStringLiteral(
            "The update couldn’t be started. GMT Mapstead will stay open. Please try updating again."));
        return false;
    }
    return true;
}

bool Mapstead::close_for_update(const UpdateInstall& install) {
    update_install = std::make_shared<UpdateInstall>(install);
    if (close()) return true;
    update_install.reset();
    return false;
}

}  // namespace mapstead
