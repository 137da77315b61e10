#pragma once
// The folders of the application: where the installed, read-only files are and
// where the user's settings and projects are written.
//
// Two layouts exist. The development layout is the binary run from the build
// folder, with the resource tree "gmt_mapstead/" and "demo_projects/" staged
// beside it; CMake also writes the build-tree marker (BUILD_TREE_MARKER) into
// that folder. The packaged layout is an installed copy (cmake --install): the
// resource tree and the demo projects lie either beside the executable (as on
// Windows) or in the data folder that the build names relative to it (on Linux
// `lib/gmt-mapstead/` holds the program and `share/gmt-mapstead/` the rest).
#include <QProcessEnvironment>
#include <QString>

namespace mapstead {

// Written by CMake into the build root only; its presence is what tells the
// development layout from an installed copy.
inline constexpr const char* BUILD_TREE_MARKER = ".mapstead-build-tree";

enum class Layout { development, packaged };

struct AppLocation {
    QString root;  // the application root, links resolved
    Layout layout = Layout::packaged;
    // The folder holding "gmt_mapstead" and "demo_projects"; empty means the
    // application root itself.
    QString resources = {};
};

// The folder that holds the running executable (packaged) or the build root
// that holds the staged resources (development), links resolved.
QString application_root();

// The folder under which the read-only tree "gmt_mapstead" and the demo
// projects lie: the application root, or for a copy installed on Linux its
// shared data folder. The program never unpacks its resources elsewhere.
QString resource_root();

// The per-user writable folder, created with its parents on every call:
// GMT_MAPSTEAD_DATA when set and not empty; else, for an installed copy,
// "GMT Mapstead" under LOCALAPPDATA, XDG_DATA_HOME (outside Windows) or
// ~/.local/share; else (development) the application root. Throws FileError when the folder cannot be
// created.
QString user_data_root();

// Copies the demo projects that are missing into "projects" of the user data
// root (never overwriting a file) and returns the default project folder,
// created when missing. Throws FileError on a failed copy or folder creation.
QString default_project();

namespace detail {

// Where the application lives, judged from the executable's folder: a folder
// with the resource tree and no marker is an installed copy; otherwise the
// nearest folder at or above it that holds the marker is a build root (this
// also places test binaries in build sub-folders in the development layout);
// with neither, the executable's folder as an installed copy.
// `data_dir` is the installed data folder relative to the executable's folder
// (empty: none); the one-argument form uses the one this build installs to.
AppLocation locate_application(const QString& executable_dir, const QString& data_dir);
AppLocation locate_application(const QString& executable_dir);

// The location of this process (see locate_application).
AppLocation current_location();

// user_data_root with every input explicit. `home` is the user's home folder.
QString user_data_root(const AppLocation& location, const QProcessEnvironment& env, const QString& home);

// default_project with explicit folders; `resource_root` holds "demo_projects".
QString default_project(const QString& resource_root, const QString& user_data_root);

}  // namespace detail

}  // namespace mapstead
