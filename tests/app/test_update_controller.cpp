// The update controller in the real window, driven headless against the
// loopback HTTPS server: checks, the dialog, the download with its progress
// bar and cancellation, the waiting warnings, and "Update & restart" through
// the close of the window up to the installer hand-off, whose final process
// start is recorded instead of made.
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>

#include "../system/https_test_server.hpp"
#include "app/mapstead.hpp"
#include "app/update_controller.hpp"
#include "recording_dialogs.hpp"
#include "system/engine.hpp"
#include "system/update_handoff.hpp"
#include "test_files.hpp"

using mapstead::CommandSpec;
using mapstead::Mapstead;
using mapstead::Release;
using mapstead::UpdateController;
using mapstead::testing::HttpsTestServer;
using mapstead::testing::read_bytes;
using mapstead::testing::RecordingDialogs;
using mapstead::testing::ScriptedReply;
using mapstead::testing::write_bytes;

namespace {

// Fixture directory given to Engine::discover in init, so each window gets a usable runtime
// without a real GMT installation; waiting_step's fake argument runs against it.
const QString FAKE_BIN = QStringLiteral(MAPSTEAD_FIXTURES "/run_pipeline/gmt4/bin");
// Used by release(), by the download path and as the expected file name of the cached installer;
// manifest("1.6.0") builds this same name, but other versions give a different one.
const std::string NAME = "GMT-Mapstead-Setup-1.6.0.exe";
const QByteArray MANIFEST_PATH = "/api/release";
// Resolves to "/downloads/GMT-Mapstead-Setup-1.6.0.exe", the same path manifest("1.6.0") puts in
// its url, so routes set here answer the controller's download.
const QByteArray DOWNLOAD_PATH = QByteArray("/downloads/") + QByteArray::fromStdString(NAME);
// 3 × 1048576 = 3,145,728 bytes; the stalled downloads send half of this, 1,572,864 bytes, and the
// tests then expect the bar to rest at 33.
const qsizetype INSTALLER_SIZE = 3 * 1048576;

// The three texts below are compared whole against what RecordingDialogs or the dialog's message
// shows, so any change in the controller's wording must be copied here.
const QString WAIT_TEXT =
    QStringLiteral("Wait for your map to finish updating, then choose Update & restart.");
const QString TOOL_TEXT = QStringLiteral(
    "Apply your selected tool with Save & update map, or cancel the tool, before installing the update. Your "
    "selection has been kept.");
const QString READY_AGAIN =
    QStringLiteral("The update is ready. Finish saving your map, then choose Update & restart.");

#ifdef _WIN32
// Saved scripts are compared byte for byte after "\n" is replaced with this, so the expected files
// carry the platform's line endings.
const QByteArray NL = "\r\n";
#else
const QByteArray NL = "\n";
#endif

// The fixed seed 7 gives the same 3 MiB on every run, so size and SHA-256 in release() stay
// stable; the first two bytes are set to "MZ" like the fake app and PowerShell files.
QByteArray installer_bytes() {
    // Left uninitialized because the loop writes every byte before use.
    QByteArray bytes(INSTALLER_SIZE, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random.bounded(256));
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes;
}

// Only the body is set; status, stalling and the rest keep ScriptedReply's defaults, and the
// callers change status or stall_after afterwards.
ScriptedReply reply(const QByteArray& body) {
    ScriptedReply r;
    r.body = body;
    return r;
}

// A psxy run step with the fixture's "--fake=wait" argument; the "run" case waits until its
// process is Running, and cleanup stops it.
CommandSpec waiting_step() {
    CommandSpec spec;
    spec.module = "psxy";
    spec.args = {"--fake=wait"};
    spec.stdout_path = "map.ps";
    return spec;
}

// Filled by setup.launch (calls, installer, release) and by the hand-off's spawn (spawns, program,
// arguments); init resets it to {} before each test.
struct Launched {
    int calls = 0;
    QString installer;
    Release release;
    int spawns = 0;
    QString program;
    QStringList arguments;
};

}  // namespace

// The HTTPS server and installer bytes live for the whole run; the temporary root, dialogs, window
// and Launched record are rebuilt in init and torn down in cleanup.
class UpdateControllerTest : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase and shared by every test function; init clears its routes and
    // counters so no test sees another's requests.
    static HttpsTestServer* server;
    // Set once in initTestCase; release() and manifest() both take size and SHA-256 from it.
    QByteArray installer_content;
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<RecordingDialogs> dialogs;
    std::unique_ptr<Mapstead> window;
    QString project;
    QString script;
    QString cache;
    Launched launched;
    // When true, setup.launch records the call and then throws UpdateError instead of running the
    // hand-off.
    bool launch_fails = false;

    // Dereferences without a check, so it is only called while the window and its controller
    // exist.
    UpdateController& updater() { return *window->update_controller(); }
    // Null until a release is known, which is why the waits test dialog() != nullptr before
    // isVisible().
    mapstead::UpdateDialog* dialog() { return updater().dialog; }

    // The release the controller should build from manifest("1.6.0"): hex SHA-256 and size of
    // installer_content, and a url of the server origin plus DOWNLOAD_PATH. The full test compares
    // launched.release with it.
    Release release() const {
        const QByteArray digest =
            QCryptographicHash::hash(installer_content, QCryptographicHash::Sha256).toHex();
        return Release{"1.6.0", NAME, server->origin().toStdString() + DOWNLOAD_PATH.toStdString(),
                       installer_content.size(), digest.toStdString()};
    }

    // Size and sha256 always come from the 1.6.0 installer; only version, name and url follow the
    // argument. So manifest("1.5.0") announces the running version, which the controller reports
    // as up to date.
    QByteArray manifest(const std::string& version) const {
        const Release r = release();
        nlohmann::json files = nlohmann::json::array();
        files.push_back({{"kind", "installer"},
                         {"ready", true},
                         {"name", "GMT-Mapstead-Setup-" + version + ".exe"},
                         {"url", "/downloads/GMT-Mapstead-Setup-" + version + ".exe"},
                         {"size", r.size},
                         {"sha256", r.sha256}});
        const nlohmann::json body = {{"version", version}, {"ready", true}, {"files", files}};
        return QByteArray::fromStdString(body.dump());
    }

    // Counts logged requests whose path matches exactly, so manifest and installer requests are
    // counted apart.
    int requests_for(const QByteArray& path) const {
        int count = 0;
        for (const auto& request : server->request_log()) count += request.path == path ? 1 : 0;
        return count;
    }

    // Yields "title|text" for each recorded dialog of one kind, in order; tests compare whole
    // lists, so an extra dialog of that kind fails them.
    QStringList shown(const QString& kind) const {
        QStringList texts;
        for (const auto& s : dialogs->shown)
            if (s.kind == kind) texts << s.title + QStringLiteral("|") + s.text;
        return texts;
    }

    // Hidden and system entries are listed too, so a leftover partial download under a dotted name
    // would still make the list non-empty.
    QStringList cache_entries() const {
        return QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // Triggers the first More-menu action with this exact text, as a user would, and fails the
    // test if no such entry exists.
    void trigger_check_for_updates() {
        for (QAction* action : window->widgets().more_menu->actions())
            if (action->text() == QStringLiteral("Check for updates")) return action->trigger();
        QFAIL("no Check for updates entry");
    }

    // The whole hand-off runs for real up to the start of the helper process,
    // which is recorded instead.
    void point_updates_at_the_server() {
        // The canonical path resolves symlinks, so the cache path built from it matches the path
        // the controller reports in launched.installer.
        const QString base = QFileInfo(root->path()).canonicalFilePath();
        cache = QDir(base).filePath(QStringLiteral("cache"));
        // Fake application and PowerShell executables, placed under the folders given to the
        // hand-off as application_root and system_root.
        write_bytes(QDir(base).filePath(QStringLiteral("app/GMTMapstead.exe")), "MZ app");
        write_bytes(
            QDir(base).filePath(QStringLiteral("windows/System32/WindowsPowerShell/v1.0/powershell.exe")),
            "MZ ps");

        mapstead::UpdateSetup& setup = updater().setup;
        // installed = true lets checks run; the not-installed test replaces the whole setup with
        // UpdateSetup::product() to see the other branch.
        setup.installed = true;
        setup.site.origin = server->origin().toStdString();
        // The test authority lets the controller verify the loopback server's certificate.
        setup.site.authorities = {mapstead::testing::test_certificates().authority};
        setup.site.timeout = std::chrono::milliseconds(5000);
        setup.cache = cache;
        // Records each call, throws when launch_fails is set, then runs the real launch_update;
        // only its final process start is swapped for a recorder.
        setup.launch = [this, base](const QString& installer, const Release& r) {
            ++launched.calls;
            launched.installer = installer;
            launched.release = r;
            if (launch_fails) throw mapstead::UpdateError("Could not start the updater.");
            mapstead::detail::HandoffSetup handoff;
            handoff.origin = server->origin().toStdString();
            handoff.can_self_update = true;
            handoff.application_root = QDir(base).filePath(QStringLiteral("app"));
            handoff.cache = cache;
            handoff.system_root = QDir(base).filePath(QStringLiteral("windows"));
            handoff.parent_pid = 4242;
            // The third argument is ignored; spawns counts how many times the hand-off tried to
            // start a program.
            handoff.spawn = [this](const QString& program, const QStringList& arguments, const QString&) {
                ++launched.spawns;
                launched.program = program;
                launched.arguments = arguments;
            };
            // Any exception thrown here reaches the controller like one from the throw above.
            mapstead::detail::launch_update(installer, r, handoff);
        };
    }

    // A release known through a manual check, its dialog open.
    void know_the_release() {
        // Serves a newer version, starts a manual check and waits up to 20 s for the dialog; the
        // checking flag must be cleared by then.
        server->set_route(MANIFEST_PATH, reply(manifest("1.6.0")));
        trigger_check_for_updates();
        QTRY_VERIFY_WITH_TIMEOUT(dialog() != nullptr && dialog()->isVisible(), 20000);
        QVERIFY(!updater().checking);
    }

    void type_in_script(const QString& text) {
        // Moving to the end makes the keystrokes append to whatever the editor already holds.
        window->widgets().live_editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(window->widgets().live_editor, text);
    }

    // The one-line script written to disk in init with NL endings; every backup must equal it byte
    // for byte.
    static const QByteArray SAVED_SCRIPT;

private slots:
    // Built once because both the server and the seeded installer bytes are identical for every
    // test.
    void initTestCase() {
        server = new HttpsTestServer;
        installer_content = installer_bytes();
    }
    void cleanupTestCase() {
        delete server;
        server = nullptr;
    }

    // Each test gets a new temporary root: GMT_MAPSTEAD_DATA and MAPSTEAD_FAKE_LOG point into it,
    // and the saved script is written before the window opens the project.
    void init() {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        const QString data = root->filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
        qputenv("MAPSTEAD_FAKE_LOG", root->filePath(QStringLiteral("fake.log")).toUtf8());
        project = QDir(root->filePath(QStringLiteral("project"))).absolutePath();
        script = QDir(project).filePath(QStringLiteral("map_commands.bat"));
        write_bytes(script, QByteArray(SAVED_SCRIPT).replace("\n", NL));

        // Routes and counters are cleared before the window is built, so no earlier route answers
        // anything this window asks.
        server->clear_routes();
        server->reset_counts();
        launched = {};
        launch_fails = false;
        dialogs = std::make_unique<RecordingDialogs>();
        window = std::make_unique<Mapstead>(project);
        window->show();
        // Waits up to 30 s for the window's own engine search to end, then hands it the fake
        // engine from FAKE_BIN and requires the runtime to be available.
        QVERIFY(QTest::qWaitFor([&] { return !window->engine_search_under_way(); }, 30000));
        window->engine_found(mapstead::Engine::discover(FAKE_BIN));
        QVERIFY2(window->runtime().available, qPrintable(window->runtime().reason));
        // Runs last because it reaches the controller through the window created above.
        point_updates_at_the_server();
    }
    // A map run still going is stopped and given up to 5 s to exit before the controller is shut
    // down.
    void cleanup() {
        if (window && window->run_pipeline().process()) {
            window->stop_run();
            window->run_pipeline().process()->waitForFinished(5000);
        }
        if (window && window->update_controller()) window->update_controller()->shutdown();
        // Workers are never joined; the test waits for them so none outlives
        // the application object.
        QTRY_COMPARE_WITH_TIMEOUT(UpdateController::running_workers(), 0, 30000);
        // The window goes before the recording dialogs, and the temporary root last, once no
        // window or worker still uses its files.
        window.reset();
        dialogs.reset();
        qunsetenv("MAPSTEAD_FAKE_LOG");
        root.reset();
    }

    // ---- checks ---------------------------------------------------------------

    void a_build_that_is_not_installed_only_informs() {
        // Restores the product defaults, undoing point_updates_at_the_server; after that neither
        // the startup timer nor the manual entry may start a worker or send a request.
        updater().setup = mapstead::UpdateSetup::product();
        updater().schedule_startup();
        QVERIFY(!updater().startup_timer->isActive());
        trigger_check_for_updates();
        QCOMPARE(shown(QStringLiteral("information")),
                 QStringList{
                     QStringLiteral("Application updates|Automatic updates are available in the installed "
                                    "Windows application. Get the latest installer at gmt-mapstead.org.")});
        QVERIFY(!updater().checking);
        QCOMPARE(UpdateController::running_workers(), 0);
        QCOMPARE(server->requests(), 0);
    }

    // Status 404 makes the check fail; status 200 with manifest("1.5.0") means nothing newer.
    // Automatic rows expect no information dialog, manual rows expect exactly one.
    void check_outcomes_data() {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        const QString up_to_date = QStringLiteral("Application updates|GMT Mapstead 1.5.0 is up to date.");
        const QString failed = QStringLiteral(
            "Application updates|Couldn’t check for updates. You can keep using GMT Mapstead and try again "
            "later.");
        QTest::newRow("automatic, nothing newer") << false << 200 << QString();
        QTest::newRow("automatic, failed") << false << 404 << QString();
        QTest::newRow("manual, nothing newer") << true << 200 << up_to_date;
        QTest::newRow("manual, failed") << true << 404 << failed;
    }
    void check_outcomes() {
        QFETCH(bool, manual);
        QFETCH(int, status);
        QFETCH(QString, expected);
        ScriptedReply r = reply(manifest("1.5.0"));
        r.status = status;
        server->set_route(MANIFEST_PATH, r);
        if (manual) {
            trigger_check_for_updates();
            // The button text changes as soon as the entry is triggered, before any answer
            // arrives.
            QCOMPARE(updater().button->text(), QStringLiteral("Checking for updates…"));
        } else {
            updater().schedule_startup();
            QVERIFY(updater().startup_timer->isActive());
        }
        // Waits for exactly one manifest request and for checking to end; afterwards the button is
        // hidden and reset, and no release or dialog exists.
        QTRY_VERIFY_WITH_TIMEOUT(server->requests() == 1 && !updater().checking, 20000);
        QCOMPARE(shown(QStringLiteral("information")),
                 expected.isEmpty() ? QStringList() : QStringList{expected});
        QVERIFY(updater().button->isHidden());
        QCOMPARE(updater().button->text(), QStringLiteral("Check for updates"));
        QVERIFY(!updater().release);
        QVERIFY(dialog() == nullptr);
    }

    void a_manual_check_during_an_automatic_one_starts_no_second_worker() {
        // The first answer stalls, so the automatic check is still running
        // when the user asks; its retry then finds the release.
        ScriptedReply stalled = reply(manifest("1.6.0"));
        // Only 10 bytes of the manifest are sent before the reply stalls.
        stalled.stall_after = 10;
        server->set_route(MANIFEST_PATH, stalled);
        // The 700 ms timeout ends the stalled attempt well within the 20 s wait below.
        updater().setup.site.timeout = std::chrono::milliseconds(700);
        updater().check_automatically();
        QTRY_COMPARE_WITH_TIMEOUT(server->requests(), 1, 10000);
        // Saved so the test can show that the manual request joins the running check instead of
        // starting a new generation.
        const int generation = updater().generation();

        trigger_check_for_updates();
        QVERIFY(updater().checking);
        QCOMPARE(UpdateController::running_workers(), 1);
        QCOMPARE(updater().generation(), generation);
        // Swapped in while the first attempt is still stalled, so the retry gets the full
        // manifest.
        server->set_route(MANIFEST_PATH, reply(manifest("1.6.0")));

        // Reported as the manual check it became: the dialog opens.
        QTRY_VERIFY_WITH_TIMEOUT(dialog() != nullptr && dialog()->isVisible(), 20000);
        // Two manifest requests in all: the stalled one and the retry. No information dialog was
        // recorded because a found release opens the update dialog instead.
        QCOMPARE(requests_for(MANIFEST_PATH), 2);
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(dialog()->heading->text(), QStringLiteral("Version 1.6.0 is available"));
        QVERIFY(updater().button->isVisible());
        QCOMPARE(updater().button->text(), QStringLiteral("Update available · 1.6.0"));
        QCOMPARE(updater().button->toolTip(),
                 QStringLiteral("Install the update and restart when you are ready"));

        // With a release known, the same entry opens the dialog again
        // without asking the server.
        dialog()->hide();
        trigger_check_for_updates();
        QVERIFY(dialog()->isVisible());
        QCOMPARE(requests_for(MANIFEST_PATH), 2);
    }

    // ---- download ---------------------------------------------------------------

    void stopping_a_download_cancels_and_hides_data() {
        // Escape on the dialog and the Cancel download button must both take the same path.
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Cancel download") << false;
    }
    void stopping_a_download_cancels_and_hides() {
        QFETCH(bool, escape);
        know_the_release();
        ScriptedReply stalled = reply(installer_content);
        // Half the installer is sent and the rest never comes, so the download stays running until
        // it is cancelled.
        stalled.stall_after = INSTALLER_SIZE / 2;
        server->set_route(DOWNLOAD_PATH, stalled);

        dialog()->install_button->click();
        // The download starts as soon as the install button is clicked; these checks run with no
        // wait in between.
        QVERIFY(updater().downloading);
        QCOMPARE(dialog()->later_button->text(), QStringLiteral("Cancel download"));
        QVERIFY(!dialog()->install_button->isEnabled());
        QCOMPARE(updater().button->text(), QStringLiteral("Downloading update…"));
        QCOMPARE(dialog()->message->text(), QStringLiteral("Downloading the update. You can keep working."));
        // The first block arrived; the rest never comes.
        QTRY_COMPARE_WITH_TIMEOUT(dialog()->bar->value(), 33, 20000);
        QVERIFY(dialog()->bar->isVisible());
        // Kept so the late reports below can be sent with the cancelled download's generation.
        const int download_generation = updater().generation();

        if (escape)
            QTest::keyClick(dialog(), Qt::Key_Escape);
        else
            dialog()->later_button->click();

        QVERIFY(!dialog()->isVisible());
        QVERIFY(!updater().downloading);
        QCOMPARE(dialog()->message->text(), QStringLiteral("Download cancelled. You can update later."));
        QCOMPARE(dialog()->later_button->text(), QStringLiteral("Later"));
        QVERIFY(dialog()->install_button->isEnabled());
        QVERIFY(dialog()->bar->isHidden());
        QCOMPARE(updater().button->text(), QStringLiteral("Update available · 1.6.0"));

        // A report of the cancelled download that arrives late moves nothing.
        updater()._progress(download_generation, INSTALLER_SIZE, INSTALLER_SIZE);
        QCOMPARE(dialog()->bar->value(), 33);
        updater()._downloaded(download_generation, QStringLiteral("/elsewhere/x.exe"), QString());
        QVERIFY(updater().installer.isEmpty());
        QVERIFY(window->isVisible());

        // The worker notices, stops and leaves no partial file behind.
        QTRY_COMPARE_WITH_TIMEOUT(UpdateController::running_workers(), 0, 20000);
        QCOMPARE(cache_entries(), QStringList());
        QCOMPARE(launched.calls, 0);
    }

    void a_failed_download_says_so_and_can_be_tried_again() {
        know_the_release();
        ScriptedReply missing = reply("gone");
        // A 404 on the installer; the controller must report it in the dialog and keep the update
        // available.
        missing.status = 404;
        server->set_route(DOWNLOAD_PATH, missing);
        dialog()->install_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!updater().downloading, 20000);
        QCOMPARE(
            dialog()->message->text(),
            QStringLiteral("The update couldn’t be downloaded or verified. Please try again. Your current "
                           "application is unchanged."));
        QVERIFY(dialog()->install_button->isEnabled());
        QVERIFY(dialog()->bar->isHidden());
        QCOMPARE(updater().button->text(), QStringLiteral("Update available · 1.6.0"));
        QVERIFY(window->isVisible());
        QCOMPARE(launched.calls, 0);

        // Trying again downloads again, and this time it works.
        server->set_route(DOWNLOAD_PATH, reply(installer_content));
        dialog()->install_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
        QCOMPARE(launched.calls, 1);
    }

    // ---- waiting warnings ------------------------------------------------------

    void update_and_restart_waits_for_a_quiet_map_data() {
        // Each row makes the map busy in one way and names the warning the install button must
        // show.
        QTest::addColumn<QString>("busy");
        QTest::addColumn<QString>("warning");
        QTest::newRow("a map run") << QStringLiteral("run") << WAIT_TEXT;
        QTest::newRow("a saved script waiting to be drawn") << QStringLiteral("saved") << WAIT_TEXT;
        QTest::newRow("a staged map tool") << QStringLiteral("tool") << TOOL_TEXT;
    }
    void update_and_restart_waits_for_a_quiet_map() {
        QFETCH(QString, busy);
        QFETCH(QString, warning);
        know_the_release();
        server->set_route(DOWNLOAD_PATH, reply(installer_content));
        if (busy == QStringLiteral("run")) {
            // Starts the fake waiting step and waits for its process to be Running, so the map is
            // mid-run when the install is tried.
            window->prepare_run({waiting_step()}, false);
            QTRY_VERIFY_WITH_TIMEOUT(window->run_pipeline().process() &&
                                         window->run_pipeline().process()->state() == QProcess::Running,
                                     20000);
        } else if (busy == QStringLiteral("saved")) {
            window->set_waiting_live_source(QString::fromUtf8(SAVED_SCRIPT));
        } else {
            window->set_staged_tool(QStringLiteral("frame"));
        }

        // The warning is given right away, before any download starts, which is why no request or
        // worker may be counted.
        dialog()->install_button->click();
        QCOMPARE(shown(QStringLiteral("warning")), QStringList{QStringLiteral("GMT Mapstead|") + warning});
        QVERIFY(!updater().downloading);
        QCOMPARE(UpdateController::running_workers(), 0);
        QCOMPARE(requests_for(DOWNLOAD_PATH), 0);
        QVERIFY(window->isVisible());
        QVERIFY(dialog()->isVisible());
        // A staged tool must survive the refusal; the window's waiting state is cleared at the end
        // so cleanup sees a quiet map.
        if (busy == QStringLiteral("tool")) QCOMPARE(*window->staged_tool(), QStringLiteral("frame"));
        window->set_waiting_live_source(std::nullopt);
        window->set_staged_tool(std::nullopt);
    }

    // ---- closing for the update --------------------------------------------------

    void cancel_at_the_save_question_keeps_the_window_then_save_hands_over() {
        know_the_release();
        server->set_route(DOWNLOAD_PATH, reply(installer_content));
        type_in_script(QStringLiteral("rem typed"));
        const QString typed = window->widgets().live_editor->toPlainText();
        // Cancel is the answer given to the save question that follows the finished download.
        dialogs->answers = {QMessageBox::Cancel};

        dialog()->install_button->click();
        // Waits until the installer is downloaded; the save question comes only after that.
        QTRY_VERIFY_WITH_TIMEOUT(!updater().installer.isEmpty(), 20000);
        QCOMPARE(shown(QStringLiteral("question")),
                 QStringList{
                     QStringLiteral("Save map edits|Save your map script before updating? Your current map "
                                    "preview will be kept.")});
        QVERIFY(window->isVisible());
        QVERIFY(dialog()->isVisible());
        QCOMPARE(dialog()->message->text(), READY_AGAIN);
        // After Cancel nothing is saved, backed up or launched: the editor keeps the typed text
        // and the script on disk is still the saved one.
        QVERIFY(!window->update_waiting());
        QVERIFY(!updater().closed);
        QCOMPARE(window->widgets().live_editor->toPlainText(), typed);
        QCOMPARE(read_bytes(script), QByteArray(SAVED_SCRIPT).replace("\n", NL));
        QCOMPARE(QDir(project).entryList({QStringLiteral("*.before-update-*")}, QDir::Files), QStringList());
        QCOMPARE(launched.calls, 0);
        QCOMPARE(requests_for(DOWNLOAD_PATH), 1);

        // Choosing it again saves, backs up and hands over without a second
        // download.
        dialogs->answers = {QMessageBox::Save};
        dialog()->install_button->click();
        QVERIFY(!window->isVisible());
        QCOMPARE(requests_for(DOWNLOAD_PATH), 1);
        QCOMPARE(launched.calls, 1);
        QCOMPARE(launched.spawns, 1);
        const QStringList backups =
            QDir(project).entryList({QStringLiteral("*.before-update-*")}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        // The backup keeps the script's stem and extension, with ".before-update-" and three digit
        // groups of 8, 6 and 6 inserted.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^map_commands\.before-update-\d{8}-\d{6}-\d{6}\.bat$)"))
                     .match(backups.first())
                     .hasMatch(),
                 qPrintable(backups.first()));
        QCOMPARE(read_bytes(QDir(project).filePath(backups.first())),
                 QByteArray(SAVED_SCRIPT).replace("\n", NL));
        // The new script is the editor text, written with the platform's line endings.
        QCOMPARE(read_bytes(script), typed.toUtf8().replace("\n", NL));
        // Nothing else is left beside the script: no temporary file.
        QCOMPARE(QDir(project).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral(".gmt-mapstead.json"), QStringLiteral("map_commands.bat"),
                              backups.first()}));
        QVERIFY(updater().closed);
    }

    void a_failed_project_save_or_hand_off_keeps_the_window_open_data() {
        // Row one blocks the project settings file, row two makes setup.launch throw; both must
        // leave the window open with the ready message.
        QTest::addColumn<bool>("project_unwritable");
        QTest::addColumn<QString>("warning");
        QTest::newRow("project file") << true
                                      << QStringLiteral(
                                             "Your project settings couldn’t be saved. GMT Mapstead will "
                                             "stay open so you can save your work before updating.");
        QTest::newRow("hand-off") << false
                                  << QStringLiteral(
                                         "The update couldn’t be started. GMT Mapstead will stay open. "
                                         "Please try updating again.");
    }
    void a_failed_project_save_or_hand_off_keeps_the_window_open() {
        QFETCH(bool, project_unwritable);
        QFETCH(QString, warning);
        // A folder where the project file goes cannot be written as a file.
        if (project_unwritable)
            QVERIFY(QDir().mkpath(QDir(project).filePath(QStringLiteral(".gmt-mapstead.json"))));
        // Only the hand-off row makes launch fail, so each row tests exactly one failure.
        launch_fails = !project_unwritable;
        know_the_release();
        server->set_route(DOWNLOAD_PATH, reply(installer_content));
        dialog()->install_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!updater().installer.isEmpty(), 20000);
        QCOMPARE(shown(QStringLiteral("warning")), QStringList{QStringLiteral("GMT Mapstead|") + warning});
        QVERIFY(window->isVisible());
        QCOMPARE(dialog()->message->text(), READY_AGAIN);
        QVERIFY(!updater().closed);
        // With the project file blocked, launch is never called, so the project is saved before
        // the hand-off starts.
        QCOMPARE(launched.calls, project_unwritable ? 0 : 1);
    }

    void closing_during_a_download_cancels_it() {
        know_the_release();
        ScriptedReply stalled = reply(installer_content);
        stalled.stall_after = INSTALLER_SIZE / 2;
        server->set_route(DOWNLOAD_PATH, stalled);
        dialog()->install_button->click();
        // Waits until half the installer has arrived, so the window is closed mid-download.
        QTRY_COMPARE_WITH_TIMEOUT(dialog()->bar->value(), 33, 20000);
        // Closing must succeed and mark the controller closed; its worker must then stop and leave
        // the cache empty.
        QVERIFY(window->close());
        QVERIFY(updater().closed);
        QVERIFY(!dialog()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(UpdateController::running_workers(), 0, 20000);
        QCOMPARE(cache_entries(), QStringList());
        QCOMPARE(launched.calls, 0);
        // Anything later is ignored.
        updater().open_or_check();
        QVERIFY(!dialog()->isVisible());
    }

    // ---- the whole road -------------------------------------------------------

    void check_download_save_and_hand_over() {
        server->set_route(MANIFEST_PATH, reply(manifest("1.6.0")));
        server->set_route(DOWNLOAD_PATH, reply(installer_content));
        type_in_script(QStringLiteral("rem before the update"));
        const QString typed = window->widgets().live_editor->toPlainText();

        trigger_check_for_updates();
        QTRY_VERIFY_WITH_TIMEOUT(dialog() != nullptr && dialog()->isVisible(), 20000);
        QCOMPARE(dialog()->windowTitle(), QStringLiteral("Update GMT Mapstead"));
        // In Qt button text "&&" shows one literal "&", so the visible label is "Update &
        // restart".
        QCOMPARE(dialog()->install_button->text(), QStringLiteral("Update && restart"));

        // Records every value the progress bar takes during the download.
        QSignalSpy bar_values(dialog()->bar, &QProgressBar::valueChanged);
        dialogs->answers = {QMessageBox::Save};
        // A real mouse click on the button rather than click(), running the whole path from check
        // to hand-off.
        QTest::mouseClick(dialog()->install_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30000);

        // The bar moved through the download.
        QList<int> values;
        for (const auto& args : bar_values) values << args.first().toInt();
        // 0, 33 and 100 must each appear; if not, the failure message gives how many values were
        // seen.
        QVERIFY2(values.contains(0) && values.contains(33) && values.contains(100),
                 qPrintable(QString::number(values.size())));

        // The hand-off got the verified installer in the cache and the release.
        QCOMPARE(launched.calls, 1);
        // The installer is placed in the cache under the release's file name, and its bytes must
        // equal what the server sent.
        QCOMPARE(launched.installer, QDir(cache).filePath(QString::fromStdString(NAME)));
        QVERIFY(launched.release == release());
        QCOMPARE(read_bytes(launched.installer), installer_content);
        QCOMPARE(launched.spawns, 1);
        // The recorded spawn shows the hand-off started PowerShell from the fake system root.
        QVERIFY(launched.program.endsWith(QStringLiteral("powershell.exe")));
        QCOMPARE(shown(QStringLiteral("question")).size(), 1);
        QCOMPARE(shown(QStringLiteral("warning")), QStringList());

        // The work was saved first: backup and new script, byte-exact.
        const QStringList backups =
            QDir(project).entryList({QStringLiteral("*.before-update-*.bat")}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        QCOMPARE(read_bytes(QDir(project).filePath(backups.first())),
                 QByteArray(SAVED_SCRIPT).replace("\n", NL));
        QCOMPARE(read_bytes(script), typed.toUtf8().replace("\n", NL));
        // The project settings file was written as a file alongside the backup and the new script.
        QVERIFY(QFileInfo(QDir(project).filePath(QStringLiteral(".gmt-mapstead.json"))).isFile());
        QVERIFY(updater().closed);
    }
};

// Stays null until initTestCase creates the server; cleanupTestCase deletes it and sets it back to
// null.
HttpsTestServer* UpdateControllerTest::server = nullptr;
// Written with "\n" and turned into NL endings wherever it is stored or compared.
const QByteArray UpdateControllerTest::SAVED_SCRIPT = "psbasemap -R0/1/0/1 -JX1 -B1 > map.ps\n";

// QTEST_MAIN supplies main with the QApplication the widgets need; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(UpdateControllerTest)
#include "test_update_controller.moc"
