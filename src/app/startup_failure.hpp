#pragma once
// What the program does when it cannot start: say why and end with status 1.
#include <QString>

namespace mapstead {

// Writes `message` to standard error and, where windows can be shown, in
// the warning box titled "GMT Mapstead". Returns the exit status, 1.
int report_startup_failure(const QString& message);

// Whether the running Qt platform shows windows to a person: the offscreen
// and minimal platforms of headless runs do not.
bool platform_shows_windows(const QString& platform_name);

}  // namespace mapstead
