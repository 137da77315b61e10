#pragma once
// Text crossing between the core, where it is UTF-8 std::string, and Qt:
// the one set of conversions every unit uses, so none of them guesses an
// encoding of its own.
#include <QString>
#include <exception>
#include <string>
#include <string_view>

#include "core/runtime_family.hpp"

namespace mapstead {

// UTF-8 bytes as a QString; a string literal, a std::string and a
// std::string_view all convert.
inline QString qtext(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A QString as UTF-8 bytes.
inline std::string utf8_text(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The sentence an error carries, for the user.
inline QString message_of(const std::exception& error) { return qtext(error.what()); }

// A runtime family's stored text, "classic" or "modern".
inline QString family_qtext(RuntimeFamily family) { return qtext(family_text(family)); }

}  // namespace mapstead
