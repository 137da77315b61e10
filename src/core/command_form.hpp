#pragma once
// The rules behind the command form of the sidebar's tools: how a list of
// argument tokens is spread over a command's option rows, how the form's
// multi-line fields become tokens, the tool count line, the six starting
// templates, the short sentences of a staged map tool, and the address of a
// command's online manual. The window only applies them to its widgets.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog.hpp"

namespace mapstead {

// Where each of a list of loaded tokens went: `values[i]` is the value of
// row i when the row took a token (ticked), `kept` the tokens that no free
// row claimed, in their order.
struct ArgumentPlacement {
    std::vector<std::optional<std::string>> values;
    std::vector<std::string> kept;
    friend bool operator==(const ArgumentPlacement&, const ArgumentPlacement&) = default;
};

// Each token goes to the free row whose flag is the longest prefix of it (the
// first row among equally long flags); a row takes one token at most, so a
// repeated option fills its row once and the repetitions are kept aside.
ArgumentPlacement place_arguments(const std::vector<std::string>& flags,
                                  const std::vector<std::string>& tokens);

// The tokens of a one-token-per-line field: every line with something in it,
// without its surrounding white space. Tokens are never split at spaces.
std::vector<std::string> field_tokens(std::string_view text);

// An option row's token: the flag immediately followed by the trimmed value.
std::string option_argument(std::string_view flag, std::string_view value);

// 1582 -> "1,582".
std::string group_thousands(std::size_t number);

// "118 tools · 1,582 option entries": the entry count is never grouped.
std::string tool_count_line(std::size_t entries, std::size_t option_entries);

struct CommandTemplate {
    std::string_view name;
    std::string_view module;
    std::vector<std::string_view> args;
    std::string_view output;  // empty: no output file
};

// The templates of the "Start with" chooser, in chooser order.
const std::vector<CommandTemplate>& command_templates();
const CommandTemplate* find_template(std::string_view name);

// The banner sentence of a staged map tool in the map tools mode: the tool's
// short text followed by ". Save to apply.", or "Already in this map. Save to
// redraw." when the plan leaves the script as it was.
std::string staged_tool_summary(std::string_view module, bool changed);

// The online manual of `entry`: under /latest/ for a GMT 5/6 runtime, else
// the entry's own page.
std::string manual_address(const CommandEntry& entry, bool modern_runtime);

}  // namespace mapstead
