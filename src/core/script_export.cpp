#include "core/script_export.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "core/modern_vocabulary.hpp"
#include "core/text.hpp"

namespace mapstead {
namespace {

constexpr std::string_view BATCH_ERROR_LINE = "if errorlevel 1 exit /b %errorlevel%";

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The extension starts at the last point of the name; a leading point only
// hides the file and begins no extension.
std::size_t extension_start(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return file_name.size();
    return dot;
}

bool valid_module_name(std::string_view module) {
    if (module.empty() || !ascii_letter(module.front())) return false;
    return std::all_of(module.begin(), module.end(),
                       [](char c) { return ascii_letter(c) || ascii_digit(c) || c == '_'; });
}

bool shell_safe(char c) {
    if (ascii_letter(c) || ascii_digit(c)) return true;
    return std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

}  // namespace

namespace detail {

std::string batch_quote(std::string_view token) {
    if (token.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        throw ValueError("Windows batch arguments cannot contain line breaks or NUL.");
    }
    if (token.find('"') != std::string_view::npos) {
        throw ValueError(
            "Windows batch export does not support embedded double quotes; use Run or a shell script.");
    }
    std::string quoted = "\"";
    for (char c : token) {
        quoted += c;
        if (c == '%') quoted += '%';
    }
    // GMT reads its command line with the C runtime's rules, where
    // backslashes just before a double quote escape it: "C:\maps\" would
    // reach GMT as C:\maps" and swallow the next argument. Doubling the
    // trailing run makes it come through as written.
    const std::size_t last_other = token.find_last_not_of('\\');
    const std::size_t trailing =
        last_other == std::string_view::npos ? token.size() : token.size() - last_other - 1;
    quoted.append(trailing, '\\');
    quoted += '"';
    return quoted;
}

std::string shell_quote(std::string_view token) {
    // No process can receive a NUL inside an argument, and a shell reading
    // one would run something other than the step.
    if (token.find('\0') != std::string_view::npos) {
        throw ValueError("Shell script arguments cannot contain NUL.");
    }
    if (token.empty()) return "''";
    if (std::all_of(token.begin(), token.end(), shell_safe)) return std::string(token);
    std::string quoted = "'";
    for (char c : token) {
        if (c == '\'') {
            quoted += "'\"'\"'";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace detail

bool is_batch_script(std::string_view file_name) {
    const std::string extension = text::ascii_lower(file_name.substr(extension_start(file_name)));
    return extension == ".bat" || extension == ".cmd";
}

ExportedScript compose_script(const std::vector<CommandSpec>& commands, std::string_view file_name,
                              bool modern) {
    ExportedScript script;
    script.batch = is_batch_script(file_name);
    const bool batch = script.batch;
    // A script that draws through a GMT session (gmt begin ... gmt end)
    // exists only as subcommands of the gmt program: it runs on GMT 5/6
    // whatever the runtime chosen in the window.
    const bool use_gmt = modern || uses_modern_session(commands);
    const std::string requirement = use_gmt ? "GMT 5/6 gmt" : "GMT 4 executables";
    auto quote = [batch](std::string_view token) {
        return batch ? detail::batch_quote(token) : detail::shell_quote(token);
    };

    std::vector<std::string> lines;
    if (batch) {
        lines = {"@echo off", "setlocal DisableDelayedExpansion", "rem Requires " + requirement + " on PATH.",
                 "cd /d \"%~dp0\""};
    } else {
        lines = {"#!/bin/sh", "set -eu", "# Requires " + requirement + " on PATH.",
                 "cd -- \"$(dirname -- \"$0\")\""};
    }
    // Side-cars carry the script's whole name, extension included: a shell
    // and a batch export of one workflow often share a folder and a stem, and
    // their side-cars are numbered differently, so "map.stdin-6.txt" of one
    // would overwrite another step's text of the other.
    const std::string prefix(file_name);

    for (const CommandSpec& step : commands) {
        std::string input = step.stdin_path;
        if (step.stdin_text) {
            const std::string name = prefix + ".stdin-" + std::to_string(lines.size()) + ".txt";
            script.side_cars.push_back({name, *step.stdin_text});
            input = name;
        }

        std::string line;
        if (step.is_text_step()) {
            if (input.empty() || step.stdout_path.empty()) {
                throw ValueError("Text steps require content and an output file.");
            }
            line = (batch ? "type " : "cat ") + quote(input);
        } else {
            if (!valid_module_name(step.module)) {
                throw ValueError("Invalid GMT module name: " + step.module);
            }
            if (use_gmt) line = quote("gmt") + ' ';
            line += quote(step.module);
            for (const std::string& arg : step.args) line += ' ' + quote(arg);
            if (!input.empty()) line += " < " + quote(input);
        }
        if (!step.stdout_path.empty()) line += (step.append ? " >> " : " > ") + quote(step.stdout_path);
        lines.push_back(std::move(line));
        if (batch) lines.emplace_back(BATCH_ERROR_LINE);
    }

    const std::string_view line_break = batch ? "\r\n" : "\n";
    for (const std::string& line : lines) {
        script.text += line;
        script.text += line_break;
    }
    return script;
}

std::string proposed_script_name(std::string_view project_name, std::string_view map_script_name,
                                 bool batch) {
    // Letters and digits stay (bytes of non-ASCII letters too); every run of
    // anything else that a shell or cmd would trip over becomes one "_".
    std::string stem;
    for (char c : project_name) {
        const bool keep = ascii_letter(c) || ascii_digit(c) || c == '-' || c == '_' || c == '.' ||
                          static_cast<unsigned char>(c) >= 0x80;
        if (keep) {
            stem += c;
        } else if (!stem.empty() && stem.back() != '_') {
            stem += '_';
        }
    }
    const std::size_t first = stem.find_first_not_of("_.-");
    const std::size_t last = stem.find_last_not_of("_.-");
    stem = first == std::string::npos ? std::string() : stem.substr(first, last - first + 1);
    if (stem.empty()) stem = "workflow";

    const std::string extension = batch ? ".bat" : ".sh";
    std::string name = stem + extension;
    // Exporting over the map script would replace the user's own script.
    if (text::iequals_ascii(name, map_script_name)) name = stem + "_workflow" + extension;
    return name;
}

}  // namespace mapstead
