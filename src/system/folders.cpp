/*
 * Resolves a path to one spelling, even when it does not exist yet, turns it into the native form
 * std::filesystem expects, and creates folders through that form so a failure carries the system's
 * reason.
 */
#include "system/folders.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <system_error>

#include "core/errors.hpp"

namespace mapstead {

QString fully_resolved(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString current = absolute;
    QString rest;
    // Climbs toward the root until an existing ancestor is found, collecting the missing tail in
    // `rest`: with /a/link pointing to /b, /a/link/new/file.txt becomes /b/new/file.txt.
    while (true) {
        const QString canonical = QFileInfo(current).canonicalFilePath();
        if (!canonical.isEmpty()) {
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
        }
        const QFileInfo info(current);
        const QString parent = info.path();
        // At the root nothing along the path exists, so the cleaned absolute path is returned
        // unresolved.
        if (parent == current || info.fileName().isEmpty()) {
            return absolute;
        }
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + rest;
        current = parent;
    }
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
    // A folder that already exists is no error here.
    if (error) {
        throw FileError("Could not create the folder " + QDir::toNativeSeparators(path).toStdString() + ": " +
                        error.message());
    }
}

}  // namespace mapstead
