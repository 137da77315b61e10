// The layers panel lists the layers 200 ms after every edit, on the window's
// thread: listing and moving are measured side by side with one plain read of
// the same script, which is the cost the editor pays anyway.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/batch.hpp"
#include "core/catalog.hpp"
#include "core/layers.hpp"

using namespace mapstead;

namespace {

constexpr int LAYERS = 500;

// Read once, as the window reads its catalog once at start.
const Catalog& shipped_catalog() {
    static const Catalog catalog =
        Catalog::load(std::filesystem::path(MAPSTEAD_RESOURCES) / "gmt_mapstead" / "catalog.json");
    return catalog;
}

// About two lines per layer: a comment and the plot, with a palette made
// between layers and a conversion at the end.
std::string generated_script() {
    std::string text = "@echo off\r\nrem generated map with many layers\r\n";
    text += "psbasemap -R-103.5/-94/33.5/37.2 -JM6.5i -Ba2f1WSne -P -X1i -Y1i -K > big.ps\r\n";
    for (int i = 1; i < LAYERS; ++i) {
        const std::string n = std::to_string(i);
        text += "rem layer " + n + "\r\n";
        const char* end = i + 1 == LAYERS ? " -O >> big.ps\r\n" : " -O -K >> big.ps\r\n";
        switch (i % 4) {
            case 0:
                text += "psxy data/wells_" + n + ".xy -R -J -Sc0.05i -Gred" + end;
                break;
            case 1:
                text += "grdcontour grids/g" + n + ".grd -C10 -A50 -W0.25p -R -J" + end;
                break;
            case 2:
                text += "echo -99 36 12 0 1 6 Town " + n + " | pstext -R -J" + end;
                break;
            default:
                text += "psxy data/faults_" + n + ".xy -R -JM6.5i -W0.5p,black" + end;
                break;
        }
        if (i == LAYERS / 2) text += "makecpt -Crainbow -T-120/60/10 -Z > grav.cpt\r\n";
    }
    text += "psconvert big.ps -Tf -A\r\n";
    return text;
}

const std::string& script() {
    static const std::string text = generated_script();
    return text;
}

// The yardstick: one read of the script as the editor does it, with the
// catalog read once at start.
void BM_LayersParseBatch(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(parse_batch(script(), shipped_catalog()));
    state.counters["lines"] = 2.0 * LAYERS;
}
BENCHMARK(BM_LayersParseBatch)->Unit(benchmark::kMillisecond);

// The same read with a bare module set: the catalog object costs a read
// nothing beyond its modules.
void BM_LayersParseBatchKnownModules(benchmark::State& state) {
    const ModuleSet& modules = shipped_catalog().modules();
    for (auto _ : state) benchmark::DoNotOptimize(parse_batch(script(), modules));
}
BENCHMARK(BM_LayersParseBatchKnownModules)->Unit(benchmark::kMillisecond);

void BM_LayersForScript(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(layers_for_script(script(), shipped_catalog()));
    state.counters["layers"] = static_cast<double>(layers_for_script(script(), shipped_catalog()).size());
}
BENCHMARK(BM_LayersForScript)->Unit(benchmark::kMillisecond);

// The first move rewrites the script into the layer layout.
void BM_MoveLayerFirst(benchmark::State& state) {
    const int key = layers_for_script(script(), shipped_catalog())[LAYERS / 2].key;
    for (auto _ : state) benchmark::DoNotOptimize(move_layer(script(), key, -1, shipped_catalog()));
}
BENCHMARK(BM_MoveLayerFirst)->Unit(benchmark::kMillisecond);

// Later moves re-render only the layer lines of a laid-out script.
void BM_MoveLayerLaidOut(benchmark::State& state) {
    const std::string laid_out =
        move_layer(script(), layers_for_script(script(), shipped_catalog())[1].key, +1, shipped_catalog());
    const int key = layers_for_script(laid_out, shipped_catalog())[LAYERS / 2].key;
    for (auto _ : state) benchmark::DoNotOptimize(move_layer(laid_out, key, +1, shipped_catalog()));
}
BENCHMARK(BM_MoveLayerLaidOut)->Unit(benchmark::kMillisecond);

}  // namespace
