#pragma once
// Bringing files into a project folder and listing it.
//
// Files come in by copying, never by moving: the source stays where it was.
// A copy is written under a hidden temporary name beside its destination and
// renamed into place only when it is complete, and the rename never replaces
// an existing file, so a project file is never overwritten and a failed copy
// leaves nothing behind.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace mapstead {

// ---- names -----------------------------------------------------------------

// The n-th alternative to a taken file name: stem, "_", n, then the last
// extension with its point ("data.txt", 2 -> "data_2.txt"; "README", 1 ->
// "README_1"). A name's leading point does not start an extension.
QString numbered_name(const QString& name, int n);

// The file names to list for a project folder: regular files directly in it
// (links to files count), none whose name begins with a point, ordered by the
// lower-cased name (ties by the name itself, so the order is stable).
QStringList project_file_names(const QString& project_dir);

// "1,234,567": the size of a file as the file list's tool tip shows it.
QString grouped_digits(long long value);

// ---- copying ---------------------------------------------------------------

// Copies `source` to `destination` with its contents, permission bits and
// time stamps. Returns false, having written nothing, when `destination`
// already exists (also when it appeared while copying). Throws FileError with
// the system's message when the source cannot be read or the copy cannot be
// written; no partial file remains then.
bool copy_file_new(const QString& source, const QString& destination);

// What importing files into a project did.
struct ProjectImport {
    // Names in the project folder, one per imported file in the order given:
    // the new copies and the files that already were the project's own.
    QStringList recorded;
    // Of those, the ones that were already in the project (nothing copied).
    QStringList already_there;
    // The system's message of the failure that stopped the import; empty when
    // every file was handled. Copies made before it stay.
    QString failure;
};

// Copies each path that names an existing regular file into `project_dir`
// under its own name, or the first free numbered name when that is taken.
// A file that already is the destination (same file after links and
// relative parts) is recorded without a copy. Other paths are skipped.
ProjectImport import_into_project(const QStringList& paths, const QString& project_dir);

// ---- inputs of an imported script -----------------------------------------

// Why an input that a script names is not taken from the script's folder,
// or an empty text when it may be. A name is refused when it is absolute or
// rooted, carries a drive, or has a ".." component (both "/" and "\" count
// as separators, since scripts come from Windows too).
QString unsafe_input_reason(const std::string& name);

struct ScriptInputs {
    QStringList copied;  // names copied into the project, in order
    // "name (why)" for each input that was not taken from the script's folder
    // because it lies outside it.
    QStringList refused;
};

// Copies the required inputs of a script from the script's folder into the
// project folder, keeping their relative names. Names GMT resolves itself
// ("@..."), names refused by unsafe_input_reason, and names that resolve
// through a link to a place outside the script's folder (or into a place
// outside the project folder) are not copied. An input the project already
// has is never replaced; one the script's folder lacks is passed over (the
// run reports it as missing). Throws FileError when a copy fails; copies made
// before it stay.
ScriptInputs copy_script_inputs(const std::vector<std::string>& required, const QString& script_dir,
                                const QString& project_dir);

// ---- script text -----------------------------------------------------------

// The text of a script file with its encoding chosen (UTF-16 after a
// byte-order mark, else UTF-8 with or without one, else Windows-1252) and its
// line breaks as the editor holds them (line feeds). Throws FileError when
// the file cannot be read or no decoding applies.
QString read_script_text(const QString& path);

}  // namespace mapstead
