#pragma once
// Map layers: which visible plot commands of a classic PostScript map script
// can be restacked without changing what the map shows or which data it
// reads, and the rewrite that restacks one of them.
//
// Everything here works on the script text alone: nothing runs, no project
// or data file is opened (the batch reader reads only the command catalog).
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog.hpp"
#include "core/command.hpp"
#include "core/errors.hpp"

namespace mapstead {

// The script cannot be restacked without changing its map; the message
// tells the user what to change or to arrange the map in the editor.
class LayersError : public ValueError {
public:
    using ValueError::ValueError;
};
using LayerError = LayersError;

// The editor holds an incomplete or unreadable script.
class InvalidLayersError : public LayersError {
public:
    using LayersError::LayersError;
};

// One visible layer as the layers panel offers it.
struct MapLayer {
    // Position, from 0, of the layer's first command among the command lines
    // of the text that was read. Valid only for that exact text.
    int key = 0;
    std::string label;
    bool can_move_up = false;    // false only for the front-most layer
    bool can_move_down = false;  // false only for the back-most layer

    friend bool operator==(const MapLayer&, const MapLayer&) = default;
};

// The visible layers of the script, front to back (the first is drawn on
// top), reading it with the modules of `catalog`. Throws InvalidLayersError
// or LayersError, and FileError when the catalog was refused.
std::vector<MapLayer> layers_for_script(std::string_view text, const Catalog& catalog);

// Moves the layer whose first command has `key` one step toward the front
// (direction -1) or toward the back (+1) and returns the new script text; the
// text comes back unchanged when the layer is already at that end. Throws
// LayersError (InvalidLayersError for an unreadable script).
std::string move_layer(std::string_view text, int key, int direction, const Catalog& catalog);
// A true/false value is no direction: refuse it at compile time rather than
// take it for 1 or 0.
std::string move_layer(std::string_view text, int key, bool direction, const Catalog& catalog) = delete;

namespace detail {

// The page markers written before the opening and the closing page anchor.
// Stored in users' scripts: never change these texts.
inline constexpr std::string_view START = "rem GMT Mapstead layer layout: page start";
inline constexpr std::string_view END = "rem GMT Mapstead layer layout: page end";

// The analysis's record of one command line.
struct Block {
    int key = 0;          // position among the command lines, from 0
    std::string prefix;   // the non-command lines right before it, as written
    std::string raw;      // the command's physical lines, as written
    CommandSpec spec;     // a private copy: rewriting it changes nothing else
    bool modern = false;  // called through the gmt program
};

// A script read as one map.
struct Map {
    std::string header;                      // lines before the first command, markers removed
    std::vector<Block> prep;                 // data preparation, in script order
    std::vector<std::vector<Block>> groups;  // visible layers, back first; one or two blocks each
    std::vector<Block> after;                // conversion commands, in script order
    std::string trailing;                    // lines after the last command, as written
    Block first;                             // the plot that opens the page
    Block final;                             // the plot that closes the page
    std::string opening_prefix;              // lines before an opening anchor, markers removed
    std::string closing_prefix;              // lines before a closing anchor, markers removed
    std::string newline;                     // "\r\n" or "\n"
    std::set<std::string> inputs;            // path keys of the required input files
};

// The whole analysis. Throws InvalidLayersError or LayersError.
Map read(std::string_view text, const Catalog& catalog);

// The remainder of the one argument that begins with `prefix` (empty for
// the bare flag), or nothing. Throws LayersError when more than one does.
std::optional<std::string> flag(const std::vector<std::string>& args, std::string_view prefix);

// The run of lines without its page-marker lines.
std::string without_markers(std::string_view lines);

// True for a psxy -T command that draws nothing and only opens or closes
// the page.
bool empty_anchor(const Block& block);

// Plain-language name of a layer (one block, or a fill-and-outline pair).
std::string label(const std::vector<Block>& layer);

// True when `second` outlines exactly what `first` fills.
bool combine(const Block& first, const Block& second);

// Scripts that draw through a GMT 5/6 session (modern_layers.cpp): nothing
// when the script holds no session command and is read as a classic map.
std::optional<std::vector<MapLayer>> modern_layers(std::string_view text, const Catalog& catalog);
std::optional<std::string> move_modern_layer(std::string_view text, int key, int direction,
                                             const Catalog& catalog);

}  // namespace detail
}  // namespace mapstead
