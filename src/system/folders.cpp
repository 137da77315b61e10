#include "system/folders.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <system_error>

#include "core/errors.hpp"

namespace mapstead {

QString resolved_path(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

std::filesystem::path native_path(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

void make_folder(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(native_path(path), error);
    if (error) {
        throw FileError("Could not create the folder " + QDir::toNativeSeparators(path).toStdString() + ": " +
                        error.message());
    }
}

}  // namespace mapstead
