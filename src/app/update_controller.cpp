#include "app/update_controller.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/dialogs.hpp"
#include "app/mapstead.hpp"
#include "system/qt_text.hpp"
#include "system/running_app.hpp"
#include "system/update_download.hpp"
#include "system/update_handoff.hpp"

namespace mapstead {
namespace {

const QString TITLE = QStringLiteral("Application updates");
const QString CHECK_TEXT = QStringLiteral("Check for updates");

QString application_version() { return qtext(APPLICATION_VERSION); }

QString available_text(const Release& release) {
    return QStringLiteral("Update available · ") + qtext(release.version);
}

// The failure's own text only tells the slot that something failed; the
// user sees the controller's fixed texts.
QString failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        const QString text = qtext(error.what());
        return text.isEmpty() ? QStringLiteral("failed") : text;
    } catch (...) {
        return QStringLiteral("failed");
    }
}

std::atomic<int> workers{0};

}  // namespace

UpdateSetup UpdateSetup::product() {
    UpdateSetup setup;
    setup.installed = can_self_update();
    setup.site = detail::product_site();
    setup.cache = update_cache();
    setup.launch = [](const QString& installer, const Release& release) {
        launch_update(installer, release);
    };
    return setup;
}

// ---------------------------------------------------------------- dialog

UpdateDialog::UpdateDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Update GMT Mapstead"));
    setMinimumWidth(390);
    setModal(false);

    heading = new QLabel;
    heading->setObjectName(QStringLiteral("updateHeading"));
    heading->setStyleSheet(QStringLiteral("font-size:17px;font-weight:600;"));
    description = new QLabel(QStringLiteral(
        "Your maps and settings will be kept. The application will reopen when the update is installed."));
    description->setWordWrap(true);
    bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("updateProgress"));
    bar->setRange(0, 100);
    bar->hide();
    message = new QLabel;
    message->setObjectName(QStringLiteral("updateMessage"));
    message->setWordWrap(true);

    later_button = new QPushButton(QStringLiteral("Later"));
    later_button->setObjectName(QStringLiteral("updateLater"));
    later_button->setAutoDefault(false);
    // A single ampersand would mark a keyboard shortcut.
    install_button = new QPushButton(QStringLiteral("Update && restart"));
    install_button->setObjectName(QStringLiteral("primary"));
    install_button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(later_button);
    buttons->addWidget(install_button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(description);
    layout->addWidget(bar);
    layout->addWidget(message);
    layout->addLayout(buttons);
}

// ------------------------------------------------------------ controller

UpdateController::UpdateController(Mapstead* owner)
    : QObject(owner), window(owner), setup(UpdateSetup::product()) {
    button = new QPushButton(CHECK_TEXT);
    button->setObjectName(QStringLiteral("updateButton"));
    button->setStyleSheet(QStringLiteral("padding:3px 9px; font-size:11px;"));
    button->setToolTip(QStringLiteral("GMT Mapstead ") + application_version());
    button->hide();
    connect(button, &QPushButton::clicked, this, [this] { open_or_check(); });
    window->statusBar()->addPermanentWidget(button);

    startup_timer = new QTimer(this);
    startup_timer->setSingleShot(true);
    connect(startup_timer, &QTimer::timeout, this, [this] { check_automatically(); });

    // Deleted on the user-interface thread whoever lets go of it last: this
    // controller, or a worker that outlived it.
    _signals = std::shared_ptr<UpdateResults>(new UpdateResults,
                                              [](UpdateResults* results) { results->deleteLater(); });
    connect(_signals.get(), &UpdateResults::checked, this, &UpdateController::_checked, Qt::QueuedConnection);
    connect(_signals.get(), &UpdateResults::downloaded, this, &UpdateController::_downloaded,
            Qt::QueuedConnection);
    connect(_signals.get(), &UpdateResults::progress, this, &UpdateController::_progress,
            Qt::QueuedConnection);
}

UpdateController::~UpdateController() {
    // A worker still running keeps the result object; it must reach nobody.
    if (_signals) _signals->disconnect(this);
    if (_cancel) _cancel->store(true);
}

int UpdateController::running_workers() { return workers.load(); }

void UpdateController::start_worker(const QString& name, std::function<void()> work) {
    ++workers;
    QThread* thread = QThread::create([work = std::move(work)] {
        work();
        --workers;
    });
    thread->setObjectName(name);
    // Never joined: a worker that has not finished when the application
    // ends is ended with it.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void UpdateController::schedule_startup() {
    if (setup.installed && !closed) startup_timer->start(1500);
}

void UpdateController::check_automatically() { check(false); }

void UpdateController::open_or_check() {
    if (release)
        show_update();
    else
        check(true);
}

void UpdateController::check(bool manual) {
    if (closed || downloading) return;
    if (!setup.installed) {
        if (manual) {
            const QString host = QUrl(qtext(setup.site.origin)).host();
            dialogs().information(window, TITLE,
                                  QStringLiteral("Automatic updates are available in the installed Windows "
                                                 "application. Get the latest installer at ") +
                                      host + QStringLiteral("."));
        }
        return;
    }
    // A manual request during an automatic check makes that check manual.
    _manual = _manual || manual;
    if (checking) return;  // never a second check worker

    checking = true;
    const int generation = ++_generation;
    button->setText(_manual ? QStringLiteral("Checking for updates…") : CHECK_TEXT);

    start_worker(QStringLiteral("GMT update check"), [results = _signals, site = setup.site, generation] {
        std::optional<Release> found;
        QString error;
        try {
            found = detail::check_for_update(std::string(APPLICATION_VERSION), site);
        } catch (...) {
            error = failure_text(std::current_exception());
        }
        emit results->checked(generation, found, error);
    });
}

void UpdateController::_checked(int generation, const std::optional<Release>& result, const QString& error) {
    if (closed || generation != _generation) return;
    checking = false;
    const bool manual = std::exchange(_manual, false);
    // An installer downloaded for another release is of no use for this one.
    if (!result || !release || *result != *release) installer.clear();
    release = error.isEmpty() ? result : std::nullopt;

    if (release) {
        show_release_button();
        button->setToolTip(QStringLiteral("Install the update and restart when you are ready"));
        if (manual) show_update();
        return;
    }
    button->hide();
    button->setText(CHECK_TEXT);
    if (!manual) return;
    if (!error.isEmpty())
        dialogs().information(
            window, TITLE,
            QStringLiteral(
                "Couldn’t check for updates. You can keep using GMT Mapstead and try again later."));
    else
        dialogs().information(
            window, TITLE,
            QStringLiteral("GMT Mapstead ") + application_version() + QStringLiteral(" is up to date."));
}

void UpdateController::make_dialog() {
    if (dialog != nullptr) return;
    dialog = new UpdateDialog(window);
    connect(dialog, &QDialog::rejected, this, [this] { cancel_download(); });
    connect(dialog->later_button, &QPushButton::clicked, this, [this] { cancel_or_later(); });
    connect(dialog->install_button, &QPushButton::clicked, this, [this] { install(); });
}

void UpdateController::show_update() {
    if (closed || !release) return;
    make_dialog();
    dialog->heading->setText(QStringLiteral("Version ") + qtext(release->version) +
                             QStringLiteral(" is available"));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void UpdateController::show_release_button() {
    if (!release) return;
    button->setText(available_text(*release));
    button->show();
}

void UpdateController::set_message(const QString& text) {
    if (dialog == nullptr) return;
    dialog->message->setText(text);
    // The bar and the message come and go; the dialog grows with them so
    // the description is never squeezed.
    dialog->adjustSize();
}

void UpdateController::install() {
    if (closed || downloading || !release) return;
    if (!window->ready_for_update()) return;  // it said why
    if (!installer.isEmpty()) {
        restart();
        return;
    }

    downloading = true;
    _cancel = std::make_shared<std::atomic<bool>>(false);
    const int generation = ++_generation;

    make_dialog();
    dialog->bar->setValue(0);
    dialog->bar->show();
    set_message(QStringLiteral("Downloading the update. You can keep working."));
    dialog->install_button->setEnabled(false);
    dialog->later_button->setText(QStringLiteral("Cancel download"));
    button->setText(QStringLiteral("Downloading update…"));

    // The worker keeps its own copy of the release and its own flag: a
    // later check or download never changes what it works on.
    start_worker(QStringLiteral("GMT update download"),
                 [results = _signals, cancel = _cancel, wanted = *release, site = setup.site,
                  cache = setup.cache, generation] {
                     QString path;
                     QString error;
                     try {
                         path = detail::download_update(
                             wanted,
                             [&results, generation](std::int64_t received, std::int64_t total) {
                                 emit results->progress(generation, received, total);
                             },
                             [&cancel] { return cancel->load(); }, site, cache);
                     } catch (...) {
                         error = failure_text(std::current_exception());
                     }
                     emit results->downloaded(generation, path, error);
                 });
}

void UpdateController::_progress(int generation, qint64 received, qint64 total) {
    if (closed || generation != _generation || !downloading || dialog == nullptr) return;
    if (total == 0) return;
    const qint64 percent = std::min<qint64>(100, received * 100 / total);
    dialog->bar->setValue(static_cast<int>(percent));
}

void UpdateController::_downloaded(int generation, const QString& path, const QString& error) {
    if (closed || generation != _generation) return;
    downloading = false;
    if (dialog != nullptr) {
        dialog->install_button->setEnabled(true);
        dialog->later_button->setText(QStringLiteral("Later"));
        dialog->bar->hide();
    }
    show_release_button();

    if (!error.isEmpty() || path.isEmpty()) {
        set_message(QStringLiteral(
            "The update couldn’t be downloaded or verified. Please try again. Your current application is "
            "unchanged."));
        return;
    }
    installer = path;
    set_message(QStringLiteral("Download complete. Ready to restart."));
    restart();
}

void UpdateController::restart() {
    if (closed || !release || installer.isEmpty()) return;
    if (window->close_for_update(UpdateInstall{installer, *release})) return;
    set_message(QStringLiteral("The update is ready. Finish saving your map, then choose Update & restart."));
}

void UpdateController::cancel_download() {
    if (!downloading) return;
    if (_cancel) _cancel->store(true);
    ++_generation;  // whatever the worker still sends is dropped
    downloading = false;
    if (dialog != nullptr) {
        dialog->install_button->setEnabled(true);
        dialog->later_button->setText(QStringLiteral("Later"));
        dialog->bar->hide();
    }
    set_message(QStringLiteral("Download cancelled. You can update later."));
    show_release_button();
}

void UpdateController::cancel_or_later() {
    cancel_download();
    if (dialog != nullptr) dialog->hide();
}

void UpdateController::shutdown() {
    closed = true;
    startup_timer->stop();
    if (_cancel) _cancel->store(true);
    if (dialog != nullptr) dialog->hide();
}

}  // namespace mapstead
