#include "core/catalog.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/text.hpp"

namespace mapstead {
namespace {

std::mutex& path_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path& configured_path() {
    static std::filesystem::path path = std::filesystem::path("gmt_mapstead") / "catalog.json";
    return path;
}

// A string member, or nothing when it is absent or of another type.
const std::string* string_member(const ordered_json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

std::optional<CommandEntry> entry_from_json(const ordered_json& item) {
    if (!item.is_object()) return std::nullopt;
    const std::string* name = string_member(item, "name");
    if (name == nullptr) return std::nullopt;
    CommandEntry entry;
    entry.name = *name;
    if (const auto* v = string_member(item, "category")) entry.category = *v;
    if (const auto* v = string_member(item, "title")) {
        entry.title = *v;
        entry.has_title = true;
    }
    if (const auto* v = string_member(item, "description")) entry.description = *v;
    if (const auto* v = string_member(item, "synopsis")) entry.synopsis = *v;
    if (const auto* v = string_member(item, "documentation")) {
        entry.documentation = *v;
    } else {
        entry.documentation = entry.description;
    }
    if (const auto* v = string_member(item, "url")) entry.url = *v;
    const auto options = item.find("options");
    if (options != item.end() && options->is_array()) {
        for (const auto& option : *options) {
            if (!option.is_object()) continue;
            const std::string* flag = string_member(option, "flag");
            if (flag == nullptr) continue;
            OptionEntry row;
            row.flag = *flag;
            const std::string* syntax = string_member(option, "syntax");
            row.syntax = syntax != nullptr ? *syntax : *flag;
            if (const auto* v = string_member(option, "description")) row.description = *v;
            entry.options.push_back(std::move(row));
        }
    }
    return entry;
}

}  // namespace

std::vector<CommandEntry> catalog_entries(const ordered_json& catalog) {
    std::vector<CommandEntry> entries;
    if (!catalog.is_object()) return entries;
    const auto commands = catalog.find("commands");
    if (commands == catalog.end() || !commands->is_array()) return entries;
    std::unordered_map<std::string, std::size_t> position;
    for (const auto& item : *commands) {
        auto entry = entry_from_json(item);
        if (!entry) continue;
        const auto [it, inserted] = position.emplace(entry->name, entries.size());
        if (inserted) {
            entries.push_back(std::move(*entry));
        } else {
            entries[it->second] = std::move(*entry);
        }
    }
    return entries;
}

std::filesystem::path default_catalog_path() {
    std::lock_guard lock(path_mutex());
    return configured_path();
}

void set_default_catalog_path(std::filesystem::path path) {
    std::lock_guard lock(path_mutex());
    configured_path() = std::move(path);
}

ModuleSet allowed_modules(const std::filesystem::path& catalog_path) {
    const std::string shown = catalog_path.string();
    std::ifstream file(catalog_path, std::ios::binary);
    if (!file) {
        throw FileError(shown + ": " + std::strerror(errno));
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        throw FileError(shown + ": " + std::strerror(errno));
    }
    // A byte-order mark is not JSON; the window's reader refuses it too, so
    // both sides agree on what a readable catalog is.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        throw FileError(shown + ": the file begins with a byte-order mark, which JSON does not allow.");
    }
    ordered_json catalog;
    try {
        catalog = ordered_json::parse(bytes, nullptr, true, false);
    } catch (const ordered_json::exception& e) {
        throw FileError(shown + ": " + e.what());
    }
    // A catalog of another shape would silently accept no modules; say so
    // instead, since the reader would otherwise refuse every script.
    const auto commands = catalog.is_object() ? catalog.find("commands") : catalog.end();
    if (!catalog.is_object() || commands == catalog.end() || !commands->is_array()) {
        throw FileError(shown + ": the command catalog has no \"commands\" list.");
    }
    ModuleSet modules;
    std::size_t index = 0;
    for (const auto& item : *commands) {
        const std::string* name = item.is_object() ? string_member(item, "name") : nullptr;
        if (name == nullptr) {
            throw FileError(shown + ": entry " + std::to_string(index + 1) +
                            " of the command catalog has no \"name\".");
        }
        modules.insert(text::ascii_lower(*name));
        ++index;
    }
    modules.insert("psconvert");
    return modules;
}

std::optional<std::string_view> map_tool_label(std::string_view module) {
    for (const auto& tool : MAP_TOOLS) {
        if (tool.module == module) return tool.label;
    }
    return std::nullopt;
}

}  // namespace mapstead
