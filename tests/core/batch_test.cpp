#include "core/batch.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/batch_check.hpp"
#include "core/errors.hpp"

namespace mapstead {
namespace {

using Words = std::vector<std::string>;

const std::filesystem::path& small_catalog() {
    static const std::filesystem::path path =
        std::filesystem::path(MAPSTEAD_FIXTURES) / "catalogs" / "small.json";
    return path;
}

BatchImport read(std::string_view text) { return parse_batch(text, small_catalog()); }

std::string failure(std::string_view text) {
    try {
        read(text);
    } catch (const BatchParseError& e) {
        return e.what();
    }
    return "(accepted)";
}

CommandSpec gmt(std::string module, Words args, std::string in = {}, std::string out = {},
                bool append = false, std::optional<std::string> text = std::nullopt) {
    return CommandSpec{std::move(module), std::move(args), std::move(in),
                       std::move(out),    append,          std::move(text)};
}

CommandSpec text_step(std::string out, bool append, std::string text) {
    return CommandSpec{WRITE_TEXT_MODULE, {}, {}, std::move(out), append, std::move(text)};
}

TEST(BatchRefusals, EachMessageNamesItsLine) {
    struct Case {
        std::string script;
        const char* message;
    };
    const Case cases[] = {
        {std::string("psxy a.txt\npsxy \"x\0y\"", 21), "Line 2: NUL characters are not supported."},
        {"psxy %PATH%", "Line 1: Batch variable expansion is unsupported; use literal values and paths."},
        {"psxy \"%1\"", "Line 1: Batch variable expansion is unsupported; use literal values and paths."},
        {"psxy %~dp0map.txt",
         "Line 1: Batch variable expansion is unsupported; use literal values and paths."},
        {"psxy %*", "Line 1: Batch variable expansion is unsupported; use literal values and paths."},
        {"psxy \"!NAME!\"", "Line 1: Batch variable expansion is unsupported; use literal values and paths."},
        {"psxy a%%b%c", "Line 1: Batch variable expansion is unsupported; use literal values and paths."},
        {"psxy $(cat x)", "Line 1: Shell substitutions are not supported."},
        {"psxy \"`x`\"", "Line 1: Shell substitutions are not supported."},
        {"psxy a & psxy b",
         "Line 1: Shell operator '&' is not supported; put each GMT command on its own line."},
        {"psxy a; psxy b",
         "Line 1: Shell operator ';' is not supported; put each GMT command on its own line."},
        {"psxy a^b", "Line 1: Only a trailing caret used for line continuation is supported."},
        {"psxy \"a b", "Line 1: An opening double quote has no closing quote."},
        {"psxy a ^", "Line 1: The script ends with an unfinished caret continuation."},
        {"rem x\npsxy a ^\n-R ^\n", "Line 2: The script ends with an unfinished caret continuation."},
        {"psxy a | psxy b", "Line 1: Only 'echo text | GMT-command' pipes are supported."},
        {"echo a | psxy | psxy", "Line 1: Only 'echo text | GMT-command' pipes are supported."},
        {"echo a |", "Line 1: Only 'echo text | GMT-command' pipes are supported."},
        {"| psxy", "Line 1: Only 'echo text | GMT-command' pipes are supported."},
        {"echo a > x | psxy", "Line 1: Echo data cannot contain an additional redirection or pipe."},
        {"psxy a >", "Line 1: Missing file path after >."},
        {"psxy a >> \"\"", "Line 1: Missing file path after >>."},
        {"psxy a > \"\"", "Line 1: Missing file path after >."},
        {"psxy < > b", "Line 1: Missing file path after <."},
        {"psxy < a < b", "Line 1: Multiple input redirections are not supported."},
        {"psxy > a >> b", "Line 1: Multiple output redirections are not supported."},
        {"> map.ps", "Line 1: Missing GMT command."},
        {"echo a | > map.ps", "Line 1: Missing GMT command."},
        {"echo on", "Line 1: Use echo only to write a file or provide GMT input through a pipe."},
        {"echo a < in.txt > out.txt",
         "Line 1: Use echo only to write a file or provide GMT input through a pipe."},
        {"echo a | echo b > out.txt",
         "Line 1: Use echo only to write a file or provide GMT input through a pipe."},
        {"gmt", "Line 1: Missing module after gmt."},
        {"GMT.exe > map.ps", "Line 1: Missing module after gmt."},
        {"setlocal",
         "Line 1: Unsupported command 'setlocal'; only recognized GMT modules and echo are accepted."},
        {"remark",
         "Line 1: Unsupported command 'remark'; only recognized GMT modules and echo are accepted."},
        {"PSXY.EXE.EXE a",
         "Line 1: Unsupported command 'PSXY.EXE.EXE'; only recognized GMT modules and echo are accepted."},
        {"C:\\gmt\\psxy.exe a",
         "Line 1: Unsupported command 'C:\\\\gmt\\\\psxy.exe'; only recognized GMT modules and echo are "
         "accepted."},
        {"\"it's\" a",
         "Line 1: Unsupported command \"it's\"; only recognized GMT modules and echo are accepted."},
        {"ps\xef\xbb\xbfxy a",
         "Line 1: Unsupported command 'ps\\ufeffxy'; only recognized GMT modules and echo are accepted."},
        {"grd_info2 x", "(accepted)"},
        {"2grd x", "Line 1: Unsupported command '2grd'; only recognized GMT modules and echo are accepted."},
        {"gmt gmt psxy",
         "Line 1: Unsupported command 'gmt gmt'; only recognized GMT modules and echo are accepted."},
        {"echo a | psxy < in.txt", "Line 1: A command cannot read from both an echo pipe and an input file."},
        {"", "The script contains no supported GMT commands."},
        {"rem only\n:: comments\n# here\n@echo off\n", "The script contains no supported GMT commands."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.script), c.message) << c.script;
    }
}

TEST(BatchRefusals, ExpansionLookalikesAreAccepted) {
    for (const char* script :
         {"psxy 50%", "psxy a%%b", "psxy \"50% of 100%\"", "psxy a!", "psxy ! b !", "psxy 100%% done"}) {
        EXPECT_EQ(failure(script), "(accepted)") << script;
    }
}

TEST(BatchRefusals, QuotedOperatorsAreLiteral) {
    const auto result = read("psxy \"a & b; c | d > e < f ^ g\"");
    EXPECT_EQ(result.commands.front().args, Words{"a & b; c | d > e < f ^ g"});
}

TEST(BatchRefusals, ExportedBatchScriptIsRefusedAtItsSecondLine) {
    const std::string exported =
        "@echo off\r\n"
        "setlocal DisableDelayedExpansion\r\n"
        "rem Requires GMT 4 on PATH.\r\n"
        "cd /d \"%~dp0\"\r\n"
        "\"psbasemap\" \"-R0/10/0/10\" \"-JX10c\" \"-B2\" \"-K\" > \"map.ps\"\r\n"
        "if errorlevel 1 exit /b %errorlevel%\r\n";
    EXPECT_EQ(failure(exported),
              "Line 2: Unsupported command 'setlocal'; only recognized GMT modules and echo are "
              "accepted.");
}

// The line check refuses exactly what the full read refuses, with the same
// message, and accepts what it accepts.
TEST(BatchLineCheck, AgreesWithTheFullRead) {
    const ModuleSet modules{"psxy", "pscoast", "pstext", "grdimage"};
    const std::vector<std::string> scripts{
        "psxy pts.xy -R0/1/0/1 -JX5 -O -K >> map.ps",
        "gmt grdimage grid.nc -Cgrav.cpt > map.ps",
        "echo 1 2 Label | pstext -R -J -O >> map.ps",
        "echo 1 2 > pts.xy",
        "set REGION=0/10/0/10",
        "psxy %DATA% -R0/1/0/1",
        "pscoast -R0/1/0/1 & echo done",
        "notamodule -R",
        "echo hello",
        "gmt",
        "psxy a.xy < b.xy < c.xy",
        "psxy \"unclosed",
        "echo a | echo b | psxy",
        "rem only a comment",
        "   ",
        "psxy a.xy ^\n  -R0/1/0/1 >> map.ps\nset X=1",
        "psxy a.xy ^",
        // One line read without splitting: a byte order mark, trailing
        // blanks and carriage return, line separators inside, quotes inside
        // words, redirections against words, text beyond ASCII.
        "\xEF\xBB\xBFpsxy a.xy -R0/1/0/1 > map.ps",
        "psxy a.xy -R0/1/0/1 > map.ps \t\r",
        "psxy a.xy -R0/1/0/1 > map.ps\xE2\x80\xA8set X=1",
        "psxy a.xy\xC2\x85set X=1",
        "psxy a\"b c\"d.xy -B\"a b\":x: >map.ps",
        "psxy a.xy>>map.ps<b.xy",
        "pstext -R -J -F+f10p \"Okl\xC3\xA1homa\" -O >> map.ps",
        "psxy a.xy -R0/1/0/1 ^ -O",
        "gmt.EXE PSXY a.xy -R",
        "psxy a.xy\xE3\x80\x80-R0/1/0/1 >",
    };
    for (const std::string& script : scripts) {
        std::string full;
        try {
            (void)parse_batch(script, modules);
        } catch (const BatchParseError& refused) {
            full = refused.what();
        }
        std::string quick;
        try {
            check_batch_lines(script, modules);
        } catch (const BatchParseError& refused) {
            quick = refused.what();
        }
        // A script with no command at all is the one refusal the full read
        // makes of a script as a whole; the line check has no lines to refuse.
        if (full == "The script contains no supported GMT commands.") full.clear();
        EXPECT_EQ(quick, full) << script;
    }
}

TEST(BatchLines, ContinuationKeepsTheFirstLineNumber) {
    struct Case {
        const char* text;
        std::vector<detail::LogicalLine> lines;
    };
    const std::vector<Case> cases{
        {"a ^\nb", {{1, "a  b"}}},
        {"a^  \t\nb\nc", {{1, "a b"}, {3, "c"}}},
        {"x\n^\nb", {{1, "x"}, {2, " b"}}},
        {"a ^\r\n^\r\nb\r\nc", {{1, "a   b"}, {4, "c"}}},
        {"a\n\nb\n", {{1, "a"}, {2, ""}, {3, "b"}}},
        {"a\xe2\x80\xa8"
         "b\x0c"
         "c",
         {{1, "a"}, {2, "b"}, {3, "c"}}},
        {"\xef\xbb\xbf\xef\xbb\xbf"
         "a",
         {{1, "a"}}},
        {"a \xc2\xa0", {{1, "a"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::logical_lines(c.text), c.lines) << c.text;
    }
}

TEST(BatchLines, ErrorsAndWarningsOfAContinuedLineCarryItsFirstNumber) {
    EXPECT_EQ(failure("rem\npsxy ^\n  a & b"),
              "Line 2: Shell operator '&' is not supported; put each GMT command on its own line.");
    const auto result = read("rem\nrem\npsxy ^ \t\n -Gmy\\_file.grd ^\n a.txt");
    ASSERT_EQ(result.commands.size(), 1u);
    EXPECT_EQ(result.commands[0].args, (Words{"-Gmy_file.grd", "a.txt"}));
    EXPECT_EQ(result.warnings,
              Words{"Line 3: normalized Markdown-escaped underscores (\\_) to underscores."});
}

TEST(BatchLines, EachCommandKeepsTheLineItStartsOn) {
    // Comments, blank lines and continuations shift the numbers; an echo to a
    // file and an echo pipe are commands of their own lines.
    const auto result = read(
        "@echo off\nrem title\n\npsxy a.txt ^\n  -R0/1/0/1\necho 1 2 > t.txt\r\n"
        "echo 1 2 | pstext -R -J\n\n  gmt psbasemap -R -J -B1\n");
    ASSERT_EQ(result.commands.size(), 4u);
    EXPECT_EQ(result.command_lines, (std::vector<int>{4, 6, 7, 9}));
}

TEST(BatchLines, IgnoredLines) {
    const auto result =
        read("REM a\n@rem b\nrem\tc\nrem\n:: d\n  # e\n@ECHO    OFF\necho off\n   \n\t\npsxy a.txt\n");
    EXPECT_EQ(result.commands, (std::vector<CommandSpec>{gmt("psxy", {"a.txt"})}));
    EXPECT_EQ(failure("@echo off now"),
              "Line 1: Unsupported command '@echo'; only recognized GMT modules and echo are accepted.");
    EXPECT_EQ(failure("echooff"),
              "Line 1: Unsupported command 'echooff'; only recognized GMT modules and echo are accepted.");
}

TEST(BatchTokens, QuotingAndOperators) {
    using detail::Token;
    struct Case {
        const char* line;
        std::vector<Token> tokens;
    };
    const std::vector<Case> cases{
        {"-G\"my grid.nc\"", {{"-Gmy grid.nc", false}}},
        {"a\"b c\"d", {{"ab cd", false}}},
        {"\"\"", {{"", false}}},
        {"a \"\" b", {{"a", false}, {"", false}, {"b", false}}},
        {"2>err.txt", {{"2", false}, {">", true}, {"err.txt", false}}},
        {"a>>b", {{"a", false}, {">>", true}, {"b", false}}},
        {"a>>>b", {{"a", false}, {">>", true}, {">", true}, {"b", false}}},
        {"<in|x", {{"<", true}, {"in", false}, {"|", true}, {"x", false}}},
        {"\"<\"", {{"<", false}}},
        {"a\xe3\x80\x80"
         "b\xc2\xa0"
         "c",
         {{"a", false}, {"b", false}, {"c", false}}},
        {"it's C:\\x", {{"it's", false}, {"C:\\x", false}}},
        {"\"a\xe3\x80\x80"
         "b\"",
         {{"a\xe3\x80\x80"
           "b",
           false}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::tokenize(c.line, 1), c.tokens) << c.line;
    }
}

TEST(BatchCommands, OneRecordForEveryWayOfWritingACommand) {
    const CommandSpec expected = gmt("pscoast", {"-R0/10/0/10", "-JM6i", "-Gmy grid"}, "", "map.ps", true);
    for (const char* script : {
             "pscoast -R0/10/0/10 -JM6i \"-Gmy grid\" >> map.ps",
             ">>map.ps pscoast -R0/10/0/10 -JM6i -G\"my grid\"",
             "pscoast -R0/10/0/10 ^\n   -JM6i -G\"my grid\">>\"map.ps\"",
             "PSCOAST.EXE -R0/10/0/10 -JM6i -G\"my \"grid >>map.ps",
             "  pscoast   -R0/10/0/10\t-JM6i  \"-Gmy grid\"  >>  map.ps   ",
         }) {
        const auto result = read(script);
        ASSERT_EQ(result.commands.size(), 1u) << script;
        EXPECT_EQ(result.commands[0], expected) << script;
        EXPECT_EQ(result.suggested_engine, RuntimeFamily::classic) << script;
    }
}

TEST(BatchCommands, RedirectionsAnywhereAndHandleNumbers) {
    struct Case {
        const char* script;
        CommandSpec spec;
    };
    const std::vector<Case> cases{
        {">map.ps pscoast -R0/1/0/1", gmt("pscoast", {"-R0/1/0/1"}, "", "map.ps")},
        {"psxy <data.txt -R0/1/0/1 >map.ps", gmt("psxy", {"-R0/1/0/1"}, "data.txt", "map.ps")},
        {"< \"my data.txt\" psxy", gmt("psxy", {}, "my data.txt", "")},
        {"psxy a.txt 2>err.txt", gmt("psxy", {"a.txt", "2"}, "", "err.txt")},
        {"psxy \"\" a.txt", gmt("psxy", {"", "a.txt"})},
        {"psxy a.txt >> log.txt", gmt("psxy", {"a.txt"}, "", "log.txt", true)},
    };
    for (const auto& c : cases) {
        const auto result = read(c.script);
        ASSERT_EQ(result.commands.size(), 1u) << c.script;
        EXPECT_EQ(result.commands[0], c.spec) << c.script;
    }
}

TEST(BatchCommands, EchoPipesAndTextSteps) {
    struct Case {
        const char* script;
        CommandSpec spec;
    };
    const std::vector<Case> cases{
        {"echo 1 2 Hello | pstext -R0/5/0/5 -JX5 > map.ps",
         gmt("pstext", {"-R0/5/0/5", "-JX5"}, "", "map.ps", false, "1 2 Hello\n")},
        {"echo | psxy", gmt("psxy", {}, "", "", false, "\n")},
        {"echo  \"a   b\"   c|psxy", gmt("psxy", {}, "", "", false, "a   b c\n")},
        {"ECHO x | gmt psxy", gmt("psxy", {}, "", "", false, "x\n")},
        {"echo x | > out.ps psxy", gmt("psxy", {}, "", "out.ps", false, "x\n")},
        {"echo Hello  World > note.txt", text_step("note.txt", false, "Hello World\n")},
        {"> note.txt echo", text_step("note.txt", false, "\n")},
        {"Echo \"a | b\" >> note.txt", text_step("note.txt", true, "a | b\n")},
    };
    for (const auto& c : cases) {
        const auto result = read(c.script);
        ASSERT_EQ(result.commands.size(), 1u) << c.script;
        EXPECT_EQ(result.commands[0], c.spec) << c.script;
    }
}

TEST(BatchCommands, ModulesInAnyLetterCaseAndGmtPrefixes) {
    struct Case {
        const char* script;
        const char* module;
        RuntimeFamily engine;
    };
    const Case cases[] = {
        {"psxy", "psxy", RuntimeFamily::classic},
        {"PsXy.ExE", "psxy", RuntimeFamily::classic},
        {"psclip", "psclip", RuntimeFamily::classic},  // named PSCLIP in the catalog
        {"gmt psxy", "psxy", RuntimeFamily::modern},
        {"Gmt.EXE PSXY.EXE", "psxy", RuntimeFamily::modern},
        {"\"gmt\" psxy", "psxy", RuntimeFamily::modern},
        {"psconvert map.ps -Tf", "psconvert", RuntimeFamily::modern},  // accepted though not in the catalog
    };
    for (const auto& c : cases) {
        const auto result = read(c.script);
        EXPECT_EQ(result.commands.at(0).module, c.module) << c.script;
        EXPECT_EQ(result.suggested_engine, c.engine) << c.script;
    }
}

TEST(BatchCommands, EngineSuggestionFromArguments) {
    struct Case {
        const char* script;
        RuntimeFamily engine;
    };
    const Case cases[] = {
        {"psbasemap -Bxa1", RuntimeFamily::modern},
        {"psbasemap -Bya1", RuntimeFamily::modern},
        {"psbasemap --MAP_FRAME_TYPE=plain", RuntimeFamily::modern},
        {"psbasemap --FONT_LABEL=8p", RuntimeFamily::modern},
        {"psscale -DjTR", RuntimeFamily::modern},
        {"pstext -F+f12p < labels.txt", RuntimeFamily::modern},
        {"psbasemap -BX", RuntimeFamily::classic},
        {"psbasemap --map_frame_type=plain", RuntimeFamily::classic},
        {"psbasemap -B1 -Dx", RuntimeFamily::classic},
        {"psxy -F+f", RuntimeFamily::classic},
        {"echo Hello > note.txt\npsxy a.txt", RuntimeFamily::classic},
        {"gmt psxy a.txt\npsxy b.txt", RuntimeFamily::modern},  // once modern, it stays so
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.script).suggested_engine, c.engine) << c.script;
    }
}

TEST(BatchWarnings, LegacyPstextColumnsWithModernFormatting) {
    const std::string warning =
        "Line 2: pstext combines legacy size/angle/font/justify columns with modern -F formatting. "
        "Those extra columns may print as label text; review the label before running.";
    struct Case {
        const char* script;
        bool warns;
    };
    const Case cases[] = {
        {"rem\necho 10 20 12 0 1 6 Hello World | pstext -F+f12p -R0/1/0/1", true},
        {"rem\necho -10.5 +20 12 0 1 6 Hello | pstext -F+jCM", true},
        {"rem\necho 10 20 12 0 1 6 Hello | pstext -R0/1/0/1", false},
        {"rem\necho 10 20 12 0 1 Hello | pstext -F+f12p", false},
        {"rem\necho 10 20 12 0 Helvetica 6 Hello | pstext -F+f12p", false},
        {"rem\necho 10 20 1e1 0 1 6 Hello | pstext -F+f12p", false},
        {"rem\necho 10 20 .5 0 1 6 Hello | pstext -F+f12p", false},
        {"rem\necho 10 20 12 0 1 6 Hello | psxy -F+f12p", false},
        {"rem\npstext -F+f12p < labels.txt", false},
    };
    for (const auto& c : cases) {
        const auto result = read(c.script);
        EXPECT_EQ(result.warnings, c.warns ? Words{warning} : Words{}) << c.script;
    }
}

TEST(BatchWarnings, MarkdownUnderscoresAreRepairedEvenInQuotes) {
    const auto result = read("psxy \"my\\_data\\_file.txt\"\npsxy plain.txt\npsxy a\\_b c\\_d");
    EXPECT_EQ(result.commands[0].args, Words{"my_data_file.txt"});
    EXPECT_EQ(result.commands[2].args, (Words{"a_b", "c_d"}));
    EXPECT_EQ(result.warnings,
              (Words{"Line 1: normalized Markdown-escaped underscores (\\_) to underscores.",
                     "Line 3: normalized Markdown-escaped underscores (\\_) to underscores."}));
}

TEST(BatchScript, ByteOrderMarkOnlyAtTheStart) {
    const auto with_bom = read("\xef\xbb\xbfpsxy a.txt");
    EXPECT_EQ(with_bom.commands, read("psxy a.txt").commands);
    EXPECT_EQ(failure("psxy a.txt\n\xef\xbb\xbfpsxy b.txt"),
              "Line 2: Unsupported command '\\ufeffpsxy'; only recognized GMT modules and echo are "
              "accepted.");
    EXPECT_EQ(read("psxy \xef\xbb\xbf"
                   "a.txt")
                  .commands[0]
                  .args,
              Words{"\xef\xbb\xbf"
                    "a.txt"});
}

TEST(BatchScript, RequiredFilesOfTheWholeScript) {
    const auto result = read(
        "surface xyz.txt -R0/1/0/1 -I0.1 -Ggrid.grd\n"
        "grdimage grid.grd -Cpal.cpt -Ishade.grd -JX5 -K > map.ps\n"
        "echo 0 0 A | pstext -R0/1/0/1 -JX5 -O >> map.ps\n"
        "echo x > labels.txt\n"
        "psxy labels.txt -R0/1/0/1 -JX5 -O >> map.ps\n");
    EXPECT_EQ(result.required_files, (Words{"xyz.txt", "pal.cpt", "shade.grd"}));
    EXPECT_EQ(result.commands.size(), 5u);
}

TEST(BatchScript, GivenModulesReplaceTheCatalog) {
    const ModuleSet modules{"PSXY", "mymodule"};
    EXPECT_EQ(parse_batch("MyModule -x", modules).commands[0].module, "mymodule");
    EXPECT_EQ(parse_batch("psxy -x", modules).commands[0].module, "psxy");
    // Only the given names: psconvert is added to the catalog's names, not to these.
    EXPECT_THROW(parse_batch("psconvert map.ps", ModuleSet{}), BatchParseError);
    try {
        parse_batch("pscoast -R0/1/0/1", modules);
        ADD_FAILURE() << "pscoast accepted";
    } catch (const BatchParseError& e) {
        EXPECT_STREQ(e.what(),
                     "Line 1: Unsupported command 'pscoast'; only recognized GMT modules and echo "
                     "are accepted.");
    }
    // The catalog is not read at all: a missing one does not matter.
    EXPECT_NO_THROW(parse_batch("psxy", modules));
}

TEST(BatchScript, EmptyCatalogAcceptsOnlyPsconvertAndEcho) {
    const auto empty = std::filesystem::path(MAPSTEAD_FIXTURES) / "catalogs" / "empty.json";
    EXPECT_EQ(parse_batch("psconvert map.ps -Tf\necho x > a.txt", empty).commands.size(), 2u);
    EXPECT_THROW(parse_batch("psxy a.txt", empty), BatchParseError);
}

TEST(BatchScript, CatalogErrorsAreNotParseErrors) {
    const auto dir = std::filesystem::path(MAPSTEAD_FIXTURES) / "catalogs";
    for (const char* name : {"missing.json", "bom.json", "invalid.json"}) {
        try {
            parse_batch("psxy a.txt", dir / name);
            ADD_FAILURE() << name;
        } catch (const BatchParseError&) {
            ADD_FAILURE() << name << " gave a parse error";
        } catch (const FileError&) {
        }
    }
}

TEST(BatchScript, ErrorIsAValueError) {
    try {
        read("psxy & b");
        ADD_FAILURE();
    } catch (const ValueError& e) {
        EXPECT_NE(dynamic_cast<const BatchParseError*>(&e), nullptr);
    }
}

TEST(BatchShipped, SampleProjectReadsWithTheShippedCatalog) {
    const auto folder = std::filesystem::path(MAPSTEAD_RESOURCES) / "demo_projects" / "Oklahoma Gravity";
    const auto catalog = std::filesystem::path(MAPSTEAD_RESOURCES) / "gmt_mapstead" / "catalog.json";
    std::ifstream in(folder / "gravity_map.bat", std::ios::binary);
    ASSERT_TRUE(in) << "sample script missing";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const BatchImport result = parse_batch(text, catalog);
    EXPECT_EQ(result.suggested_engine, RuntimeFamily::modern);
    EXPECT_GT(result.commands.size(), 5u);
    EXPECT_FALSE(result.required_files.empty());
    // Everything the sample needs ships with it.
    for (const std::string& name : result.required_files) {
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
}

TEST(BatchShipped, ExportedScriptIsRefusedWithTheShippedCatalog) {
    const auto catalog = std::filesystem::path(MAPSTEAD_RESOURCES) / "gmt_mapstead" / "catalog.json";
    try {
        parse_batch("@echo off\r\nsetlocal DisableDelayedExpansion\r\n\"psbasemap\" \"-B2\" > \"m.ps\"\r\n",
                    catalog);
        ADD_FAILURE() << "accepted";
    } catch (const BatchParseError& e) {
        EXPECT_STREQ(e.what(),
                     "Line 2: Unsupported command 'setlocal'; only recognized GMT modules and echo "
                     "are accepted.");
    }
    EXPECT_EQ(parse_batch("Gmt.EXE PSXY.EXE a.txt", catalog).commands.at(0).module, "psxy");
}

TEST(BatchRedirects, SplitsWordsFromRedirections) {
    const auto r = detail::redirects(detail::tokenize("a <in b >>out c", 7), 7);
    EXPECT_EQ(r.words, (Words{"a", "b", "c"}));
    EXPECT_EQ(r.stdin_path, "in");
    EXPECT_EQ(r.stdout_path, "out");
    EXPECT_TRUE(r.append);
    EXPECT_THROW(detail::redirects(detail::tokenize("a < |", 7), 7), BatchParseError);
}

}  // namespace
}  // namespace mapstead
