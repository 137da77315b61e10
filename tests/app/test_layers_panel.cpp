// The layers panel on the real window: listing after edits, the rows' look
// and arrows, moves through the editor and the save path, the refusals, the
// run state, the scroll position and the "Layers" toggle.
#include <QAccessible>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "../core/shipped_catalog.hpp"
#include "app/layers_panel.hpp"
#include "core/layers.hpp"
#include "editor_support.hpp"

using mapstead::testing::shipped_catalog;

using namespace editor_test;
using mapstead::LayerRow;
using mapstead::LayersPanel;

namespace {

// Three layers drawn by GMT 6 from one small data file.
const QString SCRIPT = QStringLiteral(
    "rem three layers\n"
    "gmt psbasemap -R0/10/0/10 -JX4c -B2 -K > map.ps\n"
    "gmt psxy pts.xy -R -J -Sc0.2c -Gred -O -K >> map.ps\n"
    "echo 5 5 Hello | gmt pstext -R -J -O >> map.ps\n");

// The row titles in panel order, which is front to back: the layer drawn last comes first.
QStringList labels(const LayersPanel& panel) {
    QStringList shown;
    for (const LayerRow* row : panel.rows) shown << row->title->text();
    return shown;
}

// The panel has listed exactly what the editor now holds.
bool listed_current(Mapstead& window) {
    const LayersPanel& panel = *window.widgets().layers_panel;
    // A running refresh timer means a newer listing is still due, so a snapshot match alone is not
    // enough to say the panel is up to date.
    return !panel.refresh_timer->isActive() &&
           panel.source_snapshot == window.widgets().live_editor->toPlainText();
}

bool all_rows_enabled(const LayersPanel& panel, bool enabled) {
    // An empty panel counts as neither enabled nor disabled, so tests waiting on this cannot pass
    // while there are no rows.
    if (panel.rows.empty()) return false;
    for (const LayerRow* row : panel.rows)
        if (row->isEnabled() != enabled) return false;
    return true;
}

QString script_path(const QString& project) {
    return QDir(project).filePath(QStringLiteral("map_commands.bat"));
}

// A project holding SCRIPT and its data; the window has listed its layers.
struct Opened {
    // Declared before the window, so the window is destroyed before the sandbox holding its
    // project.
    Sandbox sandbox;
    QString project;
    std::unique_ptr<Mapstead> window;
    RecordingDialogs dialogs;

    explicit Opened(const QString& script = SCRIPT) {
        sandbox.modern_settings();
        project = sandbox.project(QStringLiteral("p"));
        // The data file gives psxy its input, so the script's one required input is present when
        // the window opens it.
        write_bytes(QDir(project).filePath(QStringLiteral("pts.xy")), "2 2" + NL + "8 8" + NL);
        QByteArray bytes = script.toUtf8();
        // Line breaks are turned into NL on disk so the file carries that line ending; the save
        // checks below expect the same conversion.
        bytes.replace("\n", NL);
        write_bytes(script_path(project), bytes);
        // Opened only after the script and data exist, so the first listing sees the complete
        // project.
        window = sandbox.open(project);
    }
    // Waits up to 60 s for runs and renders to end; a child that is still running gives a warning
    // but does not fail the test.
    ~Opened() {
        // No child process may outlive its test.
        if (window && !QTest::qWaitFor([this] { return process_idle(*window); }, 60000))
            qWarning("child processes still running");
    }
    LayersPanel& panel() { return *window->widgets().layers_panel; }
};

// Generated script with `count` layers: a frame, then point layers.
QString many_layers(int count) {
    // Worked example: count 3 gives the frame with -K, then d1.xy with "-O -K" and d2.xy with "-O"
    // alone, since only the last layer closes the PostScript; count 1 gives only the frame.
    QString text = QStringLiteral("gmt psbasemap -R0/10/0/10 -JX4c -B2 -K > big.ps\n");
    for (int i = 1; i < count; ++i) {
        text += QStringLiteral("gmt psxy d%1.xy -R -J -Sc0.1c%2 >> big.ps\n")
                    .arg(i)
                    .arg(i + 1 == count ? QStringLiteral(" -O") : QStringLiteral(" -O -K"));
    }
    return text;
}

}  // namespace

class LayersPanelTest : public QObject {
    Q_OBJECT

private slots:
    void lists_the_layers_front_to_back();
    void a_stream_of_keystrokes_lists_once();
    void notices_for_scripts_without_layers_data();
    void notices_for_scripts_without_layers();
    void arrows_show_on_hover_and_focus();
    void move_saves_and_undo_restores();
    void move_on_text_typed_after_the_listing_changes_nothing();
    void staged_tool_blocks_moves();
    void busy_window_blocks_moves();
    void edge_and_unknown_moves();
    void rows_follow_the_run_state();
    void scroll_position_survives_a_listing();
    void layers_toggle_hides_the_panel_and_widens_the_preview();
};

void LayersPanelTest::lists_the_layers_front_to_back() {
    Opened opened;
    LayersPanel& panel = opened.panel();
    QCOMPARE(panel.objectName(), QStringLiteral("layersPanel"));
    // The panel keeps a fixed width of 196 pixels.
    QCOMPARE(panel.width(), 196);
    QTRY_VERIFY(listed_current(*opened.window));
    // Drawing order is frame, points, label, so the label is listed first and the frame last.
    QCOMPARE(labels(panel), QStringList({"Label: Hello", "Points and lines", "Map frame"}));
    QCOMPARE(panel.notice->text(), QString());
    QCOMPARE(panel.notice->objectName(), QStringLiteral("muted"));

    // Only the front row lacks an up move and only the back row lacks a down move; the keys run 2,
    // 1, 0 because each row keeps its layer's key from drawing order while the rows are listed in
    // reverse.
    const std::vector<bool> up{false, true, true};
    const std::vector<bool> down{true, true, false};
    const std::vector<int> keys{2, 1, 0};
    for (std::size_t i = 0; i < panel.rows.size(); ++i) {
        const LayerRow* row = panel.rows[i];
        const QString label = row->title->text();
        QCOMPARE(row->objectName(), QStringLiteral("mapLayer"));
        QCOMPARE(row->focusPolicy(), Qt::StrongFocus);
        // Row numbers shown to the user start at 1, while the keys start at 0 from the back.
        QCOMPARE(row->number->text(), QString::number(i + 1));
        QCOMPARE(row->accessibleName(), QStringLiteral("Layer %1: ").arg(i + 1) + label);
        QCOMPARE(row->layer.key, keys[i]);
        QCOMPARE(row->up_button->isEnabled(), up[i]);
        QCOMPARE(row->down_button->isEnabled(), down[i]);
        QCOMPARE(row->up_button->toolTip(), QStringLiteral("Move up"));
        QCOMPARE(row->down_button->toolTip(), QStringLiteral("Move down"));
        QCOMPARE(row->up_button->accessibleName(), QStringLiteral("Move ") + label + QStringLiteral(" up"));
        QCOMPARE(row->down_button->accessibleName(),
                 QStringLiteral("Move ") + label + QStringLiteral(" down"));
        QVERIFY(row->isVisible());
        QVERIFY(row->isEnabled());
    }
}

void LayersPanelTest::a_stream_of_keystrokes_lists_once() {
    // Outlive the window, whose signals the lambdas below receive.
    QElapsedTimer since_change;
    // Stays -1 until the first listing, so a listing that never happens fails the timing check.
    qint64 listed_after = -1;
    Opened opened;
    LayersPanel& panel = opened.panel();
    QTRY_VERIFY(listed_current(*opened.window));
    QSignalSpy listed(&panel, &LayersPanel::listed);

    // Ten keys 60 ms apart: the stream lasts longer than the 200 ms delay,
    // yet no listing comes before the last key.
    QPlainTextEdit* editor = opened.window->widgets().live_editor;
    // Restarted on every change, so listed_after measures the delay from the last keystroke, not
    // the first.
    connect(editor, &QPlainTextEdit::textChanged, this, [&since_change] { since_change.start(); });
    connect(&panel, &LayersPanel::listed, this, [&] { listed_after = since_change.elapsed(); });
    editor->setFocus();
    editor->moveCursor(QTextCursor::Start);
    editor->moveCursor(QTextCursor::EndOfLine);
    // Each key waits 60 ms, less than the 200 ms delay, so every key restarts the delay before it
    // runs out.
    QTest::keyClicks(editor, QStringLiteral(" edited..."), Qt::NoModifier, 60);
    // keyClicks has already returned after the stream, and no listing may have happened during it.
    QCOMPARE(listed.count(), 0);

    QTRY_COMPARE(listed.count(), 1);
    // Timers may fire a few per cent early; never much before 200 ms.
    QVERIFY2(listed_after >= 185, qPrintable(QString::number(listed_after)));
    QVERIFY(listed_current(*opened.window));
    QCOMPARE(labels(panel), QStringList({"Label: Hello", "Points and lines", "Map frame"}));
    QVERIFY(!panel.refresh_timer->isActive());
}

void LayersPanelTest::notices_for_scripts_without_layers_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("notice");
    // Each row gives a script and the notice the panel must show for it instead of rows.
    QTest::newRow("blank") << QStringLiteral("  \n\t\n") << QStringLiteral("Open a map to see its layers.");
    QTest::newRow("comments only") << QStringLiteral("rem nothing yet\n")
                                   << QStringLiteral("Finish editing your map script to see its layers.");
    QTest::newRow("no plot") << QStringLiteral("gmt makecpt -Chaxby -T0/10/1 > a.cpt\n")
                             << QStringLiteral("This script does not draw a map yet.");
    // A psxy command with -T and nothing else expects the same notice as a blank script.
    QTest::newRow("only a page anchor") << QStringLiteral("gmt psxy -R0/1/0/1 -JX2c -T > a.ps\n")
                                        << QStringLiteral("Open a map to see its layers.");
    QTest::newRow("unclosed quote") << QStringLiteral("gmt psbasemap -R0/1/0/1 -JX2c \"-B0 > a.ps\n")
                                    << QStringLiteral("Finish editing your map script to see its layers.");
    QTest::newRow("shared settings") << QStringLiteral(
                                            "gmt gmtset MAP_FRAME_TYPE plain\n"
                                            "gmt psbasemap -R0/1/0/1 -JX2c -B0 > a.ps\n")
                                     << QStringLiteral(
                                            "This script changes shared settings or uses a special command. "
                                            "Arrange it in Map script.");
    QTest::newRow("perspective") << QStringLiteral("gmt psbasemap -R0/1/0/1 -JX2c -B0 -p135/30 > a.ps\n")
                                 << QStringLiteral("Arrange perspective and 3D maps directly in Map script.");
}

// Scripts that cannot be arranged show why in the notice, and no rows stay
// behind from the text before.
void LayersPanelTest::notices_for_scripts_without_layers() {
    QFETCH(QString, script);
    QFETCH(QString, notice);
    Opened opened;
    LayersPanel& panel = opened.panel();
    QTRY_VERIFY(listed_current(*opened.window));
    // Three rows exist first, so the empty list afterwards proves that the old rows were removed.
    QCOMPARE(panel.rows.size(), std::size_t(3));

    set_editor_text(*opened.window, script);
    QTRY_VERIFY(listed_current(*opened.window));
    QVERIFY(panel.rows.empty());
    QCOMPARE(panel.notice->text(), notice);
}

void LayersPanelTest::arrows_show_on_hover_and_focus() {
    Opened opened;
    LayersPanel& panel = opened.panel();
    QTRY_VERIFY(listed_current(*opened.window));
    LayerRow* top = panel.rows[0];
    LayerRow* middle = panel.rows[1];
    // Showing the arrows must not change the row's size, which would shift the rows below it.
    const QSize size_before = middle->size();
    for (const LayerRow* row : panel.rows) {
        QVERIFY(!row->up_button->isVisible());
        QVERIFY(!row->down_button->isVisible());
    }

    // The pointer over a row shows its arrows; leaving hides them again.
    const QPointF inside(5, 5);
    // An enter event is sent straight to the row with its local, window and global positions, so
    // the test does not depend on moving the real pointer.
    QEnterEvent enter(inside, middle->mapTo(opened.window.get(), inside), middle->mapToGlobal(inside));
    QCoreApplication::sendEvent(middle, &enter);
    QVERIFY(middle->hovered);
    QVERIFY(middle->up_button->isVisible() && middle->down_button->isVisible());
    QCOMPARE(middle->size(), size_before);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(middle, &leave);
    QVERIFY(!middle->hovered);
    QVERIFY(!middle->up_button->isVisible() && !middle->down_button->isVisible());

    // Tabbing from the row onto its arrows keeps both shown.
    middle->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(middle->hasFocus());
    QVERIFY(middle->up_button->isVisible() && middle->down_button->isVisible());
    // Tab from the row lands on its up arrow and then its down arrow; the arrows must stay shown
    // while focus is on them.
    QTest::keyClick(middle, Qt::Key_Tab);
    QTRY_VERIFY(middle->up_button->hasFocus());
    QTRY_VERIFY(middle->up_button->isVisible() && middle->down_button->isVisible());
    QTest::keyClick(middle->up_button, Qt::Key_Tab);
    QTRY_VERIFY(middle->down_button->hasFocus());
    QVERIFY(middle->up_button->isVisible() && middle->down_button->isVisible());

    // Focus elsewhere: the arrows go.
    opened.window->widgets().live_editor->setFocus();
    QTRY_VERIFY(!middle->up_button->isVisible() && !middle->down_button->isVisible());

    // The top row shows its up arrow disabled.
    top->setFocus(Qt::TabFocusReason);
    // Focus alone shows the arrows even on the front row, where the up arrow is shown but
    // disabled.
    QTRY_VERIFY(top->up_button->isVisible());
    QVERIFY(!top->up_button->isEnabled());
    QVERIFY(top->down_button->isEnabled());
}

void LayersPanelTest::move_saves_and_undo_restores() {
    Opened opened;
    Mapstead& window = *opened.window;
    LayersPanel& panel = opened.panel();
    QTRY_VERIFY(listed_current(window));
    const QString before = window.widgets().live_editor->toPlainText();
    // Worked example: key 1 is the points layer, and +1 moves it one step toward the back, so the
    // result lists Hello, Map frame, Points and lines.
    const QString expected =
        QString::fromStdString(mapstead::move_layer(before.toStdString(), 1, +1, shipped_catalog()));

    // "Points and lines" one step back, with its arrow.
    LayerRow* points = panel.rows[1];
    points->setFocus();
    QTRY_VERIFY(points->down_button->isVisible());
    QSignalSpy listed(&panel, &LayersPanel::listed);
    // A real click on the visible arrow, so the row's signal path to the panel is exercised rather
    // than a direct call.
    QTest::mouseClick(points->down_button, Qt::LeftButton);

    QCOMPARE(window.widgets().live_editor->toPlainText(), expected);
    QCOMPARE(panel.notice->text(), QStringLiteral("Layer order changed. Updating your map…"));
    // Saved through the editor's save path, and the redraw has begun.
    QByteArray saved = expected.toUtf8();
    // The expected file bytes get the same NL line endings that the editor's save writes.
    saved.replace("\n", NL);
    QCOMPARE(read_bytes(script_path(opened.project)), saved);
    QCOMPARE(window.saved_script_text(), expected);
    QVERIFY(window.run_pipeline().busy());
    // Listed again on the next turn of the event loop, not 200 ms later.
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() >= 1 && listed_current(window), 150);
    QCOMPARE(labels(panel), QStringList({"Label: Hello", "Map frame", "Points and lines"}));
    QCOMPARE(panel.notice->text(), QString());

    QTRY_VERIFY_WITH_TIMEOUT(process_idle(window), 60000);
    QCOMPARE(window.widgets().run_status->text(), QStringLiteral("Map updated"));

    // One undo in the editor restores the text before the move, and the
    // panel lists the previous order again.
    window.widgets().live_editor->setFocus();
    // A single undo must restore the whole move, so the reorder reaches the editor as one undoable
    // edit.
    QTest::keySequence(window.widgets().live_editor, QKeySequence::Undo);
    QCOMPARE(window.widgets().live_editor->toPlainText(), before);
    QTRY_VERIFY(listed_current(window));
    QCOMPARE(labels(panel), QStringList({"Label: Hello", "Points and lines", "Map frame"}));
    // After undo the points layer has key 1 again, as in the original listing.
    QCOMPARE(panel.rows[1]->layer.key, 1);
}

void LayersPanelTest::move_on_text_typed_after_the_listing_changes_nothing() {
    Opened opened;
    Mapstead& window = *opened.window;
    LayersPanel& panel = opened.panel();
    QTRY_VERIFY(listed_current(window));
    const QByteArray on_disk = read_bytes(script_path(opened.project));
    LayerRow* points = panel.rows[1];
    const int key = points->layer.key;

    // A new first line shifts every key; the rows still hold the old ones.
    window.widgets().live_editor->moveCursor(QTextCursor::Start);
    // A new first line shifts every key up by one even though makecpt draws no layer, while the
    // rows still hold their old keys until the next listing.
    window.widgets().live_editor->insertPlainText(QStringLiteral("gmt makecpt -Chaxby -T0/10/1 > a.cpt\n"));
    const QString typed = window.widgets().live_editor->toPlainText();
    QSignalSpy listed(&panel, &LayersPanel::listed);
    // The signal is emitted directly with the old key, standing for a click that arrives before
    // the delayed listing.
    emit points->moveRequested(key, +1);

    // The stale move is refused: the text stays as typed, nothing is saved and no run starts.
    QCOMPARE(window.widgets().live_editor->toPlainText(), typed);
    QCOMPARE(panel.notice->text(), QStringLiteral("Your layers changed. Choose the layer again."));
    QCOMPARE(read_bytes(script_path(opened.project)), on_disk);
    QVERIFY(!window.run_pipeline().busy());
    // The refusal relists right away, within 150 ms, and the row then carries the shifted key.
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() == 1, 150);
    QVERIFY(listed_current(window));
    QCOMPARE(panel.rows[1]->layer.key, key + 1);
}

void LayersPanelTest::staged_tool_blocks_moves() {
    Opened opened;
    Mapstead& window = *opened.window;
    LayersPanel& panel = opened.panel();
    QTRY_VERIFY(listed_current(window));
    const QString before = window.widgets().live_editor->toPlainText();
    const QByteArray on_disk = read_bytes(script_path(opened.project));
    // A staged tool blocks every move until it is cleared.
    window.set_staged_tool(QStringLiteral("contours"));

    LayerRow* points = panel.rows[1];
    points->setFocus();
    QTRY_VERIFY(points->up_button->isVisible());
    QTest::mouseClick(points->up_button, Qt::LeftButton);
    QCOMPARE(panel.notice->text(), QStringLiteral("Save or cancel your selected tool before moving layers."));
    QCOMPARE(window.widgets().live_editor->toPlainText(), before);
    QCOMPARE(read_bytes(script_path(opened.project)), on_disk);
    QCOMPARE(labels(panel), QStringList({"Label: Hello", "Points and lines", "Map frame"}));

    // Once the tool is gone the same arrow moves the layer.
    window.set_staged_tool(std::nullopt);
    QTest::mouseClick(points->up_button, Qt::LeftButton);
    QCOMPARE(panel.notice->text(), QStringLiteral("Layer order changed. Updating your map…"));
    QVERIFY(window.widgets().live_editor->toPlainText() != before);
}

void LayersPanelTest::busy_window_blocks_moves() {
    Opened opened;
    Mapstead& window = *opened.window;
    LayersPanel& panel = opened.panel();
    QTRY_VERIFY(listed_current(window));
    QVERIFY(!panel.busy());
    const QString before = window.widgets().live_editor->toPlainText();

    // Saved text waiting for its run counts as a run under way.
    window.set_waiting_live_source(before);
    QVERIFY(panel.busy());
    // move() is called directly, since the rows are disabled, to show that the busy check refuses
    // it as well.
    panel.move(panel.rows[1]->layer.key, +1);
    QCOMPARE(panel.notice->text(),
             QStringLiteral("Wait for the current update to finish before moving layers."));
    QCOMPARE(window.widgets().live_editor->toPlainText(), before);
    QVERIFY(all_rows_enabled(panel, false));

    window.set_waiting_live_source(std::nullopt);
    // Re-enabling happens on a later check rather than immediately, so the test allows up to 400
    // ms.
    QTRY_VERIFY_WITH_TIMEOUT(all_rows_enabled(panel, true), 400);
    // The rows kept their own arrow states through being disabled.
    QVERIFY(!panel.rows[0]->up_button->isEnabled());
    QVERIFY(panel.rows[0]->down_button->isEnabled());
}

void LayersPanelTest::edge_and_unknown_moves() {
    Opened opened;
    Mapstead& window = *opened.window;
    LayersPanel& panel = opened.panel();
    QTRY_VERIFY(listed_current(window));
    const QString before = window.widgets().live_editor->toPlainText();
    const QByteArray on_disk = read_bytes(script_path(opened.project));

    // Beyond either end: nothing changes, not even the notice.
    window.widgets().layers_panel->notice->setText(QStringLiteral("earlier notice"));
    // Moves past either end do nothing at all: no notice, no save and no run.
    panel.move(panel.rows.front()->layer.key, -1);
    panel.move(panel.rows.back()->layer.key, +1);
    QCOMPARE(window.widgets().live_editor->toPlainText(), before);
    QCOMPARE(panel.notice->text(), QStringLiteral("earlier notice"));
    QCOMPARE(read_bytes(script_path(opened.project)), on_disk);
    QVERIFY(!window.run_pipeline().busy());

    // A key that names no layer is refused by the reorderer.
    QSignalSpy listed(&panel, &LayersPanel::listed);
    // Key 99 names no layer, so the reorderer refuses it; the panel shows a notice and schedules a
    // fresh listing through its refresh timer.
    panel.move(99, +1);
    QCOMPARE(
        panel.notice->text(),
        QStringLiteral("These layers cannot be moved yet. Finish editing the map script and try again."));
    QCOMPARE(window.widgets().live_editor->toPlainText(), before);
    QVERIFY(panel.refresh_timer->isActive());
    QTRY_COMPARE(listed.count(), 1);
}

void LayersPanelTest::rows_follow_the_run_state() {
    Opened opened;
    Mapstead& window = *opened.window;
    LayersPanel& panel = opened.panel();
    QTRY_VERIFY(listed_current(window));
    QVERIFY(all_rows_enabled(panel, true));

    // The run pipeline tells the panel at once when a run starts.
    window.save_live_script();
    QVERIFY(window.run_pipeline().busy());
    QVERIFY(all_rows_enabled(panel, false));

    // Run and preview render over: enabled again within one poll.
    QTRY_VERIFY_WITH_TIMEOUT(process_idle(window), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(all_rows_enabled(panel, true), 400);
    QCOMPARE(window.widgets().run_status->text(), QStringLiteral("Map updated"));
}

void LayersPanelTest::scroll_position_survives_a_listing() {
    // Sixty layers make the list tall enough to scroll.
    Opened opened(many_layers(60));
    Mapstead& window = *opened.window;
    LayersPanel& panel = opened.panel();
    QTRY_VERIFY(listed_current(window));
    QCOMPARE(panel.rows.size(), std::size_t(60));
    QScrollBar* scroll = panel.list->verticalScrollBar();
    // Waited for, since the scroll range is only set once the rows have been laid out.
    QTRY_VERIFY(scroll->maximum() > 200);
    scroll->setValue(scroll->maximum() / 2);
    const int position = scroll->value();

    QSignalSpy listed(&panel, &LayersPanel::listed);
    window.widgets().live_editor->moveCursor(QTextCursor::End);
    // A trailing comment line changes the text but not the layers, so the listing runs again over
    // the same sixty rows.
    window.widgets().live_editor->insertPlainText(QStringLiteral("rem done\n"));
    QTRY_COMPARE(listed.count(), 1);
    QCOMPARE(scroll->value(), position);
    QCOMPARE(panel.rows.size(), std::size_t(60));
}

void LayersPanelTest::layers_toggle_hides_the_panel_and_widens_the_preview() {
    Opened opened;
    Mapstead& window = *opened.window;
    QTRY_VERIFY(listed_current(window));
    QCOMPARE(window.widgets().layers_toggle->text(), QStringLiteral("Layers ▾"));
    QVERIFY(window.widgets().layers_toggle->isChecked());
    QVERIFY(window.widgets().layers_panel->isVisible());

    // A wide picture is limited by the image area's width.
    QImage wide(3000, 300, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    const QString picture = QDir(opened.project).filePath(QStringLiteral("wide.png"));
    QVERIFY(wide.save(picture));
    window.preview_file(picture);
    QTRY_VERIFY(!window.widgets().image_label->pixmap().isNull());
    const int shown_width = window.widgets().image_label->pixmap().width();

    QTest::mouseClick(window.widgets().layers_toggle, Qt::LeftButton);
    QVERIFY(!window.widgets().layers_toggle->isChecked());
    QCOMPARE(window.widgets().layers_toggle->text(), QStringLiteral("Layers ▸"));
    QVERIFY(!window.widgets().layers_panel->isVisible());
    // Hiding the panel gives its space to the preview, so the picture must grow by more than 150
    // pixels.
    QTRY_VERIFY(window.widgets().image_label->pixmap().width() > shown_width + 150);

    QTest::mouseClick(window.widgets().layers_toggle, Qt::LeftButton);
    QCOMPARE(window.widgets().layers_toggle->text(), QStringLiteral("Layers ▾"));
    QVERIFY(window.widgets().layers_panel->isVisible());
    // Showing the panel again returns the picture to exactly its earlier width.
    QTRY_COMPARE(window.widgets().image_label->pixmap().width(), shown_width);
}

// A full GUI main, since these tests build and show the real window.
QTEST_MAIN(LayersPanelTest)
#include "test_layers_panel.moc"
