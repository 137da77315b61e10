// The real gmt-mapstead binary, started as a user or a script would start
// it: command-line handling, and the screenshot path that proves the window
// comes up and paints.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/command_line.hpp"
#include "app/startup_failure.hpp"

using mapstead::CommandLine;
using mapstead::parse_command_line;

namespace {

// Path of the built program, fixed at build time by joining the MAPSTEAD_BINARY_DIR macro to the
// literal.
const QString BINARY = QStringLiteral(MAPSTEAD_BINARY_DIR "/gmt-mapstead");

// code stays -1 when the run timed out or did not exit normally, so a crash never passes for a
// real exit code.
struct Finished {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `arguments`, its user data in `data`, on the
// offscreen platform; waits up to a minute.
Finished run(const QString& program, const QStringList& arguments, const QString& data) {
    // The child gets the test's environment, a user data folder of the caller's choosing, so no
    // real settings are read or written, and the offscreen platform, so no display is needed.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GMT_MAPSTEAD_DATA"), data);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished result;
    // On time-out the process is killed and waited for, then the result is returned with code -1
    // and no output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Copies a folder recursively, hidden entries included, and stops with false at the first entry
// that fails; QFile::copy also fails when the target already exists.
bool copy_tree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copy_tree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void command_line_is_read_data() {
        // Each row gives the arguments, the expected outcome and then either the expected project
        // and screenshot for a run or a fragment of the printed message for help and errors.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<QString>("message");  // a part of what is printed
        // Outcomes are stored as int so the data column is a plain int type.
        const int run = int(CommandLine::Outcome::run);
        const int help = int(CommandLine::Outcome::help);
        const int error = int(CommandLine::Outcome::error);
        QTest::newRow("nothing") << QStringList{} << run << ""
                                 << ""
                                 << "";
        QTest::newRow("project") << QStringList{"--project", "/tmp/a b"} << run << "/tmp/a b"
                                 << ""
                                 << "";
        QTest::newRow("project=") << QStringList{"--project=rel/dir"} << run << "rel/dir"
                                  << ""
                                  << "";
        QTest::newRow("both") << QStringList{"--screenshot", "s.png", "--project", "p"} << run << "p"
                              << "s.png"
                              << "";
        // A repeated option keeps its last value.
        QTest::newRow("last wins") << QStringList{"--project", "a", "--project", "b"} << run << "b"
                                   << ""
                                   << "";
        QTest::newRow("-h") << QStringList{"-h"} << help << ""
                            << ""
                            << "GMT Mapstead — native GMT 4 desktop interface";
        QTest::newRow("--help after options") << QStringList{"--project", "p", "--help"} << help << ""
                                              << ""
                                              << "Save a screenshot and exit (for UI verification)";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << error << ""
                                        << ""
                                        << "unrecognized arguments: --bogus";
        // Qt's own options, such as -platform, are not passed through and are rejected like any
        // other unknown option.
        QTest::newRow("Qt's own option") << QStringList{"-platform", "xcb"} << error << ""
                                         << ""
                                         << "unrecognized arguments: -platform xcb";
        QTest::newRow("stray word") << QStringList{"folder"} << error << ""
                                    << ""
                                    << "unrecognized arguments: folder";
        QTest::newRow("missing value") << QStringList{"--project"} << error << ""
                                       << ""
                                       << "argument --project: expected one argument";
        // A value that starts with "--" is not taken as the option's value, so --screenshot has no
        // argument here.
        QTest::newRow("option as value") << QStringList{"--screenshot", "--project", "p"} << error << ""
                                         << ""
                                         << "argument --screenshot: expected one argument";
    }
    void command_line_is_read() {
        QFETCH(QStringList, arguments);
        QFETCH(int, outcome);
        QFETCH(QString, project);
        QFETCH(QString, screenshot);
        QFETCH(QString, message);
        // The program name is passed in, so every usage line starts with "usage: gmt-mapstead".
        const CommandLine parsed = parse_command_line(QStringLiteral("gmt-mapstead"), arguments);
        QCOMPARE(int(parsed.outcome), outcome);
        if (parsed.outcome == CommandLine::Outcome::run) {
            QCOMPARE(parsed.project, project);
            QCOMPARE(parsed.screenshot, screenshot);
        } else {
            // Help and error messages alike must begin with the usage line.
            QVERIFY2(parsed.message.contains(message), qPrintable(parsed.message));
            QVERIFY(
                parsed.message.startsWith(QStringLiteral("usage: gmt-mapstead [-h] [--project PROJECT]")));
        }
    }

    // --help goes to standard output and exits 0.
    void help_prints_usage_and_exits_0() {
        QTemporaryDir data;
        const Finished finished = run(BINARY, {QStringLiteral("--help")}, data.path());
        QCOMPARE(finished.code, 0);
        const QString out = QString::fromUtf8(finished.out);
        QVERIFY(out.contains(QStringLiteral("GMT Mapstead — native GMT 4 desktop interface")));
        QVERIFY(out.contains(QStringLiteral("--project PROJECT     Project working folder")));
        QVERIFY(out.contains(QStringLiteral("Save a screenshot and exit (for UI verification)")));
    }

    void unknown_option_exits_2_with_usage() {
        QTemporaryDir data;
        const Finished finished = run(BINARY, {QStringLiteral("--no-such-option")}, data.path());
        // An unknown option exits 2 and prints the usage and the reason to standard error.
        QCOMPARE(finished.code, 2);
        QVERIFY(finished.err.contains("usage: gmt-mapstead"));
        QVERIFY(finished.err.contains("unrecognized arguments: --no-such-option"));
        // Nothing was started: no settings, no projects.
        QVERIFY(QDir(data.path()).isEmpty());
    }

    void screenshot_writes_the_whole_window_and_exits_0_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        // The second column is the format name QImageReader reports, which is "jpeg" for the .jpg
        // file, so both file types are checked to be written in their own format.
        QTest::newRow("png") << "shot.png" << QByteArray("png");
        QTest::newRow("jpg") << "shot.jpg" << QByteArray("jpeg");
    }
    void screenshot_writes_the_whole_window_and_exits_0() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QTemporaryDir data;
        // The project folder is nested, has a space in its name and does not exist yet, so the run
        // must create it.
        const QString project = data.filePath(QStringLiteral("new/project folder"));
        const QString shot = data.filePath(name);
        const Finished finished =
            run(BINARY, {QStringLiteral("--project"), project, QStringLiteral("--screenshot"), shot},
                data.path());
        QVERIFY2(finished.code == 0, finished.err.constData());
        // The project folder must exist after the run.
        QVERIFY(QFileInfo(project).isDir());
        QImageReader reader(shot);
        QCOMPARE(reader.format(), format);
        const QImage image = reader.read();
        // The screenshot is the whole window at 1500 by 950.
        QCOMPARE(image.size(), QSize(1500, 950));
        // Light grey header with the deep red of the primary button somewhere
        // in the editor column: the style sheet was applied.
        QCOMPARE(image.pixelColor(700, 3).name(), QStringLiteral("#f4f4f4"));
        // Scans x 210 to 639 and y 60 to 299 for the accent colour and stops at the first pixel
        // found.
        bool accent = false;
        for (int y = 60; y < 300 && !accent; ++y)
            for (int x = 210; x < 640 && !accent; ++x)
                accent = image.pixelColor(x, y).name() == QLatin1String("#a32622");
        QVERIFY(accent);
    }

    void screenshot_that_cannot_be_written_fails() {
        QTemporaryDir data;
        // The parent folders of the screenshot path do not exist, so saving fails.
        const QString shot = data.filePath(QStringLiteral("no/such/folder/shot.png"));
        const Finished finished = run(
            BINARY, {QStringLiteral("--project"), data.filePath("p"), QStringLiteral("--screenshot"), shot},
            data.path());
        // The failed save exits 1 and says why on standard error.
        QCOMPARE(finished.code, 1);
        QVERIFY(finished.err.contains("Could not save the screenshot"));
    }

    // A data folder that cannot be made (here: beneath a plain file, which
    // fails the same way for every user) ends the program with its reason.
    void a_start_up_that_cannot_make_its_folders_says_why_and_exits_1() {
        // A plain file is made so that the data folder, asked for beneath it, cannot be created.
        QTemporaryDir root;
        QFile blocker(root.filePath(QStringLiteral("plain-file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Finished finished =
            run(BINARY, {QStringLiteral("--project"), root.filePath(QStringLiteral("p"))},
                blocker.fileName() + QStringLiteral("/data"));
        QCOMPARE(finished.code, 1);
        QVERIFY2(finished.err.contains("GMT Mapstead could not start: Could not create the folder "),
                 finished.err.constData());
        QVERIFY2(finished.err.contains("plain-file/data"), finished.err.constData());
        // Headless platforms get no box that nobody could close.
        QVERIFY(!mapstead::platform_shows_windows(QStringLiteral("offscreen")));
        QVERIFY(!mapstead::platform_shows_windows(QStringLiteral("minimal")));
        QVERIFY(mapstead::platform_shows_windows(QStringLiteral("xcb")));
        QVERIFY(mapstead::platform_shows_windows(QStringLiteral("windows")));
    }

    // An installed copy whose catalog file is gone still opens its window.
    void window_opens_without_a_catalog() {
        QTemporaryDir root;
        // Rebuilds the installed layout, the program beside its gmt_mapstead folder, in a
        // temporary root, then removes catalog.json from that copy only.
        const QString app = root.filePath(QStringLiteral("app"));
        QVERIFY(copy_tree(QStringLiteral(MAPSTEAD_BINARY_DIR "/gmt_mapstead"),
                          app + QStringLiteral("/gmt_mapstead")));
        QFile::remove(app + QStringLiteral("/gmt_mapstead/catalog.json"));
        QVERIFY(QFile::copy(BINARY, app + QStringLiteral("/gmt-mapstead")));
        // The data folder is not made beforehand; the program creates it.
        const QString data = root.filePath(QStringLiteral("data"));
        const QString shot = root.filePath(QStringLiteral("shot.png"));
        const Finished finished =
            run(app + QStringLiteral("/gmt-mapstead"), {QStringLiteral("--screenshot"), shot}, data);
        QVERIFY2(finished.code == 0, finished.err.constData());
        // Without the catalog the program still exits 0 and saves a full-size screenshot of the
        // window.
        QCOMPARE(QImage(shot).size(), QSize(1500, 950));
        // Without demo projects the default project is "Getting started".
        QVERIFY(QFileInfo(data + QStringLiteral("/projects/Getting started")).isDir());
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
