// Generated scripts: the reader must never crash, must give the same answer
// when it reads the same text twice, and a record written back out as a
// canonical line must read as the same record.
#include <gtest/gtest.h>

#include <random>

#include "core/batch.hpp"

namespace mapstead {
namespace {

const ModuleSet& modules() {
    static const ModuleSet set{"psxy", "pscoast", "pstext", "grdimage", "surface", "psconvert"};
    return set;
}

// Fragments chosen to hit every rule of the reader: operators, quotes,
// carets, expansions, comments, white space and line boundaries of every
// kind, byte-order marks and bytes that are not UTF-8.
const std::vector<std::string>& fragments() {
    static const std::vector<std::string> list{"psxy",
                                               "PSXY.EXE",
                                               "pscoast",
                                               "pstext",
                                               "gmt",
                                               "Gmt.exe",
                                               "echo",
                                               "ECHO",
                                               "rem",
                                               "@",
                                               "::",
                                               "#",
                                               "off",
                                               "setlocal",
                                               "-R0/10/0/10",
                                               "-JX5",
                                               "-Gmy grid",
                                               "-F+f12p",
                                               "-Bxa1",
                                               "--MAP_X",
                                               "-Tfg",
                                               "map.ps",
                                               "a.txt",
                                               "10",
                                               "20",
                                               "6",
                                               "Hello",
                                               " ",
                                               "  ",
                                               "\t",
                                               "\"",
                                               "\"\"",
                                               "<",
                                               ">",
                                               ">>",
                                               "|",
                                               "2>",
                                               "^",
                                               "^ ",
                                               "&",
                                               ";",
                                               "%",
                                               "%%",
                                               "%1",
                                               "%A%",
                                               "!",
                                               "!B!",
                                               "$(",
                                               "`",
                                               "\\_",
                                               "\\",
                                               "'",
                                               "\n",
                                               "\r\n",
                                               "\r",
                                               "\v",
                                               "\f",
                                               "\x1c",
                                               "\xc2\x85",
                                               "\xe2\x80\xa8",
                                               "\xe2\x80\xa9",
                                               "\xc2\xa0",
                                               "\xe3\x80\x80",
                                               "\xef\xbb\xbf",
                                               std::string(1, '\0'),
                                               "\xff",
                                               "\xc3",
                                               "\xe2\x80",
                                               "\xc3\xa9",
                                               "x"};
    return list;
}

// Most lines begin like a command and are built from harmless pieces, with
// a hostile fragment now and then, so that both acceptance and every kind of
// refusal occur often.
std::string generated_text(std::mt19937& random, int lines) {
    static const std::vector<std::string> starts{
        "psxy", "gmt pscoast", "PSTEXT.EXE", "echo 1 2 Hi |pstext", "echo x >", "rem", "", "::"};
    static const std::vector<std::string> safe{" -R0/10/0/10",
                                               " -JX5",
                                               " \"-Gmy grid\"",
                                               " -F+f12p",
                                               " -Bxa1",
                                               " a.txt",
                                               " <in.txt",
                                               " >map.ps",
                                               " >>log.txt",
                                               " 2>err.txt",
                                               " \"\"",
                                               " x\"y z\"",
                                               " ^\n",
                                               "\t",
                                               " \xc3\xa9",
                                               " \xc2\xa0"
                                               "b",
                                               " a\\_b",
                                               " 50%",
                                               " C:\\x"};
    std::uniform_int_distribution<std::size_t> pick_start(0, starts.size() - 1);
    std::uniform_int_distribution<std::size_t> pick_safe(0, safe.size() - 1);
    std::uniform_int_distribution<std::size_t> pick_any(0, fragments().size() - 1);
    std::uniform_int_distribution<int> length(0, 8);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string text;
    for (int line = 0; line < lines; ++line) {
        text += percent(random) < 5 ? fragments()[pick_any(random)] : starts[pick_start(random)];
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            text += percent(random) < 4 ? fragments()[pick_any(random)] : safe[pick_safe(random)];
        }
        text += '\n';
    }
    return text;
}

struct Outcome {
    bool accepted = false;
    std::string error;
    BatchImport result;
};

Outcome read(std::string_view text) {
    Outcome outcome;
    try {
        outcome.result = parse_batch(text, modules());
        outcome.accepted = true;
    } catch (const BatchParseError& e) {
        outcome.error = e.what();
    }
    return outcome;
}

std::string quoted(const std::string& word) { return "\"" + word + "\""; }

// One canonical line for a record: every word quoted, redirections last.
std::string canonical_line(const CommandSpec& spec) {
    std::string line;
    if (spec.stdin_text) {
        std::string_view text = *spec.stdin_text;
        text.remove_suffix(1);  // the reader's final line feed
        line = "echo " + quoted(std::string(text)) + " | ";
    }
    if (spec.is_text_step()) {
        line = "echo";
    } else {
        line += quoted(spec.module);
        for (const auto& arg : spec.args) line += " " + quoted(arg);
        if (!spec.stdin_path.empty()) line += " < " + quoted(spec.stdin_path);
    }
    if (!spec.stdout_path.empty()) line += (spec.append ? " >> " : " > ") + quoted(spec.stdout_path);
    return line;
}

TEST(BatchProperty, GeneratedScriptsNeverCrashAndReadTheSameTwice) {
    std::mt19937 random(20261215);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::string text = generated_text(random, 1 + round % 3);
        const Outcome first = read(text);
        const Outcome second = read(text);
        ASSERT_EQ(first.accepted, second.accepted) << text;
        if (!first.accepted) {
            ++refused;
            ASSERT_EQ(first.error, second.error) << text;
            continue;
        }
        ++accepted;
        ASSERT_EQ(first.result.commands, second.result.commands) << text;
        ASSERT_EQ(first.result.warnings, second.result.warnings) << text;
        ASSERT_EQ(first.result.required_files, second.result.required_files) << text;
        ASSERT_EQ(first.result.suggested_engine, second.result.suggested_engine) << text;
    }
    // The generator must exercise both sides, or the property says little.
    EXPECT_GT(accepted, 200);
    EXPECT_GT(refused, 200);
}

TEST(BatchProperty, AcceptedRecordsSurviveACanonicalRewrite) {
    // Lines built mostly from command-like pieces, so that many are accepted.
    const std::vector<std::string> words{"psxy",          "pstext",    "-R0/10/0/10", "-JX5",
                                         "\"-Gmy grid\"", "a.txt",     "<in.txt",     ">map.ps",
                                         ">>log.txt",     "2>err.txt", "\"\"",        "\"a | b\"",
                                         "-F+f12p",       "x\"y z\"",  "\xc3\xa9",    "^\n"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string line = round % 3 == 0 ? "echo 1 2 \"three  four\" | psxy" : "psxy";
        const int n = static_cast<int>(random() % 8);
        for (int i = 0; i < n; ++i) line += " " + words[pick(random)];
        const Outcome outcome = read(line);
        if (!outcome.accepted) continue;
        ++checked;
        for (const CommandSpec& spec : outcome.result.commands) {
            const std::string rewritten = canonical_line(spec);
            const Outcome again = read(rewritten);
            ASSERT_TRUE(again.accepted) << line << "\n" << rewritten << "\n" << again.error;
            ASSERT_EQ(again.result.commands.size(), 1u);
            EXPECT_EQ(again.result.commands[0], spec) << line << "\n" << rewritten;
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(BatchProperty, RandomBytesNeverCrash) {
    std::mt19937 random(99);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string text(static_cast<std::size_t>(random() % 40), '\0');
        for (char& c : text) c = static_cast<char>(byte(random));
        const Outcome outcome = read(text);
        // Either way there is an answer; refusals carry a message.
        EXPECT_TRUE(outcome.accepted || !outcome.error.empty());
    }
}

}  // namespace
}  // namespace mapstead
