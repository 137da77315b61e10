// The run log's texts and its handling of GMT's output, on a plain log view
// without the window: headers, results, progress, and characters that arrive
// split across two reads.
#include <QDateTime>
#include <QPlainTextEdit>
#include <QTest>

#include "app/run_log.hpp"

using mapstead::RunLog;
using mapstead::RunOrigin;
using mapstead::RunOutcome;
using mapstead::RunProgress;
namespace text = mapstead::run_log_text;

// Tests the run log on a bare QPlainTextEdit, with no window.
class RunLogTest : public QObject {
    Q_OBJECT

private slots:
    void header_names_time_origin_and_steps_data() {
        // Enumerators are passed as int columns and cast back in the test slot.
        QTest::addColumn<int>("origin");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("expected");
        QTest::newRow("save") << int(RunOrigin::save) << 16
                              << "=== Run started 2026-12-15 09:05:07 · Save & update map · 16 steps ===";
        QTest::newRow("workflow") << int(RunOrigin::workflow) << 2
                                  << "=== Run started 2026-12-15 09:05:07 · Run workflow · 2 steps ===";
        // With one step the header says "1 step", without the plural s.
        QTest::newRow("single command, one step")
            << int(RunOrigin::single_command) << 1
            << "=== Run started 2026-12-15 09:05:07 · Run command · 1 step ===";
    }
    void header_names_time_origin_and_steps() {
        QFETCH(int, origin);
        QFETCH(int, total);
        QFETCH(QString, expected);
        // A fixed time keeps the header text exact.
        const QDateTime when(QDate(2026, 12, 15), QTime(9, 5, 7));
        QCOMPARE(text::header(when, RunOrigin(origin), total), expected);
    }

    void results_say_how_the_run_ended_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("mid_step");
        QTest::addColumn<QString>("expected");
        // Updated and completed runs report how many steps ran. The other outcomes name the step,
        // its total and its module.
        QTest::newRow("updated") << int(RunOutcome::updated) << false
                                 << "=== Result: updated · 16 steps ran ===";
        QTest::newRow("completed") << int(RunOutcome::completed) << false
                                   << "=== Result: completed, no new map · 16 steps ran ===";
        QTest::newRow("failed") << int(RunOutcome::failed) << true
                                << "=== Result: failed at step 5 of 16 · grdcontour ===";
        // For a stopped run, mid_step picks "stopped at" inside a step and "stopped after" between
        // steps.
        QTest::newRow("stopped in a step")
            << int(RunOutcome::stopped) << true << "=== Result: stopped at step 5 of 16 · grdcontour ===";
        QTest::newRow("stopped between steps")
            << int(RunOutcome::stopped) << false << "=== Result: stopped after step 5 of 16 · grdcontour ===";
        QTest::newRow("cancelled") << int(RunOutcome::cancelled) << true
                                   << "=== Result: cancelled at step 5 of 16 · grdcontour ===";
    }
    void results_say_how_the_run_ended() {
        QFETCH(int, outcome);
        QFETCH(bool, mid_step);
        QFETCH(QString, expected);
        // Progress at step 5 of 16, running grdcontour.
        const RunProgress progress{5, 16, QStringLiteral("grdcontour"), mid_step};
        QCOMPARE(text::result(RunOutcome(outcome), progress), expected);
    }

    void progress_while_steps_run_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("expected");
        // Live runs show the step and module only when there is more than one step. Other runs
        // name the given workflow, "Contours", and leave out the module.
        QTest::newRow("live, many steps")
            << true << 5 << 16 << "Updating your map · Step 5 of 16 · grdcontour";
        QTest::newRow("live, one step") << true << 1 << 1 << "Updating your map…";
        QTest::newRow("workflow, many steps") << false << 2 << 3 << "Running Contours · Step 2 of 3";
        QTest::newRow("single command") << false << 1 << 1 << "Running Contours…";
    }
    void progress_while_steps_run() {
        QFETCH(bool, live);
        QFETCH(int, step);
        QFETCH(int, total);
        QFETCH(QString, expected);
        const RunProgress progress{step, total, QStringLiteral("grdcontour"), true};
        QCOMPARE(text::running_status(live, progress, QStringLiteral("Contours")), expected);
        // step_progress does not depend on the row's data.
        QCOMPARE(text::step_progress({5, 16, QStringLiteral("grdcontour"), true}),
                 QStringLiteral("Step 5 of 16 · grdcontour"));
    }

    void output_starts_on_its_own_line_and_keeps_split_characters_whole() {
        QPlainTextEdit view;
        RunLog log;
        log.attach(&view);
        // Calls go in this order: attach, begin_run, begin_step, then output.
        log.begin_run(RunOrigin::save, 1, QDateTime::currentDateTime());
        log.begin_step(QStringLiteral("psxy"));
        log.paragraph(QStringLiteral("[12:00:00] psxy -Q"));
        log.line(QStringLiteral("Working folder: /p"));
        // "Größe" with the two bytes of "ö" in separate reads, then a
        // message continued across reads without a line break.
        const QByteArray bytes =
            "psxy: Gr\xC3\xB6\xC3\x9F"
            "e ";
        // Nine bytes are "psxy: Gr" plus the first byte of the two-byte character, so the split
        // falls inside that character.
        log.output(bytes.left(9));
        log.output(bytes.mid(9));
        // Without a line break, the error text continues on the same line as the earlier output.
        log.output("[ERROR]: Unrecognized option -Q");
        log.end_step();
        log.paragraph(QStringLiteral("Process exited with code 4."));
        log.end_run(RunOutcome::failed);
        // The second end_run adds nothing, so the log ends with a single result line.
        log.end_run(RunOutcome::failed);  // once per run
        const QStringList lines = view.toPlainText().split(QLatin1Char('\n'));
        // mid(1) skips the header, which holds the current time. A blank line follows it.
        QCOMPARE(lines.mid(1), (QStringList{QString(), QStringLiteral("[12:00:00] psxy -Q"),
                                            QStringLiteral("Working folder: /p"),
                                            QStringLiteral("psxy: Größe [ERROR]: Unrecognized option -Q"),
                                            QString(), QStringLiteral("Process exited with code 4."),
                                            QStringLiteral("=== Result: failed at step 1 of 1 · psxy ===")}));
        QVERIFY(lines.first().startsWith(QStringLiteral("=== Run started ")));
    }

    void a_character_cut_off_at_the_end_of_a_step_is_marked_and_not_carried_over() {
        QPlainTextEdit view;
        RunLog log;
        log.attach(&view);
        log.begin_run(RunOrigin::workflow, 2, QDateTime::currentDateTime());
        log.begin_step(QStringLiteral("psxy"));
        // The step ends in the middle of a two-byte character.
        log.output("cut \xC3");
        log.end_step();
        log.begin_step(QStringLiteral("pstext"));
        log.output("\xB6k\n");
        log.end_step();
        const QStringList lines = view.toPlainText().split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("cut ") + QChar(QChar::ReplacementCharacter)),
                 qPrintable(lines.join('\n')));
        // The next step's stray byte is its own invalid byte, not the
        // completion of the previous step's character.
        QVERIFY2(lines.contains(QString(QChar(QChar::ReplacementCharacter)) + QStringLiteral("k")),
                 qPrintable(lines.join('\n')));
    }

    // Output that ends in a line break gets exactly one blank line before the next paragraph, not
    // two.
    void output_ending_with_a_line_break_gets_one_blank_line_before_the_next() {
        QPlainTextEdit view;
        RunLog log;
        log.attach(&view);
        log.begin_run(RunOrigin::save, 1, QDateTime::currentDateTime());
        log.begin_step(QStringLiteral("psxy"));
        log.line(QStringLiteral("Working folder: /p"));
        log.output("warning\n");
        log.end_step();
        log.paragraph(QStringLiteral("Process exited with code 0."));
        QVERIFY(view.toPlainText().endsWith(
            QStringLiteral("Working folder: /p\nwarning\n\nProcess exited with code 0.")));
    }

    void stop_is_logged_with_its_step() {
        QPlainTextEdit view;
        RunLog log;
        log.attach(&view);
        // Without a run, request_stop writes nothing and leaves stopping false.
        log.request_stop();  // no run: nothing to say
        QVERIFY(view.toPlainText().isEmpty());
        QVERIFY(!log.stopping());
        log.begin_run(RunOrigin::save, 3, QDateTime::currentDateTime());
        log.begin_step(QStringLiteral("grdimage"));
        log.request_stop();
        // Stopping stays set until end_run, which clears it.
        QVERIFY(log.stopping());
        log.end_step();
        log.end_run(RunOutcome::stopped);
        QVERIFY(!log.stopping());
        QVERIFY(view.toPlainText().endsWith(QStringLiteral(
            "Stop requested · step 1 of 3 · grdimage\n=== Result: stopped at step 1 of 3 · grdimage ===")));
    }

    void the_view_keeps_its_line_limit() {
        QPlainTextEdit view;
        // The view keeps at most 3000 blocks. The log writes 5000 lines and the oldest are
        // dropped.
        view.setMaximumBlockCount(3000);
        RunLog log;
        log.attach(&view);
        log.begin_run(RunOrigin::save, 1, QDateTime::currentDateTime());
        log.begin_step(QStringLiteral("grdinfo"));
        QByteArray many;
        for (int i = 0; i < 5000; ++i) many += "line " + QByteArray::number(i) + "\n";
        log.output(many);
        log.end_step();
        QCOMPARE(view.document()->blockCount(), 3000);
        // The newest line survives, with its trailing line break.
        QVERIFY(view.toPlainText().endsWith(QStringLiteral("line 4999\n")));
    }
};

// Creates the application and runs each slot of the test class.
QTEST_MAIN(RunLogTest)
#include "test_run_log.moc"
