/*
 * Brings files into a project folder without ever overwriting one, lists the folder, checks and
 * copies the inputs a script names, and reads script text. copy_file_new is the one place bytes
 * are written; import_into_project and copy_script_inputs both call it and both treat its false
 * return as "name taken". same_file, within and canonical_existing_ancestor compare resolved paths
 * so that links cannot carry a copy outside the script or project folder. Failures become
 * FileError through fail, whose message starts with the native path.
 */
#include "system/project_files.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/errors.hpp"
#include "system/qt_text.hpp"
#include "system/workspace_files.hpp"

namespace mapstead {

namespace {

[[noreturn]] void fail(const QString& path, const QString& message) {
    throw FileError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), message).toStdString());
}

std::filesystem::path fs_path(const QString& path) {
#ifdef _WIN32
    // On Windows the path goes through UTF-16 so non-ASCII names survive; elsewhere toStdString
    // gives UTF-8 bytes.
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(path.toStdString());
#endif
}

bool same_file(const QString& a, const QString& b) {
    std::error_code code;
    // The error_code overload does not throw; any error, such as a path that does not exist,
    // counts as not the same file.
    const bool same = std::filesystem::equivalent(fs_path(a), fs_path(b), code);
    return !code && same;
}

// Whether `path` is `folder` or lies below it; both are canonical paths.
bool within(const QString& folder, const QString& path) {
#ifdef _WIN32
    constexpr Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
#endif
    // An empty folder, as canonicalFilePath gives for a missing one, contains nothing, so every
    // input checked against it is refused.
    if (folder.isEmpty() || path.isEmpty()) return false;
    if (path.compare(folder, sensitivity) == 0) return true;
    // The added separator stops a sibling with a longer name from matching: "/a/proj" does not
    // contain "/a/project/x".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix, sensitivity);
}

// The canonical form of the nearest part of `path` that exists.
QString canonical_existing_ancestor(const QString& path) {
    // Climbs towards the root until a part exists: for /p/new/sub where only /p exists, it returns
    // canonical /p; a root is its own parent, which ends the loop.
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!current.isEmpty()) {
        const QString canonical = QFileInfo(current).canonicalFilePath();
        if (!canonical.isEmpty()) return canonical;
        const QString parent = QFileInfo(current).path();
        if (parent == current) break;
        current = parent;
    }
    return {};
}

bool taken(const QString& path) {
    const QFileInfo info(path);
    // A dangling link still occupies its name.
    return info.exists() || info.isSymLink();
}

}  // namespace

QString numbered_name(const QString& name, int n) {
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    // A point at the start is part of the stem (".profile" has no extension).
    if (point <= 0) return QStringLiteral("%1_%2").arg(name).arg(n);
    return QStringLiteral("%1_%2%3").arg(name.left(point)).arg(n).arg(name.mid(point));
}

QStringList project_file_names(const QString& project_dir) {
    // Hidden is asked for so that files hidden by an attribute (Windows)
    // are listed; only the names beginning with a point are left out.
    const QFileInfoList entries =
        QDir(project_dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList names;
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(QLatin1Char('.'))) continue;
        // isFile follows links, so a link to a file is listed and a dangling link is not.
        if (!entry.isFile()) continue;
        names << entry.fileName();
    }
    // Lower-cased names compare first and the plain names break ties: "Map.ps" sorts before
    // "map.ps" because 'M' precedes 'm'.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int lowered = QString::compare(a.toLower(), b.toLower(), Qt::CaseSensitive);
        return lowered != 0 ? lowered < 0 : a < b;
    });
    return names;
}

QString grouped_digits(long long value) {
    QString digits = QString::number(value < 0 ? -value : value);
    // Same right-to-left insertion as the preview's grouping: 12345 gets one insert at 2, giving
    // "12,345".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

bool copy_file_new(const QString& source, const QString& destination) {
    // Checked first so an existing destination costs no read of the source; the rename below
    // checks again.
    if (taken(destination)) return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) fail(source, in.errorString());
    const QFileInfo source_info(source);
    const QFileInfo target(destination);

    // The hidden name keeps a copy in progress out of the file list; the
    // temporary file removes itself unless it was renamed into place.
    QTemporaryFile out(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                       QStringLiteral(".XXXXXX"));
    if (!out.open()) fail(destination, out.errorString());

    // 1 << 20 is 1,048,576 bytes, so memory stays bounded however large the source is.
    constexpr qint64 CHUNK = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray buffer = in.read(CHUNK);
        // An empty read without an error ends the loop instead of spinning on it.
        if (buffer.isEmpty()) {
            if (in.error() != QFileDevice::NoError) fail(source, in.errorString());
            break;
        }
        if (out.write(buffer) != buffer.size()) fail(destination, out.errorString());
    }
    if (!out.flush()) fail(destination, out.errorString());
    if (!out.setPermissions(source_info.permissions())) fail(destination, out.errorString());
    // Times go last: the writes above would move the modification time.
    const QDateTime accessed = source_info.fileTime(QFileDevice::FileAccessTime);
    const QDateTime modified = source_info.fileTime(QFileDevice::FileModificationTime);
    // A failed access-time set is ignored, but a failed modification-time set fails the copy.
    if (accessed.isValid()) out.setFileTime(accessed, QFileDevice::FileAccessTime);
    if (modified.isValid() && !out.setFileTime(modified, QFileDevice::FileModificationTime)) {
        fail(destination, out.errorString());
    }
#ifndef _WIN32
    // The name must not appear before the bytes are on disk.
    if (::fsync(out.handle()) != 0) fail(destination, QString::fromLocal8Bit(std::strerror(errno)));
#endif
    // The rename does not replace an existing file: a file that appeared
    // under this name meanwhile keeps its contents.
    if (!out.rename(destination)) {
        // QFile::rename returns false when the name exists; that case reports false like the early
        // check, and the temporary file is still removed.
        if (taken(destination)) return false;
        fail(destination, out.errorString());
    }
    // Auto-removal is turned off only after a successful rename; on every throw above, out's
    // destructor deletes the partial file.
    out.setAutoRemove(false);
    return true;
}

ProjectImport import_into_project(const QStringList& paths, const QString& project_dir) {
    ProjectImport result;
    const QDir folder(project_dir);
    for (const QString& path : paths) {
        const QFileInfo source(path);
        // Folders and missing paths get no record, so recorded can be shorter than paths.
        if (!source.isFile()) continue;
        QString name = source.fileName();
        QString destination = folder.absoluteFilePath(name);
        try {
            // Compared first so importing a file that already is in the project does not make a
            // "_1" duplicate of it.
            if (same_file(source.absoluteFilePath(), destination)) {
                result.recorded << name;
                result.already_there << name;
                continue;
            }
            // Tries the name itself, then name_1, name_2 and so on; with data.txt and data_1.txt
            // present the copy becomes data_2.txt, and a name taken during the copy just moves on
            // to the next number.
            for (int n = 1;; ++n) {
                if (!taken(destination) && copy_file_new(source.absoluteFilePath(), destination)) break;
                name = numbered_name(source.fileName(), n);
                destination = folder.absoluteFilePath(name);
            }
        } catch (const FileError& failure) {
            result.failure = qtext(failure.what());
            return result;
        }
        result.recorded << name;
    }
    return result;
}

QString unsafe_input_reason(const std::string& name) {
    const QString text = qtext(name);
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('\\'))) {
        return QStringLiteral("an absolute path is never copied");
    }
    // Any letter followed by a colon counts as a drive, even a relative one such as "C:data.txt".
    if (text.size() >= 2 && text[1] == QLatin1Char(':') && text[0].isLetter()) {
        return QStringLiteral("a path with a drive is never copied");
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Splitting on both separators catches "a/../b" and "a\..\b"; a part like "..." or "..x"
    // passes.
    for (const QString& part : text.split(separators)) {
        if (part == QLatin1String("..")) return QStringLiteral("it lies outside the script's folder");
    }
    return {};
}

ScriptInputs copy_script_inputs(const std::vector<std::string>& required, const QString& script_dir,
                                const QString& project_dir) {
    ScriptInputs result;
    const QDir scripts(script_dir);
    const QDir project(project_dir);
    const QString scripts_canonical = QFileInfo(script_dir).canonicalFilePath();
    const QString project_canonical = QFileInfo(project_dir).canonicalFilePath();
    for (const std::string& name : required) {
        if (name.starts_with('@')) continue;  // GMT's remote data
        const QString text = qtext(name);
        const QString reason = unsafe_input_reason(name);
        if (!reason.isEmpty()) {
            result.refused << QStringLiteral("%1 (%2)").arg(text, reason);
            continue;
        }
        const QString destination = project.absoluteFilePath(text);
        if (taken(destination)) continue;  // the project's own file wins
        const QString origin = scripts.absoluteFilePath(text);
        if (!QFileInfo(origin).isFile()) continue;  // the run names it as missing
        // The origin is resolved through links and must still lie in the script folder; a data.txt
        // linking to a file in another folder is refused.
        if (!within(scripts_canonical, QFileInfo(origin).canonicalFilePath())) {
            result.refused << QStringLiteral("%1 (a link that leads outside the script's folder)").arg(text);
            continue;
        }
        // A linked sub-folder of the project could carry the copy elsewhere.
        if (!within(project_canonical, canonical_existing_ancestor(QFileInfo(destination).absolutePath()))) {
            result.refused
                << QStringLiteral("%1 (its place in the project is a link that leads outside it)").arg(text);
            continue;
        }
        const QString parent = QFileInfo(destination).absolutePath();
        // Names like "data/in.txt" need their sub-folder before copy_file_new writes its temporary
        // file there.
        if (!QDir().mkpath(parent)) fail(parent, QStringLiteral("the folder cannot be created"));
        // A false return, a name that appeared meanwhile, leaves the input neither copied nor
        // refused.
        if (copy_file_new(origin, destination)) result.copied << text;
    }
    return result;
}

QString read_script_text(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(path, file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll can stop short on an error, so the device error flag is checked before decoding.
    if (file.error() != QFileDevice::NoError) fail(path, file.errorString());
    auto text = decode_script_bytes(bytes);
    // decode_script_bytes gives nothing when no encoding fits, and that becomes a FileError naming
    // the file.
    if (!text) {
        fail(path,
             QStringLiteral("the text is neither UTF-16 with a byte-order mark, UTF-8 nor Windows-1252"));
    }
    return editor_line_breaks(*text);
}

}  // namespace mapstead
