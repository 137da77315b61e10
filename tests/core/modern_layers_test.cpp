// Layers, map tools and export for scripts that draw through a GMT session
// (gmt begin ... gmt end).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/batch.hpp"
#include "core/catalog.hpp"
#include "core/layers.hpp"
#include "core/map_tools.hpp"
#include "core/script_document.hpp"
#include "core/script_export.hpp"
#include "shipped_catalog.hpp"

using mapstead::testing::shipped_catalog;

namespace mapstead {
namespace {

class ModernLayers : public ::testing::Test {};

// Puts the newline after every part, including the last, so lines({"a", "b"}) gives "a\nb\n".
// Passing "\r\n" builds the CRLF scripts that the line-ending test compares against.
std::string lines(std::initializer_list<std::string_view> parts, std::string_view newline = "\n") {
    std::string text;
    for (std::string_view part : parts) {
        text += part;
        text += newline;
    }
    return text;
}

// A figure with a makecpt step ahead of the session, six drawing commands between gmt begin and
// gmt end, and a rem line inside the session. Only the first drawing command, grdimage, carries -R
// and -J. The tests below use this figure to check moves, refusals, tools and export.
const std::string FIGURE = lines({
    "@echo off",
    "rem data first",
    "gmt makecpt -Chaxby -T-120/0/10 > grav.cpt",
    "gmt begin grav png",
    "  gmt grdimage ok.grd -R-103/-94/33.5/37.2 -JM6i -Cgrav.cpt",
    "  rem coasts",
    "  gmt coast -Dl -N1/1p -W0.5p",
    "  gmt plot outcrops.xy -Gpink -W1p,darkred",
    "  echo -98.5 37.4 Gravity Map with Precambrian Outcrops | gmt text -F+f16p+jBC -N",
    "  gmt basemap -Baf",
    "  gmt colorbar -Cgrav.cpt -DJBC+w5i",
    "gmt end show",
});

// Turns both outcomes into a string, so one EXPECT_EQ can check them. A LayersError gives its
// message, and a script that gets listed gives "(listed)".
std::string refusal(const std::string& text) {
    try {
        layers_for_script(text, shipped_catalog());
    } catch (const LayersError& error) {
        return error.what();
    }
    return "(listed)";
}

// FIGURE comes back front to back: the colorbar, drawn last, is listed first and the grid image,
// drawn first, is listed last. The makecpt step before gmt begin does not appear, and neither do
// begin and end. The keys match each command's position in parse_batch's commands, with makecpt at
// 0 and begin at 1. This is why the next tests can move a layer by key and then check commands by
// index.
TEST_F(ModernLayers, ListsTheDrawingCommandsBetweenBeginAndEndFrontToBack) {
    const std::vector<MapLayer> layers = layers_for_script(FIGURE, shipped_catalog());
    std::vector<std::pair<int, std::string>> shown;
    for (const MapLayer& layer : layers) shown.emplace_back(layer.key, layer.label);
    const std::vector<std::pair<int, std::string>> expected{
        {7, "Color scale"}, {6, "Map frame"},          {5, "Title"},
        {4, "Outcrops"},    {3, "Coasts and borders"}, {2, "Grid colors"}};
    EXPECT_EQ(shown, expected);
    // The front layer cannot go further toward the front, and the back layer cannot go further
    // toward the back.
    EXPECT_FALSE(layers.front().can_move_up);
    EXPECT_TRUE(layers.front().can_move_down);
    EXPECT_FALSE(layers.back().can_move_down);
}

// A step of -1 moves a layer toward the front, which means later in the script. Here the plot line
// trades places with the text line. The rem line and every other line stay exactly where they
// were.
TEST_F(ModernLayers, MovingReordersOnlyTheLinesAndKeepsTheirComments) {
    // The outcrops (key 4) go one step toward the front, above the title.
    const std::string moved = move_layer(FIGURE, 4, -1, shipped_catalog());
    EXPECT_EQ(moved, lines({
                         "@echo off",
                         "rem data first",
                         "gmt makecpt -Chaxby -T-120/0/10 > grav.cpt",
                         "gmt begin grav png",
                         "  gmt grdimage ok.grd -R-103/-94/33.5/37.2 -JM6i -Cgrav.cpt",
                         "  rem coasts",
                         "  gmt coast -Dl -N1/1p -W0.5p",
                         "  echo -98.5 37.4 Gravity Map with Precambrian Outcrops | gmt text -F+f16p+jBC -N",
                         "  gmt plot outcrops.xy -Gpink -W1p,darkred",
                         "  gmt basemap -Baf",
                         "  gmt colorbar -Cgrav.cpt -DJBC+w5i",
                         "gmt end show",
                     }));
    // At the front already: nothing changes.
    EXPECT_EQ(move_layer(FIGURE, 7, -1, shipped_catalog()), FIGURE);
}

// A step of +1 moves coast (key 3) behind the grid. Because coast now opens the session,
// -R-103/-94/33.5/37.2 and -JM6i are appended after its own arguments.
TEST_F(ModernLayers, TheNewFirstLayerGetsTheAreaAndProjection) {
    // The coasts go below the grid: they now open the figure and must say
    // where and how; the grid keeps its own settings.
    const std::string moved = move_layer(FIGURE, 3, 1, shipped_catalog());
    const BatchImport read = parse_batch(moved, shipped_catalog());
    ASSERT_EQ(read.commands[2].module, "coast");
    EXPECT_EQ(read.commands[2].args,
              (std::vector<std::string>{"-Dl", "-N1/1p", "-W0.5p", "-R-103/-94/33.5/37.2", "-JM6i"}));
    EXPECT_EQ(read.commands[3].module, "grdimage");
    // The rem line stays directly above coast. The rewritten coast line is written without the
    // two-space indent the original had.
    EXPECT_NE(moved.find("  rem coasts\ngmt coast -Dl"), std::string::npos) << moved;
    // Moving back gives a map that draws as the first one did.
    const std::string back = move_layer(moved, 2, -1, shipped_catalog());
    const BatchImport again = parse_batch(back, shipped_catalog());
    EXPECT_EQ(again.commands[2].module, "grdimage");
    EXPECT_EQ(again.commands[3].module, "coast");
}

// Each script breaks exactly one rule, and each case expects the full refusal sentence. The
// "unfinished" case ends on a ^ continuation that has no line after it.
TEST_F(ModernLayers, RefusesWhatItCannotLayOutWithOneSentence) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"no end", lines({"gmt begin map", "gmt coast -R0/1/0/1 -JM5c -W1p"}),
         "Finish the figure with gmt end before arranging layers."},
        {"two figures",
         lines({"gmt begin a", "gmt coast -R0/1/0/1 -JM5c -W1p", "gmt end", "gmt begin b",
                "gmt coast -R0/1/0/1 -JM5c -W1p", "gmt end"}),
         "Arrange one figure at a time in Layers."},
        {"subplot",
         lines({"gmt begin a", "gmt subplot begin 2x1 -Fs5c", "gmt coast -R0/1/0/1 -JM5c -W1p",
                "gmt subplot end", "gmt end"}),
         "Arrange figures with subplots, insets or more than one figure in Map script."},
        {"setting between layers",
         lines({"gmt begin a", "gmt coast -R0/1/0/1 -JM5c -W1p", "gmt set MAP_FRAME_TYPE plain",
                "gmt basemap -Baf", "gmt end"}),
         "This figure changes settings or data between its layers. Move that step before the first layer, or "
         "arrange it in Map script."},
        {"shift",
         lines({"gmt begin a", "gmt coast -R0/1/0/1 -JM5c -W1p", "gmt basemap -Baf -X2c", "gmt end"}),
         "This map moves the drawing position between layers. Arrange it in Map script."},
        {"no area", lines({"gmt begin a", "gmt coast -JM5c -W1p", "gmt end"}),
         "Set a full map area and projection in the first command before arranging layers."},
        {"nothing drawn", lines({"gmt begin a", "gmt set MAP_FRAME_TYPE plain", "gmt end"}),
         "This script does not draw a map yet."},
        {"unfinished", lines({"gmt begin a", "gmt coast -R0/1/0/1 ^"}),
         "Open a complete map script to arrange its layers."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.text), c.message) << c.name;
    }
}

TEST_F(ModernLayers, CrLfScriptsStayCrLf) {
    const std::string text =
        lines({"gmt begin map", "gmt coast -R0/1/0/1 -JM5c -W1p", "gmt plot a.xy -W1p", "gmt end"}, "\r\n");
    // Moving coast (key 1) to the front makes plot the first drawing command. Plot then gains
    // -R0/1/0/1 -JM5c, coast keeps its own -R and -J, and every line still ends in \r\n.
    EXPECT_EQ(move_layer(text, 1, -1, shipped_catalog()),
              lines({"gmt begin map", "gmt plot a.xy -W1p -R0/1/0/1 -JM5c", "gmt coast -R0/1/0/1 -JM5c -W1p",
                     "gmt end"},
                    "\r\n"));
}

// A classic script with no gmt begin is listed rather than refused. Here it builds its page with
// -K and -O.
TEST_F(ModernLayers, ClassicScriptsAreStillReadAsPages) {
    const std::string classic =
        lines({"psbasemap -R0/1/0/1 -JM5c -Baf -K > map.ps", "psxy a.xy -R -J -O >> map.ps"});
    EXPECT_EQ(refusal(classic), "(listed)");
}

TEST_F(ModernLayers, MapToolsSayTheyCannotPlanAModernFigure) {
    // Only the path string reaches plan_tool. The expected refusal comes before anything is
    // planned.
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (const char* tool : {"pscoast", "grdfilter", "psxy"}) {
        try {
            plan_tool(FIGURE, tool, folder.string(), shipped_catalog());
            // plan_tool returning without throwing counts as a failure for that tool name.
            ADD_FAILURE() << tool << " planned a modern figure";
        } catch (const ToolApplicationError& error) {
            EXPECT_STREQ(
                error.what(),
                "Map tools cannot yet change a figure drawn between gmt begin and gmt end; make this "
                "change in Map script.");
        }
    }
}

// The shell export keeps modern lines as written, apart from the leading indent. Classic module
// names inside a modern script are still prefixed with gmt.
TEST_F(ModernLayers, ExportKeepsModernCommandsAsWritten) {
    const BatchImport read = parse_batch(FIGURE, shipped_catalog());
    const ExportedScript shell = compose_script(read.commands, "map.sh", false);
    EXPECT_NE(shell.text.find("# Requires GMT 5/6 gmt on PATH."), std::string::npos);
    EXPECT_NE(shell.text.find("\ngmt begin grav png\n"), std::string::npos) << shell.text;
    EXPECT_NE(shell.text.find("\ngmt coast -Dl -N1/1p -W0.5p\n"), std::string::npos);
    EXPECT_NE(shell.text.find("\ngmt end show\n"), std::string::npos);
    // The whole script runs on GMT 5/6, its classic module names included.
    EXPECT_NE(shell.text.find("\ngmt makecpt -Chaxby"), std::string::npos);
    // Without a modern command the runtime decides, as before.
    const ExportedScript classic =
        compose_script({CommandSpec{"psxy", {"a.xy"}, {}, {}, false, std::nullopt}}, "map.sh", false);
    EXPECT_NE(classic.text.find("\npsxy a.xy\n"), std::string::npos) << classic.text;
}

}  // namespace
}  // namespace mapstead
