#pragma once
// The two GMT runtime families. The code compares the enum; the settings
// file, the project file and the check report keep the texts "classic"
// (GMT 4) and "modern" (GMT 5/6), converted here and nowhere else.
#include <iosfwd>
#include <string_view>

namespace mapstead {

enum class RuntimeFamily { classic, modern };

// "classic" or "modern".
std::string_view family_text(RuntimeFamily family);

// The family a stored text names: "modern" is GMT 5/6, and any other text,
// unknown or empty, is GMT 4, the runtime the program falls back to.
RuntimeFamily family_from_text(std::string_view text);

// The stored text, for test and log messages.
std::ostream& operator<<(std::ostream& out, RuntimeFamily family);

}  // namespace mapstead
