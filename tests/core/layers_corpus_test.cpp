// Every move of every layer of real-looking map scripts: a move either keeps
// the map's layers and inputs, or is refused with a layer sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/batch.hpp"
#include "core/layers.hpp"
#include "core/script_document.hpp"
#include "shipped_catalog.hpp"

using mapstead::testing::shipped_catalog;

using namespace mapstead;
namespace fs = std::filesystem;

namespace {

// The demo project's script is added to the corpus only when it exists, so a tree without
// resources still runs the fixture checks; the sample test skips instead.
const fs::path SAMPLE =
    fs::path(MAPSTEAD_RESOURCES) / "demo_projects" / "Oklahoma Gravity" / "gravity_map.bat";

// Binary mode keeps CR LF endings exactly as written, so the layer reader sees the real file; a
// missing file yields an empty string, which the corpus test rejects.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Directory order is unspecified, so fixtures are sorted for stable failure output; the sample,
// when present, always comes last.
std::vector<fs::path> corpus() {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(fs::path(MAPSTEAD_FIXTURES) / "layers")) {
        if (entry.path().extension() == ".bat") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    if (fs::exists(SAMPLE)) paths.push_back(SAMPLE);
    return paths;
}

// Names of files the batch parser says the script needs, turned into comparison keys; a move must
// leave this set equal, so reordering never gains or loses an input.
std::set<std::string> input_keys(const std::string& text) {
    std::set<std::string> keys;
    for (const std::string& name : parse_batch(text, shipped_catalog()).required_files)
        keys.insert(detail::key(name));
    return keys;
}

// Front-to-back labels, used to compare layer order before and after a move.
std::vector<std::string> labels(const std::vector<MapLayer>& layers) {
    std::vector<std::string> out;
    for (const MapLayer& layer : layers) out.push_back(layer.label);
    return out;
}

// Moves every layer both ways and checks what the move promises. Returns the
// number of moves that changed the text.
int check_every_move(const std::string& name, const std::string& text) {
    const std::vector<MapLayer> layers = layers_for_script(text, shipped_catalog());
    const std::set<std::string> inputs = input_keys(text);
    int moved_count = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        for (int direction : {-1, +1}) {
            SCOPED_TRACE(name + ": layer " + std::to_string(i) + " (" + layers[i].label + ") by " +
                         std::to_string(direction));
            const std::string moved = move_layer(text, layers[i].key, direction, shipped_catalog());
            // The front-most layer cannot move up and the back-most cannot move down; for those
            // the text must come back byte for byte.
            const bool at_edge = direction < 0 ? !layers[i].can_move_up : !layers[i].can_move_down;
            if (at_edge) {
                EXPECT_EQ(moved, text);
                continue;
            }
            ++moved_count;
            // Up (-1) trades places with the entry before, down with the one after: moving index 1
            // up swaps it with index 0.
            const std::size_t j = direction < 0 ? i - 1 : i + 1;
            std::vector<std::string> expected = labels(layers);
            std::swap(expected[i], expected[j]);
            const std::vector<MapLayer> again = layers_for_script(moved, shipped_catalog());
            EXPECT_EQ(labels(again), expected);
            EXPECT_EQ(input_keys(moved), inputs);
            // Moving it back restores the order.
            const std::string back = move_layer(moved, again[j].key, -direction, shipped_catalog());
            EXPECT_EQ(labels(layers_for_script(back, shipped_catalog())), labels(layers));
        }
    }
    return moved_count;
}

}  // namespace

TEST(LayersCorpus, EveryMoveOfEveryFixtureKeepsLayersAndInputs) {
    const std::vector<fs::path> paths = corpus();
    // Needs at least four scripts so the walk covers more than a single fixture.
    ASSERT_GE(paths.size(), 4u);
    for (const fs::path& path : paths) {
        const std::string text = read_text(path);
        ASSERT_FALSE(text.empty()) << path;
        const std::vector<MapLayer> layers = layers_for_script(text, shipped_catalog());
        EXPECT_GE(layers.size(), 3u) << path;
        // With n layers the two edge layers move one way each and the n-2 inner ones both ways:
        // 2(n-2)+2 = 2n-2, so 3 layers give 4 changed texts.
        EXPECT_EQ(check_every_move(path.filename().string(), text), 2 * int(layers.size()) - 2) << path;
    }
}

TEST(LayersCorpus, SampleProjectListsItsLayers) {
    if (!fs::exists(SAMPLE)) GTEST_SKIP() << "the sample project is not in this tree: " << SAMPLE;
    const std::vector<MapLayer> layers = layers_for_script(read_text(SAMPLE), shipped_catalog());
    ASSERT_FALSE(layers.empty());
    const std::vector<std::string> names = labels(layers);
    EXPECT_NE(std::find(names.begin(), names.end(), "Title"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Grid colors"), names.end());
}

TEST(LayersCorpus, ARoundOfMovesRaisesOnlyLayerErrors) {
    // A walk of moves, listing again after each, over the fixtures and a few
    // scripts the reader refuses or that break only on rewriting.
    std::vector<std::string> texts;
    for (const fs::path& path : corpus()) texts.push_back(read_text(path));
    texts.push_back(
        "psbasemap -R0/1/0/1 -JX4i -B1 -K > m.ps\necho 1 2 \"a & b\" | pstext -R -J -O >> m.ps\n");
    texts.push_back("psbasemap -R0/1/0/1 -JX4i \"-B+t\"%\"1\" -K > m.ps\npsxy a.xy -R -J -O >> m.ps\n");
    texts.push_back("gmtset A B\npsxy a.xy -R0/1/0/1 -JX1i > m.ps\n");
    texts.push_back("psxy \"a.xy -R0/1/0/1 -JX1i > m.ps\n");
    int refused = 0;
    int done = 0;
    for (std::string text : texts) {
        // At most eight moves per script, each listing the current text afresh.
        for (int step = 0; step < 8; ++step) {
            try {
                const std::vector<MapLayer> layers = layers_for_script(text, shipped_catalog());
                if (layers.empty()) break;
                // Stride 7 over the layer count scatters picks: with three layers steps 0 to 3
                // pick indices 0, 1, 2, 0.
                const MapLayer& layer = layers[(step * 7) % layers.size()];
                // Steps 0, 3 and 6 move down, the rest up; edge moves leave the text unchanged but
                // still count as done.
                text = move_layer(text, layer.key, step % 3 == 0 ? +1 : -1, shipped_catalog());
                ++done;
            } catch (const LayersError&) {
                ++refused;
                break;
            } catch (const std::exception& error) {
                ADD_FAILURE() << "not a layer error: " << error.what() << "\n" << text;
                break;
            }
        }
    }
    EXPECT_GT(done, 0);
    // Four refusals are expected, one for each hand-written script appended above.
    EXPECT_EQ(refused, 4);
}
