// GMT 5/6 modern-mode lines: what the reader accepts after "gmt", what it
// still refuses, and which files such commands read and write.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/batch.hpp"
#include "core/dependencies.hpp"
#include "core/errors.hpp"
#include "core/modern_vocabulary.hpp"

namespace mapstead {
namespace {

using Words = std::vector<std::string>;

// MAPSTEAD_FIXTURES is a build-time path. The static local is built on first use and keeps the
// returned reference valid for every later call.
const std::filesystem::path& small_catalog() {
    static const std::filesystem::path path =
        std::filesystem::path(MAPSTEAD_FIXTURES) / "catalogs" / "small.json";
    return path;
}

// On success, reports the last command's module and the suggested engine family, which for a
// one-line script describes that line. On a BatchParseError, returns the message so one comparison
// checks both outcomes.
std::string verdict(std::string_view text) {
    try {
        const BatchImport read = parse_batch(text, small_catalog());
        return "(accepted " + read.commands.back().module + ", " +
               std::string(family_text(read.suggested_engine)) + ")";
    } catch (const BatchParseError& e) {
        return e.what();
    }
}

// Builds a CommandSpec for the dependency tests. An empty out means no redirected standard output,
// and every other field keeps its default.
CommandSpec step(std::string module, Words args, std::string out = {}) {
    CommandSpec spec;
    spec.module = std::move(module);
    spec.args = std::move(args);
    spec.stdout_path = std::move(out);
    return spec;
}

// The expected refusal for a one-line script. Shown must already carry its quotes, as the cases
// write them.
std::string unsupported(std::string_view shown) {
    return "Line 1: Unsupported command " + std::string(shown) +
           "; only recognized GMT modules and echo are accepted.";
}

// After gmt, the program name may be upper case or end in .exe, and module names are read
// case-insensitively with one .exe removed. So "gmt Plot" reads as plot and "gmt basemap.exe" as
// basemap. Modern names need the gmt prefix. A classic name is accepted with or without it, with
// only the prefix giving the modern family. Refusals quote the words as written, and the last two
// cases show that a doubled gmt or a doubled .exe is refused.
TEST(ModernReader, AcceptsSessionCommandsAndModernNamesOnlyAfterGmt) {
    struct Case {
        const char* line;
        std::string expected;
    };
    const Case cases[] = {
        {"gmt begin map pdf", "(accepted begin, modern)"},
        {"gmt end show", "(accepted end, modern)"},
        {"GMT.EXE END", "(accepted end, modern)"},
        {"gmt figure inset png", "(accepted figure, modern)"},
        {"gmt subplot begin 2x1 -Fs8c", "(accepted subplot, modern)"},
        {"gmt inset begin -DjTR+w3c", "(accepted inset, modern)"},
        {"gmt set MAP_FRAME_TYPE plain", "(accepted set, modern)"},
        {"gmt clear history", "(accepted clear, modern)"},
        {"gmt coast -R0/10/0/10 -JM10c -W0.5p", "(accepted coast, modern)"},
        {"gmt Plot data.xy -Gred", "(accepted plot, modern)"},
        {"gmt colorbar -Cgrav.cpt", "(accepted colorbar, modern)"},
        {"gmt basemap.exe -Baf", "(accepted basemap, modern)"},
        {"gmt info data.xy", "(accepted info, modern)"},
        // Classic names keep working as they did.
        {"gmt psxy data.xy", "(accepted psxy, modern)"},
        {"psxy data.xy", "(accepted psxy, classic)"},
        // Without the gmt program nothing new is accepted.
        {"begin map pdf", unsupported("'begin'")},
        {"coast -R0/1/0/1", unsupported("'coast'")},
        {"set MAP_FRAME_TYPE=plain", unsupported("'set'")},
        {"end", unsupported("'end'")},
        // Programs that open something outside the map stay refused, and
        // the message names what was written.
        {"gmt docs coast", unsupported("'gmt docs'")},
        {"gmt movie main.sh -Nm -T10", unsupported("'gmt movie'")},
        {"gmt batch main.sh -Nb -T10", unsupported("'gmt batch'")},
        {"Gmt.exe nonsense", unsupported("'Gmt.exe nonsense'")},
        {"gmt gmt psxy", unsupported("'gmt gmt'")},
        {"gmt set.exe.exe X 1", unsupported("'gmt set.exe.exe'")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdict(c.line), c.expected) << c.line;
    }
}

TEST(ModernReader, ReadsAWholeModernScript) {
    // The script exercises @echo off, CRLF endings, a quoted name, a ^ continuation and an echo
    // piped into a module.
    const BatchImport read = parse_batch(
        "@echo off\r\n"
        "gmt begin \"my map\" pdf,png\r\n"
        "gmt coast -R-100/-94/33/37 -JM10c -Gwheat ^\r\n"
        "   -Baf\r\n"
        "echo -97 35 Tulsa | gmt text -F+f12p\r\n"
        "gmt end show\r\n",
        small_catalog());
    ASSERT_EQ(read.commands.size(), 4u);
    EXPECT_EQ(read.commands[0].module, "begin");
    // The quotes around "my map" are removed, leaving one argument with a space in it.
    EXPECT_EQ(read.commands[0].args, (Words{"my map", "pdf,png"}));
    EXPECT_EQ(read.commands[1].args, (Words{"-R-100/-94/33/37", "-JM10c", "-Gwheat", "-Baf"}));
    EXPECT_EQ(read.commands[2].module, "text");
    // The echoed words become the text module's standard input, with a newline added.
    EXPECT_EQ(read.commands[2].stdin_text, std::optional<std::string>("-97 35 Tulsa\n"));
    EXPECT_EQ(read.commands[3].args, (Words{"show"}));
    EXPECT_EQ(read.command_lines, (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(read.suggested_engine, RuntimeFamily::modern);
    // Coast and text read no named files here, so nothing is required.
    EXPECT_TRUE(read.required_files.empty());
    EXPECT_TRUE(uses_modern_session(read.commands));
}

// When the caller passes its own module list, plot is still accepted because its classic
// equivalent psxy is in that list. Grdimage is not listed, so it is refused.
TEST(ModernReader, AModuleListGivenByTheCallerStillAllowsTheModernNames) {
    const ModuleSet only_psxy{"psxy"};
    EXPECT_EQ(parse_batch("gmt plot a.xy", only_psxy).commands.front().module, "plot");
    EXPECT_THROW(parse_batch("gmt grdimage a.grd", only_psxy), BatchParseError);
}

// Begin and figure take a figure name and then formats. Formats are split on commas and
// lower-cased, and default to pdf. Words that start with "-" are skipped, and A+m0.5c is not taken
// as a format. A format the reader does not know yields no file. End declares no output of its
// own.
TEST(ModernDependencies, FiguresAreDeclaredByBeginAndFigure) {
    struct Case {
        const char* name;
        CommandSpec spec;
        Words outputs;
    };
    const Case cases[] = {
        {"name and formats", step("begin", {"map", "pdf,PNG,jpg"}), {"map.pdf", "map.png", "map.jpg"}},
        {"default format is PDF", step("begin", {"map"}), {"map.pdf"}},
        {"default name", step("begin", {}), {"gmtsession.pdf"}},
        {"options are not names", step("begin", {"-V", "map", "ps", "A+m0.5c"}), {"map.ps"}},
        {"unknown formats give nothing", step("begin", {"map", "view"}), {}},
        {"figure", step("figure", {"inset", "eps"}), {"inset.eps"}},
        {"end writes what begin declared", step("end", {"show"}), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(output_files(c.spec), c.outputs) << c.name;
        EXPECT_TRUE(input_files(c.spec).empty()) << c.name;
    }
}

// The expected lists give the order input_files returns, not argument order: in the grdimage case
// the -C palette comes before the -I grid. In the plot case the value after a bare -R is counted
// as a file.
TEST(ModernDependencies, ModulesFollowTheirClassicEquivalents) {
    struct Case {
        const char* name;
        CommandSpec spec;
        Words inputs;
    };
    const Case cases[] = {
        {"coast has no positional files", step("coast", {"-R0/1/0/1", "x", "-Gwheat"}), {}},
        {"colorbar reads its palette", step("colorbar", {"-Cgrav.cpt", "-Baf"}), {"grav.cpt"}},
        {"plot reads data and palette",
         step("plot", {"pts.xy", "-Cp.cpt", "-R", "0/1/0/1"}),
         {"pts.xy", "0/1/0/1", "p.cpt"}},
        {"set has no files", step("set", {"MAP_FRAME_TYPE", "plain"}), {}},
        {"clear all is no file", step("clear", {"all"}), {}},
        {"text reads its table", step("text", {"labels.txt", "-F+f9p"}), {"labels.txt"}},
        {"grdimage in a session",
         step("grdimage", {"ok.grd", "-Ishade.grd", "-Cgrav.cpt"}),
         {"ok.grd", "grav.cpt", "shade.grd"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(input_files(c.spec), c.inputs) << c.name;
    }
    // A modern module drawing onto the figure writes no file of its own.
    EXPECT_TRUE(output_files(step("plot", {"pts.xy", "-Gred"})).empty());
    // Redirected standard output is the one file a non-drawing module such as info writes.
    EXPECT_EQ(output_files(step("info", {"pts.xy"}, "extent.txt")), (Words{"extent.txt"}));
}

// Only pts.xy must exist before the run, because p.cpt is written by makecpt earlier in the same
// script. Outputs list begin's figure first, then the redirected palette.
TEST(ModernDependencies, ARunNeedsItsDataButNotItsFigure) {
    const BatchImport read = parse_batch(
        "gmt begin map png\n"
        "gmt makecpt -Chaxby -T0/10 > p.cpt\n"
        "gmt plot pts.xy -R0/1/0/1 -JX5c -Cp.cpt\n"
        "gmt end\n",
        small_catalog());
    EXPECT_EQ(read.required_files, (Words{"pts.xy"}));
    EXPECT_EQ(output_files(read.commands), (Words{"map.png", "p.cpt"}));
}

// The resource file must match the built-in vocabulary entry for entry and in order, both by name
// and by classic equivalent. Docs, movie and batch are absent, which is why the reader refuses
// them. Grdimage maps to itself.
TEST(ModernVocabulary, TheResourceFileIsWhatTheReaderUses) {
    std::ifstream file(std::filesystem::path(MAPSTEAD_RESOURCES) / "gmt_mapstead" / "modern_modules.json");
    std::stringstream text;
    text << file.rdbuf();
    const std::vector<ModernModule> from_file = parse_modern_vocabulary(text.str());
    ASSERT_EQ(from_file.size(), modern_vocabulary().size());
    for (std::size_t i = 0; i < from_file.size(); ++i) {
        EXPECT_EQ(from_file[i].name, modern_vocabulary()[i].name);
        EXPECT_EQ(from_file[i].classic, modern_vocabulary()[i].classic);
    }
    for (const char* name : {"begin", "end", "figure", "subplot", "inset", "set", "clear"}) {
        EXPECT_TRUE(is_session_command(name)) << name;
    }
    for (const char* name : {"docs", "movie", "batch"}) {
        EXPECT_EQ(modern_module(name), nullptr) << name;
    }
    EXPECT_EQ(classic_equivalent("coast"), "pscoast");
    EXPECT_EQ(classic_equivalent("plot"), "psxy");
    EXPECT_EQ(classic_equivalent("colorbar"), "psscale");
    EXPECT_EQ(classic_equivalent("grdimage"), "grdimage");
}

// ValueError is thrown for a top-level array, a missing modules list, a session entry named Begin
// alongside an empty modules list, and JSON that does not parse.
TEST(ModernVocabulary, AFileOfAnotherShapeIsRefused) {
    EXPECT_THROW(parse_modern_vocabulary("[]"), ValueError);
    EXPECT_THROW(parse_modern_vocabulary("{\"session\": []}"), ValueError);
    EXPECT_THROW(parse_modern_vocabulary("{\"session\": [{\"name\": \"Begin\"}], \"modules\": []}"),
                 ValueError);
    EXPECT_THROW(parse_modern_vocabulary("{nope"), ValueError);
}

}  // namespace
}  // namespace mapstead
