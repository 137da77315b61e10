#pragma once
// The checks of a run that look at the project folder and the runtime, made
// once for the window's run pipeline and the headless renderer: a run is
// refused before its first step for the same reasons in both, and each step
// is refused for the same reasons before it starts.
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/command.hpp"
#include "system/engine.hpp"

namespace mapstead {

// An absolute path stays as it is; a relative one is joined to the project
// folder (not resolved).
QString project_path(const QString& project_dir, const QString& value);

// Checks a whole run before anything starts: tool steps without settings,
// missing required inputs (names beginning with "@" are GMT's own and never
// checked), a step with both kinds of standard input, every GMT step resolved
// in `engine` (on a GMT 6 serving GMT 4 scripts, after its rewrites), and outputs that would overwrite
// required inputs. Throws the error with the user's sentence; returns the fully resolved output paths.
QSet<QString> check_run(const std::vector<CommandSpec>& steps, const Engine& engine,
                        const QString& project_dir);

// The absolute (not resolved) paths of the run's declared plot outputs, in
// declaration order.
QStringList run_plot_paths(const std::vector<CommandSpec>& steps, const QString& project_dir);

// The files of one step, checked just before it starts.
struct StepFiles {
    QString stdin_file;       // absolute; empty when the step names none
    QString stdout_file;      // absolute; empty when the step names none
    QString resolved_output;  // stdout_file fully resolved; empty without one
};

// Throws ValueError when the named standard input is not a file, when the
// standard output would overwrite one of the step's own inputs, or when the
// output's folder does not exist.
StepFiles check_step_files(const CommandSpec& step, const QString& project_dir);

// The map a finished run produced: the last declared plot output that was
// rewritten by the run (`unchanged` says whether its signature equals the
// one taken before), is not empty, and begins like a map or picture.
using FileSignature = std::pair<std::int64_t, std::int64_t>;
std::optional<QString> produced_map(
    const QStringList& plot_paths,
    const std::function<bool(const QString& path, const FileSignature& now)>& unchanged);

}  // namespace mapstead
