/*
 * Drops every "show" word, compared without regard to ASCII case, from a gmt end step and returns
 * that copy; any other step, or an end step with no "show", gives nothing.
 */
#include "core/modern_session.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace mapstead {

std::optional<CommandSpec> without_viewer(const CommandSpec& step) {
    if (step.module != "end") return std::nullopt;
    const auto is_show = [](const std::string& arg) { return text::iequals_ascii(arg, "show"); };
    if (std::none_of(step.args.begin(), step.args.end(), is_show)) return std::nullopt;
    CommandSpec quiet = step;
    std::erase_if(quiet.args, is_show);
    return quiet;
}

}  // namespace mapstead
