// The display form of a command, shared with the headless renderer.
#include "app/mapstead.hpp"
#include "system/command_display.hpp"

namespace mapstead {

QString Mapstead::display_command(const CommandSpec& spec) { return mapstead::display_command(spec); }

}  // namespace mapstead
