// End to end with the real GMT 6 and Ghostscript: on the sample project a
// user types "smooth" in the map tools search, chooses "Smooth map", reads
// what it will do, saves, and sees the smoothed map drawn.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "../app/test_files.hpp"
#include "app/mapstead.hpp"
#include "app/tool_tree.hpp"

using mapstead::Mapstead;
using mapstead::testing::image_digest;
using mapstead::testing::read_bytes;

namespace {

// Idle needs the run pipeline not busy and any preview render process stopped. It takes a
// non-const window.
bool idle(Mapstead& window) {
    const bool render_idle =
        !window.preview_render_process() || window.preview_render_process()->state() == QProcess::NotRunning;
    return !window.run_pipeline().busy() && render_idle;
}

}  // namespace

class SmoothMapTest : public QObject {
    Q_OBJECT

private slots:
    void smooth_map_is_found_staged_saved_and_drawn();
};

void SmoothMapTest::smooth_map_is_found_staged_saved_and_drawn() {
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    qputenv("GMT_MAPSTEAD_DATA", data.toUtf8());
    // Only files directly in the sample folder are copied, since the iterator has no
    // Subdirectories flag, so subfolders of the sample are left out.
    const QString sample = QStringLiteral(MAPSTEAD_RESOURCES "/demo_projects/Oklahoma Gravity");
    const QString project = root.filePath(QStringLiteral("Oklahoma Gravity"));
    QDir().mkpath(project);
    QDirIterator it(sample, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString source = it.next();
        QVERIFY(QFile::copy(source, QDir(project).filePath(QFileInfo(source).fileName())));
    }
    const QString script = QDir(project).filePath(QStringLiteral("gravity_map.bat"));
    // The original bytes are kept to prove that staging a tool does not write the script, and that
    // saving does.
    const QByteArray original = read_bytes(script);

    std::unique_ptr<Mapstead> window;
    // The guard is declared after window, so it runs first on any exit, including an early return
    // from a failed check. It waits up to 60 seconds for child processes before the window is
    // destroyed.
    const auto settle = qScopeGuard([&window] {
        if (window && !QTest::qWaitFor([&window] { return idle(*window); }, 60000))
            qWarning("child processes still running");
    });
    window = std::make_unique<Mapstead>(project);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The preview of the unchanged sample is hashed once the window is idle, as the baseline for
    // the final comparison.
    QTRY_VERIFY_WITH_TIMEOUT(!window->preview_image().isNull() && idle(*window), 60000);
    const QByteArray shipped_preview = image_digest(window->preview_image());

    // Find it by typing, choose it by clicking.
    QTest::keyClicks(window->widgets().search, QStringLiteral("smooth"));
    // Walks every visible row under every visible category. A hidden category hides its rows, so
    // they are skipped too. A second visible match fails the test.
    QTreeWidgetItem* found = nullptr;
    for (int c = 0; c < window->widgets().tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = window->widgets().tree->topLevelItem(c);
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem* row = category->child(r);
            if (category->isHidden() || row->isHidden()) continue;
            QVERIFY2(found == nullptr, "one row matches");
            found = row;
        }
    }
    QVERIFY(found);
    QCOMPARE(found->text(0), QStringLiteral("Smooth map"));
    // The click lands at the centre of the row's rectangle, given in viewport coordinates, just as
    // a user's click would.
    QTest::mouseClick(window->widgets().tree->viewport(), Qt::LeftButton, {},
                      window->widgets().tree->visualItemRect(found).center());

    QVERIFY(window->widgets().tool_banner->isVisible());
    QCOMPARE(window->widgets().tool_banner_title->text(), QStringLiteral("Smooth map"));
    QCOMPARE(window->widgets().tool_banner_note->text(),
             QStringLiteral("20 km Gaussian filter. Save to apply."));
    // Choosing the tool only stages it: the file on disk is still byte for byte the original.
    QCOMPARE(read_bytes(script), original);
    // The planned arguments are scanned for "-G" and keep the text after it from the last one
    // found. For example, "-Gsmooth.grd" gives "smooth.grd".
    const std::vector<std::string> planned = window->spec().args;
    std::string smoothed;
    for (const std::string& arg : planned)
        if (arg.starts_with("-G")) smoothed = arg.substr(2);
    QVERIFY(!smoothed.empty());

    // Save: the planned text is written and GMT draws it.
    QTest::mouseClick(window->widgets().save_script_button, Qt::LeftButton);
    // Saving clears the staged tool and hides its banner.
    QVERIFY(!window->staged_tool());
    QVERIFY(window->widgets().tool_banner->isHidden());
    const QByteArray saved = read_bytes(script);
    QVERIFY(saved != original);
    // The saved script must filter ok.grd into the smoothed grid, and grdimage must then draw from
    // that grid.
    QVERIFY2(saved.contains(("gmt grdfilter ok.grd -G" + smoothed).c_str()), saved.constData());
    QVERIFY2(saved.contains(("gmt grdimage " + smoothed).c_str()), saved.constData());
    // The editor holds the saved text without carriage returns, so the two are compared with the
    // \r characters removed.
    QCOMPARE(QString::fromUtf8(saved).remove(QLatin1Char('\r')),
             window->widgets().live_editor->toPlainText());
    QVERIFY(window->widgets().log->toPlainText().contains(QStringLiteral("grdfilter")));

    // GMT and the preview render can take up to 180 seconds. Success is the save status together
    // with an idle window.
    QTRY_VERIFY_WITH_TIMEOUT(
        window->widgets().script_status->text().startsWith(QStringLiteral("Saved · Map updated at ")) &&
            idle(*window),
        180000);
    QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Map updated"));
    // The smoothed grid path is relative to the project folder, and the file must not be empty.
    QVERIFY(QFileInfo(QDir(project).filePath(QString::fromStdString(smoothed))).size() > 0);
    bool filtered = false;
    // Every grdfilter record in the history must have exit code 0, and there must be at least one.
    for (const mapstead::ordered_json& record : window->history_records()) {
        if (record["command"]["module"] == "grdfilter") {
            filtered = true;
            QCOMPARE(record["code"].get<int>(), 0);
        }
    }
    QVERIFY(filtered);
    // The new preview must hash differently from the baseline taken before the save.
    QTRY_VERIFY_WITH_TIMEOUT(image_digest(window->preview_image()) != shipped_preview, 30000);
}

QTEST_MAIN(SmoothMapTest)
#include "test_smooth_map.moc"
