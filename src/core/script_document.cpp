#include "core/script_document.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "core/batch.hpp"
#include "core/text.hpp"

namespace mapstead::detail {
namespace {

constexpr const char* UNSAFE_WORD =
    "This command contains quotes or multiline values that need editing directly in Map script.";
constexpr const char* UNSAFE_ECHO =
    "Edit this echo record directly in Map script; its special characters cannot be safely rewritten.";

using text::starts_with;

using text::ascii_lower;

bool contains_white_space(std::string_view word) {
    for (std::size_t pos = 0; pos < word.size();) {
        if (text::is_white_space(text::decode_utf8(word, pos))) return true;
    }
    return false;
}

bool starts_with_white_space(std::string_view word) {
    std::size_t pos = 0;
    return !word.empty() && text::is_white_space(text::decode_utf8(word, pos));
}

// The reader's rule for lines it skips: blank, "#" or "::" comments, "rem"
// remarks (optionally "@rem") and "echo off".
bool ignored_line(std::string_view stripped) {
    if (stripped.empty() || starts_with(stripped, "#") || starts_with(stripped, "::")) return true;
    std::string_view rest = stripped;
    if (starts_with(rest, "@")) rest.remove_prefix(1);
    if (text::istarts_with_ascii(rest, "rem") &&
        (rest.size() == 3 || starts_with_white_space(rest.substr(3)))) {
        return true;
    }
    if (text::istarts_with_ascii(rest, "echo") && starts_with_white_space(rest.substr(4))) {
        return text::iequals_ascii(text::lstrip(rest.substr(4)), "off");
    }
    return false;
}

// A dash and one ASCII letter that takes the next word as its value.
bool value_taking_flag(std::string_view word) {
    return word.size() == 2 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1])) &&
           !VALUELESS.contains(word);
}

// The logical line the reader sees for a run of physical lines: each line
// without its trailing white space, a continuation caret dropped and joined
// to the next by one space.
std::string logical_text(const std::vector<std::string_view>& physical) {
    std::string joined;
    for (std::string_view line : physical) {
        std::string_view trimmed = text::rstrip(line);
        if (!trimmed.empty() && trimmed.back() == '^') {
            joined.append(trimmed.substr(0, trimmed.size() - 1));
            joined.push_back(' ');
        } else {
            joined.append(trimmed);
        }
    }
    return joined;
}

// Whether the command of a line is called through the "gmt" program, decided
// on the reader's own words: its first word after any echo pipe and with the
// redirections taken out is "gmt" or "gmt.exe" in any case, quoted or not.
// The line has been read without error, so its words can be taken again.
bool calls_gmt(std::string_view stripped) {
    // The reader undoes "\_" before it splits the line into words.
    std::string line;
    line.reserve(stripped.size());
    for (std::size_t i = 0; i < stripped.size(); ++i) {
        if (stripped[i] == '\\' && i + 1 < stripped.size() && stripped[i + 1] == '_') continue;
        line.push_back(stripped[i]);
    }
    std::vector<Token> tokens;
    try {
        tokens = tokenize(line, 0);
    } catch (const BatchParseError&) {
        return false;
    }
    std::size_t first = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].op && tokens[i].value == "|") {
            first = i + 1;
            break;
        }
    }
    std::vector<Token> command(tokens.begin() + static_cast<std::ptrdiff_t>(first), tokens.end());
    std::vector<std::string> words;
    try {
        words = redirects(command, 0).words;
    } catch (const BatchParseError&) {
        return false;
    }
    return !words.empty() &&
           (text::iequals_ascii(words.front(), "gmt") || text::iequals_ascii(words.front(), "gmt.exe"));
}

void check_echo_text(std::string_view data) {
    for (char c : data) {
        if (c == '"' || c == '\r' || c == '\n' || c == '\0' || c == '&' || c == '<' || c == '>' || c == '|' ||
            c == '^') {
            throw ToolApplicationError(UNSAFE_ECHO);
        }
    }
    // The reader joins echo words with single spaces, so any other spacing
    // (tabs, runs of spaces, spaces at either end) would silently change the
    // data the step sends; such a record is left for the user to edit.
    std::string rejoined;
    for (std::string_view word : text::split_white_space(data)) {
        if (!rejoined.empty()) rejoined.push_back(' ');
        rejoined.append(word);
    }
    if (rejoined != data) throw ToolApplicationError(UNSAFE_ECHO);
}

// The reader drops a backslash that stands right before an underscore (it
// undoes Markdown's "\_" escape), inside quotes too. Writing one more
// backslash before each such underscore makes the reader give back exactly
// the text written: "a\_b" is written "a\\_b".
std::string protect_underscores(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i > 0 && text[i - 1] == '\\') out.push_back('\\');
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

// ---- Rendering ----

void check_writable(std::string_view word) {
    for (char c : word) {
        if (c == '"' || c == '\r' || c == '\n' || c == '\0') throw ToolApplicationError(UNSAFE_WORD);
    }
}

std::string quote(std::string_view word) {
    check_writable(word);
    bool needs_quotes =
        word.empty() || contains_white_space(word) || word.find_first_of("<>|&;^") != std::string_view::npos;
    std::string written = protect_underscores(word);
    if (!needs_quotes) return written;
    return '"' + written + '"';
}

std::string render(const CommandSpec& record, bool modern, std::string_view newline) {
    std::string line;
    if (record.is_text_step()) {
        // A text step is an echo written to a file; render it as one so that
        // the reader gives the same record back.
        std::string data = record.stdin_text.value_or("");
        while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.pop_back();
        check_echo_text(data);
        line = "echo";
        if (!data.empty()) line += " " + protect_underscores(data);
        line += record.append ? " >> " : " > ";
        line += quote(record.stdout_path);
        line.append(newline);
        return line;
    }
    std::string words;
    if (modern) words = "gmt ";
    words += quote(record.module);
    for (const std::string& arg : record.args) {
        words.push_back(' ');
        words += quote(arg);
    }
    if (record.stdin_text) {
        std::string data = *record.stdin_text;
        while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.pop_back();
        check_echo_text(data);
        line = "echo " + protect_underscores(data) + " | ";
    }
    line += words;
    if (!record.stdin_path.empty()) line += " < " + quote(record.stdin_path);
    if (!record.stdout_path.empty()) {
        line += record.append ? " >> " : " > ";
        line += quote(record.stdout_path);
    }
    line.append(newline);
    return line;
}

void replace_line(Line& line, const CommandSpec& record, std::string_view newline) {
    if (line.spec && *line.spec == record) return;
    // Render first: a refused record leaves the line as it was.
    std::string raw = render(record, line.modern, newline);
    line.raw = std::move(raw);
    line.spec = record;
}

Line new_line(const CommandSpec& record, bool modern, std::string_view newline) {
    return Line{render(record, modern, newline), record, modern};
}

// ---- Documents ----

std::string document_newline(std::string_view script) {
    return script.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

std::vector<CommandSpec> commands(const Document& lines) {
    std::vector<CommandSpec> out;
    for (const Line& line : lines) {
        if (line.spec) out.push_back(*line.spec);
    }
    return out;
}

std::string join(const Document& lines) {
    std::size_t size = 0;
    for (const Line& line : lines) size += line.raw.size();
    std::string out;
    out.reserve(size);
    for (const Line& line : lines) out += line.raw;
    return out;
}

namespace {

constexpr const char* UNREADABLE = "Fix the Map script before applying a tool: ";

ReadDocument split_document(std::string_view script, BatchImport whole);

}  // namespace

ReadDocument document(std::string_view script, const Catalog& catalog) {
    try {
        return split_document(script, parse_batch(script, catalog));
    } catch (const BatchParseError& error) {
        throw ToolApplicationError(std::string(UNREADABLE) + error.what());
    }
}

ReadDocument document(std::string_view script, const ModuleSet& allowed_modules) {
    try {
        return split_document(script, parse_batch(script, allowed_modules));
    } catch (const BatchParseError& error) {
        throw ToolApplicationError(std::string(UNREADABLE) + error.what());
    }
}

namespace {

ReadDocument split_document(std::string_view script, BatchImport whole) {
    ReadDocument result;
    result.batch = std::move(whole);
    // Each command line is read alone with the modules of the whole read, so
    // the catalog is read once per document.
    ModuleSet modules;
    for (const CommandSpec& spec : result.batch.commands) modules.insert(spec.module);

    std::string pending;
    std::vector<std::string_view> physical;
    auto finish = [&]() {
        std::string logical = logical_text(physical);
        std::string_view stripped = text::strip(text::strip_leading_bom(logical));
        Line line;
        line.raw = std::move(pending);
        if (!ignored_line(stripped)) {
            BatchImport single;
            try {
                single = parse_batch(line.raw, modules);
            } catch (const BatchParseError& error) {
                throw ToolApplicationError(std::string(UNREADABLE) + error.what());
            }
            if (single.commands.size() != 1) {
                throw ToolApplicationError(std::string(UNREADABLE) +
                                           "a line could not be read as one command.");
            }
            line.spec = std::move(single.commands.front());
            line.modern = calls_gmt(stripped);
        }
        result.lines.push_back(std::move(line));
        pending.clear();
        physical.clear();
    };
    for (std::string_view line : text::split_lines_keep_ends(script)) {
        pending.append(line);
        physical.push_back(line);
        std::string_view trimmed = text::rstrip(line);
        if (!trimmed.empty() && trimmed.back() == '^') continue;
        finish();
    }
    // The whole read has refused an unfinished continuation already; this
    // keeps the bytes should the rules ever disagree.
    if (!pending.empty()) finish();
    return result;
}

}  // namespace

// ---- Option operations ----

std::string key(std::string_view name) {
    std::string normalized = ascii_lower(text::windows_normpath(name));
    std::replace(normalized.begin(), normalized.end(), '/', '\\');
    return normalized;
}

std::optional<std::string> option(const std::vector<std::string>& words, std::string_view flag) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == flag) {
            if (i + 1 < words.size() && !starts_with(words[i + 1], "-")) return words[i + 1];
        } else if (starts_with(word, flag)) {
            return word.substr(flag.size());
        }
    }
    return std::nullopt;
}

bool has(const std::vector<std::string>& words, std::string_view flag) {
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& w) { return starts_with(w, flag); });
}

std::vector<std::size_t> positional_indexes(const CommandSpec& record) {
    std::vector<std::size_t> out;
    if (NO_POSITIONALS.contains(record.module)) return out;
    bool skip = false;
    for (std::size_t i = 0; i < record.args.size(); ++i) {
        const std::string& word = record.args[i];
        if (skip) {
            skip = false;
        } else if (starts_with(word, "-")) {
            skip = value_taking_flag(word);
        } else {
            out.push_back(i);
        }
    }
    return out;
}

std::string grid_input(const CommandSpec& record) {
    std::vector<std::size_t> indexes = positional_indexes(record);
    return indexes.empty() ? std::string() : record.args[indexes.front()];
}

std::vector<std::string> set_option(const std::vector<std::string>& words, std::string_view flag,
                                    std::string_view value) {
    if (option(words, flag) == value) return words;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == flag) {
            if (i + 1 < words.size() && !starts_with(words[i + 1], "-")) ++i;
            continue;
        }
        if (starts_with(word, flag)) continue;
        out.push_back(word);
    }
    out.push_back(std::string(flag) + std::string(value));
    return out;
}

std::vector<OptionGroup> groups(const CommandSpec& record) {
    std::vector<std::size_t> positional = positional_indexes(record);
    std::vector<OptionGroup> out;
    std::map<std::string, std::size_t> index_of;
    std::size_t next_positional = 0;
    const std::vector<std::string>& words = record.args;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (next_positional < positional.size() && positional[next_positional] == i) {
            ++next_positional;
            continue;
        }
        const std::string& word = words[i];
        std::string group_key = starts_with(word, "--")
                                    ? word.substr(0, word.find('='))
                                    : word.substr(0, std::min<std::size_t>(2, word.size()));
        std::vector<std::string> group{word};
        if (value_taking_flag(word) && i + 1 < words.size() && !starts_with(words[i + 1], "-")) {
            group.push_back(words[++i]);
            if (next_positional < positional.size() && positional[next_positional] == i) ++next_positional;
        }
        auto [it, inserted] = index_of.try_emplace(group_key, out.size());
        if (inserted) {
            out.push_back(OptionGroup{group_key, std::move(group)});
        } else {
            auto& existing = out[it->second].words;
            existing.insert(existing.end(), group.begin(), group.end());
        }
    }
    return out;
}

CommandSpec merge(const CommandSpec& existing, const std::optional<CommandSpec>& configured) {
    if (!configured) return existing;
    std::vector<OptionGroup> merged = groups(existing);
    std::vector<OptionGroup> entered = groups(*configured);
    for (const OptionGroup& group : entered) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const OptionGroup& g) { return g.key == group.key; });
        if (it != merged.end()) {
            it->words = group.words;
        } else {
            merged.push_back(group);
        }
    }
    std::vector<std::size_t> positional = positional_indexes(*configured);
    const CommandSpec& positional_source = positional.empty() ? existing : *configured;
    if (positional.empty()) positional = positional_indexes(existing);

    CommandSpec out;
    out.module = existing.module;
    for (std::size_t index : positional) out.args.push_back(positional_source.args[index]);
    for (const OptionGroup& group : merged)
        out.args.insert(out.args.end(), group.words.begin(), group.words.end());
    out.stdin_path = configured->stdin_path.empty() ? existing.stdin_path : configured->stdin_path;
    out.stdout_path = configured->stdout_path.empty() ? existing.stdout_path : configured->stdout_path;
    out.stdin_text = configured->stdin_text ? configured->stdin_text : existing.stdin_text;
    out.append = existing.append;
    return out;
}

}  // namespace mapstead::detail
