#pragma once
// The release check and the HTTPS conventions that every update request
// follows: fixed request headers, a time-out per connection and per read,
// certificate verification, every redirect checked by the address rule
// before it is followed, the retry rule and the response check.
//
// For the window's update controller:
//   std::optional<Release> r = check_for_update(std::string(APPLICATION_VERSION));
// on a worker thread (each call makes its own network manager and waits in
// its own event loop, so any thread with or without a Qt event loop works).
// It throws UpdateError with a one-sentence message on every failure.
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/release.hpp"
#include "core/update_errors.hpp"

class QNetworkAccessManager;
class QNetworkReply;

namespace mapstead {

// Answers whether the user has cancelled; may be empty. Called on the
// working thread, so back it with a thread-safe flag.
using CancelTest = std::function<bool()>;

// A newer, ready release offered by the product's release origin, or nothing
// when there is none. Throws UpdateError.
std::optional<Release> check_for_update(const std::string& current_version);

namespace detail {

// Where updates come from and how long the network may stall. The product
// uses product_site(); tests pass a loopback origin with their own
// certificate authority and shorter time-outs. Nothing else changes these.
struct UpdateSite {
    std::string origin{ORIGIN};          // "https://" + host (tests: host and port)
    QList<QSslCertificate> authorities;  // empty: the system's trusted authorities
    // 0: the fixed time-outs (10 s for the manifest, 30 s for an installer).
    std::chrono::milliseconds timeout{0};
    // 0: MAX_DOWNLOAD_SECONDS for one download attempt.
    std::chrono::milliseconds max_attempt_time{0};
    std::string application_version{APPLICATION_VERSION};  // sent as "GMTMapstead/<version>"
};

const UpdateSite& product_site();

// A network failure that is not an UpdateError: a transport failure
// (status 0: connection, name resolution, time-out, TLS, malformed reply) or
// an HTTP error status. Only the retry rule looks inside.
class NetworkFailure : public std::runtime_error {
public:
    NetworkFailure(int http_status, const std::string& message)
        : std::runtime_error(message), status(http_status) {}
    const int status;
    bool retryable() const { return status == 0 || retryable_status(status); }
};

// A transfer that ended before the announced size: the one UpdateError that
// the retry rule retries.
class IncompleteDownload : public UpdateError {
public:
    using UpdateError::UpdateError;
};

// One GET request, open: status and headers known, the body read in pieces.
class HttpsResponse {
public:
    ~HttpsResponse();
    HttpsResponse(const HttpsResponse&) = delete;
    HttpsResponse& operator=(const HttpsResponse&) = delete;

    int status() const { return status_; }
    // The address the response finally came from, after redirects.
    const std::string& final_url() const { return final_url_; }
    // A response header as the server sent it; nothing when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
    // Up to `max` bytes, fewer only at the end of the body; empty at the end.
    // A connection closed by the server ends the body (the caller compares
    // sizes); a time-out or another failure throws NetworkFailure. Throws
    // UpdateCancelled when `cancelled` answers yes while waiting.
    QByteArray read(qint64 max, const CancelTest& cancelled = {});

private:
    friend std::unique_ptr<HttpsResponse> open(const std::string& url, int timeout_seconds,
                                               const UpdateSite& site);
    HttpsResponse() = default;
    void wait(const std::function<bool()>& done, const CancelTest& cancelled);

    std::unique_ptr<QNetworkAccessManager> manager_;
    QNetworkReply* reply_ = nullptr;
    int status_ = 0;
    std::string final_url_;
    std::string redirect_error_;
    bool body_ended_ = false;
};

// Opens one GET request by the request conventions. Throws UpdateError (the
// address rule, for the address or a redirect target) or NetworkFailure.
std::unique_ptr<HttpsResponse> open(const std::string& url, int timeout_seconds, const UpdateSite& site);

// Status 200 from exactly `expected`, without a content encoding; else
// UpdateError.
void check_response(const HttpsResponse& response, const std::string& expected, const UpdateSite& site);

// Throws UpdateCancelled "The update download was cancelled." when the test
// answers yes.
void check_cancelled(const CancelTest& cancelled);

// Whether the retry rule tries again after this failure.
bool retryable(const std::exception_ptr& failure);

// The waits of the retry rule after failed attempt `attempt` (1 or 2):
// 5 or 10 pauses of 0.1 s, the cancellation test asked throughout.
void wait_before_retry(int attempt, const CancelTest& cancelled);

// Runs `operation` under the retry rule: at most MAX_ATTEMPTS attempts, the
// cancellation test asked before each and during the waits; only retryable
// failures are tried again, the third one propagates.
template <typename Operation>
auto retry_network(Operation&& operation, const CancelTest& cancelled = {}) -> decltype(operation()) {
    for (int attempt = 1;; ++attempt) {
        check_cancelled(cancelled);
        try {
            return operation();
        } catch (...) {
            if (attempt >= MAX_ATTEMPTS || !retryable(std::current_exception())) throw;
        }
        wait_before_retry(attempt, cancelled);
    }
}

// check_for_update against `site`.
std::optional<Release> check_for_update(const std::string& current_version, const UpdateSite& site);

}  // namespace detail
}  // namespace mapstead
