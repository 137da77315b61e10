#include "core/compatibility.hpp"

#include <gtest/gtest.h>

namespace mapstead {
namespace {

using Words = std::vector<std::string>;

CommandSpec pstext(Words args, std::optional<std::string> text, std::string module = "pstext") {
    CommandSpec spec;
    spec.module = std::move(module);
    spec.args = std::move(args);
    spec.stdin_text = std::move(text);
    return spec;
}

const std::string NOTE_PSTEXT =
    "pstext: converted legacy size/angle/font/justification columns to GMT 6 text input.";

TEST(LegacyText, RowWithoutFOptionGainsModifiersAndKeepsColumns) {
    const std::vector<CommandSpec> input{pstext({"-R0/1/0/1"}, "10 20 12 0 1 6 Hello World\n")};
    const auto [records, notes] = normalize_legacy_text(input);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args, (Words{"-R0/1/0/1", "-F+f+a+j"}));
    EXPECT_EQ(records[0].stdin_text, "10 20 12p,1 0 MC Hello World\n");
    EXPECT_EQ(notes, Words{NOTE_PSTEXT});
    // The records given are not changed.
    EXPECT_EQ(input[0].args, Words{"-R0/1/0/1"});
}

TEST(LegacyText, FOptionWithFontAndJustificationDropsTheColumns) {
    const auto [records, notes] =
        normalize_legacy_text({pstext({"-F+f12p+jcM+jCM", "-Fx"}, "10 20 12 0 1 6 Hello World\n")});
    EXPECT_EQ(records[0].args, (Words{"-F+f12p+jMC+jMC", "-Fx"}));
    EXPECT_EQ(records[0].stdin_text, "10 20 Hello World\n");
    EXPECT_EQ(notes, Words{NOTE_PSTEXT});
}

TEST(LegacyText, EveryJustificationCode) {
    const std::pair<const char*, const char*> codes[] = {{"1", "BL"}, {"2", "BC"},  {"3", "BR"},
                                                         {"5", "ML"}, {"6", "MC"},  {"7", "MR"},
                                                         {"9", "TL"}, {"10", "TC"}, {"11", "TR"}};
    for (const auto& [code, letters] : codes) {
        const auto [records, notes] =
            normalize_legacy_text({pstext({}, std::string("1 2 9 30 4 ") + code + " x")});
        EXPECT_EQ(records[0].stdin_text, std::string("1 2 9p,4 30 ") + letters + " x\n") << code;
    }
}

TEST(LegacyText, RecordsOutsideTheLayoutPassUnchanged) {
    const std::vector<CommandSpec> cases{
        pstext({"-F+a30"}, "10 20 12 0 1 6 Hello World\n"),     // -F without +f
        pstext({"-F+f12p"}, "10 20 12 0 1 6 Hello World\n"),    // -F without +j
        pstext({}, "10 20 12 0 1 4 Hello\n"),                   // code 4
        pstext({}, "10 20 12 0 1 12 Hello\n"),                  // code 12
        pstext({}, "10 20 12 0 Helvetica 6 Hello\n"),           // font name
        pstext({}, "10 20 12 0 1 6\n"),                         // six fields
        pstext({}, "10 20 12 0 1 6 Hello\n5 5 Plain label\n"),  // one row not legacy
        pstext({}, "x 20 12 0 1 6 Hello\n"),                    // not a number
        pstext({}, "\n  \n"),                                   // no rows
        pstext({}, ""),
        pstext({}, std::nullopt),
        pstext({"-R0/1/0/1"}, "10 20 12 0 1 6 Hello\n", "psxy"),
    };
    const auto [records, notes] = normalize_legacy_text(cases);
    EXPECT_EQ(records, cases);
    EXPECT_TRUE(notes.empty());
}

TEST(LegacyText, FileInputIsPassedOn) {
    CommandSpec spec = pstext({}, std::nullopt);
    spec.stdin_path = "labels.txt";
    const auto [records, notes] = normalize_legacy_text({spec});
    EXPECT_EQ(records[0], spec);
    EXPECT_TRUE(notes.empty());
}

TEST(LegacyText, BlankLinesDropInnerSpacingStaysNumbersAnyForm) {
    const auto [records, notes] = normalize_legacy_text(
        {pstext({}, "\n  1.5e1 -2 12 nan 0 2   Two   spaced  words  \r\n\n+inf .5 8 0 1 11 x"),
         pstext({}, "1 1 1 1 1 1 y", "text")});
    EXPECT_EQ(records[0].stdin_text, "1.5e1 -2 12p,0 nan BC Two   spaced  words  \n+inf .5 8p,1 0 TR x\n");
    EXPECT_EQ(records[1].stdin_text, "1 1 1p,1 1 BL y\n");
    EXPECT_EQ(notes, (Words{NOTE_PSTEXT,
                            "text: converted legacy size/angle/font/justification columns to GMT 6 "
                            "text input."}));
}

TEST(LegacyText, OnlyRepairedRecordsChangeAndOrderIsKept) {
    const std::vector<CommandSpec> input{pstext({}, "1 2 3 0 1 6 a"), pstext({}, "plain"),
                                         pstext({}, "1 2 3 0 1 9 b")};
    const auto [records, notes] = normalize_legacy_text(input);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], input[1]);
    EXPECT_EQ(records[0].stdin_text, "1 2 3p,1 0 MC a\n");
    EXPECT_EQ(records[2].stdin_text, "1 2 3p,1 0 TL b\n");
    EXPECT_EQ(notes.size(), 2u);
}

}  // namespace
}  // namespace mapstead
