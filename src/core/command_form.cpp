#include "core/command_form.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace mapstead {
namespace {

// The GMT documentation site; GMT 4 pages live under /4/, the current
// release's under /latest/.
constexpr std::string_view GMT_DOCS_SITE = "https://docs.generic-mapping-tools.org";

struct ToolSummary {
    std::string_view module;
    std::string_view text;
};

constexpr ToolSummary TOOL_SUMMARIES[] = {
    {"grdfilter", "20 km Gaussian filter"},
    {"grdgradient", "Add grid shading"},
    {"grdimage", "Draw grid with the current region and palette"},
    {"grdcontour", "Add contour lines"},
    {"grd2cpt", "Create a grid color palette"},
    {"pscoast", "Add coastlines and boundaries"},
    {"psbasemap", "Add the map frame"},
    {"psscale", "Add a color scale"},
    {"pslegend", "Add the selected legend"},
    {"psxy", "Draw selected points or outlines"},
    {"pstext", "Add selected labels"},
};

}  // namespace

ArgumentPlacement place_arguments(const std::vector<std::string>& flags,
                                  const std::vector<std::string>& tokens) {
    ArgumentPlacement placed;
    placed.values.resize(flags.size());
    for (const std::string& token : tokens) {
        std::optional<std::size_t> best;
        for (std::size_t row = 0; row < flags.size(); ++row) {
            if (placed.values[row] || !token.starts_with(flags[row])) continue;
            // Strictly longer only: among equal flags the first row wins.
            if (!best || flags[row].size() > flags[*best].size()) best = row;
        }
        if (best) {
            placed.values[*best] = token.substr(flags[*best].size());
        } else {
            placed.kept.push_back(token);
        }
    }
    return placed;
}

std::vector<std::string> field_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    for (std::string_view line : text::split_lines(text)) {
        const std::string_view token = text::strip(line);
        if (!token.empty()) tokens.emplace_back(token);
    }
    return tokens;
}

std::string option_argument(std::string_view flag, std::string_view value) {
    std::string token(flag);
    token += text::strip(value);
    return token;
}

std::string group_thousands(std::size_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

std::string tool_count_line(std::size_t entries, std::size_t option_entries) {
    return std::to_string(entries) + " tools · " + group_thousands(option_entries) + " option entries";
}

const std::vector<CommandTemplate>& command_templates() {
    static const std::vector<CommandTemplate> templates{
        {"World coastlines",
         "pscoast",
         {"-Rd", "-JN0/18c", "-B60g30", "-Dc", "-G224/231/216", "-S224/239/246", "-W0.35p,72/95/106", "-P"},
         "world.ps"},
        {"Regional coastlines",
         "pscoast",
         {"-R-130/-60/20/55", "-JM18c", "-B10g5", "-Dl", "-G224/231/216", "-S224/239/246", "-W0.4p",
          "-N1/0.25p", "-P"},
         "region.ps"},
        {"XY point plot",
         "psxy",
         {"-R0/10/0/10", "-JX15c/12c", "-B2g1", "-Sc0.18c", "-G18/127/117", "-P"},
         "points.ps"},
        {"Grid a table", "surface", {"-R0/10/0/10", "-I0.25", "-Gsurface.grd", "-T0.25"}, ""},
        {"Inspect a grid", "grdinfo", {}, ""},
        {"Create color palette", "makecpt", {"-Ctopo", "-T-8000/8000/500", "-Z"}, "elevation.cpt"},
    };
    return templates;
}

const CommandTemplate* find_template(std::string_view name) {
    const auto& templates = command_templates();
    const auto found = std::find_if(templates.begin(), templates.end(),
                                    [name](const CommandTemplate& t) { return t.name == name; });
    return found == templates.end() ? nullptr : &*found;
}

std::string staged_tool_summary(std::string_view module, bool changed) {
    if (!changed) return "Already in this map. Save to redraw.";
    std::string_view text = "Use selected settings";
    for (const ToolSummary& summary : TOOL_SUMMARIES) {
        if (summary.module == module) text = summary.text;
    }
    return std::string(text) + ". Save to apply.";
}

std::string manual_address(const CommandEntry& entry, bool modern_runtime) {
    if (modern_runtime) return std::string(GMT_DOCS_SITE) + "/latest/" + entry.name + ".html";
    // The catalog reader puts the GMT 4 documentation page in place of a
    // missing `url`; an empty one is treated the same way.
    if (entry.url.empty()) return std::string(GMT_DOCS_SITE) + "/4/gmt/html/GMT_Docs.html";
    return entry.url;
}

}  // namespace mapstead
