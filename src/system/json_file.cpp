#include "system/json_file.hpp"

#include <QFile>
#include <QSaveFile>

#include "core/errors.hpp"

namespace mapstead {

ordered_json read_json(const QString& path, const ordered_json& fallback) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fallback;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return fallback;
    }
    // nlohmann refuses invalid UTF-8 and a byte-order mark is not JSON, which
    // is what a strict UTF-8 JSON read should do.
    const auto parsed = ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false, false);
    if (parsed.is_discarded() || bytes.startsWith("\xEF\xBB\xBF")) {
        return fallback;
    }
    return parsed;
}

std::string format_json(const ordered_json& value) {
    // A word of a script is not always valid UTF-8 (a file name in another
    // encoding), and such a word can reach a record; it is stored with
    // U+FFFD in place of each invalid byte, so saving never fails on it.
    std::string text = value.dump(2, ' ', true, ordered_json::error_handler_t::replace);
#ifdef _WIN32
    std::string native;
    native.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') native += '\r';
        native += c;
    }
    return native;
#else
    return text;
#endif
}

void write_json(const QString& path, const ordered_json& value) {
    const std::string text = format_json(value);
    write_file_atomic(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

void write_file_atomic(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
    if (file.write(bytes) != bytes.size()) {
        const QString message = file.errorString();
        file.cancelWriting();
        throw FileError(QStringLiteral("%1: %2").arg(path, message).toStdString());
    }
    // QSaveFile flushes and syncs before it renames the temporary file.
    if (!file.commit()) {
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
}

}  // namespace mapstead
