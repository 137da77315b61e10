/*
 * Plans one tool edit on a classic PostScript map script and returns the new script text with a
 * description of the change. plan_tool reads the script into a Document of lines, refuses figures
 * drawn through a GMT session, and packs the lines and the form's inputs into a Plan. It then
 * hands the Plan to one strategy: grid_tool for grdcut, grdfilter, grdsample and grdgradient;
 * existing_tool when the module already has a step; or new_plot to insert a plot layer. Each
 * strategy edits Plan.lines in place. The joined text is parsed again and refused when it writes
 * any file it also requires.
 */
#include "core/map_tools.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "core/batch.hpp"
#include "core/dependencies.hpp"
#include "core/modern_vocabulary.hpp"
#include "core/text.hpp"

namespace mapstead {
namespace {

using detail::Document;
using detail::Line;
using detail::LineRef;

// Everything one plan works on. The document is discarded after the plan,
// so the strategies change it freely.
struct Plan {
    // The strategies edit this document in place. plan_tool builds the returned script by joining
    // it afterwards.
    Document& lines;
    std::string module;
    // The command from the tool form, or nothing. It is merged over the existing step or over an
    // empty spec of the module.
    const std::optional<CommandSpec>& configured;
    // File names selected in Project files. They pick the grid or the data file when the command
    // gives none.
    const std::vector<std::string>& selected;
    const std::string& project_dir;
    // Asked with project-relative paths. plan_tool puts path_exists_on_disk here when the caller
    // passes an empty callback.
    const PathExists& exists;
    // Handed to replace_line and new_line so that rewritten and inserted lines keep the script's
    // own line ending.
    std::string newline;
    // True when any line of the document is marked modern. New lines are created in the same
    // calling form.
    bool modern = false;
};

// Matches whole words only, so "-T" does not match "-T5".
bool has_word(const std::vector<std::string>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Only psxy with an exact -T word counts. existing_tool never edits such an anchor, and new_plot
// takes the real -R and -J from it.
bool is_page_anchor(const CommandSpec& spec) { return spec.module == "psxy" && has_word(spec.args, "-T"); }

// Drops every exact -K, -O and -P word: the layering flags are set by the
// planner, never taken from the form.
void remove_layering_flags(std::vector<std::string>& args) {
    // Only exact words are dropped: "-Kx" stays, and the remaining words keep their order.
    std::erase_if(args, [](const std::string& w) { return w == "-K" || w == "-O" || w == "-P"; });
}

// Compares by detail::key, so two spellings that give the same key name the same file.
bool has_key(const std::vector<std::string>& names, const std::string& wanted_key) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return detail::key(name) == wanted_key; });
}

// Spellings with the same key collapse into one entry.
std::set<std::string> keys_of(const std::vector<std::string>& names) {
    std::set<std::string> keys;
    for (const std::string& name : names) keys.insert(detail::key(name));
    return keys;
}

// Takes the part after the last slash or backslash; with neither, npos + 1 wraps to 0 and the
// whole name is used. The last dot must come after the first non-dot character. So
// "maps/Relief.GRD" gives ".grd", while ".cpt" and "name" give "".
std::string lower_extension(const std::string& name) {
    std::string base = name.substr(name.find_last_of("/\\") + 1);
    std::size_t first = base.find_first_not_of('.');
    std::size_t dot = base.rfind('.');
    if (first == std::string::npos || dot == std::string::npos || dot <= first) return "";
    return text::ascii_lower(base.substr(dot));
}

// Index of a line in the document (lines are few enough that walking is
// cheaper than keeping positions up to date across inserts).
std::size_t position_of(const Document& lines, const Line* line) {
    std::size_t index = 0;
    for (const Line& candidate : lines) {
        if (&candidate == line) return index;
        ++index;
    }
    // A line not in the document gets the document's size, which places it after every real line.
    return index;
}

// Returns iterators to the lines that hold a command accepted by `wanted`, in document order.
// Lines without a command are skipped.
std::vector<LineRef> command_lines(Document& lines, const std::function<bool(const CommandSpec&)>& wanted) {
    std::vector<LineRef> out;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (it->spec && wanted(*it->spec)) out.push_back(it);
    }
    return out;
}

// ---- Output names ----

// Absolute names in the host's sense or in Windows form (a leading slash or
// backslash, or a drive letter, colon and separator).
bool is_absolute_name(const std::string& name) {
    // The host's own test comes first. The checks below also accept Windows forms on any host.
    if (std::filesystem::path(name).is_absolute()) return true;
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
    // "C:/x" and "C:\x" count as absolute; "C:x" does not, because a separator must follow the
    // colon.
    return name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
           (name[2] == '/' || name[2] == '\\');
}

// A relative name is keyed under the project folder, so "out.grd" and the same file written with
// the project path compare equal.
std::string absolute_key(const Plan& plan, const std::string& name) {
    if (is_absolute_name(name)) return detail::key(name);
    return detail::key(plan.project_dir + "/" + name);
}

bool exists_in_project(const Plan& plan, const std::string& name) {
    return plan.exists((std::filesystem::path(plan.project_dir) / name).string());
}

// Tries "mapstead_<module><suffix>" first, then "_2", "_3" and so on before the suffix. A name is
// skipped when its key belongs to any file the document reads or writes, or when it exists in the
// project. For grdfilter with ".grd", a taken "mapstead_grdfilter.grd" leads to
// "mapstead_grdfilter_2.grd".
std::string unique_output(const Plan& plan, const std::string& suffix) {
    std::vector<CommandSpec> specs = detail::commands(plan.lines);
    std::set<std::string> taken = keys_of(required_files(specs));
    std::set<std::string> written = keys_of(output_files(specs));
    taken.insert(written.begin(), written.end());
    // The search gives up after a sane number of names: a project that
    // already holds them all (or an answer that says every file exists) must
    // not keep the planner counting for ever.
    constexpr int LAST_NUMBER = 1000;
    std::string name = "mapstead_" + plan.module + suffix;
    for (int n = 2; taken.contains(detail::key(name)) || exists_in_project(plan, name); ++n) {
        // The name checked last is "_1000": the check that finds it taken runs with n at 1001, so
        // the loop throws.
        if (n > LAST_NUMBER) {
            throw ToolApplicationError("Every generated name for the " + plan.module +
                                       " output is already taken. Choose a new output filename with -G in "
                                       "Options.");
        }
        name = "mapstead_" + plan.module + "_" + std::to_string(n) + suffix;
    }
    return name;
}

// Checks run in this order: the output may not be the input grid, and may not be any file the
// document reads. Then, unless it is the step's own previous -G, it may not be written by another
// command or already exist on disk.
void check_output(const Plan& plan, const std::string& output, const std::string& input,
                  const std::optional<std::string>& old_output) {
    std::string output_key = absolute_key(plan, output);
    if (output_key == absolute_key(plan, input)) {
        throw ToolApplicationError(
            "Choose a new output grid name; the original input grid must be preserved.");
    }
    std::vector<CommandSpec> specs = detail::commands(plan.lines);
    for (const std::string& name : required_files(specs)) {
        if (absolute_key(plan, name) == output_key) {
            throw ToolApplicationError("Output " + output +
                                       " would replace an input file. Choose a new output name in -G.");
        }
    }
    // Writing to the step's own previous -G again is allowed, so re-running a tool with the same
    // output passes.
    bool is_old = old_output && absolute_key(plan, *old_output) == output_key;
    if (!is_old) {
        for (const std::string& name : output_files(specs)) {
            if (absolute_key(plan, name) == output_key) {
                throw ToolApplicationError("Another map step already writes " + output +
                                           ". Choose a different -G output filename.");
            }
        }
        if (exists_in_project(plan, output)) {
            throw ToolApplicationError(
                output + " already exists. Choose a new -G output filename to preserve that file.");
        }
    }
}

// ---- Map facts ----

bool geographic(const Document& lines) {
    // True as soon as any command has an exact -fg word, or a -J whose first letter, in any case,
    // is not p, x or z. For example -JM15c gives 'm' and is geographic, while -JX10c is not. An
    // empty -J value is skipped.
    for (const Line& line : lines) {
        if (!line.spec) continue;
        if (has_word(line.spec->args, "-fg")) return true;
        std::optional<std::string> projection = detail::option(line.spec->args, "-J");
        if (projection && !projection->empty()) {
            char letter = static_cast<char>(std::tolower(static_cast<unsigned char>((*projection)[0])));
            if (letter != 'p' && letter != 'x' && letter != 'z') return true;
        }
    }
    return false;
}

// Candidates are the distinct grid inputs of grdview, grdimage and grdcontour, in script order.
// The choice is one selected file that names a candidate; otherwise the only candidate; with no
// candidates, the only selected .nc or .grd file. Every other case throws.
std::string primary_grid(const Plan& plan) {
    std::vector<std::string> candidates;
    std::set<std::string> candidate_keys;
    for (const Line& line : plan.lines) {
        if (!line.spec) continue;
        const std::string& module = line.spec->module;
        if (module != "grdview" && module != "grdimage" && module != "grdcontour") continue;
        std::string grid = detail::grid_input(*line.spec);
        if (grid.empty()) continue;
        // insert reports true only for a new key, so the first spelling of each grid is kept.
        if (candidate_keys.insert(detail::key(grid)).second) candidates.push_back(grid);
    }
    std::vector<std::string> chosen;
    for (const std::string& name : plan.selected) {
        if (candidate_keys.contains(detail::key(name))) chosen.push_back(name);
    }
    // A file selected twice counts twice here, so it does not count as a single choice.
    if (chosen.size() == 1) return chosen.front();
    if (candidates.size() == 1) return candidates.front();
    if (candidates.empty()) {
        std::vector<std::string> grids;
        for (const std::string& name : plan.selected) {
            std::string extension = lower_extension(name);
            if (extension == ".nc" || extension == ".grd") grids.push_back(name);
        }
        if (grids.size() == 1) return grids.front();
        throw ToolApplicationError(
            "Select a grid file in Project files or load a map containing grdimage or grdcontour first.");
    }
    throw ToolApplicationError(
        "This map uses several grids. Select the grid to change in Project files, or supply its filename in "
        "Options.");
}

// ---- Grid tools ----

void rewire_grid(Plan& plan, const std::string& old_name, const std::string& new_name, const Line* step) {
    // Every grid reader except the step itself is rewritten through replace_line, even when none
    // of its positional arguments matched old_name.
    std::string old_key = detail::key(old_name);
    for (Line& line : plan.lines) {
        if (&line == step || !line.spec || !detail::GRID_READERS.contains(line.spec->module)) continue;
        CommandSpec record = *line.spec;
        for (std::size_t index : detail::positional_indexes(record)) {
            if (detail::key(record.args[index]) == old_key) record.args[index] = new_name;
        }
        detail::replace_line(line, record, plan.newline);
    }
}

// Moves the grid step to just before the first layer that reads its output.
// `holding` keeps a step that is not (or no longer) in the document.
void place_before_consumers(Plan& plan, Document& holding, LineRef step, bool in_document,
                            const std::string& input, const std::string& output) {
    // Readers are grid readers that list the output among their inputs. The step is left out by
    // comparing the addresses of the command records.
    std::string output_key = detail::key(output);
    auto readers = [&]() {
        return command_lines(plan.lines, [&](const CommandSpec& spec) {
            return &spec != &*step->spec && detail::GRID_READERS.contains(spec.module) &&
                   has_key(input_files(spec), output_key);
        });
    };
    std::vector<LineRef> found = readers();
    // A step already in the document that sits before its first reader stays where it is.
    if (in_document && !found.empty() &&
        position_of(plan.lines, &*step) < position_of(plan.lines, &*found.front())) {
        return;
    }
    // Once the step is in `holding`, the searches below no longer see it, and the positions leave
    // it out.
    if (in_document) holding.splice(holding.end(), plan.lines, step);
    found = readers();
    if (found.empty()) {
        throw ToolApplicationError(
            "The generated grid is not used by a map layer. Add a grdimage or grdcontour layer first.");
    }
    std::size_t first_reader = position_of(plan.lines, &*found.front());
    std::string input_key = detail::key(input);
    std::vector<LineRef> producers = command_lines(
        plan.lines, [&](const CommandSpec& spec) { return has_key(output_files(spec), input_key); });
    // Refused when the last command that writes the input grid comes at or after the first reader;
    // placing the step there would read that grid too early.
    if (!producers.empty() && position_of(plan.lines, &*producers.back()) >= first_reader) {
        throw ToolApplicationError(
            "This grid processing order is ambiguous. Put the source grid producer before its map layers in "
            "Map script.");
    }
    // The same splice places both a new step and a moved one, since each is in `holding` at this
    // point.
    plan.lines.splice(found.front(), holding, step);
}

bool is_distance_mode_geographic(const std::optional<std::string>& mode) {
    // Only the exact values 1 to 5 count. -D4 gives "4" and is geographic; "0", a bare -D or a
    // missing -D is not.
    return mode && (*mode == "1" || *mode == "2" || *mode == "3" || *mode == "4" || *mode == "5");
}

// The module may have at most one step. The merged record gets an input grid, an output, module
// defaults, and rewired readers, and the step is then placed before its first reader. Returns the
// description.
std::string grid_tool(Plan& plan) {
    std::vector<LineRef> matches =
        command_lines(plan.lines, [&](const CommandSpec& spec) { return spec.module == plan.module; });
    if (matches.size() > 1) {
        throw ToolApplicationError(
            "This map has several " + plan.module +
            " steps. Edit the intended step in Map script to keep their separate settings.");
    }
    std::optional<LineRef> existing;
    if (!matches.empty()) existing = matches.front();

    CommandSpec empty;
    empty.module = plan.module;
    // The form's settings are merged over the existing step, or over an empty command for the
    // module when there is none.
    CommandSpec record = detail::merge(existing ? *(*existing)->spec : empty, plan.configured);

    std::string input = detail::grid_input(record);
    // Without a grid input, the primary grid becomes the first argument.
    if (input.empty()) {
        input = primary_grid(plan);
        record.args.insert(record.args.begin(), input);
    }
    std::optional<std::string> old_output;
    if (existing) old_output = detail::option((*existing)->spec->args, "-G");
    std::optional<std::string> entered_output = detail::option(record.args, "-G");
    // The -G from the form or the existing step is used; otherwise a fresh generated ".grd" name.
    std::string output = entered_output ? *entered_output : unique_output(plan, ".grd");
    check_output(plan, output, input, old_output);
    record.args = detail::set_option(record.args, "-G", output);

    std::vector<std::string> details;
    if (plan.module == "grdfilter") {
        // With no -F, -Fg20 is added. With no -D, -D4 is added, but only on a geographic map. On
        // an empty form for a geographic map, this gives -Fg20 -D4 -fg and "Gaussian filter, 20 km
        // full width".
        bool default_filter = !detail::has(record.args, "-F");
        if (default_filter) record.args.push_back("-Fg20");
        if (!detail::has(record.args, "-D")) {
            if (!geographic(plan.lines)) {
                throw ToolApplicationError(
                    "Set grdfilter -D distance units and -F filter width in Options; this map does not "
                    "establish "
                    "geographic coordinates.");
            }
            record.args.push_back("-D4");
        }
        std::optional<std::string> mode = detail::option(record.args, "-D");
        // -fg is added only when the distance mode is geographic and the record has no -f yet.
        if (is_distance_mode_geographic(mode) && !detail::has(record.args, "-f"))
            record.args.push_back("-fg");
        if (default_filter) {
            details.push_back(std::string("Gaussian filter, 20 ") +
                              (is_distance_mode_geographic(mode) ? "km" : "grid units") + " full width");
        } else {
            // A bare -F or -D (no value) is described as such rather than
            // guessed at.
            details.push_back(detail::option(record.args, "-F").value_or("unspecified") +
                              " filter; distance mode " + mode.value_or("unspecified"));
        }
    } else if (plan.module == "grdgradient") {
        // Defaults apply only to a new step: -A315 unless -A or -E is present, and -Nt unless -N
        // is present. An existing step keeps its own settings.
        if (!existing) {
            if (!detail::has(record.args, "-A") && !detail::has(record.args, "-E"))
                record.args.push_back("-A315");
            if (!detail::has(record.args, "-N")) record.args.push_back("-Nt");
        }
        std::optional<std::string> azimuth = detail::option(record.args, "-A");
        details.push_back(azimuth ? "shading azimuth " + *azimuth
                                  : "shading azimuth configured illumination");
    } else if (plan.module == "grdcut") {
        // A new crop without -R takes the first -R value found in the document. The loop stops at
        // the first command that has one.
        if (!existing && !detail::option(record.args, "-R")) {
            std::optional<std::string> region;
            for (const Line& line : plan.lines) {
                if (line.spec && (region = detail::option(line.spec->args, "-R"))) break;
            }
            if (!region) throw ToolApplicationError("Set the crop region with -R in Options.");
            record.args = detail::set_option(record.args, "-R", *region);
        }
    } else if (plan.module == "grdsample") {
        // A new resample cannot guess its spacing, so -I is required.
        if (!existing && !detail::has(record.args, "-I")) {
            throw ToolApplicationError("Set the new grid spacing with -I in Options before resampling.");
        }
    }

    // A new step waits in `holding` until place_before_consumers splices it into the document.
    Document holding;
    LineRef step;
    if (existing) {
        step = *existing;
    } else {
        holding.push_back(detail::new_line(record, plan.modern, plan.newline));
        step = holding.begin();
    }
    detail::replace_line(*step, record, plan.newline);

    // Shading does not replace the grid. grdimage and grdview layers of the input grid keep it and
    // get the output as their -I illumination.
    if (plan.module == "grdgradient") {
        std::string input_key = detail::key(input);
        std::vector<LineRef> readers = command_lines(plan.lines, [&](const CommandSpec& spec) {
            return (spec.module == "grdview" || spec.module == "grdimage") &&
                   detail::key(detail::grid_input(spec)) == input_key;
        });
        if (readers.empty()) {
            throw ToolApplicationError(
                "Add a grdimage or grdview layer for this grid before applying shading.");
        }
        for (LineRef reader : readers) {
            CommandSpec changed = *reader->spec;
            changed.args = detail::set_option(changed.args, "-I", output);
            detail::replace_line(*reader, changed, plan.newline);
        }
    } else {
        // Readers of the previous output, or of the input when there was none, switch to the new
        // output. For example, a step moved from -Gold.grd to -Gnew.grd turns readers of old.grd
        // into readers of new.grd.
        rewire_grid(plan, old_output ? *old_output : input, output, &*step);
        // If no reader takes the new output after that, for example because the layers still read
        // the input grid directly, readers of the input are switched as well.
        if (existing && old_output) {
            std::string output_key = detail::key(output);
            bool fed = false;
            for (const Line& line : plan.lines) {
                if (&line != &*step && line.spec && detail::GRID_READERS.contains(line.spec->module) &&
                    detail::key(detail::grid_input(*line.spec)) == output_key) {
                    fed = true;
                    break;
                }
            }
            if (!fed) rewire_grid(plan, input, output, &*step);
        }
    }

    // `existing` tells place_before_consumers whether the step is already in the document or still
    // waiting in `holding`.
    place_before_consumers(plan, holding, step, bool(existing), input, output);

    std::string description =
        "Apply " + plan.module + " to " + input + ", write " + output + ", and rebuild its map layers";
    if (details.empty()) return description + ".";
    std::string joined;
    // Details are joined with "; " inside parentheses after the description.
    for (const std::string& part : details) joined += (joined.empty() ? "" : "; ") + part;
    return description + " (" + joined + ").";
}

// ---- Existing steps ----

bool is_empty_configuration(const std::optional<CommandSpec>& configured) {
    // No form, or a form with no arguments, no stdin path or text, and no stdout path.
    return !configured || (configured->args.empty() && configured->stdin_path.empty() &&
                           !configured->stdin_text && configured->stdout_path.empty());
}

// Page anchors are never matches. With no match it returns nothing, so plan_tool tries a new
// layer. An empty form changes nothing and only describes the existing step. With several matches,
// the one step that shares an input file with the form is updated; any other count throws.
std::optional<std::string> existing_tool(Plan& plan) {
    std::vector<LineRef> matches = command_lines(plan.lines, [&](const CommandSpec& spec) {
        return spec.module == plan.module && !is_page_anchor(spec);
    });
    if (matches.empty()) return std::nullopt;
    if (is_empty_configuration(plan.configured)) {
        return "Use the existing " + plan.module + " " + (matches.size() == 1 ? "step" : "layers") +
               " with your current settings and rebuild the map.";
    }
    LineRef match = matches.front();
    if (matches.size() > 1) {
        std::set<std::string> entered = keys_of(input_files(*plan.configured));
        std::vector<LineRef> sharing;
        for (LineRef candidate : matches) {
            std::set<std::string> own = keys_of(input_files(*candidate->spec));
            if (std::any_of(own.begin(), own.end(),
                            [&](const std::string& k) { return entered.contains(k); })) {
                sharing.push_back(candidate);
            }
        }
        if (sharing.size() != 1) {
            throw ToolApplicationError(
                "There are " + std::to_string(matches.size()) + " " + plan.module +
                " steps. Edit the intended line in Map script so other layers keep their "
                "settings.");
        }
        match = sharing.front();
    }
    const CommandSpec& own = *match->spec;
    CommandSpec record = detail::merge(own, plan.configured);
    // A plot keeps its own -K, -O and -P, stdout path and append mode, so its place in the page
    // sequence does not change.
    if (detail::PLOTS.contains(plan.module)) {
        // The layer keeps its place in the page sequence and its output file,
        // whatever the form says.
        remove_layering_flags(record.args);
        for (const char* flag : {"-K", "-O", "-P"}) {
            if (has_word(own.args, flag)) record.args.push_back(flag);
        }
        record.stdout_path = own.stdout_path;
        record.append = own.append;
    }
    detail::replace_line(*match, record, plan.newline);
    return "Update the existing " + plan.module + " step with the options you entered and rebuild the map.";
}

// ---- New plot layers ----

std::string new_plot(Plan& plan) {
    // Every plot command with a stdout path must write the same page. Exactly one of them may lack
    // -K, and it must be the last such plot.
    std::vector<LineRef> plots = command_lines(plan.lines, [](const CommandSpec& spec) {
        return detail::PLOTS.contains(spec.module) && !spec.stdout_path.empty();
    });
    std::set<std::string> pages;
    for (LineRef plot : plots) pages.insert(detail::key(plot->spec->stdout_path));
    if (pages.size() != 1) {
        throw ToolApplicationError("Load a script that draws one PostScript map before adding a map layer.");
    }
    std::vector<LineRef> closing;
    for (LineRef plot : plots) {
        if (!has_word(plot->spec->args, "-K")) closing.push_back(plot);
    }
    if (closing.size() != 1 || closing.front() != plots.back()) {
        throw ToolApplicationError(
            "The map must have one final plot command without -K before a layer can be inserted safely.");
    }
    const std::string& module = plan.module;
    CommandSpec empty;
    empty.module = module;
    CommandSpec record = detail::merge(empty, plan.configured);
    bool positional = !detail::positional_indexes(record).empty();

    // Point, text and legend layers with no positional input and no stdin need exactly one
    // selected file. Files ending in .ps, .cpt, .pdf, .nc or .grd are not counted; the one left
    // becomes the first argument.
    if ((module == "psxy" || module == "pstext" || module == "pslegend") && !positional &&
        record.stdin_path.empty() && !record.stdin_text) {
        std::vector<std::string> data;
        for (const std::string& name : plan.selected) {
            std::string extension = lower_extension(name);
            if (extension != ".ps" && extension != ".cpt" && extension != ".pdf" && extension != ".nc" &&
                extension != ".grd") {
                data.push_back(name);
            }
        }
        if (data.size() != 1) {
            throw ToolApplicationError(
                std::string("Select one ") + (module == "pslegend" ? "legend" : "coordinate/text") +
                " data file in Project files for " + module + ", or enter its input in Options.");
        }
        record.args.insert(record.args.begin(), data.front());
    }
    // Text and legend layers refuse an absent form outright, even when a data file was found.
    if ((module == "pstext" || module == "pslegend") && !plan.configured) {
        throw ToolApplicationError("Set the text format or legend placement for " + module +
                                   " in Options before adding this new layer.");
    }
    if ((module == "grdimage" || module == "grdcontour") && !positional) {
        record.args.insert(record.args.begin(), primary_grid(plan));
    }
    // grdimage without -C takes the stdout file of the first grd2cpt or makecpt command in the
    // document.
    if (module == "grdimage" && !detail::has(record.args, "-C")) {
        std::optional<std::string> palette;
        for (const Line& line : plan.lines) {
            if (line.spec && (line.spec->module == "grd2cpt" || line.spec->module == "makecpt") &&
                !line.spec->stdout_path.empty()) {
                palette = line.spec->stdout_path;
                break;
            }
        }
        if (!palette)
            throw ToolApplicationError(
                "Create or choose a color palette and set -C before adding a grid image.");
        record.args.push_back("-C" + *palette);
    }
    if (module == "grdcontour" && !detail::has(record.args, "-C")) {
        throw ToolApplicationError("Set the contour interval with -C in Options before adding new contours.");
    }
    if (module == "psscale" && !(detail::has(record.args, "-C") && detail::has(record.args, "-D"))) {
        throw ToolApplicationError(
            "Set the color palette -C and scale placement -D in Options before adding a color scale.");
    }
    // A coastline layer with none of -W, -N, -G, -S or -I gets default shorelines and borders.
    if (module == "pscoast" && !detail::has(record.args, "-W") && !detail::has(record.args, "-N") &&
        !detail::has(record.args, "-G") && !detail::has(record.args, "-S") &&
        !detail::has(record.args, "-I")) {
        record.args.push_back("-W0.5p");
        record.args.push_back("-N1/0.5p");
    }
    if (module == "psxy" && !detail::has(record.args, "-S") && !detail::has(record.args, "-W") &&
        !detail::has(record.args, "-G")) {
        throw ToolApplicationError(
            "Choose a point symbol (-S) or line style (-W) in Options before adding this data layer.");
    }
    // A frame without -B copies the first -B word that carries a value from the existing plots, in
    // script order.
    if (module == "psbasemap" && !detail::has(record.args, "-B")) {
        std::optional<std::string> frame;
        for (LineRef plot : plots) {
            for (const std::string& word : plot->spec->args) {
                if (word.size() > 2 && word.starts_with("-B")) {
                    frame = word;
                    break;
                }
            }
            if (frame) break;
        }
        if (!frame)
            throw ToolApplicationError("Set frame annotations with -B in Options before adding a map frame.");
        record.args.push_back(*frame);
    }
    const CommandSpec& first = *plots.front()->spec;
    // A missing -R or -J is appended. It gets the opening anchor's value when the first plot is an
    // anchor, and is left bare otherwise.
    for (const char* flag : {"-R", "-J"}) {
        if (detail::has(record.args, flag)) continue;
        // A bare -R or -J makes GMT reuse the previous command's setting; an
        // anchor that opens the page carries the real one.
        std::string value = is_page_anchor(first) ? detail::option(first.args, flag).value_or("") : "";
        record.args.push_back(flag + value);
    }
    // The new layer always continues the page: -O -K, the first plot's output file, and append
    // mode.
    remove_layering_flags(record.args);
    record.args.push_back("-O");
    record.args.push_back("-K");
    record.stdout_path = first.stdout_path;
    record.append = true;

    LineRef closing_plot = closing.front();
    // When the one plot both opens and closes the page, it gains -K. The new layer drops its -K so
    // it closes the page, and is placed right after that plot.
    if (closing_plot == plots.front()) {
        // A single plot command: it keeps the page open and the new layer
        // closes it.
        CommandSpec opened = *closing_plot->spec;
        opened.args.push_back("-K");
        detail::replace_line(*closing_plot, opened, plan.newline);
        record.args.erase(std::find(record.args.begin(), record.args.end(), "-K"));
        plan.lines.insert(std::next(closing_plot), detail::new_line(record, plan.modern, plan.newline));
    } else {
        // A grid image goes beneath the other layers; anything else on top
        // of what came before.
        LineRef before = module == "grdimage" ? plots[1] : closing_plot;
        plan.lines.insert(before, detail::new_line(record, plan.modern, plan.newline));
    }
    return "Add " + module + " as a map layer, preserving the existing layer order and final map output.";
}

}  // namespace

bool path_exists_on_disk(const std::string& path) {
    std::error_code error;
    // symlink_status counts a dangling link as present. A failed status query reports the path as
    // absent.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Validates the form, reads the document, dispatches to one strategy, then parses the joined text
// again. The result is refused when the new script writes a file that either the old or the new
// script requires.
ToolPlan plan_tool(std::string_view source, std::string_view module, const std::string& project_dir,
                   const Catalog& catalog, const std::optional<CommandSpec>& configured,
                   const std::vector<std::string>& selected_files, const PathExists& exists) {
    // Module names compare in lowercase, so "GrdFilter" selects grdfilter.
    std::string name = text::ascii_lower(module);
    if (configured && text::ascii_lower(configured->module) != name) {
        throw ToolApplicationError("The configured command does not match the selected tool.");
    }
    // An option word the script cannot hold is refused before any message
    // quotes it back: a NUL in an output name would cut that message short.
    if (configured) {
        for (const std::string& word : configured->args) detail::check_writable(word);
    }
    // Only modules in detail::EDITABLE go any further.
    if (!detail::EDITABLE.contains(name)) {
        throw ToolApplicationError(
            name +
            " has no automatic map operation. Configure its required inputs and options in "
            "Advanced tools, then run it independently or place its command in Map script.");
    }
    const ModuleSet& modules = catalog.modules();
    detail::ReadDocument read = detail::document(source, modules);
    // The planner rewrites classic PostScript layers (-K, -O, page files); a
    // figure drawn through a GMT session has none of those, and a guess
    // would break it.
    if (uses_modern_session(read.batch.commands)) {
        throw ToolApplicationError(
            "Map tools cannot yet change a figure drawn between gmt begin and gmt end; make this change in "
            "Map script.");
    }
    PathExists answer = exists ? exists : PathExists(path_exists_on_disk);
    Plan plan{
        read.lines, name, configured, selected_files, project_dir, answer, detail::document_newline(source),
        false};
    plan.modern =
        std::any_of(read.lines.begin(), read.lines.end(), [](const Line& line) { return line.modern; });

    std::string description;
    // Grid tools come first, so they never reach existing_tool. Otherwise an existing step is
    // updated, or a plot module gets a new layer.
    if (name == "grdcut" || name == "grdfilter" || name == "grdsample" || name == "grdgradient") {
        description = grid_tool(plan);
    } else if (std::optional<std::string> updated = existing_tool(plan)) {
        description = *updated;
    } else if (detail::PLOTS.contains(name)) {
        description = new_plot(plan);
    } else {
        throw ToolApplicationError(
            "Set up a " + name +
            " step in Map script or Advanced tools first; its output needs an explicit map "
            "connection.");
    }

    // A parse failure of the rewritten text is reported as a tool error, with the parser's message
    // appended.
    std::string new_source = detail::join(read.lines);
    BatchImport reread;
    try {
        reread = parse_batch(new_source, modules);
    } catch (const BatchParseError& error) {
        throw ToolApplicationError(std::string("This edit cannot be safely represented in Map script: ") +
                                   error.what());
    }
    std::set<std::string> written = keys_of(output_files(reread.commands));
    // Files the original script required may not be written by the rewritten one.
    for (const std::string& required : read.batch.required_files) {
        if (written.contains(detail::key(required))) {
            throw ToolApplicationError(
                "This change would overwrite original input data. Choose a new generated output filename.");
        }
    }
    // A file the new script both requires and writes is refused with an ordering message.
    for (const std::string& required : reread.required_files) {
        if (written.contains(detail::key(required))) {
            throw ToolApplicationError(
                "The new processing order would read a generated file before it is ready. Review the step "
                "order in "
                "Map script.");
        }
    }
    // `changed` is false when the text is identical, for example when existing_tool got an empty
    // form.
    bool changed = new_source != source;
    return ToolPlan{std::move(new_source), std::move(description), changed};
}

}  // namespace mapstead
