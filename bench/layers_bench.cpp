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

void use_shipped_catalog() {
    set_default_catalog_path(std::filesystem::path(MAPSTEAD_RESOURCES) / "gmt_mapstead" / "catalog.json");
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

// The yardstick: one read of the script as the editor does it, catalog included.
void BM_LayersParseBatch(benchmark::State& state) {
    use_shipped_catalog();
    for (auto _ : state) benchmark::DoNotOptimize(parse_batch(script()));
    state.counters["lines"] = 2.0 * LAYERS;
}
BENCHMARK(BM_LayersParseBatch)->Unit(benchmark::kMillisecond);

// The same read without the catalog, to show how much of the yardstick is
// the catalog file.
void BM_LayersParseBatchKnownModules(benchmark::State& state) {
    use_shipped_catalog();
    const ModuleSet modules = allowed_modules();
    for (auto _ : state) benchmark::DoNotOptimize(parse_batch(script(), modules));
}
BENCHMARK(BM_LayersParseBatchKnownModules)->Unit(benchmark::kMillisecond);

void BM_LayersForScript(benchmark::State& state) {
    use_shipped_catalog();
    for (auto _ : state) benchmark::DoNotOptimize(layers_for_script(script()));
    state.counters["layers"] = static_cast<double>(layers_for_script(script()).size());
}
BENCHMARK(BM_LayersForScript)->Unit(benchmark::kMillisecond);

// The first move rewrites the script into the layer layout.
void BM_MoveLayerFirst(benchmark::State& state) {
    use_shipped_catalog();
    const int key = layers_for_script(script())[LAYERS / 2].key;
    for (auto _ : state) benchmark::DoNotOptimize(move_layer(script(), key, -1));
}
BENCHMARK(BM_MoveLayerFirst)->Unit(benchmark::kMillisecond);

// Later moves re-render only the layer lines of a laid-out script.
void BM_MoveLayerLaidOut(benchmark::State& state) {
    use_shipped_catalog();
    const std::string laid_out = move_layer(script(), layers_for_script(script())[1].key, +1);
    const int key = layers_for_script(laid_out)[LAYERS / 2].key;
    for (auto _ : state) benchmark::DoNotOptimize(move_layer(laid_out, key, +1));
}
BENCHMARK(BM_MoveLayerLaidOut)->Unit(benchmark::kMillisecond);

}  // namespace
