#pragma once
// JSON files of the program (workspace settings, project file, catalog) and
// the one way every user file is replaced on disk.
#include <QByteArray>
#include <QString>

#include "core/command.hpp"

namespace mapstead {

// Reads the file as UTF-8 JSON. Any read, decoding or parse error gives
// `fallback` back unchanged; it never throws.
ordered_json read_json(const QString& path, const ordered_json& fallback);

// The on-disk form of settings and project files: two-space indent, keys in
// their order, non-ASCII as \u escapes, native line breaks, no final break.
// Each byte of a text that is not valid UTF-8 is written as U+FFFD: it never
// throws.
std::string format_json(const ordered_json& value);

// Writes `value` in that form through write_file_atomic.
void write_json(const QString& path, const ordered_json& value);

// Replaces `path` with `bytes`: a temporary file beside it is written, flushed
// to stable storage and renamed over the old one, so a crash never leaves half
// a file. Throws FileError with the system's message.
void write_file_atomic(const QString& path, const QByteArray& bytes);

}  // namespace mapstead
