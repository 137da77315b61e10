#pragma once
// The display form of a command: one readable line for the command preview,
// the run log, the history, the workflow list and the headless renderer's
// report. It is only ever shown and copied; runs use the argument tokens
// themselves.
#include <QString>

#include "core/command.hpp"

namespace mapstead {

// The module and its arguments (a token holding white space, a redirection
// or pipe character, an ampersand or a double quote is quoted), an echo pipe
// or "Write text: " before it, and its redirections after it.
QString display_command(const CommandSpec& spec);

}  // namespace mapstead
