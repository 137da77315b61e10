#pragma once
// The file side of the map preview: where Ghostscript is, how it is asked to
// render, where renders are cached, and how a file that is not a picture is
// shown as text. Plain functions, so the window stays a thin adapter.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace mapstead {

// Where find_ghostscript looks; the window fills it from its settings and
// application root. The search-path lookup is a parameter so tests can
// decide what PATH holds.
struct GhostscriptSearch {
    QString configured;        // the settings' "ghostscript" value, may be empty
    QString application_root;  // its "vendor" folder is searched at any depth
    bool windows = false;      // whether installed copies in Program Files count
    QString program_files_gs = QStringLiteral("C:/Program Files/gs");
    // Returns the path of a program found on the search path, or empty.
    std::function<QString(const QString&)> find_executable;
};

// The Ghostscript console program to use, or nothing: the configured file;
// else gswin64c, gswin32c or gs on the search path; else the last of the
// copies below vendor (gswin64c.exe, then gswin32c.exe) and, on Windows, the
// installed gswin64c.exe versions, so an installed copy wins over a shipped one.
std::optional<QString> find_ghostscript(const GhostscriptSearch& search);

// The same search with the real executable search path and platform.
std::optional<QString> find_ghostscript(const QString& configured, const QString& application_root);

// The render cache file of `file`: ".preview/<name without last extension>.png"
// inside the project folder, so map.ps and map.pdf share map.png.
QString preview_target(const QString& project_dir, const QString& file);
// A sharper render of the same file for a zoomed preview, kept beside it and
// keyed by its resolution: ".preview/<name>@<dpi>dpi.png".
QString preview_target(const QString& project_dir, const QString& file, int dpi);

// The fixed argument list of a preview render: first page only, 110 dpi,
// PNG with transparency, EPS cropped to its box, file access restricted.
// The headless renderer asks for another resolution.
inline constexpr int PREVIEW_DPI = 110;
QStringList ghostscript_arguments(const QString& target, const QString& input, int dpi = PREVIEW_DPI);

// 1234567 -> "1,234,567".
QString group_thousands(std::int64_t value);

// "{size with commas} bytes · {EXT}" (EXT the last extension in upper case,
// or FILE without one).
QString preview_note_text(const QString& path, std::int64_t size);

// How many bytes of a file are shown as text, and how far a zero byte marks
// it as binary.
inline constexpr std::int64_t TEXT_PREVIEW_LIMIT = 250000;
inline constexpr std::int64_t BINARY_PROBE_LIMIT = 8192;

// The Data view's text for a file that is not shown as a picture: its first
// 250000 bytes as UTF-8 (with a note when there is more), or a short note
// for binary data. Reads no more than the limit. Throws FileError with the
// system's message when the file cannot be read.
QString data_view_text(const QString& path);

}  // namespace mapstead
