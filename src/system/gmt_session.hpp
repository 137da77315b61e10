#pragma once
// One GMT modern-mode session per run. GMT keeps a session's state in a
// folder named after GMT_SESSION_NAME, so separate child processes that share
// the name draw onto the same figure. "gmt end" removes the folder, but a run
// that fails or is stopped before it never gets there: the run removes it.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace mapstead {

// A name no other run of this or another process uses.
QString new_gmt_session_name();

// The folders GMT may keep the session `name` in: "sessions" under GMT's user
// folder (GMT_USERDIR, else ".gmt" in `home`), and its temporary folder
// (GMT_TMPDIR, else `temp`) for when the user folder cannot be made.
QStringList gmt_session_folders(const QString& name, const QProcessEnvironment& environment,
                                const QString& home, const QString& temp);

class GmtSession {
public:
    GmtSession() = default;
    GmtSession(const GmtSession&) = delete;
    GmtSession& operator=(const GmtSession&) = delete;
    ~GmtSession();

    // Starts a session for a run (ending any earlier one first).
    void begin(const QProcessEnvironment& base_environment);
    // Removes the session's folders; nothing when no session is open.
    void end();

    bool active() const { return !session_name.isEmpty(); }
    const QString& name() const { return session_name; }
    // `environment` with this session's name, or unchanged without a session.
    QProcessEnvironment environment(QProcessEnvironment environment) const;

private:
    QString session_name;
    QStringList folders;
};

}  // namespace mapstead
