// The document model of map editing: it splits a script into lines that
// join back to the exact bytes, agrees with the reader on every record, and
// a rendered line reads back to the record, the "gmt" call and the suggested
// runtime it came from.
#include "core/batch.hpp"
#include "core/script_document.hpp"
#include "fuzz_support.hpp"

using namespace mapstead;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::LARGEST_INPUT) return -1;
    const Catalog& catalog = fuzz::shipped_catalog();
    const std::string_view script = fuzz::as_text(data, size);
    detail::ReadDocument read;
    try {
        read = detail::document(script, catalog);
    } catch (const ToolApplicationError&) {
        bool reader_refuses = false;
        try {
            parse_batch(script, catalog);
        } catch (const BatchParseError&) {
            reader_refuses = true;
        }
        FUZZ_CHECK(reader_refuses);
        return 0;
    }
    FUZZ_CHECK(detail::join(read.lines) == script);
    FUZZ_CHECK(detail::commands(read.lines) == read.batch.commands);

    const ModuleSet& modules = catalog.modules();
    const std::string newline = detail::document_newline(script);
    for (const detail::Line& line : read.lines) {
        if (!line.spec) continue;
        std::string rendered;
        try {
            rendered = detail::render(*line.spec, line.modern, newline);
        } catch (const ToolApplicationError&) {
            continue;  // a word the writer refuses stays as the user wrote it
        }
        detail::ReadDocument again = detail::document(rendered, modules);
        FUZZ_CHECK(again.lines.size() == 1);
        FUZZ_CHECK(again.lines.front().spec.has_value());
        FUZZ_CHECK(*again.lines.front().spec == *line.spec);
        FUZZ_CHECK(again.lines.front().modern == line.modern);
        // The line suggests the same runtime once rewritten.
        FUZZ_CHECK(parse_batch(rendered, modules).suggested_engine ==
                   parse_batch(line.raw, modules).suggested_engine);
        // An unchanged record leaves the written line as it was.
        detail::Line copy = line;
        detail::replace_line(copy, *line.spec, newline);
        FUZZ_CHECK(copy.raw == line.raw);
    }
    return 0;
}
