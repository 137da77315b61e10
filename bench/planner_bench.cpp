// The map tool planner on a large map script, beside one read of the same
// script: planning reads the script more than once (whole, line by line, and
// the result again), so a few reads is its natural cost. It runs on the
// user-interface thread when a tool is chosen and again on save.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/batch.hpp"
#include "core/catalog.hpp"
#include "core/map_tools.hpp"
#include "core/script_document.hpp"

namespace {

using namespace mapstead;

// About 2,000 lines: preparation steps, then one PostScript map of many
// layers (labels, contours, coasts) with comments between them.
std::string map_script() {
    std::string text = "@echo off\nrem Generated benchmark map\n";
    text += "makecpt -Chaxby -T-120/0/10 -Z > grav.cpt\n";
    text += "grdimage ok.grd -R-103/-94/33.5/37.2 -JM6.5i -Cgrav.cpt -B1 -P -K > map.ps\n";
    int lines = 4;
    for (int i = 0; lines < 1998; ++i) {
        std::string n = std::to_string(i);
        switch (i % 5) {
            case 0:
                text += "rem layer group " + n + "\n";
                break;
            case 1:
                text +=
                    "pstext labels_" + n + ".txt -R -J -F+f9p,Helvetica-Bold,darkred+jCM -O -K >> map.ps\n";
                break;
            case 2:
                text += "grdcontour ok.grd -R -J -C" + std::to_string(10 + i % 40) +
                        " -W0.25p,gray30 -O -K >> map.ps\n";
                break;
            case 3:
                text += "echo -98.5 " + n + " Label " + n + " | pstext -R -J -F+f8p -N -O -K >> map.ps\n";
                break;
            default:
                text +=
                    "pscoast -R -J -Dl -N1/1p,black -W0." + std::to_string(i % 9 + 1) + "p -O -K >> map.ps\n";
                break;
        }
        ++lines;
    }
    text += "psbasemap -R -J -Bxa1f0.5 -Bya1f0.5 -BWSne -O >> map.ps\n";
    text += "psconvert map.ps -Tf\n";
    return text;
}

const std::string& script() {
    static const std::string text = map_script();
    return text;
}

// Read once, as the window reads its catalog once at start.
const Catalog& shipped_catalog() {
    static const Catalog catalog =
        Catalog::load(std::filesystem::path(MAPSTEAD_RESOURCES) / "gmt_mapstead" / "catalog.json");
    return catalog;
}

bool nothing_exists(const std::string&) { return false; }

void BM_ParseBatch(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(parse_batch(script(), shipped_catalog()));
    state.SetLabel(std::to_string(detail::document(script(), shipped_catalog()).lines.size()) + " lines");
}
BENCHMARK(BM_ParseBatch)->Unit(benchmark::kMillisecond);

void BM_ReadDocument(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(detail::document(script(), shipped_catalog()));
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

// grdfilter rewires every grid layer of the map: hundreds of re-rendered lines.
void BM_PlanGrdfilter(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan_tool(script(), "grdfilter", "/nonexistent-project", shipped_catalog(),
                                           std::nullopt, {}, nothing_exists));
    }
}
BENCHMARK(BM_PlanGrdfilter)->Unit(benchmark::kMillisecond);

// psxy adds one new layer before the closing command.
void BM_PlanPsxy(benchmark::State& state) {
    CommandSpec configured;
    configured.module = "psxy";
    configured.args = {"-Sc0.2c", "-Gred"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan_tool(script(), "psxy", "/nonexistent-project", shipped_catalog(),
                                           configured, {"outcrops.txt"}, nothing_exists));
    }
}
BENCHMARK(BM_PlanPsxy)->Unit(benchmark::kMillisecond);

}  // namespace
