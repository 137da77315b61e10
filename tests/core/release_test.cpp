// The pure rules of application updates: versions, addresses, the manifest,
// release validation and the texts of the installer hand-off.
#include "core/release.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace mapstead;
using nlohmann::json;

namespace {

// Every download address must end up on this origin: lower-case https scheme, this exact host and
// no port. The origin is also quoted verbatim in the refusal message checked below.
constexpr std::string_view HOST_ORIGIN = "https://updates.example.org";
// A well-formed digest is exactly 64 lower-case hex characters; the installer-entry cases below
// show that 63, 65, upper-case and non-hex forms are all refused.
const std::string DIGEST(64, 'a');

// Returns the UpdateError message, or "(no error)" when the action succeeds, so a case that
// wrongly passes shows as a readable mismatch. Other exception types are not caught and fail the
// test.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const UpdateError& e) {
        return e.what();
    }
    return "(no error)";
}

// ---- versions ----

TEST(VersionRule, AcceptsThreePlainNumbers) {
    EXPECT_EQ(parse_version("1.5.0").parts, (std::array<std::uint32_t, 3>{1, 5, 0}));
    EXPECT_EQ(parse_version("0.0.0").parts, (std::array<std::uint32_t, 3>{0, 0, 0}));
    // Six digits per part are accepted; seven, as in "1.2.1234567" below, are refused.
    EXPECT_EQ(parse_version("999999.10.0").parts, (std::array<std::uint32_t, 3>{999999, 10, 0}));
    // Parts compare as numbers, not text: the middle part 10 is greater than 9, so 1.10.0 is newer
    // than 1.9.9.
    EXPECT_GT(parse_version("1.10.0"), parse_version("1.9.9"));
    // The first differing part decides, so a bigger major number wins whatever the minor and patch
    // parts hold.
    EXPECT_GT(parse_version("2.0.0"), parse_version("1.999999.999999"));
    EXPECT_EQ(parse_version("1.5.0"), parse_version("1.5.0"));
}

TEST(VersionRule, RefusesEverythingElse) {
    // A single 0 is allowed (see 0.0.0), but a leading zero is not ("01", "02", "00"). Surrounding
    // whitespace, a trailing newline, a prefix, a sign, a suffix, empty parts, other separators
    // and non-ASCII bytes are refused too.
    for (const char* bad :
         {"01.2.3", "1.2", "1.2.3.4", "1.2.1234567", "1.2.3 ", " 1.2.3", "v1.2.3", "1.2.3-beta", "1..3",
          "1.2.", ".1.2", "", "1.2.3\n", "1.02.3", "1.2.00", "1,2,3", "\xd9\xa1.2.3", "+1.2.3", "1.2.-3"}) {
        EXPECT_EQ(error_of([&] { parse_version(bad); }), "The update has an invalid version number.") << bad;
    }
    // A JSON value that is not a string, here a number or null, gets the same message as badly
    // formed text.
    EXPECT_EQ(error_of([] { parse_version_value(json(1.5)); }), "The update has an invalid version number.");
    EXPECT_EQ(error_of([] { parse_version_value(json()); }), "The update has an invalid version number.");
}

// ---- addresses ----

TEST(AddressRule, ResolvesAgainstTheOrigin) {
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"/downloads/x.exe", "https://updates.example.org/downloads/x.exe"},
        {"downloads/x.exe", "https://updates.example.org/downloads/x.exe"},
        {"https://updates.example.org/downloads/x.exe", "https://updates.example.org/downloads/x.exe"},
        {"//updates.example.org/a", "https://updates.example.org/a"},
        {"/downloads/../downloads/./x.exe", "https://updates.example.org/downloads/x.exe"},
        {"HTTPS://updates.example.org/a", "https://updates.example.org/a"},
        {"/a?", "https://updates.example.org/a?"},
        {"", "https://updates.example.org"},
    };
    // The reference is resolved against the origin and dot segments are removed. The scheme is
    // matched without regard to case and written lower-case. An empty value yields the bare
    // origin, and an empty query ("/a?") still passes this check.
    for (const auto& c : cases) EXPECT_EQ(detail::trusted_url(c.value, HOST_ORIGIN), c.expected) << c.value;
}

// Any non-empty query, any fragment, an explicit port (even the default 443), a host in other
// letter case, user info, a host that only starts with the origin's host, or another scheme leaves
// the origin.
TEST(AddressRule, RefusesWhatLeavesTheOrigin) {
    // Whitespace and backslash fail earlier with their own message, not the origin message; see
    // the last rows.
    const std::string origin_message = "The update must come from https://updates.example.org.";
    const struct {
        const char* value;
        std::string message;
    } cases[] = {
        {"https://updates.example.org/a?x=1", origin_message},
        {"https://updates.example.org/a#top", origin_message},
        {"https://updates.example.org:443/a", origin_message},
        {"https://Updates.example.org/a", origin_message},
        {"http://updates.example.org/a", origin_message},
        {"https://user@updates.example.org/a", origin_message},
        {"https://updates.example.org.evil.test/a", origin_message},
        {"//evil.test/a", origin_message},
        {"ftp://updates.example.org/a", origin_message},
        {"https:/a", origin_message},
        {"/a b", "The update download address is invalid."},
        {"/a\\b", "The update download address is invalid."},
        {"/a\tb", "The update download address is invalid."},
        {"/a\x7f", ""},  // DEL is not below code 33: allowed
    };
    // An empty message marks a value that must be accepted.
    for (const auto& c : cases) {
        if (c.message.empty())
            EXPECT_NO_THROW(detail::trusted_url(c.value, HOST_ORIGIN)) << c.value;
        else
            EXPECT_EQ(error_of([&] { detail::trusted_url(c.value, HOST_ORIGIN); }), c.message) << c.value;
    }
    // A non-string JSON address fails as malformed, before any origin comparison.
    EXPECT_EQ(error_of([] { detail::trusted_url_value(json(5), HOST_ORIGIN); }),
              "The update download address is invalid.");
}

// Reference resolution follows RFC 3986. "g" replaces the last segment "d;p", ".." climbs one
// level, and "../../../g" stops at the root instead of going above it. "?y" keeps the path but
// swaps the query, and "#s" keeps the query.
TEST(AddressRule, ResolvesReferencesByTheStandardAlgorithm) {
    const std::string base = "https://a.example/b/c/d;p?q";
    const struct {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"g", "https://a.example/b/c/g"},
        {"./g", "https://a.example/b/c/g"},
        {"g/", "https://a.example/b/c/g/"},
        {"/g", "https://a.example/g"},
        {"//g", "https://g"},
        {"?y", "https://a.example/b/c/d;p?y"},
        {"#s", "https://a.example/b/c/d;p?q#s"},
        {"..", "https://a.example/b/"},
        {"../..", "https://a.example/"},
        {"../../../g", "https://a.example/g"},
        {"/./g", "https://a.example/g"},
        {"g;x=1/../y", "https://a.example/b/c/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::resolve_reference(base, c.reference), c.expected) << c.reference;
}

// ---- manifest ----

json installer_entry(const std::string& version = "1.6.0") {
    // The file name and address are both built from the version, so the entry passes the
    // name-matches-version and expected-address checks for any version passed in.
    return {{"kind", "installer"},
            {"ready", true},
            {"name", "GMT-Mapstead-Setup-" + version + ".exe"},
            {"url", "/downloads/GMT-Mapstead-Setup-" + version + ".exe"},
            {"size", 1234},
            {"sha256", DIGEST}};
}

json manifest(const std::string& version = "1.6.0") {
    return {{"version", version}, {"ready", true}, {"files", json::array({installer_entry(version)})}};
}

// The running version is fixed at 1.5.0, so the default manifest version 1.6.0 counts as newer.
std::string manifest_error(const json& m) {
    return error_of([&] { read_manifest(m.dump(), "1.5.0", HOST_ORIGIN); });
}

TEST(Manifest, OffersANewerReadyInstaller) {
    const ManifestResult result = read_manifest(manifest().dump(), "1.5.0", HOST_ORIGIN);
    // A ManifestResult tests true only when a release is offered, and dereferences to that
    // Release.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result,
              (Release{"1.6.0", "GMT-Mapstead-Setup-1.6.0.exe",
                       "https://updates.example.org/downloads/GMT-Mapstead-Setup-1.6.0.exe", 1234, DIGEST}));
    // A byte-order mark and unknown keys at both levels are fine.
    json extra = manifest();
    // Extra keys are ignored at the top level and inside an entry.
    extra["notes"] = "x";
    extra["files"][0]["extra"] = {1, 2};
    // A non-installer entry is not validated, so its non-string url is harmless.
    extra["files"].push_back({{"kind", "notes"}, {"url", 5}});
    // A UTF-8 byte-order mark before the JSON is tolerated.
    EXPECT_TRUE(read_manifest("\xEF\xBB\xBF" + extra.dump(), "1.5.0", HOST_ORIGIN));
    // 1.10.0 is newer than 1.9.9.
    EXPECT_TRUE(read_manifest(manifest("1.10.0").dump(), "1.9.9", HOST_ORIGIN));
}

TEST(Manifest, NothingNewerReadsNoFurther) {
    json same = manifest("1.5.0");
    // "files" is deliberately broken here: an equal version returns empty before the file list is
    // read.
    same["files"] = "not even a list";
    EXPECT_FALSE(read_manifest(same.dump(), "1.5.0", HOST_ORIGIN));
    json older = manifest("1.4.9");
    EXPECT_FALSE(read_manifest(older.dump(), "1.5.0", HOST_ORIGIN));
    // Only the boolean true counts as ready. A string, a number, false, null or an absent key all
    // mean there is nothing to offer, again without reading the broken file list.
    for (const json& ready : {json("true"), json(1), json(false), json()}) {
        json m = manifest();
        m["ready"] = ready;
        m["files"] = 7;
        EXPECT_FALSE(read_manifest(m.dump(), "1.5.0", HOST_ORIGIN)) << ready.dump();
    }
    json absent = manifest();
    absent.erase("ready");
    EXPECT_FALSE(read_manifest(absent.dump(), "1.5.0", HOST_ORIGIN));
}

TEST(Manifest, RefusesBrokenManifestsWithTheirMessages) {
    json no_version = manifest();
    no_version.erase("version");
    // The version is checked before "ready": a missing version throws even when ready is false.
    no_version["ready"] = false;
    EXPECT_EQ(manifest_error(no_version), "The update has an invalid version number.");

    EXPECT_EQ(manifest_error(json::array()), "The update information is invalid.");
    EXPECT_EQ(manifest_error(json("text")), "The update information is invalid.");
    // Truncated JSON and invalid UTF-8 get the connection message, not the invalid-information
    // message.
    EXPECT_EQ(error_of([] { read_manifest("{\"version\": ", "1.5.0", HOST_ORIGIN); }),
              "Could not check for updates. Check your connection and try again.");
    EXPECT_EQ(error_of([] { read_manifest("{\"version\": \"\xff\"}", "1.5.0", HOST_ORIGIN); }),
              "Could not check for updates. Check your connection and try again.");

    const std::string list = "The update file list is invalid.";
    for (const json& files :
         {json("x"), json::object(), json::array({1}), json::array({installer_entry(), json()})}) {
        json m = manifest();
        m["files"] = files;
        EXPECT_EQ(manifest_error(m), list) << files.dump();
    }
    // 1 installer entry plus 100 extra entries makes 101, which is refused. Dropping one leaves
    // 100, which is accepted, so the list holds at most 100 entries.
    json many = manifest();
    for (int i = 0; i < 100; ++i) many["files"].push_back({{"kind", "notes"}});
    EXPECT_EQ(manifest_error(many), list);
    many["files"].erase(many["files"].size() - 1);
    EXPECT_NO_THROW(read_manifest(many.dump(), "1.5.0", HOST_ORIGIN));

    const std::string not_ready = "The update installer is not ready to download.";
    // Exactly one installer entry, whose own "ready" is boolean true, is required. Two entries,
    // none, or a missing, string or false "ready" all give the not-ready message.
    json two = manifest();
    two["files"].push_back(installer_entry());
    EXPECT_EQ(manifest_error(two), not_ready);
    json none = manifest();
    none["files"] = json::array();
    EXPECT_EQ(manifest_error(none), not_ready);
    for (const json& ready : {json(), json("true"), json(false)}) {
        json m = manifest();
        if (ready.is_null())
            m["files"][0].erase("ready");
        else
            m["files"][0]["ready"] = ready;
        EXPECT_EQ(manifest_error(m), not_ready) << ready.dump();
    }
}

// Together the size rows mean a JSON integer from 2 to 2147483648 inclusive. Floats (even 2.0),
// booleans, strings, negatives and 2^64-1 are refused. Name and address must match the version
// exactly and case-sensitively, with no percent-decoding.
TEST(Manifest, ValidatesTheInstallerEntry) {
    const std::string size_message = "The update is missing a valid file size or checksum.";
    const std::string origin_message = "The update must come from https://updates.example.org.";
    const std::string name = "GMT-Mapstead-Setup-1.6.0.exe";
    const struct {
        const char* label;
        const char* key;
        json value;
        std::string message;
    } cases[] = {
        {"size 0", "size", 0, size_message},
        {"size 1", "size", 1, size_message},
        {"size 2", "size", 2, ""},
        {"size 2^31", "size", 2147483648LL, ""},
        {"size 2^31+1", "size", 2147483649LL, size_message},
        {"size negative", "size", -5, size_message},
        {"size fractional", "size", 2.5, size_message},
        {"size 2.0", "size", 2.0, size_message},
        {"size true", "size", true, size_message},
        {"size text", "size", "1234", size_message},
        {"size huge", "size", json::parse("18446744073709551615"), size_message},
        {"size absent", "size", json(), size_message},
        {"digest upper case", "sha256", std::string(64, 'A'), size_message},
        {"digest short", "sha256", std::string(63, 'a'), size_message},
        {"digest long", "sha256", std::string(65, 'a'), size_message},
        {"digest not hex", "sha256", std::string(63, 'a') + "g", size_message},
        {"name other version", "name", "GMT-Mapstead-Setup-1.5.0.exe",
         "The update installer does not match its version."},
        {"name other case", "name", "gmt-mapstead-setup-1.6.0.exe",
         "The update installer does not match its version."},
        {"name absent", "name", json(), "The update installer does not match its version."},
        {"url absolute", "url", "https://updates.example.org/downloads/" + name, ""},
        {"url query", "url", "/downloads/" + name + "?x=1", origin_message},
        {"url fragment", "url", "/downloads/" + name + "#x", origin_message},
        {"url port", "url", "https://updates.example.org:8443/downloads/" + name, origin_message},
        {"url host case", "url", "https://UPDATES.example.org/downloads/" + name, origin_message},
        {"url http", "url", "http://updates.example.org/downloads/" + name, origin_message},
        {"url other host", "url", "https://evil.test/downloads/" + name, origin_message},
        {"url other path", "url", "/files/" + name,
         "The update installer has an unexpected download address."},
        {"url other name", "url", "/downloads/x.exe",
         "The update installer has an unexpected download address."},
        {"url encoded", "url", "/downloads/GMT-Mapstead-Setup-1.6.0%2Eexe",
         "The update installer has an unexpected download address."},
        {"url empty query", "url", "/downloads/" + name + "?",
         "The update installer has an unexpected download address."},
        {"url space", "url", "/downloads/ " + name, "The update download address is invalid."},
        {"url not text", "url", 12, "The update download address is invalid."},
    };
    for (const auto& c : cases) {
        json m = manifest();
        // A null value stands for removing the key from the entry.
        if (c.value.is_null())
            m["files"][0].erase(c.key);
        else
            m["files"][0][c.key] = c.value;
        if (c.message.empty())
            EXPECT_NO_THROW(read_manifest(m.dump(), "1.5.0", HOST_ORIGIN)) << c.label;
        else
            EXPECT_EQ(manifest_error(m), c.message) << c.label;
    }
}

TEST(Manifest, ChecksTheRunningVersionFirst) {
    // The running version is parsed before the manifest text: with a valid running version, "[]"
    // would get the invalid-information message instead.
    EXPECT_EQ(error_of([] { read_manifest("[]", "1.5", HOST_ORIGIN); }),
              "The update has an invalid version number.");
}

TEST(ReleaseValidation, ChecksTheRecordInOrder) {
    const Release good{"1.6.0", "GMT-Mapstead-Setup-1.6.0.exe",
                       "https://updates.example.org/downloads/GMT-Mapstead-Setup-1.6.0.exe", 2, DIGEST};
    // A valid record is returned by reference, as the very same object.
    EXPECT_EQ(&detail::validate_release(good, HOST_ORIGIN), &good);
    Release r = good;
    // Each step breaks the field under test and also a field checked later, so the message shows
    // which check runs first. The order is version, name, size and digest, origin, then expected
    // path.
    r.version = "1.6";
    r.name = "x";
    EXPECT_EQ(error_of([&] { detail::validate_release(r, HOST_ORIGIN); }),
              "The update has an invalid version number.");
    r = good;
    r.name = "x";
    r.size = 0;
    EXPECT_EQ(error_of([&] { detail::validate_release(r, HOST_ORIGIN); }),
              "The update installer does not match its version.");
    r = good;
    // One past MAX_DOWNLOAD_SIZE fails on size even though the address also leaves the origin, so
    // size comes before origin.
    r.size = MAX_DOWNLOAD_SIZE + 1;
    r.url = "https://evil.test/";
    EXPECT_EQ(error_of([&] { detail::validate_release(r, HOST_ORIGIN); }),
              "The update is missing a valid file size or checksum.");
    r = good;
    // On the origin but not /downloads/<name>, the record fails only the final path check.
    r.url = "https://updates.example.org/downloads/other.exe";
    EXPECT_EQ(error_of([&] { detail::validate_release(r, HOST_ORIGIN); }),
              "The update installer has an unexpected download address.");
}

TEST(ManifestSize, LimitIsInclusive) {
    json m = manifest();
    m["padding"] = "";
    // The base length is measured with empty padding. Each space adds exactly one byte to the
    // dump, so the padded text is exactly MAX_MANIFEST_SIZE bytes, which is accepted, and one byte
    // more is refused.
    const std::size_t base = m.dump().size();
    m["padding"] = std::string(MAX_MANIFEST_SIZE - base, ' ');
    ASSERT_EQ(m.dump().size(), static_cast<std::size_t>(MAX_MANIFEST_SIZE));
    EXPECT_TRUE(read_manifest(m.dump(), "1.5.0", HOST_ORIGIN));
    EXPECT_EQ(error_of([&] { read_manifest(m.dump() + " ", "1.5.0", HOST_ORIGIN); }),
              "The update information is too large.");
}

TEST(RetryRule, RetriesOnlyPassingFailures) {
    // Timeout (408), rate limit (429) and 500, 502, 503 and 504 are retried. Other 4xx codes, 501,
    // 505 and 3xx codes are not.
    for (int status : {408, 429, 500, 502, 503, 504}) EXPECT_TRUE(detail::retryable_status(status)) << status;
    for (int status : {400, 401, 403, 404, 410, 501, 505, 300, 304})
        EXPECT_FALSE(detail::retryable_status(status)) << status;
}

// ---- hand-off texts ----

HandoffJob sample_job() {
    HandoffJob job;
    job.parent_pid = 4242;
    // This value is above 2^53, so the expected output only matches if it is written as an exact
    // integer, never through a double.
    job.parent_started = 639012345678901234;
    // The ë in the user paths checks that non-ASCII text is escaped in the job file.
    job.installer = "C:\\Users\\Zoë\\AppData\\Local\\GMT Mapstead\\updates\\GMT-Mapstead-Setup-1.6.0.exe";
    job.install_dir = "C:\\Program Files\\GMT Mapstead";
    job.application = "C:\\Program Files\\GMT Mapstead\\GMTMapstead.exe";
    job.version = "1.6.0";
    job.size = 73400320;
    job.sha256 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    job.install_key = "0a1b2c3d4e5f60718293a4b5";
    job.install_log = "C:\\Users\\Zoë\\AppData\\Local\\GMT Mapstead\\updates\\install-1f\\installer.log";
    job.result_log = "C:\\Users\\Zoë\\AppData\\Local\\GMT Mapstead\\updates\\install-1f\\result.log";
    return job;
}

TEST(HandoffJobFile, IsOneAsciiLineWithKeysInOrder) {
    EXPECT_EQ(
        job_file_text(sample_job()),
        R"({"parentPid":4242,"parentStarted":639012345678901234,)"
        R"("installer":"C:\\Users\\Zo\u00eb\\AppData\\Local\\GMT Mapstead\\updates\\GMT-Mapstead-Setup-1.6.0.exe",)"
        R"("installDir":"C:\\Program Files\\GMT Mapstead",)"
        R"("application":"C:\\Program Files\\GMT Mapstead\\GMTMapstead.exe",)"
        R"("version":"1.6.0","size":73400320,)"
        R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",)"
        R"("installKey":"0a1b2c3d4e5f60718293a4b5",)"
        R"("installLog":"C:\\Users\\Zo\u00eb\\AppData\\Local\\GMT Mapstead\\updates\\install-1f\\installer.log",)"
        R"("resultLog":"C:\\Users\\Zo\u00eb\\AppData\\Local\\GMT Mapstead\\updates\\install-1f\\result.log"})");
    HandoffJob astral = sample_job();
    astral.install_dir = "D:\\\xF0\x9F\x97\xBA";  // U+1F5FA, outside the basic plane
    EXPECT_NE(job_file_text(astral).find(R"("installDir":"D:\\\ud83d\uddfa")"), std::string::npos);
}

TEST(HandoffCommandLine, ArgumentsInOrder) {
    // PowerShell switches come first, then -File and the script, then -JobFile and the job path,
    // in this exact order.
    EXPECT_EQ(helper_arguments("C:\\c\\install-1\\install-update.ps1", "C:\\c\\install-1\\update.json"),
              (std::vector<std::string>{"-NoLogo", "-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden",
                                        "-ExecutionPolicy", "Bypass", "-File",
                                        "C:\\c\\install-1\\install-update.ps1", "-JobFile",
                                        "C:\\c\\install-1\\update.json"}));
    // The path is relative to the system root and uses forward slashes.
    EXPECT_EQ(POWERSHELL_UNDER_SYSTEM_ROOT, "System32/WindowsPowerShell/v1.0/powershell.exe");
}

TEST(HandoffCommandLine, WindowsQuotingRoundTrips) {
    // Arguments without spaces or quotes stay bare. Backslashes are doubled only before a quote or
    // before the closing quote: "C:\A B\" ends in two backslashes, and in a\\"b the two
    // backslashes before the quote become four, followed by \". Empty and quoted arguments are
    // wrapped.
    EXPECT_EQ(windows_command_line({"C:\\Windows\\powershell.exe", "-File", "C:\\Users\\A B\\x.ps1"}),
              R"(C:\Windows\powershell.exe -File "C:\Users\A B\x.ps1")");
    EXPECT_EQ(windows_command_line({"", "a\"b", "C:\\A B\\", "a\\\\\"b"}),
              R"("" "a\"b" "C:\A B\\" "a\\\\\"b")");
}

std::string fixture_text(const std::string& relative) {
    // Binary mode keeps the file's bytes, line endings included. A file that cannot be read yields
    // an empty text, so the comparison that uses it fails.
    std::ifstream in(std::string(MAPSTEAD_FIXTURES) + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HelperScript, MatchesTheReviewedText) {
    // The script runs where no test of ours can run it, so every change to
    // it is a deliberate change of this reviewed copy.
    EXPECT_EQ(std::string(HELPER_SCRIPT), fixture_text("update/install-update.ps1"));
}

TEST(HelperScript, IsPlainAsciiAndCarriesEveryMessage) {
    for (const char c : HELPER_SCRIPT)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 128 && (c >= 32 || c == '\n')) << int(c);
    // Several entries include PowerShell quote marks, so they pin the exact pieces the script
    // concatenates. WaitForExit(600000) is a ten-minute wait in milliseconds.
    for (const char* text :
         {"Another GMT Mapstead update is already running.",
          "GMT Mapstead did not close. The update was cancelled.",
          "The installer size changed. Please download the update again.",
          "The installer checksum changed. Please download the update again.",
          "'The installer returned code '", "'. See '",
          "The installed version could not be confirmed. See the update log.",
          "'GMT Mapstead could not finish updating. '", "'GMT Mapstead update'", "'Updated to '", "' at '",
          "'Local\\GMTMapsteadUpdate-' + $job.installKey", "WaitForExit(600000)",
          "Start-Sleep -Milliseconds 500",
          "'/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /NOCLOSEAPPLICATIONS /NORESTARTAPPLICATIONS "
          "/RESTARTEXITCODE=3010 /DIR=\"' + $job.installDir + '\" /LOG=\"' + $job.installLog + '\"'",
          "'BUILD_INFORMATION.json'", "[string]$JobFile", "$ErrorActionPreference = 'Stop'"}) {
        EXPECT_NE(HELPER_SCRIPT.find(text), std::string_view::npos) << text;
    }
    // The script deletes nothing.
    for (const char* verb : {"Remove-Item", "Delete(", "del "})
        EXPECT_EQ(HELPER_SCRIPT.find(verb), std::string_view::npos) << verb;
}

}  // namespace
