#include "core/catalog.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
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

// Collects the names of the catalog's entries while the whole file is
// checked as JSON, without building the document: the reader reads the
// catalog on every call, and most of the file is texts it never looks at.
// Duplicate keys resolve as in a document read: the last one wins.
class ModuleNames final : public nlohmann::json_sax<ordered_json> {
public:
    ModuleSet modules;
    bool has_commands = false;
    std::size_t unnamed_entry = 0;  // 1-based index of the first bad entry
    std::string error;

    bool null() override { return scalar(nullptr); }
    bool boolean(bool) override { return scalar(nullptr); }
    bool number_integer(number_integer_t) override { return scalar(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return scalar(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
    bool string(string_t& value) override { return scalar(&value); }
    bool binary(binary_t&) override { return scalar(nullptr); }

    bool start_object(std::size_t) override {
        value_starts(true, false);
        ++depth_;
        return true;
    }
    bool key(string_t& key) override {
        if (depth_ == 1) {
            root_key_ = key;
        } else if (depth_ == 3 && in_commands_) {
            entry_key_is_name_ = key == "name";
        }
        return true;
    }
    bool end_object() override {
        --depth_;
        if (depth_ == 2 && in_commands_) {
            if (entry_name_) {
                modules.insert(text::ascii_lower(*entry_name_));
            } else if (unnamed_entry == 0) {
                unnamed_entry = entry_count_;
            }
        }
        return true;
    }
    bool start_array(std::size_t) override {
        value_starts(false, true);
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        if (depth_ == 1) in_commands_ = false;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error = e.what();
        return false;
    }

private:
    int depth_ = 0;
    std::string root_key_;
    bool root_is_object_ = false;
    bool in_commands_ = false;
    std::size_t entry_count_ = 0;
    bool entry_key_is_name_ = false;
    std::optional<std::string> entry_name_;

    bool scalar(const std::string* value) {
        value_starts(false, false);
        if (depth_ == 3 && in_commands_ && entry_key_is_name_ && value != nullptr) {
            entry_name_ = *value;
        }
        return true;
    }

    // Called for every value before it is entered, at the depth it sits in.
    void value_starts(bool object, bool array) {
        if (depth_ == 0) {
            root_is_object_ = object;
        } else if (depth_ == 1 && root_is_object_ && root_key_ == "commands") {
            // A later "commands" key replaces an earlier one.
            has_commands = array;
            in_commands_ = array;
            modules.clear();
            unnamed_entry = 0;
            entry_count_ = 0;
        } else if (depth_ == 2 && in_commands_) {
            ++entry_count_;
            entry_name_.reset();
            if (!object && unnamed_entry == 0) unnamed_entry = entry_count_;
        } else if (depth_ == 3 && in_commands_ && entry_key_is_name_) {
            entry_name_.reset();  // a later non-string "name" hides an earlier one
        }
    }
};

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
    // UTF-8 for the message: a narrow path string would be in the Windows
    // code page, or throw for names it cannot represent.
    const std::u8string utf8 = catalog_path.u8string();
    const std::string shown(utf8.begin(), utf8.end());
    auto system_error = [&]() {
        const int code = errno;
        return FileError(shown + ": " + (code != 0 ? std::strerror(code) : "cannot be read"));
    };
    errno = 0;
    std::error_code ec;
    if (std::filesystem::is_directory(catalog_path, ec)) {
        throw FileError(shown + ": " + std::strerror(EISDIR));
    }
    std::ifstream file(catalog_path, std::ios::binary);
    if (!file) {
        throw system_error();
    }
    // One read of the whole file: the catalog is read on every call.
    std::string bytes;
    const auto size = std::filesystem::file_size(catalog_path, ec);
    if (!ec) bytes.reserve(static_cast<std::size_t>(size));
    char chunk[65536];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    }
    if (file.bad()) {
        throw system_error();
    }
    // A byte-order mark is not JSON; the window's reader refuses it too, so
    // both sides agree on what a readable catalog is.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        throw FileError(shown + ": the file begins with a byte-order mark, which JSON does not allow.");
    }
    ModuleNames names;
    ordered_json::sax_parse(bytes, &names);
    if (!names.error.empty()) {
        throw FileError(shown + ": " + names.error);
    }
    // A catalog of another shape would silently accept no modules; say so
    // instead, since the reader would otherwise refuse every script.
    if (!names.has_commands) {
        throw FileError(shown + ": the command catalog has no \"commands\" list.");
    }
    if (names.unnamed_entry != 0) {
        throw FileError(shown + ": entry " + std::to_string(names.unnamed_entry) +
                        " of the command catalog has no \"name\".");
    }
    names.modules.insert("psconvert");
    return std::move(names.modules);
}

std::optional<std::string_view> map_tool_label(std::string_view module) {
    for (const auto& tool : MAP_TOOLS) {
        if (tool.module == module) return tool.label;
    }
    return std::nullopt;
}

}  // namespace mapstead
