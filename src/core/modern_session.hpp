#pragma once
// Run rules of GMT 5/6 modern-mode scripts that need no process or file.
#include <optional>

#include "core/command.hpp"

namespace mapstead {

// "gmt end show" asks GMT to open the figure in the desktop's viewer; the
// preview pane shows it instead. Returns the step without "show", or nothing
// when the step opens no viewer.
std::optional<CommandSpec> without_viewer(const CommandSpec& step);

}  // namespace mapstead
