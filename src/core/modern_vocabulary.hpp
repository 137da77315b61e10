#pragma once
// The GMT 5/6 vocabulary beside the GMT 4 catalog: the module names that
// modern GMT added or renamed (coast for pscoast, plot for psxy, ...) and the
// session commands of modern mode (begin, end, figure, ...). The reader
// accepts these only after the word "gmt"; the dependency analysis judges a
// renamed module by its classic equivalent.
//
// The list lives in resources/gmt_mapstead/modern_modules.json and is
// compiled in, so it is always there and never read from disk.
#include <string>
#include <string_view>
#include <vector>

namespace mapstead {

struct ModernModule {
    std::string name;      // as written after "gmt", lower case
    std::string classic;   // the classic module it stands for; empty when the same
    std::string title;     // one line for the command tree
    bool session = false;  // begin, end, figure, subplot, inset, set, clear
};

// The compiled-in vocabulary, session commands first, in file order.
const std::vector<ModernModule>& modern_vocabulary();

// Reads a vocabulary file's text. Throws ValueError for text of another
// shape (no lists, an entry without a lower-case module name).
std::vector<ModernModule> parse_modern_vocabulary(std::string_view json_text);

// The entry of `name` (exact, lower case), or nullptr.
const ModernModule* modern_module(std::string_view name);

// The module whose file rules apply to `module`: the classic equivalent of
// a renamed module, otherwise `module` itself.
std::string_view classic_equivalent(std::string_view module);

// begin, end, figure, subplot, inset, set or clear.
bool is_session_command(std::string_view module);

// True when the commands hold a session command: the script draws in
// modern mode (figures written by "gmt end"), not into PostScript files.
template <typename Commands>
bool uses_modern_session(const Commands& commands) {
    for (const auto& command : commands) {
        if (is_session_command(command.module)) return true;
    }
    return false;
}

// The map files that "gmt begin NAME [FORMATS]" or "gmt figure NAME
// [FORMATS]" declares (written by "gmt end"); empty for any other command.
// No name is GMT's "gmtsession", no format is PDF.
std::vector<std::string> declared_figures(std::string_view module, const std::vector<std::string>& args);

}  // namespace mapstead
