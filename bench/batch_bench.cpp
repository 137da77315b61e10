// The reader runs on the user-interface thread after every edit, so its cost
// is measured against the least any reader must do: split the same text into
// lines and white-space separated words.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/batch.hpp"
#include "core/catalog.hpp"
#include "core/text.hpp"

namespace {

using namespace mapstead;

// Realistic map script lines: plotting with redirections, piped labels,
// comments, quoted paths, continuation lines and the odd GMT 6 prefix.
std::string generated_script(int lines) {
    static const std::vector<std::string> templates{
        "pscoast -R-100/-94/33/37.5 -JM6i -Ba2f1g1/a1f1WSen -Dh -W0.5p,black -N2/0.5p -K > map.ps",
        "grdimage gravity.grd -R-100/-94/33/37.5 -JM6i -Cgravity.cpt -Ishade.grd -O -K >> map.ps",
        "grdcontour gravity.grd -R-100/-94/33/37.5 -JM6i -C10 -A20+f8p -W0.25p,gray40 -O -K >> map.ps",
        "psxy \"data files/outcrops.txt\" -R-100/-94/33/37.5 -JM6i -Sc0.12i -Gred -W0.5p -O -K >> map.ps",
        "echo -97.5 35.2 12 0 1 6 Oklahoma City | pstext -R-100/-94/33/37.5 -JM6i -O -K >> map.ps",
        "psscale -D3i/-0.4i/4i/0.15ih -Cgravity.cpt -Ba20:\"Bouguer anomaly\":/:mGal: -O -K >> map.ps",
        ":: draw the frame last",
        "rem gravity map of Oklahoma",
        "psbasemap -R-100/-94/33/37.5 -JM6i ^\n    -Ba2f1/a1f1WSen -O >> map.ps",
        "gmt grdgradient gravity.grd -A45 -Nt1 -Gshade.grd",
        "makecpt -Crainbow -T-60/60/10 -Z > gravity.cpt",
        "surface \"data files/stations.xyz\" -R-100/-94/33/37.5 -I0.05 -T0.25 -Ggravity.grd",
    };
    std::mt19937 random(3);
    std::string text;
    int count = 0;
    while (count < lines) {
        const std::string& line = templates[random() % templates.size()];
        text += line;
        text += "\r\n";
        count += line.find('\n') != std::string::npos ? 2 : 1;
    }
    return text;
}

const std::string& script() {
    static const std::string text = generated_script(10000);
    return text;
}

// The shipped catalog when it is there; otherwise a stand-in of the same
// order of size (about 150 entries with options and texts).
const std::filesystem::path& catalog_path() {
    static const std::filesystem::path path = [] {
        const auto shipped = std::filesystem::path(MAPSTEAD_RESOURCES) / "gmt_mapstead" / "catalog.json";
        if (std::filesystem::exists(shipped)) return shipped;
        const auto stand_in = std::filesystem::temp_directory_path() / "mapstead-bench-catalog.json";
        ordered_json commands = ordered_json::array();
        for (const char* name : {"psxy", "pscoast", "pstext", "grdimage", "grdcontour", "psscale",
                                 "psbasemap", "grdgradient", "makecpt", "surface"}) {
            commands.push_back({{"name", name}});
        }
        for (int i = 0; i < 140; ++i) {
            ordered_json options = ordered_json::array();
            for (int j = 0; j < 8; ++j) {
                options.push_back({{"flag", "-" + std::string(1, static_cast<char>('A' + j))},
                                   {"syntax", "-A<value>[+modifier]"},
                                   {"description", "Describes what this option does in a sentence."}});
            }
            commands.push_back({{"name", "module" + std::to_string(i)},
                                {"category", "Grids"},
                                {"title", "One line summary of the module"},
                                {"description", std::string(200, 'd')},
                                {"synopsis", "module grid -Rregion [options]"},
                                {"options", options}});
        }
        std::ofstream(stand_in) << ordered_json{{"commands", commands}}.dump(2);
        return stand_in;
    }();
    return path;
}

void BM_Baseline_SplitLinesAndWords(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::vector<std::string>> lines;
        for (const std::string_view line : text::split_lines(script())) {
            std::vector<std::string> words;
            for (const std::string_view word : text::split_white_space(line)) words.emplace_back(word);
            lines.push_back(std::move(words));
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}
BENCHMARK(BM_Baseline_SplitLinesAndWords)->Unit(benchmark::kMillisecond);

void BM_ParseBatch_WithAllowedModules(benchmark::State& state) {
    const ModuleSet modules = allowed_modules(catalog_path());
    for (auto _ : state) {
        BatchImport result = parse_batch(script(), modules);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}
BENCHMARK(BM_ParseBatch_WithAllowedModules)->Unit(benchmark::kMillisecond);

void BM_ParseBatch_ReadingTheCatalog(benchmark::State& state) {
    for (auto _ : state) {
        BatchImport result = parse_batch(script(), catalog_path());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}
BENCHMARK(BM_ParseBatch_ReadingTheCatalog)->Unit(benchmark::kMillisecond);

void BM_AllowedModules_CatalogRead(benchmark::State& state) {
    state.counters["catalog_bytes"] = static_cast<double>(std::filesystem::file_size(catalog_path()));
    for (auto _ : state) {
        ModuleSet modules = allowed_modules(catalog_path());
        benchmark::DoNotOptimize(modules);
    }
}
BENCHMARK(BM_AllowedModules_CatalogRead)->Unit(benchmark::kMicrosecond);

// A whole map script of everyday size (the sample project's, about twenty
// lines), as one save of the editor reads it: catalog read included.
void BM_ParseBatch_SampleScriptReadingTheCatalog(benchmark::State& state) {
    std::string text;
    {
        std::ifstream in(std::filesystem::path(MAPSTEAD_RESOURCES) / "demo_projects" / "Oklahoma Gravity" /
                             "gravity_map.bat",
                         std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (text.empty()) {
        state.SkipWithError("sample script missing");
        return;
    }
    for (auto _ : state) {
        BatchImport result = parse_batch(text, catalog_path());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ParseBatch_SampleScriptReadingTheCatalog)->Unit(benchmark::kMicrosecond);

// The same script as a save reads it now: with the catalog the window read
// once at start.
void BM_ParseBatch_SampleScriptWithLoadedCatalog(benchmark::State& state) {
    std::string text;
    {
        std::ifstream in(std::filesystem::path(MAPSTEAD_RESOURCES) / "demo_projects" / "Oklahoma Gravity" /
                             "gravity_map.bat",
                         std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (text.empty()) {
        state.SkipWithError("sample script missing");
        return;
    }
    const Catalog catalog = Catalog::load(catalog_path());
    for (auto _ : state) {
        BatchImport result = parse_batch(text, catalog);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ParseBatch_SampleScriptWithLoadedCatalog)->Unit(benchmark::kMicrosecond);

// Loading the catalog once: both readings of the file (the window's entries
// and the reader's modules), as the window does at start.
void BM_Catalog_Load(benchmark::State& state) {
    for (auto _ : state) {
        Catalog catalog = Catalog::load(catalog_path());
        benchmark::DoNotOptimize(catalog);
    }
}
BENCHMARK(BM_Catalog_Load)->Unit(benchmark::kMicrosecond);

// A single line, as the script document re-reads every line of a script.
void BM_ParseBatch_OneLineWithAllowedModules(benchmark::State& state) {
    const ModuleSet modules = allowed_modules(catalog_path());
    const std::string line =
        "psxy \"data files/outcrops.txt\" -R-100/-94/33/37.5 -JM6i -Sc0.12i -Gred -O -K >> map.ps";
    for (auto _ : state) {
        BatchImport result = parse_batch(line, modules);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ParseBatch_OneLineWithAllowedModules)->Unit(benchmark::kMicrosecond);

}  // namespace
