#include "core/run_rules.hpp"

#include <algorithm>
#include <array>

#include "core/catalog.hpp"
#include "core/text.hpp"

namespace mapstead {

std::optional<std::string> unset_tool_step(const CommandSpec& step) {
    if ((step.module != "grdfilter" && step.module != "grdgradient") || !step.args.empty()) {
        return std::nullopt;
    }
    const std::string tool(map_tool_label(step.module).value_or(step.module));
    return tool + " has no input or settings. Choose " + tool +
           " on the left, then click Save & update map. For a standalone command in Advanced "
           "tools, add its input grid and required options first.";
}

bool is_plot_path(std::string_view path) {
    static constexpr std::array<std::string_view, 9> EXTENSIONS{".ps",   ".eps", ".pdf",  ".png", ".jpg",
                                                                ".jpeg", ".tif", ".tiff", ".bmp"};
    const std::string lower = text::ascii_lower(path);
    return std::any_of(EXTENSIONS.begin(), EXTENSIONS.end(),
                       [&](std::string_view extension) { return lower.ends_with(extension); });
}

bool is_converter(std::string_view module) { return module == "psconvert" || module == "ps2raster"; }

bool wants_ghostscript(const CommandSpec& step) {
    return is_converter(step.module) &&
           std::none_of(step.args.begin(), step.args.end(),
                        [](const std::string& arg) { return arg.starts_with("-G"); });
}

}  // namespace mapstead
