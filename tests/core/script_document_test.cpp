/*
 * Tests the script document model. It reads a batch script into Line records that keep their raw
 * bytes, an optional parsed CommandSpec and a modern flag, and join gives back the exact input.
 * replace_line rewrites one line from a changed record through render, and new_line builds a fresh
 * one. The option helpers (key, option, positional_indexes, set_option, groups, merge) are used
 * when a tool's form is folded into an existing step. document throws ToolApplicationError for
 * scripts it cannot accept, and message_of turns that error into its text.
 */
#include "core/script_document.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "map_editing_support.hpp"
#include "shipped_catalog.hpp"

using mapstead::testing::shipped_catalog;

namespace mapstead {
namespace {

using namespace detail;
using testing::MapEditingTest;
using testing::physical_lines;
using testing::read_fixture;
using Words = std::vector<std::string>;

// append chooses ">>" over ">" for the output, as the render cases show. An empty out means no
// output redirection.
CommandSpec spec(std::string module, Words args, std::string out = "", bool append = false) {
    CommandSpec s;
    s.module = std::move(module);
    s.args = std::move(args);
    s.stdout_path = std::move(out);
    s.append = append;
    return s;
}

// Only ToolApplicationError is caught, so any other exception still fails the test. "(no error)"
// marks an action that returned normally.
std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const ToolApplicationError& error) {
        return error.what();
    }
    return "(no error)";
}

// ---- Reading and joining ----

using DocumentTest = MapEditingTest;

TEST_F(DocumentTest, CrLfScriptReadsIntoLinesAndJoinsBackUnchanged) {
    const std::string text = read_fixture("gravity_crlf.bat");
    ReadDocument read = document(text, shipped_catalog());
    // join over the read lines gives back the input byte for byte, CRLF endings included, so
    // reading loses nothing.
    EXPECT_EQ(join(read.lines), text);
    EXPECT_EQ(document_newline(text), "\r\n");

    std::vector<std::string> modules;
    std::vector<bool> modern;
    for (const Line& line : read.lines) {
        // Lines without a record, such as comments and blanks, are skipped, so the lists hold
        // commands only.
        if (!line.spec) continue;
        modules.push_back(line.spec->module);
        modern.push_back(line.modern);
    }
    EXPECT_EQ(modules,
              (Words{"makecpt", "__write_text__", "grdimage", "pscoast", "pstext", "psxy", "psscale"}));
    // The echo-written text step is the one command whose modern flag is false.
    EXPECT_EQ(modern, (std::vector<bool>{true, false, true, true, true, true, true}));
    // commands(read.lines) yields the same list as the batch that document built while reading.
    EXPECT_EQ(commands(read.lines), read.batch.commands);

    // 16 physical lines, one pair joined by a caret: 15 lines, 7 of them commands.
    ASSERT_EQ(read.lines.size(), 15u);
    // The record at index 7 is the caret-continued grdimage command. Its raw text keeps both
    // physical lines with their spacing and upper-case "GRDIMAGE.exe". Its args drop the caret and
    // the quotes around ok.grd, and the "> map.ps" redirection does not appear among them.
    auto continued = std::next(read.lines.begin(), 7);
    EXPECT_EQ(
        continued->raw,
        "  gmt.exe GRDIMAGE.exe \"ok.grd\"   -R0/5/30/35 -JM15c ^  \r\n    -B2 -Cgrav.cpt -K > map.ps\r\n");
    EXPECT_EQ(continued->spec->args, (Words{"ok.grd", "-R0/5/30/35", "-JM15c", "-B2", "-Cgrav.cpt", "-K"}));
}

TEST_F(DocumentTest, EveryLineBoundaryAndAMissingFinalEndingSurviveTheRoundTrip) {
    // The text starts with a leading byte sequence, mixes several different line boundaries and
    // leaves the last line without an ending. The round trip must keep all of these bytes.
    const std::string text =
        "\xEF\xBB\xBFpsxy a.txt -R0/1/0/1 -JX1 -Sc1 -K > m.ps\r"
        "psxy b.txt -R -J -Sc1 -O -K >> m.ps\v"
        "rem vertical tab above\f"
        "psxy c.txt -R -J -Sc1 -O -K >> m.ps\xC2\x85"
        "psxy d.txt -R -J -Sc1 -O -K >> m.ps\xE2\x80\xA8"
        "psxy e.txt -R -J ^\xE2\x80\xA9 -Sc1 -O >> m.ps";
    ReadDocument read = document(text, shipped_catalog());
    EXPECT_EQ(join(read.lines), text);
    // Five psxy commands are found: the rem line is not one, and the caret on the last line
    // continues across the boundary after it.
    EXPECT_EQ(commands(read.lines).size(), 5u);
    // The first boundary here is a bare carriage return, yet document_newline reports "\n".
    EXPECT_EQ(document_newline(text), "\n");
    // The leading bytes do not leak into the first command: its first argument is exactly "a.txt".
    EXPECT_EQ(read.lines.front().spec->args.front(), "a.txt");
}

TEST_F(DocumentTest, IgnoredLinesHaveNoRecord) {
    const std::string text =
        "@ECHO    OFF\n"
        "@rem note\n"
        "REM\tnote\n"
        "   \n"
        "::x\n"
        "#x\n"
        "rem ^\n"
        "psxy continued.txt\n"
        "psxy a.txt -R0/1/0/1 -JX1 -Sc1 > m.ps\n";
    // There are nine physical lines but eight records, because the caret ending "rem ^" pulls
    // "psxy continued.txt" into the rem line. That is why only the last psxy counts as a command.
    ReadDocument read = document(text, shipped_catalog());
    ASSERT_EQ(read.lines.size(), 8u);
    int commands_seen = 0;
    for (const Line& line : read.lines) commands_seen += line.spec ? 1 : 0;
    EXPECT_EQ(commands_seen, 1);
    EXPECT_EQ(join(read.lines), text);
}

// modern is true when a gmt word, in any case and with or without .EXE, comes before the module,
// including after an echo pipe.
TEST_F(DocumentTest, ModernFlagFollowsTheGmtWord) {
    struct Case {
        std::string line;
        bool modern;
    };
    for (const Case& c : std::vector<Case>{
             {"gmt psxy a.txt -Sc1 > m.ps\n", true},
             {"GMT.EXE psxy a.txt -Sc1 > m.ps\n", true},
             {"echo 1 2 |   gmt psxy -Sc1 > m.ps\n", true},
             {"echo 1 2 | psxy -Sc1 > m.ps\n", false},
             {"psxy a.txt -Sc1 > m.ps\n", false},
         }) {
        ReadDocument read = document(c.line, shipped_catalog());
        ASSERT_TRUE(read.lines.front().spec) << c.line;
        EXPECT_EQ(read.lines.front().modern, c.modern) << c.line;
    }
}

// The reader's own reason, such as an unsupported set line or a script with no commands, follows a
// fixed prefix that tells the user to fix the script.
TEST_F(DocumentTest, ARefusedScriptNamesTheReadersReason) {
    EXPECT_EQ(
        message_of([] { document("psxy a.txt > m.ps\nset X=1\n", shipped_catalog()); }),
        "Fix the Map script before applying a tool: Line 2: Unsupported command 'set'; only recognized GMT "
        "modules and echo are accepted.");
    EXPECT_EQ(message_of([] { document("rem nothing here\n", shipped_catalog()); }),
              "Fix the Map script before applying a tool: The script contains no supported GMT commands.");
}

// ---- Replacing and rendering lines ----

TEST_F(DocumentTest, AnEqualRecordLeavesTheRawTextUntouched) {
    // The record matches what the line already parses to, so replace_line keeps the raw text with
    // its upper case, .exe suffix and double spaces instead of rendering anew.
    const std::string text = "GMT.EXE PSXY.exe  data.txt  -Sc1 -K >map.ps\n";
    ReadDocument read = document(text, shipped_catalog());
    Line& line = read.lines.front();
    replace_line(line, spec("psxy", {"data.txt", "-Sc1", "-K"}, "map.ps"), "\n");
    EXPECT_EQ(line.raw, text);
}

TEST_F(DocumentTest, AChangedContinuedLineBecomesOnePhysicalLineWithTheDocumentNewline) {
    const std::string text = read_fixture("gravity_crlf.bat");
    ReadDocument read = document(text, shipped_catalog());
    auto continued = std::next(read.lines.begin(), 7);
    // Adding -V changes the record, so the two continued physical lines become one rendered line
    // in lower-case "gmt" form, ended by the "\r\n" passed in.
    CommandSpec changed = *continued->spec;
    changed.args.push_back("-V");
    replace_line(*continued, changed, "\r\n");
    EXPECT_EQ(continued->raw, "gmt grdimage ok.grd -R0/5/30/35 -JM15c -B2 -Cgrav.cpt -K -V > map.ps\r\n");

    // Everything around it keeps its own bytes.
    std::vector<std::string> before = physical_lines(text);
    std::vector<std::string> after = physical_lines(join(read.lines));
    ASSERT_EQ(after.size(), before.size() - 1);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i == 7) continue;
        EXPECT_EQ(after[i], before[i < 7 ? i : i + 1]) << "line " << i;
    }
}

TEST_F(DocumentTest, ALastLineWithoutEndingGainsTheNewlineWhenRendered) {
    // The last line had no ending; once replaced, it ends with the newline given to replace_line.
    ReadDocument read =
        document("psxy a.txt -Sc1 -K > m.ps\r\npsxy b.txt -Sc1 -O >> m.ps", shipped_catalog());
    Line& last = read.lines.back();
    replace_line(last, spec("psxy", {"b.txt", "-Sc2", "-O"}, "m.ps", true), "\r\n");
    EXPECT_EQ(join(read.lines), "psxy a.txt -Sc1 -K > m.ps\r\npsxy b.txt -Sc2 -O >> m.ps\r\n");
}

// Expected renderings: words with spaces or | ^ ; & characters, the empty word and a non-breaking
// space are double-quoted, and % is left as it is. Inline text becomes "echo ... |" with its final
// newline dropped, so empty text leaves two spaces. A standard input file goes before the output
// redirection, and a text step renders as echo into its output.
TEST(Render, WritesWordsRedirectionsAndEchoText) {
    CommandSpec piped = spec("pstext", {"-R", "-F+f12p"}, "map.ps", true);
    piped.stdin_text = "1 2 Hello\n";
    CommandSpec empty_echo = spec("psxy", {"-Sc1"});
    empty_echo.stdin_text = "";
    CommandSpec redirected = spec("psxy", {"-Sc1"}, "out.ps");
    redirected.stdin_path = "my data.txt";
    CommandSpec text_step = spec(WRITE_TEXT_MODULE, {}, "labels.txt", true);
    text_step.stdin_text = "1 2 Label\n";

    struct Case {
        std::string name;
        CommandSpec record;
        bool modern;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {"plain and quoted words",
              spec("psxy", {"my file.txt", "", "-W0.5p", "a|b", "x^", "a;b", "a&b"}), false,
              "psxy \"my file.txt\" \"\" -W0.5p \"a|b\" \"x^\" \"a;b\" \"a&b\"\n"},
             {"unicode space is quoted",
              spec("psxy", {"a\xC2\xA0"
                            "b"}),
              false,
              "psxy \"a\xC2\xA0"
              "b\"\n"},
             {"modern", spec("psxy", {"-Sc1"}, "m.ps"), true, "gmt psxy -Sc1 > m.ps\r\n"},
             {"append", spec("psxy", {"-Sc1"}, "my map.ps", true), false, "psxy -Sc1 >> \"my map.ps\"\n"},
             {"echo pipe", piped, false, "echo 1 2 Hello | pstext -R -F+f12p >> map.ps\n"},
             {"empty echo", empty_echo, false, "echo  | psxy -Sc1\n"},
             {"input file", redirected, false, "psxy -Sc1 < \"my data.txt\" > out.ps\n"},
             {"text step", text_step, false, "echo 1 2 Label >> labels.txt\n"},
             {"percent kept", spec("psxy", {"50%"}), false, "psxy 50%\n"},
         }) {
        // Only the modern case is given "\r\n", which shows the ending comes from the argument,
        // not from the modern flag.
        std::string newline = c.name == "modern" ? "\r\n" : "\n";
        EXPECT_EQ(render(c.record, c.modern, newline), c.expected) << c.name;
    }
}

TEST(Render, RefusesWhatCannotBeWrittenSafely) {
    // word is the refusal for arguments or an output path containing a quote, CR, LF or NUL. echo
    // is the refusal for inline text that holds batch specials, an inner line feed, or spacing the
    // reader would not give back.
    const std::string word =
        "This command contains quotes or multiline values that need editing directly in Map script.";
    const std::string echo =
        "Edit this echo record directly in Map script; its special characters cannot be safely rewritten.";
    auto piped = [](std::string text) {
        CommandSpec s = spec("pstext", {"-F+f12p"});
        s.stdin_text = std::move(text);
        return s;
    };
    struct Case {
        std::string name;
        CommandSpec record;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"quote", spec("psxy", {"a\"b"}), word},
             {"carriage return", spec("psxy", {"a\rb"}), word},
             {"line feed", spec("psxy", {"a\nb"}), word},
             {"NUL", spec("psxy", {std::string("a\0b", 3)}), word},
             {"quote in output path", spec("psxy", {}, "m\"ap.ps"), word},
             {"echo pipe char", piped("1 2 a|b\n"), echo},
             {"echo ampersand", piped("a & b\n"), echo},
             {"echo redirection", piped("a > b\n"), echo},
             {"echo caret", piped("a^\n"), echo},
             {"echo quote", piped("\"a\"\n"), echo},
             {"echo inner line feed", piped("a\nb\n"), echo},
             // The reader would join these words with one space: rewriting
             // them would change the data the step sends.
             {"echo double space", piped("Label  two\n"), echo},
             {"echo tab", piped("a\tb\n"), echo},
         }) {
        // Each render here throws, and message_of returns the text so the refusal kind can be
        // compared.
        EXPECT_EQ(message_of([&] { render(c.record, false, "\n"); }), c.message) << c.name;
    }
}

TEST_F(DocumentTest, ARefusedRenderingLeavesTheLineAsItWas) {
    ReadDocument read = document("psxy a.txt -Sc1 > m.ps\n", shipped_catalog());
    Line& line = read.lines.front();
    // A refused rendering changes neither raw nor spec, so replace_line never leaves a line half
    // updated.
    EXPECT_THROW(replace_line(line, spec("psxy", {"a\"b"}, "m.ps"), "\n"), ToolApplicationError);
    EXPECT_EQ(line.raw, "psxy a.txt -Sc1 > m.ps\n");
    EXPECT_EQ(line.spec->args, (Words{"a.txt", "-Sc1"}));
}

TEST(NewLine, RendersTheRecordWithItsFlag) {
    // With modern true the rendered raw gets the "gmt " prefix, and the record is kept on the new
    // line.
    Line line = new_line(spec("psxy", {"a.txt"}, "m.ps", true), true, "\n");
    EXPECT_EQ(line.raw, "gmt psxy a.txt >> m.ps\n");
    EXPECT_TRUE(line.modern);
    EXPECT_EQ(line.spec->module, "psxy");
}

// ---- Option operations ----

TEST(PathKey, IgnoresCaseAndSeparatorStyle) {
    // key lowercases, drops "./", resolves "..", collapses doubled separators and turns "/" into
    // backslashes. Paths in different folders still get different keys.
    EXPECT_EQ(key("Map.PS"), "map.ps");
    EXPECT_EQ(key("./map.ps"), "map.ps");
    EXPECT_EQ(key("sub/../map.ps"), "map.ps");
    EXPECT_EQ(key("Data/Grids//OK.grd"), "data\\grids\\ok.grd");
    EXPECT_EQ(key("C:/Maps/ok.grd"), "c:\\maps\\ok.grd");
    EXPECT_NE(key("a/ok.grd"), key("b/ok.grd"));
}

// option gives the first value found for the flag: the text attached to the word, or the next word
// after a bare flag. A bare -J followed by another option has no value, so the search goes on to
// -JM10c and gives "M10c". A lone bare flag gives nullopt, while a following "" is a value. For
// "--FONT" the attached text keeps its "=".
TEST(Option, FindsTheFirstValue) {
    struct Case {
        Words words;
        std::string flag;
        std::optional<std::string> value;
    };
    for (const Case& c : std::vector<Case>{
             {{"-J", "-R1/2/3/4", "-JM10c"}, "-J", "M10c"},
             {{"-G", "out.grd"}, "-G", "out.grd"},
             {{"-Gone.grd", "-Gtwo.grd"}, "-G", "one.grd"},
             {{"-G"}, "-G", std::nullopt},
             {{"-R"}, "-R", std::nullopt},
             {{"-R", ""}, "-R", ""},
             {{"in.grd", "-V"}, "-G", std::nullopt},
             {{"--FONT=Helvetica"}, "--FONT", "=Helvetica"},
         }) {
        EXPECT_EQ(option(c.words, c.flag), c.value) << c.flag;
    }
    // has is true whether the flag stands bare or carries an attached value.
    EXPECT_TRUE(has({"-W0.5p"}, "-W"));
    EXPECT_TRUE(has({"-W"}, "-W"));
    EXPECT_FALSE(has({"in.grd", "-V"}, "-W"));
}

// Only some bare flags take the next word as their value: -C in grdimage and -G in psxy do, while
// -R in psxy and -Q in grdview do not. pscoast reports no positional words at all. "-" and ""
// count as positional.
TEST(PositionalIndexes, SkipValuesOfBareFlags) {
    struct Case {
        std::string module;
        Words words;
        std::vector<std::size_t> indexes;
    };
    for (const Case& c : std::vector<Case>{
             {"grdimage", {"in.grd", "-C", "pal.cpt", "-R", "-JM10c"}, {0}},
             {"pscoast", {"a", "b", "-R", "c"}, {}},
             {"psxy", {"-R", "0/10/0/10", "data.txt"}, {1, 2}},
             {"psxy", {"-G", "-W1p", "data.txt"}, {2}},
             {"psxy", {"-G", "red", "a.txt", "-", "b.txt", ""}, {2, 4, 5}},
             {"grdview", {"-Q", "s", "in.grd"}, {1, 2}},
         }) {
        EXPECT_EQ(positional_indexes(spec(c.module, c.words)), c.indexes) << c.module;
    }
    // grid_input is the first positional word, or "" when the flag's value is attached and nothing
    // stands alone.
    EXPECT_EQ(grid_input(spec("grdimage", {"-C", "pal.cpt", "in.grd"})), "in.grd");
    EXPECT_EQ(grid_input(spec("grdimage", {"-Cpal.cpt"})), "");
}

// Every occurrence of the flag goes, along with a separate value word but not an option that
// follows a bare flag, and flag+value is appended at the end. When the first value already equals
// the new one, the words come back unchanged, other occurrences included.
TEST(SetOption, GivesTheFlagExactlyOneValue) {
    struct Case {
        std::string name;
        Words words;
        std::string flag;
        std::string value;
        Words expected;
    };
    for (const Case& c : std::vector<Case>{
             {"separate value",
              {"in.grd", "-G", "old.grd", "-V"},
              "-G",
              "out.grd",
              {"in.grd", "-V", "-Gout.grd"}},
             {"already first value",
              {"-Gout.grd", "-V", "-Gother.grd"},
              "-G",
              "out.grd",
              {"-Gout.grd", "-V", "-Gother.grd"}},
             {"every occurrence goes",
              {"-Ia.grd", "x.grd", "-I", "b.grd", "-I"},
              "-I",
              "c.grd",
              {"x.grd", "-Ic.grd"}},
             {"bare flag keeps a following option", {"-G", "-V"}, "-G", "o.grd", {"-V", "-Go.grd"}},
             {"absent", {"in.grd"}, "-R", "0/1/0/1", {"in.grd", "-R0/1/0/1"}},
         }) {
        EXPECT_EQ(set_option(c.words, c.flag, c.value), c.expected) << c.name;
    }
}

TEST(Groups, CollectOptionWordsByKey) {
    // Groups appear in order of first use. A bare flag takes its value word with it ("-G", "red"),
    // a "--" word is keyed up to its "=", and positional words such as data.txt are left out.
    std::vector<OptionGroup> got = groups(spec(
        "psxy", {"data.txt", "-W1p", "-R", "-G", "red", "-W2p", "--FONT_LABEL=8p", "--FONT_LABEL=9p", "-J"}));
    std::vector<OptionGroup> expected{{"-W", {"-W1p", "-W2p"}},
                                      {"-R", {"-R"}},
                                      {"-G", {"-G", "red"}},
                                      {"--FONT_LABEL", {"--FONT_LABEL=8p", "--FONT_LABEL=9p"}},
                                      {"-J", {"-J"}}};
    EXPECT_EQ(got, expected);
}

TEST(Merge, EnteredOptionsReplaceWholeGroups) {
    CommandSpec existing = spec("grdimage", {"in.grd", "-R0/1/0/1", "-JM10c", "-Cold.cpt"}, "map.ps", true);
    CommandSpec configured = spec("grdimage", {"-Cnew.cpt", "-E100"});
    // Groups the form has replace whole existing groups (-C), and new groups are appended (-E).
    // Positional words, stdout_path and append come from the existing step.
    CommandSpec merged = merge(existing, configured);
    EXPECT_EQ(merged.args, (Words{"in.grd", "-R0/1/0/1", "-JM10c", "-Cnew.cpt", "-E100"}));
    EXPECT_EQ(merged.stdout_path, "map.ps");
    EXPECT_TRUE(merged.append);

    // Two pens in the step, one in the form: the form's pen is the only one.
    CommandSpec pens = spec("psxy", {"a.txt", "-W1p", "-Sc1", "-W2p,red"});
    // The replacing group takes the place of the first -W, and the later "-W2p,red" is dropped.
    EXPECT_EQ(merge(pens, spec("psxy", {"-W3p"})).args, (Words{"a.txt", "-W3p", "-Sc1"}));

    // Positional words of the form win and move in front.
    EXPECT_EQ(merge(pens, spec("psxy", {"-Gred", "b.txt"})).args,
              (Words{"b.txt", "-W1p", "-W2p,red", "-Sc1", "-Gred"}));

    // Without a form, a copy.
    EXPECT_EQ(merge(pens, std::nullopt), pens);
}

TEST(Merge, StreamsComeFromTheFormWhenGiven) {
    CommandSpec existing = spec("pstext", {"-F+f8p"}, "map.ps", true);
    existing.stdin_path = "old.txt";
    CommandSpec configured = spec("pstext", {});
    configured.stdout_path = "other.ps";
    configured.stdin_text = "";
    configured.append = false;
    // Streams the form sets win, but a form without stdin_path keeps the old one. An empty inline
    // text still counts as given, and append stays true although the form's is false.
    CommandSpec merged = merge(existing, configured);
    EXPECT_EQ(merged.stdin_path, "old.txt");
    EXPECT_EQ(merged.stdout_path, "other.ps");
    EXPECT_EQ(merged.stdin_text, std::optional<std::string>(""));
    EXPECT_TRUE(merged.append);

    CommandSpec piped = spec("pstext", {"-F+f8p"});
    piped.stdin_text = "a b\n";
    // A form with no inline text keeps the step's own.
    EXPECT_EQ(merge(piped, spec("pstext", {})).stdin_text, std::optional<std::string>("a b\n"));
}

}  // namespace
}  // namespace mapstead
