/*
 * Parses the compiled-in JSON vocabulary once, on first use, and answers lookups against that
 * cached list. The session list is read before the modules list, and each lookup scans in that
 * order and takes the first entry with the name. classic_equivalent and is_session_command both go
 * through modern_module; declared_figures works on arguments alone to name the files a begin or
 * figure command declares.
 */
#include "core/modern_vocabulary.hpp"

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "core/text.hpp"

namespace mapstead {
namespace {

// The included file supplies the literal text; the semicolon after the include closes the
// declaration.
constexpr std::string_view VOCABULARY_TEXT =
#include "core/modern_modules.inc"
    ;

// A name starts with a lower-case ASCII letter and continues with lower-case letters, digits or
// underscores: "grd2cpt" and "gmt_set" pass, "Coast", "2d" and the empty name fail.
bool is_lower_name(std::string_view name) {
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// A missing or non-array list, or an entry without a valid name, throws; classic and title are
// optional and left empty when absent or not strings.
void read_list(const nlohmann::json& root, const char* key, bool session, std::vector<ModernModule>& out) {
    const auto list = root.find(key);
    if (list == root.end() || !list->is_array()) {
        throw ValueError(std::string("The modern module list has no \"") + key + "\" list.");
    }
    for (const auto& entry : *list) {
        const auto name = entry.find("name");
        if (!entry.is_object() || name == entry.end() || !name->is_string() ||
            !is_lower_name(name->get<std::string>())) {
            throw ValueError(std::string("An entry of \"") + key + "\" has no lower-case module name.");
        }
        ModernModule module;
        module.name = name->get<std::string>();
        module.session = session;
        if (const auto classic = entry.find("classic"); classic != entry.end() && classic->is_string()) {
            module.classic = classic->get<std::string>();
        }
        if (const auto title = entry.find("title"); title != entry.end() && title->is_string()) {
            module.title = title->get<std::string>();
        }
        out.push_back(std::move(module));
    }
}

}  // namespace

std::vector<ModernModule> parse_modern_vocabulary(std::string_view json_text) {
    // Parsing with exceptions turned off returns a discarded value for malformed text, which
    // becomes the ValueError below.
    const nlohmann::json root = nlohmann::json::parse(json_text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        throw ValueError("The modern module list is not a JSON object.");
    }
    std::vector<ModernModule> modules;
    read_list(root, "session", true, modules);
    read_list(root, "modules", false, modules);
    return modules;
}

const std::vector<ModernModule>& modern_vocabulary() {
    // Parsed on the first call; if parsing throws, the static stays uninitialised and the next
    // call tries again.
    static const std::vector<ModernModule> vocabulary = parse_modern_vocabulary(VOCABULARY_TEXT);
    return vocabulary;
}

const ModernModule* modern_module(std::string_view name) {
    for (const ModernModule& module : modern_vocabulary()) {
        if (module.name == name) return &module;
    }
    return nullptr;
}

std::string_view classic_equivalent(std::string_view module) {
    const ModernModule* entry = modern_module(module);
    if (entry == nullptr || entry->classic.empty()) return module;
    return entry->classic;
}

bool is_session_command(std::string_view module) {
    const ModernModule* entry = modern_module(module);
    return entry != nullptr && entry->session;
}

std::vector<std::string> declared_figures(std::string_view module, const std::vector<std::string>& args) {
    if (module != "begin" && module != "figure") return {};
    std::vector<std::string> words;
    for (const std::string& arg : args) {
        if (!arg.starts_with('-')) words.push_back(arg);
    }
    // Only words without a leading dash count: args "-V map png,PDF" give name "map" and formats
    // "png,PDF", hence map.png and map.pdf.
    const std::string name = words.empty() ? std::string("gmtsession") : words[0];
    const std::string formats = words.size() < 2 ? std::string("pdf") : words[1];
    std::vector<std::string> files;
    std::size_t start = 0;
    // The loop runs while start <= size so the last piece is read even when empty; "pdf," yields
    // "pdf" and then an empty piece, which the format check drops, after which start passes the
    // end.
    while (start <= formats.size()) {
        std::size_t comma = formats.find(',', start);
        if (comma == std::string::npos) comma = formats.size();
        const std::string format = text::ascii_lower(std::string_view(formats).substr(start, comma - start));
        // GMT's upper-case PNG and JPG are transparent or slightly different
        // pictures with the same file extension.
        if (format == "pdf" || format == "ps" || format == "eps" || format == "png" || format == "jpg" ||
            format == "tif" || format == "bmp" || format == "ppm") {
            files.push_back(name + "." + format);
        }
        start = comma + 1;
    }
    return files;
}

}  // namespace mapstead
