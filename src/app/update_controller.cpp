#include "app/update_controller.hpp"

#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "app/dialogs.hpp"
#include "app/mapstead.hpp"
#include "system/running_app.hpp"

namespace mapstead {
namespace {

// Host of the release origin, fixed at build time.
constexpr auto RELEASE_HOST = "gmt-mapstead.org";

}  // namespace

UpdateController::UpdateController(Mapstead* owner) : QObject(owner), window(owner) {
    button = new QPushButton(QStringLiteral("Check for updates"));
    button->setObjectName(QStringLiteral("updateButton"));
    button->setStyleSheet(QStringLiteral("padding:3px 9px; font-size:11px;"));
    button->setToolTip(QStringLiteral("GMT Mapstead ") + QStringLiteral(MAPSTEAD_VERSION));
    button->hide();
    connect(button, &QPushButton::clicked, this, [this] { open_or_check(); });
    window->statusBar()->addPermanentWidget(button);

    startup_timer = new QTimer(this);
    startup_timer->setSingleShot(true);
    connect(startup_timer, &QTimer::timeout, this, [this] { check_automatically(); });
}

void UpdateController::schedule_startup() {
    if (can_self_update() && !closed)
        startup_timer->start(1500);
}

void UpdateController::check_automatically() {
    check(false);
}

void UpdateController::open_or_check() {
    // A known release would open the update dialog here; the release check
    // is not built yet, so no release is ever known.
    check(true);
}

void UpdateController::check(bool manual_request) {
    if (closed || downloading)
        return;
    if (!can_self_update()) {
        if (manual_request)
            dialogs().information(
                window, QStringLiteral("Application updates"),
                QStringLiteral("Automatic updates are available in the installed Windows "
                               "application. Get the latest installer at ") +
                    QString::fromLatin1(RELEASE_HOST) + QStringLiteral("."));
        return;
    }
    manual = manual || manual_request;
    // Pending: the release check of the installed build is not built yet;
    // nothing is checked and nothing is reported.
}

void UpdateController::shutdown() {
    closed = true;
    startup_timer->stop();
}

}  // namespace mapstead
