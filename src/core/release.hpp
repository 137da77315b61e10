#pragma once
// The rules of application updates that need no network, file or process:
// versions, update addresses, the release manifest, the release record, and
// the texts of the hand-off to the installer (job file, helper script,
// helper command line).
//
// Everything here is a pure function over texts and JSON values. Failures
// are UpdateError with one sentence for the user (core/update_errors.hpp).
// The network, the cache folder and processes live in system/update_check,
// system/update_download and system/update_handoff.
#include <array>
#include <compare>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/update_errors.hpp"

namespace mapstead {

// ---- constants of the whole update logic ----

// The product's release origin: "https://" and a host name, without port,
// path or trailing slash. Fixed at build time; only tests use another one
// (through the detail:: entry points of the system layer).
inline constexpr std::string_view ORIGIN = "https://gmt-mapstead.org";
inline constexpr std::string_view RELEASE_PATH = "/api/release";
inline constexpr std::string_view DOWNLOADS_PATH = "/downloads/";

inline constexpr std::int64_t MAX_MANIFEST_SIZE = 262144;      // 256 KiB
inline constexpr std::int64_t MAX_DOWNLOAD_SIZE = 2147483648;  // 2 GiB
inline constexpr std::int64_t CHUNK_SIZE = 1048576;            // read and hash block
inline constexpr int DOWNLOAD_TIMEOUT = 30;                    // seconds, per connection and per read
inline constexpr int MAX_DOWNLOAD_SECONDS = 1800;              // one download attempt
inline constexpr int MANIFEST_TIMEOUT = 10;                    // seconds, per connection and per read
inline constexpr int MAX_ATTEMPTS = 3;
inline constexpr std::size_t MAX_FILE_ENTRIES = 100;

// The running application's version (a version-rule text).
inline constexpr std::string_view APPLICATION_VERSION = MAPSTEAD_VERSION;

// ---- records ----

// A validated newer installer. Built only from a manifest that passed every
// rule; the functions that take one validate it again before use.
struct Release {
    std::string version;    // by the version rule, e.g. "1.6.0"
    std::string name;       // "GMT-Mapstead-Setup-" + version + ".exe"
    std::string url;        // the absolute download address
    std::int64_t size = 0;  // exact installer length in bytes, 2 .. MAX_DOWNLOAD_SIZE
    std::string sha256;     // 64 lower-case hexadecimal digits

    bool operator==(const Release&) const = default;
};

// Three numbers, compared component by component (1.10.0 > 1.9.9).
struct Version {
    std::array<std::uint32_t, 3> parts{};
    auto operator<=>(const Version&) const = default;
};

// Result of reading a manifest: a Release when a newer, ready installer is
// offered, nothing otherwise.
using ManifestResult = std::optional<Release>;

// "GMT-Mapstead-Setup-" + version + ".exe".
std::string installer_name(std::string_view version);

// origin + RELEASE_PATH and origin + DOWNLOADS_PATH + name.
std::string release_url(std::string_view origin);
std::string download_address(std::string_view origin, std::string_view name);

// The hand-off job written to "update.json" (keys in this order).
struct HandoffJob {
    std::int64_t parent_pid = 0;
    std::int64_t parent_started = 0;  // start ticks, 0 when unknown
    std::string installer;            // resolved path of the verified installer
    std::string install_dir;          // resolved application folder
    std::string application;          // "GMTMapstead.exe" in install_dir
    std::string version;
    std::int64_t size = 0;
    std::string sha256;
    std::string install_key;
    std::string install_log;
    std::string result_log;
};

// One JSON object on a single line (no line break after it), every non-ASCII
// character as a \u escape. Throws nlohmann::json::exception for a path that
// is not valid UTF-8.
std::string job_file_text(const HandoffJob& job);

// The PowerShell helper that waits for the application to exit, checks the
// installer again, runs it silently and starts the application again. Plain
// ASCII; written as "install-update.ps1" into the job folder.
extern const std::string_view HELPER_SCRIPT;

// Where Windows PowerShell lies under the Windows folder (SystemRoot).
inline constexpr std::string_view POWERSHELL_UNDER_SYSTEM_ROOT =
    "System32/WindowsPowerShell/v1.0/powershell.exe";
// The Windows folder when SystemRoot is not set.
inline constexpr std::string_view DEFAULT_SYSTEM_ROOT = "C:\\Windows";

// The helper's arguments, each a separate argument, after the program path.
std::vector<std::string> helper_arguments(std::string_view script_path, std::string_view job_path);

// One Windows command line from separate arguments, quoted so that the
// usual Windows argument splitting gives the same arguments back.
std::string windows_command_line(const std::vector<std::string>& arguments);

// ---- rules ----

// The version rule: "0" or one to six digits without a leading zero, three
// times, separated by full stops, nothing else. Throws UpdateError "The
// update has an invalid version number.".
Version parse_version(std::string_view text);
Version parse_version_value(const nlohmann::json& value);  // a non-text value fails too

// Reads a manifest body (at most MAX_MANIFEST_SIZE + 1 bytes were read) for
// the running `current_version`, with addresses resolved against `origin`.
// Throws UpdateError with the manifest's messages; a body that is not valid
// JSON or UTF-8 gives "Could not check for updates. Check your connection and
// try again.".
ManifestResult read_manifest(std::string_view body, std::string_view current_version,
                             std::string_view origin);

namespace detail {

// The address rule: a text without characters below code 33 or backslashes,
// resolved against `origin` as a relative web address, must use https, name
// exactly the origin's authority and have no query or fragment. Returns the
// resolved absolute address. Throws "The update download address is
// invalid." or "The update must come from <origin>.".
std::string trusted_url(std::string_view value, std::string_view origin);
std::string trusted_url_value(const nlohmann::json& value, std::string_view origin);

// Resolution of a relative web reference against an absolute base, with
// dot segments removed (the standard algorithm of web addresses).
std::string resolve_reference(std::string_view base, std::string_view reference);

// Release validation, in order: version, name, size and digest, address.
// Returns the release unchanged.
const Release& validate_release(const Release& release, std::string_view origin);

// The same checks for the raw manifest values of an installer entry; the
// url is already through the address rule.
Release validate_release_values(const nlohmann::json& version, const nlohmann::json& name,
                                const std::string& url, const nlohmann::json& size,
                                const nlohmann::json& sha256, std::string_view origin);

// Whether an HTTP error status is worth another attempt (408, 429, 500, 502,
// 503, 504).
bool retryable_status(int status);

}  // namespace detail
}  // namespace mapstead
