#include "system/script_files.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/errors.hpp"
#include "core/script_export.hpp"
#include "system/json_file.hpp"
#include "system/qt_text.hpp"

namespace mapstead {
namespace {

QByteArray bytes_of(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString export_script(const std::vector<CommandSpec>& commands, const QString& path, bool modern) {
    const QFileInfo target(path);
    // Composed before anything touches the disk: a refused step writes nothing.
    const ExportedScript script = compose_script(commands, target.fileName().toStdString(), modern);

    const QDir folder = target.absoluteDir();
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
        throw FileError(QStringLiteral("%1: Cannot create the folder")
                            .arg(QDir::toNativeSeparators(folder.absolutePath()))
                            .toStdString());
    }
    for (const SideCar& side_car : script.side_cars) {
        // Joined by hand: QDir::filePath would take a name that begins with
        // ":" for a resource path and write somewhere else.
        write_file_atomic(folder.absolutePath() + QLatin1Char('/') + qtext(side_car.name),
                          bytes_of(side_car.content));
    }
    write_file_atomic(target.absoluteFilePath(), bytes_of(script.text));

    if (!script.batch) {
        QFile file(target.absoluteFilePath());
        if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner)) {
            throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
        }
    }
    return path;
}

}  // namespace mapstead
