#include "core/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mapstead::text {
namespace {

using Lines = std::vector<std::string_view>;

TEST(TextWhiteSpace, EveryUnicodeWhiteSpaceCharacterCounts) {
    for (char32_t c : {U'\t',     U'\n',     U'\v',     U'\f',     U'\r',     U'\x1c',   U'\x1d',
                       U'\x1e',   U'\x1f',   U' ',      U'\x85',   U'\xa0',   U'\u1680', U'\u2000',
                       U'\u2005', U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'a', U'\x08', U'\x7f', U'\u200b', U'\ufeff', U'\u180e', U'\u2060'}) {
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
    }
}

TEST(TextWhiteSpace, ByteScannerAgreesWithCodePointTest) {
    // Every code point up to U+3000 and a few beyond, encoded and probed.
    for (char32_t c = 1; c < 0x3100; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string encoded;
        if (c < 0x80) {
            encoded += static_cast<char>(c);
        } else if (c < 0x800) {
            encoded += static_cast<char>(0xC0 | (c >> 6));
            encoded += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            encoded += static_cast<char>(0xE0 | (c >> 12));
            encoded += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            encoded += static_cast<char>(0x80 | (c & 0x3F));
        }
        std::size_t pos = 0;
        ASSERT_EQ(decode_utf8(encoded, pos), c);
        EXPECT_EQ(white_space_at(encoded, 0) != 0, is_white_space(c)) << static_cast<unsigned>(c);
        const bool boundary = line_boundary_at(encoded, 0) != 0;
        EXPECT_EQ(boundary, is_line_boundary(c)) << static_cast<unsigned>(c);
    }
}

TEST(TextStrip, StripsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(strip("\xe3\x80\x80 \t psxy -R \xc2\xa0\n"), "psxy -R");
    EXPECT_EQ(lstrip("\xe2\x80\xa8x "), "x ");
    EXPECT_EQ(rstrip(" x\xc2\x85"), " x");
    EXPECT_EQ(strip("\xe2\x80\x8bx"), "\xe2\x80\x8bx");  // zero-width space is not white space
    EXPECT_EQ(strip("   "), "");
    // A lone continuation byte at the end is not mistaken for a space.
    EXPECT_EQ(rstrip("x\xa0"), "x\xa0");
    EXPECT_EQ(rstrip("\xa0"), "\xa0");
}

TEST(TextLines, SplitsAtEveryBoundaryAndIgnoresAFinalOne) {
    struct Case {
        std::string text;
        Lines lines;
    };
    const std::vector<Case> cases{
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\vb\fc\x1c"
         "d\x1d"
         "e\x1e"
         "f",
         {"a", "b", "c", "d", "e", "f"}},
        {"a\x1f"
         "b",
         {"a\x1f"
          "b"}},  // U+001F is white space but no boundary
        {"a\xc2\x85"
         "b\xe2\x80\xa8"
         "c\xe2\x80\xa9"
         "d",
         {"a", "b", "c", "d"}},
        {"\n", {""}},
        {"\xc2\xa0\n", {"\xc2\xa0"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
    }
    EXPECT_EQ(split_lines_keep_ends("a\r\nb\xe2\x80\xa8"
                                    "c"),
              (Lines{"a\r\n", "b\xe2\x80\xa8", "c"}));
}

TEST(TextWords, SplitsAtRunsOfWhiteSpaceWithOptionalLimit) {
    EXPECT_EQ(split_white_space("  a \t b\xe3\x80\x80"
                                "c  "),
              (Lines{"a", "b", "c"}));
    EXPECT_EQ(split_white_space(""), Lines{});
    EXPECT_EQ(split_white_space("1 2 3  Hello   World  ", 2), (Lines{"1", "2", "3  Hello   World  "}));
    EXPECT_EQ(split_white_space("1 2   ", 2), (Lines{"1", "2"}));
}

TEST(TextBom, OnlyLeadingByteOrderMarksGo) {
    EXPECT_EQ(strip_leading_bom("\xef\xbb\xbf\xef\xbb\xbfpsxy"), "psxy");
    EXPECT_EQ(strip_leading_bom("ps\xef\xbb\xbfxy"), "ps\xef\xbb\xbfxy");
}

TEST(TextCase, AsciiComparisons) {
    EXPECT_EQ(ascii_lower("Gmt.EXE \xc3\x84"), "gmt.exe \xc3\x84");
    EXPECT_TRUE(iequals_ascii("ECHO", "echo"));
    EXPECT_FALSE(iequals_ascii("echo", "echo "));
    EXPECT_TRUE(istarts_with_ascii("REM x", "rem"));
    EXPECT_TRUE(iends_with_ascii("MY.CPT", ".cpt"));
    EXPECT_FALSE(iends_with_ascii("cpt", ".cpt"));
}

TEST(TextWindowsPath, NormalisesLexically) {
    struct Case {
        const char* path;
        const char* normalised;
    };
    const Case cases[] = {
        {"a/./b.txt", "a\\b.txt"},
        {"a\\b\\..\\c", "a\\c"},
        {"../x", "..\\x"},
        {"..\\..\\a", "..\\..\\a"},
        {"a/b/../../..", ".."},
        {"/../x", "\\x"},
        {"///a", "\\\\\\a"},
        {"C:/a/../../b", "C:\\b"},
        {"C:..\\x", "C:..\\x"},
        {"C:\\..\\x", "C:\\x"},
        {"C:", "C:"},
        {"C:/", "C:\\"},
        {"\xc3\xa9:/x/../y", "\xc3\xa9:\\y"},
        {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
        {"//server/share/x", "\\\\server\\share\\x"},
        {"\\\\server", "\\\\server"},
        {"//?/UNC/srv/sh/a/../b", "\\\\?\\UNC\\srv\\sh\\b"},
        {"\\\\.\\COM1/x/../y", "\\\\.\\COM1/x/../y"},
        {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b"},
        {"", "."},
        {".", "."},
        {"a//b///", "a\\b"},
        {"Data.TXT", "Data.TXT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_normpath(c.path), c.normalised) << c.path;
    }
}

TEST(TextQuotedLiteral, QuotesLikeTheMessagesShowIt) {
    struct Case {
        std::string value;
        std::string quoted;
    };
    const std::vector<Case> cases{
        {"psxy", "'psxy'"},
        {"&", "'&'"},
        {"C:\\gmt\\psxy.exe", "'C:\\\\gmt\\\\psxy.exe'"},
        {"it's", "\"it's\""},
        {"a'b\"c", "'a\\'b\"c'"},
        {"tab\there\nx\ry", "'tab\\there\\nx\\ry'"},
        {std::string("\x00\x1b\x7f", 3), "'\\x00\\x1b\\x7f'"},
        {"\xef\xbb\xbfpsxy", "'\\ufeffpsxy'"},
        {"\xc2\xa0", "'\\xa0'"},
        {"\xc3\xa9", "'\xc3\xa9'"},
        {"\xf0\x9f\x98\x80", "'\xf0\x9f\x98\x80'"},
        {"\xf3\xa0\x80\x81", "'\\U000e0001'"},
        {"\xcd\xb8", "'\\u0378'"},      // unassigned
        {"\xee\x80\x80", "'\\ue000'"},  // private use
        {"bad\xff", "'bad\\xff'"},      // not UTF-8: the byte is shown
        {"", "''"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoted_literal(c.value), c.quoted) << c.value;
    }
}

TEST(TextFloat, ReadsDecimalExponentAndSpecialWords) {
    for (const char* yes :
         {"0", " 1.5 ", "1e5", "1E+5", "-2.5e-3", ".5", "5.", "-inf", "+Infinity", "nan", "NaN ", "INF",
          "\xe2\x80\x83"
          "1\xe2\x80\x83",
          "007"}) {
        EXPECT_TRUE(is_float(yes)) << yes;
    }
    for (const char* no : {"", " ", "+", ".", "e5", "1e", "1e+", "infinit", "nana", "0x10", "- 1", "1.2.3",
                           "shade.grd", "+a45", "1 2", "1,5"}) {
        EXPECT_FALSE(is_float(no)) << no;
    }
}

TEST(TextDecode, InvalidBytesAdvanceOneAtATime) {
    const std::string bytes = "\xc3(\xe2\x82\xed\xa0\x80\xf4\x90\x80\x80\xc0\xaf";
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < bytes.size()) {
        const std::size_t before = pos;
        decode_utf8(bytes, pos);
        EXPECT_GT(pos, before);
        ++count;
    }
    // Each malformed lead byte is one unit; '(' and stray continuation
    // bytes are their own units too.
    EXPECT_EQ(count, bytes.size());
}

}  // namespace
}  // namespace mapstead::text
