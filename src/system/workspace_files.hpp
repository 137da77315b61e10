#pragma once
// The two files the program remembers between runs, and the map script file.
//
// Workspace settings ("workspace-settings.json" in the user data root) and the
// project file (".gmt-mapstead.json" in the project folder) are JSON objects
// in the on-disk form of format_json; the map script is UTF-8 text with the
// platform's own line breaks. Every write replaces the file atomically.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/command.hpp"
#include "core/runtime_family.hpp"

namespace mapstead {

inline constexpr const char* SETTINGS_FILE_NAME = "workspace-settings.json";
inline constexpr const char* PROJECT_FILE_NAME = ".gmt-mapstead.json";
inline constexpr const char* PROJECT_FILE_FORMAT = "gmt-mapstead-1";
inline constexpr const char* DEFAULT_SCRIPT_NAME = "map_commands.bat";
// The shipped sample's script: a project without a project file that holds
// only this script still opens with it.
inline constexpr const char* SAMPLE_SCRIPT_NAME = "gravity_map.bat";
// Only this many of the newest history records are stored; memory keeps all.
inline constexpr std::size_t STORED_HISTORY_LIMIT = 200;

// ---- workspace settings ---------------------------------------------------

// The settings object. A missing, unreadable or invalid file, and a file that
// holds JSON of another shape than an object, all read as an empty object.
ordered_json read_settings(const QString& path);

// The text under `key`, or empty when the key is absent or not text.
std::string setting_text(const ordered_json& settings, const char* key);

// The key of a family's runtime folder: "modern_bin_dir" for GMT 5/6,
// "bin_dir" for GMT 4.
const char* runtime_folder_key(RuntimeFamily family);

// Every value the program reads from the settings object, read here and
// nowhere else. A key that is absent or holds another type gives the value
// below. The object itself stays as it was read, so keys this program does
// not know survive the next write.
struct SettingsValues {
    QString project;                                       // the last project folder
    RuntimeFamily engine_family = RuntimeFamily::classic;  // "engine_family"
    QString bin_dir;                                       // the GMT 4 folder
    QString modern_bin_dir;                                // the GMT 5/6 folder
    QString ghostscript;                                   // the Ghostscript program
    bool wrap_script_lines = false;

    // The runtime folder the user gave for `family`.
    const QString& runtime_folder(RuntimeFamily family) const {
        return family == RuntimeFamily::modern ? modern_bin_dir : bin_dir;
    }
};
SettingsValues settings_values(const ordered_json& settings);

// Sets `project` to the folder's path text and writes the whole object back,
// unknown keys included, in the order they were first read or set.
void write_settings(const QString& path, ordered_json& settings, const QString& project_dir);

// ---- project file ---------------------------------------------------------

// What the window stores in the project file.
struct ProjectState {
    std::string gmt_version;                               // empty when no runtime was found
    RuntimeFamily engine_family = RuntimeFamily::classic;  // the family in use
    std::string batch_source;
    std::vector<ordered_json> workflow;  // command records
    std::vector<ordered_json> history;   // all records, oldest first
    QString script_path;                 // absolute
    QString last_output;                 // empty when nothing was previewed
};

// The project file object: its eight keys in their fixed order, with only the
// newest STORED_HISTORY_LIMIT history records.
ordered_json project_document(const ProjectState& state, const QString& project_dir);

// Writes ".gmt-mapstead.json" in the project folder. Throws FileError.
void write_project_file(const QString& project_dir, const ProjectState& state);

// What loading takes from the project file and the folder.
struct LoadedProject {
    bool empty_state = true;             // no project file, or one that is not a JSON object
    std::vector<ordered_json> workflow;  // command records; unreadable ones are left out
    std::vector<ordered_json> history;   // likewise
    std::string batch_source;
    std::optional<RuntimeFamily> engine_family;  // none when the file names none
    QString script_path;                         // absolute
    std::optional<QString> restored_output;
};

// Reads the project file of `project_dir` and resolves the map script path:
// the stored `script_path` (relative ones inside the project folder), else
// "map_commands.bat", else, for a folder without project file, the sample's
// "gravity_map.bat" when only that one exists.
LoadedProject read_project_file(const QString& project_dir);

// A history record is kept only in its stored shape: an object with text
// `time`, a whole-number `code` and a readable `command` record.
bool is_history_record(const ordered_json& record);

// ---- map script file ------------------------------------------------------

// Decodes the bytes of a script file: UTF-16 after its byte-order mark, else
// UTF-8 without a leading byte-order mark, else the Windows code page 1252.
// Gives nothing when no decoding applies (a byte cp1252 does not define).
std::optional<QString> decode_script_bytes(const QByteArray& bytes);

// The script text as the editor holds it: CR LF and lone CR become LF.
QString editor_line_breaks(const QString& text);

// The map script's text for the editor, or nothing when the file does not
// exist. Throws FileError when it exists but cannot be read or decoded.
std::optional<QString> read_map_script(const QString& path);

// The platform's line break: CR LF on Windows, LF elsewhere.
QByteArray native_line_break();

// The line break a script's text uses: that of its first line break (CR LF,
// LF or a lone CR), or nothing when the text has none.
std::optional<QByteArray> script_line_break(const QString& text);

// The on-disk bytes of an editor text: UTF-8 without byte-order mark, each
// line feed written as `line_break`.
QByteArray script_file_bytes(const QString& text, const QByteArray& line_break = native_line_break());

// Replaces the map script file with the editor text, atomically. A script
// keeps the line breaks it has on disk (a batch file's owner may rely on
// CR LF); a new script, or one without line breaks, gets the platform's.
// Throws FileError.
void write_map_script(const QString& path, const QString& text);

}  // namespace mapstead
