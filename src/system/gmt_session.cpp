/*
 * Names a GMT modern-mode session, works out the folders where GMT may keep its state, and removes
 * them when the run ends. begin calls end first, so only the newest session's folders are tracked,
 * and the destructor ends any session still open.
 */
#include "system/gmt_session.hpp"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace mapstead {

QString new_gmt_session_name() {
    // The counter separates names made by one process within the same millisecond; the process id
    // separates processes.
    static QAtomicInt counter;
    // Letters and digits only: GMT turns underscores in the name into "#"
    // when it names the folder.
    return QStringLiteral("mapstead%1x%2x%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(counter.fetchAndAddRelaxed(1));
}

QStringList gmt_session_folders(const QString& name, const QProcessEnvironment& environment,
                                const QString& home, const QString& temp) {
    const QString folder = QStringLiteral("gmt_session.") + name;
    QString user = environment.value(QStringLiteral("GMT_USERDIR"));
    if (user.isEmpty()) user = QDir(home).filePath(QStringLiteral(".gmt"));
    QString tmp = environment.value(QStringLiteral("GMT_TMPDIR"));
    if (tmp.isEmpty()) tmp = temp;
    // The folder under "sessions" in the user folder comes first, then the one in the temporary
    // folder.
    return {QDir(user).filePath(QStringLiteral("sessions/") + folder), QDir(tmp).filePath(folder)};
}

GmtSession::~GmtSession() { end(); }

void GmtSession::begin(const QProcessEnvironment& base_environment) {
    end();
    session_name = new_gmt_session_name();
    folders = gmt_session_folders(session_name, base_environment, QDir::homePath(), QDir::tempPath());
}

void GmtSession::end() {
    for (const QString& path : folders) {
        // Only a real folder of exactly our name: never follow a link out.
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) QDir(path).removeRecursively();
    }
    folders.clear();
    session_name.clear();
}

QProcessEnvironment GmtSession::environment(QProcessEnvironment environment) const {
    // Without a session, no GMT_SESSION_NAME is added.
    if (active()) environment.insert(QStringLiteral("GMT_SESSION_NAME"), session_name);
    return environment;
}

}  // namespace mapstead
