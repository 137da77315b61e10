#pragma once
// The sample project "Oklahoma Gravity": finding the copy that ships with the
// program and bringing its files into the user's own copy.
//
// The user's copy belongs to the user from its first opening: files are only
// ever added to it, never replaced, so reopening the sample restores what was
// deleted and keeps every edit.
#include <QString>
#include <QStringList>

namespace mapstead {

// The sample's folder name, in "demo_projects" and "projects".
inline constexpr const char* SAMPLE_PROJECT_NAME = "Oklahoma Gravity";

// The grid at the top of the sample: its presence is the sign that a folder
// holds the sample.
inline constexpr const char* SAMPLE_MARKER = "ok.grd";

// True when `folder` holds SAMPLE_MARKER as a regular file.
bool holds_sample(const QString& folder);

// The shipped sample below `application_dir`: the first of
// "demo_projects/Oklahoma Gravity" and "projects/Oklahoma Gravity" that holds
// the marker; empty when neither does.
QString find_shipped_sample(const QString& application_dir);

// True when a relative path has a component (a folder on the way or the file
// name) that begins with a point; such files are never copied from the sample.
bool hidden_sample_path(const QString& relative);

// Copies every regular file below `sample`, at any depth, to the same place
// below `target`, except hidden paths (hidden_sample_path) and files that
// already exist there. Folders are made as needed; copies keep contents,
// permission bits and time stamps. Returns the relative paths copied, in a
// stable order. Throws FileError with the system's message; copies made
// before the failure stay.
QStringList copy_missing_sample_files(const QString& sample, const QString& target);

// Makes `target` the user's copy of the sample ready to open: finds the
// shipped sample below `application_dir`, makes `target` with its parents and
// copies the missing files into it (nothing is copied when the shipped sample
// is the target itself). Without a shipped sample, a target that already
// holds the marker is used as it is. Returns the relative paths copied.
// Throws FileError: "The bundled Oklahoma Gravity sample could not be found."
// when there is no sample at all, or the system's message of a failed copy.
QStringList prepare_sample_project(const QString& application_dir, const QString& target);

}  // namespace mapstead
