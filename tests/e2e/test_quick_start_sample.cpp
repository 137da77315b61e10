// End to end with the real GMT 6: a new user follows the quick start guide,
// opens the sample, lets the guide select the map title, types a new one and
// saves with Ctrl+S; GMT redraws the sample with the new title.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "../app/test_files.hpp"
#include "app/mapstead.hpp"
#include "app/quick_start.hpp"
#include "system/json_file.hpp"

using mapstead::Mapstead;
using mapstead::QuickStartGuide;
using mapstead::testing::read_bytes;

namespace {

bool idle(const Mapstead& window) {
    return !window.run_pipeline().busy() && !window.waiting_live_source().has_value() &&
           (!window.preview_render_process() ||
            window.preview_render_process()->state() == QProcess::NotRunning);
}

void press(QuickStartGuide* guide, const QString& name) {
    QPushButton* button = guide->findChild<QPushButton*>(name);
    QVERIFY2(button != nullptr, qPrintable(name));
    button->click();
}

void next(QuickStartGuide* guide) {
    for (QPushButton* button : guide->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Next")) {
            button->click();
            return;
        }
    }
    QFAIL("no Next button");
}

}  // namespace

class QuickStartSampleTest : public QObject {
    Q_OBJECT

private slots:
    void following_the_guide_redraws_the_retitled_sample() {
        QTemporaryDir root;
        const QString data = root.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        // Points the data folder at a temporary folder through GMT_MAPSTEAD_DATA and seeds a
        // settings file that chooses the modern engine family, so engine discovery looks for the
        // real gmt.
        qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
        mapstead::write_json(QDir(data).filePath(QStringLiteral("workspace-settings.json")),
                             {{"engine_family", "modern"}});
        const QString other = root.filePath(QStringLiteral("other"));
        QDir().mkpath(other);

        // The window starts on a separate, empty folder. That way only the guide's sample button
        // can move it onto the sample project.
        Mapstead window(other);
        window.show();
        window.activateWindow();
        // The window must be active before the later key presses and the Ctrl+S shortcut reach it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Engine discovery runs in the background, so runtime() is only read once the search has
        // finished, after waiting up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!window.engine_search_under_way(), 30000);
        QVERIFY2(window.runtime().available, qPrintable(window.runtime().reason));

        window.show_quick_start();
        QuickStartGuide* guide = window.widgets().quick_start;
        // Pressing the sample button must switch the project to the sample under the data folder.
        // Canonical paths are compared so that symbolic links in the temporary path do not matter.
        press(guide, QStringLiteral("guide_sample"));
        const QString sample = QDir(data).filePath(QStringLiteral("projects/Oklahoma Gravity"));
        QCOMPARE(QFileInfo(window.project_folder()).canonicalFilePath(),
                 QFileInfo(sample).canonicalFilePath());
        // Opening the sample can start a run or a preview render, so the guide is only advanced
        // once the window is idle.
        QTRY_VERIFY_WITH_TIMEOUT(idle(window), 30000);

        next(guide);
        // The guide's tool button stages "Smooth map", which the tool banner shows. The script is
        // only changed by the save further down.
        press(guide, QStringLiteral("guide_tool"));
        QCOMPARE(window.widgets().tool_banner_title->text(), QStringLiteral("Smooth map"));
        next(guide);
        // The guide's title button selects the whole title in the live editor, so the typed text
        // replaces it.
        press(guide, QStringLiteral("guide_title"));
        QCOMPARE(window.widgets().live_editor->textCursor().selectedText(),
                 QStringLiteral("Gravity Map with Precambrian Outcrops"));
        // The user types over the selection, then saves with Ctrl+S.
        QTest::keyClicks(window.widgets().live_editor, QStringLiteral("Retitled Oklahoma Gravity"));
        // The editor must have focus before Ctrl+S is sent, so that the save shortcut fires from
        // the editor.
        QTRY_VERIFY(window.widgets().live_editor->hasFocus());
        QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_S));

        // The save applies both the new title and the staged tool, then runs GMT, which can take
        // up to 90 seconds. If it times out, the message shows the run status and the whole log.
        QTRY_VERIFY2_WITH_TIMEOUT(
            idle(window) && window.widgets().run_status->text() == QStringLiteral("Map updated"),
            qPrintable(window.widgets().run_status->text() + QLatin1Char('\n') +
                       window.widgets().log->toPlainText()),
            90000);
        const QDir folder(sample);
        // The new title must reach both the saved script and the PostScript that GMT drew.
        QVERIFY(read_bytes(folder.filePath(QStringLiteral("gravity_map.bat")))
                    .contains("Retitled Oklahoma Gravity"));
        QVERIFY(read_bytes(folder.filePath(QStringLiteral("grav.ps"))).contains("Retitled Oklahoma Gravity"));
        // The staged "Smooth map" was applied by the same save: a grdfilter
        // step wrote a smoothed grid and the map is drawn from it.
        const QByteArray saved = read_bytes(folder.filePath(QStringLiteral("gravity_map.bat")));
        QVERIFY2(saved.contains("gmt grdfilter ok.grd -G"), saved.constData());
        QVERIFY(window.widgets().log->toPlainText().contains(QStringLiteral("grdfilter")));
        // More than one grid in the folder shows that the grdfilter step really wrote its smoothed
        // grid next to ok.grd.
        QVERIFY(folder.entryList({QStringLiteral("*.grd")}, QDir::Files).size() >
                1);  // ok.grd and the smoothed grid
        QVERIFY(read_bytes(folder.filePath(QStringLiteral("grav.pdf"))).startsWith("%PDF"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.widgets().image_label->pixmap().isNull(), 30000);
        // Waits for the run and any preview render to stop before the window is destroyed at the
        // end of the test.
        QTRY_VERIFY_WITH_TIMEOUT(idle(window), 30000);
    }
};

QTEST_MAIN(QuickStartSampleTest)
#include "test_quick_start_sample.moc"
