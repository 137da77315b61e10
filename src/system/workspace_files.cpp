/*
 * Reads and writes the workspace settings object, the project file and the map script file.
 * Settings flow through read_settings and then settings_values, while write_settings puts the
 * project folder into that same object, so keys this code does not read survive. project_document
 * turns ProjectState into a fixed-order JSON object. read_project_file reads it back, drops
 * records it cannot read, and resolves the script path. Script bytes are decoded by byte-order
 * mark, then strict UTF-8, then cp1252. The editor holds LF-only text, and write_map_script
 * restores the line-break style of the file currently on disk before replacing it atomically.
 */
#include "system/workspace_files.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "core/errors.hpp"
#include "system/json_file.hpp"
#include "system/qt_text.hpp"

namespace mapstead {

namespace {

// Stored paths use native separators, so "C:/maps/a.bat" is written as "C:\maps\a.bat" on Windows;
// reading converts them back with fromNativeSeparators.
QString path_text(const QString& path) { return QDir::toNativeSeparators(path); }

// A missing key and a value that is not a string both give empty text, so callers cannot tell an
// absent key from an empty one.
std::string text_of(const ordered_json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The stored script path. Inside the project folder it is written relative
// to it, so a project folder that is copied or moved keeps editing its own
// script instead of the one at the old place; reading has always taken
// relative paths inside the project folder.
QString stored_script_path(const QString& script_path, const QString& project_dir) {
    // An empty path is stored as empty text, which read_project_file reads back as the default
    // script name.
    if (script_path.isEmpty()) return {};
    const QString absolute = QFileInfo(script_path).absoluteFilePath();
    // With project /p, the script /p/sub/a.bat gives "sub/a.bat", and /q/a.bat gives "../q/a.bat",
    // which fails the ".." test and is stored absolute.
    const QString relative = QDir(QFileInfo(project_dir).absoluteFilePath()).relativeFilePath(absolute);
    // A path on another drive can come back absolute from relativeFilePath; the isRelativePath
    // test sends it to the absolute branch.
    if (!relative.isEmpty() && !relative.startsWith(QLatin1String("..")) && QDir::isRelativePath(relative)) {
        return path_text(relative);
    }
    return path_text(absolute);
}

// Bytes 0x80..0x9F of Windows code page 1252; 0 marks the five it leaves
// undefined. Every other byte is the Latin-1 character of the same number.
constexpr char16_t CP1252_HIGH[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Each byte yields exactly one UTF-16 unit, so reserving bytes.size() covers the result. A single
// undefined byte rejects the whole input instead of inserting a replacement character.
std::optional<QString> decode_cp1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte <= 0x9F) {
            const char16_t mapped = CP1252_HIGH[byte - 0x80];
            if (mapped == 0) return std::nullopt;
            text.append(QChar(mapped));
        } else {
            text.append(QChar(static_cast<char16_t>(byte)));
        }
    }
    return text;
}

std::optional<QString> decode_strict(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // Stateless: a truncated sequence at the end is an error, not pending input.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

// ---- workspace settings ---------------------------------------------------

ordered_json read_settings(const QString& path) {
    // read_json falls back to the empty object for a missing or unreadable file, and the shape
    // check also turns a stored array or number into an empty object.
    ordered_json settings = read_json(path, ordered_json::object());
    return settings.is_object() ? settings : ordered_json::object();
}

std::string setting_text(const ordered_json& settings, const char* key) {
    return settings.is_object() ? text_of(settings, key) : std::string();
}

const char* runtime_folder_key(RuntimeFamily family) {
    return family == RuntimeFamily::modern ? "modern_bin_dir" : "bin_dir";
}

SettingsValues settings_values(const ordered_json& settings) {
    SettingsValues values;
    // A non-object gives every default; within an object, wrap_script_lines changes only for a
    // real boolean, so the text "true" leaves it false.
    if (!settings.is_object()) return values;
    values.project = qtext(text_of(settings, "project"));
    values.engine_family = family_from_text(text_of(settings, "engine_family"));
    values.bin_dir = qtext(text_of(settings, runtime_folder_key(RuntimeFamily::classic)));
    values.modern_bin_dir = qtext(text_of(settings, runtime_folder_key(RuntimeFamily::modern)));
    values.ghostscript = qtext(text_of(settings, "ghostscript"));
    if (const auto wrap = settings.find("wrap_script_lines"); wrap != settings.end() && wrap->is_boolean()) {
        values.wrap_script_lines = wrap->get<bool>();
    }
    return values;
}

// The object is changed in the caller's hands too: a non-object becomes an empty object. An
// existing "project" key keeps its position because ordered_json keeps first insertion order.
void write_settings(const QString& path, ordered_json& settings, const QString& project_dir) {
    if (!settings.is_object()) settings = ordered_json::object();
    settings["project"] = path_text(project_dir).toStdString();
    write_json(path, settings);
}

// ---- project file ---------------------------------------------------------

ordered_json project_document(const ProjectState& state, const QString& project_dir) {
    ordered_json workflow = ordered_json::array();
    for (const ordered_json& record : state.workflow) workflow.push_back(record);
    ordered_json history = ordered_json::array();
    // Only the newest records are kept: with 250 records, first is 50 and indexes 50..249 are
    // stored; with 120, first is 0 and all are stored.
    const std::size_t first =
        state.history.size() > STORED_HISTORY_LIMIT ? state.history.size() - STORED_HISTORY_LIMIT : 0;
    for (std::size_t i = first; i < state.history.size(); ++i) history.push_back(state.history[i]);

    ordered_json document = ordered_json::object();
    // Keys are inserted in this order and ordered_json keeps insertion order, so every project
    // file has the same key layout.
    document["format"] = PROJECT_FILE_FORMAT;
    document["gmt_version"] = state.gmt_version;
    document["engine_family"] = std::string(family_text(state.engine_family));
    document["batch_source"] = state.batch_source;
    document["workflow"] = std::move(workflow);
    document["history"] = std::move(history);
    document["script_path"] = stored_script_path(state.script_path, project_dir).toStdString();
    document["last_output"] =
        state.last_output.isEmpty() ? std::string() : path_text(state.last_output).toStdString();
    return document;
}

void write_project_file(const QString& project_dir, const ProjectState& state) {
    write_json(QDir(project_dir).filePath(PROJECT_FILE_NAME), project_document(state, project_dir));
}

bool is_history_record(const ordered_json& record) {
    if (!record.is_object()) return false;
    auto time = record.find("time");
    auto code = record.find("code");
    auto command = record.find("command");
    if (time == record.end() || !time->is_string()) return false;
    if (code == record.end() || !code->is_number_integer()) return false;
    // The command may be any JSON value here; from_record decides, and only its ValueError counts
    // as unreadable while other exceptions propagate.
    if (command == record.end()) return false;
    try {
        CommandSpec::from_record(*command);
    } catch (const ValueError&) {
        return false;
    }
    return true;
}

LoadedProject read_project_file(const QString& project_dir) {
    const QDir folder(project_dir);
    ordered_json state = read_json(folder.filePath(PROJECT_FILE_NAME), ordered_json::object());
    if (!state.is_object()) state = ordered_json::object();

    LoadedProject loaded;
    // An empty JSON object also counts as empty state, not only a missing file or a non-object.
    loaded.empty_state = state.empty();
    // A record that cannot be read is left out rather than failing the whole
    // project: the rest of the workflow and history still opens.
    if (auto it = state.find("workflow"); it != state.end() && it->is_array()) {
        for (const auto& record : *it) {
            try {
                // Workflow records are normalised by a from_record/to_record round trip, whereas
                // history records are kept exactly as stored once they pass is_history_record.
                loaded.workflow.push_back(CommandSpec::from_record(record).to_record());
            } catch (const ValueError&) {
            }
        }
    }
    if (auto it = state.find("history"); it != state.end() && it->is_array()) {
        for (const auto& record : *it) {
            if (is_history_record(record)) loaded.history.push_back(record);
        }
    }
    loaded.batch_source = text_of(state, "batch_source");
    // Empty or absent family text leaves engine_family unset rather than choosing a family.
    if (const std::string family = text_of(state, "engine_family"); !family.empty()) {
        loaded.engine_family = family_from_text(family);
    }
    if (const std::string output = text_of(state, "last_output"); !output.empty()) {
        loaded.restored_output = QDir::fromNativeSeparators(qtext(output));
    }

    // An absent key and an empty text both mean the default script name; an
    // empty path would name the project folder itself.
    const std::string stored = text_of(state, "script_path");
    if (!stored.empty()) {
        // A stored absolute path stays as it is, and a relative one resolves against the project
        // folder; "sub\a.bat" becomes "<project>/sub/a.bat", and cleanPath collapses any ".."
        // steps.
        loaded.script_path =
            QDir::cleanPath(folder.absoluteFilePath(QDir::fromNativeSeparators(qtext(stored))));
    } else {
        loaded.script_path = folder.absoluteFilePath(DEFAULT_SCRIPT_NAME);
        const QString sample = folder.absoluteFilePath(SAMPLE_SCRIPT_NAME);
        // The sample is used only when nothing was stored, the default script is missing and the
        // sample exists.
        if (loaded.empty_state && !QFileInfo::exists(loaded.script_path) && QFileInfo::exists(sample)) {
            loaded.script_path = sample;
        }
    }
    return loaded;
}

// ---- map script file ------------------------------------------------------

std::optional<QString> decode_script_bytes(const QByteArray& bytes) {
    // The UTF-16 byte-order marks are tested first; a body that fails to decode after such a mark
    // gives nothing, with no cp1252 attempt.
    if (bytes.startsWith("\xFF\xFE"))
        return decode_strict(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return decode_strict(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    QByteArrayView body(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) body = body.sliced(3);
    if (auto text = decode_strict(QStringConverter::Utf8, body)) {
        // The decoder would also swallow a second byte-order mark; only the
        // leading one is dropped, so keep any that follows as text.
        if (body.startsWith("\xEF\xBB\xBF") && !text->startsWith(QChar(0xFEFF))) text->prepend(QChar(0xFEFF));
        return text;
    }
    // The fallback decodes the original bytes, so a leading UTF-8 mark that preceded invalid UTF-8
    // becomes ordinary characters.
    return decode_cp1252(bytes);
}

QString editor_line_breaks(const QString& text) {
    QString result = text;
    // CR LF is replaced before lone CR, so a pair becomes one LF instead of two.
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

std::optional<QString> read_map_script(const QString& path) {
    QFile file(path);
    // A missing path or a folder gives nothing without throwing; only an existing file that fails
    // is an error.
    if (!QFileInfo(path).isFile()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
    const QByteArray bytes = file.readAll();
    // readAll can return partial data on failure, so the device error is checked separately.
    if (file.error() != QFileDevice::NoError) {
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
    auto text = decode_script_bytes(bytes);
    if (!text) {
        throw FileError(
            QStringLiteral("%1: the file is neither UTF-8 nor Windows-1252 text.").arg(path).toStdString());
    }
    return editor_line_breaks(*text);
}

QByteArray native_line_break() {
#ifdef _WIN32
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

std::optional<QByteArray> script_line_break(const QString& text) {
    // The first break found decides the style: "a\r\nb\nc" gives CR LF, and a CR at the very end
    // counts as a lone CR.
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] == QLatin1Char('\n')) return QByteArrayLiteral("\n");
        if (text[at] == QLatin1Char('\r')) {
            const bool pair = at + 1 < text.size() && text[at + 1] == QLatin1Char('\n');
            return pair ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\r");
        }
    }
    return std::nullopt;
}

QByteArray script_file_bytes(const QString& text, const QByteArray& line_break) {
    QByteArray bytes = text.toUtf8();
    // The editor text holds only LF, so each LF byte becomes the chosen break; LF itself needs no
    // replacement.
    if (line_break != "\n") bytes.replace("\n", line_break);
    return bytes;
}

void write_map_script(const QString& path, const QString& text) {
    QByteArray line_break = native_line_break();
    // The style is read from the file as it is now: whatever loaded it into
    // the editor (the project, an import, the sample) saw the same file.
    QFile existing(path);
    // A new file, one that cannot be decoded, or one without line breaks keeps the native break
    // chosen above.
    if (existing.open(QIODevice::ReadOnly)) {
        if (const auto decoded = decode_script_bytes(existing.readAll())) {
            if (auto style = script_line_break(*decoded)) line_break = std::move(*style);
        }
    }
    write_file_atomic(path, script_file_bytes(text, line_break));
}

}  // namespace mapstead
