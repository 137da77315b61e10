#include "core/dependencies.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "core/modern_vocabulary.hpp"
#include "core/text.hpp"

namespace mapstead {
namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "-G" alone takes the next word as its value; "-R" alone does not.
bool is_bare_value_flag(std::string_view arg) {
    return arg.size() == 2 && arg[0] == '-' && is_ascii_letter(arg[1]) &&
           !contains(detail::VALUELESS_COMMON, arg);
}

bool looks_like_palette_file(std::string_view value) {
    return text::iends_with_ascii(value, ".cpt") || value.find('/') != std::string_view::npos ||
           value.find('\\') != std::string_view::npos;
}

// The name without its extension: the part from the last point of the last
// component, leading points of the component not counting.
std::string_view without_extension(std::string_view name) {
    const std::size_t sep = name.find_last_of("/\\");
    const std::size_t file_start = sep == std::string_view::npos ? 0 : sep + 1;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < file_start) return name;
    for (std::size_t i = file_start; i < dot; ++i) {
        if (name[i] != '.') return name.substr(0, dot);
    }
    return name;
}

std::string_view last_component(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\:");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// An empty word (an empty quoted pair) names no file; counting it would ask
// the run to find, or the importer to copy, the project folder itself.
void add_name(std::vector<std::string>& out, std::string_view name) {
    if (!name.empty()) out.emplace_back(name);
}

}  // namespace

namespace detail {

std::string_view conversion_extension(char letter) {
    switch (letter) {
        case 'e':
            return ".eps";
        case 'f':
        case 'F':
            return ".pdf";
        case 'g':
        case 'G':
            return ".png";
        case 'j':
            return ".jpg";
        case 'm':
            return ".ppm";
        case 's':
            return ".svg";
        case 't':
            return ".tif";
        default:
            return {};
    }
}

}  // namespace detail

std::string file_key(std::string_view name) {
    std::string key = text::windows_normpath(name);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

std::vector<std::string> option_value(const std::vector<std::string>& args, std::string_view flag) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == flag) {
            if (i + 1 < args.size() && !args[i + 1].starts_with('-')) {
                values.push_back(args[i + 1]);
            }
        } else if (arg.starts_with(flag)) {
            values.push_back(arg.substr(flag.size()));
        }
    }
    return values;
}

namespace {

// A GMT 5/6 module read by the rules of its classic equivalent; nothing
// when the module needs no translation.
std::optional<CommandSpec> as_classic(const CommandSpec& spec) {
    const std::string_view classic = classic_equivalent(spec.module);
    if (classic == spec.module) return std::nullopt;
    CommandSpec copy = spec;
    copy.module = std::string(classic);
    return copy;
}

}  // namespace

std::vector<std::string> input_files(const CommandSpec& spec) {
    if (const auto classic = as_classic(spec)) return input_files(*classic);
    std::vector<std::string> files;
    if (is_session_command(spec.module)) {
        // Figure names, formats and panel layouts are not files to read.
        add_name(files, spec.stdin_path);
        return files;
    }
    add_name(files, spec.stdin_path);
    if (!contains(detail::NO_POSITIONAL_FILES, spec.module) && !spec.is_text_step()) {
        std::string_view previous;
        for (const std::string& arg : spec.args) {
            if (!arg.starts_with('-') && !is_bare_value_flag(previous)) {
                add_name(files, arg);
            }
            previous = arg;
        }
    }
    if (contains(detail::PALETTE_INPUT, spec.module)) {
        for (const std::string& value : option_value(spec.args, "-C")) {
            if (looks_like_palette_file(value)) add_name(files, value);
        }
    }
    if (spec.module == "grdview" || spec.module == "grdimage") {
        for (const std::string& value : option_value(spec.args, "-I")) {
            if (!value.starts_with('+') && !text::is_float(value)) add_name(files, value);
        }
    }
    return files;
}

std::vector<std::string> output_files(const CommandSpec& spec) {
    if (const auto classic = as_classic(spec)) return output_files(*classic);
    std::vector<std::string> files;
    add_name(files, spec.stdout_path);
    // "gmt end" writes them; they are declared where the figure is named.
    for (std::string& figure : declared_figures(spec.module, spec.args)) add_name(files, figure);
    if (contains(detail::GRID_OUTPUT, spec.module)) {
        for (const std::string& value : option_value(spec.args, "-G")) add_name(files, value);
    }
    if (spec.module == "ps2raster" || spec.module == "psconvert") {
        const auto formats = option_value(spec.args, "-T");
        if (formats.empty()) return files;
        const std::string_view letters =
            std::string_view(formats.front()).substr(0, formats.front().find('+'));
        const auto names = option_value(spec.args, "-F");
        const auto dirs = option_value(spec.args, "-D");
        const std::string name = names.empty() ? std::string() : names.front();
        std::string_view dir = dirs.empty() ? std::string_view() : std::string_view(dirs.front());
        while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
        const bool has_dir = !dirs.empty() && !dirs.front().empty();
        for (const std::string& input : input_files(spec)) {
            std::string base = name.empty() ? std::string(without_extension(input)) : name;
            if (has_dir) {
                base = std::string(dir) + "/" + std::string(last_component(base));
            }
            for (const char letter : letters) {
                const std::string_view extension = detail::conversion_extension(letter);
                if (!extension.empty()) add_name(files, base + std::string(extension));
            }
        }
    }
    return files;
}

std::vector<std::string> required_files(const std::vector<CommandSpec>& commands) {
    std::unordered_set<std::string> produced;
    std::unordered_set<std::string> required;
    std::vector<std::string> result;
    for (const CommandSpec& spec : commands) {
        for (std::string& name : input_files(spec)) {
            std::string key = file_key(name);
            if (produced.contains(key) || required.contains(key)) continue;
            required.insert(std::move(key));
            result.push_back(std::move(name));
        }
        for (const std::string& name : output_files(spec)) {
            produced.insert(file_key(name));
        }
    }
    return result;
}

std::vector<std::string> output_files(const std::vector<CommandSpec>& commands) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> result;
    for (const CommandSpec& spec : commands) {
        for (std::string& name : output_files(spec)) {
            if (seen.insert(file_key(name)).second) result.push_back(std::move(name));
        }
    }
    return result;
}

}  // namespace mapstead
