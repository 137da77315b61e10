#pragma once
// The GMT runtime in use: discovery of a GMT 4 ("classic") or GMT 5/6
// ("modern") installation, the environment of GMT child processes, and the
// command line of one step (a program path and an argument list, never shell
// text).
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace mapstead {

inline constexpr const char* DEFAULT_ENGINE_REASON =
    "GMT 4 was not found. Select the bin folder of a GMT 4 installation.";
inline constexpr const char* MODERN_UNAVAILABLE_REASON =
    "GMT 5/6 is required for this workflow. Select its bin folder in Settings.";

// Probe time-outs: a hanging probe costs this long before the next folder.
inline constexpr int CLASSIC_PROBE_TIMEOUT_MS = 8000;
inline constexpr int MODERN_PROBE_TIMEOUT_MS = 10000;

struct Engine {
    QString bin_dir;  // accepted folder, fully resolved; after a failed GMT 4 search the folder asked for
    QString version;  // e.g. "4.5.18" or "6.4.0"
    bool available = false;
    QString reason = QString::fromLatin1(DEFAULT_ENGINE_REASON);  // empty when available

    // ---- GMT 4 scripts on GMT 5/6 (system/classic_runtime.hpp) ----
    // Set on a GMT 5/6 runtime that stands in for a missing GMT 4: classic
    // scripts run as `gmt <program>` in its classic mode, with their GMT 4
    // habits rewritten step by step.
    bool serves_gmt4 = false;
    // Why no GMT 4 was accepted, kept for the runtime settings dialog.
    QString gmt4_search{};

    // "GMT {version}" when available, otherwise the reason.
    QString status() const;

    // True when the version's first dot-separated part is a whole number of 5
    // or more. Decides the command-line form; follows the version found, not
    // the family chosen in the window.
    bool modern() const;

    // GMT 4 search: the given folder ("~" expanded) or every default root.
    // Never throws; an unusable result carries its reason.
    static Engine discover(const QString& bin_dir = {});

    // GMT 5/6 search: the given folder or every default root.
    static Engine discover_modern(const QString& bin_dir = {});

    // The complete environment of a GMT child process.
    QProcessEnvironment environment() const;

    // The process command line: absolute program path first, then (modern
    // only) the module name, then the arguments. Throws, in this order:
    // RuntimeUnavailableError (the reason), ValueError (bad module name),
    // MissingFileError (program absent), ValueError (NUL in an argument).
    QStringList resolve_command(const QString& module, const QStringList& args) const;
    QStringList resolve_command(const std::string& module, const std::vector<std::string>& args) const;

    friend bool operator==(const Engine&, const Engine&) = default;
};

// Same as Engine::discover.
Engine discover(const QString& bin_dir = {});

namespace detail {

// Everything discovery reads from the outside world, so tests can set it.
struct DiscoveryContext {
    QString application_root;         // for the "vendor" folders
    QProcessEnvironment environment;  // the application's environment (GMT4_BIN, GMT6_BIN, PATH, ...)
    QString home;                     // for a leading "~"
    QStringList drive_bases;          // GMT 4 search: "C:/programs", "C:/Program Files", "C:/" on Windows
    QStringList modern_drive_bases;   // GMT 5/6 search: "C:/programs", "C:/Program Files" on Windows
    int classic_timeout_ms = CLASSIC_PROBE_TIMEOUT_MS;
    int modern_timeout_ms = MODERN_PROBE_TIMEOUT_MS;
};

// The context of this process: application_root(), the system environment,
// the home folder, and the drive bases on Windows only.
DiscoveryContext system_context();

Engine discover(const QString& bin_dir, const DiscoveryContext& context);
Engine discover_modern(const QString& bin_dir, const DiscoveryContext& context);

// The environment for `engine` built on `base` (the application's own).
QProcessEnvironment environment(const Engine& engine, const QProcessEnvironment& base,
                                const QString& application_root);

// The resolved path of the executable `name` in `folder`, or nothing. Tries
// no ending then ".exe" (".exe" first on Windows); a candidate must be a
// regular file that ends in ".exe" or that the user may execute.
std::optional<QString> find_program(const QString& folder, const QString& name);

// Process-creation flags of the discovery probes: CREATE_NO_WINDOW on
// Windows, 0 elsewhere.
unsigned long startup_flags();

// Ghostscript console programs "gswin64c.exe": those matching
// "<program_files_gs>/*/bin/gswin64c.exe" sorted by path, then those at any
// depth below `vendor_ghostscript` sorted by path.
QStringList ghostscript_candidates(const QString& program_files_gs, const QString& vendor_ghostscript);

// The folder that goes first on PATH: that of the last candidate, or empty.
// Paths compare as text, so a vendor copy always wins over installed ones.
QString ghostscript_folder(const QStringList& candidates);

// PATH with `folder` in front; an empty previous PATH adds no empty entry.
QString prepend_path(const QString& folder, const QString& previous);

}  // namespace detail

}  // namespace mapstead
