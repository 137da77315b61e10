#include "system/running_app.hpp"

#include <QDir>
#include <QFileInfo>

#include "core/update_errors.hpp"
#include "system/paths.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace mapstead {
namespace {

#ifdef _WIN32
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

bool packaged() { return detail::current_location().layout == Layout::packaged; }

}  // namespace

bool detail::can_self_update(bool windows, bool packaged, const QString& application_root) {
    return windows && packaged &&
           QFileInfo(QDir(application_root).filePath(QStringLiteral("unins000.exe"))).isFile();
}

bool can_self_update() { return detail::can_self_update(WINDOWS, packaged(), application_root()); }

bool register_running_app() {
#ifdef _WIN32
    if (!packaged()) return false;
    // Kept for the life of the process and never closed: the system drops it
    // when the process ends, which is what the installer watches for.
    static HANDLE running = nullptr;
    if (running != nullptr) return true;
    running = CreateMutexW(nullptr, FALSE, L"GMTMapsteadRunning");
    if (running == nullptr) throw UpdateError("Could not protect this running window from being updated.");
    return true;
#else
    return false;
#endif
}

}  // namespace mapstead
