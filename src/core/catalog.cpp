#include "core/catalog.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/text.hpp"

namespace mapstead {
namespace {

// Hands every scalar event to the reader's scalar(): the text of a string,
// nothing for any other value.
template <class Reader>
class ScalarEvents : public nlohmann::json_sax<ordered_json> {
public:
    bool null() override { return reader().scalar(nullptr); }
    bool boolean(bool) override { return reader().scalar(nullptr); }
    bool number_integer(number_integer_t) override { return reader().scalar(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return reader().scalar(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return reader().scalar(nullptr); }
    bool string(string_t& value) override { return reader().scalar(&value); }
    bool binary(binary_t&) override { return reader().scalar(nullptr); }

private:
    Reader& reader() { return static_cast<Reader&>(*this); }
};

// Builds the window's entries straight from the parser's events, without
// the document: the catalog is read at every start, and a document of it
// costs several times the parse itself. Keys repeated in one object resolve
// as a document read would: the last one wins, even when its value is of a
// type that is then ignored.
class EntryReader final : public ScalarEvents<EntryReader> {
    friend ScalarEvents<EntryReader>;

public:
    std::vector<CommandEntry> entries;

    bool start_object(std::size_t) override {
        value_starts(Kind::object);
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        if (depth_ == 2 && in_entry_) {
            finish_entry();
        } else if (depth_ == 4 && in_option_) {
            finish_option();
        }
        return true;
    }
    bool start_array(std::size_t) override {
        value_starts(Kind::array);
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        if (depth_ == 1) in_commands_ = false;
        if (depth_ == 3) in_options_ = false;
        return true;
    }
    bool key(string_t& key) override {
        if (depth_ == 1) {
            root_key_ = key;
        } else if (depth_ == 3 && in_entry_) {
            entry_key_ = key;
        } else if (depth_ == 5 && in_option_) {
            option_key_ = key;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    enum class Kind { scalar, object, array };

    struct Fields {
        std::optional<std::string> name, category, title, description, synopsis, documentation, url;
    };
    struct OptionFields {
        std::optional<std::string> flag, syntax, description;
    };

    int depth_ = 0;
    bool root_is_object_ = false;
    std::string root_key_;
    bool in_commands_ = false;
    std::unordered_map<std::string, std::size_t> position_;
    bool in_entry_ = false;
    std::string entry_key_;
    Fields entry_;
    bool in_options_ = false;
    std::vector<OptionEntry> options_;
    bool in_option_ = false;
    std::string option_key_;
    OptionFields option_;

    static std::optional<std::string>* entry_field(Fields& f, std::string_view key) {
        if (key == "name") return &f.name;
        if (key == "category") return &f.category;
        if (key == "title") return &f.title;
        if (key == "description") return &f.description;
        if (key == "synopsis") return &f.synopsis;
        if (key == "documentation") return &f.documentation;
        if (key == "url") return &f.url;
        return nullptr;
    }
    static std::optional<std::string>* option_field(OptionFields& f, std::string_view key) {
        if (key == "flag") return &f.flag;
        if (key == "syntax") return &f.syntax;
        if (key == "description") return &f.description;
        return nullptr;
    }

    bool scalar(const std::string* value) {
        value_starts(Kind::scalar);
        if (depth_ == 3 && in_entry_) {
            if (auto* field = entry_field(entry_, entry_key_); field != nullptr && value != nullptr)
                *field = *value;
        } else if (depth_ == 5 && in_option_) {
            if (auto* field = option_field(option_, option_key_); field != nullptr && value != nullptr)
                *field = *value;
        }
        return true;
    }

    // Called for every value before it is entered, at the depth it sits in.
    void value_starts(Kind kind) {
        if (depth_ == 0) {
            root_is_object_ = kind == Kind::object;
        } else if (depth_ == 1 && root_is_object_ && root_key_ == "commands") {
            // A later "commands" key replaces an earlier one.
            entries.clear();
            position_.clear();
            in_commands_ = kind == Kind::array;
        } else if (depth_ == 2 && in_commands_) {
            in_entry_ = kind == Kind::object;
            entry_ = {};
            options_.clear();
        } else if (depth_ == 3 && in_entry_) {
            // Whatever the value, it replaces an earlier value of this key.
            if (auto* field = entry_field(entry_, entry_key_)) field->reset();
            if (entry_key_ == "options") {
                options_.clear();
                in_options_ = kind == Kind::array;
            }
        } else if (depth_ == 4 && in_options_) {
            in_option_ = kind == Kind::object;
            option_ = {};
        } else if (depth_ == 5 && in_option_) {
            if (auto* field = option_field(option_, option_key_)) field->reset();
        }
    }

    void finish_option() {
        in_option_ = false;
        if (!option_.flag) return;
        OptionEntry row;
        row.flag = *option_.flag;
        row.syntax = option_.syntax ? *option_.syntax : *option_.flag;
        if (option_.description) row.description = *option_.description;
        options_.push_back(std::move(row));
    }

    void finish_entry() {
        in_entry_ = false;
        if (!entry_.name) return;
        CommandEntry entry;
        entry.name = *entry_.name;
        if (entry_.category) entry.category = *entry_.category;
        if (entry_.title) {
            entry.title = *entry_.title;
            entry.has_title = true;
        }
        if (entry_.description) entry.description = *entry_.description;
        if (entry_.synopsis) entry.synopsis = *entry_.synopsis;
        entry.documentation = entry_.documentation ? *entry_.documentation : entry.description;
        if (entry_.url) entry.url = *entry_.url;
        entry.options = std::move(options_);
        options_.clear();
        // A later entry with a name already seen replaces the earlier one in
        // the earlier one's place.
        const auto [it, inserted] = position_.emplace(entry.name, entries.size());
        if (inserted) {
            entries.push_back(std::move(entry));
        } else {
            entries[it->second] = std::move(entry);
        }
    }
};

// Collects the names of the catalog's entries while the whole file is
// checked as JSON, without building the document: most of the file is
// texts the reader never looks at.
// Duplicate keys resolve as in a document read: the last one wins.
class ModuleNames final : public ScalarEvents<ModuleNames> {
    friend ScalarEvents<ModuleNames>;

public:
    ModuleSet modules;
    bool has_commands = false;
    std::size_t unnamed_entry = 0;  // 1-based index of the first bad entry
    std::string error;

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

std::vector<CommandEntry> catalog_entries(std::string_view json_text) {
    // A byte-order mark is not JSON (the parser would skip it silently).
    if (json_text.starts_with("\xEF\xBB\xBF")) return {};
    EntryReader reader;
    if (!ordered_json::sax_parse(json_text.begin(), json_text.end(), &reader)) return {};
    return std::move(reader.entries);
}

namespace {

// UTF-8 for messages: a narrow path string would be in the Windows code
// page, or throw for names it cannot represent.
std::string shown_path(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

// The whole file in one read. Throws FileError naming the file.
std::string read_catalog_bytes(const std::filesystem::path& catalog_path) {
    const std::string shown = shown_path(catalog_path);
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
    return bytes;
}

// The reader's strict reading of the file's text. Throws FileError naming
// the file.
ModuleSet strict_modules(const std::string& bytes, const std::string& shown) {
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

}  // namespace

ModuleSet allowed_modules(const std::filesystem::path& catalog_path) {
    return strict_modules(read_catalog_bytes(catalog_path), shown_path(catalog_path));
}

Catalog Catalog::load(const std::filesystem::path& path) {
    Catalog catalog;
    catalog.path_ = path;
    std::string bytes;
    try {
        bytes = read_catalog_bytes(path);
        catalog.modules_ = strict_modules(bytes, shown_path(path));
    } catch (const FileError& refused) {
        catalog.error_ = refused.what();
    }
    // The window lists what it can read even of a file the reader refuses
    // (an entry without a name is skipped there).
    catalog.entries_ = catalog_entries(bytes);
    return catalog;
}

const ModuleSet& Catalog::modules() const {
    if (!error_.empty()) throw FileError(error_);
    return modules_;
}

std::optional<std::string_view> map_tool_label(std::string_view module) {
    for (const auto& tool : MAP_TOOLS) {
        if (tool.module == module) return tool.label;
    }
    return std::nullopt;
}

}  // namespace mapstead
