#include "system/paths.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "core/errors.hpp"
#include "system/folders.hpp"

// Where `cmake --install` puts the resources, relative to the executable's
// folder; the build defines it.
#ifndef MAPSTEAD_RELATIVE_DATA_DIR
#define MAPSTEAD_RELATIVE_DATA_DIR ""
#endif

namespace mapstead {

namespace {

const QString RESOURCE_TREE = QStringLiteral("gmt_mapstead");

QString executable_dir() {
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
#ifdef __linux__
    // Before (or without) a QCoreApplication, as in the plain unit tests.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
#else
    return QDir::currentPath();
#endif
}

// Copies one demo file and keeps its times; QFile::copy already keeps the
// permission bits.
void copy_keeping_times(const QString& source, const QString& target) {
    QFile input(source);
    if (!input.copy(target)) {
        if (QFileInfo(target).exists()) {
            return;  // another start of the program copied it meanwhile; it is never replaced
        }
        throw FileError("Could not copy " + QDir::toNativeSeparators(source).toStdString() + " to " +
                        QDir::toNativeSeparators(target).toStdString() + ": " +
                        input.errorString().toStdString());
    }
    const QFileInfo info(source);
    QFile output(target);
    // The times are set through an open handle; read-only is enough for the
    // owner and works for demo files without write permission.
    if (!output.open(QIODevice::ReadOnly) ||
        !output.setFileTime(info.fileTime(QFileDevice::FileAccessTime), QFileDevice::FileAccessTime) ||
        !output.setFileTime(info.fileTime(QFileDevice::FileModificationTime),
                            QFileDevice::FileModificationTime)) {
        throw FileError("Could not keep the times of " + QDir::toNativeSeparators(target).toStdString() +
                        ": " + output.errorString().toStdString());
    }
    output.close();
    // QFile::copy makes the copy writable for its owner; the demo's own bits
    // are wanted, read-only ones included.
    std::error_code error;
    const auto bits = std::filesystem::status(native_path(source), error).permissions();
    if (!error) {
        std::filesystem::permissions(native_path(target), bits, error);
    }
    if (error) {
        throw FileError("Could not keep the permissions of " +
                        QDir::toNativeSeparators(target).toStdString() + ": " + error.message());
    }
}

// Copies every file of `demo` that is missing in `target`. Only a file's own
// name is tested for a leading point, so files in hidden sub-folders come too.
void copy_missing_files(const QString& demo, const QString& target) {
    const QDir demo_dir(demo);
    QDirIterator it(demo, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        if (it.fileName().startsWith(QLatin1Char('.'))) {
            continue;
        }
        const QString destination = target + QLatin1Char('/') + demo_dir.relativeFilePath(source);
        const QFileInfo existing(destination);
        if (existing.exists() || existing.isSymLink()) {
            continue;  // the user's own copy, possibly edited: never overwritten
        }
        make_folder(existing.absolutePath());
        copy_keeping_times(source, destination);
    }
}

}  // namespace

namespace detail {

AppLocation locate_application(const QString& executable_dir, const QString& data_dir) {
    const QString start = fully_resolved(executable_dir);
    const QDir start_dir(start);
    if (!start_dir.exists(QString::fromLatin1(BUILD_TREE_MARKER))) {
        if (start_dir.exists(RESOURCE_TREE)) {
            return {start, Layout::packaged};
        }
        if (!data_dir.isEmpty() && QDir(start_dir.filePath(data_dir)).exists(RESOURCE_TREE)) {
            return {start, Layout::packaged, fully_resolved(start_dir.filePath(data_dir))};
        }
    }
    QDir dir(start);
    while (true) {
        if (dir.exists(QString::fromLatin1(BUILD_TREE_MARKER))) {
            return {dir.absolutePath(), Layout::development};
        }
        if (!dir.cdUp()) {
            break;
        }
    }
    return {start, Layout::packaged};
}

AppLocation locate_application(const QString& executable_dir) {
    return locate_application(executable_dir, QStringLiteral(MAPSTEAD_RELATIVE_DATA_DIR));
}

AppLocation current_location() { return locate_application(executable_dir()); }

QString user_data_root(const AppLocation& location, const QProcessEnvironment& env, const QString& home) {
    QString root;
    const QString custom = env.value(QStringLiteral("GMT_MAPSTEAD_DATA"));
    if (!custom.isEmpty()) {
        root = custom;
    } else if (location.layout == Layout::packaged) {
        // An empty LOCALAPPDATA counts as unset: it would otherwise put the
        // user's data in whatever the working folder happens to be.
        QString base = env.value(QStringLiteral("LOCALAPPDATA"));
#ifndef _WIN32
        // The desktop's own data folder, when it names one; a relative value
        // is invalid there and ignored.
        if (base.isEmpty() && QDir::isAbsolutePath(env.value(QStringLiteral("XDG_DATA_HOME")))) {
            base = env.value(QStringLiteral("XDG_DATA_HOME"));
        }
#endif
        if (base.isEmpty()) {
            base = QDir(home).filePath(QStringLiteral(".local/share"));
        }
        root = QDir(base).filePath(QStringLiteral("GMT Mapstead"));
    } else {
        root = location.root;
    }
    make_folder(root);
    return root;
}

QString default_project(const QString& resource_root, const QString& user_data_root) {
    const QString projects = QDir(user_data_root).filePath(QStringLiteral("projects"));
    const QDir demos(QDir(resource_root).filePath(QStringLiteral("demo_projects")));
    if (demos.exists()) {
        const auto entries =
            demos.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& demo : entries) {
            const QString target = QDir(projects).filePath(demo.fileName());
            make_folder(target);
            copy_missing_files(demo.absoluteFilePath(), target);
        }
    }
    QString chosen = QDir(projects).filePath(QStringLiteral("Oklahoma Gravity"));
    if (!QFileInfo(chosen).isDir()) {
        chosen = QDir(projects).filePath(QStringLiteral("Getting started"));
    }
    make_folder(chosen);
    return chosen;
}

}  // namespace detail

QString application_root() { return detail::current_location().root; }

QString resource_root() {
    const AppLocation location = detail::current_location();
    return location.resources.isEmpty() ? location.root : location.resources;
}

QString user_data_root() {
    return detail::user_data_root(detail::current_location(), QProcessEnvironment::systemEnvironment(),
                                  QDir::homePath());
}

QString default_project() { return detail::default_project(resource_root(), user_data_root()); }

}  // namespace mapstead
