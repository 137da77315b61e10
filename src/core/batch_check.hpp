#pragma once
// A quick yes or no from the map script reader, for an editor that checks
// every line as it is shown.
#include <string_view>

#include "core/batch.hpp"

namespace mapstead {

// Reads the lines of `text` the way parse_batch does, one command at a time,
// and throws the same "Line {line}: " refusal for the first line the reader
// refuses. Nothing else is checked or built: no commands at all is no
// refusal here, and the files the script needs are not worked out.
// `lower_case_modules` must hold lower-case names.
void check_batch_lines(std::string_view text, const ModuleSet& lower_case_modules);

}  // namespace mapstead
