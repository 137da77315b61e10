// End to end with the real GMT 6 and Ghostscript: the steps of the Oklahoma
// Gravity sample go through prepare_run, GMT draws grav.ps and grav.pdf, the
// PDF is rendered into .preview/grav.png and shown, and every step is in the
// history. Also checks that the shipped sample reads cleanly and can be
// arranged in the layers panel.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/mapstead.hpp"
#include "core/batch.hpp"
#if __has_include("core/layers.hpp")
#include "core/layers.hpp"
#endif
#include "../app/test_files.hpp"
#include "../core/shipped_catalog.hpp"
#include "system/json_file.hpp"

using mapstead::Mapstead;
using mapstead::testing::read_bytes;
using mapstead::testing::shipped_catalog;

namespace {

// The path of the shipped sample project, taken from the MAPSTEAD_RESOURCES macro set at build
// time.
const QString SAMPLE = QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity");

// Copies every file below from into to, keeping relative paths and creating parent folders as
// needed. QFile::copy does not overwrite, so the target must not already hold those files.
void copy_tree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(QFile::copy(source, target));
    }
}

// Idle means the run pipeline is not busy and any preview render process has stopped. A window
// with no render process counts as idle.
bool idle(const Mapstead& window) {
    const bool render_idle =
        !window.preview_render_process() || window.preview_render_process()->state() == QProcess::NotRunning;
    return !window.run_pipeline().busy() && render_idle;
}

}  // namespace

class SampleRunTest : public QObject {
    Q_OBJECT

private slots:
    // Reads the shipped sample in place, without copying it, so it also checks what is delivered
    // to users.
    void the_sample_reads_cleanly_and_its_layers_can_be_arranged() {
        const QByteArray script = read_bytes(SAMPLE + QStringLiteral("/gravity_map.bat"));
        QVERIFY(script.contains("Gravity Map with Precambrian Outcrops"));
        // Parsing against the shipped catalog must give no warnings, suggest the modern engine,
        // and list exactly these two input files in this order.
        const mapstead::BatchImport parsed = mapstead::parse_batch(script.toStdString(), shipped_catalog());
        QVERIFY(parsed.warnings.empty());
        QCOMPARE(parsed.suggested_engine, mapstead::RuntimeFamily::modern);
        QCOMPARE(parsed.required_files, (std::vector<std::string>{"ok.grd", "precambrian_outcrops.xy"}));
#if __has_include("core/layers.hpp")
        QStringList labels;
        for (const auto& layer : mapstead::layers_for_script(script.toStdString(), shipped_catalog())) {
            labels << QString::fromStdString(layer.label);
        }
        QCOMPARE(labels,
                 (QStringList{"Color scale", "Title", "Map frame", "Map labels", "Precambrian outcrops",
                              "Coasts and borders", "Contours", "Grid colors"}));
#endif
        // The sample must ship its input grid and a ready-made PDF of the map.
        QVERIFY(QFileInfo(SAMPLE + QStringLiteral("/ok.grd")).isFile());
        QVERIFY(read_bytes(SAMPLE + QStringLiteral("/grav.pdf")).startsWith("%PDF"));
    }

    void running_the_sample_draws_renders_and_records_the_map() {
        QTemporaryDir root;
        const QString data = root.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
        // The modern family, so discovery finds the real gmt on PATH.
        mapstead::write_json(QDir(data).filePath(QStringLiteral("workspace-settings.json")),
                             {{"engine_family", "modern"}});
        const QString project = root.filePath(QStringLiteral("Oklahoma Gravity"));
        copy_tree(SAMPLE, project);
        // The copied grav.pdf is removed, so a PDF found later can only have been made by this
        // run.
        QFile::remove(QDir(project).filePath(QStringLiteral("grav.pdf")));

        Mapstead window(project);
        window.show();
        // The runtime is found off the user-interface thread.
        QTRY_VERIFY_WITH_TIMEOUT(!window.engine_search_under_way(), 30000);
        QVERIFY2(window.runtime().available, qPrintable(window.runtime().reason));
        QVERIFY(window.runtime().modern());

        // The commands are parsed from the copied script, which is the same text the window has
        // loaded.
        const auto parsed = mapstead::parse_batch(
            read_bytes(QDir(project).filePath(QStringLiteral("gravity_map.bat"))).toStdString(),
            shipped_catalog());
        // The history size is taken only after the window goes idle. Anything it ran on opening is
        // then excluded, and the next wait counts just this run.
        QTRY_VERIFY_WITH_TIMEOUT(idle(window), 30000);
        const std::size_t history_before = window.history_records().size();
        window.prepare_run(parsed.commands, true);
        // Each command adds one history record, so the run is done when the count has grown by
        // exactly parsed.commands.size() and the window is idle.
        QTRY_VERIFY2_WITH_TIMEOUT(
            idle(window) && window.history_records().size() == history_before + parsed.commands.size(),
            qPrintable(window.widgets().run_status->text() + QLatin1Char('\n') +
                       window.widgets().log->toPlainText()),
            60000);
        // Every record from this run must have exit code 0. A failing record is printed as JSON.
        for (std::size_t i = history_before; i < window.history_records().size(); ++i) {
            QVERIFY2(window.history_records()[i]["code"].get<int>() == 0,
                     window.history_records()[i].dump().c_str());
        }
        QCOMPARE(window.widgets().run_status->text(), QStringLiteral("Map updated"));
        QVERIFY(read_bytes(QDir(project).filePath(QStringLiteral("grav.ps"))).startsWith("%!PS"));
        QVERIFY(read_bytes(QDir(project).filePath(QStringLiteral("grav.pdf"))).startsWith("%PDF"));
        // The window must show the PDF, not the PostScript, as the current output.
        QCOMPARE(window.shown_output(),
                 std::optional<QString>(QDir(project).filePath(QStringLiteral("grav.pdf"))));

        const QString png = QDir(project).filePath(QStringLiteral(".preview/grav.png"));
        // The PDF is rendered into .preview/grav.png after the run, so the test waits for the
        // preview image separately, for up to 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!window.preview_image().isNull(), 60000);
        const QImage image(png);
        QVERIFY(!image.isNull());
        // The cropped map at 110 dpi: about 7.4 by 5.1 inches.
        QVERIFY2(image.width() > 700 && image.width() < 900, qPrintable(QString::number(image.width())));
        QVERIFY2(image.height() > 450 && image.height() < 650, qPrintable(QString::number(image.height())));
        // The image the window holds must match the PNG on disk in size.
        QCOMPARE(window.preview_image().size(), image.size());
        // Not blank: the colour grid alone gives many colours.
        QSet<QRgb> colours;
        // Sampling every fourth pixel in both directions reads about 204 by 141, or roughly 28,700
        // points, on a map of about 814 by 561 pixels.
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY2(colours.size() > 200, qPrintable(QString::number(colours.size())));
        QVERIFY(!window.widgets().image_label->pixmap().isNull());
    }
};

QTEST_MAIN(SampleRunTest)
#include "test_sample_run.moc"
