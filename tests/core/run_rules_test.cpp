#include "core/run_rules.hpp"

#include <gtest/gtest.h>

namespace mapstead {
namespace {

CommandSpec step(std::string module, std::vector<std::string> args = {}) {
    CommandSpec spec;
    spec.module = std::move(module);
    spec.args = std::move(args);
    return spec;
}

TEST(RunRules, ToolStepsWithoutSettingsAreRefusedWithTheirToolLabel) {
    EXPECT_EQ(unset_tool_step(step("grdfilter")),
              "Smooth map has no input or settings. Choose Smooth map on the left, then click Save & "
              "update map. For a standalone command in Advanced tools, add its input grid and required "
              "options first.");
    EXPECT_EQ(unset_tool_step(step("grdgradient")).value_or("").substr(0, 39),
              "Shading has no input or settings. Choos");
    // Any argument at all, or another module, passes.
    EXPECT_EQ(unset_tool_step(step("grdfilter", {"in.grd"})), std::nullopt);
    EXPECT_EQ(unset_tool_step(step("grdimage")), std::nullopt);
    EXPECT_EQ(unset_tool_step(step("psxy")), std::nullopt);
}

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
