#include "system/sample_project.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/errors.hpp"
#include "system/folders.hpp"
#include "system/project_files.hpp"

namespace mapstead {

bool holds_sample(const QString& folder) {
    return QFileInfo(QDir(folder).filePath(QString::fromLatin1(SAMPLE_MARKER))).isFile();
}

QString find_shipped_sample(const QString& application_dir) {
    const QDir root(application_dir);
    for (const char* parent : {"demo_projects", "projects"}) {
        const QString candidate = root.filePath(QString::fromLatin1(parent) + QLatin1Char('/') +
                                                QString::fromLatin1(SAMPLE_PROJECT_NAME));
        if (holds_sample(candidate)) return candidate;
    }
    return {};
}

bool hidden_sample_path(const QString& relative) {
    const QStringList parts =
        QDir::fromNativeSeparators(relative).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString& part) { return part.startsWith(QLatin1Char('.')); });
}

QStringList copy_missing_sample_files(const QString& sample, const QString& target) {
    const QDir sample_dir(sample);
    QStringList relatives;
    // Hidden entries are listed too so that the rule above, not the
    // platform's idea of "hidden", decides what stays behind.
    QDirIterator it(sample, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QFileInfo info(source);
        // Regular files only: a link in the sample is not the sample's data.
        if (info.isSymLink() || !info.isFile()) continue;
        const QString relative = sample_dir.relativeFilePath(source);
        if (hidden_sample_path(relative)) continue;
        relatives << relative;
    }
    relatives.sort();

    QStringList copied;
    const QDir target_dir(target);
    for (const QString& relative : relatives) {
        const QString destination = target_dir.filePath(relative);
        const QFileInfo existing(destination);
        // The user's file, possibly edited, or anything else in its place.
        if (existing.exists() || existing.isSymLink()) continue;
        make_folder(existing.absolutePath());
        if (copy_file_new(sample_dir.filePath(relative), destination)) copied << relative;
    }
    return copied;
}

QStringList prepare_sample_project(const QString& application_dir, const QString& target) {
    const QString shipped = find_shipped_sample(application_dir);
    if (shipped.isEmpty() && !holds_sample(target)) {
        throw FileError("The bundled Oklahoma Gravity sample could not be found.");
    }
    make_folder(target);
    if (shipped.isEmpty() || fully_resolved(shipped) == fully_resolved(target)) return {};
    return copy_missing_sample_files(shipped, target);
}

}  // namespace mapstead
