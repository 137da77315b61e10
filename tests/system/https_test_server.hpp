#pragma once
// A small HTTPS server on loopback for the update tests, with certificates
// made at test time by a certificate authority that exists only for the
// test run. Each route answers with a scripted reply, including the broken
// ones an update must survive: bodies cut short, stalled, too long, with
// a wrong length or an encoding. The server runs on its own thread, so the
// update logic under test can block the test's thread as it blocks a worker.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>

class QTcpServer;

namespace mapstead::testing {

// The test authority and the server certificates it signs, plus one that
// no trusted authority signed.
struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate localhost;    // signed by the authority for localhost / 127.0.0.1
    QSslCertificate wrong_host;   // signed by the authority for another host name
    QSslCertificate self_signed;  // for localhost, but signed by nobody trusted
    QSslKey localhost_key, wrong_host_key, self_signed_key;
};

// Made once per test run with the openssl program, in a temporary folder.
const TestCertificates& test_certificates();

enum class ServerIdentity { trusted, wrong_host, untrusted };

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool announce_length = true;             // send Content-Length
    std::optional<qint64> announced_length;  // a length other than the body's
    qint64 close_after = -1;                 // close after this many body bytes
    qint64 stall_after = -1;                 // send this many body bytes, then nothing
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
};

class HttpsTestServer {
public:
    HttpsTestServer();
    ~HttpsTestServer();

    // "https://localhost:<port>".
    QString origin() const;
    quint16 port() const { return port_; }

    void set_route(const QByteArray& path, const ScriptedReply& reply);
    void clear_routes();
    void set_identity(ServerIdentity identity);

    // Requests (complete HTTP request heads) and accepted connections since
    // the last reset.
    int requests() const { return requests_.load(); }
    int connections() const { return connections_.load(); }
    QList<RecordedRequest> request_log() const;
    void reset_counts();

    // Used by the server thread.
    ScriptedReply reply_for(const QByteArray& path) const;
    ServerIdentity identity() const;
    void record(const RecordedRequest& request);
    void count_connection() { ++connections_; }

private:
    QThread thread_;
    QObject* context_ = nullptr;  // lives on the server thread
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QHash<QByteArray, ScriptedReply> routes_;
    ServerIdentity identity_ = ServerIdentity::trusted;
    QList<RecordedRequest> log_;
    std::atomic<int> requests_{0};
    std::atomic<int> connections_{0};
};

}  // namespace mapstead::testing
