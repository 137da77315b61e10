#include "system/workspace_files.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

#include "core/errors.hpp"
#include "file_helpers.hpp"
#include "system/json_file.hpp"

using namespace mapstead;
using test_files::read_all;
using test_files::write_raw;

namespace {

// Builds a history entry of the shape the project file keeps. The exit code cycles 0, 1, 2 through
// n % 3, and the command is a basemap step whose -B argument carries n. Records with different n
// therefore differ, so a test can tell which ones were kept.
ordered_json history_record(int n) {
    CommandSpec step{"gmt", {"basemap", "-B" + std::to_string(n)}, "", "", false, std::nullopt};
    return ordered_json{{"time", "2026-01-02T03:04:05"}, {"code", n % 3}, {"command", step.to_record()}};
}

#ifdef _WIN32
// The line break the settings writer and a new map script use: CR LF on Windows, LF elsewhere.
const QByteArray NL = "\r\n";
#else
const QByteArray NL = "\n";
#endif

}  // namespace

// Each key is taken only when its JSON value has the expected type; otherwise the field keeps its
// default of empty text, the classic family or false. A document that is not an object yields all
// defaults. An escaped é in the project value arrives decoded as UTF-8.
TEST(WorkspaceSettings, ValuesAreReadByTypeWithDefaultsForAnythingElse) {
    struct Case {
        const char* json;
        const char* project;
        RuntimeFamily family;
        const char* bin_dir;
        const char* modern_bin_dir;
        const char* ghostscript;
        bool wrap;
    };
    const Case cases[] = {
        {R"({"project": "/p", "engine_family": "modern", "bin_dir": "/g4", "modern_bin_dir": "/g6",
             "ghostscript": "/gs", "wrap_script_lines": true})",
         "/p", RuntimeFamily::modern, "/g4", "/g6", "/gs", true},
        {"{}", "", RuntimeFamily::classic, "", "", "", false},
        // A value of another type is no value; an unknown family is GMT 4.
        {R"({"project": 3, "engine_family": "GMT6", "bin_dir": ["/g4"], "modern_bin_dir": null,
             "ghostscript": {"path": "/gs"}, "wrap_script_lines": "yes"})",
         "", RuntimeFamily::classic, "", "", "", false},
        {R"(["not", "an", "object"])", "", RuntimeFamily::classic, "", "", "", false},
        {R"({"project": "/caf\u00e9", "engine_family": "classic", "wrap_script_lines": false})", "/caf\u00e9",
         RuntimeFamily::classic, "", "", "", false},
    };
    for (const Case& c : cases) {
        const SettingsValues values = settings_values(ordered_json::parse(c.json));
        EXPECT_EQ(values.project, QString::fromUtf8(c.project)) << c.json;
        EXPECT_EQ(values.engine_family, c.family) << c.json;
        EXPECT_EQ(values.bin_dir, QString::fromUtf8(c.bin_dir)) << c.json;
        EXPECT_EQ(values.modern_bin_dir, QString::fromUtf8(c.modern_bin_dir)) << c.json;
        EXPECT_EQ(values.ghostscript, QString::fromUtf8(c.ghostscript)) << c.json;
        EXPECT_EQ(values.wrap_script_lines, c.wrap) << c.json;
        // runtime_folder returns a reference to the field itself. Comparing addresses proves it
        // selects bin_dir for classic and modern_bin_dir for modern rather than returning a copy.
        EXPECT_EQ(&values.runtime_folder(RuntimeFamily::classic), &values.bin_dir);
        EXPECT_EQ(&values.runtime_folder(RuntimeFamily::modern), &values.modern_bin_dir);
    }
    EXPECT_STREQ(runtime_folder_key(RuntimeFamily::classic), "bin_dir");
    EXPECT_STREQ(runtime_folder_key(RuntimeFamily::modern), "modern_bin_dir");
}

// Reading keeps every key in file order, unknown ones included. Writing replaces project at its
// existing position instead of moving it to the end.
TEST(WorkspaceSettings, UnknownKeysSurviveAndProjectIsSetInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath(SETTINGS_FILE_NAME);
    write_raw(
        path,
        "{\"window\": {\"w\": 3}, \"project\": \"old\", \"engine_family\": \"modern\", \"x\": \"\\u00e9\"}");
    ordered_json settings = read_settings(path);
    EXPECT_EQ(setting_text(settings, "engine_family"), "modern");
    // setting_text gives empty text both for a value that is not a string and for an absent key.
    EXPECT_EQ(setting_text(settings, "window"), "") << "not text";
    EXPECT_EQ(setting_text(settings, "bin_dir"), "") << "absent";

    write_settings(path, settings, QStringLiteral("/data/Karten Größe"));
    const QByteArray expected = "{" + NL + "  \"window\": {" + NL + "    \"w\": 3" + NL + "  }," + NL +
                                "  \"project\": \"/data/Karten Gr\\u00f6\\u00dfe\"," + NL +
                                "  \"engine_family\": \"modern\"," + NL + "  \"x\": \"\\u00e9\"" + NL + "}";
    EXPECT_EQ(read_all(path), expected);
    // Reading and writing again gives the same bytes.
    ordered_json again = read_settings(path);
    write_settings(path, again, QStringLiteral("/data/Karten Größe"));
    EXPECT_EQ(read_all(path), expected);
}

// A missing file reads as an empty object. A project key absent from the settings is appended
// after the keys already present.
TEST(WorkspaceSettings, FirstSaveAppendsProjectAndBadFilesReadEmpty) {
    QTemporaryDir dir;
    const QString path = dir.filePath(SETTINGS_FILE_NAME);
    ordered_json settings = read_settings(path);
    EXPECT_EQ(settings, ordered_json::object());
    settings["engine_family"] = "classic";
    write_settings(path, settings, QStringLiteral("/p"));
    EXPECT_EQ(read_all(path),
              "{" + NL + "  \"engine_family\": \"classic\"," + NL + "  \"project\": \"/p\"" + NL + "}");

    // An array, a bare string and unparseable text each read as an empty object instead of
    // throwing.
    for (const QByteArray& bad : {QByteArray("[1, 2]"), QByteArray("\"text\""), QByteArray("{broken")}) {
        write_raw(path, bad);
        EXPECT_EQ(read_settings(path), ordered_json::object()) << bad.toStdString();
    }
}

TEST(ProjectFile, DocumentHasEightKeysInOrderAndTheLast200HistoryRecords) {
    QTemporaryDir dir;
    ProjectState state;
    state.gmt_version = "6.4.0";
    state.engine_family = RuntimeFamily::modern;
    state.batch_source = "gmt begin map\ngmt end\n";
    state.workflow = {CommandSpec{"gmt", {"begin", "map"}, "", "", false, std::nullopt}.to_record(),
                      CommandSpec{WRITE_TEXT_MODULE, {}, "", "t.txt", true, std::string("ä\n")}.to_record()};
    // 250 records go in, but the document keeps only the newest 200, indices 50 to 249, in their
    // original order.
    for (int i = 0; i < 250; ++i) state.history.push_back(history_record(i));
    state.script_path = dir.filePath("map_commands.bat");
    state.last_output = dir.filePath("map.pdf");

    // The document's keys must come in exactly the eight-key order listed below, whatever the
    // order in which the state was filled.
    const ordered_json document = project_document(state, dir.path());
    std::vector<std::string> keys;
    for (auto it = document.begin(); it != document.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "gmt_version", "engine_family", "batch_source",
                                              "workflow", "history", "script_path", "last_output"}));
    EXPECT_EQ(document["format"], "gmt-mapstead-1");
    ASSERT_EQ(document["history"].size(), 200u);
    EXPECT_EQ(document["history"].front(), history_record(50));
    EXPECT_EQ(document["history"].back(), history_record(249));
    EXPECT_EQ(document["workflow"][1], state.workflow[1]);
    EXPECT_EQ(document["script_path"], "map_commands.bat")
        << "a script inside the project is stored relative";
    // last_output stays absolute with native separators even though it lies inside the project
    // folder; only script_path is made relative.
    EXPECT_EQ(document["last_output"], QDir::toNativeSeparators(dir.filePath("map.pdf")).toStdString());

    // An empty last_output is written as an empty string, not left out.
    state.last_output.clear();
    EXPECT_EQ(project_document(state, dir.path())["last_output"], "");
}

// A script outside the project folder keeps its full native path. One in a subfolder is stored
// relative, with native separators, so on Windows "scripts/map.bat" is written with a backslash.
TEST(ProjectFile, ScriptOutsideTheProjectIsStoredWithItsFullPath) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("project");
    ProjectState state;
    state.script_path = dir.filePath("elsewhere/script.bat");
    const QString project = dir.filePath("project");
    EXPECT_EQ(project_document(state, project)["script_path"],
              QDir::toNativeSeparators(dir.filePath("elsewhere/script.bat")).toStdString());
    state.script_path = dir.filePath("project/scripts/map.bat");
    EXPECT_EQ(project_document(state, project)["script_path"],
              QDir::toNativeSeparators(QStringLiteral("scripts/map.bat")).toStdString());
}

// Loading turns the stored relative script path back into an absolute one, and writing that state
// again must reproduce the same bytes. This covers an empty gmt_version and CR LF and non-ASCII
// inside batch_source.
TEST(ProjectFile, WriteThenReadRoundTripsByteForByte) {
    QTemporaryDir dir;
    ProjectState state;
    state.gmt_version = "";
    state.engine_family = RuntimeFamily::classic;
    state.batch_source = "pscoast -R0/10/0/10 -JM6i -W > map.ps\r\nrem Größe\n";
    state.workflow = {
        CommandSpec{"pscoast", {"-R0/10/0/10", "-JM6i", "-W"}, "", "map.ps", false, std::nullopt}
            .to_record()};
    state.history = {history_record(1), history_record(2)};
    state.script_path = dir.filePath("map_commands.bat");
    state.last_output = dir.filePath("map.ps");
    write_project_file(dir.path(), state);
    const QString path = dir.filePath(PROJECT_FILE_NAME);
    const QByteArray first = read_all(path);
    // The project file has no trailing line break, and non-ASCII text is escaped rather than
    // written as raw UTF-8.
    EXPECT_FALSE(first.endsWith('\n'));
    EXPECT_TRUE(first.contains("Gr\\u00f6\\u00dfe"));

    const LoadedProject loaded = read_project_file(dir.path());
    EXPECT_FALSE(loaded.empty_state);
    EXPECT_EQ(loaded.workflow, state.workflow);
    EXPECT_EQ(loaded.history, state.history);
    EXPECT_EQ(loaded.batch_source, state.batch_source);
    EXPECT_EQ(loaded.engine_family, RuntimeFamily::classic);
    // script_path comes back absolute, resolved against the project folder.
    EXPECT_EQ(loaded.script_path, QDir(dir.path()).absoluteFilePath("map_commands.bat"));
    ASSERT_TRUE(loaded.restored_output.has_value());
    EXPECT_EQ(*loaded.restored_output, dir.filePath("map.ps"));

    ProjectState again = state;
    again.workflow = loaded.workflow;
    again.history = loaded.history;
    again.script_path = loaded.script_path;
    again.last_output = *loaded.restored_output;
    write_project_file(dir.path(), again);
    EXPECT_EQ(read_all(path), first);
}

// The reader accepts words that are not valid UTF-8 (a file name in another
// encoding); a record holding one must not make saving the project fail.
TEST(ProjectFile, RecordsWithInvalidUtf8AreSavedWithReplacementCharacters) {
    QTemporaryDir dir;
    ProjectState state;
    state.engine_family = RuntimeFamily::classic;
    state.batch_source = "psxy a.xy > m.ps\n";
    // Each argument or path holds a different bad sequence: "\xff\xfe" is two invalid bytes,
    // "\xc3" and "\xe2\x82" are cut-off sequences, and "\x80" is a stray continuation byte. The
    // literal is split before "b" because b is a hex digit and would otherwise extend the \xfe
    // escape.
    const CommandSpec step{"psxy",
                           {"a\xff\xfe"
                            "b.xy",
                            "-W1p"},
                           "in\xc3.txt",
                           "m\xe2\x82.ps",
                           false,
                           std::string("1 2 \x80\n")};
    state.workflow = {step.to_record()};
    state.history = {
        ordered_json{{"time", "2026-01-02T03:04:05"}, {"code", 0}, {"command", step.to_record()}}};
    state.script_path = dir.filePath("map_commands.bat");
    ASSERT_NO_THROW(write_project_file(dir.path(), state));

    const QByteArray bytes = read_all(dir.filePath(PROJECT_FILE_NAME));
    EXPECT_TRUE(bytes.contains("a\\ufffd\\ufffdb.xy")) << bytes.toStdString();
    const LoadedProject loaded = read_project_file(dir.path());
    ASSERT_EQ(loaded.workflow.size(), 1u);
    const CommandSpec stored = CommandSpec::from_record(loaded.workflow.front());
    EXPECT_EQ(stored.args, (std::vector<std::string>{"a\uFFFD\uFFFDb.xy", "-W1p"}));
    EXPECT_EQ(stored.stdin_path, "in\uFFFD.txt");
    EXPECT_EQ(stored.stdout_path, "m\uFFFD.ps");
    EXPECT_EQ(stored.stdin_text, std::string("1 2 \uFFFD\n"));
    EXPECT_EQ(loaded.history.size(), 1u);

    // The settings writer substitutes invalid bytes the same way instead of failing.
    ordered_json settings = ordered_json::object();
    settings["ghostscript"] = "/opt/gs\xff/bin";
    ASSERT_NO_THROW(write_settings(dir.filePath(SETTINGS_FILE_NAME), settings, dir.path()));
    EXPECT_EQ(setting_text(read_settings(dir.filePath(SETTINGS_FILE_NAME)), "ghostscript"),
              "/opt/gs\uFFFD/bin");
}

TEST(ProjectFile, ScriptPathResolution) {
    struct Case {
        const char* name;
        QByteArray project_file;  // empty: no project file
        std::vector<const char*> files;
        const char* expected;  // relative to the project folder
        bool empty_state;
    };
    const Case cases[] = {
        {"no project file, nothing there", "", {}, "map_commands.bat", true},
        {"no project file, only the sample script", "", {"gravity_map.bat"}, "gravity_map.bat", true},
        {"no project file, both scripts",
         "",
         {"gravity_map.bat", "map_commands.bat"},
         "map_commands.bat",
         true},
        {"invalid project file counts as none", "{oops", {"gravity_map.bat"}, "gravity_map.bat", true},
        {"non-object project file counts as none", "[]", {"gravity_map.bat"}, "gravity_map.bat", true},
        {"a project file without script_path keeps the default",
         "{\"batch_source\": \"\"}",
         {"gravity_map.bat"},
         "map_commands.bat",
         false},
        {"relative script_path", "{\"script_path\": \"scripts/m.bat\"}", {}, "scripts/m.bat", false},
        {"relative script_path with dots", "{\"script_path\": \"./a/../m.bat\"}", {}, "m.bat", false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        if (!c.project_file.isEmpty()) write_raw(dir.filePath(PROJECT_FILE_NAME), c.project_file);
        for (const char* name : c.files) write_raw(dir.filePath(name), "rem\n");
        const LoadedProject loaded = read_project_file(dir.path());
        EXPECT_EQ(loaded.script_path, QDir(dir.path()).absoluteFilePath(c.expected)) << c.name;
        EXPECT_EQ(loaded.empty_state, c.empty_state) << c.name;
    }
    // An absolute path stored with native separators comes back unchanged, in Qt's forward-slash
    // form.
    QTemporaryDir dir;
    const QString absolute = QDir(dir.path()).absoluteFilePath("other/x.bat");
    ordered_json stored = {{"script_path", QDir::toNativeSeparators(absolute).toStdString()}};
    write_raw(dir.filePath(PROJECT_FILE_NAME), QByteArray::fromStdString(stored.dump()));
    EXPECT_EQ(read_project_file(dir.path()).script_path, absolute);
}

// Of the workflow entries, the entry holding only args and the plain string are dropped. Of the
// history entries, the one whose code is the string "0" and the one with only a code are dropped.
// A number as engine_family gives no family, a null batch_source gives empty text, and an empty
// last_output gives no restored output. Because the file is an object, the state is still not
// empty.
TEST(ProjectFile, UnreadableRecordsAndWrongTypesAreLeftOut) {
    QTemporaryDir dir;
    ordered_json good = CommandSpec{"psxy", {"-R0/1/0/1"}, "", "", false, std::nullopt}.to_record();
    ordered_json stored = {
        {"engine_family", 7},
        {"batch_source", nullptr},
        {"workflow", {good, {{"args", {"x"}}}, "text", good}},
        {"history", {history_record(1), {{"time", "t"}, {"code", "0"}, {"command", good}}, {{"code", 1}}}},
        {"last_output", ""},
    };
    write_raw(dir.filePath(PROJECT_FILE_NAME), QByteArray::fromStdString(stored.dump()));
    const LoadedProject loaded = read_project_file(dir.path());
    EXPECT_FALSE(loaded.empty_state);
    EXPECT_EQ(loaded.workflow.size(), 2u);
    ASSERT_EQ(loaded.history.size(), 1u);
    EXPECT_EQ(loaded.history[0], history_record(1));
    EXPECT_EQ(loaded.engine_family, std::nullopt);
    EXPECT_EQ(loaded.batch_source, "");
    EXPECT_FALSE(loaded.restored_output.has_value());

    // A workflow given as an object and a history given as a number each read as empty lists.
    write_raw(dir.filePath(PROJECT_FILE_NAME), "{\"workflow\": {\"module\": \"psxy\"}, \"history\": 3}");
    const LoadedProject odd = read_project_file(dir.path());
    EXPECT_TRUE(odd.workflow.empty());
    EXPECT_TRUE(odd.history.empty());
}

// Each \n becomes the platform break, and ö and ß are written as raw UTF-8. The file must not
// start with a byte order mark.
TEST(MapScriptFile, ANewScriptIsUtf8WithNativeLineBreaksAndNoByteOrderMark) {
    QTemporaryDir dir;
    const QString path = dir.filePath("map_commands.bat");
    write_map_script(path, QStringLiteral("gmt begin Größe\ngmt end\n"));
    EXPECT_EQ(read_all(path),
              "gmt begin Gr\xC3\xB6\xC3\x9F"
              "e" +
                  NL + "gmt end" + NL);
    EXPECT_EQ(read_map_script(path), QStringLiteral("gmt begin Größe\ngmt end\n"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << "no temporary file is left";
}

// An existing file's first line break is reused, whatever its encoding; the output is always
// UTF-8. The long old content in the first row checks that the file is cut to the new length
// rather than partly overwritten. In the UTF-16 row, the break is found through the two-byte
// characters.
TEST(MapScriptFile, AScriptKeepsTheLineBreaksItHasOnDisk) {
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;  // of the text "rem é\ngmt end\n"
    };
    const Case cases[] = {
        {"CR LF stays CR LF", "old content that is much longer than the new one\r\nx\r\n",
         "rem \xC3\xA9\r\ngmt end\r\n"},
        {"LF stays LF", "old\nx\n", "rem \xC3\xA9\ngmt end\n"},
        {"lone CR stays lone CR", "old\rx\r", "rem \xC3\xA9\rgmt end\r"},
        {"the first break decides a mixed file", "a\r\nb\nc\n", "rem \xC3\xA9\r\ngmt end\r\n"},
        {"UTF-16 with CR LF", QByteArray("\xFF\xFEr\0\r\0\n\0", 8), "rem \xC3\xA9\r\ngmt end\r\n"},
        {"cp1252 with CR LF", "caf\xE9\r\n", "rem \xC3\xA9\r\ngmt end\r\n"},
        {"no line break: the platform's", "rem one line", "rem \xC3\xA9" + NL + "gmt end" + NL},
        {"empty: the platform's", "", "rem \xC3\xA9" + NL + "gmt end" + NL},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("map_commands.bat");
        write_raw(path, c.before);
        write_map_script(path, QStringLiteral("rem é\ngmt end\n"));
        EXPECT_EQ(read_all(path), c.after) << c.name;
        EXPECT_EQ(read_map_script(path), QStringLiteral("rem é\ngmt end\n")) << c.name;
    }
}

// The first break found decides, so "a\nb\r\n" gives LF, and text without a break gives no value.
// script_file_bytes swaps every \n for the given break, so two \n in a row become two breaks.
TEST(MapScriptFile, LineBreakOfAText) {
    EXPECT_EQ(script_line_break(QStringLiteral("a\r\nb")), QByteArray("\r\n"));
    EXPECT_EQ(script_line_break(QStringLiteral("a\nb\r\n")), QByteArray("\n"));
    EXPECT_EQ(script_line_break(QStringLiteral("a\r")), QByteArray("\r"));
    EXPECT_FALSE(script_line_break(QStringLiteral("no break")).has_value());
    EXPECT_EQ(script_file_bytes(QStringLiteral("a\n\nb"), "\r\n"), QByteArray("a\r\n\r\nb"));
}

// A single leading UTF-8 BOM is dropped. CR LF and a lone CR both become \n, so "a\rb\r\n\rc"
// reads as a, b, an empty line, then c. UTF-16 is recognised by its BOM in either byte order.
// Bytes that are not valid UTF-8 fall back to cp1252, where 0xE9 is é and 0x80 is €. An empty file
// reads as an empty text, not as no value.
TEST(MapScriptFile, ReadingDecodesAndNormalisesLineBreaks) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"utf-8 with BOM and CR LF", "\xEF\xBB\xBFrem \xC3\xA9\r\nx\r\n", QStringLiteral("rem é\nx\n")},
        {"lone CR", "a\rb\r\n\rc", QStringLiteral("a\nb\n\nc")},
        {"only the first BOM is dropped", "\xEF\xBB\xBF\xEF\xBB\xBFx", QString(QChar(0xFEFF)) + "x"},
        {"utf-16 LE", QByteArray("\xFF\xFEr\0e\0m\0\r\0\n\0", 12), QStringLiteral("rem\n")},
        {"utf-16 BE", QByteArray("\xFE\xFF\0r\0\xE9", 6), QStringLiteral("ré")},
        {"cp1252 fallback", "rem caf\xE9 \x80\r\n", QStringLiteral("rem café €\n")},
        {"empty", "", QString()},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        write_raw(dir.filePath("s.bat"), c.bytes);
        EXPECT_EQ(read_map_script(dir.filePath("s.bat")), c.expected) << c.name;
    }
}

// A missing file and a folder both give no value. Bytes that fit neither UTF-8 nor cp1252, such as
// 0x81, which cp1252 leaves unassigned, throw FileError. Writing into a folder that does not exist
// throws instead of creating the folder.
TEST(MapScriptFile, MissingUndecodableAndUnreadableFiles) {
    QTemporaryDir dir;
    EXPECT_FALSE(read_map_script(dir.filePath("none.bat")).has_value());
    EXPECT_FALSE(read_map_script(dir.path()).has_value()) << "a folder is not a script";
    write_raw(dir.filePath("bad.bat"), "rem \x81\xFF");
    EXPECT_THROW(read_map_script(dir.filePath("bad.bat")), FileError);
    EXPECT_FALSE(decode_script_bytes("\x81").has_value());
    EXPECT_THROW(write_map_script(dir.filePath("no/such/folder/m.bat"), "x"), FileError);
}
