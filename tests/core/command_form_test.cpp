#include "core/command_form.hpp"

#include <gtest/gtest.h>

namespace mapstead {
namespace {

using Words = std::vector<std::string>;
using Values = std::vector<std::optional<std::string>>;

TEST(PlaceArguments, SpreadsTokensOverRowsAndKeepsTheRest) {
    struct Case {
        const char* name;
        Words flags;
        Words tokens;
        Values values;
        Words kept;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {"each flag takes its token",
         {"-R", "-J", "-B"},
         {"-JM6i", "-R0/10/0/10"},
         {"0/10/0/10", "M6i", none},
         {}},
        {"a flag alone gives an empty value", {"-P", "-K"}, {"-K"}, {none, ""}, {}},
        {"positional words are kept in order",
         {"-R"},
         {"ok.grd", "-R1/2/3/4", "out.grd"},
         {"1/2/3/4"},
         {"ok.grd", "out.grd"}},
        {"a repeated option fills its row once",
         {"-N", "-W"},
         {"-N1/1p", "-N2/0.5p", "-W1p"},
         {"1/1p", "1p"},
         {"-N2/0.5p"}},
        {"the longest flag wins", {"-A", "-Am"}, {"-Am10"}, {none, "10"}, {}},
        {"the shorter flag takes it once the longer is ticked",
         {"-A", "-Am"},
         {"-Am10", "-Am20"},
         {"m20", "10"},
         {}},
        {"equal flags: the first row first",
         {"-G", "-G"},
         {"-Gred", "-Gblue", "-Ggreen"},
         {"red", "blue"},
         {"-Ggreen"}},
        {"flags are case-sensitive prefixes", {"-r"}, {"-R0/1/0/1"}, {none}, {"-R0/1/0/1"}},
        {"no rows keep everything", {}, {"-R", "x"}, {}, {"-R", "x"}},
        {"no tokens tick nothing", {"-R"}, {}, {none}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArgumentPlacement placed = place_arguments(c.flags, c.tokens);
        EXPECT_EQ(placed.values, c.values);
        EXPECT_EQ(placed.kept, c.kept);
    }
}

TEST(FieldTokens, OneTokenPerNonEmptyLineTrimmedNeverSplit) {
    EXPECT_EQ(field_tokens(""), Words{});
    EXPECT_EQ(field_tokens("  ok.grd \n\n   \n-R0/1/0/1"), (Words{"ok.grd", "-R0/1/0/1"}));
    EXPECT_EQ(field_tokens("-B+t\"My map\"\r\n\tlabel with spaces\t"),
              (Words{"-B+t\"My map\"", "label with spaces"}));
    // Unicode white space (no-break space, U+2028 line separator) counts too.
    EXPECT_EQ(field_tokens("\xC2\xA0"
                           "a\xE2\x80\xA8"
                           "b"),
              (Words{"a", "b"}));
}

TEST(OptionArgument, FlagJoinedToTheTrimmedValue) {
    EXPECT_EQ(option_argument("-R", "0/10/0/10"), "-R0/10/0/10");
    EXPECT_EQ(option_argument("-R", "  0/10/0/10 "), "-R0/10/0/10");
    EXPECT_EQ(option_argument("-P", ""), "-P");
    EXPECT_EQ(option_argument("-B", "a1 f0.5"), "-Ba1 f0.5");
}

TEST(ToolCountLine, GroupsOnlyTheOptionTotal) {
    struct Case {
        std::size_t entries;
        std::size_t options;
        const char* line;
    };
    const Case cases[] = {
        {0, 0, "0 tools · 0 option entries"},
        {118, 1582, "118 tools · 1,582 option entries"},
        {3, 999, "3 tools · 999 option entries"},
        {1000, 1000, "1000 tools · 1,000 option entries"},
        {12345, 1234567, "12345 tools · 1,234,567 option entries"},
    };
    for (const Case& c : cases) EXPECT_EQ(tool_count_line(c.entries, c.options), c.line);
    EXPECT_EQ(group_thousands(100000), "100,000");
}

TEST(Templates, SixInChooserOrderWithTheirTokens) {
    const auto& templates = command_templates();
    ASSERT_EQ(templates.size(), 6u);
    const char* names[] = {"World coastlines", "Regional coastlines", "XY point plot",
                           "Grid a table",     "Inspect a grid",      "Create color palette"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(templates[i].name, names[i]);
    const CommandTemplate* grid = find_template("Grid a table");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->module, "surface");
    EXPECT_EQ(grid->args,
              (std::vector<std::string_view>{"-R0/10/0/10", "-I0.25", "-Gsurface.grd", "-T0.25"}));
    EXPECT_EQ(grid->output, "");
    EXPECT_TRUE(find_template("Inspect a grid")->args.empty());
    EXPECT_EQ(find_template("Create color palette")->output, "elevation.cpt");
    EXPECT_EQ(find_template("Choose a template…"), nullptr);
    EXPECT_EQ(find_template("world coastlines"), nullptr);
}

TEST(StagedToolSummary, TableTextOrAlreadyInTheMap) {
    EXPECT_EQ(staged_tool_summary("grdfilter", true), "20 km Gaussian filter. Save to apply.");
    EXPECT_EQ(staged_tool_summary("grdimage", true),
              "Draw grid with the current region and palette. Save to apply.");
    EXPECT_EQ(staged_tool_summary("pstext", true), "Add selected labels. Save to apply.");
    EXPECT_EQ(staged_tool_summary("makecpt", true), "Use selected settings. Save to apply.");
    EXPECT_EQ(staged_tool_summary("grdfilter", false), "Already in this map. Save to redraw.");
}

TEST(ManualAddress, LatestPageForModernRuntimesElseTheEntrysPage) {
    CommandEntry entry;
    entry.name = "grdimage";
    entry.url = "https://example.org/grdimage.html";
    EXPECT_EQ(manual_address(entry, true), "https://docs.generic-mapping-tools.org/latest/grdimage.html");
    EXPECT_EQ(manual_address(entry, false), "https://example.org/grdimage.html");
    CommandEntry plain;
    plain.name = "psxy";
    EXPECT_EQ(manual_address(plain, false),
              "https://docs.generic-mapping-tools.org/4/gmt/html/GMT_Docs.html");
    plain.url.clear();
    EXPECT_EQ(manual_address(plain, false),
              "https://docs.generic-mapping-tools.org/4/gmt/html/GMT_Docs.html");
}

}  // namespace
}  // namespace mapstead
