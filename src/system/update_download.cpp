/*
 * Downloads a release's installer into the update cache and verifies it, reusing a cached copy
 * that already passes verification. download_update validates the release and runs download_once
 * under the retry rule. Each attempt first tries verify_installer on any file already at the final
 * name. Otherwise it streams the HTTPS body into a fresh partial file, syncs it to disk, verifies
 * it and renames it over the final name. PartialFile deletes the partial file on every exit except
 * a successful rename, and failures other than UpdateError leave download_update as one generic
 * UpdateError.
 */
#include "system/update_download.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

#include "core/errors.hpp"
#include "system/qt_text.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace mapstead {
namespace {

constexpr const char* INCOMPLETE = "The update download is incomplete. Please download it again.";
constexpr const char* NOT_AN_INSTALLER = "The downloaded file is not a Windows installer.";
constexpr const char* CHECKSUM_MISMATCH = "The update checksum does not match. Please download it again.";
constexpr const char* UNEXPECTED_SIZE = "The update server reported an unexpected file size.";
constexpr const char* TOO_SLOW = "The update download took too long. Please try again.";
constexpr const char* TOO_LARGE = "The update download is larger than expected.";
constexpr const char* INTERRUPTED = "The update download was interrupted. Please try again.";
constexpr const char* DOWNLOAD_FAILED =
    "Could not download the update. Check your connection and free disk space, then try again.";

std::string native(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// Throws FileError naming the action, the file in native form and Qt's reason; it never returns.
[[noreturn]] void file_failure(const QFile& file, const char* what) {
    throw FileError(std::string(what) + " " + native(file.fileName()) + ": " +
                    file.errorString().toStdString());
}

void report(const ProgressReceiver& progress, std::int64_t received, std::int64_t total) {
    if (progress) progress(received, total);
}

// The Content-Length value as a whole number; anything else is malformed.
std::optional<std::int64_t> whole_number(const QByteArray& text) {
    const QByteArray value = text.trimmed();
    // At most 18 digits, so the value always fits in int64 and toLongLong cannot overflow; an
    // empty value or one with a sign is malformed.
    if (value.isEmpty() || value.size() > 18) return std::nullopt;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return value.toLongLong();
}

// Writes the file's contents to stable storage before it is renamed into place.
void force_to_disk(QFile& file) {
    // Qt's own buffer is flushed first, then the operating system is asked to sync the handle, so
    // the data reaches the disk before the rename.
    if (!file.flush()) file_failure(file, "Could not write");
#ifdef _WIN32
    const int result = _commit(file.handle());
#else
    const int result = ::fsync(file.handle());
#endif
    if (result != 0) throw FileError("Could not write " + native(file.fileName()) + " to disk.");
}

// Removes a partial file when the attempt that made it ends, however it ends.
class PartialFile {
public:
    explicit PartialFile(QString path) : file(std::move(path)) {}
    // Closes before removing; once `renamed` is set the destructor deletes nothing.
    ~PartialFile() {
        file.close();
        if (!renamed) QFile::remove(file.fileName());
    }
    QFile file;
    bool renamed = false;
};

QString new_partial_name(const QString& cache, const std::string& name) {
    // Sixty-four system-random bits as 16 hex digits; for example 0x1a2b gives
    // "<name>.0000000000001a2b.part", so each attempt gets its own name.
    const quint64 random = QRandomGenerator::system()->generate64();
    return QDir(cache).filePath(qtext(name) + QLatin1Char('.') +
                                QString::number(random, 16).rightJustified(16, QLatin1Char('0')) +
                                QStringLiteral(".part"));
}

QString download_once(const Release& release, const ProgressReceiver& progress, const CancelTest& cancelled,
                      const detail::UpdateSite& site, const QString& cache) {
    detail::check_cancelled(cancelled);
    if (!QDir().mkpath(cache)) throw FileError("Could not create the folder " + native(cache) + ".");
    const QString target = QDir(cache).filePath(qtext(release.name));

    const QFileInfo existing(target);
    // A dangling symbolic link reports exists() false, so isSymLink() is tested too; verification
    // of such a link fails and the link is removed.
    if (existing.exists() || existing.isSymLink()) {
        try {
            detail::verify_installer(target, release, cancelled);
            report(progress, release.size, release.size);
            return target;
        } catch (const UpdateCancelled&) {
            throw;
        } catch (const std::exception&) {
            // Not the installer of this release: fetch it again.
            QFile stale(target);
            if (!stale.remove()) file_failure(stale, "Could not remove");
        }
    }

    // A new name every attempt, created new (never an existing file) and
    // readable by the user alone.
    PartialFile partial(new_partial_name(cache, release.name));
    if (!partial.file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file_failure(partial.file, "Could not create");

    QElapsedTimer clock;
    clock.start();
    // A zero or negative max_attempt_time falls back to MAX_DOWNLOAD_SECONDS.
    const auto time_limit = site.max_attempt_time.count() > 0
                                ? site.max_attempt_time
                                : std::chrono::milliseconds(MAX_DOWNLOAD_SECONDS * 1000);
    // The release address must pass the address rule against the site's origin before any request
    // is made.
    const std::string address = detail::trusted_url(release.url, site.origin);
    std::unique_ptr<detail::HttpsResponse> response = detail::open(address, DOWNLOAD_TIMEOUT, site);
    detail::check_response(*response, address, site);
    // Content-Length is optional; when it is present it must equal release.size exactly, and this
    // is checked before any byte is written.
    if (const std::optional<QByteArray> length = response->header("Content-Length")) {
        const std::optional<std::int64_t> announced = whole_number(*length);
        // A status 0 NetworkFailure is retryable, so a garbled header leads to another attempt,
        // while a wrong size is an UpdateError and is not retried.
        if (!announced) throw detail::NetworkFailure(0, "The server sent a malformed Content-Length.");
        if (*announced != release.size) throw UpdateError(UNEXPECTED_SIZE);
    }
    report(progress, 0, release.size);

    std::int64_t received = 0;
    while (true) {
        detail::check_cancelled(cancelled);
        // The overall limit is checked before each block, so an attempt can overrun it by at most
        // one read's wait.
        if (clock.elapsed() > time_limit.count()) throw UpdateError(TOO_SLOW);
        const QByteArray block = response->read(CHUNK_SIZE, cancelled);
        if (block.isEmpty()) break;
        received += block.size();
        // Checked before writing: the file never holds more than `size` bytes.
        if (received > release.size) throw UpdateError(TOO_LARGE);
        if (partial.file.write(block) != block.size()) file_failure(partial.file, "Could not write");
        report(progress, received, release.size);
    }
    response.reset();
    force_to_disk(partial.file);
    partial.file.close();
    // Example: release.size 1000 and a body that ended after 600 bytes gives IncompleteDownload,
    // which the retry rule retries; the partial file is deleted as this attempt unwinds.
    if (received != release.size) throw detail::IncompleteDownload(INTERRUPTED);

    detail::check_cancelled(cancelled);
    // The digest comes from the bytes on disk, not from the bytes as they were received.
    detail::verify_installer(partial.file.fileName(), release, cancelled);

    // One atomic rename within the folder, replacing any file of that name.
    std::error_code error;
    std::filesystem::rename(partial.file.fileName().toStdU16String(), target.toStdU16String(), error);
    if (error) throw FileError("Could not move the download to " + native(target) + ": " + error.message());
    partial.renamed = true;
    return target;
}

}  // namespace

// Example: an empty local_app_data and home /home/u give /home/u/.local/share/GMT
// Mapstead/updates.
QString detail::update_cache(const QString& local_app_data, const QString& home) {
    // An empty LOCALAPPDATA counts as unset, as for the user data root.
    const QString base =
        local_app_data.isEmpty() ? QDir(home).filePath(QStringLiteral(".local/share")) : local_app_data;
    return QDir(base).filePath(QStringLiteral("GMT Mapstead/updates"));
}

QString update_cache() {
    return detail::update_cache(
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("LOCALAPPDATA")), QDir::homePath());
}

void detail::verify_installer(const QString& path, const Release& release, const CancelTest& cancelled) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) file_failure(file, "Could not read");
    // Size is checked first because it is cheapest; a mismatch is reported as an incomplete
    // download.
    if (file.size() != release.size) throw UpdateError(INCOMPLETE);
    const QByteArray head = file.read(2);
    // A short read with no error only means the file is under two bytes, and that file then fails
    // the MZ test.
    if (head.size() != 2 && file.error() != QFileDevice::NoError) file_failure(file, "Could not read");
    if (head != "MZ") throw UpdateError(NOT_AN_INSTALLER);
    if (!file.seek(0)) file_failure(file, "Could not read");
    QCryptographicHash digest(QCryptographicHash::Sha256);
    while (true) {
        const QByteArray block = file.read(CHUNK_SIZE);
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError) file_failure(file, "Could not read");
            break;
        }
        // Cancellation is tested once per block, so hashing a large file can be abandoned partway
        // through.
        check_cancelled(cancelled);
        digest.addData(block);
    }
    // toHex yields lowercase digits, so release.sha256 matches only when it is written in that
    // exact form.
    if (digest.result().toHex().toStdString() != release.sha256) throw UpdateError(CHECKSUM_MISMATCH);
}

QString detail::download_update(const Release& release, const ProgressReceiver& progress,
                                const CancelTest& cancelled, const UpdateSite& site, const QString& cache) {
    // An invalid release fails before the cache or the network is touched.
    validate_release(release, site.origin);
    try {
        // Every attempt reports progress from zero again.
        return retry_network([&] { return download_once(release, progress, cancelled, site, cache); },
                             cancelled);
    } catch (const UpdateError&) {
        throw;
    } catch (const std::exception&) {
        throw UpdateError(DOWNLOAD_FAILED);
    }
}

QString download_update(const Release& release, const ProgressReceiver& progress,
                        const CancelTest& cancelled) {
    return detail::download_update(release, progress, cancelled, detail::product_site(), update_cache());
}

}  // namespace mapstead
