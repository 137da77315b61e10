#include "app/command_line.hpp"

#include <optional>

namespace mapstead {
namespace {

QString usage(const QString& program) {
    return QStringLiteral("usage: %1 [-h] [--project PROJECT] [--screenshot SCREENSHOT]\n").arg(program);
}

CommandLine failure(const QString& program, const QString& message) {
    CommandLine result;
    result.outcome = CommandLine::Outcome::error;
    result.message = usage(program) + program + QStringLiteral(": error: ") + message + u'\n';
    return result;
}

}  // namespace

QString help_text(const QString& program) {
    return usage(program) +
           QStringLiteral(
               "\nGMT Mapstead — native GMT 4 desktop interface\n\n"
               "options:\n"
               "  -h, --help            show this help message and exit\n"
               "  --project PROJECT     Project working folder\n"
               "  --screenshot SCREENSHOT\n"
               "                        Save a screenshot and exit (for UI "
               "verification)\n") +
           // The headless commands need no window and no display.
           QStringLiteral(
               "\ncommands (no window, no display needed):\n"
               "  %1 check [--layers] [--json] FILE [FILE ...]\n"
               "                        Read map scripts; report FILE:LINE: errors,\n"
               "                        warnings and missing inputs\n"
               "  %1 render PROJECT_DIR [--script NAME] [--png OUT.png] [--dpi N]\n"
               "                        Run a project's map script as the window does\n"
               "                        and render its map to a PNG\n")
               .arg(program);
}

CommandLine parse_command_line(const QString& program, const QStringList& arguments) {
    CommandLine result;
    QStringList unknown;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            result.outcome = CommandLine::Outcome::help;
            result.message = help_text(program);
            return result;
        }
        QString* target = nullptr;
        QString name = argument;
        std::optional<QString> inline_value;
        if (const qsizetype equals = argument.indexOf(u'=');
            argument.startsWith(QLatin1String("--")) && equals > 0) {
            name = argument.left(equals);
            inline_value = argument.mid(equals + 1);
        }
        if (name == QLatin1String("--project"))
            target = &result.project;
        else if (name == QLatin1String("--screenshot"))
            target = &result.screenshot;
        if (target == nullptr) {
            unknown << argument;
            continue;
        }
        if (inline_value) {
            *target = *inline_value;
        } else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(u'-')) {
            *target = arguments[++i];
        } else {
            return failure(program, QStringLiteral("argument %1: expected one argument").arg(name));
        }
    }
    if (!unknown.isEmpty())
        return failure(program, QStringLiteral("unrecognized arguments: ") + unknown.join(u' '));
    return result;
}

}  // namespace mapstead
