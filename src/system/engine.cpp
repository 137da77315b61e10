#include "system/engine.hpp"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

#include "core/errors.hpp"
#include "system/folders.hpp"
#include "system/paths.hpp"
#include "system/qt_text.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // keep std::max usable
#endif
#include <windows.h>
#endif

namespace mapstead {

namespace {

const QString PATH_KEY = QStringLiteral("PATH");
const QString SHAREDIR_KEY = QStringLiteral("GMT_SHAREDIR");

// The "share" folder beside a bin folder.
QString share_beside(const QString& bin_dir) {
    const QString absolute = QDir::cleanPath(QFileInfo(bin_dir).absoluteFilePath());
    return QDir::cleanPath(QFileInfo(absolute).path() + QStringLiteral("/share"));
}

QString expand_home(const QString& folder, const QString& home) {
    if (folder == QStringLiteral("~")) {
        return home;
    }
    if (folder.startsWith(QStringLiteral("~/"))
#ifdef _WIN32
        || folder.startsWith(QStringLiteral("~\\"))
#endif
    ) {
        return home + folder.mid(1);
    }
    return folder;
}

QStringList search_path(const QProcessEnvironment& env) {
    // Empty entries would mean the working folder; they are not searched.
    return env.value(PATH_KEY).split(QDir::listSeparator(), Qt::SkipEmptyParts);
}

QString find_on_path(const QStringList& names, const QProcessEnvironment& env) {
    const QStringList folders = search_path(env);
    if (folders.isEmpty()) {
        return {};
    }
    for (const QString& name : names) {
        const QString found = QStandardPaths::findExecutable(name, folders);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

// Direct sub-folders of `base` whose names match `pattern`, as full paths.
QStringList sub_folders(const QString& base, const QString& pattern, bool sorted) {
    QDir dir(base);
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
#ifndef _WIN32
    filters |= QDir::CaseSensitive;  // names compare as the file system does
#endif
    QStringList paths;
    const QStringList names = dir.entryList({pattern}, filters, QDir::Unsorted);
    for (const QString& name : names) {
        paths << dir.filePath(name);
    }
    if (sorted) {
        std::sort(paths.begin(), paths.end());
    }
    return paths;
}

QStringList classic_roots(const QString& bin_dir, const detail::DiscoveryContext& context) {
    if (!bin_dir.isEmpty()) {
        return {expand_home(bin_dir, context.home)};
    }
    QStringList roots;
    const QString configured = context.environment.value(QStringLiteral("GMT4_BIN"));
    if (!configured.isEmpty()) {
        roots << configured;
    }
    const QDir app(context.application_root);
    roots << app.filePath(QStringLiteral("vendor/gmt4/app/bin"))
          << app.filePath(QStringLiteral("vendor/gmt/bin"))
          << app.filePath(QStringLiteral("vendor/gmt4/bin"));
    QStringList bases{app.filePath(QStringLiteral("vendor"))};
    bases << context.drive_bases;
    for (const QString& base : bases) {
        if (!QFileInfo(base).isDir()) {
            continue;
        }
        for (const QString& pattern : {QStringLiteral("GMT*"), QStringLiteral("gmt*")}) {
            for (const QString& folder : sub_folders(base, pattern, true)) {
                roots << folder + QStringLiteral("/bin");
            }
        }
    }
    const QString on_path =
        find_on_path({QStringLiteral("gmtdefaults"), QStringLiteral("gmtdefaults.exe")}, context.environment);
    if (!on_path.isEmpty()) {
        roots << QFileInfo(fully_resolved(on_path)).absolutePath();
    }
    return roots;
}

QStringList modern_roots(const QString& bin_dir, const detail::DiscoveryContext& context) {
    if (!bin_dir.isEmpty()) {
        return {bin_dir};
    }
    QStringList roots;
    // An empty GMT6_BIN would name the working folder; it counts as unset.
    const QString configured = context.environment.value(QStringLiteral("GMT6_BIN"));
    if (!configured.isEmpty()) {
        roots << configured;
    }
    const QDir app(context.application_root);
    roots << app.filePath(QStringLiteral("vendor/gmt6/bin"))
          << app.filePath(QStringLiteral("vendor/gmt6/app/bin"));
    for (const QString& folder :
         sub_folders(app.filePath(QStringLiteral("vendor/gmt6")), QStringLiteral("*"), false)) {
        roots << folder + QStringLiteral("/bin");
    }
    const QString on_path =
        find_on_path({QStringLiteral("gmt"), QStringLiteral("gmt.exe")}, context.environment);
    if (!on_path.isEmpty()) {
        roots << QFileInfo(on_path).absolutePath();
    }
    for (const QString& base : context.modern_drive_bases) {
        if (!QFileInfo(base).isDir()) {
            continue;
        }
        for (const QString& folder : sub_folders(base, QStringLiteral("[Gg][Mm][Tt]*"), false)) {
            roots << folder + QStringLiteral("/bin");
        }
    }
    return roots;
}

struct ProbeResult {
    bool finished = false;  // false: could not start or timed out
    QString error;          // the reason when not finished
    bool exit_ok = false;   // normal exit with status 0
    QByteArray out;
    QByteArray err;
};

// Runs one discovery probe: program path and argument list, no shell, no
// standard input, within `timeout_ms`.
ProbeResult run_probe(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                      int timeout_ms) {
    ProbeResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef _WIN32
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= detail::startup_flags(); });
#endif
    const QDeadlineTimer deadline(timeout_ms);
    process.start();
    if (!process.waitForStarted(std::max<qint64>(deadline.remainingTime(), 0))) {
        result.error = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(-1);
        }
        return result;
    }
    if (!process.waitForFinished(std::max<qint64>(deadline.remainingTime(), 0))) {
        process.kill();
        process.waitForFinished(-1);
        result.error = QStringLiteral("no answer within %1 seconds").arg(timeout_ms / 1000.0);
        return result;
    }
    result.finished = true;
    result.exit_ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString classic_version(const QString& output) {
    static const QRegularExpression pattern_a(
        QStringLiteral(R"((?:GMT(?:\s+Version)?|gmtdefaults)\s*\[?\s*(\d+\.\d+(?:\.\d+)?))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pattern_b(QStringLiteral(R"(\b(4\.\d+\.\d+)\b)"));
    QRegularExpressionMatch match = pattern_a.match(output);
    if (!match.hasMatch()) {
        match = pattern_b.match(output);
    }
    return match.hasMatch() ? match.captured(1) : QString();
}

QProcessEnvironment probe_environment(const QProcessEnvironment& base, const QString& root) {
    QProcessEnvironment env = base;
    env.insert(PATH_KEY, detail::prepend_path(root, base.value(PATH_KEY)));
    return env;
}

}  // namespace

namespace detail {

QString prepend_path(const QString& folder, const QString& previous) {
    if (previous.isEmpty()) {
        return folder;
    }
    return folder + QDir::listSeparator() + previous;
}

std::optional<QString> find_program(const QString& folder, const QString& name) {
    if (folder.isEmpty()) {
        return std::nullopt;  // no folder is not the working folder
    }
#ifdef _WIN32
    const QStringList candidates{name + QStringLiteral(".exe"), name};
#else
    const QStringList candidates{name, name + QStringLiteral(".exe")};
#endif
    for (const QString& candidate : candidates) {
        const QFileInfo info(QDir(folder).filePath(candidate));
        if (!info.isFile()) {
            continue;
        }
#ifdef _WIN32
        const bool runnable = true;  // every existing file passes the permission test there
#else
        const bool runnable =
            candidate.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) || info.isExecutable();
#endif
        if (runnable) {
            return info.canonicalFilePath();
        }
    }
    return std::nullopt;
}

unsigned long startup_flags() {
#ifdef _WIN32
    return CREATE_NO_WINDOW;
#else
    return 0;
#endif
}

QStringList ghostscript_candidates(const QString& program_files_gs, const QString& vendor_ghostscript) {
    const QString program = QStringLiteral("gswin64c.exe");
    QStringList installed;
    for (const QString& folder : sub_folders(program_files_gs, QStringLiteral("*"), false)) {
        const QString candidate = folder + QStringLiteral("/bin/") + program;
        if (QFileInfo::exists(candidate)) {
            installed << candidate;
        }
    }
    std::sort(installed.begin(), installed.end());
    QStringList vendored;
    if (QFileInfo(vendor_ghostscript).isDir()) {
        QDirIterator it(vendor_ghostscript, {program}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            vendored << it.next();
        }
    }
    std::sort(vendored.begin(), vendored.end());
    return installed + vendored;
}

QString ghostscript_folder(const QStringList& candidates) {
    return candidates.isEmpty() ? QString() : QFileInfo(candidates.last()).absolutePath();
}

DiscoveryContext system_context() {
    DiscoveryContext context;
    context.application_root = application_root();
    context.environment = QProcessEnvironment::systemEnvironment();
    context.home = QDir::homePath();
#ifdef _WIN32
    // Drive folders mean something only on Windows; elsewhere "C:/" would be
    // a folder relative to wherever the program was started.
    context.drive_bases = {QStringLiteral("C:/programs"), QStringLiteral("C:/Program Files"),
                           QStringLiteral("C:/")};
    context.modern_drive_bases = {QStringLiteral("C:/programs"), QStringLiteral("C:/Program Files")};
#endif
    return context;
}

Engine discover(const QString& bin_dir, const DiscoveryContext& context) {
    const QStringList roots = classic_roots(bin_dir, context);
    QStringList messages;
    QSet<QString> seen;
    for (const QString& root : roots) {
        const QString resolved = fully_resolved(root);
        if (seen.contains(resolved)) {
            continue;
        }
        seen.insert(resolved);
        const std::optional<QString> program = find_program(root, QStringLiteral("gmtdefaults"));
        if (!program) {
            messages << QStringLiteral("No gmtdefaults executable in %1").arg(root);
            continue;
        }
        QProcessEnvironment env =
            probe_environment(context.environment, QDir::cleanPath(QFileInfo(root).absoluteFilePath()));
        env.insert(SHAREDIR_KEY, share_beside(root));
        const ProbeResult probe =
            run_probe(*program, {QStringLiteral("-D")}, env, context.classic_timeout_ms);
        if (!probe.finished) {
            messages
                << QStringLiteral("Could not start %1: %2").arg(QFileInfo(*program).fileName(), probe.error);
            continue;
        }
        const QString version = classic_version(QString::fromUtf8(probe.out + probe.err));
        if (!version.isEmpty() && version.section(QLatin1Char('.'), 0, 0) == QStringLiteral("4")) {
            return Engine{resolved, version, true, QString()};
        }
        messages << QStringLiteral("%1: expected GMT 4; found %2")
                        .arg(root, version.isEmpty() ? QStringLiteral("an unrecognized version") : version);
    }
    Engine engine;
    engine.bin_dir = bin_dir.isEmpty() ? QString() : expand_home(bin_dir, context.home);
    if (!messages.isEmpty()) {
        engine.reason = messages.join(QStringLiteral("; "));
    }
    return engine;
}

Engine discover_modern(const QString& bin_dir, const DiscoveryContext& context) {
    // The version must not continue a longer number: "4.5.18" holds "5.18"
    // at a word boundary, and a GMT 4 gmt must not pass for GMT 5.
    static const QRegularExpression pattern(QStringLiteral(R"((?<![\d.])\b([56]\.\d+(?:\.\d+)?)\b)"));
    QProcessEnvironment base = context.environment;
    base.remove(SHAREDIR_KEY);
    for (const QString& root : modern_roots(bin_dir, context)) {
        const std::optional<QString> program = find_program(root, QStringLiteral("gmt"));
        if (!program) {
            continue;
        }
        const ProbeResult probe =
            run_probe(*program, {QStringLiteral("--version")},
                      probe_environment(base, QDir::cleanPath(QFileInfo(root).absoluteFilePath())),
                      context.modern_timeout_ms);
        if (!probe.finished || !probe.exit_ok) {
            continue;
        }
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(probe.out));
        if (match.hasMatch()) {
            return Engine{fully_resolved(root), match.captured(1), true, QString()};
        }
    }
    return Engine{QString(), QString(), false, QString::fromLatin1(MODERN_UNAVAILABLE_REASON)};
}

QProcessEnvironment environment(const Engine& engine, const QProcessEnvironment& base,
                                const QString& application_root) {
    QProcessEnvironment env = base;
    if (engine.bin_dir.isEmpty()) {
        return env;
    }
    env.insert(PATH_KEY, prepend_path(engine.bin_dir, env.value(PATH_KEY)));
    // Only a GMT share tree (it has the palette folder "cpt") may become
    // GMT_SHAREDIR: for a system install in /usr/bin the folder beside bin is
    // /usr/share, and pointing GMT there makes every palette lookup fail.
    const QString share = share_beside(engine.bin_dir);
    if (QFileInfo(share + QStringLiteral("/cpt")).isDir()) {
        env.insert(SHAREDIR_KEY, share);
    }
#ifdef _WIN32
    // GMT's own calls of Ghostscript (psconvert) find the console program here.
    const QString ghostscript = ghostscript_folder(
        ghostscript_candidates(QStringLiteral("C:/Program Files/gs"),
                               QDir(application_root).filePath(QStringLiteral("vendor/ghostscript"))));
    if (!ghostscript.isEmpty()) {
        env.insert(PATH_KEY, prepend_path(QDir::toNativeSeparators(ghostscript), env.value(PATH_KEY)));
    }
#else
    Q_UNUSED(application_root);
#endif
    return env;
}

}  // namespace detail

QString Engine::status() const { return available ? QStringLiteral("GMT %1").arg(version) : reason; }

bool Engine::modern() const {
    if (version.isEmpty()) {
        return false;
    }
    bool ok = false;
    const int major = version.section(QLatin1Char('.'), 0, 0).trimmed().toInt(&ok);
    return ok && major >= 5;
}

Engine Engine::discover(const QString& bin_dir) {
    return detail::discover(bin_dir, detail::system_context());
}

Engine Engine::discover_modern(const QString& bin_dir) {
    return detail::discover_modern(bin_dir, detail::system_context());
}

Engine discover(const QString& bin_dir) { return Engine::discover(bin_dir); }

QProcessEnvironment Engine::environment() const {
#ifdef _WIN32
    const QString root = application_root();
#else
    const QString root;
#endif
    return detail::environment(*this, QProcessEnvironment::systemEnvironment(), root);
}

QStringList Engine::resolve_command(const QString& module, const QStringList& args) const {
    static const QRegularExpression plain_name(QStringLiteral(R"(\A[A-Za-z][A-Za-z0-9_]*\z)"));
    if (!available) {
        throw RuntimeUnavailableError(reason.toStdString());
    }
    if (!plain_name.match(module).hasMatch()) {
        throw ValueError("Choose a GMT module name, without a path or shell operators.");
    }
    const std::optional<QString> program =
        detail::find_program(bin_dir, modern() ? QStringLiteral("gmt") : module);
    if (!program) {
        throw MissingFileError(QStringLiteral("The GMT installation does not include %1: %2")
                                   .arg(module, bin_dir)
                                   .toStdString());
    }
    for (const QString& arg : args) {
        if (arg.contains(QChar(u'\0'))) {
            throw ValueError("Arguments cannot contain NUL characters.");
        }
    }
    QStringList command{*program};
    if (modern()) {
        command << module;
    }
    return command + args;
}

QStringList Engine::resolve_command(const std::string& module, const std::vector<std::string>& args) const {
    QStringList converted;
    converted.reserve(static_cast<qsizetype>(args.size()));
    for (const std::string& arg : args) {
        converted << qtext(arg);
    }
    return resolve_command(qtext(module), converted);
}

}  // namespace mapstead
