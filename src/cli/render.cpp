// "render PROJECT_DIR": runs a project's map script through the same checks
// and the same process set-up as the window's run pipeline, with the runtime
// the window would choose, and renders the map it produced to a PNG with
// Ghostscript. Only a QCoreApplication: no window and no display.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTime>
#include <map>
#include <optional>

#include "cli/headless.hpp"
#include "core/batch.hpp"
#include "core/catalog.hpp"
#include "core/compatibility.hpp"
#include "core/errors.hpp"
#include "core/modern_session.hpp"
#include "core/modern_vocabulary.hpp"
#include "core/run_rules.hpp"
#include "system/classic_runtime.hpp"
#include "system/command_display.hpp"
#include "system/folders.hpp"
#include "system/gmt_session.hpp"
#include "system/paths.hpp"
#include "system/preview_files.hpp"
#include "system/qt_text.hpp"
#include "system/run_checks.hpp"
#include "system/run_files.hpp"
#include "system/runtime_choice.hpp"
#include "system/workspace_files.hpp"

namespace mapstead::cli {
namespace {

constexpr int MIN_DPI = 10;
constexpr int MAX_DPI = 2400;

QString usage(const QString& program) {
    return QStringLiteral("usage: %1 render [-h] [--script NAME] [--png OUT.png] [--dpi N] PROJECT_DIR\n")
        .arg(program);
}

QString help(const QString& program) {
    return usage(program) +
           QStringLiteral(
               "\nRun a project's map script the way GMT Mapstead's window runs it (same runtime\n"
               "discovery and settings, same checks before the first step), print each step\n"
               "and its exit status, and render the map it produced to a PNG.\n\n"
               "options:\n"
               "  -h, --help     show this help message and exit\n"
               "  --script NAME  the map script to run (default: the project's own)\n"
               "  --png OUT.png  render the produced map to this PNG with Ghostscript\n"
               "  --dpi N        resolution of the PNG, %1 to %2 (default %3)\n\n"
               "exit status: 0 the map was drawn, 1 the script was refused or a step\n"
               "failed (named with its script line), 2 usage error\n")
               .arg(MIN_DPI)
               .arg(MAX_DPI)
               .arg(PREVIEW_DPI);
}

struct Options {
    QString project;
    QString script;
    QString png;
    int dpi = PREVIEW_DPI;
    bool dpi_given = false;
};

// Parses the arguments; gives an error text (without usage) or nothing.
std::optional<QString> parse(const QStringList& arguments, Options& options, bool& help_asked) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            help_asked = true;
            return std::nullopt;
        }
        QString name = argument;
        std::optional<QString> value;
        if (const qsizetype equals = argument.indexOf(u'=');
            argument.startsWith(QLatin1String("--")) && equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        QString* target = nullptr;
        if (name == QLatin1String("--script"))
            target = &options.script;
        else if (name == QLatin1String("--png"))
            target = &options.png;
        else if (name == QLatin1String("--dpi"))
            target = nullptr;
        else if (argument.startsWith(u'-') && argument.size() > 1) {
            return QStringLiteral("unrecognized arguments: ") + argument;
        } else {
            if (!options.project.isEmpty()) return QStringLiteral("unrecognized arguments: ") + argument;
            options.project = argument;
            continue;
        }
        if (!value) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty() ||
                (arguments[i + 1].startsWith(u'-') && arguments[i + 1].size() > 1)) {
                return QStringLiteral("argument %1: expected one argument").arg(name);
            }
            value = arguments[++i];
        }
        if (value->isEmpty()) return QStringLiteral("argument %1: expected one argument").arg(name);
        if (target != nullptr) {
            *target = *value;
            continue;
        }
        bool ok = false;
        options.dpi = value->toInt(&ok);
        options.dpi_given = true;
        if (!ok || options.dpi < MIN_DPI || options.dpi > MAX_DPI) {
            return QStringLiteral("argument --dpi: expected a whole number from %1 to %2, not %3")
                .arg(MIN_DPI)
                .arg(MAX_DPI)
                .arg(*value);
        }
    }
    if (options.project.isEmpty()) return QStringLiteral("the following arguments are required: PROJECT_DIR");
    if (options.dpi_given && options.png.isEmpty())
        return QStringLiteral("argument --dpi: needs --png OUT.png");
    return std::nullopt;
}

// The result of one GMT step run to its end.
struct Finished {
    bool started = true;
    int code = 0;
    bool normal = true;
    QString start_error;
};

// Runs one prepared process to its end, passing its standard error (and its
// standard output when that is not a file) through as it arrives.
Finished run_process(QProcess& process, const QString& program, const QStringList& arguments) {
    Finished result;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
                     [&process] { print_err(QString::fromUtf8(process.readAllStandardError())); });
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                     [&process] { print_out(QString::fromUtf8(process.readAllStandardOutput())); });
    QObject::connect(&process, &QProcess::finished, &loop, [&](int code, QProcess::ExitStatus status) {
        result.code = code;
        result.normal = status == QProcess::NormalExit;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;  // crashes arrive through finished
        result.started = false;
        result.start_error = process.errorString();
        loop.quit();
    });
    process.start(program, arguments);
    loop.exec();
    print_err(QString::fromUtf8(process.readAllStandardError()));
    print_out(QString::fromUtf8(process.readAllStandardOutput()));
    return result;
}

// Renders a PostScript or PDF map to `png` at `dpi`. Gives an error text or
// nothing.
std::optional<QString> render_png(const QString& map, const QString& png, int dpi,
                                  const QString& ghostscript) {
    QProcess render;
    render.setStandardInputFile(QProcess::nullDevice());
    render.setStandardOutputFile(QProcess::nullDevice());  // page chatter
    render.start(ghostscript, ghostscript_arguments(png, map, dpi));
    if (!render.waitForStarted(-1))
        return QStringLiteral("Could not start Ghostscript: ") + render.errorString();
    render.waitForFinished(-1);
    if (render.exitStatus() != QProcess::NormalExit || render.exitCode() != 0 || !QFileInfo(png).isFile()) {
        QString details = QString::fromUtf8(render.readAllStandardError()).trimmed();
        return QStringLiteral("Ghostscript could not render %1 (exit code %2)%3")
            .arg(QDir::toNativeSeparators(map))
            .arg(render.exitCode())
            .arg(details.isEmpty() ? QString() : QStringLiteral(":\n") + details);
    }
    return std::nullopt;
}

}  // namespace

int render(const QString& program, const QStringList& arguments, int argc, char* argv[]) {
    Options options;
    bool help_asked = false;
    if (const auto problem = parse(arguments, options, help_asked)) {
        print_err(usage(program) + program + QStringLiteral(" render: error: ") + *problem +
                  QLatin1Char('\n'));
        return 2;
    }
    if (help_asked) {
        print_out(help(program));
        return 0;
    }

    // Qt sees the program name alone, so none of its own options are read.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    (void)argc;
    QCoreApplication app(qt_argc, qt_argv);

    const QFileInfo project_info(options.project);
    if (!project_info.isDir()) {
        print_err(
            diagnostic(options.project, 0, "error", QStringLiteral("The project folder does not exist.")));
        return 1;
    }
    const QString project_dir = project_info.absoluteFilePath();
    // Its refusal, if any, is reported where the script is read.
    const Catalog catalog = Catalog::load(
        native_path(QDir(resource_root()).filePath(QStringLiteral("gmt_mapstead/catalog.json"))));

    // The window's settings: the runtime folders and Ghostscript it was told.
    ordered_json settings = ordered_json::object();
    try {
        settings = read_settings(QDir(user_data_root()).filePath(QString::fromLatin1(SETTINGS_FILE_NAME)));
    } catch (const FileError& failure) {
        print_err(program + QStringLiteral(" render: warning: workspace settings not read: ") +
                  qtext(failure.what()) + QLatin1Char('\n'));
    }

    // The script: the one asked for, else the project's own.
    const QString script_path = options.script.isEmpty() ? read_project_file(project_dir).script_path
                                                         : project_path(project_dir, options.script);
    const QString shown = QDir::toNativeSeparators(script_path);
    std::optional<QString> text;
    try {
        text = read_map_script(script_path);
    } catch (const FileError& failure) {
        print_err(diagnostic(shown, 0, "error", qtext(failure.what())));
        return 1;
    }
    if (!text) {
        print_err(diagnostic(shown, 0, "error", QStringLiteral("The map script does not exist.")));
        return 1;
    }

    // Read as a saved script is read into the workflow: legacy text records
    // are repaired when the script uses GMT 5/6 syntax, and the runtime
    // follows the script.
    BatchImport parsed;
    try {
        parsed = parse_batch(text->toStdString(), catalog);
    } catch (const Error& refused) {
        const auto [line, message] = split_line(refused.what());
        print_err(diagnostic(shown, line, "error", message));
        return 1;
    }
    for (const std::string& warning : parsed.warnings) {
        const auto [line, message] = split_line(warning);
        print_err(diagnostic(shown, line, "warning", message));
    }
    std::vector<CommandSpec> steps = parsed.commands;
    if (parsed.suggested_engine == RuntimeFamily::modern) {
        auto [repaired, notes] = normalize_legacy_text(steps);
        steps = std::move(repaired);
        for (const std::string& note : notes) print_err(diagnostic(shown, 0, "note", qtext(note)));
    }
    const Engine engine = discover_runtime(parsed.suggested_engine, settings);
    print_out(QStringLiteral("Script: %1\nRuntime: %2\nWorking folder: %3\n")
                  .arg(shown,
                       engine.available ? runtime_label(engine) + QStringLiteral(" (") +
                                              QDir::toNativeSeparators(engine.bin_dir) + u')'
                                        : engine.status(),
                       QDir::toNativeSeparators(project_dir)));

    // The whole run is checked before its first step, as in the window. The
    // command itself is the approval to replace earlier outputs, as saving
    // the map script is in the window.
    try {
        check_run(steps, engine, project_dir);
    } catch (const Error& refused) {
        print_err(diagnostic(shown, 0, "error", qtext(refused.what())));
        return 1;
    }
    const QStringList plot_paths = run_plot_paths(steps, project_dir);
    std::map<QString, std::optional<FileSignature>> before;
    for (const QString& path : plot_paths) before[path] = file_signature(path);
    const QString configured_gs = settings_values(settings).ghostscript;

    // A modern-mode script shares one GMT session across its steps; the
    // session folder goes when this function returns, however the run ends.
    GmtSession session;
    if (uses_modern_session(steps)) {
        session.begin(engine.environment());
        bool shows = false;
        for (CommandSpec& step : steps) {
            if (auto quiet = without_viewer(step)) {
                step = std::move(*quiet);
                shows = true;
            }
        }
        if (shows)
            print_out(
                QStringLiteral("gmt end show: no viewer is opened; the figure is written to its file.\n"));
    }

    const std::size_t count = steps.size();
    for (std::size_t index = 0; index < count; ++index) {
        const CommandSpec& step = steps[index];
        const int line = parsed.command_lines[index];
        const QString display = display_command(step);
        print_out(QStringLiteral("\n[%1/%2] %3 %4\n")
                      .arg(index + 1)
                      .arg(count)
                      .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), display));
        const auto fail = [&](const QString& message) {
            print_err(diagnostic(shown, line, "error",
                                 QStringLiteral("step %1 of %2 (%3) failed: %4")
                                     .arg(index + 1)
                                     .arg(count)
                                     .arg(qtext(step.module), message)));
            return 1;
        };
        try {
            QStringList command;
            // On a GMT 6 serving GMT 4 scripts the process gets the rewritten step.
            CommandSpec process_step = step;
            if (!step.is_text_step()) {
                StepCommand resolved = step_command(engine, step);
                command = std::move(resolved.command);
                process_step = std::move(resolved.process_step);
                for (const std::string& note : resolved.notes) print_out(qtext(note) + u'\n');
            }
            if (wants_ghostscript(process_step)) {
                if (const auto ghostscript = find_ghostscript(configured_gs, application_root())) {
                    command << QStringLiteral("-G") + *ghostscript;
                }
            }
            const StepFiles files = check_step_files(step, project_dir);
            if (step.is_text_step()) {
                if (step.stdout_path.empty() || !step.stdin_text) {
                    throw ValueError("A text step needs content and an output filename.");
                }
                write_text_step(files.stdout_file, QByteArray::fromStdString(*step.stdin_text), step.append);
                print_out(QStringLiteral("Process exited with code 0.\n"));
                continue;
            }
            QProcess process;
            StepStreams streams;
            streams.stdin_file = files.stdin_file;
            if (process_step.stdin_text)
                streams.stdin_text = QByteArray::fromStdString(*process_step.stdin_text);
            streams.stdout_file = files.stdout_file;
            streams.append = step.append;
            prepare_step_process(process, project_dir, session.environment(engine.environment()), streams);
            const QString executable = command.takeFirst();
            const Finished finished = run_process(process, executable, command);
            if (!finished.started) {
                return fail(QStringLiteral("Could not start GMT: ") + finished.start_error);
            }
            print_out(QStringLiteral("Process exited with code %1.\n").arg(finished.code));
            if (!finished.normal)
                return fail(QStringLiteral("the program crashed or was killed: ") + display);
            if (finished.code != 0) {
                return fail(QStringLiteral("exited with code %1: ").arg(finished.code) + display);
            }
        } catch (const Error& refused) {
            return fail(qtext(refused.what()));
        }
    }

    const auto map = produced_map(plot_paths, [&before](const QString& path, const FileSignature& now) {
        const auto found = before.find(path);
        return found != before.end() && found->second == now;
    });
    if (!map) {
        print_out(QStringLiteral("\nCompleted · No new map was produced.\n"));
        if (!options.png.isEmpty()) {
            print_err(
                diagnostic(shown, 0, "error",
                           QStringLiteral("The run produced no new map to render to %1.").arg(options.png)));
            return 1;
        }
        return 0;
    }
    print_out(QStringLiteral("\nMap updated: %1\n").arg(QDir::toNativeSeparators(*map)));
    if (options.png.isEmpty()) return 0;

    const QString png = QFileInfo(options.png).absoluteFilePath();
    if (!QFileInfo(QFileInfo(png).absolutePath()).isDir()) {
        print_err(diagnostic(options.png, 0, "error", QStringLiteral("The output folder does not exist.")));
        return 1;
    }
    const QString suffix = QFileInfo(*map).suffix().toLower();
    QString how = QStringLiteral("%1 dpi").arg(options.dpi);
    if (suffix == QLatin1String("png")) {
        how = QStringLiteral("copied: the map is already a PNG");
        // Already a PNG: its own pixels are the map; there is no resolution to choose.
        QFile::remove(png);
        if (!QFile::copy(*map, png)) {
            print_err(diagnostic(options.png, 0, "error", QStringLiteral("Could not copy the map here.")));
            return 1;
        }
    } else if (suffix == QLatin1String("ps") || suffix == QLatin1String("eps") ||
               suffix == QLatin1String("pdf")) {
        const auto ghostscript = find_ghostscript(configured_gs, application_root());
        if (!ghostscript) {
            print_err(diagnostic(options.png, 0, "error",
                                 QStringLiteral("Ghostscript was not found; install it or name it in the "
                                                "window's Runtime settings.")));
            return 1;
        }
        if (const auto problem = render_png(*map, png, options.dpi, *ghostscript)) {
            print_err(diagnostic(options.png, 0, "error", *problem));
            return 1;
        }
    } else {
        print_err(
            diagnostic(QDir::toNativeSeparators(*map), 0, "error",
                       QStringLiteral("The map is a %1 picture; --png renders PostScript, PDF and PNG maps.")
                           .arg(suffix.toUpper())));
        return 1;
    }
    print_out(QStringLiteral("PNG written: %1 (%2)\n").arg(QDir::toNativeSeparators(png), how));
    return 0;
}

}  // namespace mapstead::cli
