/*
 * Formats the run log's lines as free functions and writes them to a plain text view through
 * RunLog, which tracks one run. A run is begin_run, then begin_step, output and end_step for each
 * step, then end_run once, with request_stop at any point. progress_ counts the steps, and
 * step_active marks whether one is open. GMT's bytes go through a UTF-8 decoder that is reset at
 * each step. With no view attached, writes do nothing, but the state still updates.
 */
#include "app/run_log.hpp"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace mapstead {

namespace run_log_text {

namespace {

// Singular only for exactly one: zero gives "0 steps".
QString steps(int count) {
    return count == 1 ? QStringLiteral("1 step") : QStringLiteral("%1 steps").arg(count);
}

// "step 5 of 16 · grdcontour", or without the module when it is unknown.
QString which_step(const RunProgress& progress) {
    // Lower-case, for use inside a sentence such as "failed at step 5 of 16". step_progress builds
    // the capitalised form.
    QString text = QStringLiteral("step %1 of %2").arg(progress.step).arg(progress.total);
    if (!progress.module.isEmpty()) text += QStringLiteral(" · ") + progress.module;
    return text;
}

QString framed(const QString& text) { return QStringLiteral("=== ") + text + QStringLiteral(" ==="); }

}  // namespace

QString origin_label(RunOrigin origin) {
    switch (origin) {
        case RunOrigin::save:
            return QStringLiteral("Save & update map");
        case RunOrigin::workflow:
            return QStringLiteral("Run workflow");
        case RunOrigin::single_command:
            return QStringLiteral("Run command");
    }
    // Reached only for a value outside the enumerators, and gives an empty label.
    return {};
}

QString header(const QDateTime& when, RunOrigin origin, int total) {
    return framed(QStringLiteral("Run started ") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                  QStringLiteral(" · ") + origin_label(origin) + QStringLiteral(" · ") + steps(total));
}

QString step_progress(const RunProgress& progress) {
    QString text = QStringLiteral("Step %1 of %2").arg(progress.step).arg(progress.total);
    if (!progress.module.isEmpty()) text += QStringLiteral(" · ") + progress.module;
    return text;
}

QString running_status(bool live, const RunProgress& progress, const QString& label) {
    // A total of one or less keeps the plain wording, so a single command never reads "Step 1 of
    // 1".
    if (progress.total <= 1) {
        return live ? QStringLiteral("Updating your map…")
                    : QStringLiteral("Running ") + label + QStringLiteral("…");
    }
    if (live) return QStringLiteral("Updating your map · ") + step_progress(progress);
    // Outside a live update the module is left out; only the label and the step count appear.
    return QStringLiteral("Running ") + label +
           QStringLiteral(" · Step %1 of %2").arg(progress.step).arg(progress.total);
}

QString stop_requested(const RunProgress& progress) {
    return QStringLiteral("Stop requested · ") + which_step(progress);
}

QString result(RunOutcome outcome, const RunProgress& progress) {
    QString text;
    switch (outcome) {
        case RunOutcome::updated:
            text = QStringLiteral("updated · ") + steps(progress.total) + QStringLiteral(" ran");
            break;
        case RunOutcome::completed:
            text =
                QStringLiteral("completed, no new map · ") + steps(progress.total) + QStringLiteral(" ran");
            break;
        case RunOutcome::failed:
            text = QStringLiteral("failed at ") + which_step(progress);
            break;
        case RunOutcome::stopped:
            // Stopped in the pause between two steps, nothing was cut short.
            text = progress.step_active || progress.step == 0
                       ? QStringLiteral("stopped at ") + which_step(progress)
                       : QStringLiteral("stopped after ") + which_step(progress);
            break;
        case RunOutcome::cancelled:
            text = QStringLiteral("cancelled at ") + which_step(progress);
            break;
    }
    return framed(QStringLiteral("Result: ") + text);
}

QString stopped_script_status(const RunProgress& progress) {
    return QStringLiteral("Saved; map not updated · Stopped at ") + which_step(progress);
}

QString unfinished_output(const QString& file_name, bool plot) {
    return file_name +
           (plot ? QStringLiteral(" was left unfinished by the stopped step; it is not shown as a map.")
                 : QStringLiteral(" was left unfinished by the stopped step."));
}

}  // namespace run_log_text

void RunLog::attach(QPlainTextEdit* view) { view_ = view; }

void RunLog::begin_run(RunOrigin origin, int total, const QDateTime& now) {
    running_ = true;
    stopping_ = false;
    stopped_mid_step_ = false;
    origin_ = origin;
    // Progress restarts at step 0, with no module and no active step.
    progress_ = RunProgress{0, total, {}, false};
    // A blank line keeps one run apart from the one before.
    paragraph(run_log_text::header(now, origin, total));
}

const RunProgress& RunLog::begin_step(const QString& module) {
    ++progress_.step;
    progress_.module = module;
    progress_.step_active = true;
    // The reset drops any partial character left by the previous step, so it cannot join this
    // step's first bytes.
    decoder_.resetState();
    output_started_ = false;
    return progress_;
}

void RunLog::output(const QByteArray& bytes) {
    QString text = decoder_.decode(bytes);
    // A read that ends mid-character can decode to nothing. Its bytes wait in the decoder for the
    // next read.
    if (text.isEmpty() || view_ == nullptr) return;
    if (!output_started_) {
        // The step's lines above end without a line break; GMT's message
        // must not be glued onto the working folder.
        if (!view_->document()->lastBlock().text().isEmpty()) text.prepend(QLatin1Char('\n'));
        output_started_ = true;
    }
    view_->moveCursor(QTextCursor::End);
    view_->insertPlainText(text);
}

void RunLog::end_step() {
    // A sequence still pending at the end of the step can no longer complete, so one replacement
    // character marks it.
    if (decoder_.holds_partial() && view_ != nullptr) {
        view_->moveCursor(QTextCursor::End);
        view_->insertPlainText(QString(QChar::ReplacementCharacter));
    }
    decoder_.resetState();
    output_started_ = false;
    progress_.step_active = false;
}

void RunLog::request_stop() {
    if (!running_) return;
    stopping_ = true;
    // Remembered now because end_step clears step_active before end_run. end_run uses this flag to
    // choose between "stopped at" and "stopped after".
    stopped_mid_step_ = progress_.step_active;
    line(run_log_text::stop_requested(progress_));
}

void RunLog::end_run(RunOutcome outcome) {
    if (!running_) return;
    running_ = false;
    RunProgress shown = progress_;
    // Only a stop uses the remembered flag; other outcomes report progress as it stands.
    if (outcome == RunOutcome::stopped) shown.step_active = stopped_mid_step_;
    line(run_log_text::result(outcome, shown));
    stopping_ = false;
}

void RunLog::line(const QString& text) {
    if (view_ != nullptr) view_->appendPlainText(text);
}

void RunLog::paragraph(const QString& text) {
    if (view_ == nullptr) return;
    const QTextDocument* document = view_->document();
    // The blank line is added only when the log has text and its last line is not already empty.
    // Two paragraphs in a row are therefore separated by exactly one blank line.
    if (!document->isEmpty() && !document->lastBlock().text().isEmpty()) view_->appendPlainText(QString());
    view_->appendPlainText(text);
}

}  // namespace mapstead
