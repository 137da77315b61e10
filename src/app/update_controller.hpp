#pragma once
// The window's side of application updates: the status-bar button, the
// start-up check, "Check for updates", the update dialog, the download with
// progress and cancellation, and "Update & restart", which hands a verified
// installer to the close of the main window.
//
// Checks and downloads run on detached worker threads that only call the
// update logic; their results come back as queued signals stamped with the
// generation under which the worker started, and a result whose generation
// is no longer current (a cancelled download, a superseded check) or that
// arrives after shutdown is dropped. Every widget is touched on the
// user-interface thread alone.
#include <QDialog>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "core/release.hpp"
#include "system/update_check.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace mapstead {

class Mapstead;

// The (installer, release) pair that "Update & restart" hands to the close
// of the main window.
struct UpdateInstall {
    QString installer;
    Release release;
};

// Where updates come from and how they are installed. The product's values
// by default; tests point it at a loopback server and a recording hand-off.
struct UpdateSetup {
    bool installed = false;   // the installed Windows build (can_self_update)
    detail::UpdateSite site;  // release origin, authorities, time-outs
    QString cache;            // the update cache
    // Starts the installer hand-off; throws on failure.
    std::function<void(const QString& installer, const Release& release)> launch;

    static UpdateSetup product();
};

// Carries the workers' results to the user-interface thread. One lives as
// long as any worker still holds it, so a worker never emits on a deleted
// object; once the controller is gone its connections are gone too and an
// emission reaches nobody.
class UpdateResults : public QObject {
    Q_OBJECT
signals:
    void checked(int generation, std::optional<mapstead::Release> release, QString error);
    void downloaded(int generation, QString installer, QString error);
    void progress(int generation, qint64 received, qint64 total);
};

// The modeless update dialog, made once and reused.
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateDialog(QWidget* parent);
    QLabel* heading = nullptr;
    QLabel* description = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* message = nullptr;
    QPushButton* later_button = nullptr;
    QPushButton* install_button = nullptr;
};

class UpdateController : public QObject {
    Q_OBJECT

public:
    // Adds its own hidden button to the window's status bar.
    explicit UpdateController(Mapstead* window);
    ~UpdateController() override;

    Mapstead* window;
    UpdateSetup setup;
    std::optional<Release> release;
    QString installer;
    UpdateDialog* dialog = nullptr;
    QPushButton* button = nullptr;
    QTimer* startup_timer = nullptr;
    bool checking = false;
    bool downloading = false;
    bool closed = false;

    // Starts the 1500 ms timer of the automatic check, in the installed build
    // only.
    void schedule_startup();
    void check_automatically();
    // The status-bar button and "Check for updates".
    void open_or_check();
    void check(bool manual);
    void show_update();
    // "Update & restart".
    void install();
    void restart();
    // The dialog's rejection (Escape, its close button).
    void cancel_download();
    // "Later" / "Cancel download".
    void cancel_or_later();
    void shutdown();

    // Result slots; a result of another generation, or after shutdown, is
    // dropped.
    void _checked(int generation, const std::optional<Release>& result, const QString& error);
    void _downloaded(int generation, const QString& path, const QString& error);
    void _progress(int generation, qint64 received, qint64 total);

    int generation() const { return _generation; }
    // Workers of any controller still running in this process; tests wait
    // for none before the application object goes away.
    static int running_workers();

private:
    void make_dialog();
    void show_release_button();
    void set_message(const QString& text);
    // Starts a detached worker thread named `name`.
    static void start_worker(const QString& name, std::function<void()> work);

    bool _manual = false;
    int _generation = 0;
    std::shared_ptr<std::atomic<bool>> _cancel;
    std::shared_ptr<UpdateResults> _signals;
};

}  // namespace mapstead
