// End to end with the real GMT 6 and Ghostscript: the layers panel lists the
// sample's eight layers; moving the coastline layer one step saves the
// script and redraws a different map; one undo and a save bring back the
// map's original pixels.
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
using mapstead::testing::read_bytes;

namespace {

// Both conditions are needed: the run pipeline may be done while the preview process is still
// turning the output into an image. A null process pointer counts as idle, so this holds before
// any preview has been started. The scope guard and every wait use this so the window is never
// destroyed while GMT or Ghostscript children run.
bool idle(Mapstead& window) {
    const bool render_idle =
        !window.preview_render_process() || window.preview_render_process()->state() == QProcess::NotRunning;
    return !window.run_pipeline().busy() && render_idle;
}

// Only a prefix is compared because a time follows it. Requiring idle as well means the preview
// render after the run has also ended, so the image read next belongs to this save.
bool redrawn(Mapstead& window) {
    return window.widgets().script_status->text().startsWith(QStringLiteral("Saved · Map updated at ")) &&
           idle(window);
}

// Row titles in panel order, top row first, so the lists below read from the frontmost layer down
// to the grid at the bottom.
QStringList labels(const Mapstead& window) {
    QStringList shown;
    for (const LayerRow* row : window.widgets().layers_panel->rows) shown << row->title->text();
    return shown;
}

// The panel lists the current script only when no refresh is pending and the text it last parsed
// equals the editor's text. Without this, labels could still read the rows from before an edit or
// an undo.
bool listed_current(Mapstead& window) {
    return !window.widgets().layers_panel->refresh_timer->isActive() &&
           window.widgets().layers_panel->source_snapshot == window.widgets().live_editor->toPlainText();
}

}  // namespace

class LayersMoveTest : public QObject {
    Q_OBJECT

private slots:
    void moving_the_coastline_redraws_and_undo_restores_the_map();
};

void LayersMoveTest::moving_the_coastline_redraws_and_undo_restores_the_map() {
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
    const QString project = root.filePath(QStringLiteral("Oklahoma Gravity"));
    // The sample is copied into the temporary folder because saves and renders write beside the
    // script.
    copy_tree(QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity"), project);
    const QString script = QDir(project).filePath(QStringLiteral("gravity_map.bat"));

    std::unique_ptr<Mapstead> window;
    const auto settle = qScopeGuard([&window] {
        if (window && !QTest::qWaitFor([&window] { return idle(*window); }, 60000))
            qWarning("child processes still running");
    });
    window = std::make_unique<Mapstead>(project);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!window->engine_search_under_way(), 30000);
    QVERIFY(window->runtime().available);
    QTRY_VERIFY_WITH_TIMEOUT(!window->preview_image().isNull() && idle(*window), 60000);
    QTRY_VERIFY(listed_current(*window));
    // Index 5 is "Coasts and borders" and index 6 "Contours"; rows[5] below and the swap of 5 and
    // 6 rely on these positions.
    const QStringList original_order{
        "Color scale",        "Title",    "Map frame",  "Map labels", "Precambrian outcrops",
        "Coasts and borders", "Contours", "Grid colors"};
    QCOMPARE(labels(*window), original_order);
    const QString original = window->widgets().live_editor->toPlainText();

    // The map as the original script draws it here.
    window->widgets().live_editor->setFocus();
    // The save goes to the window, not the editor. The digest taken once this redraw ends is the
    // baseline that the moved map must differ from and the undone map must equal.
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+S")));
    QTRY_VERIFY_WITH_TIMEOUT(redrawn(*window), 180000);
    const QByteArray original_map = image_digest(window->preview_image());

    // Coasts and borders one step back, under the contours, with its arrow.
    LayerRow* coasts = window->widgets().layers_panel->rows[5];
    QCOMPARE(coasts->title->text(), QStringLiteral("Coasts and borders"));
    // Enabled again by the panel's poll once the render has ended.
    QTRY_VERIFY(coasts->isEnabled());
    // The row gets focus first, and the click waits until the down arrow is visible.
    coasts->setFocus();
    QTRY_VERIFY(coasts->down_button->isVisible());
    QTest::mouseClick(coasts->down_button, Qt::LeftButton);

    // The move rewrites the editor text and saves it at once, without a Ctrl+S. The file on disk
    // is compared after turning CRLF into LF, so the check holds whichever line endings the save
    // writes.
    const QString moved = window->widgets().live_editor->toPlainText();
    QVERIFY(moved != original);
    QVERIFY(moved.contains(QStringLiteral("rem GMT Mapstead layer layout: page start")));
    QCOMPARE(QString::fromUtf8(read_bytes(script)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
             moved);
    QTRY_VERIFY_WITH_TIMEOUT(redrawn(*window), 180000);
    QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Map updated"));
    QTRY_VERIFY(listed_current(*window));
    QStringList moved_order = original_order;
    // One step down swaps the entries at 5 and 6, giving "Contours" at 5 and "Coasts and borders"
    // at 6.
    moved_order.swapItemsAt(5, 6);
    QCOMPARE(labels(*window), moved_order);
    const QByteArray moved_map = image_digest(window->preview_image());
    QVERIFY(moved_map != original_map);
    const QString png = QDir(project).filePath(QStringLiteral(".preview/grav.png"));
    // The shown pixels must equal the PNG under .preview, so the preview is the file of this
    // render.
    QCOMPARE(moved_map, image_digest(QPixmap(png)));

    // One undo and a save: the original script and the original pixels.
    window->widgets().live_editor->setFocus();
    // Undo goes to the editor. One step is enough to bring back the exact original text, so the
    // whole move was one undo step. The next save must then reproduce the baseline digest pixel
    // for pixel.
    QTest::keySequence(window->widgets().live_editor, QKeySequence::Undo);
    QCOMPARE(window->widgets().live_editor->toPlainText(), original);
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+S")));
    QTRY_VERIFY_WITH_TIMEOUT(redrawn(*window), 180000);
    QCOMPARE(image_digest(window->preview_image()), original_map);
    QTRY_VERIFY(listed_current(*window));
    QCOMPARE(labels(*window), original_order);
}

QTEST_MAIN(LayersMoveTest)
#include "test_layers_move.moc"
