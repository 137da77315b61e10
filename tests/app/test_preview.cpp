// The preview pane of the real main window with the real Ghostscript: what
// each kind of file shows, the ".preview" render cache, one render at a time,
// and that a failed render never blanks the map already shown.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/mapstead.hpp"
#include "recording_dialogs.hpp"
#include "test_files.hpp"

using mapstead::testing::write_bytes;

using mapstead::Mapstead;
using mapstead::testing::RecordingDialogs;

namespace {

// A one-page PostScript map: a filled rectangle of the given colour.
QByteArray page(const char* rgb, int spin = 0) {
    // The header comment marks the text as a PostScript document; drawing needs only setrgbcolor,
    // a closed path and fill, so each caller picks the colour with three numbers from 0 to 1, such
    // as "0 0 1" for blue.
    QByteArray text = "%!PS-Adobe-3.0\n";
    // With the default spin of 0 no loop is written and the page renders at once; the slow tests
    // pass 20000000 so Ghostscript is still running when they act on the window.
    if (spin > 0) {
        // Keeps Ghostscript busy for a while before it draws.
        text += "0 1 " + QByteArray::number(spin) + " { pop } for\n";
    }
    // The rectangle covers the middle of the letter-size page.
    text +=
        QByteArray(rgb) +
        " setrgbcolor 100 300 moveto 400 0 rlineto 0 200 rlineto -400 0 rlineto closepath fill showpage\n";
    return text;
}

// Reads the single pixel at the image centre. On letter paper, 612 by 792 points, the centre (306,
// 396) falls inside the rectangle page() fills, x 100 to 500 and y 300 to 500; on A4, 595 by 842,
// it is (297.5, 421), also inside, so this pixel is the fill colour at any scale.
QRgb centre_colour(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

// Counts no process at all as idle, as well as a finished one, because pictures, text files and a
// missing Ghostscript never start a render.
bool render_idle(const Mapstead& window) {
    return !window.preview_render_process() ||
           window.preview_render_process()->state() == QProcess::NotRunning;
}

}  // namespace

// Each test slot runs between init and cleanup, so every test starts with a new temporary tree, an
// empty project folder and a freshly shown window.
class PreviewTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary tree; reset last so its folders outlive the window that works in them.
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<RecordingDialogs> dialogs;
    std::unique_ptr<Mapstead> window;
    // Absolute path of the project folder, set in init.
    QString project;

    QString in_project(const QString& name) const { return QDir(project).filePath(name); }

private slots:
    void init() {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        const QString data = root->filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        // Set before the window is built, so any value the window reads from it at construction is
        // the test's own empty data folder.
        qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
        project = QDir(root->filePath(QStringLiteral("project"))).absolutePath();
        QDir().mkpath(project);
        dialogs = std::make_unique<RecordingDialogs>();
        window = std::make_unique<Mapstead>(project);
        // A fixed size keeps the image viewport well above the 100-pixel floor that the fit checks
        // rely on.
        window->resize(1500, 950);
        window->show();
        // Waits until the window is on screen, so the viewport has its real size when a test
        // computes the fit area.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() {
        // The window goes first: it may still own a running Ghostscript process, and the folders
        // it uses are removed only when root is reset.
        window.reset();
        dialogs.reset();
        root.reset();
    }

    void postscript_renders_into_the_preview_cache() {
        write_bytes(in_project("grav.ps"), page("0 0 1"));
        window->preview_file(in_project("grav.ps"));
        QCOMPARE(window->widgets().preview_title->text(), QStringLiteral("grav.ps"));
        const qint64 size = QFileInfo(in_project("grav.ps")).size();
        // The page is about 115 bytes; keeping it under 1000 means the plain QString::number below
        // matches the note without any digit grouping.
        QVERIFY(size < 1000);
        QCOMPARE(window->widgets().preview_note->text(),
                 QString::number(size) + QStringLiteral(" bytes · PS"));
        QCOMPARE(window->widgets().output_tabs->currentIndex(), 0);
        // Rendering runs in a separate process, so right after preview_file returns the label
        // still shows its placeholder text.
        QCOMPARE(window->widgets().image_label->text(), QStringLiteral("Preparing preview…"));
        // Waits up to 30 s for Ghostscript to finish and the window to load the result.
        QTRY_VERIFY_WITH_TIMEOUT(!window->preview_image().isNull(), 30000);
        // The cache file takes the source's base name with a .png suffix, inside a .preview folder
        // in the project.
        QVERIFY(QFileInfo(in_project(".preview/grav.png")).isFile());
        const QImage cached(in_project(".preview/grav.png"));
        QCOMPARE(window->preview_image().size(), cached.size());
        // A whole page (A4 or letter, as Ghostscript is set up) at 110 dpi.
        QVERIFY2(cached.width() >= 900 && cached.width() <= 940, qPrintable(QString::number(cached.width())));
        // Pure blue proves the pixel came from the "0 0 1" fill.
        QCOMPARE(centre_colour(window->preview_image()), qRgb(0, 0, 255));
        QCOMPARE(window->shown_output(), std::optional<QString>(in_project("grav.ps")));
        // The shown image is the full render scaled into the visible area.
        const QSize area = window->widgets().image_scroll->viewport()->size();
        const QPixmap shown = window->widgets().image_label->pixmap();
        // The fit box is the viewport less 18 pixels each way, never under 100; a 1000 by 800
        // viewport gives 982 by 782. The pixmap must fit inside it and, since the aspect ratio is
        // kept, touch it on at least one side.
        QVERIFY(shown.width() <= std::max(100, area.width() - 18));
        QVERIFY(shown.height() <= std::max(100, area.height() - 18));
        QVERIFY(shown.width() == std::max(100, area.width() - 18) ||
                shown.height() == std::max(100, area.height() - 18));
    }

    void a_newer_render_replaces_the_one_in_progress() {
        // The red page spins through 20 million loop turns before drawing; the green one draws at
        // once, so the final colour tells which render won.
        write_bytes(in_project("slow.ps"), page("1 0 0", 20000000));
        write_bytes(in_project("quick.eps"), page("0 1 0"));
        window->preview_file(in_project("slow.ps"));
        // Waits until the slow render is really running, so the next call meets a live process.
        QTRY_VERIFY_WITH_TIMEOUT(window->preview_render_process() &&
                                     window->preview_render_process()->state() == QProcess::Running,
                                 10000);
        // A QPointer turns null if the process object is deleted, so the check below accepts
        // either a deleted or a stopped process.
        QPointer<QProcess> first = window->preview_render_process();
        window->preview_file(in_project("quick.eps"));
        // Checked right after preview_file returns, with no waiting: the old process is already
        // stopped or gone.
        QVERIFY(first.isNull() || first->state() == QProcess::NotRunning);
        QVERIFY(window->preview_render_process() != first);
        // Waits for both an image and an idle renderer, so the image compared is the last one.
        QTRY_VERIFY_WITH_TIMEOUT(!window->preview_image().isNull() && render_idle(*window), 30000);
        // Green, not red: the killed render's output never reached the preview.
        QCOMPARE(centre_colour(window->preview_image()), qRgb(0, 255, 0));
        // The killed render reported nothing.
        QVERIFY(!window->widgets().run_status->text().startsWith(QStringLiteral("Map created")));
        QVERIFY(window->widgets().log->toPlainText().isEmpty());
    }

    void closing_the_window_during_a_render_is_safe() {
        write_bytes(in_project("slow.ps"), page("1 0 0", 20000000));
        window->preview_file(in_project("slow.ps"));
        QTRY_VERIFY_WITH_TIMEOUT(window->preview_render_process() &&
                                     window->preview_render_process()->state() == QProcess::Running,
                                 10000);
        // Watched through a QPointer, which becomes null when the process object is deleted.
        QPointer<QProcess> render = window->preview_render_process();
        // Destroys the window while Ghostscript is still busy with the 20-million-turn loop.
        window.reset();
        // Null means the process object was destroyed together with the window, not left behind.
        QVERIFY(render.isNull());
    }

    void a_failed_render_keeps_the_map_already_shown() {
        // Nothing shown yet: the image area says so.
        write_bytes(in_project("broken.ps"), "%!PS-Adobe-3.0\nthis_is_not_postscript\n");
        window->preview_file(in_project("broken.ps"));
        // Idle alone can hold before the render has even started, so the wait also needs the
        // status line to move away from Ready.
        QTRY_VERIFY_WITH_TIMEOUT(
            render_idle(*window) && window->widgets().run_status->text() != QStringLiteral("Ready"), 30000);
        QCOMPARE(window->widgets().image_label->text(),
                 QStringLiteral("Preview unavailable.\nUse Open output to view the generated map."));
        QCOMPARE(window->widgets().run_status->text(),
                 QStringLiteral("Map created; preview could not refresh. Previous preview kept."));
        QVERIFY(window->widgets().log->toPlainText().contains(QStringLiteral("Ghostscript")));

        // A map shown: it stays, only the status line and the log change.
        write_bytes(in_project("good.ps"), page("0 0 1"));
        window->preview_file(in_project("good.ps"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->preview_image().isNull() && render_idle(*window), 30000);
        // cacheKey identifies the pixmap's data; the same key after the failure below means the
        // shown image was kept, not reloaded.
        const qint64 good = window->preview_image().cacheKey();
        // Status and log are reset by hand so the checks afterwards see only what the second
        // failure writes.
        window->widgets().run_status->setText(QStringLiteral("Map updated"));
        window->widgets().log->clear();
        window->preview_file(in_project("broken.ps"));
        QTRY_VERIFY_WITH_TIMEOUT(
            render_idle(*window) && window->widgets().run_status->text() != QStringLiteral("Map updated"),
            30000);
        QCOMPARE(window->preview_image().cacheKey(), good);
        QVERIFY(!window->widgets().image_label->pixmap().isNull());
        QCOMPARE(window->widgets().run_status->text(),
                 QStringLiteral("Map created; preview could not refresh. Previous preview kept."));
        QVERIFY(!window->widgets().log->toPlainText().isEmpty());
    }

    void without_ghostscript_a_pdf_shows_a_note_and_fit_does_nothing() {
        // The old PATH is kept to restore it once the lookup has happened.
        const QByteArray path = qgetenv("PATH");
        // PATH now holds only the temporary root, where no Ghostscript exists, and the setting
        // names a missing file, so neither lookup finds one.
        qputenv("PATH", root->path().toUtf8());
        window->set_setting("ghostscript", root->filePath(QStringLiteral("no-gs-here")).toStdString());
        QVERIFY(!window->find_ghostscript().has_value());
        write_bytes(in_project("grav.pdf"), "%PDF-1.4\n");
        window->preview_file(in_project("grav.pdf"));
        // Restored before the checks, since a failing QCOMPARE returns from the test at once and
        // would leave PATH changed for later tests.
        qputenv("PATH", path);
        QCOMPARE(window->widgets().image_label->text(),
                 QStringLiteral("Preview requires Ghostscript.\nUse Open output to view the file."));
        QVERIFY(window->preview_image().isNull());
        QVERIFY(!window->preview_render_process());
        // With no image, fitting has nothing to scale and leaves the label without a pixmap.
        window->fit_preview();
        QVERIFY(window->widgets().image_label->pixmap().isNull());
        QCOMPARE(window->widgets().output_tabs->currentIndex(), 0);
    }

    void pictures_load_directly_and_everything_else_shows_as_text() {
        QImage image(300, 150, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(in_project("map.png")));
        window->preview_file(in_project("map.png"));
        // A PNG is read straight into the preview, so no render process is started.
        QVERIFY(!window->preview_render_process());
        QCOMPARE(window->preview_image().size(), QSize(300, 150));
        QCOMPARE(window->widgets().output_tabs->currentIndex(), 0);

        write_bytes(in_project("README"), "Synthetic data for learning.\n");
        window->preview_file(in_project("README"));
        // The text is 29 bytes, and a name without a suffix is labelled FILE.
        QCOMPARE(window->widgets().preview_note->text(), QStringLiteral("29 bytes · FILE"));
        QCOMPARE(window->widgets().text_output->toPlainText(),
                 QStringLiteral("Synthetic data for learning.\n"));
        QCOMPARE(window->widgets().output_tabs->currentIndex(), 1);
        // Showing a text file leaves the last picture in place as the preview image.
        QCOMPARE(window->preview_image().size(), QSize(300, 150));

        // A picture that does not load is shown like any other file.
        write_bytes(in_project("fake.png"), QByteArray("not a picture\0", 14));
        window->preview_file(in_project("fake.png"));
        // The explicit length given to QByteArray keeps the final NUL byte, so the file holds the
        // 14 bytes this text reports.
        QVERIFY(window->widgets().text_output->toPlainText().startsWith(
            QStringLiteral("fake.png\n\nBinary data file (14 bytes).")));
        QCOMPARE(window->widgets().output_tabs->currentIndex(), 1);
        QCOMPARE(window->preview_image().size(), QSize(300, 150));
    }

    void fitting_scales_from_the_full_image_with_a_floor_of_100() {
        QImage image(2000, 1000, QImage::Format_RGB32);
        image.fill(Qt::white);
        // A dotted row, one black pixel in two, changes with every scaling step, so a pixmap
        // scaled from an earlier scaled copy would differ from one scaled from the full image.
        for (int x = 0; x < 2000; x += 2) image.setPixel(x, 500, qRgb(0, 0, 0));
        QVERIFY(image.save(in_project("wide.png")));
        window->preview_file(in_project("wide.png"));
        // Recomputed at each size: the fit box is the current viewport less 18 pixels, at least
        // 100, applied to the full 2000 by 1000 image.
        const auto expected = [&] {
            const QSize area = window->widgets().image_scroll->viewport()->size();
            return window->preview_image()
                .scaled(std::max(100, area.width() - 18), std::max(100, area.height() - 18),
                        Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .toImage();
        };
        // Going back to 1500 by 950 after smaller sizes catches a fit that starts from the pixmap
        // shown last instead of the full image.
        for (const QSize size : {QSize(1200, 800), QSize(1500, 950), QSize(1120, 720), QSize(1500, 950)}) {
            window->resize(size);
            QApplication::processEvents();  // let the layout settle
            window->fit_preview();
            QCOMPARE(window->widgets().image_label->pixmap().toImage(), expected());
        }
        // Fitting never replaces the full image kept for later fits.
        QCOMPARE(window->preview_image().size(), QSize(2000, 1000));

        // A 40 by 40 viewport gives a box of 22 by 22, lifted to the floor of 100 by 100; 2000 by
        // 1000 scaled into it keeping the aspect ratio is 100 by 50.
        window->widgets().image_scroll->setFixedSize(40, 40);
        // The layout shrinks the viewport through events, so the check is retried until it holds.
        QTRY_VERIFY(window->widgets().image_scroll->viewport()->width() <= 40);
        window->fit_preview();
        QCOMPARE(window->widgets().image_label->pixmap().size(), QSize(100, 50));
    }
};

QTEST_MAIN(PreviewTest)
#include "test_preview.moc"
