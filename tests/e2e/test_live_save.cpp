// End to end with the real GMT 6 and Ghostscript: open the sample project,
// change the map title in the editor, press Ctrl+S, and see the script on
// disk, the redrawn map and its new preview; then restart the window and find
// the script, the workflow, the history and the last output again.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "../app/test_files.hpp"
#include "app/mapstead.hpp"

using mapstead::Mapstead;
using mapstead::testing::copy_tree;
using mapstead::testing::image_digest;
using mapstead::testing::read_bytes;

namespace {

const QString OLD_TITLE = QStringLiteral("Gravity Map with Precambrian Outcrops");
const QString NEW_TITLE = QStringLiteral("Edited Oklahoma Title");

bool idle(Mapstead& window) {
    const bool render_idle =
        !window.preview_render_process() || window.preview_render_process()->state() == QProcess::NotRunning;
    return !window.run_pipeline().busy() && render_idle;
}

}  // namespace

class LiveSaveTest : public QObject {
    Q_OBJECT

private slots:
    void title_edit_redraws_the_map_and_survives_a_restart();
};

void LiveSaveTest::title_edit_redraws_the_map_and_survives_a_restart() {
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
    const QString project = root.filePath(QStringLiteral("Oklahoma Gravity"));
    copy_tree(QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity"), project);
    const QString script = QDir(project).filePath(QStringLiteral("gravity_map.bat"));
    QVERIFY(read_bytes(script).contains(OLD_TITLE.toUtf8()));

    std::unique_ptr<Mapstead> window;
    // Whatever the outcome, the window closes only once its child processes
    // have ended.
    const auto settle = qScopeGuard([&window] {
        if (window && !QTest::qWaitFor([&window] { return idle(*window); }, 60000))
            qWarning("child processes still running");
    });
    window = std::make_unique<Mapstead>(project);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The sample has no project file: its script opens, its syntax selects
    // GMT 6, and the shipped PDF is the first preview.
    QCOMPARE(window->map_script_path(), QDir(project).absoluteFilePath(QStringLiteral("gravity_map.bat")));
    QTRY_VERIFY_WITH_TIMEOUT(window->runtime().available, 30000);  // found off the user-interface thread
    QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::modern);
    QTRY_VERIFY_WITH_TIMEOUT(!window->preview_image().isNull() && idle(*window), 60000);
    const QByteArray shipped_preview = image_digest(window->preview_image());

    // Change the title in the editor as a user would, then Ctrl+S.
    // The title is the text piped into pstext (the header comment names it too).
    const QString text = window->widgets().live_editor->toPlainText();
    const QString title_line = QStringLiteral("echo -98.5 37.42 ");
    QVERIFY(text.contains(title_line + OLD_TITLE));
    const qsizetype at = text.indexOf(title_line) + title_line.size();
    QVERIFY(at >= 0);
    QTextCursor cursor = window->widgets().live_editor->textCursor();
    cursor.setPosition(static_cast<int>(at));
    cursor.setPosition(static_cast<int>(at + OLD_TITLE.size()), QTextCursor::KeepAnchor);
    window->widgets().live_editor->setTextCursor(cursor);
    window->widgets().live_editor->setFocus();
    QTest::keyClicks(window->widgets().live_editor, NEW_TITLE);
    QCOMPARE(window->widgets().script_status->text(),
             QStringLiteral("Unsaved changes · Save to update the map"));
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+S")));

    const QByteArray on_disk = read_bytes(script);
    QVERIFY(on_disk.contains((title_line + NEW_TITLE).toUtf8()));
    QVERIFY(!on_disk.contains((title_line + OLD_TITLE).toUtf8()));

    QTRY_VERIFY_WITH_TIMEOUT(
        window->widgets().script_status->text().startsWith(QStringLiteral("Saved · Map updated at ")) &&
            idle(*window),
        180000);
    QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Map updated"));
    const QString pdf = QDir(project).filePath(QStringLiteral("grav.pdf"));
    QCOMPARE(window->shown_output(), std::optional<QString>(pdf));
    QVERIFY(read_bytes(QDir(project).filePath(QStringLiteral("grav.ps"))).contains(NEW_TITLE.toUtf8()));
    // The preview shows the new render, not the shipped map.
    const QString png = QDir(project).filePath(QStringLiteral(".preview/grav.png"));
    QVERIFY(QFileInfo(png).lastModified() >= QFileInfo(pdf).lastModified());
    QTRY_VERIFY_WITH_TIMEOUT(image_digest(window->preview_image()) != shipped_preview, 30000);
    QCOMPARE(image_digest(window->preview_image()), image_digest(QPixmap(png)));

    const std::vector<mapstead::ordered_json> workflow = window->workflow_steps();
    const std::vector<mapstead::ordered_json> history = window->history_records();
    const QString saved_text = window->widgets().live_editor->toPlainText();
    QVERIFY(!workflow.empty());
    QCOMPARE(history.size(), workflow.size());
    QTRY_VERIFY_WITH_TIMEOUT(idle(*window), 60000);
    window.reset();

    // A restart brings everything back.
    window = std::make_unique<Mapstead>(project);
    window->show();
    QCOMPARE(window->widgets().live_editor->toPlainText(), saved_text);
    QCOMPARE(window->saved_script_text(), saved_text);
    QCOMPARE(window->widgets().script_status->text(), QStringLiteral("Saved · gravity_map.bat"));
    QCOMPARE(window->workflow_steps(), workflow);
    QCOMPARE(window->history_records(), history);
    QCOMPARE(window->restored_shown_output(), std::optional<QString>(pdf));
    QCOMPARE(window->runtime_family(), mapstead::RuntimeFamily::modern);
    QTRY_VERIFY_WITH_TIMEOUT(window->shown_output() == std::optional<QString>(pdf) &&
                                 !window->preview_image().isNull() && idle(*window),
                             60000);
    QCOMPARE(image_digest(window->preview_image()), image_digest(QPixmap(png)));
}

QTEST_MAIN(LiveSaveTest)
#include "test_live_save.moc"
