#pragma once
// Decisions of a run that need no process, file or window: which steps are
// tool steps left without settings, which outputs are maps, which steps are
// raster converters that want Ghostscript, whether a run's files allow it to
// start, and which plot output is the map it produced. The window's run
// pipeline and the headless renderer both use them, so they judge a run the
// same way. What the disk holds is asked through ProjectFiles, so each rule
// is a plain function of its answers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.hpp"

namespace mapstead {

// The refusal of a smoothing or shading step that has no arguments at all,
// or nothing when the step can be run.
std::optional<std::string> unset_tool_step(const CommandSpec& step);

// Whether a file name has a plot extension (.ps .eps .pdf .png .jpg .jpeg
// .tif .tiff .bmp, any letter case).
bool is_plot_path(std::string_view path);

// psconvert and ps2raster: the steps that hand PostScript to Ghostscript.
bool is_converter(std::string_view module);

// A converter step that names no Ghostscript of its own (no "-G" argument);
// the run appends the one it found.
bool wants_ghostscript(const CommandSpec& step);

// Answers about file names as a script writes them (relative to the project
// folder, or absolute). The window answers from the disk; tests from a table.
struct ProjectFiles {
    // Whether the name is an existing regular file.
    std::function<bool(const std::string& name)> is_file;
    // Whether the folder that would hold the name exists.
    std::function<bool(const std::string& name)> folder_exists;
    // The name's fully resolved absolute path: two names for one file give
    // the same text.
    std::function<std::string(const std::string& name)> resolved;
};

// Checks a whole run before anything starts, in this order: tool steps
// without settings; missing required inputs (names beginning with "@" are
// GMT's own and never checked); then step by step, both kinds of standard
// input, and `check_command` on every GMT step (it throws when the runtime
// cannot run it); last, outputs that would overwrite required inputs.
// Throws ValueError with the user's sentence, or whatever check_command
// throws; returns the resolved output paths.
std::set<std::string> check_run_files(const std::vector<CommandSpec>& steps, const ProjectFiles& files,
                                      const std::function<void(const CommandSpec&)>& check_command);

// The files of one step, checked just before it starts: the names as the
// step writes them, and the output resolved.
struct StepFileNames {
    std::string stdin_name;       // empty when the step names none
    std::string stdout_name;      // empty when the step names none
    std::string resolved_output;  // empty without an output
};

// Throws ValueError when the named standard input is not a file, when the
// standard output would overwrite one of the step's own inputs (its
// arguments that name files, and its standard input), or when the output's
// folder does not exist.
StepFileNames check_step_file_names(const CommandSpec& step, const ProjectFiles& files);

// What a finished run left at one declared plot output.
struct PlotOutcome {
    bool exists = false;
    std::int64_t size = 0;
    bool rewritten = false;       // its signature differs from the one before the run
    bool looks_like_map = false;  // begins like a map or picture
};

// The map a run produced: the last declared plot output that exists, is not
// empty, was rewritten by the run and looks like a map; its index, or
// nothing. `outcome(i)` is asked from the last output backwards and only
// until one qualifies.
std::optional<std::size_t> produced_map_index(std::size_t count,
                                              const std::function<PlotOutcome(std::size_t)>& outcome);

}  // namespace mapstead
