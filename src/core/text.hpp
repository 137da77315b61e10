#pragma once
// Text rules shared by every reader of map scripts: what counts as white
// space and as a line boundary (the full Unicode sets, not just ASCII), the
// Windows path normalisation behind file keys, the quoted form in which
// messages show a word, and the test whether a word reads as a number.
// Text is UTF-8 throughout; a byte that is not valid UTF-8 counts as one
// ordinary (non-space, printable-for-matching) character, so nothing here
// throws on malformed input.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mapstead::text {

// Decodes the code point that starts at `pos` and moves `pos` past it. An
// invalid or truncated sequence yields INVALID_BYTE_BASE + the byte value
// and consumes one byte.
inline constexpr char32_t INVALID_BYTE_BASE = 0x110000;
char32_t decode_utf8(std::string_view text, std::size_t& pos);

// Tab, LF, VT, FF, CR, U+001C..U+001F, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// LF, CR, VT, FF, U+001C, U+001D, U+001E, U+0085, U+2028, U+2029 (CR LF is
// one boundary; see split_lines).
bool is_line_boundary(char32_t c);

// Byte length of the white-space character or line boundary that starts at
// `pos` (CR LF counts as one boundary), or 0 when there is none. They test
// the UTF-8 bytes directly, so scanners need not decode every character.
std::size_t white_space_at(std::string_view text, std::size_t pos);
std::size_t line_boundary_at(std::string_view text, std::size_t pos);

std::string_view strip(std::string_view text);
std::string_view lstrip(std::string_view text);
std::string_view rstrip(std::string_view text);

// Removes every U+FEFF at the very start of the text.
std::string_view strip_leading_bom(std::string_view text);

// Physical lines without their endings. A boundary at the very end of the
// text does not start a further line; an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);
// The same lines, each keeping its own ending (CR LF stays together).
std::vector<std::string_view> split_lines_keep_ends(std::string_view text);

// Words separated by runs of white space; leading and trailing white space
// gives no empty words. With `max_split`, at most that many splits are made
// and the last word is the rest of the text from its first non-blank
// character, inner and trailing white space kept.
inline constexpr std::size_t NO_LIMIT = static_cast<std::size_t>(-1);
std::vector<std::string_view> split_white_space(std::string_view text, std::size_t max_split = NO_LIMIT);

// ASCII letter case only: module names, "echo", "gmt", "rem" are ASCII.
std::string ascii_lower(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);
bool istarts_with_ascii(std::string_view text, std::string_view prefix);
// Lets callers pass std::string and literals alike without spelling out a view.
inline bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool iends_with_ascii(std::string_view text, std::string_view suffix);

// Lexical Windows normalisation of a path: forward slashes become
// backslashes, a drive or UNC share is kept, "." and empty components go,
// ".." removes the component before it. Paths with the device prefix
// (backslash, backslash, point, backslash) or the literal prefix (the same
// with a question mark) are returned unchanged; an empty result is ".".
std::string windows_normpath(std::string_view path);

// The quoted form in which messages show a word or a character: single
// quotes (double quotes when the value holds a single quote and no double
// quote), backslashes doubled, tab/LF/CR as \t \n \r, every other
// non-printable character as \xHH, \uHHHH or \UHHHHHHHH.
std::string quoted_literal(std::string_view value);

// True for a printable code point (not a control, format, separator other
// than the plain space, private-use, surrogate or unassigned code point).
bool is_printable(char32_t c);

// Whether the text reads as a floating-point number: optional surrounding
// white space, optional sign, then decimal digits with an optional point
// (at least one digit) and optional exponent, or inf, infinity or nan in any
// letter case.
bool is_float(std::string_view text);

}  // namespace mapstead::text
