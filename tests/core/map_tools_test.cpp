/*
 * Tests plan_tool case by case through the PlanTool fixture. Each test calls it with the shipped
 * catalog and a fresh project folder, then compares the returned text and description, or the
 * ToolApplicationError message on refusal. Most cases start from MAP, a three-line PostScript map:
 * a grid image opening the page, a coast layer and a closing colour scale. The table test also
 * re-plans each result to check that a second application changes nothing. The final test uses a
 * CRLF fixture to check that lines a plan does not touch keep their exact bytes.
 */
#include "core/map_tools.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "core/batch.hpp"
#include "map_editing_support.hpp"
#include "shipped_catalog.hpp"

using mapstead::testing::shipped_catalog;

namespace mapstead {
namespace {

using testing::MapEditingTest;
using testing::physical_lines;
using testing::read_fixture;
using testing::TempProject;
using Words = std::vector<std::string>;

// Builds a form entry with only a module and its words; stdout_path and stdin_text stay unset.
CommandSpec form(std::string module, Words args) {
    CommandSpec s;
    s.module = std::move(module);
    s.args = std::move(args);
    return s;
}

// Holds the result of one planning attempt: if plan is empty it was a refusal, and error holds the
// message.
struct Outcome {
    std::optional<ToolPlan> plan;
    std::string error;
};

// The worked map of three command lines.
const std::string GRID_IMAGE = "grdimage ok.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K > map.ps\n";
// The middle layer carries both -O and -K, so it neither opens nor closes the page.
const std::string COAST = "pscoast -R -J -W0.5p -O -K >> map.ps\n";
// The only command without -K, so it closes the page; new layers are inserted before it.
const std::string SCALE = "psscale -Cgrav.cpt -D8c/-1c/10c/0.4ch -O >> map.ps\n";
const std::string MAP = GRID_IMAGE + COAST + SCALE;

class PlanTool : public MapEditingTest {
protected:
    // Constructed anew for each test. Files touched in one test therefore never affect generated
    // names in another.
    TempProject project;

    // Catches only ToolApplicationError, so any other exception fails the test instead of counting
    // as a refusal.
    Outcome plan(const std::string& source, const std::string& module,
                 const std::optional<CommandSpec>& configured = std::nullopt, const Words& selected = {}) {
        try {
            return {plan_tool(source, module, project.dir(), shipped_catalog(), configured, selected), ""};
        } catch (const ToolApplicationError& error) {
            return {std::nullopt, error.what()};
        }
    }

    // On refusal, records a failure but returns an empty ToolPlan, so later assertions still run
    // and report their own mismatches.
    ToolPlan planned(const std::string& source, const std::string& module,
                     const std::optional<CommandSpec>& configured = std::nullopt,
                     const Words& selected = {}) {
        Outcome outcome = plan(source, module, configured, selected);
        if (!outcome.plan) ADD_FAILURE() << module << " refused: " << outcome.error;
        return outcome.plan.value_or(ToolPlan{});
    }

    // When a plan comes back, returns its text with a "(planned: " marker, so a failed comparison
    // shows what was produced.
    std::string refusal(const std::string& source, const std::string& module,
                        const std::optional<CommandSpec>& configured = std::nullopt,
                        const Words& selected = {}) {
        Outcome outcome = plan(source, module, configured, selected);
        if (outcome.plan) return "(planned: " + outcome.plan->source + ")";
        return outcome.error;
    }
};

// ---- The worked map, tool by tool ----

struct WorkedCase {
    std::string name;
    std::string module;
    // std::nullopt means no form is passed. An empty Words would instead pass a form with no
    // options.
    std::optional<Words> entered;
    Words selected;
    std::string expected;  // the new text, or the refusal
    // Empty for the cases where plan_tool should refuse, with expected holding the message.
    std::string description;
};

TEST_F(PlanTool, WorkedMapTable) {
    const std::string add =
        "Add {} as a map layer, preserving the existing layer order and final map output.";
    // Fills the template with a module name; added("psxy") gives "Add psxy as a map layer,
    // preserving ...".
    auto added = [&](const std::string& module) {
        std::string text = add;
        return text.replace(text.find("{}"), 2, module);
    };
    const std::vector<WorkedCase> cases{
        {"smooth with defaults",
         "grdfilter",
         std::nullopt,
         {},
         "grdfilter ok.grd -Gmapstead_grdfilter.grd -Fg20 -D4 -fg\n"
         "grdimage mapstead_grdfilter.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K > map.ps\n" +
             COAST + SCALE,
         "Apply grdfilter to ok.grd, write mapstead_grdfilter.grd, and rebuild its map layers (Gaussian "
         "filter, 20 "
         "km full width)."},
        {"smooth with an entered filter",
         "grdfilter",
         Words{"-Fm5", "-D2"},
         {},
         "grdfilter ok.grd -Fm5 -D2 -Gmapstead_grdfilter.grd -fg\n"
         "grdimage mapstead_grdfilter.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K > map.ps\n" +
             COAST + SCALE,
         "Apply grdfilter to ok.grd, write mapstead_grdfilter.grd, and rebuild its map layers (m5 filter; "
         "distance "
         "mode 2)."},
        {"shading",
         "grdgradient",
         std::nullopt,
         {},
         "grdgradient ok.grd -Gmapstead_grdgradient.grd -A315 -Nt\n"
         "grdimage ok.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K -Imapstead_grdgradient.grd > map.ps\n" +
             COAST + SCALE,
         "Apply grdgradient to ok.grd, write mapstead_grdgradient.grd, and rebuild its map layers (shading "
         "azimuth "
         "315)."},
        {"shading from the east",
         "grdgradient",
         Words{"-E45/30", "-Gshade.grd"},
         {},
         "grdgradient ok.grd -E45/30 -Gshade.grd -Nt\n"
         "grdimage ok.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K -Ishade.grd > map.ps\n" +
             COAST + SCALE,
         "Apply grdgradient to ok.grd, write shade.grd, and rebuild its map layers (shading azimuth "
         "configured "
         "illumination)."},
        {"crop takes the map region",
         "grdcut",
         std::nullopt,
         {},
         "grdcut ok.grd -Gmapstead_grdcut.grd -R0/5/30/35\n"
         "grdimage mapstead_grdcut.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K > map.ps\n" +
             COAST + SCALE,
         "Apply grdcut to ok.grd, write mapstead_grdcut.grd, and rebuild its map layers."},
        {"resample needs a spacing",
         "grdsample",
         std::nullopt,
         {},
         "Set the new grid spacing with -I in Options before resampling.",
         ""},
        {"resample",
         "grdsample",
         Words{"-I0.1"},
         {},
         "grdsample ok.grd -I0.1 -Gmapstead_grdsample.grd\n"
         "grdimage mapstead_grdsample.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K > map.ps\n" +
             COAST + SCALE,
         "Apply grdsample to ok.grd, write mapstead_grdsample.grd, and rebuild its map layers."},
        {"output onto the input grid",
         "grdfilter",
         Words{"-Gok.grd"},
         {},
         "Choose a new output grid name; the original input grid must be preserved.",
         ""},
        {"output onto the input grid in other case",
         "grdfilter",
         Words{"-G./OK.GRD"},
         {},
         "Choose a new output grid name; the original input grid must be preserved.",
         ""},
        {"output onto the map",
         "grdfilter",
         Words{"-Gmap.ps"},
         {},
         "Another map step already writes map.ps. Choose a different -G output filename.",
         ""},
        {"output onto the palette",
         "grdfilter",
         Words{"-Ggrav.cpt"},
         {},
         "Output grav.cpt would replace an input file. Choose a new output name in -G.",
         ""},
        {"coasts as they are",
         "pscoast",
         std::nullopt,
         {},
         MAP,
         "Use the existing pscoast step with your current settings and rebuild the map."},
        {"coasts with a new pen",
         "pscoast",
         Words{"-W1p", "-P"},
         {},
         GRID_IMAGE + "pscoast -R -J -W1p -K -O >> map.ps\n" + SCALE,
         "Update the existing pscoast step with the options you entered and rebuild the map."},
        {"image as it is",
         "grdimage",
         std::nullopt,
         {},
         MAP,
         "Use the existing grdimage step with your current settings and rebuild the map."},
        {"image with entered options",
         "grdimage",
         Words{"-E100", "-Cnew.cpt"},
         {},
         "grdimage ok.grd -R0/5/30/35 -JM15c -B2 -Cnew.cpt -E100 -K > map.ps\n" + COAST + SCALE,
         "Update the existing grdimage step with the options you entered and rebuild the map."},
        {"frame from the map's annotation",
         "psbasemap",
         std::nullopt,
         {},
         GRID_IMAGE + COAST + "psbasemap -B2 -R -J -O -K >> map.ps\n" + SCALE,
         added("psbasemap")},
        {"contours need an interval",
         "grdcontour",
         std::nullopt,
         {},
         "Set the contour interval with -C in Options before adding new contours.",
         ""},
        {"contours",
         "grdcontour",
         Words{"-C10"},
         {},
         GRID_IMAGE + COAST + "grdcontour ok.grd -C10 -R -J -O -K >> map.ps\n" + SCALE,
         added("grdcontour")},
        {"points",
         "psxy",
         Words{"-Sc0.2c"},
         {"outcrops.txt"},
         GRID_IMAGE + COAST + "psxy outcrops.txt -Sc0.2c -R -J -O -K >> map.ps\n" + SCALE,
         added("psxy")},
        {"points ignore grids and maps in the selection",
         "psxy",
         Words{"-W1p"},
         {"ok.grd", "map.ps", "line.xy"},
         GRID_IMAGE + COAST + "psxy line.xy -W1p -R -J -O -K >> map.ps\n" + SCALE,
         added("psxy")},
        {"points need a symbol",
         "psxy",
         std::nullopt,
         {"outcrops.txt"},
         "Choose a point symbol (-S) or line style (-W) in Options before adding this data layer.",
         ""},
        {"points need a data file",
         "psxy",
         Words{"-Sc0.2c"},
         {},
         "Select one coordinate/text data file in Project files for psxy, or enter its input in Options.",
         ""},
        {"points need one data file",
         "psxy",
         Words{"-Sc0.2c"},
         {"a.txt", "b.txt"},
         "Select one coordinate/text data file in Project files for psxy, or enter its input in Options.",
         ""},
        {"data file comes before the symbol",
         "psxy",
         std::nullopt,
         {},
         "Select one coordinate/text data file in Project files for psxy, or enter its input in Options.",
         ""},
        {"labels need a format",
         "pstext",
         std::nullopt,
         {"labels.txt"},
         "Set the text format or legend placement for pstext in Options before adding this new layer.",
         ""},
        {"labels need a data file first",
         "pstext",
         std::nullopt,
         {},
         "Select one coordinate/text data file in Project files for pstext, or enter its input in Options.",
         ""},
        {"legend needs a legend file",
         "pslegend",
         Words{"-Dx1c/1c/6c/BL"},
         {},
         "Select one legend data file in Project files for pslegend, or enter its input in Options.",
         ""},
        {"palette without a step",
         "grd2cpt",
         std::nullopt,
         {},
         "Set up a grd2cpt step in Map script or Advanced tools first; its output needs an explicit map "
         "connection.",
         ""},
        {"not a map tool",
         "surface",
         std::nullopt,
         {},
         "surface has no automatic map operation. Configure its required inputs and options in Advanced "
         "tools, "
         "then run it independently or place its command in Map script.",
         ""},
        {"form for another tool",
         "grdfilter",
         std::nullopt,
         {},
         "The configured command does not match the selected tool.",
         ""},
        {"a word that would read as a variable",
         "psxy",
         Words{"-Sc0.2c", "-Gred%x%"},
         {"pts.txt"},
         "This edit cannot be safely represented in Map script: Line 3: Batch variable expansion is "
         "unsupported; "
         "use literal values and paths.",
         ""},
        {"a word with a quote",
         "pscoast",
         Words{"-W1p\"x"},
         {},
         "This command contains quotes or multiline values that need editing directly in Map script.",
         ""},
    };
    for (const WorkedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CommandSpec> configured;
        if (c.entered) configured = form(c.module, *c.entered);
        // The one case given a psxy form while grdfilter is planned, which must be refused as not
        // matching.
        if (c.name == "form for another tool") configured = form("psxy", {"-Sc1"});
        Outcome outcome = plan(MAP, c.module, configured, c.selected);
        if (c.description.empty()) {
            EXPECT_FALSE(outcome.plan);
            EXPECT_EQ(outcome.error, c.expected);
            continue;
        }
        ASSERT_TRUE(outcome.plan) << outcome.error;
        EXPECT_EQ(outcome.plan->source, c.expected);
        EXPECT_EQ(outcome.plan->description, c.description);
        // Only cases that return MAP unchanged, such as "coasts as they are", expect changed to be
        // false.
        EXPECT_EQ(outcome.plan->changed, c.expected != MAP);

        // The same tool again without entered options leaves the result as it is.
        Outcome again = plan(outcome.plan->source, c.module, std::nullopt, c.selected);
        ASSERT_TRUE(again.plan) << again.error;
        EXPECT_EQ(again.plan->source, outcome.plan->source);
        EXPECT_FALSE(again.plan->changed);
    }
}

// Checks that generated names count up past existing project entries. A file named
// mapstead_grdfilter.grd leads to _2, and a directory named _2 counts as taken too, leading to _3.
// The 42 characters compared end inside ".grd" ("grdfilter " 10 + "ok.grd " 7 + "-G" 2 +
// "mapstead_grdfilter_2.gr" 23).
TEST_F(PlanTool, GeneratedNamesSkipEntriesOfTheProjectFolder) {
    project.touch("mapstead_grdfilter.grd");
    EXPECT_EQ(planned(MAP, "grdfilter").source.substr(0, 42), "grdfilter ok.grd -Gmapstead_grdfilter_2.gr");
    std::filesystem::create_directory(std::filesystem::path(project.dir()) / "mapstead_grdfilter_2.grd");
    EXPECT_EQ(planned(MAP, "grdfilter").source.substr(0, 42), "grdfilter ok.grd -Gmapstead_grdfilter_3.gr");

    // Names the script already reads or writes are taken too.
    std::string script = "surface pts.txt -R0/5/30/35 -I1 -Gmapstead_grdfilter_3.grd\n" + MAP;
    // The script itself writes _3, so the next free name is _4 even though no such file exists.
    std::string source = planned(script, "grdfilter").source;
    EXPECT_NE(source.find("-Gmapstead_grdfilter_4.grd"), std::string::npos) << source;
}

// An entered -G naming an existing file is refused. In with_step, smooth.grd is already written by
// the grdfilter step, so it may be reused. Only -F changes, and -G, -D4 and -fg are kept.
TEST_F(PlanTool, AnEnteredOutputThatExistsIsRefusedUnlessItIsTheStepsOwn) {
    project.touch("smooth.grd");
    EXPECT_EQ(refusal(MAP, "grdfilter", form("grdfilter", {"-Gsmooth.grd"})),
              "smooth.grd already exists. Choose a new -G output filename to preserve that file.");
    std::string with_step =
        "grdfilter ok.grd -Gsmooth.grd -Fg10 -D4 -fg\n"
        "grdimage smooth.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K > map.ps\n" +
        COAST + SCALE;
    ToolPlan again = planned(with_step, "grdfilter", form("grdfilter", {"-Fg30"}));
    EXPECT_EQ(physical_lines(again.source)[0], "grdfilter ok.grd -Gsmooth.grd -Fg30 -D4 -fg\n");
    EXPECT_EQ(again.description,
              "Apply grdfilter to ok.grd, write smooth.grd, and rebuild its map layers (g30 filter; distance "
              "mode 4).");
}

// An absolute path into the project folder is compared as if relative. So OK.grd, in other case,
// matches the map's input ok.grd.
TEST_F(PlanTool, AbsoluteOutputsAreComparedInTheProjectFolder) {
    std::string inside = (std::filesystem::path(project.dir()) / "OK.grd").string();
    EXPECT_EQ(refusal(MAP, "grdfilter", form("grdfilter", {"-G" + inside})),
              "Choose a new output grid name; the original input grid must be preserved.");
}

// The map is switched to the linear projection -JX, so the default -D4 and -fg are not applied,
// and grdfilter refuses until -D is entered. With -D0 no -fg is added, and the description reports
// grid units instead of km.
TEST_F(PlanTool, SmoothingANonGeographicMapNeedsDistanceUnits) {
    std::string linear = MAP;
    linear.replace(linear.find("-JM15c"), 6, "-JX15c");
    EXPECT_EQ(refusal(linear, "grdfilter"),
              "Set grdfilter -D distance units and -F filter width in Options; this map does not establish "
              "geographic "
              "coordinates.");
    ToolPlan plan = planned(linear, "grdfilter", form("grdfilter", {"-D0"}));
    EXPECT_EQ(physical_lines(plan.source)[0], "grdfilter ok.grd -D0 -Gmapstead_grdfilter.grd -Fg20\n");
    EXPECT_EQ(plan.description,
              "Apply grdfilter to ok.grd, write mapstead_grdfilter.grd, and rebuild its map layers (Gaussian "
              "filter, 20 "
              "grid units full width).");

    // An explicit -fg makes the map geographic whatever the projection.
    std::string flagged = linear;
    // Inserting -fg after -B2 in the grdimage line makes the defaults apply again, which is shown
    // by -D4 appearing.
    flagged.replace(flagged.find("-B2"), 3, "-B2 -fg");
    EXPECT_NE(planned(flagged, "grdfilter").source.find("-D4"), std::string::npos);
}

// The single command gets -K added, and the new pscoast becomes the closing layer: -O without -K,
// appending with >>.
TEST_F(PlanTool, ASinglePlotMapKeepsItsPageOpenForTheNewLayer) {
    const std::string single =
        "rem one command\ngrdimage ok.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt > map.ps\n";
    ToolPlan plan = planned(single, "pscoast");
    EXPECT_EQ(plan.source,
              "rem one command\n"
              "grdimage ok.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K > map.ps\n"
              "pscoast -W0.5p -N1/0.5p -R -J -O >> map.ps\n");
}

// In two_maps, the closing psscale writes other.ps with ">", giving two pages. In still_open, the
// last layer keeps -K, so no command closes the page. Both psbasemap and pscontour must refuse on
// each.
TEST_F(PlanTool, NewLayersNeedOneMapWithOneClosingCommand) {
    const std::string two_maps = GRID_IMAGE + COAST + "psscale -Cgrav.cpt -D8c/-1c/10c/0.4ch -O > other.ps\n";
    const std::string still_open = GRID_IMAGE + COAST;
    for (std::string module : {"psbasemap", "pscontour"}) {
        EXPECT_EQ(refusal(two_maps, module, form(module, {"-B1"})),
                  "Load a script that draws one PostScript map before adding a map layer.");
        EXPECT_EQ(
            refusal(still_open, module, form(module, {"-B1"})),
            "The map must have one final plot command without -K before a layer can be inserted safely.");
    }
    // An existing step can still be updated.
    EXPECT_EQ(physical_lines(planned(two_maps, "pscoast", form("pscoast", {"-W2p"})).source)[1],
              "pscoast -R -J -W2p -K -O >> map.ps\n");
    // No map at all.
    EXPECT_EQ(refusal("makecpt -Cjet -T0/1/0.1 > a.cpt\n", "pscoast"),
              "Load a script that draws one PostScript map before adding a map layer.");
}

// The "psxy -T" lines act as page anchors. The new layer takes its explicit -R and -J from the
// opening anchor and is inserted before the closing anchor. Description and line count show the
// anchors are not treated as layers to update.
TEST_F(PlanTool, PageAnchorsGiveNewLayersTheirRegionAndAreNoLayers) {
    const std::string anchored =
        "psxy -T -R0/10/0/10 -JX10c -K > map.ps\n"
        "grdimage ok.grd -R -J -Cgrav.cpt -O -K >> map.ps\n"
        "psxy -T -R -J -O >> map.ps\n";
    ToolPlan plan = planned(anchored, "psxy", form("psxy", {"-Sc0.2c"}), {"outcrops.txt"});
    EXPECT_EQ(physical_lines(plan.source),
              (Words{"psxy -T -R0/10/0/10 -JX10c -K > map.ps\n",
                     "grdimage ok.grd -R -J -Cgrav.cpt -O -K >> map.ps\n",
                     "psxy outcrops.txt -Sc0.2c -R0/10/0/10 -JX10c -O -K >> map.ps\n",
                     "psxy -T -R -J -O >> map.ps\n"}));
    EXPECT_EQ(plan.description,
              "Add psxy as a map layer, preserving the existing layer order and final map output.");
}

// Without a grid selection grdimage refuses. With one, the grid ok.grd is chosen over pts.txt and
// takes -Cauto.cpt from the grd2cpt step. It is inserted at index 2, right after the opening
// psbasemap, below the existing psxy.
TEST_F(PlanTool, ANewGridImageGoesBeneathTheOtherLayers) {
    const std::string frame_first =
        "grd2cpt ok.grd -Cjet > auto.cpt\n"
        "psbasemap -R0/5/30/35 -JM15c -B2 -K > map.ps\n"
        "psxy pts.txt -R -J -Sc0.1c -O -K >> map.ps\n"
        "pscoast -R -J -W0.5p -O >> map.ps\n";
    EXPECT_EQ(refusal(frame_first, "grdimage"),
              "Select a grid file in Project files or load a map containing grdimage or grdcontour first.");
    ToolPlan image = planned(frame_first, "grdimage", std::nullopt, {"pts.txt", "ok.grd"});
    EXPECT_EQ(physical_lines(image.source)[2], "grdimage ok.grd -Cauto.cpt -R -J -O -K >> map.ps\n");
    EXPECT_EQ(physical_lines(image.source)[3], "psxy pts.txt -R -J -Sc0.1c -O -K >> map.ps\n");

    // Other layers go on top, just before the closing command.
    ToolPlan labels = planned(frame_first, "pstext", form("pstext", {"-F+f8p"}), {"labels.txt"});
    EXPECT_EQ(physical_lines(labels.source)[3], "pstext labels.txt -F+f8p -R -J -O -K >> map.ps\n");
    EXPECT_EQ(physical_lines(labels.source)[4], "pscoast -R -J -W0.5p -O >> map.ps\n");

    // Drops the grd2cpt line, leaving no palette the new image could use.
    std::string no_palette = frame_first.substr(frame_first.find('\n') + 1);
    EXPECT_EQ(refusal(no_palette, "grdimage", std::nullopt, {"ok.grd"}),
              "Create or choose a color palette and set -C before adding a grid image.");
    EXPECT_EQ(refusal(frame_first, "psscale", form("psscale", {"-Cauto.cpt"})),
              "Set the color palette -C and scale placement -D in Options before adding a color scale.");
    // Here -B is given without a value, so psbasemap has no annotation to copy and refuses.
    std::string unframed =
        "psxy pts.txt -R0/1/0/1 -JX5c -Sc1 -B -K > map.ps\npsxy pts.txt -R -J -Sc2 -O >> map.ps\n";
    EXPECT_EQ(refusal(unframed, "psbasemap"),
              "Set frame annotations with -B in Options before adding a map frame.");
}

// With two grids on the map, grdfilter needs a choice. The selected B.GRD matches b.grd regardless
// of case, and its spelling is used in the new step. The step is placed just before grdcontour,
// the reader of that grid.
TEST_F(PlanTool, SeveralGridsNeedASelection) {
    const std::string two_grids =
        "grdimage a.grd -R0/5/30/35 -JM15c -Cgrav.cpt -K > map.ps\n"
        "grdcontour b.grd -R -J -C10 -O >> map.ps\n";
    EXPECT_EQ(
        refusal(two_grids, "grdfilter"),
        "This map uses several grids. Select the grid to change in Project files, or supply its filename in "
        "Options.");
    ToolPlan plan = planned(two_grids, "grdfilter", std::nullopt, {"notes.txt", "B.GRD"});
    EXPECT_EQ(physical_lines(plan.source),
              (Words{"grdimage a.grd -R0/5/30/35 -JM15c -Cgrav.cpt -K > map.ps\n",
                     "grdfilter B.GRD -Gmapstead_grdfilter.grd -Fg20 -D4 -fg\n",
                     "grdcontour mapstead_grdfilter.grd -R -J -C10 -O >> map.ps\n"}));
    // A grid entered in the form needs no selection.
    ToolPlan entered = planned(two_grids, "grdfilter", form("grdfilter", {"a.grd"}));
    // A grid entered in the form feeds a.grd's reader, so the step goes first.
    EXPECT_EQ(physical_lines(entered.source)[0], "grdfilter a.grd -Gmapstead_grdfilter.grd -Fg20 -D4 -fg\n");
}

// Collects the grid-step refusals: several steps of the tool, shading without an image, an output
// no layer reads, a producer after its readers, a crop without -R and a map with no grid.
TEST_F(PlanTool, GridStepRefusals) {
    const std::string two_filters =
        "grdfilter ok.grd -Ga.grd -Fg1 -D4\ngrdfilter ok.grd -Gb.grd -Fg2 -D4\n" + MAP;
    EXPECT_EQ(
        refusal(two_filters, "grdfilter"),
        "This map has several grdfilter steps. Edit the intended step in Map script to keep their separate "
        "settings.");
    const std::string contours_only = "grdcontour ok.grd -R0/5/30/35 -JM15c -C10 > map.ps\n";
    EXPECT_EQ(refusal(contours_only, "grdgradient"),
              "Add a grdimage or grdview layer for this grid before applying shading.");
    const std::string unused =
        "grdfilter ok.grd -Gsmooth.grd -Fg10 -D4\n"
        "grdimage other.grd -R0/5/30/35 -JM15c -Cgrav.cpt > map.ps\n";
    EXPECT_EQ(refusal(unused, "grdfilter"),
              "The generated grid is not used by a map layer. Add a grdimage or grdcontour layer first.");
    const std::string late_producer =
        "grdimage ok.grd -R0/5/30/35 -JM15c -Cgrav.cpt > map.ps\n"
        "surface pts.txt -R0/5/30/35 -I0.1 -Gok.grd\n";
    EXPECT_EQ(
        refusal(late_producer, "grdfilter"),
        "This grid processing order is ambiguous. Put the source grid producer before its map layers in Map "
        "script.");
    const std::string no_region = "grdimage ok.grd -JX5c -Cgrav.cpt > map.ps\n";
    EXPECT_EQ(refusal(no_region, "grdcut"), "Set the crop region with -R in Options.");
    EXPECT_EQ(refusal("psbasemap -R0/1/0/1 -JX5c -B1 > map.ps\n", "grdfilter"),
              "Select a grid file in Project files or load a map containing grdimage or grdcontour first.");
}

// An existing grdfilter step is moved above the first layer that reads its input, and that layer
// is switched to the step's output. This changes two lines without adding any.
TEST_F(PlanTool, AnExistingGridStepMovesBeforeItsFirstReader) {
    const std::string after_reader =
        "grdimage ok.grd -R0/5/30/35 -JM15c -Cgrav.cpt > map.ps\n"
        "grdfilter ok.grd -Gsmooth.grd -Fg10 -D4 -fg\n";
    ToolPlan plan = planned(after_reader, "grdfilter");
    EXPECT_EQ(physical_lines(plan.source),
              (Words{"grdfilter ok.grd -Gsmooth.grd -Fg10 -D4 -fg\n",
                     "grdimage smooth.grd -R0/5/30/35 -JM15c -Cgrav.cpt > map.ps\n"}));
    EXPECT_TRUE(plan.changed);

    // When the layer already read the step's output before the step wrote
    // it, that file is input data of the script as it stands, and the step
    // is not moved over it.
    const std::string read_early =
        "grdimage smooth.grd -R0/5/30/35 -JM15c -Cgrav.cpt > map.ps\n"
        "grdfilter ok.grd -Gsmooth.grd -Fg10 -D4 -fg\n";
    EXPECT_EQ(refusal(read_early, "grdfilter"),
              "Output smooth.grd would replace an input file. Choose a new output name in -G.");

    // A step whose output no layer reads yet is wired to the layers of its input.
    const std::string unwired = "grdfilter ok.grd -Gsmooth.grd -Fg10 -D4 -fg\n" + MAP;
    EXPECT_EQ(physical_lines(planned(unwired, "grdfilter").source)[1],
              "grdimage smooth.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K > map.ps\n");

    // A new output name rewires the readers of the old one.
    const std::string wired =
        "grdfilter ok.grd -Gsmooth.grd -Fg10 -D4 -fg\n"
        "grdimage smooth.grd -R0/5/30/35 -JM15c -Cgrav.cpt -K > map.ps\n"
        "grdcontour smooth.grd -R -J -C10 -O >> map.ps\n";
    EXPECT_EQ(physical_lines(planned(wired, "grdfilter", form("grdfilter", {"-Gsmoother.grd"})).source),
              (Words{"grdfilter ok.grd -Gsmoother.grd -Fg10 -D4 -fg\n",
                     "grdimage smoother.grd -R0/5/30/35 -JM15c -Cgrav.cpt -K > map.ps\n",
                     "grdcontour smoother.grd -R -J -C10 -O >> map.ps\n"}));
}

// With two psxy layers, no form means both are kept unchanged. A form with options but no input
// word is refused. An input word matching b.txt regardless of case chooses the second layer, and
// its spelling replaces the old one.
TEST_F(PlanTool, SeveralStepsOfTheToolNeedTheirInputToChooseOne) {
    const std::string two_layers =
        "psxy a.txt -R0/1/0/1 -JX5c -Sc1 -K > map.ps\n"
        "psxy b.txt -R -J -W1p -O >> map.ps\n";
    EXPECT_EQ(planned(two_layers, "psxy").description,
              "Use the existing psxy layers with your current settings and rebuild the map.");
    EXPECT_EQ(
        refusal(two_layers, "psxy", form("psxy", {"-W2p"})),
        "There are 2 psxy steps. Edit the intended line in Map script so other layers keep their settings.");
    ToolPlan plan = planned(two_layers, "psxy", form("psxy", {"B.TXT", "-W2p"}));
    EXPECT_EQ(physical_lines(plan.source)[1], "psxy B.TXT -R -J -W2p -O >> map.ps\n");
}

// A stdout_path of ok.grd would overwrite the grid grd2cpt reads, so it is refused. Entering
// map.pdf as a grd2cpt word is refused with the step-order message. Entering only -Cgray rewrites
// the existing step in place.
TEST_F(PlanTool, DependencyChecksRefuseUnsafeResults) {
    const std::string palette_map =
        "grd2cpt ok.grd -Cjet > auto.cpt\n"
        "grdimage ok.grd -R0/5/30/35 -JM15c -Cauto.cpt -K > map.ps\n"
        "psbasemap -R -J -B1 -O >> map.ps\n"
        "psconvert map.ps -Tf\n";
    CommandSpec overwrite = form("grd2cpt", {});
    overwrite.stdout_path = "ok.grd";
    EXPECT_EQ(refusal(palette_map, "grd2cpt", overwrite),
              "This change would overwrite original input data. Choose a new generated output filename.");
    EXPECT_EQ(refusal(palette_map, "grd2cpt", form("grd2cpt", {"map.pdf"})),
              "The new processing order would read a generated file before it is ready. Review the step "
              "order in Map "
              "script.");
    ToolPlan palette = planned(palette_map, "grd2cpt", form("grd2cpt", {"-Cgray"}));
    EXPECT_EQ(physical_lines(palette.source)[0], "grd2cpt ok.grd -Cgray > auto.cpt\n");
}

// The reader's own message is passed through after the "Fix the Map script" prefix.
TEST_F(PlanTool, ARefusedScriptIsReportedWithTheReadersMessage) {
    EXPECT_EQ(refusal("psxy a.txt -Sc1 > map.ps & del x\n", "psxy"),
              "Fix the Map script before applying a tool: Line 1: Shell operator '&' is not supported; put "
              "each GMT "
              "command on its own line.");
}

// ---- Preservation of the user's text ----

TEST_F(PlanTool, UntouchedLinesKeepTheirBytes) {
    // Read as raw bytes, so the CRLF endings in the fixture are compared exactly.
    const std::string text = read_fixture("gravity_crlf.bat");
    const std::vector<std::string> before = physical_lines(text);
    // The continued grdimage command is physical lines 7 and 8 (from 0).
    ASSERT_EQ(before[7].substr(0, 26), "  gmt.exe GRDIMAGE.exe \"ok");

    ToolPlan smooth = planned(text, "grdfilter");
    std::vector<std::string> expected(before.begin(), before.begin() + 7);
    expected.push_back("gmt grdfilter ok.grd -Gmapstead_grdfilter.grd -Fg20 -D4 -fg\r\n");
    expected.push_back(
        "gmt grdimage mapstead_grdfilter.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K > map.ps\r\n");
    expected.insert(expected.end(), before.begin() + 9, before.end());
    EXPECT_EQ(physical_lines(smooth.source), expected);

    ToolPlan frame = planned(text, "psbasemap");
    // The new frame is inserted at physical index 13, with everything before and after it
    // unchanged.
    expected.assign(before.begin(), before.begin() + 13);
    expected.push_back("gmt psbasemap -B2 -R -J -O -K >> map.ps\r\n");
    expected.insert(expected.end(), before.begin() + 13, before.end());
    EXPECT_EQ(physical_lines(frame.source), expected);

    ToolPlan coast = planned(text, "pscoast", form("pscoast", {"-W1p"}));
    expected = before;
    // Only the pscoast line at index 9 changes; the total stays the same.
    expected[9] = "gmt pscoast -R -J -W1p -K -O >> map.ps\r\n";
    EXPECT_EQ(physical_lines(coast.source), expected);

    // With no form, these tools reuse their existing steps and must return the fixture byte for
    // byte.
    for (std::string module : {"pstext", "psxy", "psscale", "grdimage"}) {
        ToolPlan same = planned(text, module);
        EXPECT_EQ(same.source, text) << module;
        EXPECT_FALSE(same.changed) << module;
    }
}

}  // namespace
}  // namespace mapstead
