#include "system/script_import.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mapstead;

TEST(ScriptImport, LogTextNamesInputsAndListsNotes) {
    EXPECT_EQ(import_log_text(0, {}, {}), QStringLiteral("Imported 0 steps. Required inputs: none.\n"));
    EXPECT_EQ(
        import_log_text(3, {"grav.nc", "@earth_relief_01d"}, {"pstext: converted.", "second"}),
        QStringLiteral(
            "Imported 3 steps. Required inputs: grav.nc, @earth_relief_01d.\npstext: converted.\nsecond"));
}

TEST(ScriptImport, MissingInputsSkipRemoteNamesAndFolders) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("data/sub");
    QFile file(dir.filePath("data/grav.nc"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const std::string absolute_missing = QDir(dir.path()).absoluteFilePath("gone.txt").toStdString();
    const std::vector<std::string> required = {"data/grav.nc", "@earth_relief_01d", "data/sub", "absent.cpt",
                                               absolute_missing};
    EXPECT_EQ(missing_inputs(required, dir.path()),
              (std::vector<std::string>{"data/sub", "absent.cpt", absolute_missing}));
}

TEST(ScriptImport, RunStatus) {
    EXPECT_EQ(import_run_status({"a.nc", "b.cpt"}, 4, "6.4.0"),
              QStringLiteral("Import required files: a.nc, b.cpt"));
    EXPECT_EQ(import_run_status({}, 4, "6.4.0"), QStringLiteral("Ready · 4 steps · GMT 6.4.0"));
    EXPECT_EQ(import_run_status({}, 1, ""), QStringLiteral("Ready · 1 steps · GMT not found"));
}
