/*
 * Checks the sentences the layer reader refuses scripts with, and the helpers behind listing. Each
 * refusal case must throw a layer error whose text equals the user-facing sentence exactly, and
 * only unreadable scripts may throw the InvalidLayersError subtype. Scripts are built line by line
 * with script() and listed through layers_for_script with the shipped catalog; labels() reduces a
 * listing to its labels, front to back. Later tests call the detail namespace directly to check
 * flag lookup, removal of layout marker lines, the empty psxy -T anchor, how a script splits into
 * header, preparation, plots and trailing conversion, plain-word labels, and pairing a fill with
 * its outline.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/layers.hpp"
#include "shipped_catalog.hpp"

using mapstead::testing::shipped_catalog;

using namespace mapstead;

namespace {

// Every line, the last included, gets an LF, so each built script ends in a newline, as the
// reader's own output does.
std::string script(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// Lists the script and keeps only the labels, front-most first. Any refusal propagates, so a test
// using this helper fails on an unexpected layer error.
std::vector<std::string> labels(const std::string& text) {
    std::vector<std::string> out;
    for (const MapLayer& layer : layers_for_script(text, shipped_catalog())) out.push_back(layer.label);
    return out;
}

// A working three-command map: the frame opens the page with -K and >, the coast continues with -O
// -K >>, and the points close it with -O and no -K. Most refusal cases swap or insert one line
// among these.
const char* const FRAME = "psbasemap -R0/10/0/10 -JM6i -Ba2 -K > map.ps";
const char* const COAST = "pscoast -R -JM -Df -W1p -O -K >> map.ps";
const char* const POINTS = "psxy pts.xy -R -J -Sc0.1i -O >> map.ps";

// Callers that only need to know the layers cannot be offered catch one kind.
static_assert(std::is_same_v<LayerError, LayersError>);
// With the alias checked above, a caller can catch either name; unreadable scripts are a subtype,
// and every layer error is also a ValueError, so one handler covers all refusals.
static_assert(std::is_base_of_v<LayersError, InvalidLayersError>);
static_assert(std::is_base_of_v<ValueError, LayersError>);

}  // namespace

TEST(LayersRefusals, EachNamesWhatToChange) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
        // Set only for scripts the batch reader cannot read at all, such as an unclosed quote or a
        // batch variable; those must throw InvalidLayersError, the rest a plain LayersError.
        bool invalid = false;
    };
    const char* const incomplete = "Open a complete map script to arrange its layers.";
    const char* const no_map = "This script does not draw a map yet.";
    const char* const one_map = "Arrange one PostScript map at a time in Layers.";
    const char* const opening = "This map needs one opening command followed by its map layers.";
    const char* const closing = "Finish the map with one closing command before arranging layers.";
    const char* const special =
        "This script changes shared settings or uses a special command. Arrange it in Map script.";
    const char* const perspective = "Arrange perspective and 3D maps directly in Map script.";
    const char* const clipping = "This map uses a clipping mask. Arrange its layers in Map script.";
    const char* const shifted =
        "This map moves the drawing position between layers. Arrange it in Map script.";
    const char* const repeated = "This map repeats a position setting. Edit its layers in Map script.";
    const char* const full_area =
        "Set a full map area and projection in the first command before arranging layers.";
    const char* const prep_area =
        "Give data preparation its full area and projection before arranging layers.";
    const char* const same_file =
        "This script changes the same data file between layers. Arrange it in Map script.";
    // Each case differs from a working map in one respect, so its sentence can be traced to that
    // change; e.g. "middle plot closes the page" drops -K from the coast, ending the page before
    // the points draw.
    const Case cases[] = {
        {"unclosed quote", script({"psxy \"pts.xy -R0/1/0/1 -JX4i > map.ps"}), incomplete, true},
        {"batch variable", script({"psxy %DATA% -R0/1/0/1 -JX4i > map.ps"}), incomplete, true},
        {"comments only", script({"rem nothing to draw yet"}), incomplete, true},
        {"unknown program", script({"del map.ps", POINTS}), incomplete, true},
        {"only preparation", script({"makecpt -Cjet -T0/1/0.1 > pal.cpt"}), no_map},
        {"plot to the console", script({"psxy pts.xy -R0/1/0/1 -JX4i"}), one_map},
        {"two maps", script({FRAME, "psxy pts.xy -R -J -O >> other.ps"}), one_map},
        {"later plot to the console", script({FRAME, "psxy pts.xy -R -J -O"}), one_map},
        {"first plot appends", script({"psbasemap -R0/10/0/10 -JM6i -Ba2 -K >> map.ps", POINTS}), opening},
        {"first plot overlays", script({"psbasemap -R0/10/0/10 -JM6i -Ba2 -O -K > map.ps", POINTS}), opening},
        {"later plot replaces the map", script({FRAME, "psxy pts.xy -R -J -O > map.ps"}), opening},
        {"later plot starts a page", script({FRAME, "psxy pts.xy -R -J >> map.ps"}), opening},
        {"middle plot closes the page", script({FRAME, "pscoast -R -J -Df -O >> map.ps", POINTS}), closing},
        {"last plot leaves the page open", script({FRAME, "psxy pts.xy -R -J -O -K >> map.ps"}), closing},
        {"settings before the map", script({"gmtset PAPER_MEDIA a4", FRAME, POINTS}), special},
        {"settings between layers", script({FRAME, "gmtset BASEMAP_TYPE plain", POINTS}), special},
        {"settings after the map", script({FRAME, POINTS, "gmtset PAPER_MEDIA a4"}), special},
        {"3D plot among layers", script({FRAME, "psxyz pts.xyz -R -J -JZ1i -O -K >> map.ps", POINTS}),
         special},
        {"conversion before the last plot", script({FRAME, "psconvert map.ps -Tg", POINTS}),
         "Create the finished map before converting it to a download."},
        {"perspective", script({"psbasemap -R0/10/0/10 -JM6i -Ba2 -p135/30 -K > map.ps", POINTS}),
         perspective},
        {"vertical axis JZ", script({FRAME, "psxy pts.xy -R -J -JZ2i -O >> map.ps"}), perspective},
        {"vertical axis Jz", script({FRAME, "psxy pts.xy -R -J -Jz0.5 -O >> map.ps"}), perspective},
        {"coast clip ends", script({FRAME, "pscoast -R -J -Q -O -K >> map.ps", POINTS}), clipping},
        {"coast clips land", script({FRAME, "pscoast -R -J -Gc -O -K >> map.ps", POINTS}), clipping},
        {"coast clips water", script({FRAME, "pscoast -R -J -Sc -O -K >> map.ps", POINTS}), clipping},
        {"origin shift on a layer", script({FRAME, "psxy pts.xy -R -J -X1i -O >> map.ps"}), shifted},
        {"vertical shift on a layer", script({FRAME, "psxy pts.xy -R -J -Ya2i -O >> map.ps"}), shifted},
        {"bare frame flag", script({"psbasemap -R0/10/0/10 -JM6i -B -K > map.ps", POINTS}),
         "Write the frame settings after -B before arranging these layers."},
        {"two regions", script({"psbasemap -R0/1/0/1 -Rg -JM6i -Ba2 -K > map.ps", POINTS}), repeated},
        {"two projections", script({FRAME, "psxy pts.xy -R -JM6i -JX4i -O >> map.ps"}), repeated},
        {"bare region first", script({"psbasemap -R -JM6i -Ba2 -K > map.ps", POINTS}), full_area},
        {"shorthand never given", script({"psbasemap -R0/10/0/10 -JM -Ba2 -K > map.ps", POINTS}), full_area},
        {"lower-case shorthand", script({FRAME, "pscoast -R -Jm -Df -O -K >> map.ps", POINTS}), full_area},
        {"no projection at all", script({"psbasemap -R0/10/0/10 -Ba2 -K > map.ps", POINTS}), full_area},
        {"preparation with bare region", script({FRAME, "grdcut ok.grd -R -Gcut.grd", POINTS}), prep_area},
        {"preparation with bare projection", script({FRAME, "grdcut ok.grd -R0/1/0/1 -J -Gc.grd", POINTS}),
         prep_area},
        {"preparation with shorthand", script({FRAME, "grdcut ok.grd -R0/1/0/1 -JM -Gc.grd", POINTS}),
         prep_area},
        {"preparation rewrites drawn data",
         script({FRAME, "psxy pts.xy -R -J -O -K >> map.ps", "blockmean raw.xy -R0/10/0/10 -I1 > PTS.xy",
                 POINTS}),
         "This script changes data already drawn by a layer. Arrange it in Map script."},
        {"preparation writes the map", script({"makecpt -Cjet -T0/1/0.1 > ./map.ps", FRAME, POINTS}),
         same_file},
        {"two palettes under one name",
         script({"makecpt -Cjet -T0/1/0.1 > pal.cpt", FRAME, "makecpt -Cgray -T0/1/0.1 > Pal.cpt", POINTS}),
         same_file},
        {"text replaced after a grid", script({"echo 1 2 A > t.txt", FRAME, "echo 3 4 B > t.txt", POINTS}),
         same_file},
        {"text appended first", script({FRAME, "echo 1 2 Gravity >> labels.txt", POINTS}),
         "Start generated text with a new file before arranging layers."},
        {"grid made after it is shaded",
         script({"grdgradient ok.grd -A45 -Gshade.grd", FRAME, "surface pts.xy -R0/10/0/10 -I1 -Gok.grd",
                 POINTS}),
         "Some map data is created after it is used. Arrange those steps in Map script first."},
        {"grid filtered into itself", script({"grdfilter ok.grd -Fg5 -D0 -Gok.grd", FRAME, POINTS}),
         "Some map data is created after it is used. Arrange those steps in Map script first."},
        {"preparation reads the map", script({FRAME, "blockmean map.ps -R0/10/0/10 -I1 > mean.xy", POINTS}),
         "This script reads the map while it is being drawn. Arrange it in Map script."},
        {"page command between layers", script({FRAME, "psxy -R -J -T -O -K >> map.ps", POINTS}),
         "This script has extra page commands between layers. Arrange it in Map script."},
        {"page command that draws a frame", script({"psxy -R0/10/0/10 -JM6i -T -B1 -K > map.ps", POINTS}),
         "This page command has extra drawing settings. Arrange it in Map script."},
    };
    // An accepted case fails with its name; a refused one must give the exact sentence.
    for (const Case& c : cases) {
        try {
            layers_for_script(c.text, shipped_catalog());
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const LayersError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
            // typeid compares the exact dynamic type, not the hierarchy, so a further subclass of
            // InvalidLayersError would not count as invalid here.
            EXPECT_EQ(typeid(error) == typeid(InvalidLayersError), c.invalid) << c.name;
        }
    }
}

TEST(LayersRefusals, MovingRefusesWithTheReadersSentence) {
    try {
        // Key 1 and direction -1 form a valid request, so the refusal comes from reading the
        // script, and the sentence matches the reader's case "settings before the map".
        move_layer(script({"gmtset PAPER_MEDIA a4", FRAME, POINTS}), 1, -1, shipped_catalog());
        ADD_FAILURE() << "accepted";
    } catch (const LayersError& error) {
        EXPECT_STREQ(
            error.what(),
            "This script changes shared settings or uses a special command. Arrange it in Map script.");
    }
    // An unclosed quote fails when the script is read, so the move throws the invalid subtype, not
    // a plain refusal.
    EXPECT_THROW(move_layer("psxy \"open", 0, 1, shipped_catalog()), InvalidLayersError);
}

TEST(LayersFlag, GivesTheOneRemainderOrRefusesRepeats) {
    using Args = std::vector<std::string>;
    // flag gives nullopt when the prefix is absent, an empty string for a bare flag, and the text
    // after the two-letter prefix otherwise: -JM6i with -J gives M6i.
    EXPECT_EQ(detail::flag(Args{"-Ba1", "-K"}, "-R"), std::nullopt);
    EXPECT_EQ(detail::flag(Args{"pts.xy", "-R", "-K"}, "-R"), std::optional<std::string>(""));
    EXPECT_EQ(detail::flag(Args{"-R0/1/0/1", "-JM6i"}, "-J"), std::optional<std::string>("M6i"));
    // A second argument with the same prefix is refused whether the values differ, match, or one
    // is bare; the prefix is cut from the first argument of each pair.
    for (const Args& args : {Args{"-R0/1/0/1", "-Rg"}, Args{"-R", "-R"}, Args{"-JX4i", "-J"}}) {
        try {
            detail::flag(args, args[0].substr(0, 2));
            ADD_FAILURE() << args[0] << " " << args[1];
        } catch (const LayersError& error) {
            EXPECT_STREQ(error.what(), "This map repeats a position setting. Edit its layers in Map script.");
        }
    }
}

TEST(LayersMarkers, RemovesOnlyWholeMarkerLines) {
    // Marker lines go with their leading and trailing spaces and their CR LF; the final marker has
    // no line ending and is still dropped, while other lines keep their own endings.
    EXPECT_EQ(detail::without_markers("rem a\r\n  rem GMT Mapstead layer layout: page start \r\n"
                                      "rem b\nrem GMT Mapstead layer layout: page end"),
              "rem a\r\nrem b\n");
    // Case counts: this is an ordinary remark.
    EXPECT_EQ(detail::without_markers("REM GMT Mapstead layer layout: page start\n"),
              "REM GMT Mapstead layer layout: page start\n");
    // Continued into by a caret, the marker is part of the remark above it;
    // dropping it would make the remark swallow whatever line follows.
    const std::string continued = "rem note ^\nrem GMT Mapstead layer layout: page end\n";
    EXPECT_EQ(detail::without_markers(continued), continued);
    // Empty text has no lines and comes back empty.
    EXPECT_EQ(detail::without_markers(""), "");
}

TEST(LayersMarkers, AContinuedMarkerLineNeverSwallowsALayer) {
    // Here the batch reader sees one remark over two lines; the coast line is a
    // command of its own and must stay one after a move. It reads no file, so
    // the input check of a move would not notice it turning into a remark.
    const std::string text = script({
        FRAME,
        "rem coast ^",
        "rem GMT Mapstead layer layout: page start",
        "pscoast -R -J -W1p -O -K >> map.ps",
        POINTS,
    });
    // Key 1 is the coast command, since remarks are not commands; moving it up puts it in front of
    // the points, so it is drawn last.
    const std::string moved = move_layer(text, 1, -1, shipped_catalog());
    EXPECT_EQ(labels(moved),
              (std::vector<std::string>{"Coasts and borders", "Points and lines", "Map frame"}));
    // The remark, the continued marker line and the coast stay adjacent in their original order,
    // showing the marker was kept rather than stripped.
    EXPECT_NE(moved.find("rem coast ^\nrem GMT Mapstead layer layout: page start\npscoast"),
              std::string::npos)
        << moved;
}

TEST(LayersAnchors, OnlyAnEmptyPsxyWithTFramesThePage) {
    using Args = std::vector<std::string>;
    // Builds a bare block around a command spec with output m.ps; only module, arguments, stdin
    // path and stdin text vary between the checks below.
    auto block = [](const char* module, Args args, const char* stdin_path = "",
                    std::optional<std::string> stdin_text = std::nullopt) {
        detail::Block b;
        b.spec = CommandSpec{module, std::move(args), stdin_path, "m.ps", false, std::move(stdin_text)};
        return b;
    };
    // The one accepted shape: psxy whose only non-position option is a bare -T, with no data file,
    // no stdin path and no stdin text.
    EXPECT_TRUE(detail::empty_anchor(block("psxy", Args{"-R0/1/0/1", "-JX1i", "-T", "-K"})));
    // Each of these differs by one thing: another module, a -T with a value, a stdin file, stdin
    // text even when empty, a data file argument, or an extra option such as -C.
    EXPECT_FALSE(detail::empty_anchor(block("pscoast", Args{"-R0/1/0/1", "-JX1i", "-T"})));
    EXPECT_FALSE(detail::empty_anchor(block("psxy", Args{"-R0/1/0/1", "-JX1i", "-T1"})));
    EXPECT_FALSE(detail::empty_anchor(block("psxy", Args{"-R0/1/0/1", "-T"}, "in.xy")));
    EXPECT_FALSE(detail::empty_anchor(block("psxy", Args{"-T"}, "", std::string())));
    EXPECT_FALSE(detail::empty_anchor(block("psxy", Args{"pts.xy", "-T"})));
    EXPECT_FALSE(detail::empty_anchor(block("psxy", Args{"-T", "-Cpal.cpt"})));
}

TEST(LayersListing, AnchorsAreNeverListed) {
    // A lone anchor leaves nothing to list, and the result is an empty listing rather than a
    // refusal.
    EXPECT_TRUE(layers_for_script(script({"psxy -R0/1/0/1 -JX4i -T > map.ps"}), shipped_catalog()).empty());
    // A script laid out by hand lists its layers between the anchors.
    EXPECT_EQ(labels(script({"psxy -R0/1/0/1 -JX4i -P -T -K > map.ps", "pscoast -R -J -Df -O -K >> map.ps",
                             "psxy -R -J -T -O >> map.ps"})),
              std::vector<std::string>{"Coasts and borders"});
}

TEST(LayersListing, PreparationAndConversionAreNotLayers) {
    const std::string text = script({
        "rem palette first",
        "makecpt -Cjet -T0/1/0.1 > pal.cpt",
        FRAME,
        "makecpt -Cgray -T0/1/0.1 > gray.cpt",
        "echo 1 2 Tulsa > labels.txt",
        "echo 3 4 Norman >> labels.txt",
        "pstext labels.txt -R -J -O -K >> map.ps",
        POINTS,
        "psconvert map.ps -Tf",
        "ps2raster map.ps -Tg",
    });
    // Only the three plots are listed, front to back; makecpt, echo and the conversions contribute
    // no entries.
    EXPECT_EQ(labels(text), (std::vector<std::string>{"Points and lines", "Map labels", "Map frame"}));
    // read splits the script into header text, preparation blocks, the first plot, plot groups,
    // the final plot and the blocks after the map.
    detail::Map map = detail::read(text, shipped_catalog());
    // Counting commands from zero: makecpt 0, frame 1, makecpt 2, echo 3, echo 4, pstext 5, points
    // 6, two conversions 7 and 8. Preparation is the two makecpt and two echo lines, so prep[1]
    // has key 2.
    ASSERT_EQ(map.prep.size(), 4u);
    EXPECT_EQ(map.prep[1].spec.module, "makecpt");
    EXPECT_EQ(map.prep[1].key, 2);
    // The appending echo is recorded under the module constant for text writing, not under echo.
    EXPECT_EQ(map.prep[3].spec.module, WRITE_TEXT_MODULE);
    ASSERT_EQ(map.after.size(), 2u);
    EXPECT_EQ(map.after[0].spec.module, "psconvert");
    // The remark before the first command belongs to the header, so the first preparation block
    // has no prefix.
    EXPECT_EQ(map.header, "rem palette first\n");
    EXPECT_EQ(map.prep[0].prefix, "");
    EXPECT_EQ(map.first.key, 1);
    EXPECT_EQ(map.final.key, 6);
    // Moving gathers the preparation ahead of the layers, in its own order.
    const std::string moved = move_layer(text, 5, +1, shipped_catalog());
    // Both echo lines now precede the frame, and the two makecpt commands keep their relative
    // order.
    EXPECT_LT(moved.find("echo 3 4 Norman >> labels.txt"), moved.find("psbasemap"));
    EXPECT_LT(moved.find("makecpt -Cjet"), moved.find("makecpt -Cgray"));
    EXPECT_EQ(labels(moved), (std::vector<std::string>{"Points and lines", "Map frame", "Map labels"}));
}

TEST(LayersLabels, NameLayersInPlainWords) {
    struct Case {
        const char* plot;
        const char* label;
    };
    // As these cases show, echoed words after x and y are the text: two words give "Label:" plus
    // the text with doubled spaces collapsed, four or more give Title, and seven words with a
    // numeric fifth read as x, y, size, angle, font, justify and text.
    const Case cases[] = {
        {"psbasemap -R0/1/0/1 -JX4i -B1 > m.ps", "Map frame"},
        {"grdimage ok.grd -Cpal.cpt -R0/1/0/1 -JX4i > m.ps", "Grid colors"},
        {"grdcontour ok.grd -C10 -R0/1/0/1 -JX4i > m.ps", "Contours"},
        {"pscontour pts.xyz -C10 -R0/1/0/1 -JX4i > m.ps", "Contours"},
        {"pscoast -R0/1/0/1 -JX4i -W1p > m.ps", "Coasts and borders"},
        {"pslegend legend.txt -R0/1/0/1 -JX4i -D0/0/2i/1i/BL > m.ps", "Legend"},
        {"psscale -D1i/1i/2i/0.2i -Cpal.cpt -R0/1/0/1 -JX4i > m.ps", "Color scale"},
        {"echo 5 5 12 0 1 6 Gravity | pstext -R0/1/0/1 -JX4i > m.ps", "Label: Gravity"},
        {"echo 1 2 Gravity Map of Oklahoma | pstext -R0/1/0/1 -JX4i > m.ps", "Title"},
        {"echo 1 2 Tulsa  Oklahoma | pstext -R0/1/0/1 -JX4i > m.ps", "Label: Tulsa Oklahoma"},
        // Seven words, but the fifth is a font name: the x, y, text form.
        {"echo 1 2 12 0 Helvetica 6 Norman | pstext -R0/1/0/1 -JX4i > m.ps", "Title"},
        {"echo 1.5 -2 +12 0 1 6 Enid | pstext -R0/1/0/1 -JX4i > m.ps", "Label: Enid"},
        {"echo 1 2 | pstext -R0/1/0/1 -JX4i > m.ps", "Map labels"},
        // Fewer than seven words is the x, y, text form, however numeric.
        {"echo 5 5 12 0 | pstext -R0/1/0/1 -JX4i > m.ps", "Label: 12 0"},
        {"echo | pstext -R0/1/0/1 -JX4i > m.ps", "Map labels"},
        {"pstext labels.txt -R0/1/0/1 -JX4i > m.ps", "Map labels"},
        {"psxy Data/PreCambrian_Units.xy -R0/1/0/1 -JX4i -Gpink > m.ps", "Precambrian outcrops"},
        {"psxy -R0/1/0/1 -JX4i -Sc1p < data\\Outcrops.txt > m.ps", "Outcrops"},
        {"psxy outcrops/wells.xy -R0/1/0/1 -JX4i -Sc1p > m.ps", "Points and lines"},
        {"echo 1 1 | psxy -R0/1/0/1 -JX4i -Sc1p > m.ps", "Points and lines"},
    };
    // Each single command is both opening and closing plot, and lists as exactly one layer.
    for (const Case& c : cases) {
        EXPECT_EQ(labels(script({c.plot})), std::vector<std::string>{c.label}) << c.plot;
    }
}

TEST(LayersPairs, FillFollowedByItsOutlineIsOneLayer) {
    struct Case {
        const char* name;
        const char* fill;
        const char* outline;
        bool paired;
    };
    const Case cases[] = {
        {"same geometry", "psxy precam.xy -R -J -M -Gpink -O -K >> map.ps",
         "psxy precam.xy -R -J -M -W1p -O -K >> map.ps", true},
        // The region and projection are compared once resolved.
        {"resolved region", "psxy precam.xy -R0/10/0/10 -J -Gpink -O -K >> map.ps",
         "psxy precam.xy -R -JM6i -W1p -O -K >> map.ps", true},
        {"outline with its own pen colour", "psxy precam.xy -R -J -Gpink -O -K >> map.ps",
         "psxy precam.xy -R -J -W1p,red -W2p -O -K >> map.ps", true},
        {"different symbols", "psxy precam.xy -R -J -Sc0.1i -Gpink -O -K >> map.ps",
         "psxy precam.xy -R -J -Sc0.2i -W1p -O -K >> map.ps", false},
        {"outline also fills", "psxy precam.xy -R -J -Gpink -O -K >> map.ps",
         "psxy precam.xy -R -J -Gred -W1p -O -K >> map.ps", false},
        {"first has no fill", "psxy precam.xy -R -J -W2p -O -K >> map.ps",
         "psxy precam.xy -R -J -W1p -O -K >> map.ps", false},
        {"other data", "psxy precam.xy -R -J -Gpink -O -K >> map.ps",
         "psxy outcrops.xy -R -J -W1p -O -K >> map.ps", false},
        // Names compare as written here, not as path keys.
        {"data named differently", "psxy precam.xy -R -J -Gpink -O -K >> map.ps",
         "psxy ./precam.xy -R -J -W1p -O -K >> map.ps", false},
        {"inline data", "echo 1 1 | psxy -R -J -Gpink -O -K >> map.ps",
         "echo 1 1 | psxy -R -J -W1p -O -K >> map.ps", false},
        {"not psxy", "pscoast -R -J -Gpink -O -K >> map.ps", "pscoast -R -J -W1p -O -K >> map.ps", false},
    };
    for (const Case& c : cases) {
        const std::string text = script({FRAME, c.fill, c.outline, POINTS});
        // A pair counts as one layer, so a paired case lists three layers and an unpaired one
        // four.
        const std::size_t expected = c.paired ? 3 : 4;
        EXPECT_EQ(layers_for_script(text, shipped_catalog()).size(), expected) << c.name;
    }
    // A pair holds two plots at most: a second outline starts a layer of its own.
    const std::string three =
        script({FRAME, "psxy precam.xy -R -J -Gpink -O -K >> map.ps",
                "psxy precam.xy -R -J -W1p -O -K >> map.ps", "psxy precam.xy -R -J -W1p -O >> map.ps"});
    // The fill and first outline form one layer, and the third plot is listed apart under the same
    // label.
    EXPECT_EQ(labels(three),
              (std::vector<std::string>{"Precambrian outcrops", "Precambrian outcrops", "Map frame"}));
}
