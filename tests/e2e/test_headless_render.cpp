// "gmt-mapstead render": the real binary draws a copy of the Oklahoma Gravity
// sample with the real GMT 6 and renders the map with the real Ghostscript,
// with no display variable set; a bad option ends the run naming its step
// and script line; a refused run starts nothing.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString BINARY = QStringLiteral(MAPSTEAD_BINARY_DIR "/gmt-mapstead");
const QString SAMPLE = QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity");
constexpr int SAMPLE_STEPS = 16;

struct Finished {
    int code = -1;
    QString out;
    QString err;
};

Finished run(const QStringList& arguments, const QString& data, const QString& folder) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("GMT_MAPSTEAD_DATA"), data);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(BINARY, arguments);
    Finished result;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

bool copy_sample(const QString& to) {
    QDirIterator it(SAMPLE, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString source = it.next();
        if (!QFile::copy(source, QDir(to).filePath(QFileInfo(source).fileName()))) return false;
    }
    return true;
}

bool replace_in(const QString& path, const QByteArray& from, const QByteArray& to) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    file.close();
    if (!bytes.contains(from)) return false;
    bytes.replace(from, to);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

class HeadlessRenderTest : public QObject {
    Q_OBJECT

private slots:
    void the_sample_is_drawn_and_rendered_at_the_asked_resolution() {
        QTemporaryDir data, project, out;
        QVERIFY(copy_sample(project.path()));
        const QString png = QDir(out.path()).filePath(QStringLiteral("gravity.png"));
        constexpr int DPI = 60;
        const Finished finished =
            run({QStringLiteral("render"), project.path(), QStringLiteral("--png"),
                 QStringLiteral("gravity.png"), QStringLiteral("--dpi"), QString::number(DPI)},
                data.path(), out.path());
        QVERIFY2(finished.code == 0, qPrintable(finished.out + finished.err));

        // Every step is reported with its display form and exit status.
        QVERIFY(finished.out.contains(QStringLiteral("Runtime: GMT 6")));
        for (int step = 1; step <= SAMPLE_STEPS; ++step) {
            QVERIFY2(finished.out.contains(QStringLiteral("[%1/%2] ").arg(step).arg(SAMPLE_STEPS)),
                     qPrintable(finished.out));
        }
        QCOMPARE(finished.out.count(QStringLiteral("Process exited with code 0.")), SAMPLE_STEPS);
        QVERIFY(finished.out.contains(QStringLiteral("makecpt -Chaxby -T-120/0/10 -Z > grav.cpt")));
        QVERIFY(
            finished.out.contains(QStringLiteral("Write text: -98.72 35.06 Wichita > outcrop_labels.txt")));
        QVERIFY(finished.out.contains(QStringLiteral("Map updated: ") +
                                      QDir(project.path()).filePath("grav.pdf")));
        QVERIFY(finished.out.contains(QStringLiteral("PNG written: ") + png + QStringLiteral(" (60 dpi)")));

        // The PNG is the PDF's page at the asked resolution, and not blank.
        QFile pdf(QDir(project.path()).filePath(QStringLiteral("grav.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch box =
            QRegularExpression(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])"))
                .match(QString::fromLatin1(pdf.readAll()));
        QVERIFY(box.hasMatch());
        const QImage image(png);
        QVERIFY(!image.isNull());
        QVERIFY(std::abs(image.width() - box.captured(1).toDouble() * DPI / 72.0) <= 1.0);
        QVERIFY(std::abs(image.height() - box.captured(2).toDouble() * DPI / 72.0) <= 1.0);
        QVERIFY(std::abs(image.dotsPerMeterX() - DPI / 0.0254) <= 1.0);
        QSet<QRgb> colours;
        int opaque = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb pixel = image.pixel(x, y);
                colours.insert(pixel);
                if (qAlpha(pixel) == 255) ++opaque;
            }
        }
        QVERIFY2(colours.size() > 50, qPrintable(QString::number(colours.size())));
        QVERIFY(opaque > image.width() * image.height() / 8);
        // Nothing was written into the project's preview cache.
        QVERIFY(!QFileInfo::exists(QDir(project.path()).filePath(QStringLiteral(".preview"))));
    }

    void a_modern_sample_renders_in_one_session_without_a_viewer() {
        QTemporaryDir data, project, gmt_user, bin;
        QDirIterator it(QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity Modern"),
                        QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString source = it.next();
            QVERIFY(QFile::copy(source, QDir(project.path()).filePath(QFileInfo(source).fileName())));
        }
        // A desktop opener that only leaves a mark: "gmt end show" calls it here.
        const QString marker = QDir(bin.path()).filePath(QStringLiteral("viewer-started"));
        QFile opener(QDir(bin.path()).filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(marker).toUtf8());
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("GMT_MAPSTEAD_DATA"), data.path());
        environment.insert(QStringLiteral("GMT_USERDIR"), gmt_user.path());
        environment.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + environment.value("PATH"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(project.path());
        process.start(BINARY, {QStringLiteral("render"), project.path()});
        QVERIFY(process.waitForFinished(240000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitCode() == 0, qPrintable(out + err));
        QVERIFY(out.contains(
            QStringLiteral("gmt end show: no viewer is opened; the figure is written to its file.")));
        QVERIFY(out.contains(QStringLiteral("Map updated: ") + QDir(project.path()).filePath("grav.pdf")));
        QVERIFY2(!QFileInfo::exists(marker), "a viewer was started");
        QVERIFY(QDir(QDir(gmt_user.path()).filePath(QStringLiteral("sessions")))
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    void a_bad_option_ends_the_run_naming_its_step_and_line() {
        QTemporaryDir data, project;
        QVERIFY(copy_sample(project.path()));
        const QString script = QDir(project.path()).filePath(QStringLiteral("gravity_map.bat"));
        QVERIFY(replace_in(script, "-BWSne -O -K", "-BWSne -Qq -O -K"));
        const Finished finished =
            run({QStringLiteral("render"), project.path()}, data.path(), project.path());
        QCOMPARE(finished.code, 1);
        const QRegularExpression named(
            QStringLiteral("^") + QRegularExpression::escape(script) +
                QStringLiteral(R"(:21: error: step 13 of 16 \(psbasemap\) failed: exited with code \d+: )"
                               R"(psbasemap -R -J -Bxa1f0\.5 -Bya1f0\.5 -BWSne -Qq -O -K >> grav\.ps$)"),
            QRegularExpression::MultilineOption);
        QVERIFY2(named.match(finished.err).hasMatch(), qPrintable(finished.err));
        // GMT's own complaint is passed through; the steps after it never ran.
        QVERIFY(finished.err.contains(QStringLiteral("Unrecognized option -Q")));
        QVERIFY(finished.out.contains(QStringLiteral("[13/16] ")));
        QVERIFY(!finished.out.contains(QStringLiteral("[14/16] ")));
        // The shipped PDF was never rewritten.
        QFile pdf(QDir(project.path()).filePath(QStringLiteral("grav.pdf")));
        QFile shipped(SAMPLE + QStringLiteral("/grav.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
        QCOMPARE(pdf.readAll(), shipped.readAll());
    }

    void a_run_missing_an_input_starts_nothing() {
        QTemporaryDir data, project;
        QVERIFY(copy_sample(project.path()));
        QVERIFY(QFile::remove(QDir(project.path()).filePath(QStringLiteral("ok.grd"))));
        const Finished finished =
            run({QStringLiteral("render"), project.path()}, data.path(), project.path());
        QCOMPARE(finished.code, 1);
        QCOMPARE(finished.err,
                 QDir(project.path()).filePath(QStringLiteral("gravity_map.bat")) +
                     QStringLiteral(": error: Import these required files into the project before running:\n"
                                    "    ok.grd\n"));
        QVERIFY(!finished.out.contains(QStringLiteral("[1/")));
        QVERIFY(!QFileInfo::exists(QDir(project.path()).filePath(QStringLiteral("grav.cpt"))));
    }

    void a_missing_project_or_script_is_named() {
        QTemporaryDir data, project;
        const Finished absent =
            run({QStringLiteral("render"), QStringLiteral("no-such-project")}, data.path(), project.path());
        QCOMPARE(absent.code, 1);
        QCOMPARE(absent.err, QStringLiteral("no-such-project: error: The project folder does not exist.\n"));
        const Finished no_script = run({QStringLiteral("render"), project.path(), QStringLiteral("--script"),
                                        QStringLiteral("other.bat")},
                                       data.path(), project.path());
        QCOMPARE(no_script.code, 1);
        QCOMPARE(no_script.err, QDir(project.path()).filePath(QStringLiteral("other.bat")) +
                                    QStringLiteral(": error: The map script does not exist.\n"));
    }
};

QTEST_GUILESS_MAIN(HeadlessRenderTest)
#include "test_headless_render.moc"
