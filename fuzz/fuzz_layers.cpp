// Map layers: the listing either works or refuses with a layer error; every
// possible move keeps the layers (same labels, one swapped pair), keeps every
// line that is not a command as the user wrote it, and its reverse gives the
// original order back, and the script suggests the same runtime. Moving
// there again after the reverse gives the same text: a move adds nothing of
// its own.
#include <algorithm>
#include <utility>

#include "core/batch.hpp"
#include "core/layers.hpp"
#include "core/script_document.hpp"
#include "core/text.hpp"
#include "fuzz_support.hpp"

using namespace mapstead;

namespace {

std::vector<std::string> labels(const std::vector<MapLayer>& layers) {
    std::vector<std::string> out;
    for (const MapLayer& layer : layers) out.push_back(layer.label);
    return out;
}

// The lines without a command, page markers left out, each without its line
// break, sorted: a move reorders blocks and writes markers, nothing else.
std::vector<std::string> other_lines(std::string_view script, const Catalog& catalog) {
    std::vector<std::string> out;
    for (const detail::Line& line : detail::document(script, catalog).lines) {
        if (line.spec) continue;
        std::string_view stripped = text::strip(line.raw);
        if (stripped == detail::START || stripped == detail::END) continue;
        std::string content;
        for (std::string_view physical : text::split_lines(line.raw)) {
            content.append(text::rstrip(physical));
            content.push_back('\n');
        }
        // assign() rather than = "\n": GCC 12 takes the literal for an
        // overlapping copy here (a false -Wrestrict) and warnings are errors.
        if (line.raw.empty() || content.empty()) content.assign(1, '\n');
        out.push_back(std::move(content));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::LARGEST_INPUT) return -1;
    const Catalog& catalog = fuzz::shipped_catalog();
    const std::string script(fuzz::as_text(data, size));
    std::vector<MapLayer> layers;
    try {
        layers = layers_for_script(script, catalog);
    } catch (const LayersError&) {
        return 0;
    }
    FUZZ_CHECK(layers == layers_for_script(script, catalog));
    const RuntimeFamily runtime = parse_batch(script, catalog).suggested_engine;
    const std::vector<std::string> names = labels(layers);
    const std::vector<std::string> others = other_lines(script, catalog);
    for (std::size_t index = 0; index < layers.size(); ++index) {
        for (int direction : {-1, +1}) {
            const std::string moved = move_layer(script, layers[index].key, direction, catalog);
            const std::ptrdiff_t target = static_cast<std::ptrdiff_t>(index) + direction;
            if (target < 0 || target >= static_cast<std::ptrdiff_t>(layers.size())) {
                FUZZ_CHECK(moved == script);
                continue;
            }
            const auto to = static_cast<std::size_t>(target);
            std::vector<std::string> expected = names;
            std::swap(expected[index], expected[to]);
            const std::vector<MapLayer> after = layers_for_script(moved, catalog);
            FUZZ_CHECK(labels(after) == expected);
            FUZZ_CHECK(other_lines(moved, catalog) == others);
            FUZZ_CHECK(parse_batch(moved, catalog).suggested_engine == runtime);

            const std::string back = move_layer(moved, after[to].key, -direction, catalog);
            const std::vector<MapLayer> restored = layers_for_script(back, catalog);
            FUZZ_CHECK(labels(restored) == names);
            FUZZ_CHECK(other_lines(back, catalog) == others);

            const std::string again = move_layer(back, restored[index].key, direction, catalog);
            FUZZ_CHECK(again == moved);
        }
    }
    return 0;
}
