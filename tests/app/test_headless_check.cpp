// "gmt-mapstead check": the real binary run as a CI job would run it, with no
// display variable, on small fixture scripts and on the shipped sample.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "../core/shipped_catalog.hpp"
#include "core/batch.hpp"
#include "core/layers.hpp"

using mapstead::testing::shipped_catalog;

namespace {

// The built command-line program, located from the build's binary folder, so every test runs the
// real binary rather than calling its code in-process.
const QString BINARY = QStringLiteral(MAPSTEAD_BINARY_DIR "/gmt-mapstead");
const QString FIXTURES = QStringLiteral(MAPSTEAD_FIXTURES "/headless");
const QString SAMPLE = QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity");

// One finished run: the exit code plus everything written to standard output and to standard
// error.
struct Finished {
    // Stays -1 when the process timed out or did not exit normally, so no expected exit code can
    // match such a run.
    int code = -1;
    QString out;
    QString err;
};

// Runs the binary in `folder` without any display variable or platform.
Finished run(const QStringList& arguments, const QString& folder = FIXTURES) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three variables are removed so that no display and no Qt platform plugin is named, and
    // the binary must do its checking without any graphical session.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    // Static, so one scratch folder is created on first use and shared by every run in this test
    // process; the program is pointed at it through its data variable for all of them.
    static QTemporaryDir data;
    environment.insert(QStringLiteral("GMT_MAPSTEAD_DATA"), data.path());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(BINARY, arguments);
    Finished result;
    // A run that lasts more than 60 s is killed and then waited for again so that no child process
    // is left behind; its result keeps code -1 and empty output, which makes every later
    // comparison fail.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash reports -1 rather than whatever exit code Qt holds, so a crashing binary can never
    // pass as a clean exit with code 0.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The file's text, or an empty string when it cannot be opened, used to feed the same script to
// the library functions the binary relies on.
std::string read_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

}  // namespace

class HeadlessCheckTest : public QObject {
    Q_OBJECT

private slots:
    // Each row names a fixture beside the working folder, its exit code and its complete standard
    // output; standard error must stay empty, so diagnostics as well as summaries are expected on
    // standard output.
    void one_script_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");  // the whole standard output
        QTest::newRow("accepted: only a summary")
            << "accepted.bat" << 0
            << "accepted.bat: ok: 2 commands, GMT 5/6 runtime, all 1 required input present\n";
        QTest::newRow("refused: the reader's message at its line")
            << "refused.bat" << 1
            << "refused.bat:2: error: Unsupported command 'set'; only recognized GMT modules and echo "
               "are accepted.\n";
        QTest::newRow("missing input: at the line that reads it")
            << "missing.bat" << 1
            << "missing.bat:4: error: Required input \"absent_table.xy\" is not beside the script.\n";
        QTest::newRow("warning: reported, still passes")
            << "warned.bat" << 0
            << "warned.bat:2: warning: normalized Markdown-escaped underscores (\\_) to underscores.\n"
               "warned.bat: ok: 2 commands, GMT 5/6 runtime, all 1 required input present\n";
        QTest::newRow("absent file: named, fails")
            << "no_such_script.bat" << 1 << "no_such_script.bat: error: The script file does not exist.\n";
        // "." is the working folder itself, the fixtures folder, which must be refused as a
        // folder.
        QTest::newRow("a folder: named, fails")
            << "." << 1 << ".: error: This is a folder, not a script file.\n";
    }
    // Standard output is compared whole, so any extra line, such as a summary for a single file,
    // would fail the row.
    void one_script() {
        QFETCH(QString, file);
        QFETCH(int, code);
        QFETCH(QString, out);
        const Finished finished = run({QStringLiteral("check"), file});
        QCOMPARE(finished.out, out);
        QCOMPARE(finished.err, QString());
        QCOMPARE(finished.code, code);
    }

    void a_script_in_another_folder_finds_its_inputs_beside_itself() {
        // Run from elsewhere: inputs are looked for beside the script, not
        // in the working folder.
        QTemporaryDir elsewhere;
        const Finished finished =
            run({QStringLiteral("check"), FIXTURES + QStringLiteral("/accepted.bat")}, elsewhere.path());
        QCOMPARE(finished.code, 0);
        // The report names the file exactly as it was given, here as an absolute path.
        QVERIFY2(finished.out.startsWith(FIXTURES + QStringLiteral("/accepted.bat: ok: ")),
                 qPrintable(finished.out));
    }

    // Every message of every file is reported in argument order, a failed file gets no "ok" line,
    // a warned file gets its warning and then its "ok" line, and a closing count follows; one
    // failure makes the exit code 1.
    void several_files_with_one_bad_fail_and_report_each() {
        const Finished finished = run({QStringLiteral("check"), QStringLiteral("accepted.bat"),
                                       QStringLiteral("refused.bat"), QStringLiteral("warned.bat")});
        QCOMPARE(finished.code, 1);
        const QStringList lines = finished.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[0].startsWith(QStringLiteral("accepted.bat: ok: ")));
        QVERIFY(lines[1].startsWith(QStringLiteral("refused.bat:2: error: ")));
        QVERIFY(lines[2].startsWith(QStringLiteral("warned.bat:2: warning: ")));
        QVERIFY(lines[3].startsWith(QStringLiteral("warned.bat: ok: ")));
        QCOMPARE(lines[4], QStringLiteral("3 scripts checked: 2 passed, 1 failed"));
    }

    // With --json each script is one JSON object on its own line, and no count line follows, so
    // three scripts give exactly three lines.
    void json_reads_back_as_the_reader_sees_each_script() {
        const Finished finished =
            run({QStringLiteral("check"), QStringLiteral("--json"), QStringLiteral("accepted.bat"),
                 QStringLiteral("refused.bat"), QStringLiteral("missing.bat")});
        QCOMPARE(finished.code, 1);
        const QStringList lines = finished.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        std::vector<QJsonObject> objects;
        for (const QString& line : lines) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
            QVERIFY(document.isObject());
            objects.push_back(document.object());
        }

        // Accepted: every command record as the reader gives it, with its line.
        const QJsonObject& accepted = objects[0];
        QCOMPARE(accepted["file"].toString(), QStringLiteral("accepted.bat"));
        QCOMPARE(accepted["verdict"].toString(), QStringLiteral("accepted"));
        QVERIFY(accepted["error"].isNull());
        QCOMPARE(accepted["runtime"].toString(), QStringLiteral("modern"));
        // The expected commands come from the library's own parser with the shipped catalogue, so
        // the JSON must carry exactly what the parser produces.
        const mapstead::BatchImport parsed =
            mapstead::parse_batch(read_text(FIXTURES + "/accepted.bat"), shipped_catalog());
        const QJsonArray commands = accepted["commands"].toArray();
        QCOMPARE(commands.size(), qsizetype(parsed.commands.size()));
        for (qsizetype i = 0; i < commands.size(); ++i) {
            const QJsonObject entry = commands[i].toObject();
            QCOMPARE(entry["line"].toInt(), int(i) + 2);
            // Both sides become QJsonDocument values before comparing, so only the JSON values
            // matter and not their text formatting.
            const auto expected = QJsonDocument::fromJson(
                QByteArray::fromStdString(parsed.commands[std::size_t(i)].to_record().dump()));
            QCOMPARE(QJsonDocument(entry["command"].toObject()), expected);
        }
        QCOMPARE(accepted["warnings"].toArray(), QJsonArray());
        // Required inputs are plain names here, while missing inputs are reported below as objects
        // carrying a name and a line.
        QCOMPARE(accepted["required_inputs"].toArray(), QJsonArray{QStringLiteral("points.xy")});
        QCOMPARE(accepted["missing_inputs"].toArray(), QJsonArray());
        QCOMPARE(accepted["layers"].toArray().size(), 2);

        // Refused: the line and the message apart, no commands.
        const QJsonObject& refused = objects[1];
        QCOMPARE(refused["verdict"].toString(), QStringLiteral("refused"));
        // A refusal is an object holding the line number and the message separately, unlike the
        // single text line of the plain output.
        QCOMPARE(refused["error"].toObject()["line"].toInt(), 2);
        QVERIFY(refused["error"].toObject()["message"].toString().startsWith(
            QStringLiteral("Unsupported command")));
        QCOMPARE(refused["commands"].toArray(), QJsonArray());

        // Missing input: its name and the line that reads it.
        const QJsonObject& missing = objects[2];
        QCOMPARE(missing["verdict"].toString(), QStringLiteral("missing inputs"));
        const QJsonObject absent = missing["missing_inputs"].toArray().at(0).toObject();
        QCOMPARE(absent["name"].toString(), QStringLiteral("absent_table.xy"));
        QCOMPARE(absent["line"].toInt(), 4);
        QCOMPARE(missing["missing_inputs"].toArray().size(), 1);
    }

    // The shipped sample project must pass as it is, which guards the sample against changes to
    // the reader.
    void the_sample_passes_and_lists_its_layers_front_to_back() {
        const QString script = SAMPLE + QStringLiteral("/gravity_map.bat");
        const Finished plain = run({QStringLiteral("check"), script});
        QCOMPARE(plain.code, 0);
        // Exactly one newline means the sample yields no warnings, only its summary line.
        QCOMPARE(plain.out.count(u'\n'), 1);
        QVERIFY2(plain.out.contains(
                     QStringLiteral(": ok: 16 commands, GMT 5/6 runtime, all 2 required inputs present")),
                 qPrintable(plain.out));

        const Finished layered = run({QStringLiteral("check"), QStringLiteral("--layers"), script});
        QCOMPARE(layered.code, 0);
        // The expected listing is built from layers_for_script, so the binary's --layers output
        // must number the library's labels from 1 in the same front-to-back order.
        QStringList expected{script + QStringLiteral(": layers, front to back:")};
        int number = 0;
        for (const auto& layer : mapstead::layers_for_script(read_text(script), shipped_catalog())) {
            expected << QStringLiteral("  %1. %2").arg(++number).arg(QString::fromStdString(layer.label));
        }
        // More than three layers guarantees that the listing comparison below checks a real list
        // rather than a nearly empty one.
        QVERIFY(number > 3);
        const QStringList lines = layered.out.split(u'\n', Qt::SkipEmptyParts);
        // Only the leading lines are compared with the layer listing; the last line must still be
        // the "ok" summary.
        QCOMPARE(lines.mid(0, expected.size()), expected);
        QVERIFY(lines.last().contains(QStringLiteral(": ok: ")));
    }

    // Each row gives the arguments and one phrase that the usage message must contain; every one
    // of these cases must exit with code 2.
    void usage_errors_exit_2_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QStringList{"check"} << "the following arguments are required: FILE";
        QTest::newRow("only options")
            << QStringList{"check", "--json"} << "the following arguments are required: FILE";
        QTest::newRow("unknown option")
            << QStringList{"check", "--fast", "accepted.bat"} << "unrecognized arguments: --fast";
        QTest::newRow("render without project")
            << QStringList{"render"} << "the following arguments are required: PROJECT_DIR";
        QTest::newRow("render, bad dpi")
            << QStringList{"render", ".", "--png", "x.png", "--dpi", "ten"}
            << "argument --dpi: expected a whole number from 10 to 2400, not ten";
        QTest::newRow("render, dpi without png")
            << QStringList{"render", ".", "--dpi", "100"} << "argument --dpi: needs --png OUT.png";
        QTest::newRow("render, two folders")
            << QStringList{"render", "a", "b"} << "unrecognized arguments: b";
    }
    void usage_errors_exit_2() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Finished finished = run(arguments);
        QCOMPARE(finished.code, 2);
        // Usage errors go to standard error and begin with the usage line of the subcommand that
        // was named, which is always the first argument.
        QVERIFY2(finished.err.startsWith(QStringLiteral("usage: gmt-mapstead ") + arguments[0]),
                 qPrintable(finished.err));
        QVERIFY2(finished.err.contains(message), qPrintable(finished.err));
        QCOMPARE(finished.out, QString());
    }

    // Top-level help lists both subcommand forms, and each subcommand's own --help exits 0 with
    // its own usage on standard output.
    void help_lists_both_commands() {
        const Finished help = run({QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains(QStringLiteral("gmt-mapstead check [--layers] [--json] FILE [FILE ...]")));
        QVERIFY(help.out.contains(
            QStringLiteral("gmt-mapstead render PROJECT_DIR [--script NAME] [--png OUT.png] [--dpi N]")));
        for (const char* command : {"check", "render"}) {
            const Finished own = run({QString::fromLatin1(command), QStringLiteral("--help")});
            QCOMPARE(own.code, 0);
            QVERIFY(own.out.startsWith(QStringLiteral("usage: gmt-mapstead ") + QLatin1String(command)));
        }
    }
};

// GUI-less main: no QApplication is created here, matching a test that only starts processes.
QTEST_GUILESS_MAIN(HeadlessCheckTest)
#include "test_headless_check.moc"
