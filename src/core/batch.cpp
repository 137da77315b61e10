/*
 * Turns a Windows batch script of GMT commands into a list of CommandSpec steps, refusing any line
 * it cannot map exactly. logical_lines joins caret continuations, tokenize splits each line into
 * words and operators and rejects expansions, substitutions and shell operators, and read_line
 * splits off redirections and an optional "echo text |" pipe before checking that the first word
 * is echo or a known module. A ReadState carries across all lines of one script, collecting
 * commands with their source line numbers and warnings, plus a modern flag that, once set, picks
 * the modern engine for the whole script. check_batch_lines runs the same reading with check_only
 * set, so only the refusals, thrown as BatchParseError with a "Line N: " prefix, come out.
 */
#include "core/batch.hpp"

#include <algorithm>

#include "core/batch_check.hpp"
#include "core/dependencies.hpp"
#include "core/modern_vocabulary.hpp"
#include "core/text.hpp"

namespace mapstead {
namespace detail {
namespace {

// Expansion by batch variables: %name%, %~..., %*, %1 and !name!. A lone
// sign and "%%" are allowed. Quoting does not protect against expansion in
// cmd.exe, so quoted parts are checked too.
bool has_expansion(std::string_view line, char sign, bool with_modifiers) {
    // Each occurrence of `sign` is tried in turn. For "%x%" the scan stops at the second sign and
    // returns true; for "50% of 3%" the first scan breaks at the blank, and the last sign has
    // nothing after it.
    std::size_t pos = line.find(sign);
    while (pos != std::string_view::npos) {
        const std::size_t after = pos + 1;
        // A sign in the last position cannot open anything, and no later sign exists, so the whole
        // line is clear.
        if (after >= line.size()) return false;
        const char next = line[after];
        // Only the '%' call passes with_modifiers: %~, %* and %0 to %9 expand without any closing
        // sign.
        if (with_modifiers && (next == '~' || next == '*' || (next >= '0' && next <= '9'))) {
            return true;
        }
        // Look for the closing sign with at least one non-blank character
        // and no white space in between.
        std::size_t i = after;
        while (i < line.size() && line[i] != sign) {
            const std::size_t space = text::white_space_at(line, i);
            if (space != 0) break;
            ++i;
        }
        // Requiring i > after keeps "%%" from counting, since two adjacent signs enclose nothing.
        if (i < line.size() && line[i] == sign && i > after) return true;
        // Not an expansion from this sign; the next candidate is the next
        // sign (which may itself open an expansion).
        pos = line.find(sign, after);
    }
    return false;
}

// White space at `pos`: ASCII without a call, the rest as text::white_space_at.
// The tokenizer asks this of every character of every line.
std::size_t white_space_at(std::string_view line, std::size_t pos) {
    const auto b = static_cast<unsigned char>(line[pos]);
    // Tab through carriage return and 0x1C to 0x20 are one-byte white space here; every byte from
    // 0x80 up goes to text::white_space_at, which may report a longer sequence.
    if (b < 0x80) return ((b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20)) ? 1 : 0;
    return text::white_space_at(line, pos);
}

// An ASCII character that neither ends a word nor is one of the tokenizer's
// own: it only adds to the word being read.
bool is_plain_ascii(char c) {
    const auto b = static_cast<unsigned char>(c);
    // Control bytes, space and every non-ASCII byte stop the fast run in tokenize, so the main
    // loop can test them for white space one at a time.
    if (b >= 0x80 || b <= 0x20) return false;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '|':
        case '&':
        case ';':
        case '^':
            return false;
        default:
            return true;
    }
}

// A lower-case letter first, then lower-case letters, digits or '_': "psxy" passes, while "2kml",
// "ps-xy" and "" fail.
bool is_module_name(std::string_view name) {
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// "[+-]digits[.digits]": how a GMT 4 text record writes its numeric columns.
bool is_plain_decimal(std::string_view field) {
    // "-12.5" and "7" pass; "3.", ".5", "+" and "1e3" fail because each part needs at least one
    // digit and nothing may follow.
    std::size_t i = 0;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
    const std::size_t int_start = i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
    if (i == int_start) return false;
    if (i < field.size() && field[i] == '.') {
        const std::size_t frac_start = ++i;
        while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
        if (i == frac_start) return false;
    }
    return i == field.size();
}

bool is_ignored(std::string_view line) {
    // Runs on the stripped line, so "::" and "#" comments must start the line, and an empty line
    // yields no command.
    if (line.empty() || line.starts_with("::") || line.starts_with('#')) return true;
    std::string_view rest = line;
    if (rest.starts_with('@')) rest.remove_prefix(1);
    if (text::istarts_with_ascii(rest, "rem")) {
        // "rem" must end the line or be followed by white space, so "remark" is not treated as a
        // comment.
        if (rest.size() == 3 || text::white_space_at(rest, 3) != 0) return true;
    }
    if (text::istarts_with_ascii(rest, "echo")) {
        std::size_t i = 4;
        const std::size_t space_start = i;
        while (i < rest.size()) {
            const std::size_t len = text::white_space_at(rest, i);
            if (len == 0) break;
            i += len;
        }
        // At least one blank must separate echo from off, and "off" must be all that remains, so
        // "echooff" and "echo off x" are not ignored.
        if (i > space_start && text::iequals_ascii(rest.substr(i), "off")) return true;
    }
    return false;
}

// Joins words[first..] with single spaces and ends the text with a newline: {"echo","1","2"} from
// 1 gives "1 2\n", and a first past the end gives just "\n".
std::string join_words(const std::vector<std::string>& words, std::size_t first) {
    std::string joined;
    for (std::size_t i = first; i < words.size(); ++i) {
        if (i > first) joined += ' ';
        joined += words[i];
    }
    joined += '\n';
    return joined;
}

bool starts_with_any(const std::string& arg, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return arg.starts_with(p); });
}

// Redirections over tokens[first, size): moves the plain words out.
Redirects take_redirects(std::vector<Token>& tokens, std::size_t first, int number) {
    // Every operator must be followed by a non-empty plain word, which becomes the path; "<" fills
    // stdin_path and any other operator fills stdout_path, with ">>" setting append.
    Redirects out;
    // std::min keeps the subtraction from wrapping when `first` is past the end.
    out.words.reserve(tokens.size() - std::min(first, tokens.size()));
    bool has_input = false;
    bool has_output = false;
    for (std::size_t i = first; i < tokens.size(); ++i) {
        Token& token = tokens[i];
        if (!token.op) {
            // Values are moved out, leaving the caller's tokens emptied, which is why the public
            // redirects() works on a copy.
            out.words.push_back(std::move(token.value));
            continue;
        }
        const std::string& op = token.value;
        if (i + 1 >= tokens.size() || tokens[i + 1].op || tokens[i + 1].value.empty()) {
            throw error(number, "Missing file path after " + op + ".");
        }
        std::string& path = tokens[i + 1].value;
        if (op == "<") {
            if (has_input) throw error(number, "Multiple input redirections are not supported.");
            has_input = true;
            out.stdin_path = std::move(path);
        } else {
            if (has_output) throw error(number, "Multiple output redirections are not supported.");
            has_output = true;
            out.stdout_path = std::move(path);
            out.append = op == ">>";
        }
        // Skips the path token just consumed.
        ++i;
    }
    return out;
}

// One instance spans all lines of a script: result accumulates, and modern is set by any line and
// never cleared.
struct ReadState {
    BatchImport result;
    bool modern = false;
    // Only whether the lines are refused: nothing is built for a line that
    // passes the checks.
    bool check_only = false;
};

void read_line(ReadState& state, std::string_view logical, int number, const ModuleSet& modules) {
    std::string_view line = text::strip(logical);
    if (is_ignored(line)) return;

    std::string repaired;
    // Drops each backslash that directly precedes an underscore, so "grd\_file" becomes
    // "grd_file"; `repaired` is declared outside the branch because `line` then views it.
    if (line.find("\\_") != std::string_view::npos) {
        repaired.reserve(line.size());
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '_') continue;
            repaired += line[i];
        }
        line = repaired;
        state.result.warnings.push_back("Line " + std::to_string(number) +
                                        ": normalized Markdown-escaped underscores (\\_) to underscores.");
    }

    std::vector<Token> tokens = tokenize(line, number);

    // Echo pipe: "echo words | command".
    std::optional<std::string> piped;
    std::size_t rest = 0;
    std::size_t pipes = 0;
    std::size_t pipe_at = 0;
    // Counts every pipe but keeps only the first position; more than one is refused below.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].op && tokens[i].value == "|") {
            if (pipes++ == 0) pipe_at = i;
        }
    }
    if (pipes > 0) {
        // tokens cannot be empty here because a pipe was found; the first token must be echo and a
        // command must follow the pipe.
        if (pipes != 1 || !text::iequals_ascii(tokens.front().value, "echo") ||
            pipe_at + 1 == tokens.size()) {
            throw error(number, "Only 'echo text | GMT-command' pipes are supported.");
        }
        std::string text;
        // The words between echo and the pipe, joined by single spaces and ended by a newline,
        // become the command's stdin text; blanks inside quotes survive because the tokenizer kept
        // them in one word.
        for (std::size_t i = 1; i < pipe_at; ++i) {
            if (tokens[i].op) {
                throw error(number, "Echo data cannot contain an additional redirection or pipe.");
            }
            if (i > 1) text += ' ';
            text += tokens[i].value;
        }
        text += '\n';
        piped = std::move(text);
        rest = pipe_at + 1;
    }

    // With a pipe, redirections are looked for only after it; without one, rest stays 0 and the
    // whole line is searched.
    Redirects redirected = take_redirects(tokens, rest, number);
    std::vector<std::string>& words = redirected.words;
    if (words.empty()) throw error(number, "Missing GMT command.");

    if (text::iequals_ascii(words.front(), "echo")) {
        // A standalone echo is only accepted as a file writer, e.g. "echo 1 2 > a.txt" becomes a
        // write step with text "1 2\n"; echo after a pipe is refused here too.
        if (redirected.stdout_path.empty() || !redirected.stdin_path.empty() || piped) {
            throw error(number, "Use echo only to write a file or provide GMT input through a pipe.");
        }
        if (state.check_only) return;
        CommandSpec step;
        step.module = WRITE_TEXT_MODULE;
        step.stdout_path = std::move(redirected.stdout_path);
        step.append = redirected.append;
        step.stdin_text = join_words(words, 1);
        state.result.commands.push_back(std::move(step));
        state.result.command_lines.push_back(number);
        return;
    }

    std::size_t first = 0;
    // A leading gmt marks the script as modern and shifts the module to the second word.
    if (text::iequals_ascii(words.front(), "gmt") || text::iequals_ascii(words.front(), "gmt.exe")) {
        state.modern = true;
        first = 1;
        if (words.size() == 1) throw error(number, "Missing module after gmt.");
    }
    const std::string& written = words[first];
    std::string module = text::ascii_lower(written);
    // "psxy.exe" looks up as "psxy", while `written` keeps the spelling for the error message.
    if (module.ends_with(".exe")) module.resize(module.size() - 4);
    // After "gmt" the GMT 5/6 names and session commands are accepted too;
    // without it a word like "set" is the batch command and stays refused.
    const bool known = modules.contains(module) || (first == 1 && modern_module(module) != nullptr);
    if (!is_module_name(module) || !known) {
        // With the prefix the message shows both words, e.g. "gmt set".
        const std::string shown = first == 1 ? words.front() + " " + written : written;
        throw error(number, "Unsupported command " + text::quoted_literal(shown) +
                                "; only recognized GMT modules and echo are accepted.");
    }
    if (!redirected.stdin_path.empty() && piped) {
        throw error(number, "A command cannot read from both an echo pipe and an input file.");
    }
    // Nothing below refuses a line.
    if (state.check_only) return;

    CommandSpec spec;
    spec.module = std::move(module);
    // Arguments are the words after the module word, moved rather than copied.
    spec.args.assign(std::make_move_iterator(words.begin() + static_cast<std::ptrdiff_t>(first) + 1),
                     std::make_move_iterator(words.end()));
    spec.stdin_path = std::move(redirected.stdin_path);
    spec.stdout_path = std::move(redirected.stdout_path);
    spec.append = redirected.append;
    spec.stdin_text = std::move(piped);

    const bool pstext = spec.module == "pstext";
    bool modern_format = false;
    // Without a gmt prefix yet, modern usage is inferred from psconvert or from any argument
    // starting with one of these prefixes; once modern is set the scan is skipped.
    if (!state.modern) {
        modern_format = spec.module == "psconvert";
        for (const std::string& arg : spec.args) {
            if (starts_with_any(arg, {"-Bx", "-By", "--FONT_", "--MAP_", "-Dj"})) {
                modern_format = true;
                break;
            }
        }
    }
    const bool text_format = pstext && std::any_of(spec.args.begin(), spec.args.end(),
                                                   [](const std::string& a) { return a.starts_with("-F+"); });
    if (modern_format || text_format) state.modern = true;

    // Heuristic: seven or more fields of piped text whose first six are plain decimals, such as "1
    // 2 12 0 1 6 Hello", look like legacy pstext columns mixed with -F+ formatting.
    if (text_format && spec.stdin_text && !spec.stdin_text->empty()) {
        const auto fields = text::split_white_space(*spec.stdin_text);
        if (fields.size() >= 7 && std::all_of(fields.begin(), fields.begin() + 6, is_plain_decimal)) {
            state.result.warnings.push_back(
                "Line " + std::to_string(number) +
                ": pstext combines legacy size/angle/font/justify columns with modern -F "
                "formatting. Those extra columns may print as label text; review the label "
                "before running.");
        }
    }
    // command_lines stays parallel to commands, one source line number per step.
    state.result.commands.push_back(std::move(spec));
    state.result.command_lines.push_back(number);
}

BatchImport read_script(std::string_view text, const ModuleSet& modules) {
    ReadState state;
    const std::vector<LogicalLine> lines = logical_lines(text);
    // One command per logical line is an upper bound, since ignored lines add nothing.
    state.result.commands.reserve(lines.size());
    for (const LogicalLine& line : lines) {
        read_line(state, line.text, line.number, modules);
    }
    if (state.result.commands.empty()) {
        throw BatchParseError("The script contains no supported GMT commands.");
    }
    state.result.required_files = required_files(state.result.commands);
    state.result.suggested_engine = state.modern ? RuntimeFamily::modern : RuntimeFamily::classic;
    // state.result is a member, so an explicit move avoids a copy on return.
    return std::move(state.result);
}

}  // namespace

BatchParseError error(int line, std::string_view message) {
    return BatchParseError("Line " + std::to_string(line) + ": " + std::string(message));
}

// Physical line numbers are kept so errors point into the source: a joined line carries the number
// of its first physical line.
std::vector<LogicalLine> logical_lines(std::string_view text) {
    const std::vector<std::string_view> physical_lines = text::split_lines(text::strip_leading_bom(text));
    std::vector<LogicalLine> lines;
    lines.reserve(physical_lines.size());
    std::string pending;
    bool has_pending = false;
    int start = 0;
    int number = 0;
    for (const std::string_view physical : physical_lines) {
        ++number;
        if (!has_pending) start = number;
        const std::string_view trimmed = text::rstrip(physical);
        // "psxy a ^" followed by "-R0/1" becomes "psxy a  -R0/1": the caret is cut, a space is
        // added, and the next line's leading blanks are kept.
        if (trimmed.ends_with('^')) {
            pending.append(trimmed.substr(0, trimmed.size() - 1));
            pending += ' ';
            has_pending = true;
            continue;
        }
        if (has_pending) {
            pending.append(trimmed);
            lines.push_back({start, std::move(pending)});
            pending.clear();
            has_pending = false;
        } else {
            // Empty lines are kept as logical lines; read_line ignores them.
            lines.push_back({start, std::string(trimmed)});
        }
    }
    if (has_pending) {
        throw error(start, "The script ends with an unfinished caret continuation.");
    }
    return lines;
}

std::vector<Token> tokenize(std::string_view line, int number) {
    // These whole-line checks run before scanning, so they apply inside quotes as well.
    if (line.find('\0') != std::string_view::npos) {
        throw error(number, "NUL characters are not supported.");
    }
    if (has_expansion(line, '%', true) || has_expansion(line, '!', false)) {
        throw error(number, "Batch variable expansion is unsupported; use literal values and paths.");
    }
    if (line.find("$(") != std::string_view::npos || line.find('`') != std::string_view::npos) {
        throw error(number, "Shell substitutions are not supported.");
    }
    std::vector<Token> tokens;
    // Room for the words of an ordinary command, so the list grows once.
    tokens.reserve(16);
    std::string word;
    bool started = false;
    bool quoted = false;
    // A word is emitted only once started, and a quote sets started, so "" yields an empty word
    // that take_redirects refuses as a path.
    auto end_word = [&]() {
        if (started) {
            tokens.push_back({std::move(word), false});
            word.clear();
            started = false;
        }
    };
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = line[i];
        // Quotes toggle but do not end a word: a"b c"d becomes the single word "ab cd".
        if (c == '"') {
            quoted = !quoted;
            started = true;
            ++i;
            continue;
        }
        // Inside quotes every character, including operators and the caret, is literal.
        if (quoted) {
            word += c;
            ++i;
            continue;
        }
        switch (c) {
            case '<':
            case '|':
                end_word();
                tokens.push_back({std::string(1, c), true});
                ++i;
                continue;
            case '>':
                end_word();
                if (i + 1 < n && line[i + 1] == '>') {
                    tokens.push_back({">>", true});
                    i += 2;
                } else {
                    tokens.push_back({">", true});
                    ++i;
                }
                continue;
            case '&':
            case ';':
                // Doubled forms such as "&&" are refused by their first character.
                throw error(number, "Shell operator " + text::quoted_literal(std::string_view(&c, 1)) +
                                        " is not supported; put each GMT command on its own line.");
            case '^':
                // Trailing carets were already removed by logical_lines, so any caret reaching
                // here is inside the line.
                throw error(number, "Only a trailing caret used for line continuation is supported.");
            default:
                break;
        }
        const std::size_t space = white_space_at(line, i);
        if (space != 0) {
            end_word();
            i += space;
            continue;
        }
        // The plain characters up to the next special one or blank, at once.
        std::size_t end = i + 1;
        while (end < n && is_plain_ascii(line[end])) ++end;
        word.append(line.substr(i, end - i));
        started = true;
        i = end;
    }
    if (quoted) throw error(number, "An opening double quote has no closing quote.");
    end_word();
    return tokens;
}

// Copies the tokens because take_redirects moves their values out; the scan starts at the first
// token.
Redirects redirects(const std::vector<Token>& tokens, int number) {
    std::vector<Token> copy = tokens;
    return take_redirects(copy, 0, number);
}

}  // namespace detail

BatchImport parse_batch(std::string_view text, const Catalog& catalog) {
    // The catalog's names are lower-cased already.
    return detail::read_script(text, catalog.modules());
}

BatchImport parse_batch(std::string_view text, const std::filesystem::path& catalog_path) {
    return detail::read_script(text, allowed_modules(catalog_path));
}

namespace {

// Whether `text` holds a line boundary, by the rule split_lines uses.
bool has_line_boundary(std::string_view text) {
    // The filter skips every byte except 0x0A to 0x0D, 0x1C to 0x1E, 0xC2 and 0xE2, and only those
    // are passed to text::line_boundary_at for confirmation.
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const auto b = static_cast<unsigned char>(text[pos]);
        // The bytes that can begin a boundary, as in split_lines.
        if ((b > 0x1E && b < 0xC2) || (b > 0xC2 && b != 0xE2) || (b > 0x0D && b < 0x1C) || b < 0x0A) continue;
        if (text::line_boundary_at(text, pos) != 0) return true;
    }
    return false;
}

}  // namespace

void check_batch_lines(std::string_view text, const ModuleSet& lower_case_modules) {
    // One line that ends no continuation, the editor's question for every
    // line it shows: read as logical_lines would give it, without copying.
    const std::string_view single = text::rstrip(text::strip_leading_bom(text));
    if (!single.ends_with('^') && !has_line_boundary(text)) {
        detail::ReadState state;
        state.check_only = true;
        detail::read_line(state, single, 1, lower_case_modules);
        return;
    }
    // A fresh check-only state per line; the first refused line throws and stops the check, and
    // nothing is returned on success.
    for (const detail::LogicalLine& line : detail::logical_lines(text)) {
        detail::ReadState state;
        state.check_only = true;
        detail::read_line(state, line.text, line.number, lower_case_modules);
    }
}

BatchImport parse_batch(std::string_view text, const ModuleSet& allowed) {
    // read_line lower-cases the script's word before lookup, so a set holding upper-case names is
    // lowered first, e.g. {"PsXY"} becomes {"psxy"}; an all-lower set is used without a copy.
    const bool lower = std::all_of(allowed.begin(), allowed.end(), [](const std::string& name) {
        return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    });
    if (lower) return detail::read_script(text, allowed);
    ModuleSet lowered;
    for (const std::string& name : allowed) lowered.insert(text::ascii_lower(name));
    return detail::read_script(text, lowered);
}

}  // namespace mapstead
