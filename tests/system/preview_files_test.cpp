/*
 * These tests cover the helpers behind file previews. find_ghostscript picks the Ghostscript
 * program from a configured file, a search callback and fallback folders. GhostscriptSearch
 * carries all of its inputs, and its find_executable callback is answered from a fixed map, so no
 * real search path is consulted. Further tests cover naming the cached PNG, the fixed render
 * arguments and the size note. data_view_text is checked for its byte cutoff, its binary detection
 * and its UTF-8 decoding.
 */
#include "system/preview_files.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/errors.hpp"

using namespace mapstead;

namespace {

// touch creates the parent folders, writes the bytes ("x" by default) and returns the path so a
// call can sit inside an expression. A failed open is reported but does not stop the test.
QString touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A search path that holds exactly the named programs.
std::function<QString(const QString&)> path_holding(const QMap<QString, QString>& programs) {
    // The lambda captures the map by value, so it outlives the argument. An unknown name yields an
    // empty QString, which find_ghostscript treats as not found.
    return [programs](const QString& name) { return programs.value(name); };
}

}  // namespace

// The configured path is used only when it names an existing file. A missing path or a folder
// falls through to the search path.
TEST(FindGhostscript, ConfiguredFileWinsOnlyWhenItExists) {
    QTemporaryDir dir;
    const QString configured = touch(dir.filePath("custom/gs"));
    GhostscriptSearch search;
    search.find_executable = path_holding({{"gs", "/usr/bin/gs"}});
    search.configured = configured;
    EXPECT_EQ(find_ghostscript(search), configured);
    search.configured = dir.filePath("custom/missing");
    EXPECT_EQ(find_ghostscript(search), QString("/usr/bin/gs"));
    search.configured = dir.filePath("custom");  // a folder is not the program
    EXPECT_EQ(find_ghostscript(search), QString("/usr/bin/gs"));
}

// Traced through the two maps, the order of preference is gswin64c, then gswin32c, then gs.
TEST(FindGhostscript, SearchPathPrefersTheWindowsConsoleNames) {
    GhostscriptSearch search;
    search.find_executable = path_holding({{"gs", "/bin/gs"}, {"gswin32c", "C:/gs/gswin32c.exe"}});
    EXPECT_EQ(find_ghostscript(search), QString("C:/gs/gswin32c.exe"));
    search.find_executable = path_holding(
        {{"gs", "/bin/gs"}, {"gswin32c", "C:/a/gswin32c.exe"}, {"gswin64c", "C:/b/gswin64c.exe"}});
    EXPECT_EQ(find_ghostscript(search), QString("C:/b/gswin64c.exe"));
}

TEST(FindGhostscript, FallsBackToTheLastCandidateOfVendorThenProgramFiles) {
    QTemporaryDir dir;
    const QString root = dir.filePath("app");
    GhostscriptSearch search;
    search.application_root = root;
    search.find_executable = path_holding({});
    search.program_files_gs = dir.filePath("ProgramFiles/gs");
    // No candidate anywhere gives std::nullopt rather than an empty string.
    EXPECT_EQ(find_ghostscript(search), std::nullopt);

    const QString vendor64a = touch(root + "/vendor/ghostscript/a/bin/gswin64c.exe");
    const QString vendor64b = touch(root + "/vendor/ghostscript/b/bin/gswin64c.exe");
    EXPECT_EQ(find_ghostscript(search), vendor64b);
    const QString vendor32 = touch(root + "/vendor/gs32/gswin32c.exe");
    EXPECT_EQ(find_ghostscript(search), vendor32);

    const QString installed_old = touch(search.program_files_gs + "/gs10.02.1/bin/gswin64c.exe");
    const QString installed_new = touch(search.program_files_gs + "/gs9.56.1/bin/gswin64c.exe");
    touch(search.program_files_gs + "/gs9.00/gswin64c.exe");  // not in bin: ignored
    EXPECT_EQ(find_ghostscript(search), vendor32) << "installed copies count on Windows only";
    search.windows = true;
    EXPECT_EQ(find_ghostscript(search), installed_new);
    // These files exist only to compete with the winners, and Q_UNUSED silences warnings about the
    // unread variables.
    Q_UNUSED(vendor64a);
    Q_UNUSED(installed_old);
}

// The PNG lands in the .preview folder of the given project whatever folder the file came from.
// The name drops only the last extension: archive.tar.gz becomes archive.tar.png and README
// becomes README.png.
TEST(PreviewTarget, NamesTheCacheFileAfterTheFileWithoutItsLastExtension) {
    const struct {
        const char* file;
        const char* target;
    } cases[] = {
        {"grav.ps", "/p/.preview/grav.png"},           {"sub/grav.pdf", "/p/.preview/grav.png"},
        {"/elsewhere/map.eps", "/p/.preview/map.png"}, {"archive.tar.gz", "/p/.preview/archive.tar.png"},
        {"README", "/p/.preview/README.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preview_target("/p", c.file), QString(c.target)) << c.file;
    }
}

// dFirstPage and dLastPage set to 1 render only the first page. The output file comes before the
// input, which is last.
TEST(GhostscriptArguments, AreTheFixedRenderList) {
    EXPECT_EQ(
        ghostscript_arguments("/p/.preview/map.png", "/p/map.ps"),
        QStringList({"-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pngalpha", "-r110", "-dEPSCrop",
                     "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=/p/.preview/map.png", "/p/map.ps"}));
}

TEST(PreviewNote, GroupsDigitsAndNamesTheKind) {
    EXPECT_EQ(group_thousands(0), QString("0"));
    EXPECT_EQ(group_thousands(999), QString("999"));
    EXPECT_EQ(group_thousands(1000), QString("1,000"));
    EXPECT_EQ(group_thousands(57152), QString("57,152"));
    EXPECT_EQ(group_thousands(1234567), QString("1,234,567"));
    // The kind is the extension in upper case, so Map.Pdf gives PDF. A name without an extension
    // gives FILE.
    EXPECT_EQ(preview_note_text("/p/grav.ps", 96886), QString("96,886 bytes · PS"));
    EXPECT_EQ(preview_note_text("/p/Map.Pdf", 12), QString("12 bytes · PDF"));
    EXPECT_EQ(preview_note_text("/p/README", 5), QString("5 bytes · FILE"));
}

// The text is built from 12-byte lines up to 600000 bytes, and data_view_text keeps the first
// 250000 bytes plus a note. 250000 is not a multiple of 12 (20833 lines and 4 bytes), so the cut
// falls mid-line. A file of exactly 250000 bytes gets no note.
TEST(DataViewText, LongTextIsCutAtTheByteLimitWithANote) {
    QTemporaryDir dir;
    const QByteArray line = "1.0 2.0 3.0\n";
    QByteArray text;
    while (text.size() < 600000) {
        text += line;
    }
    const QString path = touch(dir.filePath("table.txt"), text.left(600000));
    EXPECT_EQ(data_view_text(path),
              QString::fromUtf8(text.left(250000)) + "\n\n[Preview limited to first 250 KB]");
    const QString exact = touch(dir.filePath("exact.txt"), text.left(250000));
    EXPECT_EQ(data_view_text(exact), QString::fromUtf8(text.left(250000)));
}

// Only the first 8192 bytes are checked for a zero byte. Index 8192 is the 8193rd byte, so that
// file still shows as text. A zero at index 99 gives the binary message with the file name and the
// size grouped as 1,234,567.
TEST(DataViewText, ZeroByteOnlyWithinTheFirst8192BytesMeansBinary) {
    QTemporaryDir dir;
    QByteArray late(9000, 'a');
    late[8192] = '\0';
    EXPECT_FALSE(data_view_text(touch(dir.filePath("late.dat"), late)).contains("Binary"));

    QByteArray early(1234567, 'a');
    early[99] = '\0';
    EXPECT_EQ(data_view_text(touch(dir.filePath("ok.grd"), early)),
              QString("ok.grd\n\nBinary data file (1,234,567 bytes).\nUse grdinfo to inspect a "
                      "netCDF/GMT grid, or select the appropriate GMT tool to process this file."));
}

// The two high bytes do not form valid UTF-8, and each becomes one replacement character. A
// missing file raises FileError instead of producing text.
TEST(DataViewText, InvalidUtf8IsReplacedAndAMissingFileIsAFileError) {
    QTemporaryDir dir;
    const QString path = touch(dir.filePath("latin1.txt"),
                               "Gr\xF6\xDF"
                               "e 5\n");
    EXPECT_EQ(data_view_text(path), QString::fromUtf8("Gr\uFFFD\uFFFDe 5\n"));
    EXPECT_THROW(data_view_text(dir.filePath("gone.txt")), FileError);
}
