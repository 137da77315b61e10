#include "core/text.hpp"

#include <algorithm>
#include <cstdint>

namespace mapstead::text {
namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};
#include "core/text_printable.inc"

unsigned char byte_at(std::string_view s, std::size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

// Length in bytes of the white-space character at `pos`, or 0. Works on the
// bytes directly: every white-space character is one fixed UTF-8 sequence,
// and the reader calls this for every character of every script line.
std::size_t white_space_len(std::string_view s, std::size_t pos) {
    const unsigned char b = byte_at(s, pos);
    if (b < 0x80) {
        return ((b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20)) ? 1 : 0;
    }
    const unsigned char b1 = byte_at(s, pos + 1);
    if (b == 0xC2) {
        return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
    }
    const unsigned char b2 = byte_at(s, pos + 2);
    if (b == 0xE1) {
        return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
    }
    if (b == 0xE2) {
        if (b1 == 0x80) {
            return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
        }
        return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;
    }
    if (b == 0xE3) {
        return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
    }
    return 0;
}

// Length of the line boundary at `pos` (CR LF counts as one), or 0.
std::size_t boundary_len(std::string_view s, std::size_t pos) {
    const unsigned char b = byte_at(s, pos);
    if (b < 0x80) {
        if (b == '\r') {
            return byte_at(s, pos + 1) == '\n' ? 2 : 1;
        }
        return (b == '\n' || b == 0x0B || b == 0x0C || (b >= 0x1C && b <= 0x1E)) ? 1 : 0;
    }
    if (b == 0xC2) {
        return byte_at(s, pos + 1) == 0x85 ? 2 : 0;
    }
    if (b == 0xE2 && byte_at(s, pos + 1) == 0x80) {
        const unsigned char b2 = byte_at(s, pos + 2);
        return (b2 == 0xA8 || b2 == 0xA9) ? 3 : 0;
    }
    return 0;
}

// Start of the character that ends at `end` (exclusive), judged by stepping
// back over continuation bytes.
std::size_t previous_start(std::string_view s, std::size_t end) {
    std::size_t start = end - 1;
    int steps = 0;
    while (start > 0 && steps < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
        --start;
        ++steps;
    }
    return start;
}

template <bool KeepEnds>
std::vector<std::string_view> split_lines_impl(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        // Bytes that can never begin a boundary are skipped without a call.
        if ((b > 0x1E && b < 0xC2) || (b > 0xC2 && b != 0xE2) || (b > 0x0D && b < 0x1C) || b < 0x0A) {
            ++pos;
            continue;
        }
        const std::size_t len = boundary_len(text, pos);
        if (len == 0) {
            ++pos;
            continue;
        }
        lines.push_back(text.substr(start, (KeepEnds ? pos + len : pos) - start));
        pos += len;
        start = pos;
    }
    if (start < n) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

int hex_digit_count(char32_t c) {
    if (c < 0x100) return 2;
    if (c < 0x10000) return 4;
    return 8;
}

void append_hex(std::string& out, std::uint32_t value, int digits) {
    static constexpr char HEX[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += HEX[(value >> shift) & 0xF];
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

char32_t decode_utf8(std::string_view s, std::size_t& pos) {
    const unsigned char b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    auto invalid = [&]() {
        ++pos;
        return static_cast<char32_t>(INVALID_BYTE_BASE + b0);
    };
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        c = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        c = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return invalid();
    }
    if (pos + static_cast<std::size_t>(extra) >= s.size()) {
        return invalid();
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
        if ((b & 0xC0) != 0x80) {
            return invalid();
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return invalid();
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return c;
}

std::size_t white_space_at(std::string_view text, std::size_t pos) { return white_space_len(text, pos); }

std::size_t line_boundary_at(std::string_view text, std::size_t pos) { return boundary_len(text, pos); }

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_line_boundary(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string_view lstrip(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t len = white_space_len(text, pos);
        if (len == 0) break;
        pos += len;
    }
    return text.substr(pos);
}

std::string_view rstrip(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = previous_start(text, end);
        if (white_space_len(text, start) != end - start) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view strip(std::string_view text) { return rstrip(lstrip(text)); }

std::string_view strip_leading_bom(std::string_view text) {
    static constexpr std::string_view BOM = "\xEF\xBB\xBF";
    while (text.starts_with(BOM)) {
        text.remove_prefix(BOM.size());
    }
    return text;
}

std::vector<std::string_view> split_lines(std::string_view text) { return split_lines_impl<false>(text); }

std::vector<std::string_view> split_lines_keep_ends(std::string_view text) {
    return split_lines_impl<true>(text);
}

std::vector<std::string_view> split_white_space(std::string_view text, std::size_t max_split) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (true) {
        while (pos < n) {
            const std::size_t len = white_space_len(text, pos);
            if (len == 0) break;
            pos += len;
        }
        if (pos >= n) break;
        if (words.size() == max_split) {
            words.push_back(text.substr(pos));
            break;
        }
        const std::size_t start = pos;
        while (pos < n && white_space_len(text, pos) == 0) {
            ++pos;
        }
        words.push_back(text.substr(start, pos - start));
    }
    return words;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool istarts_with_ascii(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && iequals_ascii(text.substr(0, prefix.size()), prefix);
}

bool iends_with_ascii(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && iequals_ascii(text.substr(text.size() - suffix.size()), suffix);
}

std::string windows_normpath(std::string_view path) {
    if (path.starts_with("\\\\.\\") || path.starts_with("\\\\?\\")) {
        return std::string(path);
    }
    std::string p(path);
    std::replace(p.begin(), p.end(), '/', '\\');

    // Drive: "X:" (X any one character) or a UNC share "\\server\share",
    // also in its literal form "\\?\UNC\server\share".
    std::size_t drive_len = 0;
    if (p.size() >= 2) {
        if (p[0] == '\\' && p[1] == '\\') {
            const std::size_t start = istarts_with_ascii(p, "\\\\?\\UNC\\") ? 8 : 2;
            const std::size_t index = p.find('\\', start);
            if (index == std::string::npos) {
                drive_len = p.size();
            } else {
                const std::size_t index2 = p.find('\\', index + 1);
                drive_len = index2 == std::string::npos ? p.size() : index2;
            }
        } else {
            std::size_t first_end = 0;
            decode_utf8(p, first_end);
            if (first_end < p.size() && p[first_end] == ':') {
                drive_len = first_end + 1;
            }
        }
    }
    std::string prefix = p.substr(0, drive_len);
    std::string_view rest = std::string_view(p).substr(drive_len);
    if (rest.starts_with('\\')) {
        prefix += '\\';
        while (rest.starts_with('\\')) rest.remove_prefix(1);
    }
    const bool rooted = !prefix.empty() && prefix.back() == '\\';

    std::vector<std::string_view> comps;
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t next = rest.find('\\', pos);
        if (next == std::string_view::npos) next = rest.size();
        const std::string_view comp = rest.substr(pos, next - pos);
        pos = next + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (!comps.empty() && comps.back() != "..") {
                comps.pop_back();
                continue;
            }
            if (comps.empty() && rooted) continue;
        }
        comps.push_back(comp);
    }
    if (prefix.empty() && comps.empty()) {
        return ".";
    }
    std::string out = prefix;
    for (std::size_t i = 0; i < comps.size(); ++i) {
        if (i > 0) out += '\\';
        out += comps[i];
    }
    return out;
}

bool is_printable(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return true;
    if (c > 0x10FFFF) return false;
    const auto* end = std::end(NON_PRINTABLE);
    const auto* it = std::upper_bound(std::begin(NON_PRINTABLE), end, c,
                                      [](char32_t v, const CodeRange& r) { return v < r.first; });
    if (it == std::begin(NON_PRINTABLE)) return true;
    --it;
    return c > it->last;
}

std::string quoted_literal(std::string_view value) {
    const bool has_single = value.find('\'') != std::string_view::npos;
    const bool has_double = value.find('"') != std::string_view::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out;
    out.reserve(value.size() + 2);
    out += quote;
    std::size_t pos = 0;
    while (pos < value.size()) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(value, pos);
        if (c >= INVALID_BYTE_BASE) {
            out += "\\x";
            append_hex(out, static_cast<std::uint32_t>(c - INVALID_BYTE_BASE), 2);
        } else if (c == static_cast<char32_t>(quote) || c == U'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (!is_printable(c)) {
            const int digits = hex_digit_count(c);
            out += '\\';
            out += digits == 2 ? 'x' : (digits == 4 ? 'u' : 'U');
            append_hex(out, static_cast<std::uint32_t>(c), digits);
        } else {
            out.append(value.substr(start, pos - start));
        }
    }
    out += quote;
    return out;
}

bool is_float(std::string_view text) {
    std::string_view s = strip(text);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        s.remove_prefix(1);
    }
    if (iequals_ascii(s, "inf") || iequals_ascii(s, "infinity") || iequals_ascii(s, "nan")) {
        return true;
    }
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t exp_start = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        if (i == exp_start) return false;
    }
    return i == s.size();
}

}  // namespace mapstead::text
