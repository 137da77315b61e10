/*
 * Maps RuntimeFamily to and from its stored text.
 */
#include "core/runtime_family.hpp"

#include <ostream>

namespace mapstead {

namespace {
constexpr std::string_view CLASSIC = "classic";
constexpr std::string_view MODERN = "modern";
}  // namespace

std::string_view family_text(RuntimeFamily family) {
    return family == RuntimeFamily::modern ? MODERN : CLASSIC;
}

RuntimeFamily family_from_text(std::string_view text) {
    // The comparison is exact, so "Modern" or " modern" reads as classic.
    return text == MODERN ? RuntimeFamily::modern : RuntimeFamily::classic;
}

std::ostream& operator<<(std::ostream& out, RuntimeFamily family) { return out << family_text(family); }

}  // namespace mapstead
