/*
 * Implements the run rules over CommandSpec steps, asking about the disk only through the
 * ProjectFiles callbacks. check_run_files walks the steps twice, first for settings refusals and
 * then for input conflicts and command checks, with the required-file check between them and the
 * overwrite check last. check_step_file_names applies a narrower overwrite check to one step, and
 * produced_map_index only drives the caller's outcome callback.
 */
#include "core/run_rules.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/catalog.hpp"
#include "core/dependencies.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"

namespace mapstead {

std::optional<std::string> unset_tool_step(const CommandSpec& step) {
    // Only grdfilter and grdgradient are refused, and only with no arguments at all; one argument,
    // such as an input grid name, lets the step through.
    if ((step.module != "grdfilter" && step.module != "grdgradient") || !step.args.empty()) {
        return std::nullopt;
    }
    // The user-facing label comes from map_tool_label, falling back to the module name itself when
    // it has none.
    const std::string tool(map_tool_label(step.module).value_or(step.module));
    return tool + " has no input or settings. Choose " + tool +
           " on the left, then click Save & update map. For a standalone command in Advanced "
           "tools, add its input grid and required options first.";
}

bool is_plot_path(std::string_view path) {
    static constexpr std::array<std::string_view, 9> EXTENSIONS{".ps",   ".eps", ".pdf",  ".png", ".jpg",
                                                                ".jpeg", ".tif", ".tiff", ".bmp"};
    // Lower-casing first makes "Map.PDF" match ".pdf"; the test is a plain suffix, so a bare ".ps"
    // name matches too.
    const std::string lower = text::ascii_lower(path);
    return std::any_of(EXTENSIONS.begin(), EXTENSIONS.end(),
                       [&](std::string_view extension) { return lower.ends_with(extension); });
}

bool is_converter(std::string_view module) { return module == "psconvert" || module == "ps2raster"; }

bool wants_ghostscript(const CommandSpec& step) {
    // Any argument beginning with "-G" counts as naming Ghostscript, whatever follows it.
    return is_converter(step.module) &&
           std::none_of(step.args.begin(), step.args.end(),
                        [](const std::string& arg) { return arg.starts_with("-G"); });
}

namespace {

std::string lines(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) {
        if (!joined.empty()) joined += '\n';
        joined += item;
    }
    return joined;
}

}  // namespace

std::set<std::string> check_run_files(const std::vector<CommandSpec>& steps, const ProjectFiles& files,
                                      const std::function<void(const CommandSpec&)>& check_command) {
    // The first unset tool step throws before any file is asked about.
    for (const CommandSpec& step : steps) {
        if (const auto refusal = unset_tool_step(step)) throw ValueError(*refusal);
    }

    std::vector<std::string> missing;
    std::set<std::string> inputs;
    for (const std::string& name : required_files(steps)) {
        if (name.starts_with('@')) continue;  // GMT's own remote and cache files
        if (!files.is_file(name)) missing.push_back(name);
        // Inputs are kept resolved so that two spellings of one file meet in the overwrite test
        // below.
        inputs.insert(files.resolved(name));
    }
    if (!missing.empty()) {
        throw ValueError("Import these required files into the project before running:\n" + lines(missing));
    }

    for (const CommandSpec& step : steps) {
        if (!step.stdin_path.empty() && step.stdin_text) {
            throw ValueError("Choose inline input or a standard input file, not both.");
        }
        if (!step.is_text_step()) check_command(step);
    }

    std::set<std::string> outputs;
    for (const std::string& name : output_files(steps)) outputs.insert(files.resolved(name));
    std::vector<std::string> overwritten;
    std::set_intersection(outputs.begin(), outputs.end(), inputs.begin(), inputs.end(),
                          std::back_inserter(overwritten));
    if (!overwritten.empty()) {
        throw ValueError("Generated output would overwrite required input data:\n" + lines(overwritten));
    }
    return outputs;
}

StepFileNames check_step_file_names(const CommandSpec& step, const ProjectFiles& files) {
    StepFileNames names;
    if (!step.stdin_path.empty()) {
        names.stdin_name = step.stdin_path;
        if (!files.is_file(names.stdin_name)) throw ValueError("The standard input file does not exist.");
    }
    // Without a standard output there is nothing to overwrite, so the overwrite and folder checks
    // are skipped.
    if (step.stdout_path.empty()) return names;

    names.stdout_name = step.stdout_path;
    names.resolved_output = files.resolved(names.stdout_name);
    std::vector<std::string> step_inputs;
    for (const std::string& arg : step.args) {
        // Only non-option arguments that already exist as files count as inputs; a value joined to
        // a flag, such as "-Gin.nc", is not compared.
        if (!arg.starts_with('-') && files.is_file(arg)) step_inputs.push_back(arg);
    }
    if (!names.stdin_name.empty()) step_inputs.push_back(names.stdin_name);
    for (const std::string& input : step_inputs) {
        if (files.resolved(input) == names.resolved_output) {
            throw ValueError("Output cannot overwrite a file used as input.");
        }
    }
    if (!files.folder_exists(names.stdout_name)) throw ValueError("The output folder does not exist.");
    return names;
}

std::optional<std::size_t> produced_map_index(std::size_t count,
                                              const std::function<PlotOutcome(std::size_t)>& outcome) {
    // The post-decrement test visits count-1 down to 0: for count 3 it asks 2, 1, 0, and for count
    // 0 it asks nothing.
    for (std::size_t index = count; index-- > 0;) {
        const PlotOutcome plot = outcome(index);
        if (plot.exists && plot.size > 0 && plot.rewritten && plot.looks_like_map) return index;
    }
    return std::nullopt;
}

}  // namespace mapstead
