// The repair of GMT 4 text records: order and count kept, one note per
// repaired record, nothing but text records touched, and a repaired script
// needs no second repair.
#include "core/batch.hpp"
#include "core/compatibility.hpp"
#include "fuzz_support.hpp"

using namespace mapstead;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::LARGEST_INPUT) return -1;
    const Catalog& catalog = fuzz::shipped_catalog();
    std::vector<CommandSpec> commands;
    try {
        commands = parse_batch(fuzz::as_text(data, size), catalog).commands;
    } catch (const BatchParseError&) {
        return 0;
    }
    const std::vector<CommandSpec> before = commands;
    auto [repaired, notes] = normalize_legacy_text(commands);
    FUZZ_CHECK(commands == before);
    FUZZ_CHECK(repaired.size() == commands.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < repaired.size(); ++i) {
        FUZZ_CHECK(repaired[i].module == commands[i].module);
        FUZZ_CHECK(repaired[i].stdout_path == commands[i].stdout_path);
        FUZZ_CHECK(repaired[i].stdin_path == commands[i].stdin_path);
        if (!(repaired[i] == commands[i])) {
            FUZZ_CHECK(commands[i].module == "pstext");
            ++changed;
        }
    }
    FUZZ_CHECK(notes.size() == changed);
    auto [twice, more_notes] = normalize_legacy_text(repaired);
    FUZZ_CHECK(twice == repaired);
    FUZZ_CHECK(more_notes.empty());
    return 0;
}
