// Runtime discovery runs off the user-interface thread: the real window keeps
// its timers firing while a slow GMT probe answers, says that discovery is
// under way, and a run asked for meanwhile waits for it and then starts.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "editor_support.hpp"
#include "system/engine_discovery.hpp"

using namespace editor_test;
using mapstead::Engine;
using mapstead::EngineDiscovery;

namespace {

// A pretend GMT 6 whose every call takes five seconds.
QString slow_gmt(const QTemporaryDir& root) {
    const QString bin = root.filePath(QStringLiteral("slow/bin"));
    QDir().mkpath(bin);
    QFile program(QDir(bin).filePath(QStringLiteral("gmt")));
    if (!program.open(QIODevice::WriteOnly)) return {};
    program.write("#!/bin/sh\nsleep 5\necho 6.4.0\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return bin;
}

}  // namespace

class EngineDiscoveryTest : public QObject {
    Q_OBJECT

private slots:
    void window_stays_responsive_while_a_slow_probe_runs();
    void hanging_probe_is_ended_by_its_time_limit();
};

void EngineDiscoveryTest::window_stays_responsive_while_a_slow_probe_runs() {
    Sandbox sandbox;
    const QString bin = slow_gmt(sandbox.root);
    QVERIFY(!bin.isEmpty());
    sandbox.modern_settings({{"modern_bin_dir", bin.toStdString()}});

    QElapsedTimer clock;
    clock.start();
    auto window = std::make_unique<Mapstead>(sandbox.project(QStringLiteral("p")));
    window->show();
    // The window is up long before the probe could have answered.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(window->engine_search_under_way());
    QCOMPARE(window->widgets().engine_badge->text(), QStringLiteral("Finding GMT…"));

    // A timer of the window's thread keeps firing while the probe sleeps.
    int ticks = 0;
    qint64 longest_gap = 0;
    qint64 last = clock.elapsed();
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        const qint64 now = clock.elapsed();
        longest_gap = std::max(longest_gap, now - last);
        last = now;
        ++ticks;
    });
    timer.start();

    // A run asked for now waits for the runtime.
    set_editor_text(*window, QStringLiteral("gmt psbasemap -R0/1/0/1 -JX2c -B0 > a.ps\n"));
    window->save_live_script();
    QVERIFY(window->run_waiting());
    QCOMPARE(window->widgets().run_status->text(), QStringLiteral("Waiting for GMT to be found…"));

    QTRY_VERIFY_WITH_TIMEOUT(!window->engine_search_under_way(), 30000);
    timer.stop();
    QVERIFY2(ticks >= 40, qPrintable(QString::number(ticks)));
    QVERIFY2(longest_gap < 1500, qPrintable(QString::number(longest_gap)));
    QVERIFY(window->runtime().available);
    QCOMPARE(window->runtime().version, QStringLiteral("6.4.0"));
    QCOMPARE(window->widgets().engine_badge->text(), QStringLiteral("GMT 6.4.0"));

    // The waiting run started with the runtime found.
    QVERIFY(!window->run_waiting());
    QTRY_VERIFY_WITH_TIMEOUT(!window->history_records().empty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(process_idle(*window), 30000);
}

void EngineDiscoveryTest::hanging_probe_is_ended_by_its_time_limit() {
    mapstead::detail::DiscoveryContext context = mapstead::detail::system_context();
    context.environment.insert(QStringLiteral("PATH"), QString());
    context.modern_timeout_ms = 700;
    const QString hanging = QStringLiteral(MAPSTEAD_FIXTURES "/runtimes/gmt6_hanging/bin");
    EngineDiscovery discovery;
    QSignalSpy found(&discovery, &EngineDiscovery::found);
    QElapsedTimer clock;
    clock.start();
    discovery.start([hanging, context] { return mapstead::detail::discover_modern(hanging, context); });
    QVERIFY(discovery.busy());
    QVERIFY(clock.elapsed() < 500);  // start() does not wait for the probe
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 20000);
    QVERIFY(!discovery.busy());
    const Engine engine = found.front().front().value<Engine>();
    QVERIFY(!engine.available);
    QCOMPARE(engine.reason, QString::fromLatin1(mapstead::MODERN_UNAVAILABLE_REASON));
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));

    // A newer search supersedes an older one: only its result is reported.
    QSignalSpy newest(&discovery, &EngineDiscovery::found);
    discovery.start([hanging, context] { return mapstead::detail::discover_modern(hanging, context); });
    discovery.start([] { return Engine{QStringLiteral("/x"), QStringLiteral("6.9.9"), true, QString()}; });
    QTRY_COMPARE_WITH_TIMEOUT(newest.count(), 1, 20000);
    QCOMPARE(newest.front().front().value<Engine>().version, QStringLiteral("6.9.9"));
    QTest::qWait(1500);  // the older search ends and is dropped
    QCOMPARE(newest.count(), 1);
}

QTEST_MAIN(EngineDiscoveryTest)
#include "test_engine_discovery.moc"
