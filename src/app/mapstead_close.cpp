// Closing the window, and the question that keeps unsaved map script edits
// from being lost: asked before the window closes, and by anything else that
// would replace the editor's text (switching the project, opening the sample).
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <utility>

#include "app/dialogs.hpp"
#include "app/layers_panel.hpp"
#include "app/mapstead.hpp"
#include "app/update_controller.hpp"
#include "core/errors.hpp"
#include "system/qt_text.hpp"
#include "system/workspace_files.hpp"

namespace mapstead {

namespace {

// A run is given this long to end after "Stop" before the window closes
// anyway; a render is given less, since only a picture is lost.
constexpr int STOP_WAIT_MS = 2000;
constexpr int RENDER_KILL_WAIT_MS = 1000;

bool running(const QProcess* process) {
    return process != nullptr && process->state() != QProcess::NotRunning;
}

}  // namespace

bool Mapstead::settle_unsaved_script() {
    if (ui.live_editor == nullptr) return true;
    const QString text = ui.live_editor->toPlainText();
    if (text == script_saved_text) return true;

    const auto answer = dialogs().question(
        this, QStringLiteral("Unsaved map script"), QStringLiteral("Save changes to the map script?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;  // Cancel, or the box was closed

    // Only written, not run: the user is leaving, not redrawing.
    try {
        write_map_script(script_path, text);
    } catch (const Error& failure) {
        // The text is still in the editor; the caller stops so nothing is lost.
        error(qtext(failure.what()));
        return false;
    }
    script_saved_text = text;
    script_edited();
    return true;
}

void Mapstead::closeEvent(QCloseEvent* event) {
    // 1.-2. A pending update: take it, and let the update hand-off decide
    // whether the window may close (it saves the script with a backup itself).
    const std::shared_ptr<UpdateInstall> install = std::exchange(update_install, nullptr);
    if (install) {
        if (!prepare_for_update()) {
            event->ignore();
            return;
        }
    } else if (!settle_unsaved_script()) {
        // Asked first, so that Cancel leaves everything as it was, a running
        // command included.
        event->ignore();
        return;
    }

    // 3. A running GMT command is stopped only when the user agrees.
    if (run->step_running()) {
        const auto answer = dialogs().question(this, QStringLiteral("Command running"),
                                               QStringLiteral("Stop the running command and close?"),
                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        stop_run();
        // The finished signal arrives inside the wait, so the stopped step
        // is in the history before the project is saved below.
        run->wait_for_step(STOP_WAIT_MS);
    }

    // 4. Nothing more starts: not the rest of the run, not a queued save.
    run->abandon();
    pending_live_source.reset();

    // 5. A render in progress is of no use any more.
    if (running(preview_process)) {
        preview_process->kill();
        preview_process->waitForFinished(RENDER_KILL_WAIT_MS);
    }

    // 6. Silent: a project file that cannot be written must not keep the
    // user from closing; it matters only when an update waits.
    const bool saved = save_workspace(false, true);

    // 7. Update hand-off: a failed save keeps the window open, and so does
    // an installer that could not be started.
    if (install && !hand_off_update(*install, saved)) {
        event->ignore();
        return;
    }

    // 8. The controller stops its workers and the layers panel its timers.
    if (updater != nullptr) updater->shutdown();
    if (ui.layers_panel != nullptr) ui.layers_panel->shutdown();
    event->accept();
}

}  // namespace mapstead
