#include "system/run_checks.hpp"

#include <QDir>
#include <QFileInfo>

#include "core/dependencies.hpp"
#include "core/errors.hpp"
#include "core/run_rules.hpp"
#include "system/classic_runtime.hpp"
#include "system/qt_text.hpp"
#include "system/run_files.hpp"

namespace mapstead {
namespace {

std::string lines(const QStringList& items) { return items.join(QLatin1Char('\n')).toStdString(); }

}  // namespace

QString project_path(const QString& project_dir, const QString& value) {
    if (QDir::isAbsolutePath(value)) return value;
    return QDir(project_dir).filePath(value);
}

QSet<QString> check_run(const std::vector<CommandSpec>& steps, const Engine& engine,
                        const QString& project_dir) {
    for (const CommandSpec& step : steps) {
        if (const auto refusal = unset_tool_step(step)) throw ValueError(*refusal);
    }

    QStringList missing;
    QSet<QString> inputs;
    for (const std::string& name : required_files(steps)) {
        if (name.starts_with('@')) continue;  // GMT's own remote and cache files
        const QString path = project_path(project_dir, qtext(name));
        if (!QFileInfo(path).isFile()) missing << qtext(name);
        inputs.insert(fully_resolved(path));
    }
    if (!missing.isEmpty()) {
        throw ValueError("Import these required files into the project before running:\n" + lines(missing));
    }

    for (const CommandSpec& step : steps) {
        if (!step.stdin_path.empty() && step.stdin_text) {
            throw ValueError("Choose inline input or a standard input file, not both.");
        }
        if (!step.is_text_step()) step_command(engine, step);
    }

    QSet<QString> outputs;
    for (const std::string& name : output_files(steps)) {
        outputs.insert(fully_resolved(project_path(project_dir, qtext(name))));
    }
    QStringList overwritten;
    for (const QString& path : outputs) {
        if (inputs.contains(path)) overwritten << path;
    }
    if (!overwritten.isEmpty()) {
        overwritten.sort();
        throw ValueError("Generated output would overwrite required input data:\n" + lines(overwritten));
    }
    return outputs;
}

QStringList run_plot_paths(const std::vector<CommandSpec>& steps, const QString& project_dir) {
    QStringList paths;
    for (const std::string& name : output_files(steps)) {
        if (is_plot_path(name)) paths << project_path(project_dir, qtext(name));
    }
    return paths;
}

StepFiles check_step_files(const CommandSpec& step, const QString& project_dir) {
    StepFiles files;
    if (!step.stdin_path.empty()) {
        files.stdin_file = project_path(project_dir, qtext(step.stdin_path));
        if (!QFileInfo(files.stdin_file).isFile()) {
            throw ValueError("The standard input file does not exist.");
        }
    }
    if (step.stdout_path.empty()) return files;

    files.stdout_file = project_path(project_dir, qtext(step.stdout_path));
    files.resolved_output = fully_resolved(files.stdout_file);
    QStringList step_inputs;
    for (const std::string& arg : step.args) {
        const QString path = project_path(project_dir, qtext(arg));
        if (!arg.starts_with('-') && QFileInfo(path).isFile()) step_inputs << path;
    }
    if (!files.stdin_file.isEmpty()) step_inputs << files.stdin_file;
    for (const QString& input : step_inputs) {
        if (fully_resolved(input) == files.resolved_output) {
            throw ValueError("Output cannot overwrite a file used as input.");
        }
    }
    if (!QFileInfo(QFileInfo(files.stdout_file).absolutePath()).isDir()) {
        throw ValueError("The output folder does not exist.");
    }
    return files;
}

std::optional<QString> produced_map(
    const QStringList& plot_paths,
    const std::function<bool(const QString& path, const FileSignature& now)>& unchanged) {
    for (auto it = plot_paths.crbegin(); it != plot_paths.crend(); ++it) {
        const QString& path = *it;
        const auto now = file_signature(path);
        if (!now || now->second == 0) continue;
        if (unchanged(path, *now)) continue;  // not rewritten by this run
        const auto head = read_head(path, 12);
        if (head && has_map_signature(*head)) return path;
    }
    return std::nullopt;
}

}  // namespace mapstead
