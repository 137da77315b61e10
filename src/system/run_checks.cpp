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
QString project_path(const QString& project_dir, const QString& value) {
    if (QDir::isAbsolutePath(value)) return value;
    return QDir(project_dir).filePath(value);
}

namespace {

// The run rules' questions, answered from the disk under `project_dir`.
ProjectFiles disk_files(const QString& project_dir) {
    const auto path = [project_dir](const std::string& name) {
        return project_path(project_dir, qtext(name));
    };
    ProjectFiles files;
    files.is_file = [path](const std::string& name) { return QFileInfo(path(name)).isFile(); };
    files.folder_exists = [path](const std::string& name) {
        return QFileInfo(QFileInfo(path(name)).absolutePath()).isDir();
    };
    files.resolved = [path](const std::string& name) { return fully_resolved(path(name)).toStdString(); };
    return files;
}

}  // namespace

QSet<QString> check_run(const std::vector<CommandSpec>& steps, const Engine& engine,
                        const QString& project_dir) {
    const std::set<std::string> outputs = check_run_files(
        steps, disk_files(project_dir), [&engine](const CommandSpec& step) { step_command(engine, step); });
    QSet<QString> paths;
    for (const std::string& path : outputs) paths.insert(qtext(path));
    return paths;
}

QStringList run_plot_paths(const std::vector<CommandSpec>& steps, const QString& project_dir) {
    QStringList paths;
    for (const std::string& name : output_files(steps)) {
        if (is_plot_path(name)) paths << project_path(project_dir, qtext(name));
    }
    return paths;
}

StepFiles check_step_files(const CommandSpec& step, const QString& project_dir) {
    const StepFileNames names = check_step_file_names(step, disk_files(project_dir));
    StepFiles files;
    if (!names.stdin_name.empty()) files.stdin_file = project_path(project_dir, qtext(names.stdin_name));
    if (!names.stdout_name.empty()) files.stdout_file = project_path(project_dir, qtext(names.stdout_name));
    files.resolved_output = qtext(names.resolved_output);
    return files;
}

std::optional<QString> produced_map(
    const QStringList& plot_paths,
    const std::function<bool(const QString& path, const FileSignature& now)>& unchanged) {
    const auto index = produced_map_index(static_cast<std::size_t>(plot_paths.size()), [&](std::size_t at) {
        const QString& path = plot_paths[static_cast<qsizetype>(at)];
        PlotOutcome plot;
        const auto now = file_signature(path);
        if (!now) return plot;
        plot.exists = true;
        plot.size = now->second;
        plot.rewritten = !unchanged(path, *now);
        const auto head = read_head(path, 12);
        plot.looks_like_map = head && has_map_signature(*head);
        return plot;
    });
    if (!index) return std::nullopt;
    return plot_paths[static_cast<qsizetype>(*index)];
}

}  // namespace mapstead
