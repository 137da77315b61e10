#pragma once
// What reading a script into the workflow tells the user: the run log lines
// and the run status, from the reader's result and the project folder.
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

namespace mapstead {

// "Imported {n} steps. Required inputs: a, b." (or "none"), a line feed, then
// the notes one per line.
QString import_log_text(std::size_t step_count, const std::vector<std::string>& required,
                        const std::vector<std::string>& notes);

// The required inputs that are not existing files in the project folder.
// Names beginning with "@" are GMT's remote data and are never required.
std::vector<std::string> missing_inputs(const std::vector<std::string>& required, const QString& project_dir);

// "Import required files: a, b" when inputs are missing, otherwise
// "Ready · {n} steps · GMT {version}" ("not found" without a version).
QString import_run_status(const std::vector<std::string>& missing, std::size_t step_count,
                          const std::string& version);

}  // namespace mapstead
