// The application's folders: layouts, the user data root and the copying of
// the demo projects into the user's projects.
#include "system/paths.hpp"

#include <gtest/gtest.h>

#include <QDateTime>

#include "core/errors.hpp"
#include "support.hpp"

namespace mapstead {
namespace {

using testing::canonical;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Each case pairs an executable folder with the root and layout expected from locate_application.
// build/tests/app climbs up to the marked build folder. build/install/lib/gmt-mapstead stays
// packaged, with itself as root, even though it sits inside the marked tree. The empty loose
// folder also comes back as packaged with itself as root.
TEST(LocateApplicationTest, TellsTheLayoutsApart) {
    TempFolder top;
    // A build tree: marker and staged resources in the root, test binaries below.
    write_file(top.path("build/.mapstead-build-tree"), "");
    // gmt_mapstead in the build root is the staged resources folder the marker comment refers to.
    QDir().mkpath(top.path("build/gmt_mapstead"));
    QDir().mkpath(top.path("build/tests/app"));
    // An installed copy, also one installed into a prefix inside the build tree.
    QDir().mkpath(top.path("prefix/lib/gmt-mapstead/gmt_mapstead"));
    QDir().mkpath(top.path("build/install/lib/gmt-mapstead/gmt_mapstead"));
    QDir().mkpath(top.path("loose"));

    const struct {
        const char* executable_dir;
        const char* root;
        Layout layout;
    } cases[] = {
        {"build", "build", Layout::development},
        {"build/tests/app", "build", Layout::development},
        {"prefix/lib/gmt-mapstead", "prefix/lib/gmt-mapstead", Layout::packaged},
        {"build/install/lib/gmt-mapstead", "build/install/lib/gmt-mapstead", Layout::packaged},
        {"loose", "loose", Layout::packaged},
    };
    // SCOPED_TRACE prints the executable folder with any failing expectation, so a failure names
    // its case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable_dir);
        const AppLocation location =
            detail::locate_application(top.path(QString::fromLatin1(c.executable_dir)));
        EXPECT_EQ(location.root, top.path(QString::fromLatin1(c.root)));
        EXPECT_EQ(location.layout, c.layout);
    }
}

// data_dir is read relative to the executable folder: usr/lib/gmt-mapstead plus
// ../../share/gmt-mapstead gives usr/share/gmt-mapstead. That folder holds gmt_mapstead, so
// resources points there while root stays the executable folder.
TEST(LocateApplicationTest, FindsResourcesInTheSharedDataFolder) {
    TempFolder top;
    QDir().mkpath(top.path("usr/lib/gmt-mapstead"));
    QDir().mkpath(top.path("usr/share/gmt-mapstead/gmt_mapstead"));
    const QString data_dir = QStringLiteral("../../share/gmt-mapstead");

    const AppLocation installed = detail::locate_application(top.path("usr/lib/gmt-mapstead"), data_dir);
    EXPECT_EQ(installed.layout, Layout::packaged);
    EXPECT_EQ(installed.root, top.path("usr/lib/gmt-mapstead"));
    EXPECT_EQ(installed.resources, top.path("usr/share/gmt-mapstead"));

    // Resources beside the program win (the Windows layout); a build root
    // stays a build root even when a data folder happens to sit beside it.
    QDir().mkpath(top.path("usr/lib/gmt-mapstead/gmt_mapstead"));
    // With gmt_mapstead now beside the program, resources comes back empty even though the shared
    // folder is still there.
    EXPECT_TRUE(detail::locate_application(top.path("usr/lib/gmt-mapstead"), data_dir).resources.isEmpty());
    write_file(top.path("build/.mapstead-build-tree"), "");
    QDir().mkpath(top.path("share/gmt-mapstead/gmt_mapstead"));
    // From build, ../share/gmt-mapstead reaches top/share/gmt-mapstead, which does hold
    // gmt_mapstead. Only the marker file keeps that folder from being used.
    const AppLocation build =
        detail::locate_application(top.path("build"), QStringLiteral("../share/gmt-mapstead"));
    EXPECT_EQ(build.layout, Layout::development);
    EXPECT_TRUE(build.resources.isEmpty());
}

// alias is a link to the marked build folder. The root comes back as the link's target rather than
// the alias, so callers compare real paths. ASSERT stops the test if the link cannot be made.
TEST(LocateApplicationTest, ResolvesLinks) {
    TempFolder top;
    write_file(top.path("build/.mapstead-build-tree"), "");
    ASSERT_TRUE(QFile::link(top.path("build"), top.path("alias")));
    EXPECT_EQ(detail::locate_application(top.path("alias")).root, top.path("build"));
}

// current_location works from the running test binary, which lives in the build tree. canonical
// resolves links in MAPSTEAD_BINARY_DIR so the two paths compare equal. In this layout
// application_root and resource_root both return that same root.
TEST(LocateApplicationTest, TestBinariesRunInTheDevelopmentLayout) {
    const AppLocation location = detail::current_location();
    EXPECT_EQ(location.layout, Layout::development);
    EXPECT_EQ(location.root, canonical(QStringLiteral(MAPSTEAD_BINARY_DIR)));
    EXPECT_EQ(application_root(), location.root);
    EXPECT_EQ(resource_root(), location.root);
}

// The cases trace the order user_data_root follows. A non-empty GMT_MAPSTEAD_DATA wins in either
// layout. Otherwise the development layout uses the application root. A packaged layout tries
// LOCALAPPDATA/GMT Mapstead first, then an absolute XDG_DATA_HOME/GMT Mapstead, then
// home/.local/share/GMT Mapstead. An empty LOCALAPPDATA and a relative XDG_DATA_HOME are both
// passed over.
TEST(UserDataRootTest, FollowsOverrideLayoutAndPlatformFolders) {
    TempFolder top;
    const AppLocation development{top.path("app"), Layout::development};
    const AppLocation packaged{top.path("app"), Layout::packaged};
    const QString home = top.path("home");
    // env builds an environment holding only the given pairs, so nothing from the real process
    // environment reaches a case. Inserting QString() sets a variable to empty, which differs from
    // leaving it unset.
    auto env = [&](std::initializer_list<std::pair<const char*, QString>> values) {
        QProcessEnvironment result;
        for (const auto& [name, value] : values) {
            result.insert(QString::fromLatin1(name), value);
        }
        return result;
    };
    const struct {
        const char* name;
        AppLocation location;
        QProcessEnvironment environment;
        QString expected;
    } cases[] = {
        {"override, development", development, env({{"GMT_MAPSTEAD_DATA", top.path("data/a")}}),
         top.path("data/a")},
        {"override, packaged", packaged,
         env({{"GMT_MAPSTEAD_DATA", top.path("data/b")}, {"LOCALAPPDATA", top.path("local")}}),
         top.path("data/b")},
        {"empty override", development, env({{"GMT_MAPSTEAD_DATA", QString()}}), top.path("app")},
        {"development", development, env({{"LOCALAPPDATA", top.path("local")}}), top.path("app")},
        {"packaged, LOCALAPPDATA", packaged, env({{"LOCALAPPDATA", top.path("local")}}),
         top.path("local/GMT Mapstead")},
        {"packaged, home", packaged, env({}), home + QStringLiteral("/.local/share/GMT Mapstead")},
        {"packaged, empty LOCALAPPDATA", packaged, env({{"LOCALAPPDATA", QString()}}),
         home + QStringLiteral("/.local/share/GMT Mapstead")},
        {"packaged, XDG_DATA_HOME", packaged, env({{"XDG_DATA_HOME", top.path("xdg")}}),
         top.path("xdg/GMT Mapstead")},
        {"packaged, relative XDG_DATA_HOME", packaged, env({{"XDG_DATA_HOME", QStringLiteral("rel")}}),
         home + QStringLiteral("/.local/share/GMT Mapstead")},
        {"packaged, LOCALAPPDATA before XDG_DATA_HOME", packaged,
         env({{"LOCALAPPDATA", top.path("local")}, {"XDG_DATA_HOME", top.path("xdg")}}),
         top.path("local/GMT Mapstead")},
        {"development ignores XDG_DATA_HOME", development, env({{"XDG_DATA_HOME", top.path("xdg")}}),
         top.path("app")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // home is passed in rather than read from the system, so the fallback path is known in
        // advance.
        EXPECT_EQ(detail::user_data_root(c.location, c.environment, home), c.expected);
        EXPECT_TRUE(QFileInfo(c.expected).isDir());  // created with its parents
    }
}

// The override points below a regular file, so the folder cannot be created. user_data_root then
// throws FileError instead of returning a path that does not exist.
TEST(UserDataRootTest, FolderThatCannotBeCreated) {
    TempFolder top;
    write_file(top.path("file"), "x");
    QProcessEnvironment env;
    env.insert(QStringLiteral("GMT_MAPSTEAD_DATA"), top.path("file/data"));
    EXPECT_THROW(detail::user_data_root({top.path(), Layout::development}, env, top.path()), FileError);
}

// A demo tree with a project file, a script with its execute bit, data in a
// sub-folder and a file in a hidden sub-folder.
class DefaultProjectTest : public ::testing::Test {
protected:
    // The modification time is set last, after every write, because writing the file would change
    // it. Append mode opens map_commands.bat without truncating its contents, and setFileTime
    // needs an open file.
    void SetUp() override {
        const QString demo = app.path("demo_projects/Oklahoma Gravity/");
        write_file(demo + QStringLiteral("map_commands.bat"), "gmt psbasemap -R0/1/0/1 -JX5c -B1 > map.ps\n");
        write_file(demo + QStringLiteral(".gmt-mapstead.json"), "{}");
        write_file(demo + QStringLiteral("data/grav.xyz"), "1 2 3\n");
        write_file(demo + QStringLiteral("data/.cache"), "hidden");
        write_file(demo + QStringLiteral(".styles/pen.txt"), "1p");
        // The trailing true gives run.sh its execute bit, which must survive the copy.
        write_file(demo + QStringLiteral("run.sh"), "#!/bin/sh\n", true);
        write_file(demo + QStringLiteral("read_only.txt"), "fixed");
        // With owner write removed, the copy must keep the bits and still be able to read the
        // content.
        QFile::setPermissions(demo + QStringLiteral("read_only.txt"),
                              QFileDevice::ReadOwner | QFileDevice::ReadOther);
        // Second is a further demo folder. loose.txt is a plain file directly in demo_projects,
        // and only folders are taken as projects.
        write_file(app.path("demo_projects/Second/notes.txt"), "second");
        write_file(app.path("demo_projects/loose.txt"), "not a project");
        old_time = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QFile script(demo + QStringLiteral("map_commands.bat"));
        ASSERT_TRUE(script.open(QIODevice::Append));
        ASSERT_TRUE(script.setFileTime(old_time, QFileDevice::FileModificationTime));
    }

    // Path inside the copied Oklahoma Gravity project. With an empty relative part it ends in a
    // slash, which is why comparisons pass through QDir::cleanPath.
    QString project(const QString& relative = {}) const {
        return data.path(QStringLiteral("projects/Oklahoma Gravity/") + relative);
    }

    // app plays the application root that holds demo_projects, and data plays the user data root
    // that receives projects.
    TempFolder app;
    TempFolder data;
    QDateTime old_time;
};

// default_project copies every demo folder into data/projects and returns the Oklahoma Gravity
// copy. A file is skipped when its own name starts with a dot, so .gmt-mapstead.json and
// data/.cache are dropped while the file inside .styles is kept.
TEST_F(DefaultProjectTest, CopiesTheDemosWithoutTheirHiddenFiles) {
    const QString chosen = detail::default_project(app.path(), data.path());
    EXPECT_EQ(QDir::cleanPath(chosen), QDir::cleanPath(project()));
    EXPECT_EQ(read_file(project("data/grav.xyz")), "1 2 3\n");
    EXPECT_EQ(read_file(project(".styles/pen.txt")), "1p");  // only a file's own name counts
    EXPECT_FALSE(QFileInfo::exists(project(".gmt-mapstead.json")));
    EXPECT_FALSE(QFileInfo::exists(project("data/.cache")));
    EXPECT_EQ(read_file(data.path("projects/Second/notes.txt")), "second");
    EXPECT_FALSE(QFileInfo::exists(data.path("projects/loose.txt")));
    // Times and permission bits come along.
    EXPECT_EQ(QFileInfo(project("map_commands.bat")).lastModified().toUTC(), old_time);
    EXPECT_TRUE(QFileInfo(project("run.sh")).isExecutable());
    EXPECT_FALSE(QFileInfo(project("map_commands.bat")).isExecutable());
    EXPECT_EQ(read_file(project("read_only.txt")), "fixed");
    EXPECT_FALSE(QFileInfo(project("read_only.txt")).permissions() & QFileDevice::WriteOwner);
}

// A second call only fills in what is missing. The edited map_commands.bat keeps the user's text,
// the deleted grav.xyz comes back, and the user's own mine.txt is left alone.
TEST_F(DefaultProjectTest, KeepsEditsAndRestoresDeletedFiles) {
    detail::default_project(app.path(), data.path());
    write_file(project("map_commands.bat"), "my own map\n");
    ASSERT_TRUE(QFile::remove(project("data/grav.xyz")));
    write_file(project("mine.txt"), "user file");

    detail::default_project(app.path(), data.path());
    EXPECT_EQ(read_file(project("map_commands.bat")), "my own map\n");
    EXPECT_EQ(read_file(project("data/grav.xyz")), "1 2 3\n");
    EXPECT_EQ(read_file(project("mine.txt")), "user file");
}

// With no demo_projects folder, default_project creates an empty "Getting started" project and
// returns it.
TEST_F(DefaultProjectTest, GettingStartedWithoutTheSample) {
    TempFolder bare_app;
    const QString chosen = detail::default_project(bare_app.path(), data.path());
    EXPECT_EQ(QDir::cleanPath(chosen), data.path("projects/Getting started"));
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    EXPECT_TRUE(QDir(chosen).isEmpty());

    // Demos without "Oklahoma Gravity" also lead to "Getting started".
    write_file(bare_app.path("demo_projects/Other/a.txt"), "a");
    EXPECT_EQ(QDir::cleanPath(detail::default_project(bare_app.path(), data.path())),
              data.path("projects/Getting started"));
    // Other is still copied even though it is not the project returned.
    EXPECT_EQ(read_file(data.path("projects/Other/a.txt")), "a");
}

// The copy has to create a folder named data, but a regular file already holds that path. The
// failure surfaces as FileError rather than being passed over.
TEST_F(DefaultProjectTest, FailedCopyIsReported) {
    // A file stands where the demo's "data" folder must be created.
    write_file(data.path("projects/Oklahoma Gravity/data"), "a file, not a folder");
    EXPECT_THROW(detail::default_project(app.path(), data.path()), FileError);
}

}  // namespace
}  // namespace mapstead
