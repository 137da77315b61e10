/*
 * Finds a Ghostscript console program through a fixed order of sources, builds the cache paths and
 * argument list for rendering a map file to PNG, and turns a file that is not a picture into text
 * for the Data view. The search itself lives in the GhostscriptSearch form of find_ghostscript;
 * the two-argument form only fills that struct from the real platform and PATH lookup, so both
 * follow one order. The path preview_target builds becomes the -sOutputFile value in
 * ghostscript_arguments. No state is kept between calls.
 */
#include "system/preview_files.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "core/errors.hpp"

namespace mapstead {
namespace {

// Every file called `name` anywhere below `folder`, sorted by path so the
// choice among several copies does not depend on directory order.
QStringList files_named_below(const QString& folder, const QString& name) {
    QStringList found;
    // An empty or missing folder yields no files, so a search without an application root or
    // vendor folder just adds nothing.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return found;
    }
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    // Sorting by full path makes the last() pick in find_ghostscript repeatable: with vendor/a and
    // vendor/b both holding gswin64c.exe, the b copy is chosen.
    std::sort(found.begin(), found.end());
    return found;
}

// The installed versions: <program_files_gs>/<version>/bin/gswin64c.exe.
QStringList installed_copies(const QString& program_files_gs) {
    QStringList found;
    const QDir root(program_files_gs);
    if (!root.exists()) {
        return found;
    }
    // Version folders come in name order and names compare as text, so "10.01" sorts before "9.56"
    // and the "9.56" copy ends up last.
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString candidate = root.filePath(version + QStringLiteral("/bin/gswin64c.exe"));
        if (QFileInfo(candidate).isFile()) {
            found << candidate;
        }
    }
    return found;
}

}  // namespace

std::optional<QString> find_ghostscript(const GhostscriptSearch& search) {
    // A configured path counts only when it names an existing file; a stale setting falls through
    // to the other sources instead of failing.
    if (!search.configured.isEmpty() && QFileInfo(search.configured).isFile()) {
        return search.configured;
    }
    // A GhostscriptSearch with no find_executable skips the search path entirely.
    if (search.find_executable) {
        for (const char* name : {"gswin64c", "gswin32c", "gs"}) {
            const QString found = search.find_executable(QString::fromLatin1(name));
            if (!found.isEmpty()) {
                return found;
            }
        }
    }
    // Candidates are appended vendor gswin64c, then vendor gswin32c, then installed copies, and
    // only the last is returned, so a later group beats an earlier one.
    QStringList candidates;
    if (!search.application_root.isEmpty()) {
        const QString vendor = QDir(search.application_root).filePath(QStringLiteral("vendor"));
        candidates << files_named_below(vendor, QStringLiteral("gswin64c.exe"));
        candidates << files_named_below(vendor, QStringLiteral("gswin32c.exe"));
    }
    if (search.windows) {
        candidates << installed_copies(search.program_files_gs);
    }
    if (candidates.isEmpty()) {
        return std::nullopt;
    }
    return candidates.last();
}

std::optional<QString> find_ghostscript(const QString& configured, const QString& application_root) {
    GhostscriptSearch search;
    search.configured = configured;
    search.application_root = application_root;
#ifdef _WIN32
    search.windows = true;
#endif
    search.find_executable = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    return find_ghostscript(search);
}

QString preview_target(const QString& project_dir, const QString& file) {
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a leading point in the stem and drops only the last extension: ".hidden" stays
    // ".hidden", "map.tar.ps" becomes "map.tar".
    const QString stem = dot > 0 ? name.left(dot) : name;
    return QDir(project_dir).filePath(QStringLiteral(".preview/") + stem + QStringLiteral(".png"));
}

QString preview_target(const QString& project_dir, const QString& file, int dpi) {
    QString target = preview_target(project_dir, file);
    target.chop(4);
    return target + QStringLiteral("@%1dpi.png").arg(dpi);
}

QStringList ghostscript_arguments(const QString& target, const QString& input, int dpi) {
    return {QStringLiteral("-dSAFER"),
            QStringLiteral("-dBATCH"),
            QStringLiteral("-dNOPAUSE"),
            QStringLiteral("-sDEVICE=pngalpha"),
            QStringLiteral("-r%1").arg(dpi),
            QStringLiteral("-dEPSCrop"),
            QStringLiteral("-dFirstPage=1"),
            QStringLiteral("-dLastPage=1"),
            QStringLiteral("-sOutputFile=") + target,
            input};
}

QString group_thousands(std::int64_t value) {
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    // Commas go in from the right so earlier positions stay valid: "1234567" (size 7) gets inserts
    // at 4 then 1, giving "1,234,567".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(','));
    }
    return negative ? QStringLiteral("-") + digits : digits;
}

QString preview_note_text(const QString& path, std::int64_t size) {
    // suffix() is the text after the last point: 1234 bytes of grid.nc give "1,234 bytes · NC".
    const QString suffix = QFileInfo(path).suffix();
    const QString kind = suffix.isEmpty() ? QStringLiteral("FILE") : suffix.toUpper();
    return group_thousands(size) + QStringLiteral(" bytes · ") + kind;
}

QString data_view_text(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(file.errorString().toStdString());
    }
    // The full size is taken before reading so the text can tell whether the read part is the
    // whole file.
    const std::int64_t size = file.size();
    const QByteArray head = file.read(TEXT_PREVIEW_LIMIT);
    // A short read is not itself an error; the device error flag tells end of file from a failed
    // read.
    if (file.error() != QFileDevice::NoError) {
        throw FileError(file.errorString().toStdString());
    }
    const QString name = QFileInfo(path).fileName();
    // Only the first BINARY_PROBE_LIMIT bytes are probed; a zero byte further in still shows as
    // text.
    if (head.left(BINARY_PROBE_LIMIT).contains('\0')) {
        return name + QStringLiteral("\n\nBinary data file (") + group_thousands(size) +
               QStringLiteral(
                   " bytes).\nUse grdinfo to inspect a netCDF/GMT grid, or select "
                   "the appropriate GMT tool to process this file.");
    }
    // Decoding replaces each invalid sequence with U+FFFD.
    QString text = QString::fromUtf8(head);
    // A file of exactly TEXT_PREVIEW_LIMIT bytes is read whole and gets no note.
    if (size > head.size()) {
        text += QStringLiteral("\n\n[Preview limited to first 250 KB]");
    }
    return text;
}

}  // namespace mapstead
