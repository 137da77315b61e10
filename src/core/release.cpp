/*
 * Checks an update manifest and turns it into a Release only when every field matches what the
 * program expects, beside small helpers for handing the install to a helper script. read_manifest
 * parses the JSON, returns nothing when no newer ready version is offered, then requires exactly
 * one ready installer entry. Its address is resolved against the origin with web-address reference
 * rules, must stay on the origin over https, and must equal the download address built from the
 * expected installer name. validate_release_values checks version, name, size and digest together,
 * and validate_release reuses it for a Release already in memory.
 */
#include "core/release.hpp"

#include <algorithm>

namespace mapstead {
namespace {

using json = nlohmann::json;

// User-facing sentences, each thrown as UpdateError by the checks below.
constexpr const char* INVALID_VERSION = "The update has an invalid version number.";
constexpr const char* INVALID_ADDRESS = "The update download address is invalid.";
constexpr const char* NAME_MISMATCH = "The update installer does not match its version.";
constexpr const char* BAD_SIZE_OR_DIGEST = "The update is missing a valid file size or checksum.";
constexpr const char* UNEXPECTED_ADDRESS = "The update installer has an unexpected download address.";
constexpr const char* TOO_LARGE = "The update information is too large.";
constexpr const char* NOT_AN_OBJECT = "The update information is invalid.";
constexpr const char* BAD_FILE_LIST = "The update file list is invalid.";
constexpr const char* NOT_READY = "The update installer is not ready to download.";
constexpr const char* CHECK_FAILED = "Could not check for updates. Check your connection and try again.";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The five parts of a web reference, split as the generic syntax of web
// addresses splits them; an absent part differs from an empty one.
struct Reference {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

Reference split_reference(std::string_view text) {
    Reference r;
    const std::size_t colon = text.find_first_of(":/?#");
    if (colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
        r.scheme = std::string(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const std::size_t end = std::min(text.find_first_of("/?#"), text.size());
        r.authority = std::string(text.substr(0, end));
        text.remove_prefix(end);
    }
    const std::size_t path_end = std::min(text.find_first_of("?#"), text.size());
    r.path = std::string(text.substr(0, path_end));
    text.remove_prefix(path_end);
    if (text.starts_with('?')) {
        const std::size_t end = std::min(text.find('#'), text.size());
        r.query = std::string(text.substr(1, end - 1));
        text.remove_prefix(end);
    }
    if (text.starts_with('#')) r.fragment = std::string(text.substr(1));
    return r;
}

// Applies ".", ".." and "/../" steps to a path, removing the last output segment on each "/..".
// Trace for "/a/b/../c/./d": output grows to "/a/b", drops to "/a", then becomes "/a/c" and
// finally "/a/c/d".
std::string remove_dot_segments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // "/.." becomes "/" and "/../x" becomes "/x", so the next pass continues from a
            // leading slash.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const std::size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            const std::size_t next = input.find('/', 1);
            const std::size_t length = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, length));
            input.remove_prefix(length);
        }
    }
    return output;
}

// Absent parts are omitted while present but empty ones keep their separator, so an empty query
// still writes its "?".
std::string compose(const Reference& r) {
    std::string out;
    if (r.scheme) out += *r.scheme + ":";
    if (r.authority) out += "//" + *r.authority;
    out += r.path;
    if (r.query) out += "?" + *r.query;
    if (r.fragment) out += "#" + *r.fragment;
    return out;
}

std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// The size field: a JSON integer (not a boolean, not a fraction) in range.
std::optional<std::int64_t> valid_size(const json& value) {
    // Booleans and fractions are not accepted as integers here; an unsigned value is range-checked
    // before the cast to signed, so one above the signed range cannot wrap. Accepted sizes run
    // from 2 to MAX_DOWNLOAD_SIZE.
    if (!value.is_number_integer()) return std::nullopt;
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(MAX_DOWNLOAD_SIZE)) return std::nullopt;
        return n >= 2 ? std::optional<std::int64_t>(static_cast<std::int64_t>(n)) : std::nullopt;
    }
    const auto n = value.get<std::int64_t>();
    return n >= 2 && n <= MAX_DOWNLOAD_SIZE ? std::optional<std::int64_t>(n) : std::nullopt;
}

// Exactly 64 lower-case hexadecimal characters; upper-case digits are refused.
bool valid_digest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); });
}

// Only a JSON true counts; the string "true" or the number 1 reads as false.
bool literal_true(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A missing key yields a static null value, so callers can test its type without first checking
// for presence.
const json& member(const json& object, const char* key) {
    static const json absent;
    const auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

}  // namespace

std::string installer_name(std::string_view version) {
    return "GMT-Mapstead-Setup-" + std::string(version) + ".exe";
}

std::string release_url(std::string_view origin) { return std::string(origin) + std::string(RELEASE_PATH); }

std::string download_address(std::string_view origin, std::string_view name) {
    return std::string(origin) + std::string(DOWNLOADS_PATH) + std::string(name);
}

Version parse_version(std::string_view text) {
    Version v;
    std::size_t part = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t end = pos;
        while (end < text.size() && is_digit(text[end])) ++end;
        const std::size_t digits = end - pos;
        if (digits == 0 || digits > 6 || (digits > 1 && text[pos] == '0')) throw UpdateError(INVALID_VERSION);
        std::uint32_t n = 0;
        for (std::size_t i = pos; i < end; ++i) n = n * 10 + static_cast<std::uint32_t>(text[i] - '0');
        v.parts[part++] = n;
        if (part == 3) {
            if (end != text.size()) throw UpdateError(INVALID_VERSION);
            return v;
        }
        if (end >= text.size() || text[end] != '.') throw UpdateError(INVALID_VERSION);
        pos = end + 1;
    }
}

Version parse_version_value(const json& value) {
    if (!value.is_string()) throw UpdateError(INVALID_VERSION);
    return parse_version(value.get_ref<const std::string&>());
}

std::string detail::resolve_reference(std::string_view base_text, std::string_view reference) {
    const Reference base = split_reference(base_text);
    const Reference r = split_reference(reference);
    Reference t;
    if (r.scheme) {
        t = r;
        t.path = remove_dot_segments(r.path);
    } else {
        if (r.authority) {
            t.authority = r.authority;
            t.path = remove_dot_segments(r.path);
            t.query = r.query;
        } else {
            if (r.path.empty()) {
                t.path = base.path;
                t.query = r.query ? r.query : base.query;
            } else {
                if (r.path.starts_with('/')) {
                    t.path = remove_dot_segments(r.path);
                } else {
                    std::string merged;
                    // A base with an authority and an empty path merges as if its path were "/".
                    if (base.authority && base.path.empty()) {
                        merged = "/" + r.path;
                    } else {
                        const std::size_t slash = base.path.rfind('/');
                        merged =
                            (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) +
                            r.path;
                    }
                    t.path = remove_dot_segments(merged);
                }
                t.query = r.query;
            }
            t.authority = base.authority;
        }
        t.scheme = base.scheme;
    }
    t.fragment = r.fragment;
    // Schemes are case-insensitive; the lower-case form is the canonical one.
    if (t.scheme) t.scheme = lower_ascii(*t.scheme);
    return compose(t);
}

// Rejects spaces, control characters, backslashes and other bytes below 33 before resolving; the
// result must then use https, name exactly the origin's authority and carry no non-empty query or
// fragment, so a bare trailing "?" or "#" still passes.
std::string detail::trusted_url(std::string_view value, std::string_view origin) {
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 33 || c == '\\') throw UpdateError(INVALID_ADDRESS);
    }
    const std::string resolved = resolve_reference(origin, value);
    const Reference parts = split_reference(resolved);
    const Reference origin_parts = split_reference(origin);
    // The authority is compared character for character: a port, user
    // information or another letter case names another server as far as
    // this program is concerned.
    const bool from_origin =
        parts.scheme == "https" && parts.authority && parts.authority == origin_parts.authority &&
        (!parts.query || parts.query->empty()) && (!parts.fragment || parts.fragment->empty());
    if (!from_origin) throw UpdateError("The update must come from " + std::string(origin) + ".");
    return resolved;
}

std::string detail::trusted_url_value(const json& value, std::string_view origin) {
    if (!value.is_string()) throw UpdateError(INVALID_ADDRESS);
    return trusted_url(value.get_ref<const std::string&>(), origin);
}

// Checks run in a fixed order: version, installer name built from it, size and digest, then
// address. parse_version_value comes first so the get_ref after it only ever sees a string, and
// the resolved address must equal the expected download address character for character.
Release detail::validate_release_values(const json& version, const json& name, const std::string& url,
                                        const json& size, const json& sha256, std::string_view origin) {
    parse_version_value(version);
    const std::string& version_text = version.get_ref<const std::string&>();
    const std::string expected_name = installer_name(version_text);
    if (!name.is_string() || name.get_ref<const std::string&>() != expected_name)
        throw UpdateError(NAME_MISMATCH);
    const std::optional<std::int64_t> bytes = valid_size(size);
    if (!bytes || !sha256.is_string() || !valid_digest(sha256.get_ref<const std::string&>()))
        throw UpdateError(BAD_SIZE_OR_DIGEST);
    if (trusted_url(url, origin) != download_address(origin, expected_name))
        throw UpdateError(UNEXPECTED_ADDRESS);
    return Release{version_text, expected_name, url, *bytes, sha256.get<std::string>()};
}

const Release& detail::validate_release(const Release& release, std::string_view origin) {
    // Wraps each field in a JSON value so a Release already in memory passes the same checks as
    // one read from a manifest.
    validate_release_values(json(release.version), json(release.name), release.url, json(release.size),
                            json(release.sha256), origin);
    return release;
}

// Timeout, too many requests and the server and gateway errors 500, 502, 503 and 504 count as
// temporary; every other status, 501 included, does not.
bool detail::retryable_status(int status) {
    return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

ManifestResult read_manifest(std::string_view body, std::string_view current_version,
                             std::string_view origin) {
    // The running version is parsed first, so a malformed one throws before the body is examined;
    // the size cap is applied before parsing.
    const Version current = parse_version(current_version);
    if (static_cast<std::int64_t>(body.size()) > MAX_MANIFEST_SIZE) throw UpdateError(TOO_LARGE);
    json manifest;
    try {
        // The parser skips a leading byte-order mark and refuses text that is
        // not valid UTF-8.
        manifest = json::parse(body);
    } catch (const json::exception&) {
        throw UpdateError(CHECK_FAILED);
    }
    if (!manifest.is_object()) throw UpdateError(NOT_AN_OBJECT);
    const json& version = member(manifest, "version");
    const Version offered = parse_version_value(version);
    // A manifest not marked ready with a literal true, or offering a version not newer by
    // Version's ordering, means no update rather than an error.
    if (!literal_true(manifest, "ready") || offered <= current) return std::nullopt;

    const json& files = member(manifest, "files");
    // The file list must be an array of objects with no more than MAX_FILE_ENTRIES entries.
    if (!files.is_array() || files.size() > MAX_FILE_ENTRIES ||
        !std::all_of(files.begin(), files.end(), [](const json& e) { return e.is_object(); }))
        throw UpdateError(BAD_FILE_LIST);
    const json* installer = nullptr;
    int installers = 0;
    // Counts entries whose kind is the string "installer"; none, or two or more, is refused below,
    // so installer is set whenever it is dereferenced.
    for (const json& entry : files) {
        const json& kind = member(entry, "kind");
        if (kind.is_string() && kind.get_ref<const std::string&>() == "installer") {
            ++installers;
            installer = &entry;
        }
    }
    if (installers != 1 || !literal_true(*installer, "ready")) throw UpdateError(NOT_READY);
    const std::string url = detail::trusted_url_value(member(*installer, "url"), origin);
    return detail::validate_release_values(version, member(*installer, "name"), url,
                                           member(*installer, "size"), member(*installer, "sha256"), origin);
}

std::string job_file_text(const HandoffJob& job) {
    // ordered_json keeps keys in insertion order; dump(-1, ' ', true) writes one compact line with
    // every non-ASCII character escaped.
    nlohmann::ordered_json out;
    out["parentPid"] = job.parent_pid;
    out["parentStarted"] = job.parent_started;
    out["installer"] = job.installer;
    out["installDir"] = job.install_dir;
    out["application"] = job.application;
    out["version"] = job.version;
    out["size"] = job.size;
    out["sha256"] = job.sha256;
    out["installKey"] = job.install_key;
    out["installLog"] = job.install_log;
    out["resultLog"] = job.result_log;
    return out.dump(-1, ' ', true);
}

// Arguments for a script run hidden with no logo, profile or prompts; the job file path follows
// -JobFile.
std::vector<std::string> helper_arguments(std::string_view script_path, std::string_view job_path) {
    return {"-NoLogo",
            "-NoProfile",
            "-NonInteractive",
            "-WindowStyle",
            "Hidden",
            "-ExecutionPolicy",
            "Bypass",
            "-File",
            std::string(script_path),
            "-JobFile",
            std::string(job_path)};
}

std::string windows_command_line(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += argument;
            continue;
        }
        // Backslashes are literal except before a double quote, where they
        // are halved; so double those, and the ones before the closing quote.
        line += '"';
        std::size_t backslashes = 0;
        for (const char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                line.append(backslashes * 2 + 1, '\\');
            } else {
                line.append(backslashes, '\\');
            }
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

}  // namespace mapstead
