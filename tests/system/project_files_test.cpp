/*
 * These tests cover the project-folder helpers. numbered_name and grouped_digits are checked
 * first, then project_file_names and import_into_project, which copies into the project under free
 * names. copy_file_new never replaces an existing file. copy_script_inputs refuses paths that
 * leave a script's folder, and read_script_text decodes scripts in several encodings. Import and
 * input copying report outcomes in result structs, while single-file copies and reads throw
 * FileError. everything_in lists a folder completely, hidden entries included, so a test can prove
 * that no extra or temporary file remains. FileSizeLimit uses the POSIX file-size limit to make a
 * copy fail part-way.
 */
#include "system/project_files.hpp"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "core/errors.hpp"
#include "support.hpp"

using namespace mapstead;
using mapstead::testing::fixture;
using mapstead::testing::read_file;
using mapstead::testing::write_file;

namespace {

// Every name in a folder, hidden ones and folders included, sorted: what a
// test compares to be sure nothing else (no temporary file) was left.
QStringList everything_in(const QString& folder) {
    // Hidden shows dot-files, System adds entries such as dangling links, and NoDotAndDotDot drops
    // "." and "..". Sorting makes comparisons independent of listing order.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

}  // namespace

// ---------------------------------------------------------------- names

TEST(NumberedName, StemNumberAndLastExtension) {
    struct Case {
        const char* name;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        {"data.txt", 1, "data_1.txt"},
        {"data.txt", 2, "data_2.txt"},
        {"points.xy", 1, "points_1.xy"},
        {"README", 1, "README_1"},
        {"archive.tar.gz", 1, "archive.tar_1.gz"},
        {".profile", 3, ".profile_3"},
        {"a.b.", 1, "a.b_1."},
    };
    for (const Case& c : cases) {
        // The cases trace the rule: _n goes before the last dot, and "archive.tar.gz" with 1 gives
        // "archive.tar_1.gz". A name without a dot gets the suffix at its end. A leading dot alone
        // counts as stem, so ".profile" with 3 gives ".profile_3". A trailing dot keeps its empty
        // extension: "a.b." with 1 gives "a.b_1.".
        EXPECT_EQ(numbered_name(QString::fromUtf8(c.name), c.n), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(GroupedDigits, CommaEveryThreeDigits) {
    EXPECT_EQ(grouped_digits(0), QStringLiteral("0"));
    EXPECT_EQ(grouped_digits(999), QStringLiteral("999"));
    EXPECT_EQ(grouped_digits(1000), QStringLiteral("1,000"));
    EXPECT_EQ(grouped_digits(1234567), QStringLiteral("1,234,567"));
}

// -------------------------------------------------------------- listing

TEST(ProjectFileNames, OnlyVisibleRegularFilesWithoutRegardToCase) {
    // Only regular files directly in the folder are listed, with links followed to their targets.
    // Hidden files, the .preview and sub folders, sub's contents, the dangling link and the folder
    // link are all dropped. Sorting ignores case: B.cpt precedes b.txt because "c" comes before
    // "t".
    QTemporaryDir dir;
    const QString p = dir.path();
    for (const char* name : {"C.grd", "b.txt", "a.PS", "B.cpt", ".gmt-mapstead.json", ".hidden.txt"}) {
        write_file(QDir(p).filePath(QString::fromUtf8(name)), "x");
    }
    QDir(p).mkpath(QStringLiteral(".preview"));
    QDir(p).mkpath(QStringLiteral("sub"));
    write_file(QDir(p).filePath(QStringLiteral("sub/inner.txt")), "x");
    // A link to a file is listed, a dangling one and a link to a folder not.
    ASSERT_TRUE(
        QFile::link(QDir(p).filePath(QStringLiteral("b.txt")), QDir(p).filePath(QStringLiteral("link.dat"))));
    ASSERT_TRUE(QFile::link(QDir(p).filePath(QStringLiteral("gone")),
                            QDir(p).filePath(QStringLiteral("dangling.txt"))));
    ASSERT_TRUE(QFile::link(QDir(p).filePath(QStringLiteral("sub")),
                            QDir(p).filePath(QStringLiteral("folder_link"))));

    EXPECT_EQ(project_file_names(p), (QStringList{"a.PS", "B.cpt", "b.txt", "C.grd", "link.dat"}));
}

// -------------------------------------------------------------- importing

struct ImportCase {
    const char* title;
    std::map<std::string, std::string> project;  // name -> contents, before
    // (path below the temporary root, contents); an empty content creates
    // nothing, so the path is whatever is there (a folder, nothing at all).
    std::vector<std::pair<std::string, std::string>> sources;
    // recorded holds the name each imported file ended up under, in source order. already_there
    // holds the names of sources that were already files of the project.
    QStringList recorded;
    QStringList already_there;
    std::map<std::string, std::string> after;  // every visible file, after
};

TEST(ImportIntoProject, EdgeCases) {
    // In the first case data.txt and data_1.txt are taken, so the import gets data_2.txt. In the
    // second, the first points.xy claims its name, so the second file in the same call becomes
    // points_1.xy. Names chosen earlier in one call therefore count as taken.
    const std::vector<ImportCase> cases = {
        {"a taken name and its first number give the second number",
         {{"data.txt", "old"}, {"data_1.txt", "old 1"}},
         {{"in/data.txt", "new"}},
         {"data_2.txt"},
         {},
         {{"data.txt", "old"}, {"data_1.txt", "old 1"}, {"data_2.txt", "new"}}},
        {"two files of one name from two folders",
         {},
         {{"one/points.xy", "1"}, {"two/points.xy", "2"}},
         {"points.xy", "points_1.xy"},
         {},
         {{"points.xy", "1"}, {"points_1.xy", "2"}}},
        {"a file of the project itself is counted, not copied",
         {{"grid.grd", "g"}},
         {{"project/grid.grd", ""}},
         {"grid.grd"},
         {"grid.grd"},
         {{"grid.grd", "g"}}},
        {"the same file through relative parts",
         {{"grid.grd", "g"}},
         {{"project/../project/./grid.grd", ""}},
         {"grid.grd"},
         {"grid.grd"},
         {{"grid.grd", "g"}}},
        {"a name without extension gains the number",
         {{"README", "mine"}},
         {{"in/README", "theirs"}},
         {"README_1"},
         {},
         {{"README", "mine"}, {"README_1", "theirs"}}},
        {"a cancelled dialog imports nothing", {{"a.txt", "a"}}, {}, {}, {}, {{"a.txt", "a"}}},
        {"folders and missing paths are passed over",
         {},
         {{"in/folder", ""}, {"nowhere.txt", ""}, {"in/ok.cpt", "c"}},
         {"ok.cpt"},
         {},
         {{"ok.cpt", "c"}}},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.title);
        QTemporaryDir root;
        const QString project = root.filePath(QStringLiteral("project"));
        QDir().mkpath(project);
        // in/folder always exists, so the "folders and missing paths" case finds a real folder
        // there.
        QDir().mkpath(root.filePath(QStringLiteral("in/folder")));
        for (const auto& [name, content] : c.project) {
            write_file(QDir(project).filePath(QString::fromStdString(name)),
                       QByteArray::fromStdString(content));
        }
        QStringList paths;
        for (const auto& [relative, content] : c.sources) {
            const QString path = root.filePath(QString::fromStdString(relative));
            // An empty content writes nothing, yet the path is still passed to the import.
            if (!content.empty()) write_file(path, QByteArray::fromStdString(content));
            paths << path;
        }

        const ProjectImport result = import_into_project(paths, project);
        EXPECT_EQ(result.recorded, c.recorded);
        EXPECT_EQ(result.already_there, c.already_there);
        EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();

        std::map<std::string, std::string> after;
        // everything_in includes hidden names, so a stray temporary file would appear in after and
        // fail the comparison.
        for (const QString& name : everything_in(project)) {
            after[name.toStdString()] = read_file(QDir(project).filePath(name)).toStdString();
        }
        EXPECT_EQ(after, c.after);
        // The sources are untouched.
        for (const auto& [relative, content] : c.sources) {
            if (!content.empty()) {
                EXPECT_EQ(read_file(root.filePath(QString::fromStdString(relative))).toStdString(), content);
            }
        }
    }
}

// copy_file_new must carry over the content, the permission bits and the modification time. The
// time is compared in whole seconds.
TEST(CopyFileNew, KeepsPermissionBitsAndTimes) {
    QTemporaryDir root;
    const QString source = write_file(root.filePath(QStringLiteral("in/run.sh")), "#!/bin/sh\n", true);
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1500000000);
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const QString target = root.filePath(QStringLiteral("run.sh"));
    ASSERT_TRUE(copy_file_new(source, target));
    EXPECT_EQ(read_file(target), QByteArray("#!/bin/sh\n"));
    EXPECT_EQ(QFileInfo(target).permissions(), QFileInfo(source).permissions());
    EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
}

TEST(CopyFileNew, NeverReplacesAnExistingFile) {
    QTemporaryDir root;
    const QString source = write_file(root.filePath(QStringLiteral("in/a.txt")), "new");
    const QString target = write_file(root.filePath(QStringLiteral("a.txt")), "old");
    // The call returns false and keeps the old text, and no temporary file is left beside it.
    EXPECT_FALSE(copy_file_new(source, target));
    EXPECT_EQ(read_file(target), QByteArray("old"));
    EXPECT_EQ(everything_in(root.path()), (QStringList{"a.txt", "in"}));
}

TEST(CopyFileNew, MissingTargetFolderFailsWithTheSystemMessage) {
    QTemporaryDir root;
    const QString source = write_file(root.filePath(QStringLiteral("a.txt")), "x");
    // The missing folder makes the copy throw FileError, whose message names the file. The check
    // after the catch shows that nothing was created.
    try {
        copy_file_new(source, root.filePath(QStringLiteral("no/such/a.txt")));
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("a.txt"), std::string::npos) << error.what();
    }
    EXPECT_EQ(everything_in(root.path()), QStringList{"a.txt"});
}

#ifndef _WIN32
namespace {

// Files may grow to `limit` bytes while it lives: the kernel then refuses the
// write that would pass it, as a full disk refuses the next block. The signal
// that would end the process is ignored, so the write fails with an error.
class FileSizeLimit {
public:
    // The constructor saves the current limit and SIGXFSZ handler before lowering only the soft
    // limit. The destructor restores both. Copying is deleted so the restore happens exactly once.
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

}  // namespace

// The limit is 1<<20 bytes (1,048,576), while big.grd holds 3<<20 (3,145,728). The 4-byte
// small.txt copies and big.grd fails. result is assigned inside the block, so the limit is lifted
// before the checks and the second import.
TEST(CopyFileNew, AWriteThatFailsHalfWayLeavesNoPartialFile) {
    QTemporaryDir root;
    const QString project = root.filePath(QStringLiteral("project"));
    QDir().mkpath(project);
    const QString small = write_file(root.filePath(QStringLiteral("in/small.txt")), "tiny");
    const QString big = write_file(root.filePath(QStringLiteral("in/big.grd")), QByteArray(3 << 20, 'g'));

    ProjectImport result;
    {
        const FileSizeLimit limit(1 << 20);
        result = import_into_project({small, big}, project);
    }
    // The copy before the failure stays; the failed one left nothing, not
    // even its temporary file.
    EXPECT_EQ(result.recorded, QStringList{"small.txt"});
    EXPECT_NE(result.failure.indexOf(QStringLiteral("big.grd")), -1) << result.failure.toStdString();
    // failure carries both the file name and the system's message for the refused write.
    EXPECT_NE(result.failure.indexOf(QStringLiteral("File too large")), -1) << result.failure.toStdString();
    EXPECT_EQ(everything_in(project), QStringList{"small.txt"});
    EXPECT_EQ(read_file(QDir(project).filePath(QStringLiteral("small.txt"))), QByteArray("tiny"));

    // Without the limit the same import completes, with the next free name
    // for the file already there.
    result = import_into_project({small, big}, project);
    EXPECT_EQ(result.recorded, (QStringList{"small_1.txt", "big.grd"}));
    EXPECT_EQ(read_file(QDir(project).filePath(QStringLiteral("big.grd"))).size(), 3 << 20);
}
#endif

// ------------------------------------------------------- inputs of a script

TEST(UnsafeInputReason, NamesThatLeaveTheFolder) {
    struct Case {
        const char* name;
        bool refused;
    };
    const Case cases[] = {
        {"ok.grd", false},           {"data/points.txt", false},
        {"data\\points.txt", false}, {"..\\..\\secret.txt", true},
        {"../shared/pal.cpt", true}, {"data/../../x", true},
        {"/etc/passwd", true},       {"\\\\server\\share\\f", true},
        {"C:\\data\\f.txt", true},   {"c:f.txt", true},
        {"\\rooted.txt", true},      {"..file.txt", false},
    };
    // An empty reason means accepted. ".." counts only as a whole segment with either separator,
    // so "..file.txt" passes while "data/../../x" is refused. Unix-absolute, UNC, drive-letter,
    // drive-relative "c:f.txt" and backslash-rooted names are all refused.
    for (const Case& c : cases) {
        EXPECT_EQ(!unsafe_input_reason(c.name).isEmpty(), c.refused) << c.name;
    }
}

TEST(CopyScriptInputs, CopiesOnlyWhatStaysInsideTheScriptsFolder) {
    QTemporaryDir root;
    const QString project = root.filePath(QStringLiteral("project"));
    const QString scripts = root.filePath(QStringLiteral("old/maps"));
    QDir().mkpath(project);
    write_file(QDir(scripts).filePath(QStringLiteral("ok.grd")), "grid");
    write_file(QDir(scripts).filePath(QStringLiteral("sites.txt")), "1 2");
    write_file(QDir(scripts).filePath(QStringLiteral("data/pts.xy")), "3 4");
    write_file(QDir(scripts).filePath(QStringLiteral("kept.cpt")), "newer palette");
    write_file(QDir(project).filePath(QStringLiteral("kept.cpt")), "project palette");
    write_file(root.filePath(QStringLiteral("old/shared/pal.cpt")), "palette");
    write_file(root.filePath(QStringLiteral("secret.txt")), "secret");
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("secret.txt")),
                            QDir(scripts).filePath(QStringLiteral("link.txt"))));

    const std::vector<std::string> required = {"ok.grd",
                                               "sites.txt",
                                               "data/pts.xy",
                                               "kept.cpt",
                                               "../shared/pal.cpt",
                                               "..\\..\\secret.txt",
                                               root.filePath(QStringLiteral("secret.txt")).toStdString(),
                                               "link.txt",
                                               "absent.nc",
                                               "@earth_relief_01d"};
    // The three names inside the folder are copied with their sub-folders, in the required order.
    // kept.cpt already exists in the project, so it is neither copied nor refused and the
    // project's version stays. The escaping names, the absolute path and link.txt, whose target
    // lies outside, are refused in the order given, each with a reason in parentheses. absent.nc
    // and @earth_relief_01d appear in neither list.
    const ScriptInputs result = copy_script_inputs(required, scripts, project);

    EXPECT_EQ(result.copied, (QStringList{"ok.grd", "sites.txt", "data/pts.xy"}));
    ASSERT_EQ(result.refused.size(), 4);
    EXPECT_TRUE(result.refused[0].startsWith(QStringLiteral("../shared/pal.cpt (")));
    EXPECT_TRUE(result.refused[1].startsWith(QStringLiteral("..\\..\\secret.txt (")));
    EXPECT_TRUE(result.refused[2].contains(QStringLiteral("absolute path")));
    EXPECT_EQ(result.refused[3], QStringLiteral("link.txt (a link that leads outside the script's folder)"));

    EXPECT_EQ(read_file(QDir(project).filePath(QStringLiteral("ok.grd"))), QByteArray("grid"));
    EXPECT_EQ(read_file(QDir(project).filePath(QStringLiteral("data/pts.xy"))), QByteArray("3 4"));
    EXPECT_EQ(read_file(QDir(project).filePath(QStringLiteral("kept.cpt"))), QByteArray("project palette"));
    EXPECT_EQ(everything_in(project), (QStringList{"data", "kept.cpt", "ok.grd", "sites.txt"}));
    // Nothing is written outside the project folder.
    EXPECT_EQ(everything_in(root.path()), (QStringList{"old", "project", "secret.txt"}));
}

// The project's data is a link to elsewhere, so copying data/a.txt would land outside the project.
// It is refused, and elsewhere stays empty.
TEST(CopyScriptInputs, NeverWritesThroughALinkedProjectFolder) {
    QTemporaryDir root;
    const QString project = root.filePath(QStringLiteral("project"));
    const QString scripts = root.filePath(QStringLiteral("scripts"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(project);
    QDir().mkpath(elsewhere);
    write_file(QDir(scripts).filePath(QStringLiteral("data/a.txt")), "a");
    ASSERT_TRUE(QFile::link(elsewhere, QDir(project).filePath(QStringLiteral("data"))));

    const ScriptInputs result = copy_script_inputs({"data/a.txt"}, scripts, project);
    EXPECT_TRUE(result.copied.isEmpty());
    EXPECT_EQ(result.refused.size(), 1);
    EXPECT_TRUE(everything_in(elsewhere).isEmpty());
}

// -------------------------------------------------------------- encodings

TEST(ReadScriptText, EveryEncodingGivesTheSameText) {
    const QString expected = QString::fromUtf8(
        "REM Carte de Montréal – Zürich, coût 5 €\n"
        "gmt psbasemap -R0/10/0/10 -JX10c -B+t\"Côte d'Ivoire – Žilina\" -P -K > enc.ps\n"
        "echo 5 5 Köln > label.txt\n");
    for (const char* name :
         {"script-utf16le-bom.bat", "script-utf16be-bom.bat", "script-utf8-bom.bat", "script-utf8.bat"}) {
        // The fixtures hold the same text. A BOM selects UTF-16 with its byte order, or UTF-8, and
        // BOM-less UTF-8 is accepted as well.
        EXPECT_EQ(read_script_text(fixture(QStringLiteral("encodings/") + QString::fromUtf8(name))), expected)
            << name;
    }
    // Windows-1252 has bytes of its own for the euro sign, the dash and the
    // Z with caron, so the whole text survives there too.
    EXPECT_EQ(read_script_text(fixture(QStringLiteral("encodings/script-cp1252.bat"))), expected);
}

TEST(ReadScriptText, AByteNoEncodingDefinesFailsWithTheFileName) {
    // The undecodable fixture makes read_script_text throw FileError, and its message must name
    // the file. A missing file throws FileError too.
    try {
        read_script_text(fixture(QStringLiteral("encodings/script-undecodable.bat")));
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("script-undecodable.bat"), std::string::npos)
            << error.what();
    }
    EXPECT_THROW(read_script_text(fixture(QStringLiteral("encodings/no-such-script.bat"))), FileError);
}
