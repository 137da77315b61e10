// Map tool staging: the state of the tool waiting to be applied by the next
// save of the map script.
#include <QFrame>

#include "app/mapstead.hpp"

namespace mapstead {

void Mapstead::clear_pending_tool(bool /*checked*/) {
    pending_tool.reset();
    tool_form_baseline.reset();
    tool_options_dirty = false;
    pending_tool_description.clear();
    pending_tool_summary.clear();
    // Loading a project may withdraw a tool before the banner is built.
    if (tool_banner) tool_banner->hide();
}

}  // namespace mapstead
