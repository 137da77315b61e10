// End to end with the real GMT 6, bash and Ghostscript: the window runs the
// Oklahoma Gravity sample's workflow in one copy of the project, exports the
// same workflow as map.sh into a fresh copy, bash runs the script there, and
// both PostScript maps render to the same pixels.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/dialogs.hpp"
#include "app/mapstead.hpp"
#include "system/json_file.hpp"

using mapstead::Mapstead;

namespace {

const QString SAMPLE = QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity");

// Recursive copy that keeps relative paths and creates parent folders. QFile::copy does not
// overwrite, so each target folder must be new.
void copy_tree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(QFile::copy(source, target));
    }
    // The shipped map is what both runs make again.
    QFile::remove(QDir(to).filePath(QStringLiteral("grav.pdf")));
}

// Idle means the run pipeline is not busy and any preview render process has stopped.
bool idle(const Mapstead& window) {
    const bool render_idle =
        !window.preview_render_process() || window.preview_render_process()->state() == QProcess::NotRunning;
    return !window.run_pipeline().busy() && render_idle;
}

// Answers the export dialog with the queued paths; any warning fails.
class ExportDialogs : public mapstead::Dialogs {
public:
    // Paths handed out one per save dialog, in queue order.
    QStringList paths;
    // The text of every warning shown while this object is installed.
    QStringList warnings;
    // Installs itself as the dialog provider, and the destructor removes it again. It is declared
    // before the window, so it outlives the window.
    ExportDialogs() { mapstead::set_dialogs(this); }
    ~ExportDialogs() override { mapstead::set_dialogs(nullptr); }
    void warning(QWidget*, const QString&, const QString& text) override { warnings << text; }
    // Every question is answered Yes without showing anything.
    QMessageBox::StandardButton question(QWidget*, const QString&, const QString&,
                                         QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        return QMessageBox::Yes;
    }
    // Each save dialog takes the next queued path. An empty queue gives an empty QString.
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override {
        return paths.isEmpty() ? QString() : paths.takeFirst();
    }
};

// Renders a PostScript file to 24-bit PNG at 72 dpi with Ghostscript. A run that times out after
// 60 seconds or exits non-zero gives a null image.
QImage render(const QString& postscript, const QString& png) {
    QProcess gs;
    gs.start(QStringLiteral("gs"),
             {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
              QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-r72"),
              QStringLiteral("-sOutputFile=") + png, postscript});
    if (!gs.waitForFinished(60000) || gs.exitCode() != 0) return {};
    return QImage(png);
}

}  // namespace

class WorkflowExportTest : public QObject {
    Q_OBJECT

private slots:
    void exported_script_redraws_the_same_map() {
        QTemporaryDir root;
        // Setting KEEP_TEST_FOLDER to any non-empty value keeps the temporary folder, whose path
        // is printed next.
        root.setAutoRemove(qEnvironmentVariableIsEmpty("KEEP_TEST_FOLDER"));
        qInfo("%s", qPrintable(root.path()));
        const QString data = root.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
        mapstead::write_json(QDir(data).filePath(QStringLiteral("workspace-settings.json")),
                             {{"engine_family", "modern"}});
        const QString project = root.filePath(QStringLiteral("Oklahoma Gravity"));
        // This path has a space in a folder name, and the exported script must still run from it.
        const QString fresh = root.filePath(QStringLiteral("fresh copy/Oklahoma Gravity"));
        copy_tree(SAMPLE, project);
        copy_tree(SAMPLE, fresh);

        ExportDialogs dialogs;
        Mapstead window(project);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!window.engine_search_under_way(), 30000);
        QVERIFY2(window.runtime().available, qPrintable(window.runtime().reason));
        QTRY_VERIFY_WITH_TIMEOUT(idle(window), 30000);
        // The sample's workflow must have exactly 16 steps. That number is reused in the history
        // count and the errorlevel count below.
        QCOMPARE(window.workflow_steps().size(), std::size_t{16});

        // The application's own run of the workflow.
        const std::size_t history_before = window.history_records().size();
        // Each step adds one history record, so the run is done when 16 new records exist and the
        // window is idle. It may take up to 90 seconds.
        window.run_workflow();
        QTRY_VERIFY2_WITH_TIMEOUT(idle(window) && window.history_records().size() == history_before + 16,
                                  qPrintable(window.widgets().run_status->text() + QLatin1Char('\n') +
                                             window.widgets().log->toPlainText()),
                                  90000);
        // Every record from this run must have exit code 0. A failing record is printed as JSON.
        for (std::size_t i = history_before; i < window.history_records().size(); ++i) {
            QVERIFY2(window.history_records()[i]["code"].get<int>() == 0,
                     window.history_records()[i].dump().c_str());
        }

        // Both script kinds, exported into the fresh copy.
        dialogs.paths << QDir(fresh).filePath(QStringLiteral("map.sh"))
                      << QDir(fresh).filePath(QStringLiteral("map.bat"));
        // Each export takes one queued path, so the first call writes map.sh and the second writes
        // map.bat, and the status bar names each file in turn.
        window.export_workflow();
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Exported map.sh"));
        window.export_workflow();
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Exported map.bat"));
        QVERIFY2(dialogs.warnings.isEmpty(), qPrintable(dialogs.warnings.join(QLatin1Char('\n'))));
        QFile batch(QDir(fresh).filePath(QStringLiteral("map.bat")));
        QVERIFY(batch.open(QIODevice::ReadOnly));
        // The batch file must hold one CRLF-terminated errorlevel check per step, so 16 in all.
        QCOMPARE(batch.readAll().count("\r\nif errorlevel 1 exit /b %errorlevel%\r\n"), 16);

        // bash, started from elsewhere, with the real gmt on PATH.
        QProcess bash;
        // bash is started from the temporary root, not from the fresh copy, so the script runs
        // from outside its own folder.
        bash.setWorkingDirectory(root.path());
        bash.start(QStringLiteral("bash"), {QDir(fresh).filePath(QStringLiteral("map.sh"))});
        QVERIFY(bash.waitForFinished(120000));
        QVERIFY2(bash.exitStatus() == QProcess::NormalExit && bash.exitCode() == 0,
                 bash.readAllStandardError().constData());
        // A non-empty grav.pdf in the fresh copy shows that the exported script ran to its end,
        // since copy_tree removed the shipped one.
        QVERIFY(QFileInfo(QDir(fresh).filePath(QStringLiteral("grav.pdf"))).size() > 0);

        // Both grav.ps files are rasterised the same way, so any difference comes from the drawing
        // and not the rendering.
        const QImage ours =
            render(QDir(project).filePath(QStringLiteral("grav.ps")), root.filePath("ours.png"));
        const QImage theirs =
            render(QDir(fresh).filePath(QStringLiteral("grav.ps")), root.filePath("theirs.png"));
        QVERIFY(!ours.isNull());
        QVERIFY(!theirs.isNull());
        QCOMPARE(theirs.size(), ours.size());
        int differing = 0;
        // Every pixel is compared, so a single differing pixel fails the test.
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                if (ours.pixel(x, y) != theirs.pixel(x, y)) ++differing;
            }
        }
        QCOMPARE(differing, 0);
        // Not two blank pages: the colour grid alone gives many colours.
        QSet<QRgb> colours;
        // Every fourth pixel in both directions is sampled. More than 200 distinct colours rules
        // out two identical blank pages.
        for (int y = 0; y < ours.height(); y += 4) {
            for (int x = 0; x < ours.width(); x += 4) colours.insert(ours.pixel(x, y));
        }
        QVERIFY2(colours.size() > 200, qPrintable(QString::number(colours.size())));
    }
};

QTEST_MAIN(WorkflowExportTest)
#include "test_workflow_export.moc"
