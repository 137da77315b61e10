// The run pipeline on its own, without a window: a fake GMT 4 runtime
// (tests/fixtures/run_pipeline) runs the steps in a temporary project, and
// the tests read what the pipeline reports by its signals and writes into
// the run log. Waits are signal waits through QTRY_*, never sleeps.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app/run_log.hpp"
#include "app/run_pipeline.hpp"
#include "test_files.hpp"
#include "test_steps.hpp"

using mapstead::CommandSpec;
using mapstead::Engine;
using mapstead::RunLog;
using mapstead::RunPipeline;
using mapstead::RunRequest;
using mapstead::StepReport;
using mapstead::testing::read_bytes;
using mapstead::testing::step;
using mapstead::testing::write_bytes;

// Registers StepReport with Qt's meta-type system so it can be stored in a QVariant.
Q_DECLARE_METATYPE(mapstead::StepReport)

namespace {

// Folder of the fake GMT 4 programs. initTestCase discovers it once for every test.
const QString FAKE_BIN = QStringLiteral(MAPSTEAD_FIXTURES "/run_pipeline/gmt4/bin");

// Every report of one pipeline, in the order it came.
struct Reports {
    std::vector<QString> events;
    std::vector<StepReport> finished;
    QStringList unfinished;
    QString refusal;
    QString start_failure;

    // The run pipeline serves as the context of every connection, so the handlers are disconnected
    // once the pipeline is destroyed. Each event appends a short string, so a test can compare the
    // whole order of signals with one list.
    void listen(RunPipeline& run) {
        QObject::connect(&run, &RunPipeline::running_changed, &run, [this](bool running) {
            events.push_back(running ? QStringLiteral("running") : QStringLiteral("idle"));
        });
        QObject::connect(&run, &RunPipeline::step_started, &run,
                         [this](const CommandSpec& started, const mapstead::RunProgress& progress) {
                             events.push_back(QStringLiteral("start %1 %2/%3")
                                                  .arg(QString::fromStdString(started.module))
                                                  .arg(progress.step)
                                                  .arg(progress.total));
                         });
        QObject::connect(&run, &RunPipeline::step_finished, &run, [this](const StepReport& report) {
            events.push_back(
                QStringLiteral("end %1 %2").arg(QString::fromStdString(report.step.module)).arg(report.code));
            finished.push_back(report);
        });
        // cut_short tells whether a step's process was being killed. files are the outputs that
        // step left unfinished.
        QObject::connect(&run, &RunPipeline::stopped, &run, [this](bool cut_short, const QStringList& files) {
            events.push_back(cut_short ? QStringLiteral("stopped during a step")
                                       : QStringLiteral("stopped between steps"));
            unfinished = files;
        });
        QObject::connect(&run, &RunPipeline::step_refused, &run, [this](const QString& reason) {
            events.push_back(QStringLiteral("refused"));
            refusal = reason;
        });
        QObject::connect(&run, &RunPipeline::start_failed, &run, [this](const QString& reason) {
            events.push_back(QStringLiteral("could not start"));
            start_failure = reason;
        });
    }
};

}  // namespace

// Each test gets a new project folder, log view, log and pipeline. cleanup destroys the pipeline
// first, so no handler holding reports outlives the test.
class RunPipelineObjectTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    QString project;
    QString fake_log;
    Engine engine;
    // The log writes into this view, and log_text reads it back.
    std::unique_ptr<QPlainTextEdit> log_view;
    std::unique_ptr<RunLog> log;
    std::unique_ptr<RunPipeline> run;
    Reports reports;

    // Every request uses the discovered fake engine and this test's project folder.
    RunRequest request(std::vector<CommandSpec> steps) const {
        RunRequest made;
        made.steps = std::move(steps);
        made.engine = engine;
        made.project_dir = project;
        return made;
    }

    // The modules the fake GMT ran, in order.
    QStringList ran() const {
        QStringList modules;
        for (const QString& line : QString::fromUtf8(read_bytes(fake_log)).split(u'\n', Qt::SkipEmptyParts)) {
            // Keeps only the first word of each fake call, which is the module name.
            modules << line.section(u' ', 0, 0);
        }
        return modules;
    }

    QString log_text() const { return log_view->toPlainText(); }

private slots:
    void initTestCase() {
        engine = Engine::discover(FAKE_BIN);
        QVERIFY2(engine.available, qPrintable(engine.reason));
    }

    // reports is cleared before listen, so events from an earlier test do not carry over into this
    // one.
    void init() {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        project = root->filePath(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(project));
        fake_log = root->filePath(QStringLiteral("fake.log"));
        qputenv("MAPSTEAD_FAKE_LOG", fake_log.toUtf8());
        log_view = std::make_unique<QPlainTextEdit>();
        log = std::make_unique<RunLog>();
        log->attach(log_view.get());
        run = std::make_unique<RunPipeline>(*log);
        reports = {};
        reports.listen(*run);
    }

    void cleanup() {
        run.reset();
        qunsetenv("MAPSTEAD_FAKE_LOG");
    }

    void steps_run_in_order_and_the_last_map_is_reported() {
        run->start(request({step("psbasemap", {"-R0/1/0/1", "-JX4", "-B1", "-K"}, "map.ps"),
                            step("psxy", {"-R0/1/0/1", "-JX4", "-O"}, "map.ps", true)}));
        QVERIFY(run->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!run->busy(), 20000);

        QCOMPARE(ran(), (QStringList{QStringLiteral("psbasemap"), QStringLiteral("psxy")}));
        // running_changed fires twice before each step starts and fires "idle" once at the very
        // end, so the pipeline never reports idle during the pause between steps.
        QCOMPARE(reports.events,
                 (std::vector<QString>{"running", "running", "start psbasemap 1/2", "end psbasemap 0",
                                       "running", "running", "start psxy 2/2", "end psxy 0", "idle"}));
        QCOMPARE(reports.finished.size(), 2U);
        // The first report still has steps remaining, so its run is not over.
        QVERIFY(reports.finished[0].remaining && !reports.finished[0].run_over());
        QVERIFY(!reports.finished[0].map);  // only the last step looks for the map
        QVERIFY(reports.finished[1].run_over());
        QCOMPARE(reports.finished[1].map, QDir(project).filePath(QStringLiteral("map.ps")));
        QVERIFY(read_bytes(QDir(project).filePath(QStringLiteral("map.ps"))).startsWith("%!PS"));
        QVERIFY2(log_text().contains(QStringLiteral("Process exited with code 0.")), qPrintable(log_text()));
        QVERIFY2(log_text().contains(QStringLiteral("Result: updated · 2 steps ran")),
                 qPrintable(log_text()));
    }

    void a_failing_step_ends_the_run_and_later_steps_never_start() {
        run->start(request({step("psbasemap", {"-R0/1/0/1", "-JX4", "-K"}, "map.ps"),
                            step("psxy", {"--fake=fail", "-O"}, "map.ps", true),
                            step("pstext", {"-R0/1/0/1", "-JX4", "-O"}, "map.ps", true)}));
        QTRY_VERIFY_WITH_TIMEOUT(!run->busy(), 20000);

        QCOMPARE(ran(), (QStringList{QStringLiteral("psbasemap"), QStringLiteral("psxy")}));
        QCOMPARE(reports.finished.size(), 2U);
        const StepReport& failed = reports.finished.back();
        QCOMPARE(failed.code, 3);
        QVERIFY(!failed.succeeded && failed.run_over() && !failed.map);
        // After a failure the queue is empty: pstext never reached the fake.
        QCOMPARE(run->steps_waiting(), 0U);
        QVERIFY(log_text().contains(QStringLiteral("fake psxy failed")));
        QCOMPARE(reports.events.back(), QStringLiteral("idle"));
    }

    void stop_during_a_step_names_what_it_left_unfinished() {
        // --fake=write-wait writes part of half.ps and then waits. The test waits until the file
        // is non-empty, so the stop leaves a partly written output.
        run->start(
            request({step("psxy", {"--fake=write-wait"}, "half.ps"), step("pstext", {"-O"}, "more.ps")}));
        QTRY_VERIFY_WITH_TIMEOUT(run->process() && run->process()->state() == QProcess::Running, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(QDir(project).filePath(QStringLiteral("half.ps"))).size() > 0,
                                 20000);

        // Returns true because a process is being killed. The step's end report comes later, when
        // the process exits.
        QVERIFY(run->stop());  // a process is being killed: its end comes later
        QTRY_VERIFY_WITH_TIMEOUT(!run->busy(), 20000);

        QCOMPARE(ran(), QStringList{QStringLiteral("psxy")});
        // Only half.ps is listed as unfinished. more.ps belongs to a step that never started.
        QCOMPARE(reports.unfinished, QStringList{QDir(project).filePath(QStringLiteral("half.ps"))});
        QCOMPARE(reports.finished.size(), 1U);
        QVERIFY(reports.finished[0].stopped && reports.finished[0].run_over() && !reports.finished[0].map);
        // The stop is reported before the step's end, and the run then ends.
        const auto stop = std::find(reports.events.begin(), reports.events.end(), "stopped during a step");
        QVERIFY(stop != reports.events.end());
        QVERIFY(stop + 1 != reports.events.end() && (stop + 1)->startsWith(QStringLiteral("end psxy")));
        QVERIFY2(log_text().contains(QStringLiteral("half.ps")), qPrintable(log_text()));
        QVERIFY2(log_text().contains(QStringLiteral("Result: stopped at step 1 of 2")),
                 qPrintable(log_text()));
    }

    void stop_between_steps_starts_nothing_more() {
        run->start(request({step("psbasemap", {"-R0/1/0/1", "-JX4", "-K"}, "map.ps"),
                            step("psxy", {"-O"}, "map.ps", true)}));
        // After the first report, the pipeline is busy but in the pause between steps, with no
        // process running.
        QTRY_VERIFY_WITH_TIMEOUT(reports.finished.size() == 1, 20000);
        QVERIFY(run->busy() && !run->step_running());

        // Returns false because nothing had to be killed. The pipeline goes idle at once and
        // reports a stop between steps.
        QVERIFY(!run->stop());
        QVERIFY(!run->busy());
        QCOMPARE(reports.events.back(), QStringLiteral("stopped between steps"));
        QVERIFY(reports.unfinished.isEmpty());
        // The pause timer fires into an empty queue.
        QTest::qWait(RunPipeline::STEP_PAUSE_MS * 3);
        QCOMPARE(ran(), QStringList{QStringLiteral("psbasemap")});
        QVERIFY2(log_text().contains(QStringLiteral("Result: stopped after step 1 of 2")),
                 qPrintable(log_text()));
    }

    void replacing_a_file_the_user_did_not_approve_is_asked_first() {
        const QString existing = QDir(project).filePath(QStringLiteral("table.txt"));
        write_bytes(existing, "kept\n");
        QStringList asked;
        // The three cases, in order: not approved and declined, not approved and accepted, and
        // approved in the request, which never asks.
        struct Case {
            const char* name;
            bool approved;
            bool answer;
            bool replaced;
        } cases[] = {
            {"declined", false, false, false},
            {"accepted", false, true, true},
            {"approved before the run", true, false, true},
        };
        for (const Case& c : cases) {
            write_bytes(existing, "kept\n");
            asked.clear();
            // The question is asked only when the existing output is not in approved_outputs. It
            // gets the project path as given, not the resolved one.
            run->confirm_replace = [&asked, &c](const QString& path) {
                asked << path;
                return c.answer;
            };
            RunRequest made = request({step("grdinfo", {"--fake=text"}, "table.txt")});
            if (c.approved) made.approved_outputs.insert(QFileInfo(existing).canonicalFilePath());
            run->start(made);
            QTRY_VERIFY_WITH_TIMEOUT(!run->busy(), 20000);
            QCOMPARE(asked, c.approved ? QStringList() : QStringList{existing});
            // The file's contents change only when the run replaced it.
            QCOMPARE(read_bytes(existing) != "kept\n", c.replaced);
            // A declined replacement cancels step 1 of 1. The view is cleared after each case, so
            // each case's count covers only its own run.
            QCOMPARE(log_text().count(QStringLiteral("Result: cancelled at step 1 of 1")),
                     c.replaced ? 0 : 1);
            log_view->clear();
        }
    }

    void a_step_refused_or_unable_to_start_ends_the_run_with_its_reason() {
        CommandSpec missing_input = step("psxy", {"-R0/1/0/1"}, "map.ps");
        missing_input.stdin_path = "gone.txt";
        // A missing stdin_path is refused inside start itself, so the pipeline is idle by the next
        // line and no process was made.
        run->start(request({missing_input}));
        QVERIFY(!run->busy());
        QCOMPARE(reports.refusal, QStringLiteral("The standard input file does not exist."));
        QVERIFY2(log_text().contains(QStringLiteral("Result: failed at step 1 of 1")),
                 qPrintable(log_text()));

        // The grdtrend process fails to start, so start_failed is the last event and no
        // step_finished is ever sent.
        run->start(request({step("grdtrend", {"in.grd"})}));
        QTRY_VERIFY_WITH_TIMEOUT(!run->busy(), 20000);
        QVERIFY(!reports.start_failure.isEmpty());
        QCOMPARE(reports.events.back(), QStringLiteral("could not start"));
        QVERIFY(reports.finished.empty());
    }

    void standard_output_is_kept_up_to_its_cap() {
        run->start(request({step("grdinfo", {"--fake=big"})}));
        QTRY_VERIFY_WITH_TIMEOUT(!run->busy(), 20000);
        // The pipeline keeps exactly STDOUT_CAP characters of the fake's big output and drops the
        // rest. The step still succeeds, and it has no map.
        QCOMPARE(run->step_output().size(), RunPipeline::STDOUT_CAP);
        QVERIFY(reports.finished.at(0).succeeded && !reports.finished.at(0).map);
    }
};

QTEST_MAIN(RunPipelineObjectTest)
#include "test_run_pipeline_object.moc"
