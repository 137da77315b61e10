/*
 * Tests the rules that decide whether a list of command steps may start. They cover refusing tool
 * steps left without settings, telling plot outputs by extension, spotting converters that need
 * Ghostscript, checking the files a run reads and writes, and picking which plot output counts as
 * the produced map. TableFiles keeps a project folder in memory and hands out the ProjectFiles
 * callbacks (is_file, folder_exists, resolved), so the checks never touch a disk. refusal turns a
 * thrown exception into its message, so each table-driven case compares strings under a trace that
 * names the case.
 */
#include "core/run_rules.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "core/errors.hpp"

namespace mapstead {
namespace {

// Only module and args are set; output, standard input path and inline text keep their defaults,
// so the step has no files of its own.
CommandSpec step(std::string module, std::vector<std::string> args = {}) {
    CommandSpec spec;
    spec.module = std::move(module);
    spec.args = std::move(args);
    return spec;
}

// An empty in leaves stdin_path empty, which the file checks treat as a step with no standard
// input file.
CommandSpec piped(std::string module, std::vector<std::string> args, std::string out, std::string in = {}) {
    CommandSpec spec = step(std::move(module), std::move(args));
    spec.stdout_path = std::move(out);
    spec.stdin_path = std::move(in);
    return spec;
}

// A project folder in memory: the files it holds, folders that exist, and
// links (a name that resolves to another file's path).
struct TableFiles {
    std::set<std::string> files;
    // The set starts with "" so that a bare name such as "map.ps" counts as sitting in an existing
    // top folder. folder_exists looks up the text before the last slash, or "" when there is no
    // slash: "sub/map.ps" looks up "sub" and "nowhere/map.ps" looks up "nowhere".
    std::set<std::string> folders{""};
    std::map<std::string, std::string> links;

    // The lambdas capture this, so the returned ProjectFiles must not outlive the TableFiles it
    // came from. In these tests the project is a local that stays alive through every check.
    ProjectFiles view() const {
        ProjectFiles view;
        view.is_file = [this](const std::string& name) { return files.contains(name); };
        view.folder_exists = [this](const std::string& name) {
            const auto slash = name.rfind('/');
            return folders.contains(slash == std::string::npos ? std::string() : name.substr(0, slash));
        };
        // One link is followed, then "/project/" is prefixed: "alias.ps" becomes "/project/in.grd"
        // and an unlinked "map.ps" becomes "/project/map.ps". Two names that resolve to the same
        // text are how an overwrite through a link shows up.
        view.resolved = [this](const std::string& name) {
            const auto link = links.find(name);
            return "/project/" + (link == links.end() ? name : link->second);
        };
        return view;
    }
};

// The refusal of a check, or "" when it passes.
template <typename Check>
std::string refusal(Check check) {
    // Any std::exception is turned into its message. A check that returns normally gives "", so
    // the tests read an empty string as a pass.
    try {
        check();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return {};
}

// The whole message is checked for grdfilter. For grdgradient only the first 39 characters are
// checked, which is enough to show that the label "Shading" takes the place of "Smooth map".
TEST(RunRules, ToolStepsWithoutSettingsAreRefusedWithTheirToolLabel) {
    EXPECT_EQ(unset_tool_step(step("grdfilter")),
              "Smooth map has no input or settings. Choose Smooth map on the left, then click Save & "
              "update map. For a standalone command in Advanced tools, add its input grid and required "
              "options first.");
    // value_or("") lets substr run even if nullopt comes back, so a wrong result fails the
    // comparison instead of stopping the test.
    EXPECT_EQ(unset_tool_step(step("grdgradient")).value_or("").substr(0, 39),
              "Shading has no input or settings. Choos");
    // Any argument at all, or another module, passes.
    EXPECT_EQ(unset_tool_step(step("grdfilter", {"in.grd"})), std::nullopt);
    EXPECT_EQ(unset_tool_step(step("grdimage")), std::nullopt);
    EXPECT_EQ(unset_tool_step(step("psxy")), std::nullopt);
}

// Only the final extension counts, in any case: "map.ps.txt" is not a plot, and neither is "ps",
// which has no dot at all, or the empty path.
TEST(RunRules, PlotPathsByExtensionInAnyCase) {
    struct Case {
        const char* path;
        bool plot;
    };
    const Case cases[]{
        {"map.ps", true},      {"MAP.PDF", true},   {"a/b.Eps", true},   {"x.png", true},
        {"x.jpeg", true},      {"x.JPG", true},     {"x.tif", true},     {"x.tiff", true},
        {"x.bmp", true},       {"grid.grd", false}, {"table.xy", false}, {"ps", false},
        {"map.ps.txt", false}, {"map.cpt", false},  {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_plot_path(c.path), c.plot) << c.path;
}

// A psconvert call that carries its own -G path does not want one. is_converter compares the
// module name case-sensitively, so "PSCONVERT" is not a converter.
TEST(RunRules, ConvertersWithoutTheirOwnGhostscriptWantOne) {
    EXPECT_TRUE(wants_ghostscript(step("psconvert", {"map.ps", "-Tf"})));
    EXPECT_TRUE(wants_ghostscript(step("ps2raster", {"map.ps", "-Tg"})));
    EXPECT_FALSE(wants_ghostscript(step("psconvert", {"map.ps", "-G/opt/gs/bin/gs"})));
    EXPECT_FALSE(wants_ghostscript(step("psxy", {"a.xy"})));
    EXPECT_TRUE(is_converter("psconvert"));
    EXPECT_FALSE(is_converter("PSCONVERT"));
}

}  // namespace
}  // namespace mapstead

namespace mapstead {
namespace {

TEST(RunFileChecks, RefuseARunForTheFirstReasonInOrder) {
    // The project holds in.grd and pts.txt in the top folder only, and alias.ps links onto in.grd,
    // so writing alias.ps would land on an input.
    const TableFiles project{{"in.grd", "pts.txt"}, {""}, {{"alias.ps", "in.grd"}}};
    CommandSpec both = piped("psxy", {"-R0/1/0/1", "-JX1"}, "both.ps", "pts.txt");
    // both has a standard input file and inline text at once, which is the conflict its case
    // expects to be refused.
    both.stdin_text = "1 1";
    // text is a write-text step with only an output and inline content. The drawable case that
    // includes it shows it is never passed to check_command.
    CommandSpec text;
    text.module = WRITE_TEXT_MODULE;
    text.stdout_path = "notes.txt";
    text.stdin_text = "hello";
    struct Case {
        const char* name;
        std::vector<CommandSpec> steps;
        std::string expected;  // "" when the run may start
    } cases[] = {
        {"a drawable run", {piped("grdimage", {"in.grd", "-JX4"}, "map.ps")}, ""},
        {"a tool without settings comes before missing inputs",
         {piped("grdimage", {"gone.grd", "-JX4"}, "map.ps"), step("grdfilter")},
         "Smooth map has no input or settings."},
        {"missing inputs are listed, GMT's own are not",
         {piped("grdimage", {"gone.grd", "-JX4"}, "map.ps"),
          piped("grdimage", {"@earth_relief_01d", "-JX4"}, "b.ps"),
          piped("grdimage", {"lost.grd", "-JX4"}, "c.ps")},
         "Import these required files into the project before running:\ngone.grd\nlost.grd"},
        {"both kinds of standard input", {both}, "Choose inline input or a standard input file, not both."},
        {"the runtime refuses a step",
         {piped("grdimage", {"in.grd", "--refuse"}, "map.ps")},
         "runtime refused"},
        {"a text step never goes to the runtime", {text, piped("grdimage", {"in.grd"}, "map.ps")}, ""},
        {"an output through a link onto an input",
         {piped("grdimage", {"in.grd", "-JX4"}, "alias.ps")},
         "Generated output would overwrite required input data:\n/project/in.grd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> checked;
        // This records each module it is handed and throws ValueError for any step carrying
        // "--refuse". That is where the "runtime refused" message in its case comes from.
        const auto check_command = [&checked](const CommandSpec& spec) {
            checked.push_back(spec.module);
            for (const std::string& arg : spec.args) {
                if (arg == "--refuse") throw ValueError("runtime refused");
            }
        };
        std::set<std::string> outputs;
        const std::string why =
            refusal([&] { outputs = check_run_files(c.steps, project.view(), check_command); });
        // Expected texts are prefixes, so "Smooth map has no input or settings." matches the
        // longer message. Since substr(0, 0) always matches, the next line separately checks that
        // a pass and a refusal are not confused.
        EXPECT_EQ(why.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(why.empty(), c.expected.empty()) << why;
        if (why.empty()) {
            // On a pass, the text step must never have reached the runtime check, and the run must
            // report at least one output.
            for (const std::string& module : checked) EXPECT_NE(module, WRITE_TEXT_MODULE);
            EXPECT_FALSE(outputs.empty());
        }
    }
}

// The second step writes map.ps again through the again.ps link. Both outputs resolve to
// "/project/map.ps", so the returned set holds a single entry.
TEST(RunFileChecks, ReturnTheResolvedOutputsOfTheWholeRun) {
    const TableFiles project{{"in.grd"}, {""}, {{"again.ps", "map.ps"}}};
    const std::set<std::string> outputs =
        check_run_files({piped("grdimage", {"in.grd", "-JX4", "-K"}, "map.ps"),
                         piped("psbasemap", {"-R0/1/0/1", "-JX4", "-O"}, "again.ps")},
                        project.view(), [](const CommandSpec&) {});
    EXPECT_EQ(outputs, (std::set<std::string>{"/project/map.ps"}));
}

TEST(RunFileChecks, RefuseAStepWhoseFilesCannotWork) {
    // copy.txt links onto pts.txt, and the folders "" and "sub" exist. A case's expected "" means
    // the step passes and its names come back unchanged.
    const TableFiles project{{"pts.txt", "old.ps", "sub/in.txt"}, {"", "sub"}, {{"copy.txt", "pts.txt"}}};
    struct Case {
        const char* name;
        CommandSpec step;
        std::string expected;
    } cases[] = {
        {"no files at all", step("gmtset", {"PAPER_MEDIA", "a4"}), ""},
        {"input and output in place", piped("psxy", {"-R0/1/0/1"}, "map.ps", "pts.txt"), ""},
        {"a folder that exists", piped("psxy", {"-R0/1/0/1"}, "sub/map.ps", "sub/in.txt"), ""},
        {"the named input is missing", piped("psxy", {"-R0/1/0/1"}, "map.ps", "gone.txt"),
         "The standard input file does not exist."},
        {"output onto an argument's file", piped("psxy", {"old.ps", "-R0/1/0/1"}, "old.ps"),
         "Output cannot overwrite a file used as input."},
        {"output onto the standard input through a link", piped("psxy", {"-R0/1/0/1"}, "copy.txt", "pts.txt"),
         "Output cannot overwrite a file used as input."},
        {"an option word is never an input", piped("psxy", {"-Gold.ps"}, "old.ps"), ""},
        {"the output's folder is missing", piped("psxy", {"-R0/1/0/1"}, "nowhere/map.ps"),
         "The output folder does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepFileNames names;
        // On a pass, the names are the step's own paths. resolved_output is the prefixed output
        // path, or "" when the step writes no standard output.
        EXPECT_EQ(refusal([&] { names = check_step_file_names(c.step, project.view()); }), c.expected);
        if (c.expected.empty()) {
            EXPECT_EQ(names.stdin_name, c.step.stdin_path);
            EXPECT_EQ(names.stdout_name, c.step.stdout_path);
            EXPECT_EQ(names.resolved_output,
                      c.step.stdout_path.empty() ? "" : "/project/" + c.step.stdout_path);
        }
    }
}

TEST(ProducedMap, IsTheLastRewrittenNonEmptyMapAskingBackwardsOnlyAsFarAsNeeded) {
    // Each named outcome differs from map in one field. empty has 0 in the second field, untouched
    // has false in the third, and not_a_map has false in the fourth; missing has every field at
    // its default.
    const PlotOutcome map{true, 2048, true, true};
    const PlotOutcome missing{};
    const PlotOutcome empty{true, 0, true, true};
    const PlotOutcome untouched{true, 2048, false, true};
    const PlotOutcome not_a_map{true, 2048, true, false};
    struct Case {
        const char* name;
        std::vector<PlotOutcome> plots;
        std::optional<std::size_t> expected;
        std::vector<std::size_t> asked;
    } cases[] = {
        {"no plot outputs", {}, std::nullopt, {}},
        {"the last one", {map, map}, 1, {1}},
        {"an untouched last one falls back", {map, untouched}, 0, {1, 0}},
        {"empty, missing and foreign files never count", {map, empty, missing, not_a_map}, 0, {3, 2, 1, 0}},
        {"nothing qualifies", {untouched, empty}, std::nullopt, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> asked;
        // produced_map_index asks for outcomes from the last index down and stops at the first
        // that qualifies. asked records that order: {1} shows it stopped at once, and {3, 2, 1, 0}
        // shows three later outputs were rejected before index 0 was chosen.
        const auto index = produced_map_index(c.plots.size(), [&](std::size_t at) {
            asked.push_back(at);
            return c.plots[at];
        });
        EXPECT_EQ(index, c.expected);
        EXPECT_EQ(asked, c.asked);
    }
}

}  // namespace
}  // namespace mapstead
