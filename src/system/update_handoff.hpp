#pragma once
// The hand-off of a verified installer to Windows PowerShell: a job folder
// in the update cache with the helper script and the job file, then a
// windowless helper process that waits for this application to exit,
// checks the installer once more, installs it and starts the application
// again. The application neither waits for the helper nor tracks it.
//
// For the window: after the user's work is saved, call
//   launch_update(installer_path, release);
// on the user-interface thread and close the window only when it returned
// normally. It throws UpdateError (with everything still running) when it
// cannot start the helper. It never closes the application itself.
//
// can_self_update() and register_running_app() are in system/running_app.hpp.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "core/release.hpp"

namespace mapstead {

// Starts the helper for the verified installer at `installer` (a path in
// update_cache()). Returns the job folder it wrote.
QString launch_update(const QString& installer, const Release& release);

namespace detail {

// The first 24 lower-case hexadecimal digits of the SHA-256 digest of the
// installation folder's path after full Unicode case folding, as UTF-8: the
// same folder in another letter case has the same key.
std::string install_key(const QString& install_dir);

// The creation time of this process in 100-ns ticks since 1 January of the
// year 1 (UTC), as PowerShell reads process start times; 0 outside Windows.
// Throws FileError "Could not identify the running application" when Windows
// cannot tell.
std::int64_t parent_start_ticks();

// Everything launch_update reads from the machine, explicit for tests.
struct HandoffSetup {
    std::string origin{ORIGIN};
    std::string application_version{APPLICATION_VERSION};
    bool can_self_update = false;
    QString application_root;  // the folder of the installed executable
    QString cache;             // the update cache
    QString system_root;       // the Windows folder
    std::int64_t parent_pid = 0;
    std::function<std::int64_t()> parent_start_ticks;
    // Windows compares paths without regard to letter case.
    bool case_insensitive_paths = false;
    // Starts the helper: program, arguments, working folder.
    std::function<void(const QString&, const QStringList&, const QString&)> spawn;
};

// The setup of this process.
HandoffSetup current_handoff_setup();

QString launch_update(const QString& installer, const Release& release, const HandoffSetup& setup);

// Starts the helper process: windowless, in a new process group, standard
// streams on the null device, with the update cache as working folder.
// Windows only; elsewhere it throws FileError.
void spawn_helper(const QString& program, const QStringList& arguments, const QString& working_folder);

}  // namespace detail
}  // namespace mapstead
