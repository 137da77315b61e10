#pragma once
// One run of GMT steps at a time: the steps run one after another as GMT
// child processes in the project folder (text steps are written directly),
// with a short pause between them. The pipeline owns the process, the steps
// still to run, the step's standard output (capped) and error (into the run
// log), the stop, and the GMT session of a modern-mode run. It decides
// nothing about what the window shows: it reports each step and the run's
// end by signals, and asks through `confirm_replace` before a step replaces
// a file the user did not approve.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/run_log.hpp"
#include "core/command.hpp"
#include "system/engine.hpp"
#include "system/gmt_session.hpp"

namespace mapstead {

// (modification time in nanoseconds, size in bytes) of a file; a plot output
// whose signature did not change was not rewritten by the run.
struct OutputSignature {
    std::int64_t modified_ns = 0;
    std::int64_t size = 0;
    friend bool operator==(const OutputSignature&, const OutputSignature&) = default;
};

// What a run needs to start; the run keeps the runtime and folder it
// started with.
struct RunRequest {
    std::vector<CommandSpec> steps;
    bool live = false;  // started by saving the map script
    RunOrigin origin = RunOrigin::workflow;
    Engine engine;
    QString project_dir;
    // Resolved output paths the user agreed to replace before the run.
    QSet<QString> approved_outputs;
};

// One finished step, as the window records and shows it.
struct StepReport {
    CommandSpec step;  // as the script wrote it
    int code = 0;
    QProcess::ExitStatus status = QProcess::NormalExit;
    bool succeeded = false;
    bool stopped = false;    // the user stopped the run during this step
    bool remaining = false;  // more steps were waiting when it ended
    // The map the run produced, found when its last step succeeded.
    std::optional<QString> map;
    // Nothing more of this run will start after this step.
    bool run_over() const { return stopped || !succeeded || !remaining; }
};

class RunPipeline : public QObject {
    Q_OBJECT

public:
    explicit RunPipeline(RunLog& log, QObject* parent = nullptr);
    ~RunPipeline() override;

    // Asked before a step writes over `path` that exists and was not
    // approved (an appending step is never asked); false ends the run as
    // cancelled. Without it, nothing is replaced.
    std::function<bool(const QString& path)> confirm_replace;
    // The Ghostscript a converter step gets when it names none.
    std::function<std::optional<QString>()> ghostscript;

    // Starts a run; does nothing while one is under way.
    void start(RunRequest request);
    // Starts the next step, or ends a run that has none left.
    void start_next();
    // Ends the run: the steps still waiting are dropped and a running step
    // is killed. True when a step is being killed: its end is reported when
    // the process has finished.
    bool stop();
    // Nothing more starts, and nothing is reported: for a window that closes.
    void abandon();
    // Waits up to `ms` for a running step to finish (its end is reported
    // inside the wait).
    void wait_for_step(int ms);

    // A run is under way: a step is running or more are waiting.
    bool busy() const { return active_ || step_running(); }
    bool step_running() const;
    bool live() const { return live_; }
    std::size_t steps_waiting() const { return pending_.size(); }
    QProcess* process() const { return process_; }
    // The standard output of the last step, up to STDOUT_CAP bytes.
    const QByteArray& step_output() const { return stdout_bytes_; }
    const QSet<QString>& approved_outputs() const { return approved_outputs_; }
    // The last declared plot output that this run rewrote into a map.
    std::optional<QString> produced_map() const;

    // Standard output kept from one step; a module that prints a whole grid
    // cannot exhaust memory.
    static constexpr qsizetype STDOUT_CAP = 2'000'000;
    static constexpr int STEP_PAUSE_MS = 100;

signals:
    // The run started or ended, or a step started.
    void running_changed(bool running);
    // A GMT process starts for `step`; `label` names it for the user.
    void step_started(const CommandSpec& step, const RunProgress& progress);
    // A step was refused as it was about to start (a check or its files).
    void step_refused(const QString& reason);
    // GMT could not be started for the step.
    void start_failed(const QString& reason);
    // A step ended; the run's result line follows when report.run_over().
    void step_finished(const StepReport& report);
    // "Stop" ended the run; `unfinished` are the files the cut-short step
    // had begun to write (empty when it was stopped between steps).
    void stopped(bool cut_short, const QStringList& unfinished);

private:
    void read_stdout();
    void read_stderr();
    void process_error(QProcess::ProcessError error);
    void process_finished(int code, QProcess::ExitStatus status);
    void finish_step(int code, QProcess::ExitStatus status);
    // Ends the run with its result line; `running_changed(false)` first.
    void end_run(RunOutcome outcome);
    // Logs the files a cut-short step had begun to write and reports the stop.
    void report_stop(bool cut_short);
    QString absolute_path(const QString& value) const;

    RunLog& log_;
    RunRequest request_;
    std::vector<CommandSpec> pending_;
    bool active_ = false;
    bool live_ = false;
    QSet<QString> approved_outputs_;
    QPointer<QProcess> process_;
    std::optional<CommandSpec> active_step_;
    QByteArray stdout_bytes_;
    QStringList plot_paths_;
    std::map<QString, std::optional<OutputSignature>> plot_signatures_;
    // Signatures of the running step's declared outputs, taken as it
    // starts: what changed since was written by that step.
    std::map<QString, std::optional<OutputSignature>> step_signatures_;
    // A run whose script holds "gmt begin" shares one GMT session across its
    // steps; the session's folder goes when the run ends, however it ends.
    GmtSession session_;
};

// The signature of a file, or nothing when it cannot be examined.
std::optional<OutputSignature> output_signature(const QString& path);

}  // namespace mapstead
