/*
 * Checks listing and rewriting on worked examples: listing order and keys, the exact text a move
 * writes, edge moves, direction and key checks, newline handling, comment travel, the modern gmt
 * prefix and quoting, refusals the rewrite raises, and fill/outline pairs moving together. A move
 * writes the map in a laid-out form: a start marker remark, an opening psxy -T anchor carrying
 * region, projection and page settings, each plot with full -R and -J plus -O -K, an end marker,
 * and a closing anchor. Because the anchors are commands, keys in a rewritten text shift, so
 * callers must list again before the next move.
 */
#include "core/layers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog.hpp"
#include "shipped_catalog.hpp"

using mapstead::testing::shipped_catalog;

using namespace mapstead;

namespace {

// Joins lines, each followed by `newline`.
std::string script(std::initializer_list<std::string_view> lines, std::string_view newline = "\n") {
    // The newline parameter lets a test build CR LF scripts.
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += newline;
    }
    return text;
}

// One expected listing entry: the key of the command the layer starts at, and its label.
struct Listed {
    int key;
    std::string label;
};

void expect_listing(const std::string& text, const std::vector<Listed>& expected) {
    std::vector<MapLayer> layers = layers_for_script(text, shipped_catalog());
    ASSERT_EQ(layers.size(), expected.size()) << text;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(layers[i].key, expected[i].key) << "entry " << i << "\n" << text;
        EXPECT_EQ(layers[i].label, expected[i].label) << "entry " << i << "\n" << text;
        // Only the first entry is barred from moving up and only the last from moving down; a
        // single entry is barred both ways.
        EXPECT_EQ(layers[i].can_move_up, i != 0) << "entry " << i;
        EXPECT_EQ(layers[i].can_move_down, i + 1 != layers.size()) << "entry " << i;
    }
}

// The three-line map used throughout: frame, coast, points.
const std::string THREE = script({
    "psbasemap -R0/10/0/10 -JM6i -Ba2 -K > map.ps",
    "pscoast -R -JM -Df -W1p -O -K >> map.ps",
    "psxy pts.xy -R -J -Sc0.1i -O >> map.ps",
});

// A true/false value is refused when the call is compiled, not taken for 1 or 0.
template <typename Direction>
concept takes_direction = requires(Direction direction) {
    // The requirement holds only when a call with this argument type compiles.
    move_layer(std::string_view(), 1, direction, shipped_catalog());
};
static_assert(takes_direction<int>);
static_assert(!takes_direction<bool>);

// Marker remarks wrapped around laid-out layers; the expected texts below compare them exactly.
const std::string START_LINE = "rem GMT Mapstead layer layout: page start";
const std::string END_LINE = "rem GMT Mapstead layer layout: page end";

}  // namespace

TEST(LayersWorkedExample, ListsFrontToBackWithResolvedPositions) {
    // Front to back is the reverse of script order, so the points, drawn last with key 2, come
    // first.
    expect_listing(THREE, {{2, "Points and lines"}, {1, "Coasts and borders"}, {0, "Map frame"}});
    detail::Map map = detail::read(THREE, shipped_catalog());
    ASSERT_EQ(map.groups.size(), 3u);
    // The coast's bare -R and -JM shorthand are removed and the frame's full -R0/10/0/10 and -JM6i
    // appended after its other options.
    EXPECT_EQ(map.groups[1][0].spec.args,
              (std::vector<std::string>{"-Df", "-W1p", "-O", "-K", "-R0/10/0/10", "-JM6i"}));
    EXPECT_EQ(map.newline, "\n");
    // map.ps is the output, so pts.xy is the only input.
    EXPECT_EQ(map.inputs, (std::set<std::string>{"pts.xy"}));
}

TEST(LayersWorkedExample, MovingTheCoastUpGivesTheSevenLines) {
    // Key 1 is the coast; moving it up places it after the points in the script, so it is drawn on
    // top.
    const std::string moved = move_layer(THREE, 1, -1, shipped_catalog());
    EXPECT_EQ(moved, script({
                         START_LINE,
                         "psxy -R0/10/0/10 -JM6i -T -K > map.ps",
                         "psbasemap -Ba2 -R0/10/0/10 -JM6i -O -K >> map.ps",
                         "psxy pts.xy -Sc0.1i -R0/10/0/10 -JM6i -O -K >> map.ps",
                         "pscoast -Df -W1p -R0/10/0/10 -JM6i -O -K >> map.ps",
                         END_LINE,
                         "psxy -R0/10/0/10 -JM6i -T -O >> map.ps",
                     }));
    // The anchors are commands too, so every key moved; the anchors are never listed.
    expect_listing(moved, {{3, "Coasts and borders"}, {2, "Points and lines"}, {1, "Map frame"}});
}

TEST(LayersWorkedExample, UpThenDownGivesTheLaidOutFormOfTheFirstOrder) {
    // After the first move the keys are: anchor 0, frame 1, points 2, coast 3, anchor 4; key 3
    // moved down goes back behind the points.
    const std::string up = move_layer(THREE, 1, -1, shipped_catalog());
    const std::string back = move_layer(up, 3, +1, shipped_catalog());
    EXPECT_EQ(back, script({
                        START_LINE,
                        "psxy -R0/10/0/10 -JM6i -T -K > map.ps",
                        "psbasemap -Ba2 -R0/10/0/10 -JM6i -O -K >> map.ps",
                        "pscoast -Df -W1p -R0/10/0/10 -JM6i -O -K >> map.ps",
                        "psxy pts.xy -Sc0.1i -R0/10/0/10 -JM6i -O -K >> map.ps",
                        END_LINE,
                        "psxy -R0/10/0/10 -JM6i -T -O >> map.ps",
                    }));
    // The order matches the original, but the text stays in laid-out form.
    EXPECT_NE(back, THREE);
    // A laid-out script re-lays out to itself: moving down and back up again is a no-op.
    EXPECT_EQ(move_layer(move_layer(back, 2, +1, shipped_catalog()), 1, -1, shipped_catalog()), back);
}

TEST(LayersMove, EdgesReturnTheTextUnchanged) {
    // Odd spacing, CR LF and a caret would all be rewritten by a real move.
    const std::string text =
        "rem keep me\r\npsbasemap  -R0/10/0/10 -JM6i -Ba2 ^\r\n  -K > map.ps\r\n"
        "psxy pts.xy -R -J -Sc0.1i -O >> map.ps";
    // The points are key 1 and front-most, the frame key 0 and back-most; neither move rewrites
    // anything.
    EXPECT_EQ(move_layer(text, 1, -1, shipped_catalog()), text);  // front-most up
    EXPECT_EQ(move_layer(text, 0, +1, shipped_catalog()), text);  // back-most down
    // With one layer both directions are edges.
    const std::string single = "psxy data.xy -R0/5/0/5 -JX4i -Sc0.1i > map.ps\n";
    expect_listing(single, {{0, "Points and lines"}});
    EXPECT_EQ(move_layer(single, 0, -1, shipped_catalog()), single);
    EXPECT_EQ(move_layer(single, 0, +1, shipped_catalog()), single);
}

TEST(LayersMove, AcceptsOnlyTheIntegersMinusOneAndPlusOne) {
    // Checked before the text is read: even an unreadable text gets this sentence.
    for (int direction : {0, 2, -2, 100}) {
        // The second text cannot be read, yet must still get the direction sentence, never
        // InvalidLayersError.
        for (const std::string& text : {THREE, std::string("psxy \"unclosed")}) {
            try {
                move_layer(text, 1, direction, shipped_catalog());
                ADD_FAILURE() << "direction " << direction << " was accepted";
            } catch (const InvalidLayersError&) {
                ADD_FAILURE() << "the text was read before the direction was checked";
            } catch (const LayersError& error) {
                EXPECT_STREQ(error.what(), "Choose whether to move the layer up or down.");
            }
        }
    }
}

TEST(LayersMove, UnknownKeysAskForTheLayerAgain) {
    const std::string laid_out = move_layer(THREE, 1, -1, shipped_catalog());
    // 0 and 4 are the anchors of the laid-out text; 5 and -1 name no command.
    for (int key : {0, 4, 5, -1}) {
        try {
            // Anchors and keys that name no command are refused alike.
            move_layer(laid_out, key, -1, shipped_catalog());
            ADD_FAILURE() << "key " << key << " was accepted";
        } catch (const LayersError& error) {
            EXPECT_STREQ(error.what(), "The map changed. Choose the layer again.") << key;
        }
    }
    // A key of the old text that no layer of the new text starts at.
    const std::string two = script({"psbasemap -R0/1/0/1 -JX4i -B1 -K > m.ps", "psxy a.xy -R -J -O >> m.ps"});
    // Before the move key 0 was the frame; in the rewritten text it is the opening anchor.
    EXPECT_THROW(move_layer(move_layer(two, 1, +1, shipped_catalog()), 0, +1, shipped_catalog()),
                 LayersError);
}

TEST(LayersMove, PageSettingsOfTheFirstPlotMoveOntoTheOpeningAnchor) {
    const std::string text = script({
        "psbasemap -R0/10/0/10 -JX6i -P -X1i -Y1i --PS_MEDIA=a4 -Ba1 -K > map.ps",
        "psxy pts.xy -R -J -Sc0.1i -O >> map.ps",
    });
    // -P, -X and -Y leave the frame for the opening anchor; --PS_MEDIA is copied onto the anchor
    // and also stays on the frame.
    EXPECT_EQ(move_layer(text, 1, +1, shipped_catalog()),
              script({
                  START_LINE,
                  "psxy -P -X1i -Y1i --PS_MEDIA=a4 -R0/10/0/10 -JX6i -T -K > map.ps",
                  "psxy pts.xy -Sc0.1i -R0/10/0/10 -JX6i -O -K >> map.ps",
                  "psbasemap --PS_MEDIA=a4 -Ba1 -R0/10/0/10 -JX6i -O -K >> map.ps",
                  END_LINE,
                  "psxy -R0/10/0/10 -JX6i -T -O >> map.ps",
              }));
}

TEST(LayersMove, WritesTheDocumentNewlineAndKeepsPreparationEndings) {
    // One CR LF anywhere makes every written line end in CR LF; the preparation
    // and conversion lines keep their own endings, and the last line gains one.
    const std::string text =
        "rem header\r\n"
        "psbasemap -R0/10/0/10 -JX6i -Ba1 -K > map.ps\n"
        "makecpt -Cjet -T0/1/0.1 > pal.cpt\n"
        "psxy pts.xy -R -J -Cpal.cpt -Sc0.1i -O >> map.ps\n"
        "rem convert it\n"
        "psconvert map.ps -Tf\n"
        "grdcut ok.grd -R0/1/0/1 -Gcut.grd";
    // Commands are frame 0, makecpt 1, points 2, conversion 3, grdcut 4; key 2 moved down goes
    // behind the frame. grdcut, after the conversion in the source, joins the preparation ahead of
    // the layers.
    const std::string moved = move_layer(text, 2, +1, shipped_catalog());
    EXPECT_EQ(moved,
              "rem header\r\n"
              "rem GMT Mapstead layer layout: page start\r\n"
              "psxy -R0/10/0/10 -JX6i -T -K > map.ps\r\n"
              "makecpt -Cjet -T0/1/0.1 > pal.cpt\n"
              "grdcut ok.grd -R0/1/0/1 -Gcut.grd\r\n"
              "psxy pts.xy -Cpal.cpt -Sc0.1i -R0/10/0/10 -JX6i -O -K >> map.ps\r\n"
              "psbasemap -Ba1 -R0/10/0/10 -JX6i -O -K >> map.ps\r\n"
              "rem GMT Mapstead layer layout: page end\r\n"
              "psxy -R0/10/0/10 -JX6i -T -O >> map.ps\r\n"
              "rem convert it\n"
              "psconvert map.ps -Tf\n");
    detail::Map map = detail::read(moved, shipped_catalog());
    EXPECT_EQ(map.newline, "\r\n");
    ASSERT_EQ(map.prep.size(), 2u);
    // grdcut had no line ending in the source and was given the document's CR LF.
    EXPECT_EQ(map.prep[1].raw, "grdcut ok.grd -R0/1/0/1 -Gcut.grd\r\n");
}

TEST(LayersMove, CommentLinesTravelWithTheirLayerAndPrefixesStayPut) {
    const std::string text = script({
        "@echo off",
        "rem header comment",
        "psbasemap -R0/10/0/10 -JX6i -Ba1 -K > map.ps",
        "",
        "rem the wells",
        "psxy wells.xy -R -J -Ss0.1i -O -K >> map.ps",
        ":: the roads",
        "psxy roads.xy -R -J -W1p -O >> map.ps",
        "rem end of map",
    });
    // Key 2 is the roads; moving them down places them behind the wells. Each plot carries the
    // comment and blank lines above it, while the opening lines stay above the start marker and
    // the trailing remark after the closing anchor.
    EXPECT_EQ(move_layer(text, 2, +1, shipped_catalog()),
              script({
                  "@echo off",
                  "rem header comment",
                  START_LINE,
                  "psxy -R0/10/0/10 -JX6i -T -K > map.ps",
                  "psbasemap -Ba1 -R0/10/0/10 -JX6i -O -K >> map.ps",
                  ":: the roads",
                  "psxy roads.xy -W1p -R0/10/0/10 -JX6i -O -K >> map.ps",
                  "",
                  "rem the wells",
                  "psxy wells.xy -Ss0.1i -R0/10/0/10 -JX6i -O -K >> map.ps",
                  END_LINE,
                  "psxy -R0/10/0/10 -JX6i -T -O >> map.ps",
                  "rem end of map",
              }));
}

TEST(LayersMove, ModernLinesStayModernAndQuotedPathsStayQuoted) {
    const std::string text = script({
        "gmt psbasemap -R0/10/0/10 -JX6i -Ba1 -K > \"my map.ps\"",
        "gmt psxy \"data files/pts.xy\" -R -J -Sc0.1i -O >> \"my map.ps\"",
    });
    // The gmt prefix appears on every written line, anchors included, and the quoted map and data
    // names keep their quotes.
    EXPECT_EQ(move_layer(text, 1, +1, shipped_catalog()),
              script({
                  START_LINE,
                  "gmt psxy -R0/10/0/10 -JX6i -T -K > \"my map.ps\"",
                  "gmt psxy \"data files/pts.xy\" -Sc0.1i -R0/10/0/10 -JX6i -O -K >> \"my map.ps\"",
                  "gmt psbasemap -Ba1 -R0/10/0/10 -JX6i -O -K >> \"my map.ps\"",
                  END_LINE,
                  "gmt psxy -R0/10/0/10 -JX6i -T -O >> \"my map.ps\"",
              }));
}

TEST(LayersMove, RefusesWhatItCannotWriteBackSafely) {
    struct Case {
        const char* name;
        std::string text;
        int key;
        const char* message;
    };
    const Case cases[] = {
        {"echo text with a quoted ampersand",
         script({"psbasemap -R0/10/0/10 -JX6i -Ba1 -K > map.ps",
                 "echo 1 2 \"Salt & Pepper\" | pstext -R -J -O >> map.ps"}),
         1,
         "Edit this echo record directly in Map script; its special characters cannot be safely rewritten."},
        // A percent sign that only turned into a batch variable once its quotes were dropped.
        {"rendered word forms a batch variable",
         script({"psbasemap -R0/10/0/10 -JX6i \"-B+t50\"%\"1\" -K > map.ps", "psxy a.xy -R -J -O >> map.ps"}),
         1, "The map could not be safely reordered. Edit it in Map script."},
        // The grid is cut from a converted map: gathering preparation ahead of the
        // layers would read map.png before it exists.
        {"preparation reads a converted map",
         script({"psbasemap -R0/10/0/10 -JX6i -Ba1 -K > map.ps", "psxy a.xy -R -J -O >> map.ps",
                 "psconvert map.ps -Tg", "grdcut map.png -R0/1/0/1 -Gcut.grd"}),
         1, "Moving this layer would change its data inputs. Arrange it in Map script."},
    };
    for (const Case& c : cases) {
        // Each script lists without error, so the refusal comes only from the rewrite and must not
        // be the invalid subtype.
        EXPECT_NO_THROW(layers_for_script(c.text, shipped_catalog())) << c.name;
        try {
            move_layer(c.text, c.key, +1, shipped_catalog());
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const InvalidLayersError&) {
            ADD_FAILURE() << c.name << ": reported as an unreadable script";
        } catch (const LayersError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
}

TEST(LayersMove, FillAndOutlineMoveAsOneLayer) {
    const std::string text = script({
        "psbasemap -R0/10/0/10 -JX6i -Ba1 -K > map.ps",
        "psxy precam.xy -R -J -M -Gpink -O -K >> map.ps",
        "psxy precam.xy -R -J -M -W0.5p -O -K >> map.ps",
        "psxy wells.xy -R -J -Sc0.1i -O >> map.ps",
    });
    // The fill and outline make one layer under key 1, the first of its two commands.
    expect_listing(text, {{3, "Points and lines"}, {1, "Precambrian outcrops"}, {0, "Map frame"}});
    // Moving key 1 up carries both commands together, fill still before outline.
    const std::string moved = move_layer(text, 1, -1, shipped_catalog());
    EXPECT_EQ(moved, script({
                         START_LINE,
                         "psxy -R0/10/0/10 -JX6i -T -K > map.ps",
                         "psbasemap -Ba1 -R0/10/0/10 -JX6i -O -K >> map.ps",
                         "psxy wells.xy -Sc0.1i -R0/10/0/10 -JX6i -O -K >> map.ps",
                         "psxy precam.xy -M -Gpink -R0/10/0/10 -JX6i -O -K >> map.ps",
                         "psxy precam.xy -M -W0.5p -R0/10/0/10 -JX6i -O -K >> map.ps",
                         END_LINE,
                         "psxy -R0/10/0/10 -JX6i -T -O >> map.ps",
                     }));
    expect_listing(moved, {{3, "Precambrian outcrops"}, {2, "Points and lines"}, {1, "Map frame"}});
}
