#pragma once
// Whether this copy may update itself, and the mark by which the installer
// recognises that a copy is running.
#include <QString>

namespace mapstead {

// True exactly for the installed Windows application: packaged layout, and
// the application folder holds the uninstaller "unins000.exe".
bool can_self_update();

// Holds the named mutex "GMTMapsteadRunning" for the life of the process.
// False on other platforms and outside the packaged application; true once
// held (a second call creates nothing new). Throws UpdateError with "Could
// not protect this running window from being updated." when the mutex cannot
// be created.
bool register_running_app();

namespace detail {

// The rule of can_self_update with every input explicit.
bool can_self_update(bool windows, bool packaged, const QString& application_root);

}  // namespace detail
}  // namespace mapstead
