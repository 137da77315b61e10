#pragma once
// One GMT command step, held as data and never as shell text.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace mapstead {

using ordered_json = nlohmann::ordered_json;

// Pseudo-module of a text step: write stdin_text into stdout_path without
// starting a process.
inline constexpr const char* WRITE_TEXT_MODULE = "__write_text__";

struct CommandSpec {
    std::string module;
    std::vector<std::string> args;
    std::string stdin_path;                 // empty: no file
    std::string stdout_path;                // empty: no file
    bool append = false;                    // only meaningful with stdout_path
    std::optional<std::string> stdin_text;  // absent and empty differ

    bool is_text_step() const { return module == WRITE_TEXT_MODULE; }

    // The stored command record: exactly six keys, in this order.
    ordered_json to_record() const;
    // Takes each key as the field of the same name. Throws ValueError when a
    // key is missing or has the wrong type.
    static CommandSpec from_record(const ordered_json& record);

    friend bool operator==(const CommandSpec&, const CommandSpec&) = default;
};

}  // namespace mapstead
