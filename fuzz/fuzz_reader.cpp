// The map script reader: any text either reads or is refused with the
// reader's own error, the same way every time, and every record it gives can
// be stored in the project file.
#include "core/batch.hpp"
#include "fuzz_support.hpp"

using namespace mapstead;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::LARGEST_INPUT) return -1;
    const Catalog& catalog = fuzz::shipped_catalog();
    const std::string_view script = fuzz::as_text(data, size);
    BatchImport first;
    try {
        first = parse_batch(script, catalog);
    } catch (const BatchParseError& error) {
        const std::string message = error.what();
        FUZZ_CHECK(message.starts_with("Line ") ||
                   message == "The script contains no supported GMT commands.");
        bool refused_again = false;
        try {
            parse_batch(script, catalog);
        } catch (const BatchParseError& again) {
            refused_again = message == again.what();
        }
        FUZZ_CHECK(refused_again);
        return 0;
    }
    const BatchImport second = parse_batch(script, catalog);
    FUZZ_CHECK(first.commands == second.commands);
    FUZZ_CHECK(first.warnings == second.warnings);
    FUZZ_CHECK(first.required_files == second.required_files);
    FUZZ_CHECK(first.suggested_engine == second.suggested_engine);
    FUZZ_CHECK(family_from_text(family_text(first.suggested_engine)) == first.suggested_engine);
    FUZZ_CHECK(!first.commands.empty());
    for (const CommandSpec& spec : first.commands) {
        // What the project file stores, written the way it writes it.
        const std::string stored =
            spec.to_record().dump(2, ' ', true, ordered_json::error_handler_t::replace);
        FUZZ_CHECK(!stored.empty());
        FUZZ_CHECK(CommandSpec::from_record(spec.to_record()) == spec);
    }
    for (const std::string& warning : first.warnings) FUZZ_CHECK(warning.starts_with("Line "));
    return 0;
}
