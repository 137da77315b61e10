// Faults in rewriting a user's script, each found by fuzzing: a rewrite must
// keep the script the user wrote, line breaks, escapes and "gmt" prefix
// included, and a plan must always end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/batch.hpp"
#include "core/layers.hpp"
#include "core/map_tools.hpp"
#include "core/script_document.hpp"
#include "core/text.hpp"
#include "map_editing_support.hpp"
#include "shipped_catalog.hpp"

using mapstead::testing::shipped_catalog;

using namespace mapstead;

namespace {

class RewriteFaults : public mapstead::testing::MapEditingTest {};

std::vector<std::string> labels(const std::string& script) {
    std::vector<std::string> out;
    for (const MapLayer& layer : layers_for_script(script, shipped_catalog())) out.push_back(layer.label);
    return out;
}

int key_of(const std::string& script, const std::string& label) {
    for (const MapLayer& layer : layers_for_script(script, shipped_catalog())) {
        if (layer.label == label) return layer.key;
    }
    ADD_FAILURE() << "no layer " << label << " in\n" << script;
    return -1;
}

// Physical lines that hold nothing at all.
std::size_t empty_lines(const std::string& script) {
    std::vector<std::string_view> lines = text::split_lines(script);
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), std::string_view()));
}

}  // namespace

// A preparation or conversion line that ends in a line break other than LF
// or CR (VT, FF, U+2028, ...) keeps that break and gains no blank line,
// however often the layers move.
TEST_F(RewriteFaults, MovesAddNoBlankLineAfterUnusualLineBreaks) {
    for (std::string brk : {std::string("\x0b"), std::string("\x0c"), std::string("\xe2\x80\xa8"),
                            std::string("\xc2\x85"), std::string("\x1c")}) {
        std::string script = "psxy a -R0/1/0/1 -JX1 -K>m.ps\nmakecpt>c" + brk + "psxy b -R -J -O>>m.ps\n";
        const std::size_t blank = empty_lines(script);
        std::string moved = script;
        for (int round = 0; round < 4; ++round) {
            std::vector<MapLayer> layers = layers_for_script(moved, shipped_catalog());
            ASSERT_EQ(layers.size(), 2u);
            moved = move_layer(moved, layers.front().key, +1, shipped_catalog());
            EXPECT_EQ(empty_lines(moved), blank) << "round " << round << ":\n" << moved;
            EXPECT_NE(moved.find("makecpt>c" + brk + "psxy"), std::string::npos) << moved;
        }
    }
    // The shortest script that showed it: a conversion-free map whose
    // preparation line ends in VT.
    std::string minimal = "psxy -R/ -JMP -K>map.ps\nmakecpt\x0bpsbasemap -O>>map.ps";
    std::vector<MapLayer> layers = layers_for_script(minimal, shipped_catalog());
    if (layers.size() >= 2) {
        std::string moved = move_layer(minimal, layers.front().key, +1, shipped_catalog());
        EXPECT_EQ(moved.find("makecpt\x0b\n"), std::string::npos) << moved;
    }
}

// The reader turns a backslash before an underscore into nothing, so a word
// that holds "\_" must be written with one more backslash to read back the same.
TEST_F(RewriteFaults, BackslashUnderscoreSurvivesALayerMove) {
    const std::string script = "psxy a -R0/1/0/1 -JX1 -K>m.ps\necho 1 2 a\\\\_b|pstext -R -J -O>>m.ps\n";
    ASSERT_EQ(labels(script), (std::vector<std::string>{"Label: a\\_b", "Points and lines"}));
    std::string down = move_layer(script, key_of(script, "Label: a\\_b"), +1, shipped_catalog());
    EXPECT_EQ(labels(down), (std::vector<std::string>{"Points and lines", "Label: a\\_b"})) << down;
    std::string back = move_layer(down, key_of(down, "Label: a\\_b"), -1, shipped_catalog());
    EXPECT_EQ(labels(back), (std::vector<std::string>{"Label: a\\_b", "Points and lines"})) << back;
}

TEST_F(RewriteFaults, BackslashUnderscoreSurvivesAMapTool) {
    mapstead::testing::TempProject project;
    const std::string script =
        "pscoast -R0/1/0/1 -JX1 -W1p -B+tmy\\\\_title -K > m.ps\npsxy a -R -J -Sc1 -O >> m.ps\n";
    ASSERT_EQ(parse_batch(script, shipped_catalog()).commands.front().args.at(3), "-B+tmy\\_title");
    CommandSpec configured{"pscoast", {"-W2p"}, "", "", false, std::nullopt};
    ToolPlan plan = plan_tool(script, "pscoast", project.dir(), shipped_catalog(), configured);
    ASSERT_TRUE(plan.changed);
    std::vector<std::string> args = parse_batch(plan.source, shipped_catalog()).commands.front().args;
    EXPECT_NE(std::find(args.begin(), args.end(), "-B+tmy\\_title"), args.end()) << plan.source;

    // A new layer whose entered frame holds the same escape.
    const std::string plain = "psbasemap -R0/1/0/1 -JX1 -Ba1 -K > m.ps\npsxy a -R -J -Sc1 -O >> m.ps\n";
    CommandSpec entered{"pscoast", {"-W1p", "-B+tmy\\_title", "-Bx\\\\_a"}, "", "", false, std::nullopt};
    ToolPlan added = plan_tool(plain, "pscoast", project.dir(), shipped_catalog(), entered);
    std::vector<CommandSpec> steps = parse_batch(added.source, shipped_catalog()).commands;
    auto coast =
        std::find_if(steps.begin(), steps.end(), [](const CommandSpec& s) { return s.module == "pscoast"; });
    ASSERT_NE(coast, steps.end()) << added.source;
    EXPECT_NE(std::find(coast->args.begin(), coast->args.end(), "-B+tmy\\_title"), coast->args.end())
        << added.source;
    EXPECT_NE(std::find(coast->args.begin(), coast->args.end(), "-Bx\\\\_a"), coast->args.end())
        << added.source;
}

TEST_F(RewriteFaults, RenderedRecordsReadBackWithTheirEscapes) {
    const std::vector<CommandSpec> records{
        {"psxy", {"a\\_b", "-W1p"}, "", "m.ps", false, std::nullopt},
        {"psxy", {"a\\\\_b", "\\_", "_\\"}, "in\\_put", "m\\_.ps", true, std::nullopt},
        {"pstext", {"-F+f12p"}, "", "m.ps", true, std::string("1 2 a\\_b\n")},
        {WRITE_TEXT_MODULE, {}, "", "t\\_.txt", false, std::string("x \\\\_ y\n")},
    };
    for (const CommandSpec& record : records) {
        std::string line = detail::render(record, false, "\n");
        BatchImport read = parse_batch(line, shipped_catalog());
        ASSERT_EQ(read.commands.size(), 1u) << line;
        EXPECT_EQ(read.commands.front(), record) << line;
    }
}

// A quoted "gmt" is a call through the gmt program for the document model
// as it is for the reader, so a rewrite keeps the prefix and the script stays modern.
TEST_F(RewriteFaults, QuotedGmtPrefixIsKeptByARewrite) {
    for (const char* line : {"\"gmt\" psxy a.txt -Sc1 > m.ps\n", "\"GMT.exe\" psxy a.txt -Sc1 > m.ps\n",
                             "g\"mt\" psxy a.txt -Sc1 > m.ps\n", "echo 1 2 | \"gmt\" psxy -Sc1 > m.ps\n",
                             "> m.ps gmt psxy a.txt -Sc1\n"}) {
        detail::ReadDocument read = detail::document(line, shipped_catalog());
        ASSERT_TRUE(read.lines.front().spec) << line;
        EXPECT_TRUE(read.lines.front().modern) << line;
    }
    for (const char* line :
         {"psxy a.txt -Sc1 > m.ps\n", "psxy gmt -Sc1 > m.ps\n", "echo gmt | psxy -Sc1 > m.ps\n"}) {
        EXPECT_FALSE(detail::document(line, shipped_catalog()).lines.front().modern) << line;
    }

    const std::string script =
        "\"gmt\" psxy a -R0/1/0/1 -JX1 -Sc1 -K > m.ps\n\"gmt\" psxy b -R -J -Sc1 -O >> m.ps\n";
    ASSERT_EQ(parse_batch(script, shipped_catalog()).suggested_engine, RuntimeFamily::modern);
    std::vector<MapLayer> layers = layers_for_script(script, shipped_catalog());
    ASSERT_EQ(layers.size(), 2u);
    std::string moved = move_layer(script, layers.front().key, +1, shipped_catalog());
    EXPECT_EQ(parse_batch(moved, shipped_catalog()).suggested_engine, RuntimeFamily::modern) << moved;
    for (const CommandSpec& step : parse_batch(moved, shipped_catalog()).commands)
        EXPECT_EQ(step.module, "psxy");
    for (std::string_view physical : text::split_lines(moved)) {
        if (physical.starts_with("rem")) continue;
        EXPECT_TRUE(physical.starts_with("gmt ") || physical.starts_with("\"gmt\" ")) << moved;
    }
}

// When every generated grid name is taken the planner gives up with a
// sentence for the user instead of counting on for ever.
TEST_F(RewriteFaults, GeneratedGridNameSearchEnds) {
    mapstead::testing::TempProject project;
    const std::string script =
        "grdimage g.nc -R0/1/0/1 -JM1i -Cc.cpt -K > m.ps\npsxy a -R -J -Sc1 -O >> m.ps\n";
    std::size_t asked = 0;
    PathExists always = [&](const std::string&) {
        ++asked;
        return true;
    };
    try {
        plan_tool(script, "grdfilter", project.dir(), shipped_catalog(), std::nullopt, {}, always);
        ADD_FAILURE() << "a plan with every name taken";
    } catch (const ToolApplicationError& error) {
        EXPECT_EQ(
            std::string(error.what()),
            "Every generated name for the grdfilter output is already taken. Choose a new output filename "
            "with -G in Options.");
    }
    EXPECT_LE(asked, 1001u);

    // A free name after many taken ones is still found.
    PathExists first_hundred = [](const std::string& path) {
        for (int n = 2; n <= 100; ++n) {
            if (path.ends_with("mapstead_grdfilter_" + std::to_string(n) + ".grd")) return true;
        }
        return path.ends_with("mapstead_grdfilter.grd");
    };
    ToolPlan plan =
        plan_tool(script, "grdfilter", project.dir(), shipped_catalog(), std::nullopt, {}, first_hundred);
    EXPECT_NE(plan.source.find("mapstead_grdfilter_101.grd"), std::string::npos) << plan.source;
}

// An option word that no script line can hold is refused with the same
// sentence as elsewhere, before a message about the output name could
// quote it back (a NUL there once cut the message down to nothing).
TEST_F(RewriteFaults, ConfiguredWordsTheScriptCannotHoldAreRefusedFirst) {
    mapstead::testing::TempProject project;
    const std::string script =
        "grdimage g.nc -R0/1/0/1 -JM1i -Cc.cpt -K > m.ps\npsxy a -R -J -Sc1 -O >> m.ps\n";
    const std::vector<std::string> unwritable{std::string("\0", 1), std::string("-G\0out.grd", 10),
                                              "-Gout\n.grd", "-G\"out.grd"};
    for (const std::string& bad : unwritable) {
        CommandSpec form;
        form.module = "grdgradient";
        form.args = {bad, "-A45"};
        try {
            plan_tool(script, "grdgradient", project.dir(), shipped_catalog(), form, {"g.nc"},
                      [](const std::string&) { return true; });
            ADD_FAILURE() << "a plan with an unwritable word";
        } catch (const ToolApplicationError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "This command contains quotes or multiline values that need editing directly in Map "
                      "script.");
        }
    }
}
