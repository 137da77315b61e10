#pragma once
// Keeping the user's map script safe before an update closes the window: a
// time-stamped copy of the file as it was, then the editor's text written
// into a fresh file beside it and moved over the script in one rename, so
// that a crash or a full disk leaves either the old script or the new one,
// never half of each.
#include <QDateTime>
#include <QString>

namespace mapstead {

// "<base name>.before-update-YYYYMMDD-HHMMSS-uuuuuu<.extension>" in the
// script's folder, for the local time `when` (microseconds zero-padded to
// six digits). "map_commands.bat" gives
// "map_commands.before-update-20261215-150743-123456.bat".
QString update_backup_path(const QString& script, const QDateTime& when, int microseconds);

// Copies `script` to its backup path for `when`, keeping the file times.
// Returns the backup's path. Never replaces an existing file. Throws
// FileError with the system's message.
QString back_up_script(const QString& script, const QDateTime& when, int microseconds);

// Writes `text` as the map script's bytes (UTF-8, the line breaks the script
// already uses, else the platform's) into a new temporary file
// ".<file name>.<random>" beside `script`, forces it to stable storage and
// renames it over `script`. The temporary file is removed on any failure.
// Throws FileError.
void replace_script_atomically(const QString& script, const QString& text);

}  // namespace mapstead
