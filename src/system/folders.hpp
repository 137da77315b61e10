#pragma once
// Small folder helpers shared by the units that lay out the user's folders.
#include <QString>
#include <filesystem>

namespace mapstead {

// The path made absolute with every link resolved, so two spellings of one
// file or folder compare equal. For a path that does not exist (yet), the
// links of its nearest existing ancestor are resolved and the rest is kept,
// so two routes to the same missing file still count as one.
QString fully_resolved(const QString& path);

// The path as the operating system spells it, for std::filesystem.
std::filesystem::path native_path(const QString& path);

// Creates the folder with its parents. Throws FileError with the system's
// reason (std::filesystem rather than QDir::mkpath, which gives none).
void make_folder(const QString& path);

}  // namespace mapstead
