/*
 * Hands a verified installer to a detached Windows PowerShell helper that installs it for the
 * running application. launch_update checks, in order, that the release is valid and newer, that
 * self-update is possible, that the installer is this release's file in the update cache and still
 * verifies, and that both the application and PowerShell exist. It then writes the helper script
 * and a JSON job file into a new job folder and starts the helper through HandoffSetup::spawn.
 * HandoffSetup carries everything taken from the environment: current_handoff_setup supplies the
 * live values, while callers of the detail function can pass others.
 */
#include "system/update_handoff.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/errors.hpp"
#include "system/folders.hpp"
#include "system/paths.hpp"
#include "system/qt_text.hpp"
#include "system/running_app.hpp"
#include "system/update_download.hpp"

#ifdef _WIN32
#include <windows.h>

#include <QProcess>
#endif

namespace mapstead {
namespace {

constexpr const char* NOT_NEWER = "This update is not newer than the running application.";
constexpr const char* NOT_INSTALLED = "Install GMT Mapstead using its setup wizard to enable in-app updates.";
constexpr const char* NOT_IN_CACHE = "The installer is not in the verified update cache.";
constexpr const char* NO_APPLICATION = "The installed application could not be found.";
constexpr const char* COULD_NOT_START = "Could not start the updater. Your application has not been closed.";
constexpr const char* APPLICATION_EXE = "GMTMapstead.exe";

std::string native(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// Opens with NewOnly, so an existing file is never overwritten, and treats a short write or a
// failed flush as a FileError.
void write_new_file(const QString& path, const std::string& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(content.data(), static_cast<qint64>(content.size())) !=
            static_cast<qint64>(content.size()) ||
        !file.flush())
        throw FileError("Could not write " + native(path) + ": " + file.errorString().toStdString());
}

// A new job folder, created exclusively: an existing folder is never reused.
QString new_job_folder(const QString& cache) {
    if (!QDir().mkpath(cache)) throw FileError("Could not create the folder " + native(cache) + ".");
    // A clash makes mkdir fail and draws a new random name; after eight failures it gives up.
    for (int tries = 0; tries < 8; ++tries) {
        const QString name =
            QStringLiteral("install-") + QString::number(QRandomGenerator::system()->generate64(), 16)
                                             .rightJustified(16, QLatin1Char('0'));
        if (QDir(cache).mkdir(name)) return QDir(cache).filePath(name);
    }
    throw FileError("Could not create a job folder in " + native(cache) + ".");
}

std::string origin_host(std::string_view origin) {
    const std::string_view scheme = "https://";
    return std::string(origin.starts_with(scheme) ? origin.substr(scheme.size()) : origin);
}

}  // namespace

std::string detail::install_key(const QString& install_dir) {
    // Full case folding (ß folds to ss, İ to i̇), which Qt's own folding does
    // not do: ICU provides it.
    const std::u16string source = install_dir.toStdU16String();
    // Folding can lengthen text (ß becomes ss), so the buffer allows three units for each source
    // unit plus a terminator.
    std::vector<UChar> folded(source.size() * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()),
                                         reinterpret_cast<const UChar*>(source.data()),
                                         static_cast<int32_t>(source.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) throw FileError("Could not fold the letter case of " + native(install_dir) + ".");
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(folded.data()), length);
    // Only the first 24 hex digits of the SHA-256 are kept; spellings of a folder that differ only
    // in letter case give the same key.
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(24).toStdString();
}

std::int64_t detail::parent_start_ticks() {
#ifdef _WIN32
    // The creation time of this process, in 100-nanosecond units.
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        throw FileError("Could not identify the running application");
    ULARGE_INTEGER ticks;
    ticks.LowPart = created.dwLowDateTime;
    ticks.HighPart = created.dwHighDateTime;
    // From 1 January 1601 to 1 January of the year 1, the origin of .NET ticks.
    return static_cast<std::int64_t>(ticks.QuadPart) + 504911232000000000LL;
#else
    // Off Windows there is no start time, so 0 is reported.
    return 0;
#endif
}

void detail::spawn_helper(const QString& program, const QStringList& arguments,
                          const QString& working_folder) {
#ifdef _WIN32
    // The helper must not load DLLs from a folder this process added to the
    // search path: reset it to the system default while the process is
    // created, then put back what was there, whatever happened.
    std::vector<wchar_t> previous(32768);
    // A zero length means no folder was set; a length at or above the buffer size means it did not
    // fit, and in both cases the default is what gets restored.
    const DWORD length = GetDllDirectoryW(static_cast<DWORD>(previous.size()), previous.data());
    const bool had_previous = length > 0 && length < previous.size();
    // A null argument restores the default DLL search order.
    if (!SetDllDirectoryW(nullptr)) throw FileError("Could not prepare the Windows updater");
    // The destructor puts the saved value back on every way out, including the throws below.
    struct Restore {
        const wchar_t* value;
        ~Restore() { SetDllDirectoryW(value); }
    } restore{had_previous ? previous.data() : nullptr};

    QProcess helper;
    helper.setProgram(program);
    helper.setArguments(arguments);
    helper.setWorkingDirectory(working_folder);
    // The helper gets no input, and its output and errors are discarded.
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardOutputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    // CREATE_NO_WINDOW keeps a console window from appearing, and CREATE_NEW_PROCESS_GROUP puts
    // the helper in a process group of its own.
    helper.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
    });
    // Started detached, so the helper is not tied to the QProcess object or to this process.
    if (!helper.startDetached())
        throw FileError("Could not start Windows PowerShell: " + helper.errorString().toStdString());
#else
    (void)program;
    (void)arguments;
    (void)working_folder;
    throw FileError("The Windows updater cannot run on this system.");
#endif
}

detail::HandoffSetup detail::current_handoff_setup() {
    HandoffSetup setup;
    setup.can_self_update = mapstead::can_self_update();
    setup.application_root = application_root();
    setup.cache = mapstead::update_cache();
    const QString system_root = QProcessEnvironment::systemEnvironment().value(QStringLiteral("SystemRoot"));
    // An unset or empty SystemRoot falls back to DEFAULT_SYSTEM_ROOT.
    setup.system_root = system_root.isEmpty() ? qtext(DEFAULT_SYSTEM_ROOT) : system_root;
    setup.parent_pid = QCoreApplication::applicationPid();
    // The start time is read only when a job is actually written.
    setup.parent_start_ticks = [] { return parent_start_ticks(); };
#ifdef _WIN32
    // Installer paths are compared without regard to letter case only on Windows.
    setup.case_insensitive_paths = true;
#endif
    setup.spawn = spawn_helper;
    return setup;
}

QString detail::launch_update(const QString& installer, const Release& release, const HandoffSetup& setup) {
    try {
        validate_release(release, setup.origin);
        // An equal version is rejected as well; the release must be strictly newer.
        if (parse_version(release.version) <= parse_version(setup.application_version))
            throw UpdateError(NOT_NEWER);
        if (!setup.can_self_update) throw UpdateError(NOT_INSTALLED);

        // Both sides are fully resolved, so a relative path or a link to the cached file still
        // compares equal, while any other location fails.
        const QString installer_path = fully_resolved(installer);
        const QString expected = QDir(fully_resolved(setup.cache)).filePath(qtext(release.name));
        const Qt::CaseSensitivity paths =
            setup.case_insensitive_paths ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (installer_path.compare(expected, paths) != 0) throw UpdateError(NOT_IN_CACHE);

        // The file may have changed since it was downloaded.
        verify_installer(installer_path, release);

        const QString install_dir = fully_resolved(setup.application_root);
        const QString application = QDir(install_dir).filePath(QString::fromLatin1(APPLICATION_EXE));
        if (!QFileInfo(application).isFile()) throw UpdateError(NO_APPLICATION);

        const QString powershell = QDir(setup.system_root).filePath(qtext(POWERSHELL_UNDER_SYSTEM_ROOT));
        if (!QFileInfo(powershell).isFile())
            throw UpdateError("Windows PowerShell is unavailable. Download the update from " +
                              origin_host(setup.origin) + ".");

        // Each launch gets a new job folder inside the resolved cache, so an earlier job's files
        // are never overwritten.
        const QString job_folder = new_job_folder(fully_resolved(setup.cache));
        const QString script = QDir(job_folder).filePath(QStringLiteral("install-update.ps1"));
        const QString job_file = QDir(job_folder).filePath(QStringLiteral("update.json"));
        write_new_file(script, std::string(HELPER_SCRIPT));

        HandoffJob job;
        job.parent_pid = setup.parent_pid;
        // Zero when no start-time function is set.
        job.parent_started = setup.parent_start_ticks ? setup.parent_start_ticks() : 0;
        job.installer = native(installer_path);
        job.install_dir = native(install_dir);
        job.application = native(application);
        job.version = release.version;
        job.size = release.size;
        job.sha256 = release.sha256;
        // The key is hashed from the native-separator form, the same text that job.install_dir
        // carries.
        job.install_key = install_key(QDir::toNativeSeparators(install_dir));
        job.install_log = native(QDir(job_folder).filePath(QStringLiteral("installer.log")));
        job.result_log = native(QDir(job_folder).filePath(QStringLiteral("result.log")));
        // The job file is written after the script, and both are new files; a failure here starts
        // nothing.
        write_new_file(job_file, job_file_text(job));

        QStringList arguments;
        for (const std::string& argument : helper_arguments(native(script), native(job_file)))
            arguments << qtext(argument);
        if (!setup.spawn) throw FileError("No way to start the updater.");
        // The helper runs with the cache folder as its working folder, not the install folder.
        setup.spawn(QDir::toNativeSeparators(powershell), arguments,
                    QDir::toNativeSeparators(fully_resolved(setup.cache)));
        return job_folder;
    } catch (const UpdateError&) {
        throw;
    } catch (const std::exception&) {
        throw UpdateError(COULD_NOT_START);
    }
}

QString launch_update(const QString& installer, const Release& release) {
    return detail::launch_update(installer, release, detail::current_handoff_setup());
}

}  // namespace mapstead
