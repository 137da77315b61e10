#pragma once
// The command catalog (gmt_mapstead/catalog.json) and the built-in table of
// map tools. The window reads the catalog tolerantly (a bad file is an empty
// catalog); the batch reader reads it strictly, because the module names it
// accepts are what keeps a map script safe to run.
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.hpp"

namespace mapstead {

// Module names compared with std::string_view without copying.
using ModuleSet = std::set<std::string, std::less<>>;

struct OptionEntry {
    std::string flag;         // "-R"
    std::string syntax;       // placeholder; the flag when the file has none
    std::string description;  // tooltip
};

struct CommandEntry {
    std::string name;
    std::string category = "Other";
    std::string title;
    bool has_title = false;  // the tree tooltip tells "no title key" from ""
    std::string description;
    std::vector<OptionEntry> options;
    std::string synopsis;
    std::string documentation;  // the description when the file has none
    std::string url = DEFAULT_MANUAL_URL;

    static constexpr const char* DEFAULT_MANUAL_URL =
        "https://docs.generic-mapping-tools.org/4/gmt/html/GMT_Docs.html";
};

// The window's reading of a catalog file's text: the entries of its
// `commands` list in file order; a later entry with a name already seen
// replaces the earlier one in the earlier one's place. Text that is not
// strict JSON (a byte-order mark, invalid UTF-8) gives no entries; anything
// malformed inside it (no list, an entry without a string `name`, an option
// without a string `flag`, a value of the wrong type) is skipped.
std::vector<CommandEntry> catalog_entries(std::string_view json_text);

// The reader's strict reading of the catalog file at `catalog_path`: takes
// the `name` of every entry of `commands`, lower-cased, and adds
// "psconvert". A missing or unreadable file, a byte-order mark, invalid
// UTF-8 or JSON, or a file without a `commands` list of named entries throws
// FileError naming the file and the reason.
ModuleSet allowed_modules(const std::filesystem::path& catalog_path);

// The command catalog as one program reads it: the file is read once, and
// both readings are kept, the window's tolerant entries and the reader's
// strict module set. A copy is cheap to share read-only between threads:
// nothing in it changes after load().
class Catalog {
public:
    // No file: no entries, and a reader given it accepts no module at all.
    Catalog() = default;

    // Reads `path` once. Never throws: when the strict reading refuses the
    // file, modules() raises that refusal each time it is asked, so every
    // save says what is wrong with the catalog, as a fresh read would.
    static Catalog load(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    // The tolerant reading (catalog_entries): empty for an unreadable file.
    const std::vector<CommandEntry>& entries() const { return entries_; }
    // The strict reading (allowed_modules). Throws FileError when the file
    // was refused.
    const ModuleSet& modules() const;
    // The strict reading's refusal, empty when the file was accepted.
    const std::string& error() const { return error_; }

private:
    std::filesystem::path path_;
    std::vector<CommandEntry> entries_;
    ModuleSet modules_;
    std::string error_;
};

struct MapTool {
    std::string_view module;
    std::string_view label;
};

// The eleven map tools, in the order the sidebar offers them.
inline constexpr std::array<MapTool, 11> MAP_TOOLS{{
    {"grdfilter", "Smooth map"},
    {"grdgradient", "Shading"},
    {"grdimage", "Grid colors"},
    {"grdcontour", "Contours"},
    {"grd2cpt", "Color palette"},
    {"pscoast", "Coasts and borders"},
    {"psbasemap", "Map frame"},
    {"psscale", "Color scale"},
    {"pslegend", "Legend"},
    {"psxy", "Outcrops and points"},
    {"pstext", "Map labels"},
}};

// The label of a map tool module (exact, lower-case name), or nothing.
std::optional<std::string_view> map_tool_label(std::string_view module);

}  // namespace mapstead
