// The release check and the verified download against a real HTTPS server on
// loopback, attacked one way per row. Every failing row must end with its
// exact message, the expected number of requests, and nothing left in the
// update cache.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "https_test_server.hpp"
#include "support.hpp"
#include "system/update_check.hpp"
#include "system/update_download.hpp"

using namespace mapstead;
using namespace mapstead::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The network classes want an application object. It is never destroyed:
// at exit Qt's network globals are already gone and its destructor would
// reach for them.
void ensure_application() {
    static int argc = 1;
    static char name[] = "system_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

const std::string NAME = "GMT-Mapstead-Setup-1.6.0.exe";
const QByteArray DOWNLOAD_PATH = QByteArray("/downloads/") + QByteArray::fromStdString(NAME);
const std::string CHECK_FAILED = "Could not check for updates. Check your connection and try again.";
const std::string DOWNLOAD_FAILED =
    "Could not download the update. Check your connection and free disk space, then try again.";
const std::string CANCELLED = "The update download was cancelled.";

QByteArray installer_bytes(qsizetype size, const char* head = "MZ") {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(static_cast<quint32>(size));
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(random.bounded(256));
    bytes.replace(0, std::min<qsizetype>(2, size), QByteArray(head).left(std::min<qsizetype>(2, size)));
    return bytes;
}

std::string sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

ScriptedReply ok(const QByteArray& body) {
    ScriptedReply reply;
    reply.body = body;
    return reply;
}

// One figure line per row, gathered for the issue note.
struct Figure {
    std::string row;
    std::string outcome;
    int requests;
    int connections;
    bool cache_empty;
};
std::vector<Figure>& figures() {
    static std::vector<Figure> all;
    return all;
}

class UpdateAttack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensure_application();
        server = new HttpsTestServer;
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        for (const Figure& f : figures())
            std::cout << "[update-row] " << f.row << " | " << f.outcome << " | requests " << f.requests
                      << " | connections " << f.connections << " | cache empty "
                      << (f.cache_empty ? "yes" : "no") << "\n";
    }

    void SetUp() override { reset(); }

    void reset() {
        server->clear_routes();
        server->set_identity(ServerIdentity::trusted);
        server->reset_counts();
    }

    detail::UpdateSite site(std::chrono::milliseconds timeout = 5000ms) const {
        detail::UpdateSite s;
        s.origin = server->origin().toStdString();
        s.authorities = {test_certificates().authority};
        s.timeout = timeout;
        return s;
    }

    std::string origin() const { return server->origin().toStdString(); }

    json manifest(const std::string& version = "1.6.0", const json& size = 1234,
                  const std::string& digest = std::string(64, 'a'), const std::string& url = "") const {
        return {{"version", version},
                {"ready", true},
                {"files",
                 {{{"kind", "installer"},
                   {"ready", true},
                   {"name", "GMT-Mapstead-Setup-" + version + ".exe"},
                   {"url", url.empty() ? "/downloads/GMT-Mapstead-Setup-" + version + ".exe" : url},
                   {"size", size},
                   {"sha256", digest}}}}};
    }

    Release release_for(const QByteArray& content) const {
        return Release{"1.6.0", NAME, origin() + "/downloads/" + NAME, content.size(), sha256(content)};
    }

    QString cache() const { return temp.path("updates"); }
    QString target() const { return QDir(cache()).filePath(QString::fromStdString(NAME)); }
    QStringList cache_entries() const {
        return QDir(cache()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // Runs the check; returns the error text, "no update" or "release".
    std::string check(std::optional<Release>* result = nullptr, std::chrono::milliseconds timeout = 5000ms) {
        try {
            std::optional<Release> r = detail::check_for_update("1.5.0", site(timeout));
            if (result) *result = r;
            return r ? "release" : "no update";
        } catch (const UpdateError& e) {
            return e.what();
        }
    }

    std::string download(const Release& release, const ProgressReceiver& progress = {},
                         const CancelTest& cancelled = {}, std::chrono::milliseconds timeout = 5000ms,
                         QString* path = nullptr) {
        try {
            const QString p = detail::download_update(release, progress, cancelled, site(timeout), cache());
            if (path) *path = p;
            return "downloaded";
        } catch (const UpdateCancelled& e) {
            return std::string("cancelled: ") + e.what();
        } catch (const UpdateError& e) {
            return e.what();
        }
    }

    // Asserts a failing row's figures and records them.
    void failed_row(const std::string& row, const std::string& outcome, const std::string& expected,
                    int expected_requests) {
        EXPECT_EQ(outcome, expected) << row;
        EXPECT_EQ(server->requests(), expected_requests) << row;
        EXPECT_TRUE(cache_entries().isEmpty()) << row << ": " << cache_entries().join(' ').toStdString();
        figures().push_back(
            {row, outcome, server->requests(), server->connections(), cache_entries().isEmpty()});
    }

    void passed_row(const std::string& row, const std::string& outcome, int expected_requests) {
        EXPECT_EQ(server->requests(), expected_requests) << row;
        figures().push_back(
            {row, outcome, server->requests(), server->connections(), cache_entries().isEmpty()});
    }

    static HttpsTestServer* server;
    TempFolder temp;
};

HttpsTestServer* UpdateAttack::server = nullptr;

// ---- the release check ----

TEST_F(UpdateAttack, CheckFindsANewerReleaseWithTheRequestConventions) {
    server->set_route("/api/release", ok(QByteArray::fromStdString(manifest().dump())));
    std::optional<Release> release;
    EXPECT_EQ(check(&release), "release");
    ASSERT_TRUE(release);
    EXPECT_EQ(*release,
              (Release{"1.6.0", NAME, origin() + "/downloads/" + NAME, 1234, std::string(64, 'a')}));
    const QList<RecordedRequest> log = server->request_log();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/api/release");
    EXPECT_EQ(log[0].headers.value("user-agent"), "GMTMapstead/1.5.0");
    EXPECT_EQ(log[0].headers.value("accept-encoding"), "identity");
    EXPECT_EQ(log[0].headers.value("cache-control"), "no-cache");
    passed_row("check: newer release offered", "release", 1);
}

TEST_F(UpdateAttack, CheckRunsOnAWorkerThread) {
    server->set_route("/api/release", ok(QByteArray::fromStdString(manifest().dump())));
    std::string outcome;
    const detail::UpdateSite s = site();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            outcome = detail::check_for_update("1.5.0", s) ? "release" : "no update";
        } catch (const UpdateError& e) {
            outcome = e.what();
        }
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(20000));
    EXPECT_EQ(outcome, "release");

    // A plain standard thread, without a Qt event loop of its own, works too.
    outcome.clear();
    std::thread plain([&] {
        try {
            outcome = detail::check_for_update("1.5.0", s) ? "release" : "no update";
        } catch (const UpdateError& e) {
            outcome = e.what();
        }
    });
    plain.join();
    EXPECT_EQ(outcome, "release");
    EXPECT_EQ(server->requests(), 2);
}

TEST_F(UpdateAttack, ManifestRows) {
    const std::string invalid_version = "The update has an invalid version number.";
    const std::string size_message = "The update is missing a valid file size or checksum.";
    const std::string origin_message = "The update must come from " + origin() + ".";
    const std::string other_port =
        "https://localhost:" + std::to_string(server->port() == 65535 ? 1 : server->port() + 1);
    const std::string host = origin().substr(std::string("https://").size());

    auto padded = [&](std::size_t total) {
        json m = manifest();
        m["padding"] = "";
        const std::size_t base = m.dump().size();
        m["padding"] = std::string(total - base, ' ');
        return QByteArray::fromStdString(m.dump());
    };
    auto with = [&](const json& m) { return ok(QByteArray::fromStdString(m.dump())); };
    auto status = [](int code) {
        ScriptedReply r;
        r.status = code;
        r.body = "no";
        return r;
    };
    auto redirect = [](const std::string& location) {
        ScriptedReply r;
        r.status = 302;
        r.headers = {{"Location", QByteArray::fromStdString(location)}};
        return r;
    };

    const struct Row {
        std::string name;
        ScriptedReply reply;
        std::string expected;
        int requests;
    } rows[] = {
        {"manifest of exactly 262144 bytes", ok(padded(262144)), "release", 1},
        {"manifest of 262145 bytes", ok(padded(262145)), "The update information is too large.", 1},
        {"version 01.2.3", with(manifest("01.2.3")), invalid_version, 1},
        {"version 1.2", with(manifest("1.2")), invalid_version, 1},
        {"version 1.2.3.4", with(manifest("1.2.3.4")), invalid_version, 1},
        {"version 1.2.1234567", with(manifest("1.2.1234567")), invalid_version, 1},
        {"version with trailing space", with(manifest("1.6.0 ")), invalid_version, 1},
        {"same version", with(manifest("1.5.0")), "no update", 1},
        {"older version", with(manifest("1.4.9")), "no update", 1},
        {"size 0", with(manifest("1.6.0", 0)), size_message, 1},
        {"size 1", with(manifest("1.6.0", 1)), size_message, 1},
        {"size 2^31+1", with(manifest("1.6.0", 2147483649LL)), size_message, 1},
        {"size fractional", with(manifest("1.6.0", 1234.5)), size_message, 1},
        {"size true", with(manifest("1.6.0", true)), size_message, 1},
        {"upper-case digest", with(manifest("1.6.0", 1234, std::string(64, 'A'))), size_message, 1},
        {"url with query", with(manifest("1.6.0", 1234, std::string(64, 'a'), "/downloads/" + NAME + "?v=2")),
         origin_message, 1},
        {"url with fragment",
         with(manifest("1.6.0", 1234, std::string(64, 'a'), "/downloads/" + NAME + "#x")), origin_message, 1},
        {"url with other port",
         with(manifest("1.6.0", 1234, std::string(64, 'a'), other_port + "/downloads/" + NAME)),
         origin_message, 1},
        {"url with other-case host",
         with(manifest("1.6.0", 1234, std::string(64, 'a'),
                       "https://LOCALHOST:" + std::to_string(server->port()) + "/downloads/" + NAME)),
         origin_message, 1},
        {"url with http",
         with(manifest("1.6.0", 1234, std::string(64, 'a'), "http://" + host + "/downloads/" + NAME)),
         origin_message, 1},
        {"redirect to another host",
         redirect("https://127.0.0.1:" + std::to_string(server->port()) + "/api/release"), origin_message, 1},
        {"redirect to other-case host",
         redirect("https://LOCALHOST:" + std::to_string(server->port()) + "/api/mirror"), origin_message, 1},
        {"redirect to another path", redirect("/api/mirror"),
         "The update server returned an unexpected response.", 2},
        {"HTTP 404", status(404), CHECK_FAILED, 1},
        {"HTTP 503", status(503), CHECK_FAILED, 3},
    };
    for (const Row& row : rows) {
        reset();
        server->set_route("/api/release", row.reply);
        server->set_route("/api/mirror", ok(QByteArray::fromStdString(manifest().dump())));
        const std::string outcome = check();
        if (row.expected == "release" || row.expected == "no update") {
            EXPECT_EQ(outcome, row.expected) << row.name;
            passed_row("check: " + row.name, outcome, row.requests);
        } else {
            failed_row("check: " + row.name, outcome, row.expected, row.requests);
        }
    }
}

TEST_F(UpdateAttack, CheckRefusesABadCertificate) {
    server->set_route("/api/release", ok(QByteArray::fromStdString(manifest().dump())));
    for (const auto& [identity, row] :
         {std::pair{ServerIdentity::untrusted, "untrusted certificate"},
          std::pair{ServerIdentity::wrong_host, "wrong host name in certificate"}}) {
        server->reset_counts();
        server->set_identity(identity);
        const std::string outcome = check();
        failed_row(std::string("check: ") + row, outcome, CHECK_FAILED, 0);
        // TLS failures are retried like other connection failures.
        EXPECT_EQ(server->connections(), 3) << row;
    }
}

// ---- the verified download ----

TEST_F(UpdateAttack, DownloadVerifiesAndReportsProgress) {
    const QByteArray content = installer_bytes(2 * CHUNK_SIZE + 4321);
    server->set_route(DOWNLOAD_PATH, ok(content));
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    QString path;
    EXPECT_EQ(download(
                  release_for(content), [&](std::int64_t r, std::int64_t t) { reports.emplace_back(r, t); },
                  {}, 5000ms, &path),
              "downloaded");
    EXPECT_EQ(path, target());
    EXPECT_EQ(read_file(path), content);
    EXPECT_EQ(cache_entries(), QStringList{QString::fromStdString(NAME)});
    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports.front(), std::make_pair(std::int64_t{0}, std::int64_t{content.size()}));
    EXPECT_EQ(reports.back(), std::make_pair(std::int64_t{content.size()}, std::int64_t{content.size()}));
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i].first - reports[i - 1].first, CHUNK_SIZE);
    const QList<RecordedRequest> log = server->request_log();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].headers.value("user-agent"), "GMTMapstead/1.5.0");
    EXPECT_EQ(log[0].headers.value("accept-encoding"), "identity");
    EXPECT_EQ(log[0].headers.value("cache-control"), "no-cache");
    passed_row("download: verified installer", "downloaded", 1);

    // The same release again: used from the cache without any request.
    server->reset_counts();
    reports.clear();
    EXPECT_EQ(
        download(release_for(content), [&](std::int64_t r, std::int64_t t) { reports.emplace_back(r, t); }),
        "downloaded");
    EXPECT_EQ(reports,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{content.size(), content.size()}}));
    passed_row("download: verified installer in the cache", "downloaded", 0);
}

TEST_F(UpdateAttack, DownloadAcceptsTheSmallestInstaller) {
    server->set_route(DOWNLOAD_PATH, ok("MZ"));
    EXPECT_EQ(download(release_for("MZ")), "downloaded");
    EXPECT_EQ(read_file(target()), "MZ");
    passed_row("download: 2-byte installer \"MZ\"", "downloaded", 1);
}

TEST_F(UpdateAttack, DownloadAcceptsAResponseWithoutLength) {
    const QByteArray content = installer_bytes(CHUNK_SIZE + 77);
    ScriptedReply r = ok(content);
    r.announce_length = false;
    server->set_route(DOWNLOAD_PATH, r);
    EXPECT_EQ(download(release_for(content)), "downloaded");
    EXPECT_EQ(read_file(target()), content);
    passed_row("download: response without Content-Length", "downloaded", 1);
}

TEST_F(UpdateAttack, DownloadRows) {
    const QByteArray content = installer_bytes(64 * 1024);
    const Release release = release_for(content);

    auto reply = [&](auto change) {
        ScriptedReply r = ok(content);
        change(r);
        return r;
    };
    const QByteArray not_mz = installer_bytes(64 * 1024, "ZM");
    const struct Row {
        std::string name;
        ScriptedReply reply;
        Release release;
        std::string expected;
        int requests;
    } rows[] = {
        {"HTTP 404", reply([](ScriptedReply& r) { r.status = 404; }), release, DOWNLOAD_FAILED, 1},
        {"HTTP 503", reply([](ScriptedReply& r) { r.status = 503; }), release, DOWNLOAD_FAILED, 3},
        {"server announces a wrong Content-Length", reply([](ScriptedReply& r) {
             r.announced_length = r.body.size() + 10;
             r.body += QByteArray(10, 'x');
         }),
         release, "The update server reported an unexpected file size.", 1},
        {"server sends a Content-Encoding", reply([](ScriptedReply& r) {
             r.headers = {{"Content-Encoding", "gzip"}};
         }),
         release, "The update server returned an unsupported file encoding.", 1},
        {"file without \"MZ\"", ok(not_mz), release_for(not_mz),
         "The downloaded file is not a Windows installer.", 1},
        {"file with another digest", ok(content),
         Release{"1.6.0", NAME, origin() + "/downloads/" + NAME, content.size(), std::string(64, 'e')},
         "The update checksum does not match. Please download it again.", 1},
        {"redirect to another host", reply([&](ScriptedReply& r) {
             r.status = 302;
             r.headers = {
                 {"Location", "https://127.0.0.1:" + QByteArray::number(server->port()) + DOWNLOAD_PATH}};
         }),
         release, "The update must come from " + origin() + ".", 1},
        {"redirect to another path", reply([&](ScriptedReply& r) {
             r.status = 302;
             r.headers = {{"Location", "/downloads/mirror.exe"}};
         }),
         release, "The update server returned an unexpected response.", 2},
    };
    for (const Row& row : rows) {
        reset();
        server->set_route(DOWNLOAD_PATH, row.reply);
        server->set_route("/downloads/mirror.exe", ok(content));
        int reports = 0;
        failed_row("download: " + row.name,
                   download(row.release, [&](std::int64_t, std::int64_t) { ++reports; }), row.expected,
                   row.requests);
        // A wrong length is refused before the first block is read.
        if (row.expected == "The update server reported an unexpected file size.") {
            EXPECT_EQ(reports, 0);
        }
    }
}

TEST_F(UpdateAttack, DownloadStopsAtTheAnnouncedSize) {
    // More than `size` arrives, without a length to warn: refused before the
    // extra bytes are written, and not tried again.
    const QByteArray content = installer_bytes(2 * CHUNK_SIZE + 100);
    ScriptedReply r = ok(content + installer_bytes(CHUNK_SIZE / 2, "xx"));
    r.announce_length = false;
    server->set_route(DOWNLOAD_PATH, r);
    std::int64_t most_written = 0;
    const std::string outcome = download(release_for(content), [&](std::int64_t received, std::int64_t) {
        most_written = std::max(most_written, received);
    });
    EXPECT_LE(most_written, content.size());
    EXPECT_GT(most_written, 0);
    failed_row("download: server sends more than size", outcome,
               "The update download is larger than expected.", 1);
}

TEST_F(UpdateAttack, DownloadRetriesAConnectionClosedEarly) {
    const QByteArray content = installer_bytes(256 * 1024);
    ScriptedReply r = ok(content);
    r.close_after = content.size() / 2;
    server->set_route(DOWNLOAD_PATH, r);
    std::set<QString> partial_files;
    const std::string outcome = download(release_for(content), [&](std::int64_t received, std::int64_t) {
        if (received == 0) {
            for (const QString& name : QDir(cache()).entryList({"*.part"}, QDir::Files | QDir::Hidden))
                partial_files.insert(name);
        }
    });
    EXPECT_EQ(partial_files.size(), 3u);
    for (const QString& name : partial_files)
        EXPECT_TRUE(name.startsWith(QString::fromStdString(NAME) + ".")) << name.toStdString();
    failed_row("download: server closes early", outcome,
               "The update download was interrupted. Please try again.", 3);
}

TEST_F(UpdateAttack, DownloadGivesUpOnAStalledServer) {
    const QByteArray content = installer_bytes(256 * 1024);
    ScriptedReply r = ok(content);
    r.stall_after = 1000;
    server->set_route(DOWNLOAD_PATH, r);
    const auto start = std::chrono::steady_clock::now();
    const std::string outcome = download(release_for(content), {}, {}, 300ms);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Three attempts of one 0.3 s read time-out each and 1.5 s of waits.
    EXPECT_LT(elapsed, 8s);
    failed_row("download: server stalls past the read time-out", outcome, DOWNLOAD_FAILED, 3);
}

TEST_F(UpdateAttack, DownloadEndsAnAttemptThatRunsTooLong) {
    const QByteArray content = installer_bytes(3 * CHUNK_SIZE);
    server->set_route(DOWNLOAD_PATH, ok(content));
    detail::UpdateSite slow = site();
    slow.max_attempt_time = 1ms;  // stands in for the 30 minutes of a real attempt
    std::string outcome;
    try {
        detail::download_update(release_for(content), {}, {}, slow, cache());
        outcome = "downloaded";
    } catch (const UpdateError& e) {
        outcome = e.what();
    }
    failed_row("download: attempt over its time limit", outcome,
               "The update download took too long. Please try again.", 1);
}

TEST_F(UpdateAttack, DownloadRefusesABadCertificate) {
    const QByteArray content = installer_bytes(4096);
    server->set_route(DOWNLOAD_PATH, ok(content));
    for (const auto& [identity, row] :
         {std::pair{ServerIdentity::untrusted, "untrusted certificate"},
          std::pair{ServerIdentity::wrong_host, "wrong host name in certificate"}}) {
        server->reset_counts();
        server->set_identity(identity);
        failed_row(std::string("download: ") + row, download(release_for(content)), DOWNLOAD_FAILED, 0);
        EXPECT_EQ(server->connections(), 3) << row;
    }
}

TEST_F(UpdateAttack, DownloadReplacesABadCachedFile) {
    const QByteArray content = installer_bytes(64 * 1024);
    server->set_route(DOWNLOAD_PATH, ok(content));
    QByteArray other_digest = content;
    other_digest[100] = static_cast<char>(other_digest[100] ^ 1);
    const struct {
        const char* row;
        QByteArray cached;
    } rows[] = {
        {"cached file with wrong length", content.left(1000)},
        {"cached file with wrong first bytes", "ZM" + content.mid(2)},
        {"cached file with wrong digest", other_digest},
    };
    for (const auto& row : rows) {
        server->reset_counts();
        write_file(target(), row.cached);
        EXPECT_EQ(download(release_for(content)), "downloaded") << row.row;
        EXPECT_EQ(read_file(target()), content) << row.row;
        EXPECT_EQ(cache_entries(), QStringList{QString::fromStdString(NAME)}) << row.row;
        passed_row(std::string("download: ") + row.row + " (deleted, fetched again)", "downloaded", 1);
    }
}

TEST_F(UpdateAttack, CancellationDuringARetryWaitEndsPromptly) {
    ScriptedReply unavailable;
    unavailable.status = 503;
    server->set_route(DOWNLOAD_PATH, unavailable);
    std::atomic<bool> cancelled{false};
    std::atomic<std::int64_t> cancelled_at{0};
    std::thread user([&] {
        while (server->requests() < 1) std::this_thread::sleep_for(5ms);
        // Well inside the 0.5 s wait after the first failure.
        std::this_thread::sleep_for(200ms);
        cancelled_at = std::chrono::steady_clock::now().time_since_epoch().count();
        cancelled = true;
    });
    const std::string outcome =
        download(release_for(installer_bytes(4096)), {}, [&] { return cancelled.load(); });
    const auto returned = std::chrono::steady_clock::now().time_since_epoch().count();
    user.join();
    const auto latency = std::chrono::steady_clock::duration(returned - cancelled_at.load());
    EXPECT_LE(latency, 100ms) << std::chrono::duration_cast<std::chrono::milliseconds>(latency).count()
                              << " ms";
    failed_row("download: cancelled during a retry wait", outcome, "cancelled: " + CANCELLED, 1);
    std::cout << "[update-row] cancellation latency "
              << std::chrono::duration_cast<std::chrono::milliseconds>(latency).count() << " ms\n";
}

TEST_F(UpdateAttack, CancellationAfterTheLastBlockLeavesNoFile) {
    const QByteArray content = installer_bytes(3 * CHUNK_SIZE / 2);
    server->set_route(DOWNLOAD_PATH, ok(content));
    bool complete = false;
    int questions_after = 0;
    const std::string outcome = download(
        release_for(content),
        [&](std::int64_t received, std::int64_t total) { complete = received == total; },
        [&] {
            // The loop asks once more before its final read; the next
            // question is the one before verification and the rename.
            return complete && ++questions_after > 1;
        });
    EXPECT_TRUE(complete);
    failed_row("download: cancelled between the last block and the rename", outcome,
               "cancelled: " + CANCELLED, 1);
    EXPECT_FALSE(QFileInfo::exists(target()));
}

TEST_F(UpdateAttack, CancellationBeforeAnythingMakesNoRequest) {
    server->set_route(DOWNLOAD_PATH, ok(installer_bytes(4096)));
    failed_row("download: cancelled before the first attempt",
               download(release_for(installer_bytes(4096)), {}, [] { return true; }),
               "cancelled: " + CANCELLED, 0);
}

TEST_F(UpdateAttack, AnInvalidReleaseIsRefusedBeforeAnyRequest) {
    const QByteArray content = installer_bytes(4096);
    server->set_route(DOWNLOAD_PATH, ok(content));
    Release r = release_for(content);
    r.url = origin() + "/downloads/other.exe";
    failed_row("download: release with another address", download(r),
               "The update installer has an unexpected download address.", 0);
}

}  // namespace
