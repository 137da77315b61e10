/*
 * Tests compose_script, which turns CommandSpec steps into a Windows batch or POSIX shell script
 * chosen by the file name's extension. The script has a four-line header, one quoted line per
 * step, an errorlevel check after each batch step, and side-car files that carry inline standard
 * input. body and first_step_line split the text on the script's own line break after the header,
 * and refusal returns the ValueError text or "(exported)". Token quoting runs as a parameterised
 * suite over both script kinds; other tests cover side-car names, module names, text steps and
 * proposed_script_name.
 */
#include "core/script_export.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/errors.hpp"

using namespace mapstead;

namespace {

CommandSpec step(std::string module, std::vector<std::string> args, std::string stdout_path = {}) {
    CommandSpec spec;
    spec.module = std::move(module);
    spec.args = std::move(args);
    spec.stdout_path = std::move(stdout_path);
    return spec;
}

// A text step's content sits in stdin_text. The export writes it out by copying a side-car file
// into the output (type or cat).
CommandSpec text_step(std::string text, std::string stdout_path, bool append = false) {
    CommandSpec spec;
    spec.module = WRITE_TEXT_MODULE;
    spec.stdin_text = std::move(text);
    spec.stdout_path = std::move(stdout_path);
    spec.append = append;
    return spec;
}

// The script's lines after the four header lines, without their breaks.
std::vector<std::string> body(const ExportedScript& script) {
    // Batch scripts break lines with CRLF and shell scripts with LF.
    const std::string line_break = script.batch ? "\r\n" : "\n";
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each line up to the next break is taken. The scripts here end with a break, so there is no
    // empty entry at the end.
    while (start < script.text.size()) {
        const std::size_t end = script.text.find(line_break, start);
        lines.push_back(script.text.substr(start, end - start));
        start = end + line_break.size();
    }
    // The first four entries are the header; the script must have at least that many lines.
    return {lines.begin() + 4, lines.end()};
}

// The first step's line of a one-step script, read after the header, so a
// line break inside a quoted token stays in it.
std::string first_step_line(const ExportedScript& script) {
    const std::string line_break = script.batch ? "\r\n" : "\n";
    std::size_t start = 0;
    for (int n = 0; n < 4; ++n) start = script.text.find(line_break, start) + line_break.size();
    std::string rest = script.text.substr(start);
    if (script.batch) return rest.substr(0, rest.find(line_break));
    // Shell output keeps everything up to the final "\n", so a line feed inside a quoted token
    // stays in the token. Batch cuts at the first CRLF because it refuses tokens with line breaks.
    return rest.substr(0, rest.size() - 1);
}

// Only ValueError is caught. A successful compose returns "(exported)" so it cannot match any
// message.
std::string refusal(const std::vector<CommandSpec>& commands, const std::string& name, bool modern = false) {
    try {
        compose_script(commands, name, modern);
    } catch (const ValueError& error) {
        return error.what();
    }
    return "(exported)";
}

}  // namespace

// The batch header turns echo off, disables delayed expansion, states its requirement and moves to
// the script's folder. Every token, the module included, is double-quoted, each step is followed
// by an errorlevel exit, and nothing needs a side car.
TEST(ScriptExport, BatchFileIsExactWithCrLfAndTheErrorLevelLine) {
    const auto script = compose_script({step("psbasemap", {"-R0/10/0/10", "-JX10c", "-B2", "-K"}, "map.ps")},
                                       "map.bat", false);
    EXPECT_TRUE(script.batch);
    EXPECT_EQ(script.text,
              "@echo off\r\n"
              "setlocal DisableDelayedExpansion\r\n"
              "rem Requires GMT 4 executables on PATH.\r\n"
              "cd /d \"%~dp0\"\r\n"
              "\"psbasemap\" \"-R0/10/0/10\" \"-JX10c\" \"-B2\" \"-K\" > \"map.ps\"\r\n"
              "if errorlevel 1 exit /b %errorlevel%\r\n");
    EXPECT_TRUE(script.side_cars.empty());
}

// With modern true, the shell form names the GMT 5/6 requirement and prefixes a bare gmt. Words of
// plain characters stay unquoted, and set -eu takes the place of per-step checks.
TEST(ScriptExport, ShellFileIsExactWithLfAndModernPrefix) {
    const auto script =
        compose_script({step("psbasemap", {"-R0/10/0/10", "-JX10c", "-B2", "-K"}, "map.ps")}, "map.sh", true);
    EXPECT_FALSE(script.batch);
    EXPECT_EQ(script.text,
              "#!/bin/sh\n"
              "set -eu\n"
              "# Requires GMT 5/6 gmt on PATH.\n"
              "cd -- \"$(dirname -- \"$0\")\"\n"
              "gmt psbasemap -R0/10/0/10 -JX10c -B2 -K > map.ps\n");
}

// In a modern batch the gmt prefix becomes its own quoted token.
TEST(ScriptExport, ModernBatchQuotesThePrefixAndNamesItsRequirement) {
    const auto script = compose_script({step("psxy", {"pts.xy"}, "map.ps")}, "run.cmd", true);
    EXPECT_NE(script.text.find("rem Requires GMT 5/6 gmt on PATH.\r\n"), std::string::npos);
    EXPECT_EQ(body(script)[0], "\"gmt\" \"psxy\" \"pts.xy\" > \"map.ps\"");
}

// An empty expected text means a refusal is expected, so the empty token case expects the rendered
// "\"\"" and "''" instead.
struct TokenCase {
    const char* name;
    std::string token;
    std::string batch;  // empty: refused, with `batch_error`
    std::string shell;  // empty: refused, with `shell_error`
    std::string batch_error = {};
    std::string shell_error = {};
};

class TokenQuoting : public ::testing::TestWithParam<TokenCase> {};

// The token is pstext's only argument and is rendered into both a batch and a shell script, both
// non-modern.
TEST_P(TokenQuoting, QuotesOrRefusesTheToken) {
    const TokenCase& c = GetParam();
    const std::vector<CommandSpec> commands{step("pstext", {c.token})};
    if (c.batch.empty()) {
        EXPECT_EQ(refusal(commands, "map.bat"), c.batch_error);
    } else {
        EXPECT_EQ(first_step_line(compose_script(commands, "map.bat", false)), "\"pstext\" " + c.batch);
    }
    if (c.shell.empty()) {
        EXPECT_EQ(refusal(commands, "map.sh"), c.shell_error);
    } else {
        EXPECT_EQ(first_step_line(compose_script(commands, "map.sh", false)), "pstext " + c.shell);
    }
}

const std::string NO_QUOTES =
    "Windows batch export does not support embedded double quotes; use Run or a shell script.";
const std::string NO_BREAKS = "Windows batch arguments cannot contain line breaks or NUL.";

// Worked cases: batch wraps in double quotes, doubles every % ("50%" becomes "\"50%%\""), doubles
// a trailing backslash before the closing quote, and refuses quotes, line breaks and NUL. Shell
// leaves words of safe characters bare, single-quotes the rest, writes a single quote as '"'"',
// and refuses only NUL.
INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenQuoting,
    ::testing::Values(TokenCase{"percent", "50%", "\"50%%\"", "50%"},
                      TokenCase{"batch_variable", "%PATH%", "\"%%PATH%%\"", "%PATH%"},
                      TokenCase{"space", "Gravity map", "\"Gravity map\"", "'Gravity map'"},
                      TokenCase{"embedded_double_quote", "-B+t\"Title\"", "", "'-B+t\"Title\"'", NO_QUOTES},
                      TokenCase{"single_quote", "it's", "\"it's\"", "'it'\"'\"'s'"},
                      TokenCase{"empty", "", "\"\"", "''"},
                      TokenCase{"safe_characters", "a_b@c%d+e=f:g,h.i/j-k", "\"a_b@c%%d+e=f:g,h.i/j-k\"",
                                "a_b@c%d+e=f:g,h.i/j-k"},
                      TokenCase{"shell_specials", "$HOME`id`*!;&|<>", "\"$HOME`id`*!;&|<>\"",
                                "'$HOME`id`*!;&|<>'"},
                      TokenCase{"caret_and_ampersand", "a^b&c", "\"a^b&c\"", "'a^b&c'"},
                      TokenCase{"line_feed", "two\nlines", "", "'two\nlines'", NO_BREAKS},
                      TokenCase{"carriage_return", "a\rb", "", "'a\rb'", NO_BREAKS},
                      TokenCase{"nul", std::string("a\0b", 3), "", "", NO_BREAKS,
                                "Shell script arguments cannot contain NUL."},
                      TokenCase{"non_ascii", "Größe", "\"Größe\"", "'Größe'"},
                      TokenCase{"trailing_backslashes", "C:\\maps\\", "\"C:\\maps\\\\\"", "'C:\\maps\\'"},
                      TokenCase{"inner_backslash", "a\\b", "\"a\\b\"", "'a\\b'"}),
    [](const ::testing::TestParamInfo<TokenCase>& test) { return std::string(test.param.name); });

// A side car's number is the count of script lines already composed. The header makes 4, so the
// first side car is 4. In the batch a step adds its line and an errorlevel line, so the next is 6;
// in the shell it adds one line, so the next is 5.
TEST(ScriptExport, SideCarsAreNumberedByTheLinesComposedSoFar) {
    CommandSpec piped = step("pstext", {"-R", "-J", "-O"}, "map.ps");
    piped.append = true;
    piped.stdin_text = "1 2 Title\n";
    // The text step's CRLF content is kept byte for byte in its side car.
    const std::vector<CommandSpec> commands{text_step("a\r\nb\n", "labels.txt"), piped};

    const auto batch = compose_script(commands, "map.bat", false);
    EXPECT_EQ(batch.side_cars, (std::vector<SideCar>{{"map.bat.stdin-4.txt", "a\r\nb\n"},
                                                     {"map.bat.stdin-6.txt", "1 2 Title\n"}}));
    EXPECT_EQ(body(batch), (std::vector<std::string>{
                               "type \"map.bat.stdin-4.txt\" > \"labels.txt\"",
                               "if errorlevel 1 exit /b %errorlevel%",
                               "\"pstext\" \"-R\" \"-J\" \"-O\" < \"map.bat.stdin-6.txt\" >> \"map.ps\"",
                               "if errorlevel 1 exit /b %errorlevel%",
                           }));

    const auto shell = compose_script(commands, "map.sh", true);
    EXPECT_EQ(shell.side_cars, (std::vector<SideCar>{{"map.sh.stdin-4.txt", "a\r\nb\n"},
                                                     {"map.sh.stdin-5.txt", "1 2 Title\n"}}));
    EXPECT_EQ(body(shell), (std::vector<std::string>{"cat map.sh.stdin-4.txt > labels.txt",
                                                     "gmt pstext -R -J -O < map.sh.stdin-5.txt >> map.ps"}));
}

TEST(ScriptExport, SideCarsAreNamedAfterTheScriptsWholeNameAndQuoted) {
    // The side car takes the script's whole name, extension included, plus ".stdin-N.txt". ".SH"
    // is not batch, so the shell form single-quotes the name because of its space.
    const auto script = compose_script({text_step("x\n", "out.txt", true)}, "my map.v2.SH", false);
    ASSERT_EQ(script.side_cars.size(), 1U);
    EXPECT_EQ(script.side_cars[0].name, "my map.v2.SH.stdin-4.txt");
    EXPECT_EQ(body(script)[0], "cat 'my map.v2.SH.stdin-4.txt' >> out.txt");
}

// Each side car carries the full script name, so four scripts with the stem "map" never clash. The
// first step has no inline text and gives no side car.
TEST(ScriptExport, ShellAndBatchSideCarsOfOneStemNeverShareAName) {
    CommandSpec piped = step("pstext", {"-R", "-J"});
    const std::vector<CommandSpec> commands{piped, text_step("one\n", "a.txt"), text_step("two\n", "b.txt")};
    std::set<std::string> names;
    for (const char* script : {"map.sh", "map.bat", "map.cmd", "map"}) {
        for (const SideCar& side_car : compose_script(commands, script, false).side_cars) {
            EXPECT_TRUE(names.insert(side_car.name).second) << side_car.name;
        }
    }
}

// Inline text that is set but empty still gets a side car: having a value decides, not having
// content.
TEST(ScriptExport, EmptyInlineTextStillGetsItsSideCar) {
    CommandSpec spec = step("gmtinfo", {});
    spec.stdin_text = "";
    const auto script = compose_script({spec}, "x.sh", false);
    EXPECT_EQ(script.side_cars, (std::vector<SideCar>{{"x.sh.stdin-4.txt", ""}}));
    EXPECT_EQ(body(script)[0], "gmtinfo < x.sh.stdin-4.txt");
}

// The standard input redirection comes before the output redirection and is quoted the way each
// script kind quotes words.
TEST(ScriptExport, StandardInputFileIsRedirected) {
    CommandSpec spec = step("blockmean", {"-R0/1/0/1", "-I1"}, "mean.xyz");
    spec.stdin_path = "raw data.xyz";
    EXPECT_EQ(body(compose_script({spec}, "x.bat", false))[0],
              "\"blockmean\" \"-R0/1/0/1\" \"-I1\" < \"raw data.xyz\" > \"mean.xyz\"");
    EXPECT_EQ(body(compose_script({spec}, "x.sh", false))[0],
              "blockmean -R0/1/0/1 -I1 < 'raw data.xyz' > mean.xyz");
}

// Only a final .bat or .cmd after a non-empty stem makes a batch script, in any case; ".bat",
// "map.bat.sh" and "map.batch" do not. An empty step list still takes its kind from the name.
TEST(ScriptExport, TheExtensionDecidesTheKindWhateverItsCase) {
    for (const char* name : {"map.bat", "map.BAT", "map.Cmd", "MAP.CMD", "a.b.bat"}) {
        EXPECT_TRUE(is_batch_script(name)) << name;
    }
    for (const char* name : {"map.sh", "map", "map.txt", "map.bat.sh", ".bat", "bat", "map.batch"}) {
        EXPECT_FALSE(is_batch_script(name)) << name;
    }
    EXPECT_TRUE(compose_script({}, "RUN.CMD", false).batch);
}

TEST(ScriptExport, RefusesModuleNamesThatAreNotPlainWords) {
    // A module must start with a letter and go on with letters, digits or underscores. Anything
    // else is refused in both kinds with the name appended to the message.
    for (const std::string module :
         {"../gmt", "", "9psxy", "ps xy", "psxy;rm", "gmt/psxy", "_psxy", "psxy.exe"}) {
        for (const char* name : {"map.bat", "map.sh"}) {
            EXPECT_EQ(refusal({step(module, {"-R"})}, name), "Invalid GMT module name: " + module) << module;
        }
    }
    EXPECT_EQ(body(compose_script({step("GMT_psxy2", {})}, "m.sh", false))[0], "GMT_psxy2");
}

TEST(ScriptExport, TextStepsNeedContentAndAnOutput) {
    // A text step needs a non-empty output path and inline text that has a value; reset() takes
    // the value away.
    const std::string message = "Text steps require content and an output file.";
    CommandSpec no_output = text_step("x\n", "");
    CommandSpec no_content = text_step("", "out.txt");
    no_content.stdin_text.reset();
    for (const char* name : {"map.bat", "map.sh"}) {
        EXPECT_EQ(refusal({no_output}, name), message);
        EXPECT_EQ(refusal({no_content}, name), message);
    }
}

TEST(ScriptExport, ARefusalAtALaterStepComposesNothing) {
    // The batch refuses the quote in the second step and throws, so no text is returned even
    // though the first step was fine. The shell accepts the same quote.
    const std::vector<CommandSpec> commands{text_step("first\n", "a.txt"), step("psxy", {"say \"no\""})};
    EXPECT_EQ(refusal(commands, "map.bat"), NO_QUOTES);
    EXPECT_NO_THROW(compose_script(commands, "map.sh", false));
}

TEST(ScriptExport, AnEmptyWorkflowIsJustTheHeader) {
    // With no steps and modern false, the shell script is only its header, naming GMT 4.
    EXPECT_EQ(compose_script({}, "x.sh", false).text,
              "#!/bin/sh\nset -eu\n# Requires GMT 4 executables on PATH.\ncd -- \"$(dirname -- \"$0\")\"\n");
}

TEST(ScriptExport, ProposesANameFromTheProject) {
    struct Case {
        const char* project;
        const char* script;
        bool batch;
        const char* expected;
    };
    // Runs of other characters become one underscore and are trimmed, and non-ASCII letters stay.
    // A name left empty becomes "workflow", and the extension follows the batch flag. When a batch
    // name would match the script's stem ignoring case, "_workflow" is added; a shell name may
    // keep the stem because its extension differs.
    for (const Case& c : {
             Case{"Oklahoma Gravity", "gravity_map.bat", false, "Oklahoma_Gravity.sh"},
             Case{"Oklahoma Gravity", "gravity_map.bat", true, "Oklahoma_Gravity.bat"},
             Case{"  maps (2024) & more!", "map_commands.bat", false, "maps_2024_more.sh"},
             Case{"Höhenlinien", "map_commands.bat", false, "Höhenlinien.sh"},
             Case{"", "map_commands.bat", true, "workflow.bat"},
             Case{"$$$", "map_commands.bat", false, "workflow.sh"},
             Case{"map_commands", "map_commands.bat", true, "map_commands_workflow.bat"},
             Case{"Map_Commands", "map_commands.bat", true, "Map_Commands_workflow.bat"},
             Case{"map_commands", "map_commands.bat", false, "map_commands.sh"},
             Case{".hidden.", "m.bat", false, "hidden.sh"},
         }) {
        EXPECT_EQ(proposed_script_name(c.project, c.script, c.batch), c.expected) << c.project;
    }
}
