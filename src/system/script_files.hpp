#pragma once
// Writing an exported workflow script and its side-car files to disk.
#include <QString>
#include <vector>

#include "core/command.hpp"

namespace mapstead {

// Writes the script for `commands` to `path` (batch for ".bat"/".cmd", shell
// otherwise; `modern` calls every module through "gmt") and returns the path
// written. The folder is made when missing; side-cars are written first, the
// script last, each replacing an existing file whole. A shell script gets
// its owner's execute permission. Throws ValueError for a step that cannot
// be written (nothing is written then) and FileError for the file system.
QString export_script(const std::vector<CommandSpec>& commands, const QString& path, bool modern = false);

}  // namespace mapstead
