#include "core/dependencies.hpp"

#include <gtest/gtest.h>

namespace mapstead {
namespace {

using Names = std::vector<std::string>;

CommandSpec command(std::string module, Names args, std::string in = {}, std::string out = {}) {
    CommandSpec spec;
    spec.module = std::move(module);
    spec.args = std::move(args);
    spec.stdin_path = std::move(in);
    spec.stdout_path = std::move(out);
    return spec;
}

TEST(FileKey, NormalisesSeparatorsButKeepsCase) {
    EXPECT_EQ(file_key("a/./b.txt"), "a/b.txt");
    EXPECT_EQ(file_key("a\\b.txt"), "a/b.txt");
    EXPECT_EQ(file_key("Data.TXT"), "Data.TXT");
    EXPECT_NE(file_key("Data.TXT"), file_key("data.txt"));
    EXPECT_EQ(file_key("C:\\maps\\..\\grid.nc"), "C:/grid.nc");
    EXPECT_EQ(file_key("\\\\?\\C:\\a\\..\\b"), "//?/C:/a/../b");
    EXPECT_EQ(file_key(""), ".");
}

TEST(OptionValue, BareFlagTakesNextWordUnlessItIsAnOption) {
    struct Case {
        Names args;
        const char* flag;
        Names values;
    };
    const std::vector<Case> cases{
        {{"-G", "out.grd"}, "-G", {"out.grd"}},
        {{"-Gout.grd"}, "-G", {"out.grd"}},
        {{"-G", "-R0/1/0/1"}, "-G", {}},
        {{"-G"}, "-G", {}},
        {{"-Ga", "-G", "b", "-Gc"}, "-G", {"a", "b", "c"}},
        // A value taken from the next word is examined as an argument too.
        {{"-C", "-C"}, "-C", {}},
        {{"-T", "-Tf"}, "-T", {"f"}},
        {{"-I", "0.5"}, "-I", {"0.5"}},
        {{"-Rg"}, "-G", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(option_value(c.args, c.flag), c.values) << c.flag;
    }
}

TEST(InputFiles, PositionalWordsFollowTheValueFlagRule) {
    struct Case {
        const char* name;
        CommandSpec spec;
        Names inputs;
    };
    const std::vector<Case> cases{
        {"valueless -R alone: the region and the data are both positional",
         command("psxy", {"-R", "0/10/0/10", "data.txt"}),
         {"0/10/0/10", "data.txt"}},
        {"-G alone takes its value", command("psxy", {"-G", "red", "data.txt"}), {"data.txt"}},
        {"judging starts afresh after a value",
         command("psxy", {"-W", "1p", "a.txt", "b.txt"}),
         {"a.txt", "b.txt"}},
        {"standard input first", command("psxy", {"b.txt"}, "a.txt"), {"a.txt", "b.txt"}},
        {"-B, -J, -K, -O, -P, -V, -H and -: alone take nothing",
         command("psxy",
                 {"-B", "a", "-J", "b", "-K", "c", "-O", "d", "-P", "e", "-V", "f", "-H", "g", "-:", "h"}),
         {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {"a dash and a digit is no flag", command("psxy", {"-1", "x.txt"}), {"x.txt"}},
        {"pscoast never has positional inputs", command("pscoast", {"-R", "x.txt", "y"}), {}},
        {"psbasemap neither", command("psbasemap", {"frame.txt"}), {}},
        {"psscale reads only its palette", command("psscale", {"legend.txt", "-Cmy.cpt"}), {"my.cpt"}},
        {"makecpt reads a palette file", command("makecpt", {"-Cmy.cpt", "-T0/1/0.1"}), {"my.cpt"}},
        {"makecpt built-in palette is no file", command("makecpt", {"-Crainbow"}), {}},
        {"palette with a folder",
         command("grdcontour", {"g.nc", "-Cpalettes/relief"}),
         {"g.nc", "palettes/relief"}},
        {"palette with a backslash",
         command("grdcontour", {"g.nc", "-Cpal\\relief"}),
         {"g.nc", "pal\\relief"}},
        {"contour interval is no palette", command("grdcontour", {"g.nc", "-C100"}), {"g.nc"}},
        {"palette extension in any case", command("psxy", {"-CMY.CPT"}), {"MY.CPT"}},
        {"palette only for palette modules", command("pstext", {"-Cmy.cpt"}), {}},
        {"intensity as a separate number", command("grdimage", {"g.nc", "-I", "0.5"}), {"g.nc"}},
        {"intensity modifier", command("grdimage", {"g.nc", "-I+a45"}), {"g.nc"}},
        {"constant intensity", command("grdimage", {"g.nc", "-I1"}), {"g.nc"}},
        {"intensity nan", command("grdview", {"g.nc", "-INaN"}), {"g.nc"}},
        {"intensity file", command("grdimage", {"g.nc", "-Ishade.grd"}), {"g.nc", "shade.grd"}},
        {"intensity file as a separate word",
         command("grdimage", {"-I", "shade.grd", "g.nc"}),
         {"g.nc", "shade.grd"}},
        {"intensity only for grdimage and grdview", command("grdcontour", {"g.nc", "-Ishade.grd"}), {"g.nc"}},
        {"an empty word names no file", command("psxy", {"", "a.txt"}), {"a.txt"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(input_files(c.spec), c.inputs) << c.name;
    }
}

TEST(InputFiles, TextStepReadsNothing) {
    CommandSpec step = command(WRITE_TEXT_MODULE, {"words.txt"}, "", "out.txt");
    step.stdin_text = "hello\n";
    EXPECT_EQ(input_files(step), Names{});
    EXPECT_EQ(output_files(step), Names{"out.txt"});
}

TEST(OutputFiles, GridOutputsAndConverterOutputs) {
    struct Case {
        const char* name;
        CommandSpec spec;
        Names outputs;
    };
    const std::vector<Case> cases{
        {"standard output", command("psxy", {"a.txt"}, "", "map.ps"), {"map.ps"}},
        {"grid output with -G", command("surface", {"xyz.txt", "-Ggrid.grd"}), {"grid.grd"}},
        {"grid output as separate word", command("grdgradient", {"g.nc", "-G", "shade.grd"}), {"shade.grd"}},
        {"-G of a non-grid module is a colour", command("psxy", {"-Gred"}), {}},
        {"psconvert two formats in letter order",
         command("psconvert", {"map.ps", "-Tfg"}),
         {"map.pdf", "map.png"}},
        {"modifiers after + are cut", command("psconvert", {"map.ps", "-Tf+m"}), {"map.pdf"}},
        {"directory and explicit name",
         command("psconvert", {"map.ps", "-Tf", "-Dout", "-Fsheet"}),
         {"out/sheet.pdf"}},
        {"directory with trailing separators and a path name",
         command("ps2raster", {"maps/map.ps", "-Tj", "-Dout\\/", "-Fsub\\sheet"}),
         {"out/sheet.jpg"}},
        {"directory alone keeps the input's base name",
         command("psconvert", {"maps/map.v2.ps", "-Te", "-D", "out"}),
         {"out/map.v2.eps"}},
        {"no -T no conversion", command("psconvert", {"map.ps"}), {}},
        {"unknown letters produce nothing", command("psconvert", {"map.ps", "-Txbt"}), {"map.tif"}},
        {"all letters",
         command("psconvert", {"m.ps", "-TefFgGjmst"}),
         {"m.eps", "m.pdf", "m.pdf", "m.png", "m.png", "m.jpg", "m.ppm", "m.svg", "m.tif"}},
        {"leading points are no extension", command("psconvert", {".map", "-Tf"}), {".map.pdf"}},
        {"a point in a folder is no extension", command("psconvert", {"v1.0/map", "-Tf"}), {"v1.0/map.pdf"}},
        {"one output per input", command("psconvert", {"a.ps", "b.eps", "-Tg"}), {"a.png", "b.png"}},
        {"redirected output and conversion",
         command("psconvert", {"-Tf"}, "in.ps", "log.txt"),
         {"log.txt", "in.pdf"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output_files(c.spec), c.outputs) << c.name;
    }
}

TEST(RequiredFiles, EarlierOutputsAreNotRequired) {
    const CommandSpec make = command("surface", {"xyz.txt", "-Ggrid.grd"});
    const CommandSpec draw = command("grdimage", {"grid.grd", "-Cpal.cpt"}, "", "map.ps");
    EXPECT_EQ(required_files({make, draw}), (Names{"xyz.txt", "pal.cpt"}));
    EXPECT_EQ(output_files(std::vector<CommandSpec>{make, draw}), (Names{"grid.grd", "map.ps"}));
    // In the opposite order the grid is both required and an output.
    EXPECT_EQ(required_files({draw, make}), (Names{"grid.grd", "pal.cpt", "xyz.txt"}));
    EXPECT_EQ(output_files(std::vector<CommandSpec>{draw, make}), (Names{"map.ps", "grid.grd"}));
}

TEST(RequiredFiles, ReadingAndWritingTheSameFileRequiresIt) {
    const CommandSpec edit = command("grdedit", {"grid.grd", "-Ggrid.grd"});
    EXPECT_EQ(required_files({edit}), Names{"grid.grd"});
}

TEST(RequiredFiles, KeysKeepCaseButJoinSeparatorStyles) {
    const std::vector<CommandSpec> list{
        command("psxy", {"Data.TXT"}), command("psxy", {"data.txt"}),   command("psxy", {"a/./b.txt"}),
        command("psxy", {"a/b.txt"}),  command("psxy", {"dir\\c.txt"}), command("psxy", {"dir/c.txt"}),
    };
    EXPECT_EQ(required_files(list), (Names{"Data.TXT", "data.txt", "a/./b.txt", "dir\\c.txt"}));
}

TEST(OutputFiles, ListReportsEachFileOnceUnderItsFirstName) {
    const std::vector<CommandSpec> list{
        command("psbasemap", {"-K"}, "", "out\\map.ps"),
        command("psxy", {"-O"}, "", "out/map.ps"),
        command("psconvert", {"out/map.ps", "-Tf"}),
        command("psconvert", {"out/map.ps", "-Tf"}),
    };
    EXPECT_EQ(output_files(list), (Names{"out\\map.ps", "out/map.pdf"}));
}

TEST(ModuleSets, ConversionTable) {
    EXPECT_EQ(detail::conversion_extension('F'), ".pdf");
    EXPECT_EQ(detail::conversion_extension('b'), "");
    EXPECT_EQ(detail::conversion_extension('E'), "");
}

}  // namespace
}  // namespace mapstead
