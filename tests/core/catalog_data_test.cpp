// Checks the command catalog that ships with the application: the reference
// pane, the tool tree and the batch reader's module list all come from it, so
// a malformed entry or a missing program is a user-visible fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalog.hpp"

namespace {

const std::string kCatalogPath = MAPSTEAD_RESOURCES "/gmt_mapstead/catalog.json";

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parsed once: the file is large and every test only reads it.
const nlohmann::json& catalog() {
    static const nlohmann::json parsed = nlohmann::json::parse(read_bytes(kCatalogPath));
    return parsed;
}

const nlohmann::json& commands() {
    static const nlohmann::json empty = nlohmann::json::array();
    const auto& root = catalog();
    if (!root.is_object() || !root.contains("commands") || !root["commands"].is_array()) return empty;
    return root["commands"];
}

const nlohmann::json* find_command(const std::string& name) {
    for (const auto& entry : commands()) {
        if (entry.value("name", std::string()) == name) return &entry;
    }
    return nullptr;
}

std::set<std::string> flags_of(const nlohmann::json& entry) {
    std::set<std::string> flags;
    for (const auto& option : entry.value("options", nlohmann::json::array())) {
        flags.insert(option.value("flag", std::string()));
    }
    return flags;
}

// Fixture lines: "name [-A -B ...]"; '#' starts a comment line.
std::vector<std::vector<std::string>> read_fixture(const std::string& file) {
    std::ifstream in(std::string(MAPSTEAD_FIXTURES) + "/" + file);
    EXPECT_TRUE(in.good()) << "missing fixture " << file;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::vector<std::string> row{std::istream_iterator<std::string>(words), {}};
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

bool is_nonempty_string(const nlohmann::json& entry, const char* key) {
    return entry.contains(key) && entry[key].is_string() && !entry[key].get<std::string>().empty();
}

}  // namespace

TEST(CatalogData, IsUtf8JsonWithoutByteOrderMark) {
    const std::string bytes = read_bytes(kCatalogPath);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_NE(bytes.substr(0, 3), std::string("\xEF\xBB\xBF"));
    // nlohmann rejects malformed UTF-8 inside strings, so this also checks the encoding.
    EXPECT_TRUE(nlohmann::json::accept(bytes));
    ASSERT_TRUE(catalog().is_object());
    ASSERT_TRUE(catalog().contains("commands"));
    ASSERT_TRUE(catalog()["commands"].is_array());
    EXPECT_FALSE(commands().empty());
}

TEST(CatalogData, EveryEntryHasItsTextsAndWellFormedOptions) {
    for (const auto& entry : commands()) {
        ASSERT_TRUE(entry.is_object());
        const std::string name = entry.value("name", std::string("<no name>"));
        for (const char* key : {"name", "category", "title", "description", "synopsis", "documentation"}) {
            EXPECT_TRUE(is_nonempty_string(entry, key)) << name << ": " << key;
        }
        ASSERT_TRUE(entry.contains("options") && entry["options"].is_array()) << name;
        // The reference shows the synopsis under the heading, so it must be this command's.
        EXPECT_EQ(entry.value("synopsis", std::string()).rfind(name, 0), 0u) << name;

        std::set<std::string> seen;
        for (const auto& option : entry["options"]) {
            ASSERT_TRUE(option.is_object()) << name;
            ASSERT_TRUE(is_nonempty_string(option, "flag")) << name;
            const std::string flag = option["flag"].get<std::string>();
            EXPECT_GE(flag.size(), 2u) << name << " " << flag;
            EXPECT_EQ(flag[0], '-') << name << " " << flag;
            EXPECT_TRUE(seen.insert(flag).second) << name << ": duplicate option " << flag;
            EXPECT_TRUE(is_nonempty_string(option, "description")) << name << " " << flag;
            ASSERT_TRUE(is_nonempty_string(option, "syntax")) << name << " " << flag;
            // The syntax is the placeholder of the value field: it must start
            // with the text that the field's token begins with.
            EXPECT_EQ(option["syntax"].get<std::string>().rfind(flag, 0), 0u) << name << " " << flag;
        }
    }
}

TEST(CatalogData, NamesAreUniqueLowerCaseModuleNames) {
    std::set<std::string> names;
    for (const auto& entry : commands()) {
        const std::string name = entry.value("name", std::string());
        EXPECT_TRUE(names.insert(name).second) << "duplicate entry " << name;
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](unsigned char c) {
            return std::islower(c) || std::isdigit(c) || c == '_';
        })) << name;
        EXPECT_FALSE(name.empty());
    }
}

TEST(CatalogData, ContainsEveryMapTool) {
    for (const auto& tool : mapstead::MAP_TOOLS) {
        const std::string name(tool.module);
        const auto* entry = find_command(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_GE((*entry)["options"].size(), 5u) << name;
    }
    // The options a map script needs most must be there to fill in.
    EXPECT_TRUE(flags_of(*find_command("psxy")).count("-M")) << "GMT 3 style multi-segment flag";
    EXPECT_TRUE(flags_of(*find_command("grdimage")).count("-I"));
    EXPECT_TRUE(flags_of(*find_command("psscale")).count("-D"));
}

TEST(CatalogData, WindowReadingKeepsEveryEntryAndOption) {
    // The tolerant reading drops malformed entries and options silently, so
    // a typo in the data would only show as a missing row in the window.
    const auto entries = mapstead::catalog_entries(read_bytes(kCatalogPath));
    ASSERT_EQ(entries.size(), commands().size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& raw = commands()[i];
        EXPECT_EQ(entries[i].name, raw["name"].get<std::string>());
        EXPECT_EQ(entries[i].options.size(), raw["options"].size()) << entries[i].name;
        EXPECT_TRUE(entries[i].has_title) << entries[i].name;
    }
    const auto modules = mapstead::allowed_modules(kCatalogPath);
    EXPECT_EQ(modules.size(), commands().size() + 1) << "every name plus psconvert";
}

TEST(CatalogData, DescribesEveryListedGmt4Program) {
    const auto programs = read_fixture("gmt4-programs.txt");
    ASSERT_FALSE(programs.empty());
    for (const auto& row : programs) {
        EXPECT_NE(find_command(row[0]), nullptr) << "missing program " << row[0];
    }
}

TEST(CatalogData, DescribesEveryDocumentedOptionLetter) {
    const auto rows = read_fixture("gmt4-program-options.txt");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const auto* entry = find_command(row[0]);
        ASSERT_NE(entry, nullptr) << row[0];
        const auto flags = flags_of(*entry);
        for (std::size_t i = 1; i < row.size(); ++i) {
            EXPECT_TRUE(flags.count(row[i])) << row[0] << " lacks " << row[i];
        }
    }
}
