#include "system/update_check.hpp"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <thread>

#include "system/qt_text.hpp"

namespace mapstead::detail {
namespace {

constexpr const char* UNEXPECTED_RESPONSE = "The update server returned an unexpected response.";
constexpr const char* UNSUPPORTED_ENCODING = "The update server returned an unsupported file encoding.";
constexpr const char* CHECK_FAILED = "Could not check for updates. Check your connection and try again.";
constexpr const char* CANCELLED = "The update download was cancelled.";

// How often a wait looks at the cancellation test.
constexpr std::chrono::milliseconds CANCEL_POLL{20};

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::chrono::milliseconds timeout_of(int seconds, const UpdateSite& site) {
    return site.timeout.count() > 0 ? site.timeout : std::chrono::milliseconds(seconds * 1000);
}

}  // namespace

const UpdateSite& product_site() {
    static const UpdateSite site;
    return site;
}

HttpsResponse::~HttpsResponse() {
    if (reply_ != nullptr) {
        reply_->disconnect();
        reply_->abort();
        delete reply_;
    }
}

std::optional<QByteArray> HttpsResponse::header(const QByteArray& name) const {
    if (!reply_->hasRawHeader(name)) return std::nullopt;
    return reply_->rawHeader(name);
}

void HttpsResponse::wait(const std::function<bool()>& done, const CancelTest& cancelled) {
    QEventLoop loop;
    QObject::connect(reply_, &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(reply_, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
    QTimer poll;
    if (cancelled) {
        QObject::connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(CANCEL_POLL);
    }
    while (!done()) {
        check_cancelled(cancelled);
        loop.exec();
    }
}

QByteArray HttpsResponse::read(qint64 max, const CancelTest& cancelled) {
    QByteArray block;
    while (block.size() < max) {
        if (reply_->bytesAvailable() > 0) {
            block += reply_->read(max - block.size());
            continue;
        }
        if (body_ended_) break;
        if (reply_->isFinished()) {
            const QNetworkReply::NetworkError error = reply_->error();
            // A server that closes the connection ends the body; whether it
            // was all there is the caller's size check.
            if (error != QNetworkReply::NoError && error != QNetworkReply::RemoteHostClosedError)
                throw NetworkFailure(0, reply_->errorString().toStdString());
            body_ended_ = true;
            continue;
        }
        wait([this] { return reply_->bytesAvailable() > 0 || reply_->isFinished(); }, cancelled);
    }
    return block;
}

std::unique_ptr<HttpsResponse> open(const std::string& url, int timeout_seconds, const UpdateSite& site) {
    const std::string address = trusted_url(url, site.origin);
    const QUrl target(qtext(address), QUrl::StrictMode);
    if (!target.isValid()) throw UpdateError("The update download address is invalid.");

    QNetworkRequest request(target);
    request.setRawHeader("User-Agent",
                         QByteArray("GMTMapstead/") + QByteArray::fromStdString(site.application_version));
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt's transfer time-out restarts with every byte that moves: a limit
    // per connection and per read, not for the whole request.
    request.setTransferTimeout(static_cast<int>(timeout_of(timeout_seconds, site).count()));
    if (!site.authorities.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(site.authorities);
        request.setSslConfiguration(tls);
    }

    std::unique_ptr<HttpsResponse> response(new HttpsResponse);
    response->manager_ = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = response->manager_->get(request);
    response->reply_ = reply;
    // Memory stays at one block whatever the installer's size.
    reply->setReadBufferSize(CHUNK_SIZE);
    HttpsResponse* self = response.get();
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [self, reply, origin = site.origin](const QUrl& next) {
                         try {
                             // The Location header as the server wrote it is checked as well
                             // as the address Qt made of it, which has its host in lower case.
                             const QByteArray location = reply->rawHeader("Location");
                             if (!location.isEmpty()) trusted_url(location.toStdString(), origin);
                             trusted_url(next.toString(QUrl::FullyEncoded).toStdString(), origin);
                             emit reply->redirectAllowed();
                         } catch (const UpdateError& refused) {
                             self->redirect_error_ = refused.what();
                             reply->abort();
                         }
                     });

    auto headers_known = [reply] {
        if (reply->isFinished()) return true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && !is_redirect(status.toInt());
    };
    response->wait(headers_known, {});

    if (!response->redirect_error_.empty()) throw UpdateError(response->redirect_error_);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw NetworkFailure(0, reply->errorString().toStdString());
    response->status_ = status.toInt();
    if (response->status_ >= 400 || (response->status_ >= 300 && response->status_ < 400))
        throw NetworkFailure(response->status_, "HTTP status " + std::to_string(response->status_));
    response->final_url_ = reply->url().toString(QUrl::FullyEncoded).toStdString();
    return response;
}

void check_response(const HttpsResponse& response, const std::string& expected, const UpdateSite& site) {
    if (response.status() != 200 || trusted_url(response.final_url(), site.origin) != expected)
        throw UpdateError(UNEXPECTED_RESPONSE);
    const std::optional<QByteArray> encoding = response.header("Content-Encoding");
    if (encoding) {
        const QByteArray value = encoding->trimmed().toLower();
        if (!value.isEmpty() && value != "identity") throw UpdateError(UNSUPPORTED_ENCODING);
    }
}

void check_cancelled(const CancelTest& cancelled) {
    if (cancelled && cancelled()) throw UpdateCancelled(CANCELLED);
}

bool retryable(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const IncompleteDownload&) {
        return true;
    } catch (const UpdateError&) {
        return false;
    } catch (const NetworkFailure& network) {
        return network.retryable();
    } catch (...) {
        return false;
    }
}

void wait_before_retry(int attempt, const CancelTest& cancelled) {
    const int pauses = attempt == 1 ? 5 : 10;
    constexpr auto PAUSE = std::chrono::milliseconds(100);
    for (int i = 0; i < pauses; ++i) {
        check_cancelled(cancelled);
        // Each pause is slept in slices so that a cancellation ends the wait
        // well within the pause.
        for (auto slept = std::chrono::milliseconds(0); slept < PAUSE; slept += CANCEL_POLL) {
            if (slept.count() > 0) check_cancelled(cancelled);
            std::this_thread::sleep_for(CANCEL_POLL);
        }
    }
}

std::optional<Release> check_for_update(const std::string& current_version, const UpdateSite& site) {
    parse_version(current_version);
    const std::string manifest_url = release_url(site.origin);
    try {
        const QByteArray body = retry_network([&] {
            std::unique_ptr<HttpsResponse> response = open(manifest_url, MANIFEST_TIMEOUT, site);
            check_response(*response, manifest_url, site);
            // Never more than one byte over the limit, whatever the server sends.
            QByteArray bytes;
            while (bytes.size() <= MAX_MANIFEST_SIZE) {
                const QByteArray block = response->read(MAX_MANIFEST_SIZE + 1 - bytes.size());
                if (block.isEmpty()) break;
                bytes += block;
            }
            return bytes;
        });
        return read_manifest(std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                             current_version, site.origin);
    } catch (const UpdateError&) {
        throw;
    } catch (const std::exception&) {
        throw UpdateError(CHECK_FAILED);
    }
}

}  // namespace mapstead::detail

namespace mapstead {

std::optional<Release> check_for_update(const std::string& current_version) {
    return detail::check_for_update(current_version, detail::product_site());
}

}  // namespace mapstead
