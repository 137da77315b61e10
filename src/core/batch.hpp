#pragma once
// The map script reader. It accepts a small, explicit subset of the batch
// language (literal GMT commands, redirections, echo pipes, echo to a file,
// comments, caret continuation) and refuses everything else with a message
// naming the line. A script that reads without error is fully described by
// its records, so running it never needs a shell.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog.hpp"
#include "core/command.hpp"
#include "core/errors.hpp"
#include "core/runtime_family.hpp"

namespace mapstead {

struct BatchImport {
    std::vector<CommandSpec> commands;                        // one per command line, in order
    std::vector<std::string> warnings;                        // in the order they arose
    std::vector<std::string> required_files;                  // read and not produced earlier
    RuntimeFamily suggested_engine = RuntimeFamily::classic;  // modern once GMT 5/6 syntax is seen
    std::vector<int> command_lines;                           // script line of each command, from 1
};

// A script outside the accepted subset. All messages but "The script
// contains no supported GMT commands." begin "Line {line}: ".
class BatchParseError : public ValueError {
public:
    using ValueError::ValueError;
};

// Reads `text`, accepting the modules of `catalog`. A catalog file the
// strict reading refused reaches the caller as FileError.
BatchImport parse_batch(std::string_view text, const Catalog& catalog);

// Reads `text`, accepting the modules of the catalog file at `catalog_path`
// (read for this call; its errors reach the caller as FileError). For a
// caller that reads one script; a program keeps one Catalog instead.
BatchImport parse_batch(std::string_view text, const std::filesystem::path& catalog_path);

// Reads `text`, accepting only `allowed_modules` (lower-cased here); the
// catalog is not read. For callers that re-read single lines of a script
// whose modules they already know.
BatchImport parse_batch(std::string_view text, const ModuleSet& allowed_modules);

namespace detail {

struct Token {
    std::string value;  // double quotes removed; the operator itself
    bool op = false;    // "<", ">", ">>" or "|" outside quotes

    friend bool operator==(const Token&, const Token&) = default;
};

struct LogicalLine {
    int number = 0;  // number of its first physical line, from 1
    std::string text;

    friend bool operator==(const LogicalLine&, const LogicalLine&) = default;
};

struct Redirects {
    std::vector<std::string> words;  // every plain word outside redirections
    std::string stdin_path;
    std::string stdout_path;
    bool append = false;
};

// "Line {line}: {message}".
BatchParseError error(int line, std::string_view message);

std::vector<LogicalLine> logical_lines(std::string_view text);
std::vector<Token> tokenize(std::string_view line, int number);
Redirects redirects(const std::vector<Token>& tokens, int number);

}  // namespace detail
}  // namespace mapstead
