// A process killed at any moment while it saves leaves every file it was
// replacing either as it was or as the new complete text, never torn or empty.
// A child process writes the map script, the project file and the settings
// in a loop; the test kills it with SIGKILL at random moments and reads what
// is on disk after each kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <random>
#include <thread>

#include "system/json_file.hpp"
#include "system/workspace_files.hpp"

using namespace mapstead;

namespace {

// Large enough that a write takes a while, so many kills land inside one.
QString script_text(long long version) {
    QString text = QStringLiteral("rem version %1\n").arg(version);
    const QString line =
        QStringLiteral("psxy points_%1.xy -R0/10/0/10 -JX6i -Sc0.1i -O -K >> map.ps\n").arg(version);
    while (text.size() < 96 * 1024) text += line;
    return text;
}

ProjectState project_state(const QString& dir, long long version) {
    ProjectState state;
    state.gmt_version = "6.4.0";
    state.engine_family = version % 2 == 0 ? RuntimeFamily::classic : RuntimeFamily::modern;
    state.batch_source = script_text(version).toStdString();
    state.script_path = QDir(dir).filePath(QStringLiteral("map_commands.bat"));
    for (int i = 0; i < 50; ++i) {
        CommandSpec spec{"psxy",      {"-R0/1/0/1", "-JX1", std::to_string(version)}, "", "m.ps", true,
                         std::nullopt};
        state.history.push_back(
            ordered_json{{"time", "2026-01-01 00:00:00"}, {"code", 0}, {"command", spec.to_record()}});
    }
    return state;
}

ordered_json settings_object(long long version) {
    ordered_json settings = ordered_json::object();
    settings["version"] = version;
    settings["padding"] = std::string(64 * 1024, static_cast<char>('a' + version % 26));
    return settings;
}

struct Files {
    QString dir;
    QString script() const { return QDir(dir).filePath(QStringLiteral("map_commands.bat")); }
    QString project() const { return QDir(dir).filePath(QString::fromLatin1(PROJECT_FILE_NAME)); }
    QString settings() const { return QDir(dir).filePath(QString::fromLatin1(SETTINGS_FILE_NAME)); }

    void write(long long version) const {
        write_map_script(script(), script_text(version));
        write_project_file(dir, project_state(dir, version));
        ordered_json settings = settings_object(version);
        write_settings(this->settings(), settings, dir);
    }
};

QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The version a file holds, or -1 when it is not one complete version.
long long script_version(const QString& path) {
    const QByteArray bytes = contents(path);
    const qsizetype end = bytes.indexOf('\n');
    if (!bytes.startsWith("rem version ") || end < 0) return -1;
    bool ok = false;
    const long long version = bytes.mid(12, end - 12).toLongLong(&ok);
    return ok && bytes == script_file_bytes(script_text(version)) ? version : -1;
}

long long project_version(const Files& files) {
    const ordered_json stored = read_json(files.project(), nullptr);
    if (!stored.is_object() || !stored.contains("batch_source") || !stored["batch_source"].is_string())
        return -1;
    const std::string source = stored["batch_source"].get<std::string>();
    if (!source.starts_with("rem version ")) return -1;
    const long long version = std::stoll(source.substr(12));
    return stored == project_document(project_state(files.dir, version), files.dir) ? version : -1;
}

long long settings_version(const Files& files) {
    ordered_json stored = read_json(files.settings(), nullptr);
    if (!stored.is_object() || !stored.contains("version") || !stored["version"].is_number_integer())
        return -1;
    const long long version = stored["version"].get<long long>();
    ordered_json expected = settings_object(version);
    // The folder as write_settings stores it: the text the first write left.
    expected["project"] = stored.value("project", ordered_json());
    return expected["project"].is_string() && !expected["project"].get<std::string>().empty() &&
                   stored == expected
               ? version
               : -1;
}

}  // namespace

TEST(KillSafety, FilesAreOldOrNewAfterSigkillAtRandomMoments) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const Files files{temp.path()};
    files.write(0);
    long long script_seen = 0;
    long long project_seen = 0;
    long long settings_seen = 0;

    std::mt19937 random(20260115);
    std::uniform_int_distribution<int> delay_us(0, 40000);
    constexpr int KILLS = 300;
    int kills_between_files = 0;
    for (int round = 1; round <= KILLS; ++round) {
        // Each round writes its own versions, so an old file is told from a new one.
        const long long base = static_cast<long long>(round) * 1000000;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (long long v = base;; ++v) files.write(v);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const long long script = script_version(files.script());
        const long long project = project_version(files);
        const long long settings = settings_version(files);
        // Either what the file held before this round, or a version this round wrote.
        auto old_or_new = [&](long long now, long long before) { return now == before || now >= base; };
        ASSERT_TRUE(old_or_new(script, script_seen)) << "round " << round << ": map script holds " << script;
        ASSERT_TRUE(old_or_new(project, project_seen))
            << "round " << round << ": project file holds " << project;
        ASSERT_TRUE(old_or_new(settings, settings_seen))
            << "round " << round << ": settings hold " << settings;
        if (script != project || project != settings) ++kills_between_files;
        script_seen = script;
        project_seen = project;
        settings_seen = settings;
    }
    // Some kills did land between the files of one save, not only before or after it.
    EXPECT_GT(kills_between_files, 0);
}
