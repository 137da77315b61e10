// The map tool planner. The first byte of an input picks the tool and the
// answer to "does this file exist"; the rest, up to a NUL byte, is the
// script, and what follows a NUL is the command form's option words. A plan
// either refuses with a sentence for the user or gives a script that reads
// back, the same one every time, and says truly whether it changed anything.
#include <algorithm>
#include <array>

#include "core/batch.hpp"
#include "core/map_tools.hpp"
#include "core/text.hpp"
#include "fuzz_support.hpp"

using namespace mapstead;

namespace {

// The sidebar's map tools and the grid tools of the command forms.
constexpr std::array<std::string_view, 14> TOOLS{
    "grdfilter", "grdgradient", "grdimage", "grdcontour", "grd2cpt", "pscoast",   "psbasemap",
    "psscale",   "pslegend",    "psxy",     "pstext",     "grdcut",  "grdsample", "makecpt"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > fuzz::LARGEST_INPUT) return -1;
    const Catalog& catalog = fuzz::shipped_catalog();
    const std::string_view tool = TOOLS[data[0] % TOOLS.size()];
    const bool everything_exists = (data[0] / TOOLS.size()) % 2 == 1;
    const std::string_view rest = fuzz::as_text(data + 1, size - 1);
    const std::size_t nul = rest.find('\0');
    const std::string_view script = rest.substr(0, nul);
    std::optional<CommandSpec> configured;
    if (nul != std::string_view::npos) {
        CommandSpec form;
        form.module = std::string(tool);
        for (std::string_view word : text::split_white_space(rest.substr(nul + 1)))
            form.args.emplace_back(word);
        configured = std::move(form);
    }
    const std::vector<std::string> selected{"g.nc", "pts.xy"};
    const PathExists exists = [everything_exists](const std::string&) { return everything_exists; };

    ToolPlan plan;
    try {
        plan = plan_tool(script, tool, "/nonexistent/project", catalog, configured, selected, exists);
    } catch (const ToolApplicationError& error) {
        FUZZ_CHECK(std::string_view(error.what()).size() > 0);
        return 0;
    }
    FUZZ_CHECK(plan_tool(script, tool, "/nonexistent/project", catalog, configured, selected, exists) ==
               plan);
    FUZZ_CHECK(plan.changed == (plan.source != script));
    FUZZ_CHECK(!plan.description.empty());
    const BatchImport read = parse_batch(plan.source, catalog);
    FUZZ_CHECK(!read.commands.empty());
    return 0;
}
