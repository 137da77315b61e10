// Layers of a GMT 5/6 modern-mode script: the drawing commands between
// "gmt begin" and "gmt end" of a one-figure script. A modern figure has no
// page to open or close, so restacking is only the reordering of those
// lines; the command that ends up drawing first is given the map area and
// projection the others take from GMT's history.
#include <algorithm>
#include <map>

#include "core/batch.hpp"
#include "core/dependencies.hpp"
#include "core/layers.hpp"
#include "core/modern_vocabulary.hpp"
#include "core/script_document.hpp"
#include "core/text.hpp"

namespace mapstead {
namespace detail {
namespace {

// The classic names of the modules that count as layers; a modern command is matched through
// classic_equivalent, so a renamed module is judged by the classic name it stands for.
const ModuleSet DRAWING{"psxy",     "pstext",    "pscoast",   "psscale",   "grdimage",
                        "pslegend", "psbasemap", "pscontour", "grdcontour"};

// Shown when the document reader rejects the script with ValueError, so a half-typed script gets
// this sentence instead of a parse message.
constexpr const char* INCOMPLETE = "Open a complete map script to arrange its layers.";

bool starts_with_any(std::string_view word, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return word.starts_with(p); });
}

// Matches by prefix only, so a flag with its value attached, such as "-X2c", still counts.
bool any_word_starts_with(const CommandSpec& spec, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(spec.args.begin(), spec.args.end(),
                       [&](const std::string& word) { return starts_with_any(word, prefixes); });
}

// Exact word match: "-K" finds "-K" but not "-Kx".
bool has_word(const CommandSpec& spec, std::string_view word) {
    return std::find(spec.args.begin(), spec.args.end(), word) != spec.args.end();
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_drawing(const CommandSpec& spec) { return DRAWING.contains(classic_equivalent(spec.module)); }

// Tries endings of one to three characters and asks text::line_boundary_at whether a boundary of
// exactly that length starts there, so a raw line that already carries its line ending is not
// given a second one.
bool ends_with_line_boundary(std::string_view raw) {
    for (std::size_t length = 1; length <= 3 && length <= raw.size(); ++length) {
        if (text::line_boundary_at(raw, raw.size() - length) == length) return true;
    }
    return false;
}

// region and projection run parallel to layers: entry i holds the effective -R and -J of the block
// at layers[i], after history has filled in what that command left out.
struct ModernFigure {
    std::vector<Block> blocks;  // every command line, in script order
    std::string trailing;       // lines after the last command
    std::string newline;
    std::vector<std::size_t> layers;      // indexes of the drawing commands, back first
    std::vector<std::string> region;      // the -R each drawing command draws with
    std::vector<std::string> projection;  // the -J each drawing command draws with
    std::set<std::string> inputs;         // path keys of the required files
};

// Returns nothing for a script without session commands, leaving classic scripts to other code;
// throws LayersError for every modern shape it will not restack.
std::optional<ModernFigure> read_modern(std::string_view text, const Catalog& catalog) {
    ReadDocument doc;
    try {
        doc = document(text, catalog);
    } catch (const ValueError&) {
        throw InvalidLayersError(INCOMPLETE);
    }
    if (!uses_modern_session(doc.batch.commands)) return std::nullopt;

    ModernFigure figure;
    figure.newline = document_newline(text);
    // Comment and blank lines gather here and become the prefix of the next command, so they move
    // with that command when it is reordered; whatever follows the last command becomes trailing.
    std::string pending;
    for (Line& line : doc.lines) {
        if (!line.spec) {
            pending += line.raw;
            continue;
        }
        // A block's key is its index among command lines, which move_modern_layer uses to find the
        // chosen layer again.
        figure.blocks.push_back(Block{static_cast<int>(figure.blocks.size()), std::move(pending),
                                      std::move(line.raw), std::move(*line.spec), line.modern});
        pending.clear();
    }
    figure.trailing = std::move(pending);

    std::optional<std::size_t> begin;
    std::optional<std::size_t> end;
    // Any figure, subplot or inset command is refused; a second begin, an end before begin or a
    // second end also fails, so exactly one begin/end pair gets past this loop.
    for (std::size_t i = 0; i < figure.blocks.size(); ++i) {
        const std::string& module = figure.blocks[i].spec.module;
        if (module == "figure" || module == "subplot" || module == "inset") {
            throw LayersError("Arrange figures with subplots, insets or more than one figure in Map script.");
        }
        if (module == "begin") {
            if (begin) throw LayersError("Arrange one figure at a time in Layers.");
            begin = i;
        }
        if (module == "end") {
            if (!begin || end) throw LayersError("Arrange one figure at a time in Layers.");
            end = i;
        }
    }
    if (!begin) throw LayersError("Start the figure with gmt begin before arranging layers.");
    if (!end) throw LayersError("Finish the figure with gmt end before arranging layers.");

    // Layers are the drawing commands strictly between begin and end, in script order, so front()
    // draws first and lies at the back of the map.
    for (std::size_t i = *begin + 1; i < *end; ++i) {
        if (is_drawing(figure.blocks[i].spec)) figure.layers.push_back(i);
    }
    if (figure.layers.empty()) throw LayersError("This script does not draw a map yet.");
    // Everything from the first layer to the last must be drawing, so the layers fill one unbroken
    // run of blocks and a reorder only permutes those slots without carrying a settings or data
    // step past a layer.
    for (std::size_t i = figure.layers.front(); i < figure.layers.back(); ++i) {
        if (!is_drawing(figure.blocks[i].spec)) {
            throw LayersError(
                "This figure changes settings or data between its layers. Move that step before the first "
                "layer, or arrange it in Map script.");
        }
    }

    std::optional<std::string> region;
    std::optional<std::string> projection;
    // The last full -J per projection letter, keyed by its first character, so a later bare "-JM"
    // can recall a value such as "M15c".
    std::map<char, std::string> remembered;
    // Trace: "coast -R0/10/0/10 -JM15c" records region "0/10/0/10" and projection "M15c"; a
    // following "plot -R -J" has empty flags and keeps both; "plot -JM" is a single letter and
    // takes "M15c" from remembered.
    for (const std::size_t index : figure.layers) {
        const CommandSpec& spec = figure.blocks[index].spec;
        // Standard-output redirection, -K and -O belong to classic PostScript layering, which this
        // modern restacking does not handle.
        if (!spec.stdout_path.empty() || has_word(spec, "-K") || has_word(spec, "-O")) {
            throw LayersError(
                "A layer of this figure writes PostScript of its own. Arrange it in Map script.");
        }
        if (any_word_starts_with(spec, {"-X", "-Y"})) {
            throw LayersError(
                "This map moves the drawing position between layers. Arrange it in Map script.");
        }
        if (any_word_starts_with(spec, {"-p", "-Jz", "-JZ"})) {
            throw LayersError("Arrange perspective and 3D maps directly in Map script.");
        }
        if (classic_equivalent(spec.module) == "pscoast" &&
            (has_word(spec, "-Q") || any_word_starts_with(spec, {"-Gc", "-Sc"}))) {
            throw LayersError("This map uses a clipping mask. Arrange its layers in Map script.");
        }
        const std::optional<std::string> own_region = flag(spec.args, "-R");
        const std::optional<std::string> own_projection = flag(spec.args, "-J");
        if (own_region && !own_region->empty()) region = *own_region;
        if (own_projection && !own_projection->empty()) {
            if (own_projection->size() == 1 && is_ascii_letter(own_projection->front())) {
                const auto it = remembered.find(own_projection->front());
                // A letter never given in full leaves projection empty, so the check below rejects
                // the layer.
                projection = it == remembered.end() ? std::nullopt : std::optional<std::string>(it->second);
            } else {
                remembered[own_projection->front()] = *own_projection;
                projection = *own_projection;
            }
        }
        // Every layer, the first included, must end up with both values, which is what lets any of
        // them be rewritten as the opening layer later.
        if (!region || !projection) {
            throw LayersError(
                "Set a full map area and projection in the first command before arranging layers.");
        }
        figure.region.push_back(*region);
        figure.projection.push_back(*projection);
    }
    for (const std::string& name : doc.batch.required_files) figure.inputs.insert(key(name));
    return figure;
}

}  // namespace

// Builds the list front to back by walking layers in reverse, so the first entry is the command
// drawn last; read_modern guarantees at least one layer, so back() below is valid.
std::optional<std::vector<MapLayer>> modern_layers(std::string_view text, const Catalog& catalog) {
    const std::optional<ModernFigure> figure = read_modern(text, catalog);
    if (!figure) return std::nullopt;
    std::vector<MapLayer> layers;
    for (auto it = figure->layers.rbegin(); it != figure->layers.rend(); ++it) {
        // A copy renamed to its classic module, so every label names the layer by its classic
        // module.
        Block shown = figure->blocks[*it];
        shown.spec.module = std::string(classic_equivalent(shown.spec.module));
        // The third field is false only for the first entry; the fourth starts true and the line
        // below clears it for the last entry, the one drawn first.
        layers.push_back(MapLayer{shown.key, label({shown}), !layers.empty(), true});
    }
    layers.back().can_move_down = false;
    return layers;
}

// direction is a step in the front-to-back list. Returns the rewritten script, the text unchanged
// when the layer is already at that end, or nothing for a script without session commands.
std::optional<std::string> move_modern_layer(std::string_view text, int key, int direction,
                                             const Catalog& catalog) {
    std::optional<ModernFigure> figure = read_modern(text, catalog);
    if (!figure) return std::nullopt;
    std::vector<std::size_t> order = figure->layers;
    const auto found = std::find_if(order.begin(), order.end(),
                                    [&](std::size_t index) { return figure->blocks[index].key == key; });
    // The key no longer names a layer when the script was edited after the list was built.
    if (found == order.end()) throw LayersError("The map changed. Choose the layer again.");
    const std::ptrdiff_t at = found - order.begin();
    // The list runs front to back, so "up" (-1) is one step later in drawing order.
    const std::ptrdiff_t destination = at - direction;
    // Example with layers at blocks 3, 4 and 5: block 5 moving up gives destination 3, out of
    // range, so the text comes back unchanged; block 4 moving up swaps with block 5, giving order
    // 3, 5, 4.
    if (destination < 0 || destination >= static_cast<std::ptrdiff_t>(order.size())) return std::string(text);
    std::swap(order[static_cast<std::size_t>(at)], order[static_cast<std::size_t>(destination)]);

    // The drawing command that now comes first sets the area and projection
    // for those after it; one that used to lean on an earlier command gets
    // them written out.
    std::map<std::size_t, std::size_t> position;  // block index -> its place among the old layers
    // position also marks which blocks are layer slots for the rewrite loop below.
    for (std::size_t i = 0; i < figure->layers.size(); ++i) position[figure->layers[i]] = i;
    const std::size_t first = order.front();
    Block& opening = figure->blocks[first];
    const std::optional<std::string> own_region = flag(opening.spec.args, "-R");
    const std::optional<std::string> own_projection = flag(opening.spec.args, "-J");
    const bool full_region = own_region && !own_region->empty();
    // A projection of one character is a bare letter recalled from history, so it is not counted
    // as full.
    const bool full_projection = own_projection && own_projection->size() > 1;
    std::string opening_line = opening.raw;
    if (!full_region || !full_projection) {
        CommandSpec spec = opening.spec;
        // All -R and -J words are dropped before the recorded effective values are appended, so
        // the command carries exactly one of each.
        std::erase_if(spec.args, [](const std::string& word) { return starts_with_any(word, {"-R", "-J"}); });
        spec.args.push_back("-R" + figure->region[position[first]]);
        spec.args.push_back("-J" + figure->projection[position[first]]);
        try {
            opening_line = render(spec, opening.modern, figure->newline);
        } catch (const ToolApplicationError& error) {
            throw LayersError(error.what());
        }
    }

    const std::string& nl = figure->newline;
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t next_layer = 0;
    // Non-layer blocks keep their place; layer slots are filled in slot order from order, so with
    // order 3, 5, 4 slot 3 takes block 3, slot 4 block 5 and slot 5 block 4, each with its own
    // prefix.
    for (std::size_t i = 0; i < figure->blocks.size(); ++i) {
        const bool is_layer = position.contains(i);
        const std::size_t source = is_layer ? order[next_layer++] : i;
        const Block& block = figure->blocks[source];
        out += block.prefix;
        // Only the new opening layer uses opening_line, which equals its raw text when that
        // command already had a full area and projection.
        const std::string& raw = source == first ? opening_line : block.raw;
        out += raw;
        // A command that ended the file without a line ending gets one when it moves above other
        // lines.
        if (!ends_with_line_boundary(raw)) out += nl;
    }
    out += figure->trailing;

    // The reordered text is parsed again; a parse failure, or a different set of required files,
    // aborts the move instead of returning a script that reads other data.
    BatchImport again;
    try {
        again = parse_batch(out, catalog);
    } catch (const BatchParseError&) {
        throw LayersError("The map could not be safely reordered. Edit it in Map script.");
    }
    std::set<std::string> inputs;
    for (const std::string& name : again.required_files) inputs.insert(detail::key(name));
    if (inputs != figure->inputs) {
        throw LayersError("Moving this layer would change its data inputs. Arrange it in Map script.");
    }
    return out;
}

}  // namespace detail
}  // namespace mapstead
