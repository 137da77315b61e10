#include "core/catalog.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/errors.hpp"

namespace mapstead {
namespace {

std::filesystem::path fixture(const char* name) {
    return std::filesystem::path(MAPSTEAD_FIXTURES) / "catalogs" / name;
}

ordered_json load(const std::filesystem::path& path) {
    std::ifstream in(path);
    return ordered_json::parse(in);
}

TEST(CatalogStrict, LowerCasesNamesAddsPsconvertAndCountsDuplicatesOnce) {
    const ModuleSet modules = allowed_modules(fixture("small.json"));
    EXPECT_TRUE(modules.contains("psclip"));
    EXPECT_FALSE(modules.contains("PSCLIP"));
    EXPECT_TRUE(modules.contains("psconvert"));
    EXPECT_TRUE(modules.contains("psxy"));
    EXPECT_EQ(modules.size(), 20u);  // 20 entries, psxy twice, plus psconvert
}

TEST(CatalogStrict, EmptyListAcceptsOnlyPsconvert) {
    EXPECT_EQ(allowed_modules(fixture("empty.json")), (ModuleSet{"psconvert"}));
}

TEST(CatalogStrict, UnreadableFilesReachTheCallerAsFileErrors) {
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"missing.json", "No such file or directory"},
        {"", "Is a directory"},
        {"bom.json", "byte-order mark"},
        {"invalid.json", "parse error"},
        {"bad_utf8.json", "UTF-8"},
        {"no_commands.json", "no \"commands\" list"},
        {"unnamed.json", "entry 2 of the command catalog has no \"name\""},
    };
    for (const auto& c : cases) {
        try {
            allowed_modules(fixture(c.file));
            ADD_FAILURE() << c.file << " was accepted";
        } catch (const FileError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.file), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

TEST(CatalogStrict, ShapesOfTheFile) {
    struct Case {
        const char* json;
        ModuleSet modules;  // expected when `error` is empty
        const char* error;
    };
    const Case cases[] = {
        {R"({"commands": [{"name": "PsXy", "options": [{"flag": "-R", "name": "nested"}]}]})",
         {"psxy", "psconvert"},
         ""},
        {R"({"meta": {"commands": [{"name": "inner"}]}, "commands": [{"name": "a"}]})",
         {"a", "psconvert"},
         ""},
        {R"({"commands": [{"name": "old"}], "commands": [{"name": "new"}]})", {"new", "psconvert"}, ""},
        {R"({"commands": [{"name": "x", "name": "y"}]})", {"y", "psconvert"}, ""},
        {R"({"commands": [{"title": "t", "name": "late"}, {}]})", {}, "entry 2 "},
        {R"({"commands": [{"name": "x", "name": 5}]})", {}, "entry 1 "},
        {R"({"commands": [{"name": ["x"]}]})", {}, "entry 1 "},
        {R"({"commands": ["psxy"]})", {}, "entry 1 "},
        {R"({"commands": {"name": "psxy"}})", {}, "no \"commands\" list"},
        {R"([{"commands": []}])", {}, "no \"commands\" list"},
        {R"({"commands": [{"name": "a"}]} trailing)", {}, "parse error"},
        {R"({"commands": [{"name": "a"})", {}, "parse error"},
        {"", {}, "parse error"},
    };
    const auto dir = std::filesystem::temp_directory_path() / "mapstead-catalog-shapes";
    std::filesystem::create_directories(dir);
    const auto path = dir / "catalog.json";
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::trunc) << c.json;
        try {
            const ModuleSet modules = allowed_modules(path);
            EXPECT_EQ(std::string(c.error), "") << c.json;
            EXPECT_EQ(modules, c.modules) << c.json;
        } catch (const FileError& e) {
            EXPECT_NE(std::string(c.error), "") << c.json << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(CatalogStrict, ReadsTheFileAgainOnEveryCall) {
    const auto dir = std::filesystem::temp_directory_path() / "mapstead-catalog-reread";
    std::filesystem::create_directories(dir);
    const auto path = dir / "catalog.json";
    std::ofstream(path) << R"({"commands": [{"name": "psxy"}]})";
    EXPECT_TRUE(allowed_modules(path).contains("psxy"));
    std::ofstream(path) << R"({"commands": [{"name": "pscoast"}]})";
    const ModuleSet second = allowed_modules(path);
    EXPECT_TRUE(second.contains("pscoast"));
    EXPECT_FALSE(second.contains("psxy"));
    std::filesystem::remove_all(dir);
}

TEST(CatalogStrict, DefaultPathCanBeSetOnce) {
    const auto saved = default_catalog_path();
    set_default_catalog_path(fixture("empty.json"));
    EXPECT_EQ(allowed_modules(), (ModuleSet{"psconvert"}));
    set_default_catalog_path(saved);
    EXPECT_EQ(default_catalog_path(), saved);
}

TEST(CatalogWindow, EntriesKeepFileOrderAndDefaults) {
    const auto entries = catalog_entries(load(fixture("small.json")));
    ASSERT_EQ(entries.size(), 19u);
    // The later psxy replaces the earlier one in its place.
    EXPECT_EQ(entries[0].name, "psxy");
    EXPECT_EQ(entries[0].category, "Replaced");
    EXPECT_EQ(entries[0].title, "Second psxy");
    EXPECT_TRUE(entries[0].options.empty());
    EXPECT_EQ(entries[1].name, "pscoast");
    EXPECT_EQ(entries[1].documentation, "Coastlines");
    EXPECT_FALSE(entries[1].has_title);
    EXPECT_EQ(entries[2].category, "Other");
    EXPECT_EQ(entries[2].url, CommandEntry::DEFAULT_MANUAL_URL);
    EXPECT_TRUE(entries[3].has_title);
    EXPECT_EQ(entries[3].title, "");
    EXPECT_EQ(entries.back().name, "PSCLIP");  // the window keys names as written
}

TEST(CatalogWindow, OptionsTakeTheFlagAsDefaultSyntax) {
    const auto doc = ordered_json::parse(R"({"commands": [{"name": "psxy", "options": [
        {"flag": "-R", "syntax": "-Rw/e/s/n", "description": "Region"},
        {"flag": "-J"}, {"syntax": "no flag"}, 7]}]})");
    const auto entries = catalog_entries(doc);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].options.size(), 2u);
    EXPECT_EQ(entries[0].options[0].syntax, "-Rw/e/s/n");
    EXPECT_EQ(entries[0].options[0].description, "Region");
    EXPECT_EQ(entries[0].options[1].syntax, "-J");
}

TEST(CatalogWindow, MalformedCatalogsGiveNoEntries) {
    for (const char* text : {R"([])", R"({"tools": []})", R"({"commands": {}})", "null",
                             R"({"commands": [{"title": "x"}, {"name": 3}, "psxy"]})"}) {
        EXPECT_TRUE(catalog_entries(ordered_json::parse(text)).empty()) << text;
    }
}

TEST(MapTools, ElevenToolsInSidebarOrder) {
    ASSERT_EQ(MAP_TOOLS.size(), 11u);
    EXPECT_EQ(MAP_TOOLS.front().module, "grdfilter");
    EXPECT_EQ(MAP_TOOLS.back().module, "pstext");
    EXPECT_EQ(map_tool_label("grd2cpt"), "Color palette");
    EXPECT_EQ(map_tool_label("psxy"), "Outcrops and points");
    EXPECT_EQ(map_tool_label("PSXY"), std::nullopt);
    EXPECT_EQ(map_tool_label("surface"), std::nullopt);
}

TEST(MapTools, ShippedCatalogHasEveryMapToolAndBothReadingsAgree) {
    const auto path = std::filesystem::path(MAPSTEAD_RESOURCES) / "gmt_mapstead" / "catalog.json";
    const ModuleSet modules = allowed_modules(path);
    const auto entries = catalog_entries(load(path));
    EXPECT_GT(entries.size(), 50u);
    ModuleSet from_entries{"psconvert"};
    for (const auto& entry : entries) {
        from_entries.insert(entry.name);
    }
    EXPECT_EQ(modules, from_entries);
    for (const auto& tool : MAP_TOOLS) {
        EXPECT_TRUE(modules.contains(std::string(tool.module))) << tool.module;
    }
}

}  // namespace
}  // namespace mapstead
