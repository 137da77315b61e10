#include "system/sample_project.hpp"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support.hpp"

using namespace mapstead;
using mapstead::testing::read_file;
using mapstead::testing::write_file;

namespace {

using Files = std::map<std::string, std::string>;  // relative path -> contents

void write_tree(const QString& folder, const Files& files) {
    for (const auto& [relative, contents] : files) {
        write_file(QDir(folder).filePath(QString::fromStdString(relative)),
                   QByteArray::fromStdString(contents));
    }
}

// Every file below `folder`, hidden ones included, with its contents.
Files read_tree(const QString& folder) {
    Files files;
    if (!QFileInfo(folder).isDir()) return files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path).toStdString()] = read_file(path).toStdString();
    }
    return files;
}

QStringList names(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* name : list) result << QString::fromUtf8(name);
    return result;
}

const Files SHIPPED = {
    {"ok.grd", "grid"},
    {"gravity_map.bat", "gmt grdimage ok.grd"},
    {"data/outcrops.xy", "1 2"},
    {".notes", "maintainer notes"},
    {".cache/render.tmp", "cache"},
    {"data/.hidden.xy", "hidden"},
    {"data/.private/keep.xy", "private"},
};
const Files SHIPPED_COPY = {
    {"ok.grd", "grid"},
    {"gravity_map.bat", "gmt grdimage ok.grd"},
    {"data/outcrops.xy", "1 2"},
};

}  // namespace

TEST(HiddenSamplePath, AnyComponentBeginningWithAPoint) {
    const std::pair<const char*, bool> cases[] = {
        {"ok.grd", false},         {".notes", true},          {".cache/render.tmp", true},
        {"data/.hidden.xy", true}, {"data/.private/a", true}, {"data/outcrops.xy", false},
        {"grav.ps.", false},
    };
    for (const auto& [path, hidden] : cases)
        EXPECT_EQ(hidden_sample_path(QString::fromUtf8(path)), hidden) << path;
}

TEST(PrepareSampleProject, CopyRulesOnTemporaryFolders) {
    struct Case {
        const char* name;
        Files demo;                   // application folder's demo_projects/Oklahoma Gravity
        Files app_projects;           // application folder's projects/Oklahoma Gravity
        Files user_before;            // the user's copy before opening
        bool target_is_app_projects;  // the user copy is the application's own (development layout)
        Files user_after;
        QStringList copied;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"first opening copies all but hidden paths",
         SHIPPED,
         {},
         {},
         false,
         SHIPPED_COPY,
         names({"data/outcrops.xy", "gravity_map.bat", "ok.grd"}),
         std::nullopt},
        {"a deleted grid comes back, the edited script stays",
         SHIPPED,
         {},
         {{"gravity_map.bat", "my edited map"}, {"data/outcrops.xy", "1 2"}},
         false,
         {{"ok.grd", "grid"}, {"gravity_map.bat", "my edited map"}, {"data/outcrops.xy", "1 2"}},
         names({"ok.grd"}),
         std::nullopt},
        {"nothing missing copies nothing and keeps the user's files",
         SHIPPED,
         {},
         {{"ok.grd", "my grid"},
          {"gravity_map.bat", "mine"},
          {"data/outcrops.xy", "mine too"},
          {"extra.txt", "x"}},
         false,
         {{"ok.grd", "my grid"},
          {"gravity_map.bat", "mine"},
          {"data/outcrops.xy", "mine too"},
          {"extra.txt", "x"}},
         {},
         std::nullopt},
        {"demo folder without grid falls back to the application's projects",
         {{"gravity_map.bat", "broken demo"}},
         {{"ok.grd", "grid 2"}, {"README.txt", "read me"}},
         {},
         false,
         {{"ok.grd", "grid 2"}, {"README.txt", "read me"}},
         names({"README.txt", "ok.grd"}),
         std::nullopt},
        {"no shipped sample, the user copy with its grid opens as it is",
         {},
         {},
         {{"ok.grd", "grid"}, {"gravity_map.bat", "edited"}},
         false,
         {{"ok.grd", "grid"}, {"gravity_map.bat", "edited"}},
         {},
         std::nullopt},
        {"no shipped sample and a user copy without grid fails",
         {},
         {},
         {{"gravity_map.bat", "edited"}},
         false,
         {{"gravity_map.bat", "edited"}},
         {},
         "The bundled Oklahoma Gravity sample could not be found."},
        {"no sample anywhere fails and makes no folder",
         {},
         {},
         {},
         false,
         {},
         {},
         "The bundled Oklahoma Gravity sample could not be found."},
        {"the shipped sample is the user copy itself",
         {},
         {{"ok.grd", "grid"}, {"gravity_map.bat", "edited"}},
         {},
         true,
         {{"ok.grd", "grid"}, {"gravity_map.bat", "edited"}},
         {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString app = root.filePath(QStringLiteral("app"));
        QDir().mkpath(app);
        write_tree(QDir(app).filePath(QStringLiteral("demo_projects/Oklahoma Gravity")), c.demo);
        write_tree(QDir(app).filePath(QStringLiteral("projects/Oklahoma Gravity")), c.app_projects);
        const QString target = c.target_is_app_projects
                                   ? QDir(app).filePath(QStringLiteral("projects/Oklahoma Gravity"))
                                   : root.filePath(QStringLiteral("user/projects/Oklahoma Gravity"));
        write_tree(target, c.user_before);

        if (c.failure) {
            try {
                prepare_sample_project(app, target);
                ADD_FAILURE() << "no failure";
            } catch (const FileError& failure) {
                EXPECT_EQ(std::string(failure.what()), *c.failure);
            }
            if (c.user_before.empty()) {
                EXPECT_FALSE(QFileInfo::exists(target));
            }
        } else {
            // A spelling with a relative part still names the same folder.
            const QString spelled =
                c.target_is_app_projects
                    ? QDir(app).filePath(QStringLiteral("demo_projects/../projects/Oklahoma Gravity"))
                    : target;
            QDir().mkpath(QDir(app).filePath(QStringLiteral("demo_projects")));
            EXPECT_EQ(prepare_sample_project(app, spelled), c.copied);
            EXPECT_TRUE(QFileInfo(target).isDir());
        }
        EXPECT_EQ(read_tree(target), c.user_after);
    }
}

TEST(PrepareSampleProject, CopiesKeepTimesAndPermissionBits) {
    QTemporaryDir root;
    const QString demo = root.filePath(QStringLiteral("app/demo_projects/Oklahoma Gravity"));
    write_tree(demo, SHIPPED_COPY);
    const QString script = QDir(demo).filePath(QStringLiteral("gravity_map.bat"));
    write_file(script, "gmt grdimage ok.grd", true);
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1'500'000'000);
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QString target = root.filePath(QStringLiteral("user/projects/Oklahoma Gravity"));
    prepare_sample_project(root.filePath(QStringLiteral("app")), target);

    const QFileInfo copy(QDir(target).filePath(QStringLiteral("gravity_map.bat")));
    EXPECT_EQ(copy.lastModified(), old);
    EXPECT_EQ(copy.permissions(), QFileInfo(script).permissions());
    EXPECT_TRUE(copy.permissions() & QFileDevice::ExeOwner);
}

TEST(PrepareSampleProject, FailedCopyKeepsWhatWasCopiedAndSaysWhy) {
    QTemporaryDir root;
    const QString demo = root.filePath(QStringLiteral("app/demo_projects/Oklahoma Gravity"));
    write_tree(demo, {{"a.txt", "a"}, {"ok.grd", "grid"}, {"z/deep.xy", "deep"}});
    const QString target = root.filePath(QStringLiteral("user/Oklahoma Gravity"));
    // A file where the folder "z" must go: the copy of z/deep.xy cannot be made.
    write_file(QDir(target).filePath(QStringLiteral("z")), "in the way");
    try {
        prepare_sample_project(root.filePath(QStringLiteral("app")), target);
        ADD_FAILURE() << "no failure";
    } catch (const FileError& failure) {
        EXPECT_NE(std::string(failure.what()).find("Could not create the folder"), std::string::npos)
            << failure.what();
    }
    const Files expected = {{"a.txt", "a"}, {"ok.grd", "grid"}, {"z", "in the way"}};
    EXPECT_EQ(read_tree(target), expected);
}
