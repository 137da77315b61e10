#include "system/script_backup.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/errors.hpp"
#include "system/workspace_files.hpp"

namespace mapstead {
namespace {

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw FileError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason).toStdString());
}

// The bytes the ordinary save writes: a script keeps the line break style
// it has on disk.
QByteArray script_bytes(const QString& script, const QString& text) {
    QByteArray line_break = native_line_break();
    QFile existing(script);
    if (existing.open(QIODevice::ReadOnly)) {
        if (const auto decoded = decode_script_bytes(existing.readAll())) {
            if (auto style = script_line_break(*decoded)) line_break = std::move(*style);
        }
    }
    return script_file_bytes(text, line_break);
}

bool sync_to_disk(QFile& file) {
    if (!file.flush()) return false;
#ifdef _WIN32
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

}  // namespace

QString update_backup_path(const QString& script, const QDateTime& when, int microseconds) {
    const QFileInfo info(script);
    const QString suffix = info.suffix();
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') +
                          QStringLiteral("%1").arg(microseconds, 6, 10, QLatin1Char('0'));
    QString name = info.completeBaseName() + QStringLiteral(".before-update-") + stamp;
    if (!suffix.isEmpty()) name += QLatin1Char('.') + suffix;
    return info.dir().filePath(name);
}

QString back_up_script(const QString& script, const QDateTime& when, int microseconds) {
    const QString backup = update_backup_path(script, when, microseconds);
    QFile source(script);
    if (QFileInfo::exists(backup)) fail(backup, QStringLiteral("A file with this name already exists."));
    if (!source.copy(backup)) fail(script, source.errorString());

    // The copy stands for the script as the user last saved it, times
    // included, so a file manager sorts it where the user expects.
    const QFileInfo original(script);
    QFile copy(backup);
    if (!copy.open(QIODevice::ReadWrite) ||
        !copy.setFileTime(original.lastModified(), QFileDevice::FileModificationTime) ||
        !copy.setFileTime(original.lastRead(), QFileDevice::FileAccessTime)) {
        const QString reason = copy.errorString();
        copy.close();
        QFile::remove(backup);
        fail(backup, reason);
    }
    return backup;
}

void replace_script_atomically(const QString& script, const QString& text) {
    const QFileInfo info(script);
    const QByteArray bytes = script_bytes(script, text);

    QTemporaryFile temporary(
        info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".XXXXXX")));
    temporary.setAutoRemove(true);
    if (!temporary.open()) fail(script, temporary.errorString());
    // A temporary file is private to its owner; the script keeps the
    // permissions it had, a new one gets the usual ones.
    const QFileDevice::Permissions permissions = info.exists()
                                                     ? QFile::permissions(script)
                                                     : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (temporary.write(bytes) != bytes.size() || !sync_to_disk(temporary))
        fail(script, temporary.errorString());
    temporary.setPermissions(permissions);
    const QString temporary_path = temporary.fileName();
    temporary.close();

    std::error_code failure;
    std::filesystem::rename(std::filesystem::path(temporary_path.toStdU16String()),
                            std::filesystem::path(script.toStdU16String()), failure);
    if (failure) fail(script, QString::fromLocal8Bit(failure.message()));
    // Renamed: there is nothing left for the temporary object to remove.
    temporary.setAutoRemove(false);
}

}  // namespace mapstead
