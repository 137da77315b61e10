#include "core/compatibility.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "core/text.hpp"

namespace mapstead {
namespace {

// GMT 4 justification codes and the two-letter codes of GMT 6 that replace
// them (vertical letter first).
std::optional<std::string_view> justification_letters(std::string_view code) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> TABLE{{
        {"1", "BL"},
        {"2", "BC"},
        {"3", "BR"},
        {"5", "ML"},
        {"6", "MC"},
        {"7", "MR"},
        {"9", "TL"},
        {"10", "TC"},
        {"11", "TR"},
    }};
    for (const auto& [key, letters] : TABLE) {
        if (key == code) return letters;
    }
    return std::nullopt;
}

using Row = std::vector<std::string_view>;

// The rows of a text in the seven-column layout, or nothing when any row
// is not in it.
std::optional<std::vector<Row>> legacy_rows(std::string_view stdin_text) {
    std::vector<Row> rows;
    for (const std::string_view line : text::split_lines(stdin_text)) {
        if (text::strip(line).empty()) continue;
        Row fields = text::split_white_space(line, 6);
        if (fields.size() != 7 || !justification_letters(fields[5])) return std::nullopt;
        if (!std::all_of(fields.begin(), fields.begin() + 5,
                         [](std::string_view f) { return text::is_float(f); })) {
            return std::nullopt;
        }
        rows.push_back(std::move(fields));
    }
    if (rows.empty()) return std::nullopt;
    return rows;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

std::optional<CommandSpec> repaired(const CommandSpec& spec) {
    if ((spec.module != "pstext" && spec.module != "text") || !spec.stdin_text || spec.stdin_text->empty()) {
        return std::nullopt;
    }
    const auto rows = legacy_rows(*spec.stdin_text);
    if (!rows) return std::nullopt;

    CommandSpec copy = spec;
    std::string body;
    const auto option = std::find_if(copy.args.begin(), copy.args.end(),
                                     [](const std::string& a) { return a.starts_with("-F"); });
    if (option != copy.args.end()) {
        // An -F that fixes font and justification already: the columns are
        // redundant and only the spelling of a centred justification changes.
        if (option->find("+f") == std::string::npos || option->find("+j") == std::string::npos) {
            return std::nullopt;
        }
        replace_all(*option, "+jcM", "+jMC");
        replace_all(*option, "+jCM", "+jMC");
        for (const Row& row : *rows) {
            body.append(row[0]).append(" ").append(row[1]).append(" ").append(row[6]) += '\n';
        }
    } else {
        // Keep every column, announced in the order of the modifiers.
        copy.args.emplace_back("-F+f+a+j");
        for (const Row& row : *rows) {
            body.append(row[0]).append(" ").append(row[1]).append(" ");
            body.append(row[2]).append("p,").append(row[4]).append(" ");
            body.append(row[3]).append(" ").append(*justification_letters(row[5])).append(" ");
            body.append(row[6]) += '\n';
        }
    }
    copy.stdin_text = std::move(body);
    return copy;
}

}  // namespace

std::pair<std::vector<CommandSpec>, std::vector<std::string>> normalize_legacy_text(
    const std::vector<CommandSpec>& commands) {
    std::pair<std::vector<CommandSpec>, std::vector<std::string>> result;
    result.first.reserve(commands.size());
    for (const CommandSpec& spec : commands) {
        if (auto fixed = repaired(spec)) {
            result.second.push_back(spec.module +
                                    ": converted legacy size/angle/font/justification columns to "
                                    "GMT 6 text input.");
            result.first.push_back(std::move(*fixed));
        } else {
            result.first.push_back(spec);
        }
    }
    return result;
}

}  // namespace mapstead
