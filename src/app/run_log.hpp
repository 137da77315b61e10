#pragma once
// The run log as people read it: each run opens with one header line (when,
// what started it, how many steps) and closes with one result line (updated,
// failed at step N, stopped). Between them come the lines of each step and
// GMT's own messages, each message starting on a line of its own.
//
// The texts are plain functions so they can be checked without a window;
// RunLog applies them to the log view and keeps the little state a run's
// lines need: which step runs, whether a stop was asked for, and the decoder
// that keeps a character whole when GMT's output splits it across two reads.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringDecoder>

class QPlainTextEdit;

namespace mapstead {

// What started a run.
enum class RunOrigin { save, workflow, single_command };

// How a run ended.
enum class RunOutcome {
    updated,    // every step succeeded and a new map was shown
    completed,  // every step succeeded, but no new map came of it
    failed,     // a step failed, crashed or could not start
    stopped,    // the user pressed Stop
    cancelled,  // the user declined to replace an output
};

// Where a run stands: `step` counts from 1 (0 before the first step starts).
struct RunProgress {
    int step = 0;
    int total = 0;
    QString module;
    bool step_active = false;  // the step has started and not yet ended
};

namespace run_log_text {

// The button that started the run, as the user knows it.
QString origin_label(RunOrigin origin);
// "=== Run started 2026-12-15 14:02:33 · Save & update map · 16 steps ==="
QString header(const QDateTime& when, RunOrigin origin, int total);
// "Step 5 of 16 · grdcontour"
QString step_progress(const RunProgress& progress);
// The run status while a step runs. A run of one step keeps the plain
// "Updating your map…" / "Running {label}…"; longer runs say where they are.
QString running_status(bool live, const RunProgress& progress, const QString& label);
// "Stop requested · step 5 of 16 · grdcontour"
QString stop_requested(const RunProgress& progress);
// "=== Result: failed at step 5 of 16 · grdcontour ==="
QString result(RunOutcome outcome, const RunProgress& progress);
// The script status line after "Stop" ended a live run:
// "Saved; map not updated · Stopped at step 5 of 16 · grdcontour"
QString stopped_script_status(const RunProgress& progress);
// The note that a stopped step left a file half written.
QString unfinished_output(const QString& file_name, bool plot);

}  // namespace run_log_text

class RunLog {
public:
    // Lines go to `view`; nothing is written until a view is attached.
    void attach(QPlainTextEdit* view);

    // A run starts: its header line, and the step counter from zero.
    void begin_run(RunOrigin origin, int total, const QDateTime& now);
    // The next step starts; returns where the run now stands.
    const RunProgress& begin_step(const QString& module);
    // GMT's output as it arrives. The first text of a step starts on a line
    // of its own; the rest is inserted exactly as received.
    void output(const QByteArray& bytes);
    // The step has ended: a character cut off at the very end becomes a
    // replacement character, and the next line starts fresh.
    void end_step();
    // The user asked to stop: says which step, and remembers it for the result.
    void request_stop();
    // The run's result line, once per run; later calls write nothing.
    void end_run(RunOutcome outcome);
    // One line of its own.
    void line(const QString& text);
    // One line with one blank line before it, however the text above ended.
    void paragraph(const QString& text);

    bool in_run() const { return running_; }
    bool stopping() const { return stopping_; }
    RunOrigin origin() const { return origin_; }
    const RunProgress& progress() const { return progress_; }

private:
    // QStringDecoder keeps a cut-off sequence in its state; this tells
    // whether one is waiting for its remaining bytes.
    class StreamDecoder : public QStringDecoder {
    public:
        StreamDecoder() : QStringDecoder(QStringConverter::Utf8) {}
        bool holds_partial() const { return state.remainingChars != 0; }
    };

    QPlainTextEdit* view_ = nullptr;
    StreamDecoder decoder_;
    bool output_started_ = false;
    bool running_ = false;
    bool stopping_ = false;
    bool stopped_mid_step_ = false;
    RunOrigin origin_ = RunOrigin::save;
    RunProgress progress_;
};

}  // namespace mapstead
