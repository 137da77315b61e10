#pragma once
// Turning workflow steps into a stand-alone script that runs the same GMT
// commands outside the program: a Windows batch script for a ".bat" or
// ".cmd" target, a POSIX shell script for any other name. Every token is
// quoted so that the interpreter hands it to GMT unchanged, and inline
// standard input goes into side-car files beside the script.
//
// Everything here is composed in memory; system/script_files writes the
// result, so a refused step never leaves half a script or stray side-cars.
#include <string>
#include <string_view>
#include <vector>

#include "core/command.hpp"

namespace mapstead {

// A file written next to the script: its bare name and its exact bytes.
struct SideCar {
    std::string name;
    std::string content;
    friend bool operator==(const SideCar&, const SideCar&) = default;
};

struct ExportedScript {
    bool batch = false;
    std::string text;  // the whole file: CR LF breaks for batch, LF for shell
    std::vector<SideCar> side_cars;
};

// True when the file name's extension, in lower case, is ".bat" or ".cmd".
bool is_batch_script(std::string_view file_name);

// The script for `commands`, in order, for a target called `file_name` (the
// bare name, no folder; it decides the kind and names the side-cars
// "{file_name}.stdin-{n}.txt", n counting the script lines composed so far).
// `modern` prefixes every GMT command with "gmt". Throws ValueError with the
// user's sentence for a step that cannot be written.
ExportedScript compose_script(const std::vector<CommandSpec>& commands, std::string_view file_name,
                              bool modern);

// The file name the export dialog proposes: the project folder's name made
// safe for a command line ("Oklahoma Gravity" -> "Oklahoma_Gravity.sh"),
// "workflow" when nothing usable is left, never the map script's own name.
std::string proposed_script_name(std::string_view project_name, std::string_view map_script_name, bool batch);

namespace detail {

// One token for a batch line: refused with a line break, NUL or a double
// quote; otherwise "%" doubled and the whole put in double quotes.
std::string batch_quote(std::string_view token);

// One token for a POSIX shell line: unchanged when it is made only of safe
// characters, else in single quotes.
std::string shell_quote(std::string_view token);

}  // namespace detail
}  // namespace mapstead
