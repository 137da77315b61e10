#include "https_test_server.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

namespace mapstead::testing {
namespace {

void openssl(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
}

QByteArray read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A key and a certificate signing request, then the authority's signature
// with the given subject alternative names.
void signed_leaf(const QString& dir, const QString& name, const QString& alt_names) {
    openssl(dir, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name});
    write(QDir(dir).filePath(name + ".ext"),
          ("subjectAltName=" + alt_names + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
              .toUtf8());
    openssl(dir, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                  "-CAcreateserial", "-out", name + ".crt", "-days", "2", "-extfile", name + ".ext"});
}

TestCertificates make_certificates() {
    QTemporaryDir temp;
    const QString dir = temp.path();
    openssl(dir,
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Mapstead Test Authority", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    signed_leaf(dir, "localhost", "DNS:localhost,IP:127.0.0.1");
    signed_leaf(dir, "wrong", "DNS:wrong-host.test");
    openssl(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", "self.key", "-out", "self.crt", "-days", "2", "-subj", "/CN=localhost",
                  "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    auto key = [&](const char* file) { return QSslKey(read(QDir(dir).filePath(file)), QSsl::Ec); };
    TestCertificates c;
    c.authority = QSslCertificate(read(QDir(dir).filePath("ca.crt")));
    c.localhost = QSslCertificate(read(QDir(dir).filePath("localhost.crt")));
    c.wrong_host = QSslCertificate(read(QDir(dir).filePath("wrong.crt")));
    c.self_signed = QSslCertificate(read(QDir(dir).filePath("self.crt")));
    c.localhost_key = key("localhost.key");
    c.wrong_host_key = key("wrong.key");
    c.self_signed_key = key("self.key");
    EXPECT_FALSE(c.authority.isNull());
    EXPECT_FALSE(c.localhost_key.isNull());
    return c;
}

QByteArray reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// One connection: read the request head, answer by the route, close.
class Connection : public QObject {
public:
    Connection(QSslSocket* client, HttpsTestServer* server) : QObject(client), socket(client), owner(server) {
        connect(client, &QSslSocket::readyRead, this, [this] { on_ready_read(); });
        connect(client, &QSslSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QSslSocket::sslErrors, client, [](const QList<QSslError>&) {});
    }

private:
    void on_ready_read() {
        buffer += socket->readAll();
        if (answered) return;
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        answered = true;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        RecordedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        owner->record(request);
        answer(owner->reply_for(request.path));
    }

    void answer(const ScriptedReply& reply) {
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reason(reply.status) + "\r\n";
        if (reply.announce_length)
            head +=
                "Content-Length: " + QByteArray::number(reply.announced_length.value_or(reply.body.size())) +
                "\r\n";
        for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (reply.stall_after >= 0) {
            socket->write(reply.body.left(reply.stall_after));
            return;  // and never another byte
        }
        socket->write(reply.close_after >= 0 ? reply.body.left(reply.close_after) : reply.body);
        socket->disconnectFromHost();
    }

    QSslSocket* socket;
    HttpsTestServer* owner;
    QByteArray buffer;
    bool answered = false;
};

class TlsServer : public QTcpServer {
public:
    explicit TlsServer(HttpsTestServer* server) : owner(server) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        owner->count_connection();
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        const TestCertificates& certificates = test_certificates();
        switch (owner->identity()) {
            case ServerIdentity::trusted:
                socket->setLocalCertificate(certificates.localhost);
                socket->setPrivateKey(certificates.localhost_key);
                break;
            case ServerIdentity::wrong_host:
                socket->setLocalCertificate(certificates.wrong_host);
                socket->setPrivateKey(certificates.wrong_host_key);
                break;
            case ServerIdentity::untrusted:
                socket->setLocalCertificate(certificates.self_signed);
                socket->setPrivateKey(certificates.self_signed_key);
                break;
        }
        // A client that refuses the certificate just goes away.
        connect(socket, &QSslSocket::errorOccurred, socket,
                [socket](QAbstractSocket::SocketError) { socket->deleteLater(); });
        new Connection(socket, owner);
        socket->startServerEncryption();
    }

private:
    HttpsTestServer* owner;
};

}  // namespace

const TestCertificates& test_certificates() {
    static const TestCertificates certificates = make_certificates();
    return certificates;
}

HttpsTestServer::HttpsTestServer() {
    test_certificates();
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        context_,
        [this] {
            server_ = new TlsServer(this);
            EXPECT_TRUE(server_->listen(QHostAddress::LocalHost, 0)) << server_->errorString().toStdString();
            port_ = server_->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

HttpsTestServer::~HttpsTestServer() {
    QMetaObject::invokeMethod(
        context_,
        [this] {
            server_->close();
            delete server_;
            delete context_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString HttpsTestServer::origin() const {
    return QStringLiteral("https://localhost:") + QString::number(port_);
}

void HttpsTestServer::set_route(const QByteArray& path, const ScriptedReply& reply) {
    QMutexLocker lock(&mutex_);
    routes_.insert(path, reply);
}

void HttpsTestServer::clear_routes() {
    QMutexLocker lock(&mutex_);
    routes_.clear();
}

void HttpsTestServer::set_identity(ServerIdentity identity) {
    QMutexLocker lock(&mutex_);
    identity_ = identity;
}

QList<RecordedRequest> HttpsTestServer::request_log() const {
    QMutexLocker lock(&mutex_);
    return log_;
}

void HttpsTestServer::reset_counts() {
    QMutexLocker lock(&mutex_);
    log_.clear();
    requests_ = 0;
    connections_ = 0;
}

ScriptedReply HttpsTestServer::reply_for(const QByteArray& path) const {
    QMutexLocker lock(&mutex_);
    const auto it = routes_.find(path);
    if (it != routes_.end()) return *it;
    ScriptedReply missing;
    missing.status = 404;
    missing.body = "not here";
    return missing;
}

ServerIdentity HttpsTestServer::identity() const {
    QMutexLocker lock(&mutex_);
    return identity_;
}

void HttpsTestServer::record(const RecordedRequest& request) {
    QMutexLocker lock(&mutex_);
    log_.append(request);
    ++requests_;
}

}  // namespace mapstead::testing
