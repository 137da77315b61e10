// Prints the wall-clock time (nanoseconds since the epoch) at which its window
// was first painted, then exits. bench/startup.py starts it and subtracts its
// own clock reading taken just before the process was started.
//   startup_probe window   the real main window, as gmt-mapstead builds it
//   startup_probe minimal  an empty QMainWindow with the same style sheet
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QMainWindow>
#include <QStyleFactory>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/mapstead.hpp"
#include "app/style.hpp"
#include "system/paths.hpp"

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            // Report after this paint has been handled.
            QTimer::singleShot(0, qApp, [] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("%lld\n", static_cast<long long>(
                                          std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    const bool minimal = argc > 1 && std::strcmp(argv[1], "minimal") == 0;
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(mapstead::STYLE());
    std::unique_ptr<QMainWindow> window;
    if (minimal) {
        window = std::make_unique<QMainWindow>();
        window->resize(1500, 950);
    } else {
        QApplication::setWindowIcon(
            QIcon(QDir(mapstead::resource_root()).filePath(QStringLiteral("gmt_mapstead/assets/icon.ico"))));
        window = std::make_unique<mapstead::Mapstead>();
    }
    FirstPaint probe;
    window->installEventFilter(&probe);
    window->show();
    return QApplication::exec();
}
