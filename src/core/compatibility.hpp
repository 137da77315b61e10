#pragma once
// Repair of GMT 4 text records for GMT 6. GMT 4's pstext reads seven columns
// (x, y, size, angle, font, justification, text); GMT 6 reads x, y and text
// unless -F announces more, so piped legacy rows would print their numbers
// as part of the label. The repair is explicit and reported, one note per
// changed record.
#include <string>
#include <utility>
#include <vector>

#include "core/command.hpp"

namespace mapstead {

// Returns the records in the same order, repaired copies in place of the
// repaired ones, and one note per repaired record. The input is unchanged.
std::pair<std::vector<CommandSpec>, std::vector<std::string>> normalize_legacy_text(
    const std::vector<CommandSpec>& commands);

}  // namespace mapstead
