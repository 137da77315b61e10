#include "system/gmt_session.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace mapstead;

namespace {

QProcessEnvironment environment_with(std::initializer_list<std::pair<const char*, QString>> values) {
    QProcessEnvironment environment;
    for (const auto& [name, value] : values) environment.insert(QString::fromLatin1(name), value);
    return environment;
}

TEST(GmtSession, FoldersFollowGmtsUserAndTemporaryFolders) {
    EXPECT_EQ(
        gmt_session_folders(QStringLiteral("s1"), {}, QStringLiteral("/home/u"), QStringLiteral("/tmp")),
        (QStringList{QStringLiteral("/home/u/.gmt/sessions/gmt_session.s1"),
                     QStringLiteral("/tmp/gmt_session.s1")}));
    EXPECT_EQ(gmt_session_folders(QStringLiteral("s2"),
                                  environment_with({{"GMT_USERDIR", QStringLiteral("/data/gmt")},
                                                    {"GMT_TMPDIR", QStringLiteral("/scratch")}}),
                                  QStringLiteral("/home/u"), QStringLiteral("/tmp")),
              (QStringList{QStringLiteral("/data/gmt/sessions/gmt_session.s2"),
                           QStringLiteral("/scratch/gmt_session.s2")}));
}

TEST(GmtSession, NamesDifferFromRunToRun) {
    const QString a = new_gmt_session_name();
    const QString b = new_gmt_session_name();
    EXPECT_NE(a, b);
    // GMT puts the name into a folder name and rewrites some characters
    // (underscores become "#"): letters and digits only.
    for (const QChar c : a) EXPECT_TRUE(c.isLetterOrNumber()) << a.toStdString();
}

TEST(GmtSession, EndRemovesOnlyItsOwnSessionFolder) {
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    GmtSession session;
    EXPECT_FALSE(session.active());
    EXPECT_FALSE(session.environment(QProcessEnvironment()).contains(QStringLiteral("GMT_SESSION_NAME")));

    session.begin(environment_with({{"GMT_USERDIR", user.path()}}));
    ASSERT_TRUE(session.active());
    EXPECT_EQ(session.environment(QProcessEnvironment()).value(QStringLiteral("GMT_SESSION_NAME")),
              session.name());
    const QString own = user.filePath(QStringLiteral("sessions/gmt_session.") + session.name());
    const QString other = user.filePath(QStringLiteral("sessions/gmt_session.someone_else"));
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_TRUE(QDir().mkpath(other));
    QFile state(QDir(own).filePath(QStringLiteral("gmt.history")));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.close();

    session.end();
    EXPECT_FALSE(session.active());
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST(GmtSession, TheRealGmtKeepsItsSessionWhereWeLook) {
    const QString gmt = QStandardPaths::findExecutable(QStringLiteral("gmt"));
    if (gmt.isEmpty()) GTEST_SKIP() << "GMT 6 is not installed";
    QTemporaryDir user;
    QTemporaryDir work;
    ASSERT_TRUE(user.isValid() && work.isValid());
    GmtSession session;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GMT_USERDIR"), user.path());
    session.begin(environment);
    QProcess begin;
    begin.setWorkingDirectory(work.path());
    begin.setProcessEnvironment(session.environment(environment));
    begin.start(gmt, {QStringLiteral("begin"), QStringLiteral("left"), QStringLiteral("pdf")});
    ASSERT_TRUE(begin.waitForFinished(60000));
    ASSERT_EQ(begin.exitCode(), 0) << begin.readAllStandardError().toStdString();
    // No "gmt end": the session stays, as after a failed step.
    const QString folder = user.filePath(QStringLiteral("sessions/gmt_session.") + session.name());
    QStringList found;
    for (QDirIterator it(user.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        found << it.next();
    ASSERT_TRUE(QFileInfo(folder).isDir())
        << found.join(' ').toStdString() << " / " << begin.readAllStandardError().toStdString();
    session.end();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

}  // namespace
