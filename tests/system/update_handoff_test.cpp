// The hand-off to the installer: the installation key, the job folder with
// its script and job file, the helper's command line, and every refusal of
// launch_update. The helper process itself only exists on Windows, so the
// tests pass a recording stand-in for the process start.
#include "system/update_handoff.hpp"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/errors.hpp"
#include "support.hpp"
#include "system/running_app.hpp"

using namespace mapstead;
using namespace mapstead::testing;

namespace {

// The same origin goes into setup.origin and into the release URL, so the download address lies
// under the origin the setup is given. The powershell_missing row expects this host to appear in
// its refusal message.
constexpr std::string_view TEST_ORIGIN = "https://updates.example.org";
// One file name serves the cached installer, the release record and the download URL, so all three
// agree unless a row changes one of them.
const std::string NAME = "GMT-Mapstead-Setup-1.6.0.exe";

// Holds what the spawn callback last received, so a test can check the program, the arguments and
// the working folder. The call count shows whether the launch reached the process start at all.
struct Spawned {
    int calls = 0;
    QString program;
    QStringList arguments;
    QString working_folder;
};

// Before each test, builds a full layout in a temporary folder. It holds an installer in cache,
// the application files in app, and a powershell.exe under windows/System32. It also sets up a
// release that matches the installer and a setup that points at these folders. Each refusal row
// then changes a single piece of this layout.
class Handoff : public ::testing::Test {
public:
    void SetUp() override {
        // Starts with "MZ" and adds 5000 filler bytes, so the installer is 5002 bytes long, the
        // size expected in update.json. The refusal rows depend on that length: they alter byte
        // 3000, cut the file to 4000 bytes, or replace the first two bytes.
        installer_content = QByteArray("MZ") + QByteArray(5000, '\x90');
        write_file(temp.path("cache/" + QString::fromStdString(NAME)), installer_content);
        write_file(temp.path("app/GMTMapstead.exe"), "MZ app");
        write_file(temp.path("app/unins000.exe"), "MZ uninstaller");
        write_file(temp.path("windows/System32/WindowsPowerShell/v1.0/powershell.exe"), "MZ shell");
        // The size and the lowercase hex SHA-256 come from the same bytes written to the cache, so
        // the untouched installer passes both checks.
        release = Release{
            "1.6.0", NAME, std::string(TEST_ORIGIN) + "/downloads/" + NAME, installer_content.size(),
            QCryptographicHash::hash(installer_content, QCryptographicHash::Sha256).toHex().toStdString()};
        setup.origin = TEST_ORIGIN;
        // 1.5.0 is older than the release's 1.6.0, so the version check passes; the
        // release_not_newer row makes the two equal.
        setup.application_version = "1.5.0";
        setup.can_self_update = true;
        setup.application_root = temp.path("app");
        setup.cache = temp.path("cache");
        setup.system_root = temp.path("windows");
        // These fixed values appear unchanged as parentPid and parentStarted in the expected job
        // file.
        setup.parent_pid = 4242;
        setup.parent_start_ticks = [] { return std::int64_t{639012345678901234}; };
        // Only records the call and never starts a process, so the job folder can be inspected
        // after the launch returns.
        setup.spawn = [this](const QString& program, const QStringList& arguments, const QString& folder) {
            ++spawned.calls;
            spawned.program = program;
            spawned.arguments = arguments;
            spawned.working_folder = folder;
        };
    }

    QString installer() const { return temp.path("cache/" + QString::fromStdString(NAME)); }

    // Returns the UpdateError text, or "(started)" when launch_update returns normally. A row
    // whose change does not cause a refusal then fails as a string mismatch. Any other exception
    // type still escapes and fails the test.
    std::string refusal(const QString& path) {
        try {
            detail::launch_update(path, release, setup);
        } catch (const UpdateError& e) {
            return e.what();
        }
        return "(started)";
    }

    // Lists the install-* subfolders of the real cache folder, which tells whether a job folder
    // was written before a refusal.
    QStringList job_folders() const {
        return QDir(temp.path("cache")).entryList({"install-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    TempFolder temp;
    QByteArray installer_content;
    Release release;
    detail::HandoffSetup setup;
    Spawned spawned;
};

// The keys are compared with fixed strings, so any change to how the key is computed fails here.
// Spellings of one path that differ only in case give one key, and a different folder name gives a
// different key.
TEST(InstallKey, IgnoresLetterCaseByFullFolding) {
    EXPECT_EQ(detail::install_key("C:\\Program Files\\GMT Mapstead"), "6ec79a79fed368cc2821923b");
    EXPECT_EQ(detail::install_key("C:\\PROGRAM FILES\\GMT MAPSTEAD"), "6ec79a79fed368cc2821923b");
    EXPECT_EQ(detail::install_key("/opt/GMT Mapstead"), "0b8d4eb05bead1e828a4d2cf");
    // Full folding: "ß" and "SS" are the same letters.
    EXPECT_EQ(detail::install_key(QString::fromUtf8("D:\\Karten\\Straße")), "fa38033f937765552455914b");
    EXPECT_EQ(detail::install_key("D:\\KARTEN\\STRASSE"), "fa38033f937765552455914b");
    EXPECT_NE(detail::install_key("C:\\Program Files\\GMT Mapstead 2"), "6ec79a79fed368cc2821923b");
}

// On Windows the body is empty. Elsewhere there is no parent start time to read, and the function
// reports 0.
TEST(ParentStartTicks, AreZeroOutsideWindows) {
#ifndef _WIN32
    EXPECT_EQ(detail::parent_start_ticks(), 0);
#endif
}

// The job folder name must be "install-" followed by exactly 16 lowercase hex characters, and the
// folder must sit directly in the cache folder.
TEST_F(Handoff, WritesTheJobAndStartsTheHelper) {
    const QString job_folder = detail::launch_update(installer(), release, setup);
    EXPECT_TRUE(
        QRegularExpression("^install-[0-9a-f]{16}$").match(QFileInfo(job_folder).fileName()).hasMatch())
        << job_folder.toStdString();
    EXPECT_EQ(QFileInfo(job_folder).absolutePath(), temp.path("cache"));
    EXPECT_EQ(read_file(QDir(job_folder).filePath("install-update.ps1")),
              QByteArray(HELPER_SCRIPT.data(), HELPER_SCRIPT.size()));

    const std::string app = temp.path("app").toStdString();
    const std::string job = job_folder.toStdString();
    // Compact JSON with the keys in this fixed order and forward slashes in paths. Size 5002 is
    // the installer length from SetUp. installLog and resultLog point into the job folder, and
    // application is the executable inside installDir.
    const std::string expected =
        R"({"parentPid":4242,"parentStarted":639012345678901234,"installer":")" + installer().toStdString() +
        R"(","installDir":")" + app + R"(","application":")" + app +
        R"(/GMTMapstead.exe","version":"1.6.0","size":5002,"sha256":")" + release.sha256 +
        R"(","installKey":")" + detail::install_key(temp.path("app")) + R"(","installLog":")" + job +
        R"(/installer.log","resultLog":")" + job + R"(/result.log"})";
    EXPECT_EQ(read_file(QDir(job_folder).filePath("update.json")).toStdString(), expected);
    // Only the script and the job file are written; entryList sorts by name, so this order is
    // alphabetical.
    EXPECT_EQ(QDir(job_folder).entryList(QDir::Files), (QStringList{"install-update.ps1", "update.json"}));

    ASSERT_EQ(spawned.calls, 1);
    EXPECT_EQ(spawned.program, temp.path("windows/System32/WindowsPowerShell/v1.0/powershell.exe"));
    // The script and the job file are both passed by absolute path inside the job folder.
    // PowerShell starts hidden, with no logo, no profile and no prompts.
    EXPECT_EQ(spawned.arguments,
              (QStringList{"-NoLogo", "-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden",
                           "-ExecutionPolicy", "Bypass", "-File", job_folder + "/install-update.ps1",
                           "-JobFile", job_folder + "/update.json"}));
    // The working folder is the cache, not the job folder.
    EXPECT_EQ(spawned.working_folder, temp.path("cache"));
    // The installer and the cache stay as they were.
    EXPECT_EQ(read_file(installer()), installer_content);
}

// Both the cache and the application folder are symbolic links here. The job folder's location and
// every path written to the job file must be the link targets, not the links.
TEST_F(Handoff, ResolvesLinksInEveryPath) {
    ASSERT_TRUE(QFile::link(temp.path("cache"), temp.path("cache-link")));
    ASSERT_TRUE(QFile::link(temp.path("app"), temp.path("app-link")));
    setup.cache = temp.path("cache-link");
    setup.application_root = temp.path("app-link");
    const QString job_folder =
        detail::launch_update(temp.path("cache-link/" + QString::fromStdString(NAME)), release, setup);
    EXPECT_EQ(QFileInfo(job_folder).absolutePath(), temp.path("cache"));
    const std::string job = read_file(QDir(job_folder).filePath("update.json")).toStdString();
    EXPECT_NE(job.find("\"installer\":\"" + installer().toStdString() + "\""), std::string::npos) << job;
    EXPECT_NE(job.find("\"installDir\":\"" + temp.path("app").toStdString() + "\""), std::string::npos)
        << job;
    EXPECT_EQ(spawned.working_folder, temp.path("cache"));
}

// Two launches with identical inputs must get distinct folders. The second launch must also leave
// the first folder in place, so two install-* folders remain.
TEST_F(Handoff, EveryTwoLaunchesGetTheirOwnJobFolder) {
    const QString first = detail::launch_update(installer(), release, setup);
    const QString second = detail::launch_update(installer(), release, setup);
    EXPECT_NE(first, second);
    EXPECT_EQ(job_folders().size(), 2);
}

// One row of the refusal table: the test name, a change applied after SetUp, the exact expected
// message, and whether a job folder should exist when the refusal comes.
struct Refusal {
    const char* name;
    std::function<void(Handoff&)> change;
    std::string message;
    bool job_written;
};

class HandoffRefusal : public Handoff, public ::testing::WithParamInterface<Refusal> {};

// Only the process_start_fails row expects a job folder. Every other refusal must come before
// anything is written to the cache.
TEST_P(HandoffRefusal, StartsNothing) {
    GetParam().change(*this);
    EXPECT_EQ(refusal(installer()), GetParam().message);
    EXPECT_EQ(spawned.calls, 0);
    EXPECT_EQ(job_folders().size(), GetParam().job_written ? 1 : 0);
}

// Each row changes one thing. Cutting the installer to 4000 bytes keeps its "MZ" start but not its
// size. Deleting it yields the same generic message as a failed process start. The last lambda
// turns each row's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Rows, HandoffRefusal,
    ::testing::Values(
        Refusal{"release_not_newer", [](Handoff& h) { h.setup.application_version = "1.6.0"; },
                "This update is not newer than the running application.", false},
        Refusal{"invalid_release", [](Handoff& h) { h.release.sha256 = std::string(64, 'A'); },
                "The update is missing a valid file size or checksum.", false},
        Refusal{"not_the_installed_build", [](Handoff& h) { h.setup.can_self_update = false; },
                "Install GMT Mapstead using its setup wizard to enable in-app updates.", false},
        Refusal{"installer_outside_the_cache",
                [](Handoff& h) {
                    // The installer stays in the old cache, and the new cache is an existing empty
                    // folder. The refusal therefore concerns where the installer lies, not a
                    // missing folder.
                    h.setup.cache = h.temp.path("elsewhere");
                    QDir().mkpath(h.setup.cache);
                },
                "The installer is not in the verified update cache.", false},
        Refusal{"installer_altered_after_the_download",
                [](Handoff& h) {
                    // Byte 3000 lies in the filler, so the size and the "MZ" start stay valid and
                    // only the checksum differs.
                    QByteArray altered = h.installer_content;
                    altered[3000] = 'X';
                    write_file(h.installer(), altered);
                },
                "The update checksum does not match. Please download it again.", false},
        Refusal{"installer_shortened_after_the_download",
                [](Handoff& h) { write_file(h.installer(), h.installer_content.left(4000)); },
                "The update download is incomplete. Please download it again.", false},
        Refusal{"installer_no_longer_an_executable",
                [](Handoff& h) { write_file(h.installer(), "ZZ" + h.installer_content.mid(2)); },
                "The downloaded file is not a Windows installer.", false},
        Refusal{"installer_deleted", [](Handoff& h) { QFile::remove(h.installer()); },
                "Could not start the updater. Your application has not been closed.", false},
        Refusal{"application_missing", [](Handoff& h) { QFile::remove(h.temp.path("app/GMTMapstead.exe")); },
                "The installed application could not be found.", false},
        Refusal{"powershell_missing", [](Handoff& h) { h.setup.system_root = h.temp.path("no-windows"); },
                "Windows PowerShell is unavailable. Download the update from updates.example.org.", false},
        Refusal{"process_start_fails",
                [](Handoff& h) {
                    // The FileError from the process start is reported as an UpdateError with the
                    // generic message. The job folder written just before it remains.
                    h.setup.spawn = [](const QString&, const QStringList&, const QString&) {
                        throw FileError("The system cannot start it.");
                    };
                },
                "Could not start the updater. Your application has not been closed.", true}),
    [](const ::testing::TestParamInfo<Refusal>& test) { return std::string(test.param.name); });

// Uses the public launch_update without the test setup. On a build that is not the installed
// Windows one, the setup-wizard refusal comes even though the installer path does not exist, so it
// takes precedence over the missing-file refusal.
TEST(LaunchUpdate, RefusesOutsideTheInstalledWindowsBuild) {
#ifndef _WIN32
    EXPECT_FALSE(can_self_update());
    EXPECT_FALSE(register_running_app());
    const Release newer{"99.0.0", "GMT-Mapstead-Setup-99.0.0.exe",
                        std::string(ORIGIN) + "/downloads/GMT-Mapstead-Setup-99.0.0.exe", 2,
                        std::string(64, 'a')};
    try {
        launch_update("/nonexistent/GMT-Mapstead-Setup-99.0.0.exe", newer);
        // Reached only if launch_update returned normally.
        ADD_FAILURE() << "launched";
    } catch (const UpdateError& e) {
        EXPECT_STREQ(e.what(), "Install GMT Mapstead using its setup wizard to enable in-app updates.");
    }
#endif
}

}  // namespace
