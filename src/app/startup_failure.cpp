#include "app/startup_failure.hpp"

#include <QGuiApplication>
#include <cstdio>

#include "app/dialogs.hpp"

namespace mapstead {

bool platform_shows_windows(const QString& platform_name) {
    return platform_name != QLatin1String("offscreen") && platform_name != QLatin1String("minimal");
}

int report_startup_failure(const QString& message) {
    // Standard error first: a headless run, or a user at a terminal, reads it
    // there; a box that nobody can see would keep the program waiting.
    std::fprintf(stderr, "GMT Mapstead could not start: %s\n", message.toLocal8Bit().constData());
    if (QGuiApplication::instance() != nullptr && platform_shows_windows(QGuiApplication::platformName())) {
        dialogs().warning(nullptr, QStringLiteral("GMT Mapstead"), message);
    }
    return 1;
}

}  // namespace mapstead
