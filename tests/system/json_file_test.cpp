#include "system/json_file.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/errors.hpp"
#include "file_helpers.hpp"

using namespace mapstead;
using test_files::read_all;
using test_files::write_raw;

TEST(JsonFile, WritesTwoSpaceIndentAsciiEscapesAndNoFinalBreak) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    ordered_json value = ordered_json::object();
    value["project"] = "C:/Karten/Größe";
    value["engine_family"] = "modern";
    value["list"] = ordered_json::array();
    write_json(path, value);
    EXPECT_EQ(
        read_all(path),
        QByteArray("{\n  \"project\": \"C:/Karten/Gr\\u00f6\\u00dfe\",\n  \"engine_family\": \"modern\",\n"
                   "  \"list\": []\n}"));
    EXPECT_EQ(read_json(path, nullptr), value);
}

TEST(JsonFile, ReadGivesTheFallbackForAnyBadFile) {
    QTemporaryDir dir;
    const ordered_json fallback = {{"fallback", true}};
    EXPECT_EQ(read_json(dir.filePath("missing.json"), fallback), fallback);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"broken", "{\"a\": "}, {"bom", "\xEF\xBB\xBF{}"}, {"latin1", "{\"a\": \"\xE9\"}"}, {"empty", ""}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        write_raw(path, c.bytes);
        EXPECT_EQ(read_json(path, fallback), fallback) << c.name;
    }
    EXPECT_EQ(read_json(dir.path(), fallback), fallback) << "a folder";
}

TEST(JsonFile, AtomicWriteReplacesAndReportsFailures) {
    QTemporaryDir dir;
    const QString path = dir.filePath("map_commands.bat");
    write_raw(path, "old text that is longer than the new one");
    write_file_atomic(path, "new");
    EXPECT_EQ(read_all(path), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
    EXPECT_THROW(write_file_atomic(dir.filePath("no/such/folder/file.txt"), "x"), FileError);
}
