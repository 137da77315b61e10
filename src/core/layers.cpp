#include "core/layers.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>

#include "core/batch.hpp"
#include "core/dependencies.hpp"
#include "core/script_document.hpp"
#include "core/text.hpp"

namespace mapstead {
namespace {

// The layer reader's own command classes. They differ on purpose from the
// plot set of the map tools: only commands whose restacking is understood
// are listed here, and anything else makes the script unarrangeable.
const ModuleSet PLOT_MODULES{"psxy",     "pstext",    "pscoast",   "psscale",   "grdimage",
                             "pslegend", "psbasemap", "pscontour", "grdcontour"};
const ModuleSet PREP_MODULES{"grdcut",      "grd2cpt",     "grdmask",      "makecpt",        "surface",
                             "xyz2grd",     "blockmean",   "blockmode",    "grdfilter",      "grdsample",
                             "blockmedian", "grdgradient", "nearneighbor", WRITE_TEXT_MODULE};
const ModuleSet CONVERT_MODULES{"psconvert", "ps2raster"};

// Sentences raised from more than one place.
constexpr const char* INCOMPLETE = "Open a complete map script to arrange its layers.";
constexpr const char* NO_MAP = "This script does not draw a map yet.";
constexpr const char* ONE_MAP = "Arrange one PostScript map at a time in Layers.";
constexpr const char* OPENING = "This map needs one opening command followed by its map layers.";
constexpr const char* CLOSING = "Finish the map with one closing command before arranging layers.";
constexpr const char* FULL_AREA =
    "Set a full map area and projection in the first command before arranging layers.";
constexpr const char* SAME_FILE =
    "This script changes the same data file between layers. Arrange it in Map script.";

using text::starts_with;

bool has_word(const CommandSpec& spec, std::string_view word) {
    return std::find(spec.args.begin(), spec.args.end(), word) != spec.args.end();
}

bool starts_with_any(std::string_view word, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return starts_with(word, p); });
}

bool any_word_starts_with(const CommandSpec& spec, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(spec.args.begin(), spec.args.end(),
                       [&](const std::string& word) { return starts_with_any(word, prefixes); });
}

std::set<std::string> key_set(const std::vector<std::string>& names) {
    std::set<std::string> keys;
    for (const std::string& name : names) keys.insert(detail::key(name));
    return keys;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An optional sign, digits, and optionally a point followed by digits.
bool plain_decimal(std::string_view word) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    auto digits = [&]() {
        std::size_t start = i;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
        return i > start;
    };
    if (!digits()) return false;
    if (i < word.size() && word[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    return i == word.size();
}

// The arguments a page anchor may carry: page and position settings only.
bool page_argument(std::string_view word) {
    return word == "-K" || word == "-O" || word == "-P" || word == "-T" ||
           starts_with_any(word, {"-R", "-J", "-X", "-Y", "--PS_", "--MAP_ORIGIN_", "--PROJ_LENGTH_UNIT="});
}

// True when the text ends with a line boundary of any kind: the reader ends
// lines at VT, FF, U+2028 and the others as well as at LF and CR.
bool ends_with_line_boundary(std::string_view raw) {
    // A boundary is at most three bytes long (U+2028, U+2029).
    for (std::size_t length = 1; length <= 3 && length <= raw.size(); ++length) {
        if (text::line_boundary_at(raw, raw.size() - length) == length) return true;
    }
    return false;
}

// A raw line as written, given the document's line ending when it has none
// (the file's last line).
void append_line(std::string& out, const std::string& raw, std::string_view newline) {
    out += raw;
    if (!ends_with_line_boundary(raw)) out += newline;
}

// The class of a command for the layer reader.
enum class Kind { plot, prep, convert, other };

Kind kind_of(const std::string& module) {
    if (PLOT_MODULES.contains(module)) return Kind::plot;
    if (PREP_MODULES.contains(module)) return Kind::prep;
    if (CONVERT_MODULES.contains(module)) return Kind::convert;
    return Kind::other;
}

// A page anchor, its input files already known.
bool is_anchor(const CommandSpec& spec, const std::vector<std::string>& inputs) {
    return spec.module == "psxy" && has_word(spec, "-T") && spec.stdin_path.empty() && !spec.stdin_text &&
           inputs.empty();
}

// A fill followed by the outline of the same shapes, input files known.
bool pairs(const CommandSpec& a, const std::vector<std::string>& a_inputs, const CommandSpec& b,
           const std::vector<std::string>& b_inputs) {
    if (a.module != "psxy" || b.module != "psxy" || a.stdin_text || b.stdin_text) return false;
    if (a_inputs.empty() || a_inputs != b_inputs) return false;
    if (!any_word_starts_with(a, {"-G"})) return false;
    if (!any_word_starts_with(b, {"-W"}) || any_word_starts_with(b, {"-G"})) return false;
    // Geometry: everything but fill, pen and the page flags.
    auto geometry = [](const CommandSpec& spec) {
        std::vector<std::string_view> words;
        for (const std::string& word : spec.args) {
            if (starts_with_any(word, {"-G", "-W"}) || word == "-K" || word == "-O" || word == "-P") continue;
            words.push_back(word);
        }
        return words;
    };
    return geometry(a) == geometry(b);
}

}  // namespace

namespace detail {

std::optional<std::string> flag(const std::vector<std::string>& args, std::string_view prefix) {
    std::optional<std::string> found;
    for (const std::string& word : args) {
        if (!starts_with(word, prefix)) continue;
        if (found) throw LayersError("This map repeats a position setting. Edit its layers in Map script.");
        found = word.substr(prefix.size());
    }
    return found;
}

std::string without_markers(std::string_view lines) {
    // Work on logical lines: a marker that a caret continues into belongs to
    // the remark above it, and dropping it would make that remark swallow the
    // next line of the script.
    std::string out;
    out.reserve(lines.size());
    std::vector<std::string_view> group;
    auto finish = [&]() {
        bool marker = false;
        if (group.size() == 1) {
            std::string_view stripped = text::strip(group.front());
            marker = stripped == START || stripped == END;
        }
        if (!marker) {
            for (std::string_view line : group) out.append(line);
        }
        group.clear();
    };
    for (std::string_view line : text::split_lines_keep_ends(lines)) {
        group.push_back(line);
        std::string_view trimmed = text::rstrip(line);
        if (!trimmed.empty() && trimmed.back() == '^') continue;
        finish();
    }
    if (!group.empty()) finish();
    return out;
}

bool empty_anchor(const Block& block) { return is_anchor(block.spec, input_files(block.spec)); }

bool combine(const Block& first, const Block& second) {
    return pairs(first.spec, input_files(first.spec), second.spec, input_files(second.spec));
}

std::string label(const std::vector<Block>& layer) {
    if (layer.empty()) return "Map layer";
    const CommandSpec& spec = layer.front().spec;
    static const std::map<std::string, std::string, std::less<>> fixed{
        {"psbasemap", "Map frame"}, {"grdimage", "Grid colors"},       {"grdcontour", "Contours"},
        {"pscontour", "Contours"},  {"pscoast", "Coasts and borders"}, {"pslegend", "Legend"},
        {"psscale", "Color scale"},
    };
    if (auto it = fixed.find(spec.module); it != fixed.end()) return it->second;
    if (spec.module == "pstext") {
        if (spec.stdin_text && !spec.stdin_text->empty()) {
            std::vector<std::string_view> words = text::split_white_space(text::strip(*spec.stdin_text));
            // The classic record is x, y, size, angle, font, justification and
            // text; the short one is x, y and text.
            std::size_t start = 2;
            if (words.size() >= 7 && std::all_of(words.begin(), words.begin() + 6, plain_decimal)) start = 6;
            std::string joined;
            for (std::size_t i = start; i < words.size(); ++i) {
                if (!joined.empty()) joined += ' ';
                joined.append(words[i]);
            }
            if (!joined.empty()) return words.size() - start > 3 ? "Title" : "Label: " + joined;
        }
        return "Map labels";
    }
    if (spec.module == "psxy") {
        std::vector<std::string> inputs = input_files(spec);
        std::string name = inputs.empty() ? std::string() : inputs.front();
        std::size_t cut = name.find_last_of("/\\");
        std::string base = text::ascii_lower(cut == std::string::npos ? name : name.substr(cut + 1));
        if (base.find("precam") != std::string::npos) return "Precambrian outcrops";
        if (base.find("outcrop") != std::string::npos) return "Outcrops";
        return "Points and lines";
    }
    return "Map layer";
}

Map read(std::string_view text, const Catalog& catalog) {
    // The document; a script the reader refuses is still being written.
    ReadDocument doc;
    try {
        doc = document(text, catalog);
    } catch (const ValueError&) {
        throw InvalidLayersError(INCOMPLETE);
    }

    Map map;
    // A move writes its lines back with the script's own line break.
    map.newline = document_newline(text);

    // One block per command line, each with the lines that stand before it.
    std::vector<Block> blocks;
    std::string pending;
    for (Line& line : doc.lines) {
        if (!line.spec) {
            pending += line.raw;
            continue;
        }
        blocks.push_back(Block{static_cast<int>(blocks.size()), std::move(pending), std::move(line.raw),
                               std::move(*line.spec), line.modern});
        pending.clear();
    }
    map.trailing = std::move(pending);

    // No command, no map. What stands before the first command is the
    // script's header and stays on top whatever moves.
    if (blocks.empty()) throw LayersError(NO_MAP);
    map.header = without_markers(blocks.front().prefix);
    blocks.front().prefix.clear();

    // The plots, in script order, by their index among the blocks.
    std::vector<Kind> kinds;
    kinds.reserve(blocks.size());
    std::vector<std::size_t> plots;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        kinds.push_back(kind_of(blocks[i].spec.module));
        if (kinds.back() == Kind::plot) plots.push_back(i);
    }
    if (plots.empty()) throw LayersError(NO_MAP);
    const CommandSpec& first = blocks[plots.front()].spec;
    const Block& last = blocks[plots.back()];

    // One PostScript file, named by the opening command.
    if (first.stdout_path.empty()) throw LayersError(ONE_MAP);
    const std::string target = key(first.stdout_path);
    for (std::size_t p : plots) {
        const std::string& out = blocks[p].spec.stdout_path;
        if (out.empty() || (out != first.stdout_path && key(out) != target)) throw LayersError(ONE_MAP);
    }
    // It opens once and every later plot overlays.
    if (first.append || has_word(first, "-O")) throw LayersError(OPENING);
    for (std::size_t i = 1; i < plots.size(); ++i) {
        const CommandSpec& spec = blocks[plots[i]].spec;
        if (!spec.append || !has_word(spec, "-O")) throw LayersError(OPENING);
    }
    // It closes once, at the end.
    for (std::size_t i = 0; i + 1 < plots.size(); ++i) {
        if (!has_word(blocks[plots[i]].spec, "-K")) throw LayersError(CLOSING);
    }
    if (has_word(last.spec, "-K")) throw LayersError(CLOSING);
    // Settings and other special commands change what every later layer
    // means, so layers around them cannot be moved safely.
    if (std::find(kinds.begin(), kinds.end(), Kind::other) != kinds.end()) {
        throw LayersError(
            "This script changes shared settings or uses a special command. Arrange it in Map script.");
    }
    // A conversion takes the finished map, so it comes after the last layer.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (kinds[i] == Kind::convert && blocks[i].key < last.key) {
            throw LayersError("Create the finished map before converting it to a download.");
        }
    }
    // Perspective views and clipping masks tie layers to their order.
    for (std::size_t p : plots) {
        if (any_word_starts_with(blocks[p].spec, {"-p", "-Jz", "-JZ"})) {
            throw LayersError("Arrange perspective and 3D maps directly in Map script.");
        }
    }
    for (std::size_t p : plots) {
        const CommandSpec& spec = blocks[p].spec;
        if (spec.module == "pscoast" &&
            (has_word(spec, "-Q") || any_word_starts_with(spec, {"-Gc", "-Sc"}))) {
            throw LayersError("This map uses a clipping mask. Arrange its layers in Map script.");
        }
    }

    // Region and projection made explicit in every plot, so that a plot
    // that leaned on the one before it ("-R -J") still draws the same once
    // the order changes.
    std::optional<std::string> region;
    std::optional<std::string> projection;
    std::map<char, std::string> remembered;  // the last full projection of each letter, case kept
    for (std::size_t i = 0; i < plots.size(); ++i) {
        CommandSpec& spec = blocks[plots[i]].spec;
        if (i != 0 && any_word_starts_with(spec, {"-X", "-Y"})) {
            throw LayersError(
                "This map moves the drawing position between layers. Arrange it in Map script.");
        }
        if (has_word(spec, "-B"))
            throw LayersError("Write the frame settings after -B before arranging these layers.");
        std::optional<std::string> own_region = flag(spec.args, "-R");
        std::optional<std::string> own_projection = flag(spec.args, "-J");
        if (own_region && !own_region->empty()) region = std::move(*own_region);
        if (own_projection && !own_projection->empty()) {
            if (own_projection->size() == 1 && is_ascii_letter(own_projection->front())) {
                auto it = remembered.find(own_projection->front());
                projection = it == remembered.end() ? std::nullopt : std::optional<std::string>(it->second);
            } else {
                remembered[own_projection->front()] = *own_projection;
                projection = std::move(*own_projection);
            }
        }
        if (!region || !projection) throw LayersError(FULL_AREA);
        std::vector<std::string> args;
        args.reserve(spec.args.size() + 2);
        for (std::string& word : spec.args) {
            if (!starts_with_any(word, {"-R", "-J"})) args.push_back(std::move(word));
        }
        args.push_back("-R" + *region);
        args.push_back("-J" + *projection);
        spec.args = std::move(args);
    }

    // The input files of plots and preparation, read once for the steps below.
    std::vector<std::vector<std::string>> inputs(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (kinds[i] == Kind::plot || kinds[i] == Kind::prep) inputs[i] = input_files(blocks[i].spec);
    }

    // Data preparation runs ahead of every layer once the map is laid
    // out, so it must not change a file that a layer before it has read, and
    // each file it makes must have one maker.
    std::set<std::string, std::less<>> read_by_plots;
    std::map<std::string, std::size_t, std::less<>> writers;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const CommandSpec& spec = blocks[i].spec;
        if (kinds[i] == Kind::plot) {
            for (const std::string& name : inputs[i]) read_by_plots.insert(key(name));
            continue;
        }
        if (kinds[i] != Kind::prep) continue;
        for (const std::string& word : spec.args) {
            if (word == "-J" || word == "-R" ||
                (word.size() == 3 && starts_with(word, "-J") && is_ascii_letter(word[2]))) {
                throw LayersError(
                    "Give data preparation its full area and projection before arranging layers.");
            }
        }
        const bool appends_text = spec.is_text_step() && spec.append;
        for (const std::string& name : output_files(spec)) {
            const std::string k = key(name);
            if (read_by_plots.contains(k)) {
                throw LayersError(
                    "This script changes data already drawn by a layer. Arrange it in Map script.");
            }
            auto writer = writers.find(k);
            if (k == target) throw LayersError(SAME_FILE);
            if (writer != writers.end() && writer->second != i &&
                !(blocks[writer->second].spec.is_text_step() && appends_text)) {
                throw LayersError(SAME_FILE);
            }
            if (appends_text && writer == writers.end()) {
                throw LayersError("Start generated text with a new file before arranging layers.");
            }
            writers[k] = i;
        }
    }

    // A file read before anything made it, yet made by the script too.
    map.inputs = key_set(doc.batch.required_files);
    for (const std::string& name : output_files(doc.batch.commands)) {
        if (map.inputs.contains(key(name))) {
            throw LayersError(
                "Some map data is created after it is used. Arrange those steps in Map script first.");
        }
    }
    // Preparation that reads the map itself would see it half drawn.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (kinds[i] != Kind::prep) continue;
        for (const std::string& name : inputs[i]) {
            if (key(name) == target) {
                throw LayersError(
                    "This script reads the map while it is being drawn. Arrange it in Map script.");
            }
        }
    }

    // Page anchors frame the page; every other plot is a visible layer.
    std::vector<bool> visible(blocks.size(), false);
    for (std::size_t i = 0; i < plots.size(); ++i) {
        Block& plot = blocks[plots[i]];
        const bool is_first = i == 0;
        const bool is_last = i + 1 == plots.size();
        if (is_anchor(plot.spec, inputs[plots[i]])) {
            if (!is_first && !is_last) {
                throw LayersError(
                    "This script has extra page commands between layers. Arrange it in Map script.");
            }
            if (!std::all_of(plot.spec.args.begin(), plot.spec.args.end(),
                             [](const std::string& word) { return page_argument(word); })) {
                throw LayersError("This page command has extra drawing settings. Arrange it in Map script.");
            }
            if (is_first) map.opening_prefix = without_markers(plot.prefix);
            if (is_last) map.closing_prefix = without_markers(plot.prefix);
        } else {
            plot.prefix = without_markers(plot.prefix);
            visible[plots[i]] = true;
        }
    }

    // The blocks go to their sections; the first and last plot
    // are kept whole as well, for the page anchors of a move.
    map.first = blocks[plots.front()];
    map.final = blocks[plots.back()];
    std::size_t pair_start = blocks.size();  // index of the single plot of the newest layer, if any
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (kinds[i] == Kind::prep) {
            map.prep.push_back(std::move(blocks[i]));
        } else if (kinds[i] == Kind::convert) {
            map.after.push_back(std::move(blocks[i]));
        } else if (visible[i]) {
            // A fill and the outline of the same shapes are one layer.
            if (pair_start < blocks.size() && map.groups.back().size() == 1 &&
                pairs(map.groups.back().front().spec, inputs[pair_start], blocks[i].spec, inputs[i])) {
                map.groups.back().push_back(std::move(blocks[i]));
                pair_start = blocks.size();
            } else {
                map.groups.emplace_back();
                map.groups.back().push_back(std::move(blocks[i]));
                pair_start = i;
            }
        }
    }
    return map;
}

}  // namespace detail

std::vector<MapLayer> layers_for_script(std::string_view text, const Catalog& catalog) {
    if (auto modern = detail::modern_layers(text, catalog)) return std::move(*modern);
    detail::Map map = detail::read(text, catalog);
    std::vector<MapLayer> layers;
    layers.reserve(map.groups.size());
    for (auto it = map.groups.rbegin(); it != map.groups.rend(); ++it) {
        layers.push_back(MapLayer{it->front().key, detail::label(*it), !layers.empty(), true});
    }
    if (!layers.empty()) layers.back().can_move_down = false;
    return layers;
}

std::string move_layer(std::string_view text, int key, int direction, const Catalog& catalog) {
    if (direction != -1 && direction != 1) throw LayersError("Choose whether to move the layer up or down.");
    if (auto modern = detail::move_modern_layer(text, key, direction, catalog)) return std::move(*modern);
    detail::Map map = detail::read(text, catalog);

    // The groups are in drawing order (back first); the user's list runs
    // front to back, so "up" (-1) is one step later in drawing order.
    std::vector<std::vector<detail::Block>>& groups = map.groups;
    auto found = std::find_if(groups.begin(), groups.end(), [&](const std::vector<detail::Block>& layer) {
        return layer.front().key == key;
    });
    if (found == groups.end()) throw LayersError("The map changed. Choose the layer again.");
    const std::ptrdiff_t index = found - groups.begin();
    const std::ptrdiff_t destination = index - direction;
    if (destination < 0 || destination >= static_cast<std::ptrdiff_t>(groups.size()))
        return std::string(text);
    std::swap(groups[static_cast<std::size_t>(index)], groups[static_cast<std::size_t>(destination)]);

    // The page settings of the opening command move onto the opening anchor.
    const detail::Block& first = map.first;
    std::vector<std::string> page;
    for (const std::string& word : first.spec.args) {
        if (word == "-P" || starts_with_any(word, {"-R", "-J", "-X", "-Y", "--PS_", "--MAP_ORIGIN_",
                                                   "--PROJ_LENGTH_UNIT="})) {
            page.push_back(word);
        }
    }
    CommandSpec opening{"psxy", page, "", first.spec.stdout_path, false, std::nullopt};
    opening.args.insert(opening.args.end(), {"-T", "-K"});
    CommandSpec closing{"psxy", {}, "", first.spec.stdout_path, true, std::nullopt};
    for (const std::string& word : page) {
        if (starts_with_any(word, {"-R", "-J"})) closing.args.push_back(word);
    }
    closing.args.insert(closing.args.end(), {"-T", "-O"});

    const std::string& nl = map.newline;
    std::string out;
    out.reserve(text.size() + text.size() / 4 + 256);
    try {
        out += map.header;
        out += map.opening_prefix;
        out += detail::START;
        out += nl;
        out += detail::render(opening, first.modern, nl);
        for (const detail::Block& block : map.prep) {
            out += block.prefix;
            append_line(out, block.raw, nl);
        }
        for (const std::vector<detail::Block>& layer : groups) {
            for (const detail::Block& block : layer) {
                CommandSpec spec = block.spec;
                std::vector<std::string> args;
                args.reserve(spec.args.size() + 2);
                for (std::string& word : spec.args) {
                    if (word == "-K" || word == "-O" || word == "-P" || starts_with_any(word, {"-X", "-Y"}))
                        continue;
                    args.push_back(std::move(word));
                }
                args.push_back("-O");
                args.push_back("-K");
                spec.args = std::move(args);
                spec.append = true;
                out += block.prefix;
                out += detail::render(spec, block.modern, nl);
            }
        }
        out += map.closing_prefix;
        out += detail::END;
        out += nl;
        out += detail::render(closing, first.modern, nl);
    } catch (const ToolApplicationError& error) {
        throw LayersError(error.what());
    }
    for (const detail::Block& block : map.after) {
        out += block.prefix;
        append_line(out, block.raw, nl);
    }
    out += map.trailing;

    // The rewrite must read back and need exactly the files it needed before.
    BatchImport again;
    try {
        again = parse_batch(out, catalog);
    } catch (const BatchParseError&) {
        throw LayersError("The map could not be safely reordered. Edit it in Map script.");
    }
    if (key_set(again.required_files) != map.inputs) {
        throw LayersError("Moving this layer would change its data inputs. Arrange it in Map script.");
    }
    return out;
}

}  // namespace mapstead
