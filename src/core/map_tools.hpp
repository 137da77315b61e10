#pragma once
// The map tool planner: applies one map tool to a map script as a change of
// exactly one GMT step, leaving every other line as the user wrote it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.hpp"
#include "core/script_document.hpp"

namespace mapstead {

// Answers whether an entry (file or folder) exists at a path: the project
// folder joined with a name, or the name itself when it is absolute. The
// planner reads nothing else from the disk.
using PathExists = std::function<bool(const std::string& path)>;

// The file-system answer, used when the caller passes none.
bool path_exists_on_disk(const std::string& path);

// Plans `module` on `source`. `configured` is the record of the command form
// when the user edited it, `selected_files` the names selected in the project
// file list; the script is read with the modules of `catalog`. Throws
// ToolApplicationError with the sentence for the user when the map does not
// give the tool enough context, FileError when the catalog was refused.
ToolPlan plan_tool(std::string_view source, std::string_view module, const std::string& project_dir,
                   const Catalog& catalog, const std::optional<CommandSpec>& configured = std::nullopt,
                   const std::vector<std::string>& selected_files = {},
                   const PathExists& exists = path_exists_on_disk);

}  // namespace mapstead
