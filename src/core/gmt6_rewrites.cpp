#include "core/gmt6_rewrites.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "core/compatibility.hpp"

namespace mapstead {
namespace {

using Names = std::set<std::string, std::less<>>;
using NameMap = std::map<std::string, std::string, std::less<>>;

std::string arrow(std::string_view before, std::string_view after) {
    return std::string(before) + " → " + std::string(after);
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal number such as 0.5 or 12 (GMT 4 pen widths and colour
// components are never written in exponent form).
bool is_plain_number(std::string_view text) {
    bool digit = false;
    bool point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// ---- renamed and removed programs ----

const NameMap& renamed_programs() {
    static const NameMap names{{"ps2raster", "psconvert"},
                               {"minmax", "gmtinfo"},
                               {"grdreformat", "grdconvert"},
                               {"gmtstitch", "gmtconnect"},
                               {"gmtdp", "gmtsimplify"}};
    return names;
}

void rename_program(CommandSpec& step, std::vector<std::string>& changes) {
    const auto found = renamed_programs().find(step.module);
    if (found == renamed_programs().end()) return;
    changes.push_back(arrow(step.module, found->second));
    step.module = found->second;
}

const NameMap& removed_programs() {
    static const NameMap advice{
        {"grdraster", "Cut the grid you need with grdcut instead, for example from @earth_relief_05m."},
        {"psmegaplot", "Draw the map at poster size with a larger -J scale and PS_MEDIA instead."},
        {"makepattern", "Fill with an image file through -Gp followed by its name instead."},
        {"gmt2rgb", "Draw the grid with grdimage and a palette instead."},
        {"nc2xy", "Read the netCDF file with gmtconvert instead."},
        {"gmtdigitize", "Digitize the points in another program and read its table instead."},
        {"img2mercgrd", "Write img2grd with -M instead."},
        {"img2google", "Write img2grd followed by grdimage instead."},
    };
    return advice;
}

void refuse_removed_program(CommandSpec& step, std::vector<std::string>& /*changes*/) {
    const auto found = removed_programs().find(step.module);
    if (found == removed_programs().end()) return;
    throw Gmt6RefusalError(step.module + ": GMT 6 has no " + step.module + ". " + found->second);
}

// ---- multi-segment switches ----

// Programs whose GMT 4 multi-segment switch was -M (up to 4.2) or -m (4.3
// on). GMT 6 gives -M none of these meanings here and detects segment
// headers by itself. (pstext, psscale, grdimage, makecpt, triangulate use
// -M for something else and are not listed.)
const Names& segment_programs() {
    static const Names names{"psxy",       "psxyz",   "psclip",   "psmask",     "pscontour",  "pswiggle",
                             "grdcontour", "grdmask", "grdtrack", "gmtconvert", "gmtmath",    "gmtselect",
                             "mapproject", "gmtinfo", "project",  "sample1d",   "gmtconnect", "gmtsimplify"};
    return names;
}

void segment_switch(CommandSpec& step, std::vector<std::string>& changes) {
    if (!segment_programs().contains(step.module)) return;
    std::vector<std::string> kept;
    for (const std::string& arg : step.args) {
        if (arg.size() < 2 || arg[0] != '-' || (arg[1] != 'M' && arg[1] != 'm')) {
            kept.push_back(arg);
            continue;
        }
        std::string_view rest = std::string_view(arg).substr(2);
        if (!rest.empty() && (rest[0] == 'i' || rest[0] == 'o')) rest.remove_prefix(1);
        if (rest.empty() || rest == ">") {
            // The default marker: GMT 6 finds ">" headers without being told.
            changes.push_back(arrow(arg, "(removed)"));
            continue;
        }
        if (arg[1] == 'M') {
            // Another marker: GMT 6 still reads it through its own -m.
            const std::string replaced = "-m" + arg.substr(2);
            changes.push_back(arrow(arg, replaced));
            kept.push_back(replaced);
            continue;
        }
        kept.push_back(arg);
    }
    step.args = std::move(kept);
}

// ---- pens written as width/colour ----

bool is_pen_width(std::string_view text) {
    static const Names names{"faint",   "default",  "thinnest", "thinner", "thin",    "thick",
                             "thicker", "thickest", "fat",      "fatter",  "fattest", "obese"};
    if (names.contains(text)) return true;
    if (!text.empty() && std::string_view("cimp").find(text.back()) != std::string_view::npos) {
        text.remove_suffix(1);
    }
    return is_plain_number(text);
}

bool is_colour(std::string_view text) {
    if (text.empty()) return false;
    if (text[0] == '#') {
        return text.size() == 7 && std::all_of(text.begin() + 1, text.end(), [](char c) {
                   return std::isxdigit(static_cast<unsigned char>(c));
               });
    }
    if (std::isalpha(static_cast<unsigned char>(text[0]))) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    }
    const auto numbers = [](const std::vector<std::string_view>& parts) {
        return std::all_of(parts.begin(), parts.end(),
                           [](std::string_view part) { return is_plain_number(part); });
    };
    const auto slashed = split(text, '/');
    if ((slashed.size() == 1 || slashed.size() == 3 || slashed.size() == 4) && numbers(slashed)) return true;
    const auto dashed = split(text, '-');
    return dashed.size() == 3 && numbers(dashed);  // h-s-v
}

// The GMT 4 texture suffix of a colour: "t<pattern>:<offset>", or "ta" and
// "to" for dashed and dotted. Returns the GMT 6 texture and shortens
// `colour`, or nothing when there is no texture.
std::optional<std::string> take_texture(std::string_view& colour) {
    const std::size_t at = colour.rfind('t');
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    const std::string_view texture = colour.substr(at + 1);
    std::string converted;
    if (texture == "a") {
        converted = "-";
    } else if (texture == "o") {
        converted = ".";
    } else {
        const std::size_t colon = texture.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        const std::string_view dashes = texture.substr(0, colon);
        if (!std::all_of(dashes.begin(), dashes.end(),
                         [](char c) { return (c >= '0' && c <= '9') || c == '_' || c == '.'; })) {
            return std::nullopt;
        }
        if (!is_pen_width(texture.substr(colon + 1))) return std::nullopt;
        converted = std::string(texture);
    }
    const std::string_view before = colour.substr(0, at);
    if (!is_colour(before)) return std::nullopt;
    colour = before;
    return converted;
}

// "0.5p/255/0/0" -> "0.5p,255/0/0"; nothing when `pen` is not a GMT 4
// width/colour pen.
std::optional<std::string> comma_pen(std::string_view pen) {
    if (pen.find(',') != std::string_view::npos) return std::nullopt;
    const std::size_t slash = pen.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view width = pen.substr(0, slash);
    std::string_view colour = pen.substr(slash + 1);
    if (!is_pen_width(width)) return std::nullopt;
    const std::optional<std::string> texture = take_texture(colour);
    if (!is_colour(colour)) return std::nullopt;
    std::string result = std::string(width) + "," + std::string(colour);
    if (texture) result += "," + *texture;
    return result;
}

// How a pen option's value begins before the pen itself.
enum class PenPrefix {
    none,
    signs,           // "+" or "-" (colour taken from a palette)
    contour_type,    // grdcontour: optional sign, then "a" or "c"
    level,           // pscoast -W: an optional level number and "/"
    required_level,  // pscoast -N and -I: a feature number and "/"
};

struct PenOption {
    char letter;
    PenPrefix prefix;
};

const std::map<std::string, std::vector<PenOption>, std::less<>>& pen_options() {
    static const std::map<std::string, std::vector<PenOption>, std::less<>> options{
        {"psxy", {{'W', PenPrefix::signs}}},
        {"psxyz", {{'W', PenPrefix::signs}}},
        {"pscontour", {{'W', PenPrefix::signs}}},
        {"grdcontour", {{'W', PenPrefix::contour_type}}},
        {"pswiggle", {{'W', PenPrefix::none}}},
        {"psrose", {{'W', PenPrefix::none}}},
        {"grdvector", {{'W', PenPrefix::none}}},
        {"psvelo", {{'W', PenPrefix::none}}},
        {"psmeca", {{'W', PenPrefix::none}}},
        {"pshistogram", {{'L', PenPrefix::none}}},
        {"pscoast",
         {{'W', PenPrefix::level}, {'N', PenPrefix::required_level}, {'I', PenPrefix::required_level}}},
    };
    return options;
}

std::optional<std::string> rewrite_pen_value(std::string_view value, PenPrefix prefix) {
    std::size_t skip = 0;
    switch (prefix) {
        case PenPrefix::none:
            break;
        case PenPrefix::signs:
            while (skip < value.size() && (value[skip] == '+' || value[skip] == '-')) ++skip;
            break;
        case PenPrefix::contour_type:
            while (skip < value.size() && (value[skip] == '+' || value[skip] == '-')) ++skip;
            if (skip < value.size() && (value[skip] == 'a' || value[skip] == 'c')) ++skip;
            break;
        case PenPrefix::level:
        case PenPrefix::required_level: {
            const std::size_t slash = value.find('/');
            if (slash != std::string_view::npos && all_digits(value.substr(0, slash))) {
                skip = slash + 1;  // "1/255/0/0" is level 1 in red, as GMT 6 reads it too
            } else if (prefix == PenPrefix::required_level) {
                return std::nullopt;
            }
            break;
        }
    }
    const auto pen = comma_pen(value.substr(skip));
    if (!pen) return std::nullopt;
    return std::string(value.substr(0, skip)) + *pen;
}

void pen_separator(CommandSpec& step, std::vector<std::string>& changes) {
    const auto found = pen_options().find(step.module);
    if (found == pen_options().end()) return;
    for (std::string& arg : step.args) {
        if (arg.size() < 3 || arg[0] != '-') continue;
        for (const PenOption& option : found->second) {
            if (arg[1] != option.letter) continue;
            if (const auto value = rewrite_pen_value(std::string_view(arg).substr(2), option.prefix)) {
                const std::string replaced = std::string("-") + option.letter + *value;
                changes.push_back(arrow(arg, replaced));
                arg = replaced;
            }
        }
    }
}

// ---- GMT 4 parameter names ----

// GMT 4 names that GMT 6 no longer maps to its own (the later GMT 4 names
// such as ANNOT_FONT_SIZE_PRIMARY it still maps itself).
const NameMap& renamed_parameters() {
    static const NameMap names{
        {"ANOT_FONT", "FONT_ANNOT_PRIMARY"},
        {"ANOT_FONT2", "FONT_ANNOT_SECONDARY"},
        {"ANOT_FONT_SIZE", "FONT_ANNOT_PRIMARY"},
        {"ANOT_FONT_SIZE2", "FONT_ANNOT_SECONDARY"},
        {"ANOT_MIN_ANGLE", "MAP_ANNOT_MIN_ANGLE"},
        {"ANOT_MIN_SPACING", "MAP_ANNOT_MIN_SPACING"},
        {"ANOT_OFFSET", "MAP_ANNOT_OFFSET_PRIMARY"},
        {"ANOT_OFFSET2", "MAP_ANNOT_OFFSET_SECONDARY"},
        {"GRID_CROSS_SIZE", "MAP_GRID_CROSS_SIZE_PRIMARY"},
        {"GRID_PEN", "MAP_GRID_PEN_PRIMARY"},
        {"HEADER_FONT", "FONT_TITLE"},
        {"OBLIQUE_ANOTATION", "MAP_ANNOT_OBLIQUE"},
    };
    return names;
}

// GMT 4 font parameters, by their GMT 4 names: a font given by its number
// there reads as a size in GMT 6 ("1" becomes a 1 point font). The size
// parameters that GMT 6 folds into the same font setting are not listed.
const Names& font_parameters() {
    static const Names names{"ANOT_FONT",  "ANOT_FONT2",         "HEADER_FONT",
                             "LABEL_FONT", "ANNOT_FONT_PRIMARY", "ANNOT_FONT_SECONDARY"};
    return names;
}

// GMT 4 settings that GMT 6 has no use for: its standard character set
// already holds what they asked for.
const Names& dropped_parameters() {
    static const Names names{"WANT_EURO_FONT"};
    return names;
}

// One setting: a NAME value pair (or NAME=value, NAME = value) of gmtset, or
// a --NAME=value of any program.
struct Setting {
    std::string name;
    std::string value;
};

// Walks the settings of a step, lets `each` change one in place (false
// drops it) and rebuilds the argument list in the form each was written.
template <typename Each>
void rewrite_settings(CommandSpec& step, Each each) {
    const bool gmtset = step.module == "gmtset";
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < step.args.size(); ++i) {
        const std::string& arg = step.args[i];
        if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
            const std::size_t eq = arg.find('=');
            Setting setting{arg.substr(2, eq - 2), arg.substr(eq + 1)};
            if (each(setting)) kept.push_back("--" + setting.name + "=" + setting.value);
            continue;
        }
        if (!gmtset || arg.starts_with('-')) {
            kept.push_back(arg);
            continue;
        }
        const std::size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            Setting setting{arg.substr(0, eq), arg.substr(eq + 1)};
            if (each(setting)) kept.push_back(setting.name + "=" + setting.value);
            continue;
        }
        if (i + 1 < step.args.size() && step.args[i + 1] == "=") {
            // "NAME = value", as GMT 4's gmt.conf lines read.
            Setting setting{arg, i + 2 < step.args.size() ? step.args[i + 2] : std::string()};
            if (each(setting)) {
                kept.push_back(setting.name);
                kept.push_back("=");
                if (i + 2 < step.args.size()) kept.push_back(setting.value);
            }
            i += 2;
            continue;
        }
        Setting setting{arg, i + 1 < step.args.size() ? step.args[i + 1] : std::string()};
        const bool has_value = i + 1 < step.args.size();
        if (each(setting)) {
            kept.push_back(setting.name);
            if (has_value) kept.push_back(setting.value);
        }
        if (has_value) ++i;
    }
    step.args = std::move(kept);
}

void parameter_names(CommandSpec& step, std::vector<std::string>& changes) {
    rewrite_settings(step, [&changes](Setting& setting) {
        if (dropped_parameters().contains(setting.name)) {
            changes.push_back(arrow(setting.name, "(removed)"));
            return false;
        }
        const auto found = renamed_parameters().find(setting.name);
        if (found != renamed_parameters().end()) {
            changes.push_back(arrow(setting.name, found->second));
            setting.name = found->second;
        }
        return true;
    });
}

void font_numbers(CommandSpec& step, std::vector<std::string>& changes) {
    rewrite_settings(step, [&changes](Setting& setting) {
        if (font_parameters().contains(setting.name) && all_digits(setting.value)) {
            const std::string font = "," + setting.value;
            changes.push_back(arrow(setting.name + " " + setting.value, setting.name + " " + font));
            setting.value = font;
        }
        return true;
    });
}

// ---- copies ----

bool is_plot_program(std::string_view module) {
    static const Names others{"grdimage", "grdcontour", "grdview", "grdvector", "mgd77track"};
    return (module.starts_with("ps") && module != "psconvert") || others.contains(module);
}

void refuse_copies(CommandSpec& step, std::vector<std::string>& /*changes*/) {
    if (!is_plot_program(step.module)) return;
    for (const std::string& arg : step.args) {
        if (arg.starts_with("-c") && (arg.size() == 2 || all_digits(std::string_view(arg).substr(2)))) {
            throw Gmt6RefusalError(step.module + " " + arg +
                                   ": GMT 6 cannot print several copies of a page. Remove " + arg +
                                   " and choose the number of copies when you print the map.");
        }
    }
}

// ---- legacy pstext records ----

void legacy_text_records(CommandSpec& step, std::vector<std::string>& changes) {
    auto [repaired, notes] = normalize_legacy_text({step});
    if (notes.empty()) return;
    step = std::move(repaired.front());
    changes.insert(changes.end(), notes.begin(), notes.end());
}

}  // namespace

const std::vector<Gmt6Rewrite>& gmt6_rewrites() {
    static const std::vector<Gmt6Rewrite> rules{
        {"removed program", "GMT 6 dropped this program; nothing runs in its place.", refuse_removed_program},
        {"renamed program", "GMT 6 renamed this program.", rename_program},
        {"multi-segment switch", "GMT 6 reads \">\" segment headers by itself and refuses -M.",
         segment_switch},
        {"pen", "GMT 6 separates a pen's width and colour with a comma; after a slash the colour is lost.",
         pen_separator},
        // Font numbers are judged by the GMT 4 name, before it is renamed.
        {"font number", "GMT 6 reads a lone number in a font setting as its size; a comma makes it the font.",
         font_numbers},
        {"parameter name", "GMT 6 knows these GMT 4 settings only by their new names.", parameter_names},
        {"copies", "GMT 6 has no option for several copies of a page.", refuse_copies},
        {"text records",
         "GMT 6's pstext reads x, y and the text; font, angle and justification come from -F.",
         legacy_text_records},
    };
    return rules;
}

Gmt6Step rewrite_for_gmt6(const CommandSpec& step) {
    Gmt6Step result{step, {}};
    if (step.is_text_step()) return result;
    for (const Gmt6Rewrite& rule : gmt6_rewrites()) {
        std::vector<std::string> changes;
        rule.apply(result.step, changes);
        if (changes.empty()) continue;
        std::string note = "GMT 6 form (" + std::string(rule.name) + "): ";
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if (i > 0) note += ", ";
            note += changes[i];
        }
        // A change that is a sentence of its own (the text repair's note)
        // already ends in a full stop.
        note += (note.ends_with('.') ? " " : ". ") + std::string(rule.reason);
        result.notes.push_back(std::move(note));
    }
    return result;
}

std::vector<std::string> gmt6_process_args(const CommandSpec& rewritten) {
    std::vector<std::string> args = rewritten.args;
    args.emplace_back(GMT4_COMPATIBILITY_ARGUMENT);
    return args;
}

}  // namespace mapstead
