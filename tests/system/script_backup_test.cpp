// The backup of the map script before an update and the atomic replacement
// of the script with the editor's text, on real files.
#include "system/script_backup.hpp"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/errors.hpp"
#include "support.hpp"

using namespace mapstead;
using namespace mapstead::testing;

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

const QDateTime WHEN(QDate(2026, 1, 2), QTime(3, 4, 5));

}  // namespace

TEST(UpdateBackupPath, NamesTheScriptTimeStampAndExtension) {
    struct Case {
        QString script;
        int micros;
        QString expected;
    };
    const Case cases[] = {
        {"/p/map_commands.bat", 7, "/p/map_commands.before-update-20260102-030405-000007.bat"},
        {"/p/map_commands.bat", 999999, "/p/map_commands.before-update-20260102-030405-999999.bat"},
        {"/p/my.map.cmd", 120000, "/p/my.map.before-update-20260102-030405-120000.cmd"},
        {"/p/script", 0, "/p/script.before-update-20260102-030405-000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update_backup_path(c.script, WHEN, c.micros), c.expected) << c.script.toStdString();
}

TEST(BackUpScript, CopiesTheBytesAndTheModificationTime) {
    TempFolder temp;
    const QString script = write_file(temp.path("map_commands.bat"), "psbasemap -R0/1/0/1\r\nrem Größe\r\n");
    const QDateTime old_time(QDate(2025, 5, 6), QTime(7, 8, 9, 250));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old_time, QFileDevice::FileModificationTime));
    }
    const QString backup = back_up_script(script, WHEN, 42);
    EXPECT_EQ(backup, temp.path("map_commands.before-update-20260102-030405-000042.bat"));
    EXPECT_EQ(read_file(backup), read_file(script));
    EXPECT_EQ(QFileInfo(backup).lastModified(), old_time);

    // The same stamp again never replaces the first backup.
    write_file(script, "changed\r\n");
    EXPECT_THROW(back_up_script(script, WHEN, 42), FileError);
    EXPECT_EQ(read_file(backup), QByteArray("psbasemap -R0/1/0/1\r\nrem Größe\r\n"));
}

TEST(BackUpScript, AMissingScriptIsAFileError) {
    TempFolder temp;
    EXPECT_THROW(back_up_script(temp.path("gone.bat"), WHEN, 1), FileError);
    EXPECT_TRUE(entries(temp.path()).isEmpty());
}

TEST(ReplaceScriptAtomically, WritesTheTextInTheScriptsLineBreaksAndLeavesNoTemporaryFile) {
    struct Case {
        QByteArray on_disk;
        QString text;
        QByteArray expected;
    };
#ifdef _WIN32
    const QByteArray native = "\r\n";
#else
    const QByteArray native = "\n";
#endif
    const Case cases[] = {
        {"a\r\nb\r\n", QStringLiteral("x\ny Größe\n"),
         "x\r\ny Gr\xc3\xb6\xc3\x9f"
         "e\r\n"},
        {"a\nb\n", QStringLiteral("x\ny\n"), "x\ny\n"},
        {"no break", QStringLiteral("x\ny"), "x" + native + "y"},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const QString script = write_file(temp.path("map_commands.bat"), c.on_disk);
        QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
        const QFileDevice::Permissions before = QFile::permissions(script);
        replace_script_atomically(script, c.text);
        EXPECT_EQ(read_file(script), c.expected);
        EXPECT_EQ(entries(temp.path()), QStringList{"map_commands.bat"});
        EXPECT_EQ(QFile::permissions(script), before);
    }
}

TEST(ReplaceScriptAtomically, AScriptThatDoesNotExistYetIsCreated) {
    TempFolder temp;
    replace_script_atomically(temp.path("new.bat"), QStringLiteral("gmtset\n"));
    EXPECT_TRUE(read_file(temp.path("new.bat")).startsWith("gmtset"));
    EXPECT_EQ(entries(temp.path()), QStringList{"new.bat"});
}

TEST(ReplaceScriptAtomically, AFailedRenameKeepsTheScriptAndRemovesTheTemporaryFile) {
    TempFolder temp;
    // A folder where the script should be: the rename over it fails.
    QDir().mkpath(temp.path("map_commands.bat"));
    write_file(temp.path("map_commands.bat/inside"), "x");
    EXPECT_THROW(replace_script_atomically(temp.path("map_commands.bat"), QStringLiteral("new\n")),
                 FileError);
    EXPECT_TRUE(QFileInfo(temp.path("map_commands.bat")).isDir());
    EXPECT_TRUE(entries(temp.path()).isEmpty());
}

TEST(ReplaceScriptAtomically, AMissingFolderIsAFileError) {
    TempFolder temp;
    EXPECT_THROW(replace_script_atomically(temp.path("gone/map_commands.bat"), QStringLiteral("x\n")),
                 FileError);
    EXPECT_FALSE(QFileInfo::exists(temp.path("gone")));
}
