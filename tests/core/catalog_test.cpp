/*
 * Tests two readings of a command catalog file and the object that holds both. The strict reading,
 * allowed_modules, yields the lower-cased module names plus psconvert and throws a FileError
 * naming the file and the reason. The tolerant reading, catalog_entries, yields the window's
 * entries in file order and gives nothing for malformed text. entries_from_document re-reads a
 * text as a whole document, and expect_same_entries compares field by field, so the event-driven
 * reader must agree with it, repeated keys included. Catalog::load reads a file once and keeps
 * both results, or the strict error, for later parse_batch calls.
 */
#include "core/catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <tuple>

#include "core/batch.hpp"
#include "core/errors.hpp"

namespace mapstead {
namespace {

// Fixtures live in a "catalogs" folder under the fixture root. An empty name yields that folder
// itself, which is how the error table gets its "Is a directory" case.
std::filesystem::path fixture(const char* name) {
    return std::filesystem::path(MAPSTEAD_FIXTURES) / "catalogs" / name;
}

// Binary mode hands the bytes over unaltered, so a byte-order mark or bad UTF-8 reaches the reader
// as written. A missing file or a directory gives an empty string, not an error.
std::string load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// small.json has 20 entries with psxy twice: 19 distinct names plus the added psconvert make 20.
// Names are lower-cased, so the set holds psclip and never PSCLIP.
TEST(CatalogStrict, LowerCasesNamesAddsPsconvertAndCountsDuplicatesOnce) {
    const ModuleSet modules = allowed_modules(fixture("small.json"));
    EXPECT_TRUE(modules.contains("psclip"));
    EXPECT_FALSE(modules.contains("PSCLIP"));
    EXPECT_TRUE(modules.contains("psconvert"));
    EXPECT_TRUE(modules.contains("psxy"));
    EXPECT_EQ(modules.size(), 20u);  // 20 entries, psxy twice, plus psconvert
}

// psconvert is added even when the commands list is empty.
TEST(CatalogStrict, EmptyListAcceptsOnlyPsconvert) {
    EXPECT_EQ(allowed_modules(fixture("empty.json")), (ModuleSet{"psconvert"}));
}

// Every case must throw a FileError whose message contains both the file name and the reason. A
// call that returns records a failure. Any other exception type escapes the catch and fails the
// test as an error. Entries are counted from 1, as "entry 2" shows.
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

// Each text is written in turn to one temporary file. If error is empty, the returned set must
// equal modules exactly; otherwise the FileError message must contain error. The cases show
// several rules: only the top-level "commands" counts, the last repeated key wins ("new", "y"), a
// later non-string name fails even after a string one, and trailing or truncated text is a parse
// error.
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
        // The trunc flag clears bytes left by a longer earlier case. The temporary stream closes
        // at the end of the statement, so the text is on disk before allowed_modules opens the
        // file.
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

// Nothing is cached by path: a second call after the file is rewritten sees only the new name.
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

// Names are kept as written and in file order. A repeated name replaces the earlier entry in that
// entry's place, so the second psxy sits at index 0 and 20 entries give 19. A missing category
// becomes "Other" and a missing url becomes DEFAULT_MANUAL_URL. has_title tells an absent title
// from an empty one, as in entries[3].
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

// Items that are not objects, or that lack a string flag, are dropped, so four items give two
// options. A missing syntax takes the flag, here "-J".
TEST(CatalogWindow, OptionsTakeTheFlagAsDefaultSyntax) {
    const auto entries = catalog_entries(R"({"commands": [{"name": "psxy", "options": [
        {"flag": "-R", "syntax": "-Rw/e/s/n", "description": "Region"},
        {"flag": "-J"}, {"syntax": "no flag"}, 7]}]})");
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].options.size(), 2u);
    EXPECT_EQ(entries[0].options[0].syntax, "-Rw/e/s/n");
    EXPECT_EQ(entries[0].options[0].description, "Region");
    EXPECT_EQ(entries[0].options[1].syntax, "-J");
}

// Any fault in the file's shape gives no entries at all, even after a valid entry. Examples: a
// second "commands" that is a number, trailing text, or a list whose items all lack a string name.
TEST(CatalogWindow, MalformedCatalogsGiveNoEntries) {
    for (const char* text : {R"([])", R"({"tools": []})", R"({"commands": {}})", "null", "",
                             R"({"commands": [{"title": "x"}, {"name": 3}, "psxy"]})",
                             R"({"commands": [{"name": "psxy"}], "commands": 1})",
                             R"({"commands": [{"name": "psxy"}]} trailing)"}) {
        EXPECT_TRUE(catalog_entries(text).empty()) << text;
    }
    // Text that is not strict UTF-8 JSON is no catalog at all, whatever the
    // entries before the fault.
    for (const char* name : {"bom.json", "bad_utf8.json", "invalid.json"}) {
        EXPECT_TRUE(catalog_entries(load(fixture(name))).empty()) << name;
    }
}

// What a reading of the whole document gives: the meaning the event-driven
// reader must keep, repeated keys included (the last one wins).
std::vector<CommandEntry> entries_from_document(const std::string& text) {
    // parse throws on malformed text, so this reference is only fed valid JSON. A repeated key
    // keeps its last value, which the comparisons below rely on.
    const auto doc = ordered_json::parse(text);
    // Only a string value counts as present. A number, null, array or object reads as absent, so
    // the default below applies.
    const auto text_of = [](const ordered_json& object, const char* key) -> std::optional<std::string> {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    std::vector<CommandEntry> entries;
    // A root that is not an object, or a "commands" that is not an array, gives an empty list, as
    // the window reading does.
    if (!doc.is_object() || !doc.contains("commands") || !doc["commands"].is_array()) return entries;
    for (const auto& item : doc["commands"]) {
        if (!item.is_object() || !text_of(item, "name")) continue;
        CommandEntry entry;
        entry.name = *text_of(item, "name");
        entry.category = text_of(item, "category").value_or("Other");
        entry.has_title = text_of(item, "title").has_value();
        entry.title = text_of(item, "title").value_or("");
        entry.description = text_of(item, "description").value_or("");
        entry.synopsis = text_of(item, "synopsis").value_or("");
        // This must come after description is set, because documentation falls back to the
        // description just read.
        entry.documentation = text_of(item, "documentation").value_or(entry.description);
        entry.url = text_of(item, "url").value_or(CommandEntry::DEFAULT_MANUAL_URL);
        if (item.contains("options") && item["options"].is_array()) {
            for (const auto& option : item["options"]) {
                if (!option.is_object() || !text_of(option, "flag")) continue;
                const std::string flag = *text_of(option, "flag");
                entry.options.push_back({flag, text_of(option, "syntax").value_or(flag),
                                         text_of(option, "description").value_or("")});
            }
        }
        // Replacing in place keeps the first position. For example, [psxy A, pscoast, psxy B]
        // becomes [psxy B, pscoast].
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&](const CommandEntry& e) { return e.name == entry.name; });
        if (same != entries.end()) {
            *same = std::move(entry);
        } else {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

// ASSERT_EQ on the sizes returns from this helper before any out-of-range index; it does not stop
// the calling test.
void expect_same_entries(const std::vector<CommandEntry>& got, const std::vector<CommandEntry>& want,
                         const std::string& text) {
    ASSERT_EQ(got.size(), want.size()) << text;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const CommandEntry& a = got[i];
        const CommandEntry& b = want[i];
        EXPECT_EQ(std::tie(a.name, a.category, a.title, a.has_title, a.description, a.synopsis,
                           a.documentation, a.url),
                  std::tie(b.name, b.category, b.title, b.has_title, b.description, b.synopsis,
                           b.documentation, b.url))
            << text;
        ASSERT_EQ(a.options.size(), b.options.size()) << text;
        for (std::size_t k = 0; k < a.options.size(); ++k) {
            EXPECT_EQ(std::tie(a.options[k].flag, a.options[k].syntax, a.options[k].description),
                      std::tie(b.options[k].flag, b.options[k].syntax, b.options[k].description))
                << text;
        }
    }
}

// In the first case, title 5 hides "T", so psxy gets has_title false and an empty title. The entry
// "a" is dropped because its last name is null.
TEST(CatalogWindow, RepeatedKeysAndOddValuesReadAsInTheDocument) {
    const char* cases[] = {
        // A later non-string value hides an earlier string.
        R"({"commands": [{"name": "psxy", "title": "T", "title": 5}, {"name": "a", "name": null}]})",
        // The last "options" wins, whatever its type; nested values are skipped.
        R"({"commands": [{"name": "psxy", "options": [{"flag": "-R"}], "options": [{"flag": "-J",
            "flag": "-B", "syntax": {"x": [1, {"flag": "-Z"}]}}, [{"flag": "-Q"}]]}]})",
        R"({"commands": [{"name": "psxy", "options": [{"flag": "-R"}], "options": "none"}]})",
        // The last "commands" wins; keys elsewhere named like entry keys are ignored.
        R"({"commands": [{"name": "old"}], "name": "x", "commands": [{"name": "new",
            "extra": {"name": "inner", "options": [{"flag": "-X"}]}}]})",
        R"({"other": [{"name": "x"}], "commands": [[{"name": "nested"}], {"name": "psxy",
            "description": "D"}, {"name": "psxy", "documentation": "Doc"}]})",
        R"({"commands": [{"options": [{"flag": "-R"}], "name": "late", "category": "C",
            "url": "u", "synopsis": "s", "description": "d"}]})",
    };
    for (const char* text : cases) {
        expect_same_entries(catalog_entries(text), entries_from_document(text), text);
    }
    // The shipped catalog and the test catalog read the same both ways.
    for (const auto& path : {fixture("small.json"),
                             std::filesystem::path(MAPSTEAD_RESOURCES) / "gmt_mapstead" / "catalog.json"}) {
        const std::string text = load(path);
        expect_same_entries(catalog_entries(text), entries_from_document(text), path.string());
    }
}

// The file is deleted before any query, so everything below comes from what Catalog::load read.
// modules() lower-cases PSXY, while entries() keep it as written.
TEST(CatalogObject, ReadsItsFileOnceForItsWholeLife) {
    const auto dir = std::filesystem::temp_directory_path() / "mapstead-catalog-once";
    std::filesystem::create_directories(dir);
    const auto path = dir / "catalog.json";
    std::ofstream(path) << R"({"commands": [{"name": "PSXY", "title": "Points"}, {"name": "pscoast"}]})";
    const Catalog catalog = Catalog::load(path);
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(std::filesystem::exists(path));

    EXPECT_EQ(catalog.path(), path);
    EXPECT_EQ(catalog.error(), "");
    EXPECT_EQ(catalog.modules(), (ModuleSet{"psxy", "pscoast", "psconvert"}));
    ASSERT_EQ(catalog.entries().size(), 2u);
    EXPECT_EQ(catalog.entries()[0].name, "PSXY");
    EXPECT_EQ(catalog.entries()[0].title, "Points");
    // Every read of a script after the file is gone still has its modules.
    for (int i = 0; i < 2; ++i) {
        // Reading the script twice shows that the catalog is not used up. grdimage is not in this
        // catalog, so parse_batch refuses it with BatchParseError.
        const BatchImport read =
            parse_batch("psxy a.xy -R0/1/0/1 -JX5c > m.ps\npscoast -R0/1/0/1 -JX5c >> m.ps", catalog);
        ASSERT_EQ(read.commands.size(), 2u);
        EXPECT_EQ(read.commands[1].module, "pscoast");
        EXPECT_THROW(parse_batch("grdimage g.nc", catalog), BatchParseError);
    }
    // A copy shares nothing that can change under it.
    const Catalog copy = catalog;
    EXPECT_EQ(copy.modules(), catalog.modules());
}

// For each file, the strict reader's message is taken first as the expected text. The Catalog must
// store that exact text and rethrow it as a FileError from parse_batch and from modules(). Its
// entries() must still equal the tolerant reading of the same bytes.
TEST(CatalogObject, AFileTheReaderRefusesKeepsItsErrorAndItsReadableEntries) {
    const char* const files[] = {
        "missing.json", "", "bom.json", "invalid.json", "bad_utf8.json", "no_commands.json", "unnamed.json"};
    for (const char* file : files) {
        std::string expected;
        try {
            allowed_modules(fixture(file));
        } catch (const FileError& e) {
            expected = e.what();
        }
        ASSERT_NE(expected, "") << file;
        const Catalog catalog = Catalog::load(fixture(file));  // never throws
        EXPECT_EQ(catalog.error(), expected) << file;
        // The refusal comes back, word for word, at every read of a script.
        for (int i = 0; i < 2; ++i) {
            try {
                (void)parse_batch("psxy a.xy", catalog);
                ADD_FAILURE() << file << " read a script";
            } catch (const FileError& e) {
                EXPECT_EQ(std::string(e.what()), expected) << file;
            }
        }
        EXPECT_THROW((void)catalog.modules(), FileError) << file;
        // The window lists what its tolerant reading finds in the same bytes.
        const std::string bytes = std::filesystem::is_regular_file(fixture(file)) ? load(fixture(file)) : "";
        expect_same_entries(catalog.entries(), catalog_entries(bytes), file);
    }
    // The entry without a name is the only one the window leaves out.
    const Catalog unnamed = Catalog::load(fixture("unnamed.json"));
    EXPECT_FALSE(unnamed.entries().empty());
}

// A default-constructed Catalog has no module at all, not even psconvert. Both scripts are refused
// with BatchParseError rather than FileError.
TEST(CatalogObject, NoFileAcceptsNoModule) {
    const Catalog none;
    EXPECT_TRUE(none.entries().empty());
    EXPECT_TRUE(none.modules().empty());
    EXPECT_THROW(parse_batch("psxy a.xy", none), BatchParseError);
    EXPECT_THROW(parse_batch("psconvert map.ps -Tf", none), BatchParseError);
}

// The lookup is case-sensitive and covers only the listed tools. PSXY and surface therefore give
// no label.
TEST(MapTools, ElevenToolsInSidebarOrder) {
    ASSERT_EQ(MAP_TOOLS.size(), 11u);
    EXPECT_EQ(MAP_TOOLS.front().module, "grdfilter");
    EXPECT_EQ(MAP_TOOLS.back().module, "pstext");
    EXPECT_EQ(map_tool_label("grd2cpt"), "Color palette");
    EXPECT_EQ(map_tool_label("psxy"), "Outcrops and points");
    EXPECT_EQ(map_tool_label("PSXY"), std::nullopt);
    EXPECT_EQ(map_tool_label("surface"), std::nullopt);
}

// The strict set can equal psconvert plus the window names only if the shipped names are already
// lower case, since the strict reading lower-cases them and the window does not.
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
