// Every map tool against the sample project and against generated scripts:
// whatever the planner makes of a script, it either refuses with a sentence
// for the user or returns a text the reader accepts, with at most one line
// more than before.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "core/batch.hpp"
#include "core/catalog.hpp"
#include "core/map_tools.hpp"
#include "core/text.hpp"
#include "map_editing_support.hpp"
#include "shipped_catalog.hpp"

using mapstead::testing::shipped_catalog;

namespace mapstead {
namespace {

using testing::MapEditingTest;
using Words = std::vector<std::string>;

// Counts the entries of the reader's document model rather than physical lines. GeneratedScripts
// checks that joining these entries gives the script back, so they cover every byte. A command
// continued with carets is therefore counted in the same units before and after a plan.
std::size_t line_count(const std::string& text, const Catalog& catalog) {
    return detail::document(text, catalog).lines.size();
}

// Plans one tool and checks the result; returns true when a plan came back.
bool check_plan(const Catalog& catalog, const std::string& script, const std::string& module,
                const std::string& project_dir, const std::optional<CommandSpec>& configured,
                const Words& selected, const std::string& label) {
    // Declared before the try so that a plan assigned inside it can still be checked after the
    // catch.
    ToolPlan plan;
    try {
        // The trailing callback returns false for every path it is given, so the result does not
        // depend on the files in project_dir.
        plan = plan_tool(script, module, project_dir, catalog, configured, selected,
                         [](const std::string&) { return false; });
    } catch (const ToolApplicationError& error) {
        // A refusal counts as valid only if its message is longer than ten characters, a rough
        // test that the user gets a sentence. Returning false lets callers count it as refused.
        EXPECT_GT(std::string(error.what()).size(), 10u) << label;
        return false;
    }
    // The changed flag must agree with the text. For example, pscoast with no options on an
    // unchanged map returns the script as it was and must report false.
    EXPECT_EQ(plan.changed, plan.source != script) << label;
    EXPECT_FALSE(plan.description.empty()) << label;
    BatchImport reread;
    // The planned text must parse again with the same catalog; on failure the whole text is
    // printed to show where.
    EXPECT_NO_THROW(reread = parse_batch(plan.source, catalog)) << label << "\n" << plan.source;
    std::size_t before = line_count(script, catalog);
    std::size_t after = line_count(plan.source, catalog);
    // A plan either rewrites lines in place or inserts one new step. For example, grdfilter adds
    // its step and rewires readers, giving before + 1, while updating pscoast gives before.
    EXPECT_TRUE(after == before || after == before + 1) << label << "\n" << script << "---\n" << plan.source;
    return true;
}

class Robustness : public MapEditingTest {};

// Each map tool is planned twice on the sample project, first with nothing selected and then with
// a grid and a point file selected. Both a plan and a refusal pass, provided check_plan's rules
// hold. The grdfilter result is then compared line by line.
TEST_F(Robustness, EveryMapToolOnTheSampleProject) {
    const std::filesystem::path folder =
        std::filesystem::path(MAPSTEAD_RESOURCES) / "demo_projects" / "Oklahoma Gravity";
    // Opened in binary mode so that CRLF endings reach the planner unchanged.
    std::ifstream in(folder / "gravity_map.bat", std::ios::binary);
    ASSERT_TRUE(in) << folder;
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    for (const MapTool& tool : MAP_TOOLS) {
        std::string module(tool.module);
        std::string label = "sample, " + module;
        // The result is ignored here; only the checks inside check_plan matter for this pass.
        check_plan(shipped_catalog(), script, module, folder.string(), std::nullopt, {}, label);
        check_plan(shipped_catalog(), script, module, folder.string(), std::nullopt,
                   {"ok.grd", "precambrian_outcrops.xy"}, label);
    }
    // Smoothing the sample's grid feeds its shading and both grid layers, and
    // leaves every other line as written.
    ToolPlan smooth = plan_tool(script, "grdfilter", folder.string(), shipped_catalog());
    std::vector<std::string> before = testing::physical_lines(script);
    std::vector<std::string> after = testing::physical_lines(smooth.source);
    ASSERT_EQ(after.size(), before.size() + 1);
    std::size_t changed = 0;
    // i walks the old lines and j the new ones. Once j meets the inserted grdfilter step it skips
    // ahead, so the remaining lines pair up again. Each pair that still differs must be a reader
    // that now takes the smoothed grid.
    for (std::size_t i = 0, j = 0; i < before.size(); ++i, ++j) {
        if (after[j].starts_with("gmt grdfilter ")) ++j;
        if (before[i] != after[j]) {
            ++changed;
            EXPECT_NE(after[j].find("mapstead_grdfilter.grd"), std::string::npos) << after[j];
        }
    }
    EXPECT_EQ(changed, 3u);  // grdgradient, grdimage, grdcontour
}

// Builds small map scripts out of the pieces users write: comments, remarks,
// preparation steps, layers with and without the layering flags, echo data,
// quoting, carets, both line endings, and now and then a mistake.
class ScriptMaker {
public:
    // The caller passes a fixed seed, so every run produces the same sequence of scripts and a
    // failure can be reproduced by its index.
    explicit ScriptMaker(unsigned seed) : random_(seed) {}

    // Picks one line ending for the script and either bare or "gmt "-prefixed module names. It
    // adds optional preamble comments and 0 to 3 preparation steps, then the plot layers, an
    // optional psconvert and, 1 in 25, a mistake line.
    std::string script() {
        std::string newline = chance(2) ? "\r\n" : "\n";
        bool modern = chance(2);
        std::vector<std::string> lines;
        if (chance(3)) lines.push_back("@echo off");
        for (int i = pick(3); i > 0; --i) lines.push_back(pick_of(COMMENTS));
        for (int i = pick(3); i > 0; --i) lines.push_back(command(pick_of(PREPARATION), modern));
        // pick(5) returns a value from 0 to 5 inclusive, so a script has 1 to 6 layers.
        int layers = 1 + pick(5);
        std::string page = chance(10) ? "other.ps" : "map.ps";
        for (int i = 0; i < layers; ++i) {
            std::string layer = command(pick_of(LAYERS), modern);
            // The layering flags follow the usual pattern: later layers append with -O and >>, and
            // every layer except the last keeps the page open with -K. One in 8 final layers also
            // gets -K. One in 12 layers writes map2.ps instead of the page. Together these produce
            // the unclosed and multi-map scripts that the planner must refuse.
            if (i > 0) layer += " -O";
            if (i + 1 < layers || chance(8)) layer += " -K";
            layer += (i == 0 ? " > " : " >> ") + (chance(12) ? std::string("map2.ps") : page);
            lines.push_back(layer);
            if (chance(4)) lines.push_back(pick_of(COMMENTS));
        }
        if (chance(3)) lines.push_back(command("psconvert " + page + " -Tf", modern));
        if (chance(25)) lines.push_back(pick_of(MISTAKES));
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            if (chance(6)) line = continued(line, newline);
            text += line;
            // Every line except the last gets an ending. Since chance(5) is true 1 time in 5, most
            // scripts end without a final newline. One ending in 15 is a bare "\n", so CRLF
            // scripts also get mixed endings.
            if (i + 1 < lines.size() || chance(5) != 0) text += chance(15) ? std::string("\n") : newline;
        }
        return text;
    }

    std::string tool() { return pick_of(TOOLS); }

    // Half the time no form is entered. Otherwise the form holds 0 to 3 random options, 1 in 10
    // times an output path from GRIDS and 1 in 12 times piped input text.
    std::optional<CommandSpec> configured(const std::string& module) {
        if (chance(2)) return std::nullopt;
        CommandSpec spec;
        spec.module = module;
        for (int i = pick(3); i > 0; --i) spec.args.push_back(pick_of(OPTIONS));
        if (chance(10)) spec.stdout_path = pick_of(GRIDS);
        if (chance(12)) spec.stdin_text = "1 2 Label\n";
        return spec;
    }

    Words selected() {
        Words out;
        for (int i = pick(3); i > 0; --i) out.push_back(pick_of(FILES));
        return out;
    }

private:
    std::mt19937 random_;

    // Includes an empty line, a whitespace-only line and a rem ending in a caret, so that line
    // joining and blank handling are exercised.
    inline static const Words COMMENTS{
        "rem layers", "REM\tthin pens", ":: data", "# note", "", "   ", "rem joined to the next line ^",
        "@ECHO  OFF"};
    inline static const Words GRIDS{"ok.grd", "Data/OK.grd", "\"my grid.grd\"", "g.nc"};
    inline static const Words PREPARATION{
        "makecpt -Cjet -T0/100/10 > pal.cpt",       "grd2cpt ok.grd -Chaxby > pal.cpt",
        "grdgradient ok.grd -A315 -Nt -Gshade.grd", "grdfilter ok.grd -Gsmooth.grd -Fg20 -D4",
        "surface pts.txt -R0/5/30/35 -I1 -Gok.grd", "echo 1 2 Label > labels.txt",
        "grdcut Data/OK.grd -R1/2/31/32 -Gcut.grd"};
    inline static const Words LAYERS{"grdimage ok.grd -R0/5/30/35 -JM15c -Cpal.cpt -B2",
                                     "grdimage smooth.grd -R -J -Cpal.cpt -Ishade.grd",
                                     "grdimage \"my grid.grd\" -R0/5/30/35 -JX15c -Cpal.cpt",
                                     "grdcontour ok.grd -R -J -C10",
                                     "grdcontour Data/OK.grd -R0/5/30/35 -JM15c -C20 -A40",
                                     "pscoast -R -J -W0.5p -Df",
                                     "pscoast -R0/5/30/35 -JM15c -Gtan -Slightblue -B1",
                                     "psxy pts.txt -R -J -Sc0.2c -Gred",
                                     "psxy \"my points.txt\" -R -J -W1p,blue",
                                     "psxy -T -R0/10/0/10 -JX10c",
                                     "pstext labels.txt -R -J -F+f8p",
                                     "echo 1 2 Hello | pstext -R -J",
                                     "psscale -Cpal.cpt -D8c/-1c/10c/0.4ch -B20",
                                     "psbasemap -R -J -Ba1f0.5 -BWSne",
                                     "pslegend legend.txt -R -J -Dx1c/1c/6c/BL"};
    // Each entry holds a construct from the refusal tests, such as a %variable%, an '&' operator
    // or a dangling caret.
    inline static const Words MISTAKES{"set X=1", "psxy %DATA% -R -J -O >> map.ps",
                                       "psxy a.txt -R -J & pause", "psxy a.txt ^"};
    // Mixes map tools with tools that have none, such as surface and psconvert. It also includes
    // "GRDFILTER" to test module names in other case.
    inline static const Words TOOLS{"grdfilter", "grdgradient", "grdimage",  "grdcontour", "grd2cpt",
                                    "pscoast",   "psbasemap",   "psscale",   "pslegend",   "psxy",
                                    "pstext",    "grdcut",      "grdsample", "makecpt",    "psconvert",
                                    "surface",   "GRDFILTER"};
    // Includes an empty word, a %variable%, an embedded quote, a word with a space and -G outputs
    // that collide with inputs or the page. These drive the refusal paths.
    inline static const Words OPTIONS{"-W1p",        "-Sc0.3c",  "-C10",     "-Cpal.cpt", "-D8c/1c/5c/0.3c",
                                      "-B1",         "-Fg10",    "-D0",      "-D4",       "-Gout.grd",
                                      "-Gok.grd",    "-Gmap.ps", "-I0.1",    "-R0/1/0/1", "-A45",
                                      "-F+f10p",     "-N1",      "pts.txt",  "ok.grd",    "-E",
                                      "my file.txt", "",         "-Gred%x%", "-W\"1p\"",  "-Ishade.grd"};
    inline static const Words FILES{"pts.txt", "ok.grd", "Data/OK.grd", "labels.txt",
                                    "map.ps",  "g.nc",   "pal.cpt",     "legend.txt"};

    // The bounds are inclusive: pick(n) returns 0..n. So chance(k) = pick(k-1) == 0 is true once
    // in k (chance(2) tests pick(1) in {0,1}), and pick_of indexes 0..size-1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n)(random_); }
    bool chance(int one_in) { return pick(one_in - 1) == 0; }
    const std::string& pick_of(const Words& words) { return words[pick(static_cast<int>(words.size()) - 1)]; }

    // One time in 8, a non-echo line gets its module name uppercased and ".exe" appended, so "psxy
    // pts.txt" becomes "PSXY.exe pts.txt". In modern scripts the line is prefixed with "gmt ".
    std::string command(const std::string& text, bool modern) {
        std::string line = text;
        bool piped = line.starts_with("echo ") && line.find('|') != std::string::npos;
        if (chance(8) && !line.starts_with("echo ")) {
            // A capitalised module with ".exe", as some users write it.
            std::size_t end = line.find(' ');
            for (std::size_t i = 0; i < end; ++i) line[i] = static_cast<char>(std::toupper(line[i]));
            line.insert(end, ".exe");
        }
        if (modern && !line.starts_with("echo ")) line = "gmt " + line;
        // The offset +2 skips "| ", turning "echo 1 2 Hello | pstext -R -J" into "echo 1 2 Hello |
        // gmt pstext -R -J".
        if (modern && piped) line.insert(line.find('|') + 2, "gmt ");
        return line;
    }

    // Breaks a line at the first space at or after its middle into a caret-continued pair. The
    // second part is indented three spaces, and one time in 3 an extra line holding only "^ " is
    // inserted. Lines containing quotes, and lines with no such space, are returned unchanged.
    std::string continued(const std::string& line, const std::string& newline) {
        std::size_t space = line.find(' ', line.size() / 2);
        if (space == std::string::npos || line.find('"') != std::string::npos) return line;
        std::string caret_line = chance(3) ? "^ " + newline : "";
        return line.substr(0, space) + " ^" + newline + caret_line + "   " + line.substr(space + 1);
    }
};

// Runs 1500 generated scripts with two random tool plans each, for 3000 plans in all.
TEST_F(Robustness, GeneratedScripts) {
    // A small catalog of the modules these scripts use keeps thousands of
    // plans quick; the shipped catalog is the subject of the other tests.
    const Catalog small = Catalog::load(testing::planner_fixture("catalog.json"));
    ASSERT_EQ(small.error(), "");
    // An empty project folder, shared by all plans, so that generated names depend only on the
    // script.
    testing::TempProject project;
    ScriptMaker maker(20261215);
    int planned = 0;
    int refused = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string script = maker.script();
        // Whenever the reader accepts a script, the document holds it byte for
        // byte and finds the reader's commands line by line.
        std::optional<BatchImport> whole;
        // Scripts the reader rejects are still planned below; check_plan then expects a refusal.
        try {
            whole = parse_batch(script, small);
        } catch (const BatchParseError&) {
        }
        if (whole) {
            detail::ReadDocument read = detail::document(script, small);
            EXPECT_EQ(detail::join(read.lines), script) << "script " << i;
            EXPECT_EQ(detail::commands(read.lines), whole->commands) << "script " << i << "\n" << script;
        }
        for (int j = 0; j < 2; ++j) {
            std::string module = maker.tool();
            // Lowercased so that a form for "GRDFILTER" names the module as "grdfilter".
            std::optional<CommandSpec> configured = maker.configured(text::ascii_lower(module));
            Words selected = maker.selected();
            std::string label = "script " + std::to_string(i) + ", " + module;
            (check_plan(small, script, module, project.dir(), configured, selected, label) ? planned
                                                                                           : refused)++;
        }
        // Stops at the first script with a failure, so one fault does not repeat across the
        // remaining scripts.
        if (HasFailure()) break;
    }
    // Both outcomes must be well represented, or the generator has drifted
    // into scripts that exercise only one path.
    EXPECT_GT(planned, 500);
    EXPECT_GT(refused, 500);
}

}  // namespace
}  // namespace mapstead
