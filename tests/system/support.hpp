#pragma once
// Small helpers of the system tests: temporary folders and files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace mapstead::testing {

inline QString fixture(const QString& relative) {
    return QDir(QStringLiteral(MAPSTEAD_FIXTURES)).filePath(relative);
}

// Writes `content`, creating the folders on the way; `executable` sets the
// owner's execute bit, otherwise the file is plain rw-r--r--.
inline QString write_file(const QString& path, const QByteArray& content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.close();
    QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (executable) {
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    }
    file.setPermissions(permissions);
    return path;
}

inline QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// A temporary folder, removed at the end of the test, addressed by its
// canonical path so comparisons with resolved paths hold.
class TempFolder {
public:
    TempFolder() { EXPECT_TRUE(dir_.isValid()); }
    QString path() const { return canonical(dir_.path()); }
    QString path(const QString& relative) const { return QDir(path()).filePath(relative); }

private:
    QTemporaryDir dir_;
};

}  // namespace mapstead::testing
