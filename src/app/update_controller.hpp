#pragma once
// The window's side of application updates: the status-bar button, the
// start-up check and the "Check for updates" entry of the "More" menu.
#include <QObject>

class QPushButton;
class QTimer;

namespace mapstead {

class Mapstead;

class UpdateController : public QObject {
    Q_OBJECT

public:
    // Adds its own hidden button to the window's status bar.
    explicit UpdateController(Mapstead* window);

    Mapstead* window;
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
    void shutdown();

private:
    bool manual = false;
};

}  // namespace mapstead
