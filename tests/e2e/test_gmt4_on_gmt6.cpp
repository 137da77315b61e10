// GMT 4 scripts on a machine that has only GMT 6 (this one): a classic map
// script full of GMT 4 habits opens in the real window, the badge says that
// GMT 6 serves GMT 4 scripts, Ctrl+S draws every step with the real GMT 6,
// the run log teaches each rewrite once per step, the script on disk is
// untouched and the map renders with the real Ghostscript. A GMT 4 option
// that GMT 6 cannot serve stops the run with a message that names it. The
// headless renderer draws the same script the same way.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "../app/test_files.hpp"
#include "app/dialogs.hpp"
#include "app/mapstead.hpp"

using mapstead::Mapstead;
using mapstead::testing::read_bytes;

namespace {

const QString FIXTURE = QStringLiteral(MAPSTEAD_FIXTURES "/gmt4_scripts");
const QString BINARY = QStringLiteral(MAPSTEAD_BINARY_DIR "/gmt-mapstead");
constexpr int STEPS = 10;

bool idle(Mapstead& window) {
    const bool render_idle =
        !window.preview_render_process() || window.preview_render_process()->state() == QProcess::NotRunning;
    return !window.run_pipeline().busy() && render_idle;
}

void copy_fixture(const QString& to) {
    QDirIterator it(FIXTURE, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString source = it.next();
        QVERIFY(QFile::copy(source, QDir(to).filePath(QFileInfo(source).fileName())));
    }
}

// A drawn map, not an empty page: many colours over a good part of the image.
bool drawn(const QImage& image) {
    if (image.isNull()) return false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    }
    return colours.size() > 50;
}

// Warnings are recorded; no question is expected in a live run.
class RecordingDialogs : public mapstead::Dialogs {
public:
    QStringList warnings;
    RecordingDialogs() { mapstead::set_dialogs(this); }
    ~RecordingDialogs() override { mapstead::set_dialogs(nullptr); }
    void warning(QWidget*, const QString&, const QString& text) override { warnings << text; }
};

void on_next_dialog(const std::function<void(QDialog*)>& act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

struct Finished {
    int code = -1;
    QString out;
    QString err;
};

Finished run_headless(const QStringList& arguments, const QString& data, const QString& folder) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GMT_MAPSTEAD_DATA"), data);
    environment.remove(QStringLiteral("GMT4_BIN"));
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

}  // namespace

class Gmt4OnGmt6Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qunsetenv("GMT4_BIN"); }
    void a_gmt4_script_draws_on_gmt6_in_the_window();
    void the_headless_renderer_draws_it_too();
};

void Gmt4OnGmt6Test::a_gmt4_script_draws_on_gmt6_in_the_window() {
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
    const QString project = root.filePath(QStringLiteral("GMT 4 map"));
    QDir().mkpath(project);
    copy_fixture(project);
    const QString script = QDir(project).filePath(QStringLiteral("map_commands.bat"));
    const QByteArray script_bytes = read_bytes(script);
    RecordingDialogs dialogs;

    std::unique_ptr<Mapstead> window;
    const auto settle = qScopeGuard([&window] {
        if (window && !QTest::qWaitFor([&window] { return idle(*window); }, 60000))
            qWarning("child processes still running");
    });
    window = std::make_unique<Mapstead>(project);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // A classic script chooses GMT 4; there is none here, so GMT 6 serves it.
    QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::classic);
    QTRY_VERIFY_WITH_TIMEOUT(!window->engine_search_under_way(), 60000);
    QVERIFY2(window->runtime().available, qPrintable(window->runtime().reason));
    QVERIFY(window->runtime().serves_gmt4);
    QVERIFY(window->runtime().modern());
    QCOMPARE(window->widgets().engine_badge->text(),
             QStringLiteral("GMT ") + window->runtime().version + QStringLiteral(" for GMT 4 scripts"));
    QVERIFY(window->widgets().engine_badge->toolTip().startsWith(
        QStringLiteral("No GMT 4 was found, so GMT 4 scripts run on GMT ") + window->runtime().version));
    QVERIFY(window->widgets().engine_badge->toolTip().contains(
        QDir::toNativeSeparators(window->runtime().bin_dir)));
    QVERIFY(window->widgets().run_button->isEnabled());

    // The runtime settings dialog says which runtime serves classic scripts.
    QString classic_line;
    on_next_dialog([&classic_line](QDialog* dialog) {
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("GMT 4 scripts:"))) classic_line = label->text();
        }
        dialog->reject();
    });
    window->show_settings();
    QCOMPARE(classic_line, QStringLiteral("GMT 4 scripts: GMT ") + window->runtime().version +
                               QStringLiteral(" in its classic mode (") +
                               QDir::toNativeSeparators(window->runtime().bin_dir) +
                               QStringLiteral("), because no GMT 4 was found"));

    // Save & update map draws every step.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->widgets().live_editor->setFocus();
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+S")));
    QTRY_VERIFY_WITH_TIMEOUT(idle(*window), 180000);
    const QString log = window->widgets().log->toPlainText();
    QVERIFY2(dialogs.warnings.isEmpty(), qPrintable(dialogs.warnings.join(u'\n')));
    QVERIFY2(static_cast<int>(window->history_records().size()) == STEPS,
             qPrintable(window->widgets().script_status->text() + u'\n' +
                        window->widgets().run_status->text() + u'\n' + log));
    for (const auto& record : window->history_records()) {
        QVERIFY2(record["code"].get<int>() == 0,
                 qPrintable(QString::fromStdString(record.dump()) + u'\n' + log));
    }
    QCOMPARE(log.count(QStringLiteral("Process exited with code 0.")), STEPS);
    QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Map updated"));

    // Each rewrite is taught once for the step it changed.
    const QStringList taught{
        QStringLiteral(
            "GMT 6 form (parameter name): ANOT_FONT_SIZE → FONT_ANNOT_PRIMARY, HEADER_FONT → FONT_TITLE, "
            "GRID_PEN → MAP_GRID_PEN_PRIMARY."),
        QStringLiteral("GMT 6 form (font number): HEADER_FONT 1 → HEADER_FONT ,1."),
        QStringLiteral("GMT 6 form (pen): -N1/0.5p/255/0/0 → -N1/0.5p,255/0/0."),
        QStringLiteral("GMT 6 form (multi-segment switch): -M → (removed)."),
        QStringLiteral("GMT 6 form (pen): -W1.5p/255/0/0 → -W1.5p,255/0/0."),
        QStringLiteral("GMT 6 form (text records): pstext: converted legacy"),
        QStringLiteral("GMT 6 form (renamed program): ps2raster → psconvert."),
        QStringLiteral("Runs on GMT 6 as: gmt psconvert map.ps -Tg -A"),
        QStringLiteral(
            "Runs on GMT 6 as: echo 0 50 14p,1 0 MC Centre | gmt pstext -R -J -O -F+f+a+j >> map.ps"),
    };
    for (const QString& note : taught) QCOMPARE(log.count(note), 1);
    QCOMPARE(log.count(QStringLiteral("GMT 6 form (pen)")), 2);  // pscoast and psxy, once each
    // The script on disk is still the GMT 4 script the user wrote.
    QCOMPARE(read_bytes(script), script_bytes);
    QVERIFY(window->workflow_steps().front().dump().find("ANOT_FONT_SIZE") != std::string::npos);

    // The map: the converter's PNG, shown in the preview and not blank.
    const QString png = QDir(project).filePath(QStringLiteral("map.png"));
    QCOMPARE(window->shown_output(), std::optional<QString>(png));
    QVERIFY(drawn(QImage(png)));
    QVERIFY(!window->preview_image().isNull());

    // A GMT 4 option GMT 6 lacks: the run is refused before its first step,
    // with the option named and what to write instead.
    const std::size_t steps_before = window->history_records().size();
    QString text = window->widgets().live_editor->toPlainText();
    text.replace(QStringLiteral("-M -W1.5p/255/0/0"), QStringLiteral("-M -c2 -W1.5p/255/0/0"));
    window->widgets().live_editor->setPlainText(text);
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+S")));
    QTRY_VERIFY_WITH_TIMEOUT(idle(*window), 60000);
    const QString refusal = QStringLiteral(
        "psxy -c2: GMT 6 cannot print several copies of a page. Remove -c2 and choose the number of copies "
        "when you "
        "print the map.");
    QCOMPARE(window->widgets().script_status->text(), QStringLiteral("Saved; map not updated · ") + refusal);
    QVERIFY(window->widgets().log->toPlainText().contains(refusal));
    QCOMPARE(window->history_records().size(), steps_before);
    QCOMPARE(window->shown_output(), std::optional<QString>(png));
}

void Gmt4OnGmt6Test::the_headless_renderer_draws_it_too() {
    QTemporaryDir data, project, out;
    copy_fixture(project.path());
    const QString png = QDir(out.path()).filePath(QStringLiteral("shown.png"));
    const Finished finished = run_headless(
        {QStringLiteral("render"), project.path(), QStringLiteral("--png"), png}, data.path(), out.path());
    QVERIFY2(finished.code == 0, qPrintable(finished.out + finished.err));
    QVERIFY2(finished.out.contains(QStringLiteral(" for GMT 4 scripts (")), qPrintable(finished.out));
    QCOMPARE(finished.out.count(QStringLiteral("Process exited with code 0.")), STEPS);
    QVERIFY(finished.out.contains(QStringLiteral("GMT 6 form (renamed program): ps2raster → psconvert.")));
    QVERIFY(drawn(QImage(png)));

    // The same refusal, naming the script line of the step.
    const QString script = QDir(project.path()).filePath(QStringLiteral("map_commands.bat"));
    QByteArray bytes = read_bytes(script);
    bytes.replace("-Crelief.cpt -Ba5g5", "-Crelief.cpt -c -Ba5g5");
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    const Finished refused =
        run_headless({QStringLiteral("render"), project.path()}, data.path(), out.path());
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(
                 QStringLiteral("grdimage -c: GMT 6 cannot print several copies of a page. Remove -c "
                                "and choose the number of copies when you print the map.")),
             qPrintable(refused.err));
    QVERIFY(!refused.out.contains(QStringLiteral("Process exited")));
}

QTEST_MAIN(Gmt4OnGmt6Test)
#include "test_gmt4_on_gmt6.moc"
