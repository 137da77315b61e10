// Entry point of GMT Mapstead: reads the command line, sets up the
// application's look, builds the main window and runs the event loop.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "app/command_line.hpp"
#include "app/mapstead.hpp"
#include "app/startup_failure.hpp"
#include "app/style.hpp"
#include "app/update_controller.hpp"
#include "cli/headless.hpp"
#include "core/errors.hpp"
#include "core/update_errors.hpp"
#include "system/paths.hpp"
#include "system/qt_text.hpp"
#include "system/running_app.hpp"

int main(int argc, char* argv[]) {
    using namespace mapstead;
    // "check" and "render" run without a window, before any GUI exists.
    if (argc > 1 && cli::is_headless_command(argv[1])) return cli::run_headless(argc, argv);

    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command_line = parse_command_line(program, arguments);
    if (command_line.outcome == CommandLine::Outcome::help) {
        std::fputs(command_line.message.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (command_line.outcome == CommandLine::Outcome::error) {
        std::fputs(command_line.message.toLocal8Bit().constData(), stderr);
        return 2;
    }

    // Qt sees the program name alone, so none of its own options are read.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    QApplication::setApplicationName(QStringLiteral("GMT Mapstead"));
    QApplication::setOrganizationName(QStringLiteral("GMT Mapstead"));
    QApplication::setApplicationVersion(QStringLiteral(MAPSTEAD_VERSION));
    QApplication::setWindowIcon(
        QIcon(QDir(resource_root()).filePath(QStringLiteral("gmt_mapstead/assets/icon.ico"))));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(STYLE());

    try {
        register_running_app();
    } catch (const UpdateError& error) {
        // Without the mark the installer cannot see this copy running; the
        // application itself works, so it starts anyway and says why.
        std::fprintf(stderr, "%s\n", error.what());
    }

    // A start-up that cannot make its folders (an unwritable home, a full
    // disk) ends here with the system's reason instead of an abort.
    std::optional<Mapstead> built;
    try {
        built.emplace(command_line.project);
    } catch (const FileError& failure) {
        return report_startup_failure(qtext(failure.what()));
    }
    Mapstead& window = *built;
    window.show();

    if (command_line.screenshot.isEmpty()) {
        window.update_controller()->schedule_startup();
    } else {
        const QString path = command_line.screenshot;
        QTimer::singleShot(1300, &window, [&window, path] {
            // The image format follows the file name's extension. A screenshot
            // that could not be written ends the program with a failure status.
            const bool saved = window.grab().save(path);
            if (!saved)
                std::fprintf(stderr, "Could not save the screenshot to %s\n",
                             QDir::toNativeSeparators(path).toLocal8Bit().constData());
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
