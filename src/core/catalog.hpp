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

// Where the reader finds the catalog when no module list is given. The
// application sets it once at start-up from its resource root; until then it
// is "gmt_mapstead/catalog.json" relative to the working folder.
std::filesystem::path default_catalog_path();
void set_default_catalog_path(std::filesystem::path path);

// The reader's strict reading: reads `catalog_path` on every call, takes
// the `name` of every entry of `commands`, lower-cased, and adds
// "psconvert". A missing or unreadable file, a byte-order mark, invalid
// UTF-8 or JSON, or a file without a `commands` list of named entries throws
// FileError naming the file and the reason.
ModuleSet allowed_modules(const std::filesystem::path& catalog_path = default_catalog_path());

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
