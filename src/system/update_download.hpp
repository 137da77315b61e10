#pragma once
// The verified download of an installer into the update cache.
//
// An installer exists in the cache under its final name only after its exact
// size, its first two bytes ("MZ") and its SHA-256 digest matched the
// release; a verified installer already there is used again without any
// request. Each attempt writes into a new partial file
// ("<name>.<random>.part") that is removed in every outcome.
//
// For the window's update controller, on a download worker thread:
//   QString installer = download_update(release,
//       [](std::int64_t received, std::int64_t total) { /* queued signal */ },
//       [&flag] { return flag.load(); });
// It throws UpdateCancelled when the test answered yes, UpdateError otherwise.
#include <QString>
#include <cstdint>
#include <functional>

#include "core/release.hpp"
#include "system/update_check.hpp"

namespace mapstead {

// Receives (bytes received so far, total bytes) on the downloading thread,
// once per block; may be empty.
using ProgressReceiver = std::function<void(std::int64_t received, std::int64_t total)>;

// "GMT Mapstead/updates" under LOCALAPPDATA, or under ~/.local/share when it
// is not set. Not created here. It never follows GMT_MAPSTEAD_DATA: installers
// stay out of the folders the user's maps live in.
QString update_cache();

// Downloads and verifies `release` into update_cache() and returns the path
// of the verified installer. Progress and cancellation may be empty.
QString download_update(const Release& release, const ProgressReceiver& progress = {},
                        const CancelTest& cancelled = {});

namespace detail {

// update_cache with the environment explicit.
QString update_cache(const QString& local_app_data, const QString& home);

// Returns normally when the file has the release's length, starts with "MZ"
// and has its digest; throws UpdateError otherwise, FileError when the file
// cannot be read, UpdateCancelled when the test answers yes between blocks.
void verify_installer(const QString& path, const Release& release, const CancelTest& cancelled = {});

// download_update from `site` into `cache`.
QString download_update(const Release& release, const ProgressReceiver& progress, const CancelTest& cancelled,
                        const UpdateSite& site, const QString& cache);

}  // namespace detail
}  // namespace mapstead
