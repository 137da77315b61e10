#pragma once
// Small folder helpers shared by the units that lay out the user's folders.
#include <QString>
#include <filesystem>

namespace mapstead {

// Links and relative parts resolved, so two spellings of one folder compare
// equal; a path that does not exist yet keeps its cleaned absolute form.
QString resolved_path(const QString& path);

// The path as the operating system spells it, for std::filesystem.
std::filesystem::path native_path(const QString& path);

// Creates the folder with its parents. Throws FileError with the system's
// reason (std::filesystem rather than QDir::mkpath, which gives none).
void make_folder(const QString& path);

}  // namespace mapstead
