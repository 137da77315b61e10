// "check FILE…": reads each map script with the same reader as the window and
// reports, compiler style, what it refuses, what it warns about and which
// required inputs are missing beside the script, so an editor or a CI job
// can point at the line. Nothing is run and nothing is written.
#include <QDir>
#include <QFileInfo>
#include <optional>
#include <vector>

#include "cli/headless.hpp"
#include "core/batch.hpp"
#include "core/catalog.hpp"
#include "core/dependencies.hpp"
#include "core/errors.hpp"
#include "core/layers.hpp"
#include "system/folders.hpp"
#include "system/paths.hpp"
#include "system/qt_text.hpp"
#include "system/workspace_files.hpp"

namespace mapstead::cli {
namespace {

QString usage(const QString& program) {
    return QStringLiteral("usage: %1 check [-h] [--layers] [--json] FILE [FILE ...]\n").arg(program);
}

struct Lined {
    int line = 0;  // 0: the message names no line
    QString message;
};

struct Missing {
    std::string name;
    int line = 0;  // the first command that reads it
};

// What one script's check found.
struct Report {
    QString file;                // as the user wrote it
    std::optional<Lined> error;  // refused or unreadable
    BatchImport parsed;          // valid without an error
    std::vector<Lined> warnings;
    std::vector<Missing> missing;
    std::optional<std::vector<MapLayer>> layers;
    QString layers_problem;  // why the layers could not be listed

    bool passed() const { return !error && missing.empty(); }
};

// The line of the first command that reads `name`.
int first_reader(const BatchImport& parsed, const std::string& name) {
    const std::string key = file_key(name);
    for (std::size_t i = 0; i < parsed.commands.size(); ++i) {
        for (const std::string& input : input_files(parsed.commands[i])) {
            if (file_key(input) == key) return parsed.command_lines[i];
        }
    }
    return 0;
}

Report check_file(const QString& file, const Catalog& catalog, bool want_layers) {
    Report report;
    report.file = file;
    if (QFileInfo(file).isDir()) {
        report.error = Lined{0, QStringLiteral("This is a folder, not a script file.")};
        return report;
    }
    std::optional<QString> text;
    try {
        text = read_map_script(file);
    } catch (const FileError& failure) {
        report.error = Lined{0, qtext(failure.what())};
        return report;
    }
    if (!text) {
        report.error = Lined{0, QStringLiteral("The script file does not exist.")};
        return report;
    }
    const std::string source = text->toStdString();
    try {
        report.parsed = parse_batch(source, catalog);
    } catch (const BatchParseError& refused) {
        const auto [line, message] = split_line(refused.what());
        report.error = Lined{line, message};
        return report;
    }
    for (const std::string& warning : report.parsed.warnings) {
        const auto [line, message] = split_line(warning);
        report.warnings.push_back({line, message});
    }
    // Inputs are looked for where the script runs: its own folder.
    const QDir folder = QFileInfo(file).absoluteDir();
    for (const std::string& name : report.parsed.required_files) {
        if (name.starts_with('@')) continue;  // GMT's own remote and cache files
        const QString path = QDir::isAbsolutePath(qtext(name)) ? qtext(name) : folder.filePath(qtext(name));
        if (!QFileInfo(path).isFile()) report.missing.push_back({name, first_reader(report.parsed, name)});
    }
    if (want_layers) {
        try {
            report.layers = layers_for_script(source, catalog);
        } catch (const Error& failure) {
            report.layers_problem = qtext(failure.what());
        }
    }
    return report;
}

QString missing_message(const std::string& name) {
    return QStringLiteral("Required input \"%1\" is not beside the script.").arg(qtext(name));
}

QString text_report(const Report& report, bool want_layers) {
    QString out;
    if (report.error) {
        return diagnostic(report.file, report.error->line, "error", report.error->message);
    }
    for (const Lined& warning : report.warnings) {
        out += diagnostic(report.file, warning.line, "warning", warning.message);
    }
    for (const Missing& missing : report.missing) {
        out += diagnostic(report.file, missing.line, "error", missing_message(missing.name));
    }
    if (want_layers) {
        if (report.layers) {
            out += report.file + QStringLiteral(": layers, front to back:\n");
            int number = 0;
            for (const MapLayer& layer : *report.layers) {
                out += QStringLiteral("  %1. %2\n").arg(++number).arg(qtext(layer.label));
            }
            if (report.layers->empty()) out += QStringLiteral("  (none)\n");
        } else {
            out += diagnostic(report.file, 0, "note",
                              QStringLiteral("The layers cannot be listed: ") + report.layers_problem);
        }
    }
    if (report.passed()) {
        const std::size_t steps = report.parsed.commands.size();
        out += report.file +
               QStringLiteral(": ok: %1 %2, %3 runtime, all %4 required %5 present\n")
                   .arg(steps)
                   .arg(steps == 1 ? "command" : "commands")
                   .arg(report.parsed.suggested_engine == RuntimeFamily::modern ? "GMT 5/6" : "GMT 4")
                   .arg(report.parsed.required_files.size())
                   .arg(report.parsed.required_files.size() == 1 ? "input" : "inputs");
    }
    return out;
}

ordered_json lined_json(const Lined& item) {
    ordered_json value = ordered_json::object();
    value["line"] = item.line > 0 ? ordered_json(item.line) : ordered_json(nullptr);
    value["message"] = item.message.toStdString();
    return value;
}

QString json_report(const Report& report) {
    ordered_json value = ordered_json::object();
    value["file"] = report.file.toStdString();
    value["verdict"] = report.error ? "refused" : report.missing.empty() ? "accepted" : "missing inputs";
    value["error"] = report.error ? lined_json(*report.error) : ordered_json(nullptr);
    value["runtime"] = report.error ? ordered_json(nullptr)
                                    : ordered_json(std::string(family_text(report.parsed.suggested_engine)));
    ordered_json commands = ordered_json::array();
    for (std::size_t i = 0; i < report.parsed.commands.size(); ++i) {
        ordered_json entry = ordered_json::object();
        entry["line"] = report.parsed.command_lines[i];
        entry["command"] = report.parsed.commands[i].to_record();
        commands.push_back(std::move(entry));
    }
    value["commands"] = std::move(commands);
    ordered_json warnings = ordered_json::array();
    for (const Lined& warning : report.warnings) warnings.push_back(lined_json(warning));
    value["warnings"] = std::move(warnings);
    value["required_inputs"] = report.parsed.required_files;
    ordered_json missing = ordered_json::array();
    for (const Missing& item : report.missing) {
        ordered_json entry = ordered_json::object();
        entry["name"] = item.name;
        entry["line"] = item.line > 0 ? ordered_json(item.line) : ordered_json(nullptr);
        missing.push_back(std::move(entry));
    }
    value["missing_inputs"] = std::move(missing);
    if (report.layers) {
        ordered_json layers = ordered_json::array();
        for (const MapLayer& layer : *report.layers) {
            ordered_json entry = ordered_json::object();
            entry["label"] = layer.label;
            entry["line"] =
                layer.key >= 0 && static_cast<std::size_t>(layer.key) < report.parsed.command_lines.size()
                    ? ordered_json(report.parsed.command_lines[static_cast<std::size_t>(layer.key)])
                    : ordered_json(nullptr);
            layers.push_back(std::move(entry));
        }
        value["layers"] = std::move(layers);
        value["layers_error"] = nullptr;
    } else {
        value["layers"] = nullptr;
        value["layers_error"] =
            report.error ? ordered_json(nullptr) : ordered_json(report.layers_problem.toStdString());
    }
    // One object per line: tools read the output line by line.
    return qtext(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace)) + QLatin1Char('\n');
}

}  // namespace

int check(const QString& program, const QStringList& arguments) {
    bool want_layers = false;
    bool want_json = false;
    bool options_end = false;
    QStringList files;
    for (const QString& argument : arguments) {
        if (!options_end && argument.startsWith(u'-') && argument.size() > 1) {
            if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
                print_out(usage(program) +
                          QStringLiteral(
                              "\nRead GMT map scripts as GMT Mapstead reads them and report, one per line,\n"
                              "FILE:LINE: error: and FILE:LINE: warning: diagnostics and the required\n"
                              "inputs missing beside each script. Nothing is run.\n\n"
                              "options:\n"
                              "  -h, --help  show this help message and exit\n"
                              "  --layers    also list each script's map layers, front to back\n"
                              "  --json      print one JSON object per script, one per line\n\n"
                              "exit status: 0 all scripts pass, 1 a script is refused or misses\n"
                              "inputs, 2 usage error\n"));
                return 0;
            }
            if (argument == QLatin1String("--layers")) {
                want_layers = true;
            } else if (argument == QLatin1String("--json")) {
                want_json = true;
            } else if (argument == QLatin1String("--")) {
                options_end = true;
            } else {
                print_err(usage(program) + program +
                          QStringLiteral(" check: error: unrecognized arguments: ") + argument +
                          QLatin1Char('\n'));
                return 2;
            }
            continue;
        }
        files << argument;
    }
    if (files.isEmpty()) {
        print_err(usage(program) + program +
                  QStringLiteral(" check: error: the following arguments are required: FILE\n"));
        return 2;
    }

    // The catalog of the application, read once for every script.
    const QString catalog_path = QDir(resource_root()).filePath(QStringLiteral("gmt_mapstead/catalog.json"));
    const Catalog catalog = Catalog::load(native_path(catalog_path));
    if (!catalog.error().empty()) {
        // The message names the catalog file.
        print_err(program + QStringLiteral(" check: error: ") + qtext(catalog.error()) + QLatin1Char('\n'));
        return 1;
    }

    int failed = 0;
    for (const QString& file : files) {
        const Report report = check_file(file, catalog, want_layers || want_json);
        if (!report.passed()) ++failed;
        print_out(want_json ? json_report(report) : text_report(report, want_layers));
    }
    if (!want_json && files.size() > 1) {
        print_out(QStringLiteral("%1 scripts checked: %2 passed, %3 failed\n")
                      .arg(files.size())
                      .arg(files.size() - failed)
                      .arg(failed));
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace mapstead::cli
