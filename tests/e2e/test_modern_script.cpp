// End to end with the real GMT 6 and Ghostscript: scripts written in GMT's
// modern mode (gmt begin ... gmt end) run from the editor in one GMT session
// per run, "gmt end show" starts no viewer, the session folder is gone when
// the run ends (also after a failing step), and the layers panel restacks
// the modern rewrite of the sample map.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "../app/test_files.hpp"
#include "app/layers_panel.hpp"
#include "app/mapstead.hpp"

using mapstead::LayerRow;
using mapstead::Mapstead;
using mapstead::testing::copy_tree;
using mapstead::testing::image_digest;

namespace {

bool idle(Mapstead& window) {
    const bool render_idle =
        !window.preview_render_process() || window.preview_render_process()->state() == QProcess::NotRunning;
    return !window.run_pipeline().busy() && render_idle;
}

// Only a prefix is compared because a time follows it. Idle is also required, so the preview
// render that follows the run has ended.
bool redrawn(Mapstead& window) {
    return window.widgets().script_status->text().startsWith(QStringLiteral("Saved · Map updated at ")) &&
           idle(window);
}

// The failure status starts with this prefix and then names the step that failed, which the
// failing test checks for "plot failed".
bool failed(Mapstead& window) {
    return window.widgets().script_status->text().startsWith(QStringLiteral("Saved; map not updated · ")) &&
           idle(window);
}

QStringList labels(const Mapstead& window) {
    QStringList shown;
    for (const LayerRow* row : window.widgets().layers_panel->rows) shown << row->title->text();
    return shown;
}

// True only once the panel's refresh timer has stopped and the text the panel parsed matches the
// editor. Reading labels earlier could return the rows of the previous script.
bool listed_current(Mapstead& window) {
    return !window.widgets().layers_panel->refresh_timer->isActive() &&
           window.widgets().layers_panel->source_snapshot == window.widgets().live_editor->toPlainText();
}

// The session folders GMT left in the user folder of these tests.
QStringList session_folders(const QString& user_folder) {
    // Only folders named gmt_session.* under sessions are listed. If GMT never created the
    // sessions folder, the list is empty, which is the result every test expects.
    return QDir(QDir(user_folder).filePath(QStringLiteral("sessions")))
        .entryList({QStringLiteral("gmt_session.*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// makecpt runs before "gmt begin", so one step runs outside the session. "own_map pdf" makes the
// figure own_map.pdf, which the test checks. The closing "gmt end show" exercises the suppressed
// viewer. The text step appears in the layers panel as "Label: Modern map".
const QString OWN_SCRIPT = QStringLiteral(
    "@echo off\n"
    "rem A modern-mode map of the sample grid\n"
    "gmt makecpt -Chaxby -T-120/0/10 -Z > grav.cpt\n"
    "gmt begin own_map pdf\n"
    "gmt grdimage ok.grd -R-103/-94/33.5/37.2 -JM5i -Cgrav.cpt\n"
    "gmt plot precambrian_outcrops.xy -Gpink -W2p,darkred\n"
    "gmt coast -Dl -N1/3p,black -Ir/2p,royalblue -Gwheat\n"
    "echo -98.5 37.0 Modern map | gmt text -F+f14p,Helvetica-Bold+jBC -N\n"
    "gmt colorbar -DJBC+w4i/0.15i+o0/0.4i+h -Cgrav.cpt -Bxa20f10\n"
    "gmt end show\n");

}  // namespace

// QtTest calls init before each test function and cleanup after it, so each test gets a fresh
// temporary root, its own user folder, a fake opener and its own window.
class ModernScriptTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void own_modern_script_runs_in_one_session_and_shows_its_figure();
    void a_failing_step_leaves_no_session_folder();
    void the_modern_sample_draws_lists_and_restacks_its_layers();

private:
    // Destroyed by cleanup only after the window, so the project and GMT folders still exist while
    // the window's processes end.
    std::unique_ptr<QTemporaryDir> root;
    QString user_folder;
    QString viewer_marker;
    QString project;
    std::unique_ptr<Mapstead> window;

    void open_window(const QString& folder);
};

void ModernScriptTest::init() {
    // A new folder for each test function, so session folders or marker files left by one test
    // cannot hide or fake a result in another.
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    const QString data = root->filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
    // GMT keeps its sessions in its user folder: one of the test's own, so
    // what is left there can be seen.
    user_folder = root->filePath(QStringLiteral("gmt-user"));
    QDir().mkpath(user_folder);
    // GMT keeps its session folders under this directory, which session_folders inspects.
    qputenv("GMT_USERDIR", user_folder.toUtf8());
    // A desktop opener that only leaves a mark: "gmt end show" calls it on
    // this platform.
    const QString bin = root->filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    viewer_marker = root->filePath(QStringLiteral("viewer-started"));
    // Both opener names are written, and each script appends its arguments to the marker file, so
    // the marker exists only if one of them was run.
    for (const char* opener : {"xdg-open", "open"}) {
        QFile script(QDir(bin).filePath(QString::fromLatin1(opener)));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(viewer_marker).toUtf8());
        script.close();
        // Without the owner execute bit, a search of PATH would not run these scripts.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Prepended with a colon separator, so the fake openers are found before any real ones.
    qputenv("PATH", (bin + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());
}

void ModernScriptTest::cleanup() {
    // Waits for the child processes to end before the window is destroyed; a timeout only warns,
    // so cleanup still goes on.
    if (window && !QTest::qWaitFor([this] { return idle(*window); }, 60000))
        qWarning("child processes still running");
    window.reset();
    const QString path = qEnvironmentVariable("PATH");
    // Drops everything up to the first colon, which removes only the bin entry that init put in
    // front and keeps the rest of PATH.
    qputenv("PATH", path.mid(path.indexOf(QLatin1Char(':')) + 1).toUtf8());
    qunsetenv("GMT_USERDIR");
    // Reset last, so the temporary tree is deleted only after the window is gone.
    root.reset();
}

void ModernScriptTest::open_window(const QString& folder) {
    // Each test waits for the engine search to finish and then requires an available runtime, so
    // every later run uses the real GMT.
    window = std::make_unique<Mapstead>(folder);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!window->engine_search_under_way(), 30000);
    QVERIFY(window->runtime().available);
}

void ModernScriptTest::own_modern_script_runs_in_one_session_and_shows_its_figure() {
    project = root->filePath(QStringLiteral("Own"));
    QDir().mkpath(project);
    // Only the grid and the outcrop file are copied from the sample, the two inputs the script
    // below reads by name.
    for (const char* name : {"ok.grd", "precambrian_outcrops.xy"}) {
        QVERIFY(QFile::copy(
            QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity/") + QLatin1String(name),
            QDir(project).filePath(QLatin1String(name))));
    }
    QFile script(QDir(project).filePath(QStringLiteral("map_commands.bat")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // A minimal modern script opens first. The wait for idle after open_window keeps its run from
    // overlapping the save below.
    script.write("gmt begin empty\ngmt end\n");
    script.close();
    open_window(project);
    QTRY_VERIFY(idle(*window));

    // setPlainText replaces the whole script, and Ctrl+S saves and runs it.
    window->widgets().live_editor->setPlainText(OWN_SCRIPT);
    window->widgets().live_editor->setFocus();
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+S")));
    QTRY_VERIFY_WITH_TIMEOUT(redrawn(*window), 180000);

    const QString figure = QDir(project).filePath(QStringLiteral("own_map.pdf"));
    QVERIFY(QFileInfo(figure).size() > 0);
    QCOMPARE(window->shown_output().value_or(QString()), figure);
    QVERIFY(!window->preview_image().isNull());
    QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Map updated"));
    const QString log = window->widgets().log->toPlainText();
    // Exactly one notice per run means "gmt end show" was seen once and was not handed to a
    // viewer.
    QCOMPARE(log.count(QStringLiteral(
                 "gmt end show: the figure opens in the preview here, not in an outside viewer.")),
             1);
    QVERIFY2(!QFileInfo::exists(viewer_marker), "a viewer was started");
    QVERIFY2(session_folders(user_folder).isEmpty(), qPrintable(session_folders(user_folder).join(' ')));

    // The layers panel lists the figure; the outcrops go above the coast.
    QTRY_VERIFY(listed_current(*window));
    // Five rows, frontmost first, with the coast at index 2 drawn over the outcrops at index 3.
    QCOMPARE(labels(*window), (QStringList{"Color scale", "Label: Modern map", "Coasts and borders",
                                           "Precambrian outcrops", "Grid colors"}));
    const QByteArray before = image_digest(window->preview_image());
    LayerRow* outcrops = window->widgets().layers_panel->rows[3];
    QTRY_VERIFY(outcrops->isEnabled());
    outcrops->setFocus();
    QTRY_VERIFY(outcrops->up_button->isVisible());
    // A new status line, not the one of the run before, tells the redraw.
    window->widgets().script_status->clear();
    // Moving the outcrops up puts "gmt coast" before "gmt plot" in the script, since a later line
    // draws on top.
    QTest::mouseClick(outcrops->up_button, Qt::LeftButton);
    const QString moved = window->widgets().live_editor->toPlainText();
    QVERIFY(moved.indexOf(QStringLiteral("gmt coast")) < moved.indexOf(QStringLiteral("gmt plot")));
    // Unlike the classic-mode sample, this move inserts no layout marker lines.
    QVERIFY(!moved.contains(QStringLiteral("layer layout")));
    QTRY_VERIFY_WITH_TIMEOUT(redrawn(*window), 180000);
    QVERIFY(image_digest(window->preview_image()) != before);
    QTRY_VERIFY(listed_current(*window));
    QCOMPARE(labels(*window), (QStringList{"Color scale", "Label: Modern map", "Precambrian outcrops",
                                           "Coasts and borders", "Grid colors"}));
    QVERIFY(!QFileInfo::exists(viewer_marker));
    QVERIFY(session_folders(user_folder).isEmpty());
}

void ModernScriptTest::a_failing_step_leaves_no_session_folder() {
    project = root->filePath(QStringLiteral("Failing"));
    QDir().mkpath(project);
    QFile script(QDir(project).filePath(QStringLiteral("map_commands.bat")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("gmt begin empty\ngmt end\n");
    script.close();
    open_window(project);
    QTRY_VERIFY(idle(*window));

    // The invalid -Qnope option makes "gmt plot" fail, so "gmt end" never runs and no broken.png
    // can be written.
    window->widgets().live_editor->setPlainText(
        QStringLiteral("gmt begin broken png\n"
                       "gmt basemap -R0/10/0/10 -JX8c -Baf\n"
                       "gmt plot -R0/10/0/10 -JX8c -Sc0.2c -Qnope\n"
                       "gmt end show\n"));
    window->widgets().live_editor->setFocus();
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+S")));
    QTRY_VERIFY_WITH_TIMEOUT(failed(*window), 180000);
    QVERIFY(window->widgets().script_status->text().contains(QStringLiteral("plot failed")));
    // GMT itself leaves the session behind when "gmt end" never runs.
    QVERIFY2(session_folders(user_folder).isEmpty(), qPrintable(session_folders(user_folder).join(' ')));
    // The figure from "gmt begin broken png" must not exist, because the session never reached
    // "gmt end".
    QVERIFY(!QFileInfo::exists(QDir(project).filePath(QStringLiteral("broken.png"))));
    QVERIFY(!QFileInfo::exists(viewer_marker));
}

void ModernScriptTest::the_modern_sample_draws_lists_and_restacks_its_layers() {
    project = root->filePath(QStringLiteral("Oklahoma Gravity Modern"));
    copy_tree(QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity Modern"), project);
    open_window(project);
    QTRY_VERIFY_WITH_TIMEOUT(!window->preview_image().isNull() && idle(*window), 60000);
    QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::modern);
    QTRY_VERIFY(listed_current(*window));
    const QStringList original_order{
        "Color scale",        "Title",    "Map frame",  "Map labels", "Precambrian outcrops",
        "Coasts and borders", "Contours", "Grid colors"};
    QCOMPARE(labels(*window), original_order);

    window->widgets().live_editor->setFocus();
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+S")));
    QTRY_VERIFY_WITH_TIMEOUT(redrawn(*window), 180000);
    // The modern sample's session writes grav.pdf, and the shown output must be that file.
    QCOMPARE(window->shown_output().value_or(QString()), QDir(project).filePath(QStringLiteral("grav.pdf")));
    const QByteArray original_map = image_digest(window->preview_image());

    // The grid colours one step toward the front, over the contours: the
    // contours now open the figure and are given its area and projection.
    LayerRow* grid = window->widgets().layers_panel->rows[7];
    QCOMPARE(grid->title->text(), QStringLiteral("Grid colors"));
    QTRY_VERIFY(grid->isEnabled());
    grid->setFocus();
    QTRY_VERIFY(grid->up_button->isVisible());
    window->widgets().script_status->clear();
    QTest::mouseClick(grid->up_button, Qt::LeftButton);
    const QString moved = window->widgets().live_editor->toPlainText();
    // The grid line must follow the contour line directly, and the contour line must now carry the
    // -R and -JM options that the first plotting step needs.
    QVERIFY(moved.contains(
        QStringLiteral("gmt grdcontour ok.grd -C10 -A20+f7p -W0.25p,gray30 -R-103/-94/33.5/37.2 -JM6.5i\n"
                       "gmt grdimage ok.grd")));
    QTRY_VERIFY_WITH_TIMEOUT(redrawn(*window), 180000);
    QTRY_VERIFY(listed_current(*window));
    QStringList moved_order = original_order;
    // The grid moves up one step, so entries 6 and 7 swap.
    moved_order.swapItemsAt(6, 7);
    QCOMPARE(labels(*window), moved_order);
    QVERIFY(image_digest(window->preview_image()) != original_map);
    // Even after several "gmt end show" runs in this test, no opener ran and no session folder
    // remains.
    QVERIFY(!QFileInfo::exists(viewer_marker));
    QVERIFY(session_folders(user_folder).isEmpty());
}

QTEST_MAIN(ModernScriptTest)
#include "test_modern_script.moc"
