// Zoom and pan of the map preview on a real PDF rendered by the real
// Ghostscript: zooming in past the rendered resolution renders the map once
// more, sharper, into the render cache; "Fit" returns; a resize keeps the
// zoom and another file starts at fit.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "app/mapstead.hpp"
#include "app/preview_zoom.hpp"
#include "recording_dialogs.hpp"

using mapstead::Mapstead;
using mapstead::PreviewZoom;
using mapstead::testing::RecordingDialogs;

namespace {

// A small page with small text, the way contour labels are small on a map.
const QByteArray PAGE =
    "%!PS\n"
    "<< /PageSize [216 144] >> setpagedevice\n"
    "/Helvetica findfont 5 scalefont setfont\n"
    "20 70 moveto (contour 1200 m) show\n"
    "newpath 10 10 moveto 200 130 lineto stroke\n"
    "showpage\n";

// Size of the pixmap the label shows, which is the fitted or the zoomed map.
QSize shown_size(const QLabel* label) { return label->pixmap().size(); }

// Builds a vertical wheel turn at the viewport centre; 120 is one standard notch and a negative
// value turns the other way. The pixel delta stays empty, as from a mouse wheel.
void send_wheel(QWidget* viewport, Qt::KeyboardModifiers modifiers, int delta) {
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    // Sent straight to the viewport, which is where the preview takes wheel input in these tests.
    QApplication::sendEvent(viewport, &wheel);
}

}  // namespace

// Each test starts from a window showing a freshly made PDF, already rendered once at the fitted
// resolution.
class PreviewZoomTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<RecordingDialogs> dialogs;
    std::unique_ptr<Mapstead> window;
    QString project;
    // Path of the PDF made in init from PAGE.
    QString pdf;

private slots:
    void init() {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        const QString data = root->filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
        project = QDir(root->filePath(QStringLiteral("project"))).absolutePath();
        QDir().mkpath(project);
        // Ghostscript is needed twice: to turn PAGE into a PDF here and to render it in the
        // window.
        const QString ghostscript = QStandardPaths::findExecutable(QStringLiteral("gs"));
        QVERIFY2(!ghostscript.isEmpty(), "Ghostscript (gs) is needed");
        const QString source = QDir(project).filePath(QStringLiteral("page.ps"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(PAGE);
        file.close();
        pdf = QDir(project).filePath(QStringLiteral("map.pdf"));
        // Converts the PostScript page with the pdfwrite device; an exit code of 0 means the PDF
        // was written.
        QCOMPARE(QProcess::execute(
                     ghostscript, {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                   QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                                   QStringLiteral("-sOutputFile=") + pdf, source}),
                 0);
        dialogs = std::make_unique<RecordingDialogs>();
        window = std::make_unique<Mapstead>(project);
        window->show();
        // The window must be active so the key clicks and wheel events in the tests reach it.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Waits up to 30 s for the window's engine search to end before the first preview.
        QVERIFY(QTest::qWaitFor([&] { return !window->engine_search_under_way(); }, 30000));
        window->preview_file(pdf);
        // The first render and an idle process are awaited here, so each test starts with the
        // fitted map shown and no render running.
        QTRY_VERIFY_WITH_TIMEOUT(!window->preview_image().isNull(), 20000);
        QTRY_VERIFY(!window->preview_render_process() ||
                    window->preview_render_process()->state() == QProcess::NotRunning);
    }
    void cleanup() {
        window.reset();
        dialogs.reset();
        root.reset();
    }

    void zooming_in_renders_once_more_at_a_higher_resolution() {
        PreviewZoom* zoom = window->widgets().preview_zoom;
        const QSize fit = shown_size(window->widgets().image_label);
        QVERIFY(!fit.isEmpty());
        // The fitted render is at 110 dpi, and that render is not counted as a zoom render.
        QCOMPARE(zoom->shown_dpi(), 110);
        QCOMPARE(zoom->renders_started(), 0);

        // After three zoom steps the shown resolution rises above 110 dpi once the new render
        // arrives.
        for (int i = 0; i < 3; ++i) window->widgets().zoom_in_button->click();
        QVERIFY(zoom->zoomed());
        QTRY_VERIFY_WITH_TIMEOUT(zoom->shown_dpi() > 110, 20000);
        // Three clicks started a single render, not one per click.
        QCOMPARE(zoom->renders_started(), 1);
        const int dpi = zoom->shown_dpi();
        QVERIFY(QFileInfo::exists(QDir(project).filePath(QStringLiteral(".preview/map@%1dpi.png").arg(dpi))));
        // The fitted render stays the preview's own image.
        QVERIFY(QFileInfo::exists(QDir(project).filePath(QStringLiteral(".preview/map.png"))));
        const QSize zoomed = shown_size(window->widgets().image_label);
        // Both sides grow to nearly twice the fitted size or more.
        QVERIFY(zoomed.width() > fit.width() * 1.9);
        QVERIFY(zoomed.height() > fit.height() * 1.9);
        // The map can be scrolled: the label is as large as the image.
        QTRY_VERIFY(window->widgets().image_scroll->horizontalScrollBar()->maximum() > 0);

        // A resize keeps the zoom.
        window->resize(window->width() - 60, window->height());
        // 60 pixels narrower changes the fit area, yet the zoom stays; retried until the layout
        // settles.
        QTRY_COMPARE(shown_size(window->widgets().image_label).width() > fit.width() * 1.5, true);
        QVERIFY(zoom->zoomed());

        // "Fit" returns.
        window->widgets().fit_button->click();
        // Fit applies at once, without waiting for a render.
        QVERIFY(!zoom->zoomed());
        const QSize area = window->widgets().image_scroll->viewport()->size();
        const QSize refit = shown_size(window->widgets().image_label);
        // The refit obeys the same box as any fit: viewport less 18 pixels, at least 100.
        QVERIFY(refit.width() <= std::max(100, area.width() - 18));
        QVERIFY(refit.height() <= std::max(100, area.height() - 18));
        // Returning to fit reuses the fitted image and starts no render.
        QCOMPARE(zoom->renders_started(), 1);
    }

    void ctrl_wheel_and_keys_zoom_and_a_drag_pans() {
        PreviewZoom* zoom = window->widgets().preview_zoom;
        QWidget* viewport = window->widgets().image_scroll->viewport();
        // Without Control the wheel does not change the zoom.
        send_wheel(viewport, Qt::NoModifier, 120);
        QVERIFY(!zoom->zoomed());
        send_wheel(viewport, Qt::ControlModifier, 120);
        // One notch with Control is exactly one zoom step; the opposite notch returns to fit.
        QCOMPARE(zoom->zoom(), PreviewZoom::STEP);
        send_wheel(viewport, Qt::ControlModifier, -120);
        QVERIFY(!zoom->zoomed());

        // Keyboard zoom needs the scroll area to have focus.
        window->widgets().image_scroll->setFocus();
        QTest::keyClick(window->widgets().image_scroll, Qt::Key_Plus);
        QCOMPARE(zoom->zoom(), PreviewZoom::STEP);
        QTest::keyClick(window->widgets().image_scroll, Qt::Key_Plus);
        QTest::keyClick(window->widgets().image_scroll, Qt::Key_Plus);
        QTest::keyClick(window->widgets().image_scroll, Qt::Key_Minus);
        // Three Plus and one Minus leave two steps, so the zoom is STEP squared.
        QCOMPARE(zoom->zoom(), PreviewZoom::STEP * PreviewZoom::STEP);
        // Six more steps make the map large enough for a scroll range above 100 pixels.
        for (int i = 0; i < 6; ++i) window->widgets().zoom_in_button->click();

        QScrollBar* across = window->widgets().image_scroll->horizontalScrollBar();
        QTRY_VERIFY(across->maximum() > 100);
        // Starting from the middle leaves room to scroll either way.
        across->setValue(across->maximum() / 2);
        const int before = across->value();
        const QPoint from(viewport->width() / 2, viewport->height() / 2);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // The move carries the left button as held, as during a real drag, 40 pixels to the left.
        QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(40, 0)),
                         viewport->mapToGlobal(QPointF(from - QPoint(40, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from - QPoint(40, 0));
        // Dragging left by 40 pixels scrolls right by 40: the map follows the pointer.
        QCOMPARE(across->value(), before + 40);

        // Another file starts at fit.
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString png = QDir(project).filePath(QStringLiteral("other.png"));
        QVERIFY(image.save(png));
        // A new file resets the zoom even from eight steps in.
        window->preview_file(png);
        QVERIFY(!zoom->zoomed());
        QCOMPARE(window->widgets().image_label->minimumSize(), QSize(180, 160));
    }

    void zoom_without_a_map_says_why() {
        // With the image dropped, a zoom click only leaves a status message.
        window->drop_preview_image();
        window->widgets().zoom_in_button->click();
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("No map to zoom yet"));
    }
};

QTEST_MAIN(PreviewZoomTest)
#include "test_preview_zoom.moc"
