// End to end with the real GMT 6 and Ghostscript, as a new user would: open
// an empty folder as the project, import two data files, then "Import &
// draw…" an old script kept in another folder. The grid and the table beside
// the script are copied, the palette it reads from ../shared is not, and the
// map appears. A script naming a file above its folder or by an absolute
// path copies nothing from there.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "../app/recording_dialogs.hpp"
#include "app/file_list.hpp"
#include "app/mapstead.hpp"
#include "core/batch.hpp"
#include "system/json_file.hpp"

using mapstead::Mapstead;

namespace {

bool idle(Mapstead& window) {
    const bool render_idle =
        !window.preview_render_process() || window.preview_render_process()->state() == QProcess::NotRunning;
    return !window.run_pipeline().busy() && render_idle;
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs `gmt` with `args` in `folder`, standard output into `stdout_file`
// when given.
void gmt(const QString& folder, const QStringList& args, const QString& stdout_file = {}) {
    QProcess process;
    process.setWorkingDirectory(folder);
    if (!stdout_file.isEmpty()) process.setStandardOutputFile(QDir(folder).filePath(stdout_file));
    process.start(QStringLiteral("gmt"), args);
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
}

QStringList listed(Mapstead& window) {
    QStringList names;
    for (int row = 0; row < window.widgets().files->count(); ++row)
        names << window.widgets().files->item(row)->text();
    return names;
}

}  // namespace

class ImportDrawTest : public QObject {
    Q_OBJECT

private slots:
    void new_user_imports_data_and_an_old_script();
    void names_outside_the_scripts_folder_copy_nothing();
};

void ImportDrawTest::new_user_imports_data_and_an_old_script() {
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("user"));
    QDir().mkpath(data);
    qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
    mapstead::write_json(QDir(data).filePath(QStringLiteral("workspace-settings.json")),
                         mapstead::ordered_json{{"engine_family", "modern"}});
    const QString start = root.filePath(QStringLiteral("start"));
    const QString project = root.filePath(QStringLiteral("My map"));
    QDir().mkpath(project);
    write(QDir(start).filePath(QStringLiteral("map_commands.bat")), "rem the project before\n");

    // The old work: a script with its grid and table, and a palette shared
    // with other scripts one folder up.
    const QString old = root.filePath(QStringLiteral("old"));
    const QString shared = root.filePath(QStringLiteral("shared"));
    QDir().mkpath(old);
    QDir().mkpath(shared);
    gmt(old,
        {QStringLiteral("grdmath"), QStringLiteral("-R0/10/0/10"), QStringLiteral("-I1"), QStringLiteral("X"),
         QStringLiteral("Y"), QStringLiteral("ADD"), QStringLiteral("="), QStringLiteral("ok.grd")});
    gmt(shared, {QStringLiteral("makecpt"), QStringLiteral("-Cjet"), QStringLiteral("-T0/20/2")},
        QStringLiteral("pal.cpt"));
    write(QDir(old).filePath(QStringLiteral("pts.txt")), "2 2\n5 5\n8 3\n");
    write(QDir(old).filePath(QStringLiteral("map.bat")),
          "@echo off\r\n"
          "rem An old map, kept beside its data\r\n"
          "gmt grdimage ok.grd -R0/10/0/10 -JX10c -C../shared/pal.cpt -P -K > map.ps\r\n"
          "gmt psxy pts.txt -R -J -Sc0.3c -Gred -O -K >> map.ps\r\n"
          "gmt psbasemap -R -J -B2 -O >> map.ps\r\n");
    // Two data files to bring in first.
    write(root.filePath(QStringLiteral("downloads/stations.txt")), "1 1\n");
    write(root.filePath(QStringLiteral("downloads/coast.xy")), "0 0\n1 1\n");

    std::unique_ptr<Mapstead> window;
    const auto settle = qScopeGuard([&window] {
        if (window && !QTest::qWaitFor([&window] { return idle(*window); }, 60000))
            qWarning("child processes still running");
    });
    window = std::make_unique<Mapstead>(start);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!window->engine_search_under_way(), 30000);
    QVERIFY(window->runtime().available);
    mapstead::testing::RecordingDialogs dialogs;

    // "Open project" on the empty folder.
    dialogs.paths = {project};
    window->widgets().open_project_button->click();
    QCOMPARE(window->project_folder(), project);
    QCOMPARE(listed(*window), QStringList());
    QCOMPARE(window->widgets().live_editor->toPlainText(), QString());

    // "Import files…" two data files.
    dialogs.paths = {root.filePath(QStringLiteral("downloads/stations.txt")),
                     root.filePath(QStringLiteral("downloads/coast.xy"))};
    window->widgets().import_files_button->click();
    QCOMPARE(listed(*window), (QStringList{"coast.xy", "stations.txt"}));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Imported 2 file(s) into My map"));

    // "Import & draw…" the old script.
    dialogs.paths = {QDir(old).filePath(QStringLiteral("map.bat"))};
    window->widgets().import_draw_button->click();
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("Imported map.bat · copied 2 input files · 1 not copied (see Run log)"));
    QVERIFY(QFileInfo(QDir(project).filePath(QStringLiteral("ok.grd"))).isFile());
    QCOMPARE(QFileInfo(QDir(project).filePath(QStringLiteral("pts.txt"))).size(), qint64(12));
    QVERIFY(!QFileInfo::exists(QDir(project).filePath(QStringLiteral("pal.cpt"))));
    const QString log = window->widgets().log->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("Copied from the folder of map.bat: ok.grd, pts.txt")),
             qPrintable(log));
    QVERIFY2(
        log.contains(QStringLiteral("Not copied: ../shared/pal.cpt (it lies outside the script's folder)")),
        qPrintable(log));

    // The map is drawn by GMT 6 and shown.
    QTRY_VERIFY_WITH_TIMEOUT(
        window->shown_output() == std::optional<QString>(QDir(project).filePath("map.ps")) &&
            !window->preview_image().isNull() && idle(*window),
        180000);
    QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Map updated"));
    QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::modern);
    QVERIFY(QFileInfo(QDir(project).filePath(QStringLiteral("map.ps"))).size() > 1000);
    // Saved as the project's map script in UTF-8, the original untouched.
    QFile saved(QDir(project).filePath(QStringLiteral("map_commands.bat")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("-C../shared/pal.cpt"));
    // GMT leaves its own working files (gmt.history) beside them.
    const QStringList names = listed(*window);
    for (const char* name : {"coast.xy", "map.ps", "map_commands.bat", "ok.grd", "pts.txt", "stations.txt"}) {
        QVERIFY2(names.contains(QString::fromUtf8(name)), name);
    }
    QVERIFY(!names.contains(QStringLiteral("pal.cpt")));
}

void ImportDrawTest::names_outside_the_scripts_folder_copy_nothing() {
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("user"));
    QDir().mkpath(data);
    qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
    mapstead::write_json(QDir(data).filePath(QStringLiteral("workspace-settings.json")),
                         mapstead::ordered_json{{"engine_family", "modern"}});
    const QString project = root.filePath(QStringLiteral("project"));
    QDir().mkpath(project);
    write(root.filePath(QStringLiteral("secret.txt")), "0 0\n");
    const QString secret = root.filePath(QStringLiteral("secret.txt"));
    // The script's folder has files of the same names where the refused
    // names would lead if they were read as plain names.
    const QString scripts = root.filePath(QStringLiteral("a/b"));
    write(QDir(scripts).filePath(QStringLiteral("secret.txt")), "1 1\n");
    write(QDir(scripts).filePath(QStringLiteral("evil.bat")),
          ("gmt psxy ..\\..\\secret.txt -R0/1/0/1 -JX2c -P > one.ps\r\n"
           "gmt psxy " +
           secret.toUtf8() + " -R0/1/0/1 -JX2c -P > two.ps\r\n"));

    std::unique_ptr<Mapstead> window;
    const auto settle = qScopeGuard([&window] {
        if (window && !QTest::qWaitFor([&window] { return idle(*window); }, 60000))
            qWarning("child processes still running");
    });
    window = std::make_unique<Mapstead>(project);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QVERIFY(window->import_map_script_file(QDir(scripts).filePath(QStringLiteral("evil.bat"))).has_value());
    const QStringList present = QDir(project).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY2(!present.contains(QStringLiteral("secret.txt")), qPrintable(present.join(", ")));
    const QString log = window->widgets().log->toPlainText();
    QVERIFY2(
        log.contains(QStringLiteral("Not copied: ..\\..\\secret.txt (it lies outside the script's folder)")),
        qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Not copied: %1 (an absolute path is never copied)").arg(secret)),
             qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("Copied from the folder")));
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("Imported evil.bat · copied 0 input files · 2 not copied (see Run log)"));
    QTRY_VERIFY_WITH_TIMEOUT(idle(*window), 60000);
}

QTEST_MAIN(ImportDrawTest)
#include "test_import_draw.moc"
