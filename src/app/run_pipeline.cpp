#include "app/run_pipeline.hpp"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

#include "core/dependencies.hpp"
#include "core/errors.hpp"
#include "core/modern_session.hpp"
#include "core/modern_vocabulary.hpp"
#include "core/run_rules.hpp"
#include "system/classic_runtime.hpp"
#include "system/command_display.hpp"
#include "system/qt_text.hpp"
#include "system/run_checks.hpp"
#include "system/run_files.hpp"

namespace mapstead {
namespace {

QString time_of_day() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

// The display form of a step as GMT 6 runs it: "gmt" before the program,
// also when piped text comes first ("echo … | gmt pstext …").
QString gmt6_display(const CommandSpec& step) {
    const QString shown = display_command(step);
    const QString module = qtext(step.module);
    if (shown.startsWith(module)) return QStringLiteral("gmt ") + shown;
    QString piped = shown;
    const QString pipe = QStringLiteral("| ") + module;
    const qsizetype at = piped.indexOf(pipe);
    if (at >= 0) piped.insert(at + 2, QStringLiteral("gmt "));
    return piped;
}

}  // namespace

std::optional<OutputSignature> output_signature(const QString& path) {
    const auto signature = file_signature(path);
    if (!signature) return std::nullopt;
    return OutputSignature{signature->first, signature->second};
}

RunPipeline::RunPipeline(RunLog& log, QObject* parent) : QObject(parent), log_(log) {}

RunPipeline::~RunPipeline() {
    // The process belongs to this object; its signals must not reach a
    // pipeline that is half gone.
    if (process_) process_->disconnect(this);
    session_.end();
}

bool RunPipeline::step_running() const { return process_ && process_->state() != QProcess::NotRunning; }

QString RunPipeline::absolute_path(const QString& value) const {
    return project_path(request_.project_dir, value);
}

void RunPipeline::start(RunRequest request) {
    if (busy()) return;
    request_ = std::move(request);
    approved_outputs_ = request_.approved_outputs;
    live_ = request_.live;
    plot_paths_.clear();
    plot_signatures_.clear();
    for (const QString& path : run_plot_paths(request_.steps, request_.project_dir)) {
        plot_paths_ << path;
        plot_signatures_[path] = output_signature(path);
    }
    pending_ = request_.steps;
    active_ = true;
    log_.begin_run(request_.origin, static_cast<int>(pending_.size()), QDateTime::currentDateTime());

    session_.end();
    if (uses_modern_session(pending_)) {
        session_.begin(request_.engine.environment());
        const bool shows = std::any_of(pending_.begin(), pending_.end(), [](const CommandSpec& step) {
            return without_viewer(step).has_value();
        });
        if (shows) {
            log_.line(QStringLiteral(
                "gmt end show: the figure opens in the preview here, not in an outside viewer."));
        }
    }
    emit running_changed(true);
    start_next();
}

void RunPipeline::end_run(RunOutcome outcome) {
    active_ = false;
    emit running_changed(false);
    session_.end();
    log_.end_run(outcome);
}

void RunPipeline::start_next() {
    if (step_running()) return;
    if (pending_.empty()) {
        // A run without steps; a stop between steps has already said so.
        if (active_) end_run(RunOutcome::completed);
        return;
    }
    // In a modern-mode session "gmt end show" runs without "show": the
    // figure opens in the preview.
    CommandSpec step = pending_.front();
    if (session_.active()) step = without_viewer(step).value_or(step);
    pending_.erase(pending_.begin());
    const RunProgress& progress =
        log_.begin_step(step.is_text_step() ? QStringLiteral("write text") : qtext(step.module));

    try {
        QStringList command;
        // What the process gets: on a GMT 6 serving GMT 4 scripts, the step
        // with its GMT 4 habits rewritten; the script itself never changes.
        CommandSpec process_step = step;
        std::vector<std::string> rewrites;
        if (!step.is_text_step()) {
            StepCommand resolved = step_command(request_.engine, step);
            command = std::move(resolved.command);
            process_step = std::move(resolved.process_step);
            rewrites = std::move(resolved.notes);
        }
        if (wants_ghostscript(process_step) && ghostscript) {
            if (const auto found = ghostscript()) command << QStringLiteral("-G") + *found;
        }

        const StepFiles files = check_step_files(step, request_.project_dir);
        if (!files.stdout_file.isEmpty() && QFileInfo::exists(files.stdout_file) && !step.append &&
            !approved_outputs_.contains(files.resolved_output) &&
            !(confirm_replace && confirm_replace(files.stdout_file))) {
            pending_.clear();
            log_.end_step();
            end_run(RunOutcome::cancelled);
            return;
        }

        active_step_ = step;
        stdout_bytes_.clear();
        step_signatures_.clear();
        for (const std::string& name : output_files({step})) {
            const QString path = absolute_path(qtext(name));
            step_signatures_[path] = output_signature(path);
        }
        log_.paragraph(QStringLiteral("[") + time_of_day() + QStringLiteral("] ") + display_command(step));
        log_.line(QStringLiteral("Working folder: ") + request_.project_dir);
        if (!rewrites.empty()) {
            for (const std::string& note : rewrites) log_.line(qtext(note));
            log_.line(QStringLiteral("Runs on GMT 6 as: ") + gmt6_display(process_step));
        }

        if (step.is_text_step()) {
            if (step.stdout_path.empty() || !step.stdin_text) {
                throw ValueError("A text step needs content and an output filename.");
            }
            write_text_step(files.stdout_file, QByteArray::fromStdString(*step.stdin_text), step.append);
            finish_step(0, QProcess::NormalExit);
            return;
        }

        // The finished process of the previous step is no longer needed.
        if (process_) process_->deleteLater();
        auto* step_process = new QProcess(this);
        process_ = step_process;
        StepStreams streams;
        streams.stdin_file = files.stdin_file;
        if (process_step.stdin_text) streams.stdin_text = QByteArray::fromStdString(*process_step.stdin_text);
        streams.stdout_file = files.stdout_file;
        streams.append = step.append;
        prepare_step_process(*step_process, request_.project_dir,
                             session_.environment(request_.engine.environment()), streams);
        connect(step_process, &QProcess::readyReadStandardOutput, this, &RunPipeline::read_stdout);
        connect(step_process, &QProcess::readyReadStandardError, this, &RunPipeline::read_stderr);
        connect(step_process, &QProcess::finished, this, &RunPipeline::process_finished);
        connect(step_process, &QProcess::errorOccurred, this, &RunPipeline::process_error);

        emit running_changed(true);
        emit step_started(step, progress);
        const QString program = command.takeFirst();
        step_process->start(program, command);
    } catch (const Error& failure) {
        pending_.clear();
        active_ = false;
        emit running_changed(false);
        log_.end_step();
        emit step_refused(qtext(failure.what()));
        session_.end();
        log_.end_run(RunOutcome::failed);
    }
}

void RunPipeline::read_stdout() {
    if (!process_) return;
    const QByteArray bytes = process_->readAllStandardOutput();
    const qsizetype room = STDOUT_CAP - stdout_bytes_.size();
    if (room > 0) stdout_bytes_.append(bytes.left(room));
}

void RunPipeline::read_stderr() {
    if (!process_) return;
    log_.output(process_->readAllStandardError());
}

void RunPipeline::process_error(QProcess::ProcessError failure) {
    if (failure != QProcess::FailedToStart) return;  // crashes and kills arrive through finished
    pending_.clear();
    active_ = false;
    emit running_changed(false);
    const QString reason = process_ ? process_->errorString() : QString();
    log_.end_step();
    log_.line(reason);
    emit start_failed(reason);
    session_.end();
    log_.end_run(RunOutcome::failed);
}

void RunPipeline::process_finished(int code, QProcess::ExitStatus status) {
    read_stdout();
    read_stderr();
    finish_step(code, status);
}

void RunPipeline::finish_step(int code, QProcess::ExitStatus status) {
    StepReport report;
    report.step = active_step_.value_or(CommandSpec{});
    report.code = code;
    report.status = status;
    report.succeeded = code == 0 && status == QProcess::NormalExit;
    // A step that ended after "Stop" was cut short, even when the kill came
    // too late to change its exit code: what it wrote may be incomplete.
    report.stopped = log_.stopping();
    log_.end_step();
    log_.paragraph(QStringLiteral("Process exited with code %1.").arg(code));
    if (report.stopped) {
        pending_.clear();
        report_stop(true);
    }
    report.remaining = !pending_.empty();
    if (report.succeeded && !report.remaining && !report.stopped) report.map = produced_map();
    if (!report.succeeded) pending_.clear();

    emit step_finished(report);

    if (pending_.empty()) {
        end_run(report.stopped      ? RunOutcome::stopped
                : !report.succeeded ? RunOutcome::failed
                : report.map        ? RunOutcome::updated
                                    : RunOutcome::completed);
        return;
    }
    emit running_changed(true);
    QTimer::singleShot(STEP_PAUSE_MS, this, &RunPipeline::start_next);
}

std::optional<QString> RunPipeline::produced_map() const {
    return mapstead::produced_map(plot_paths_, [this](const QString& path, const FileSignature& now) {
        const auto before = plot_signatures_.find(path);
        return before != plot_signatures_.end() && before->second == OutputSignature{now.first, now.second};
    });
}

bool RunPipeline::stop() {
    pending_.clear();
    if (step_running()) {
        // The finished signal ends the step; finish_step sees the stop.
        log_.request_stop();
        process_->kill();
        return true;
    }
    const bool between_steps = active_;
    active_ = false;
    emit running_changed(false);
    if (between_steps && log_.in_run()) {
        // Nothing was cut short: the pause timer finds no step to start.
        log_.request_stop();
        report_stop(false);
        session_.end();
        log_.end_run(RunOutcome::stopped);
    }
    return false;
}

void RunPipeline::report_stop(bool cut_short) {
    QStringList unfinished;
    if (cut_short && active_step_) {
        // Runs never delete files, so what the stopped step was writing
        // stays in the project; the log names it.
        for (const auto& [path, before] : step_signatures_) {
            const auto now = output_signature(path);
            if (!now || now == before) continue;  // not touched by the stopped step
            log_.line(run_log_text::unfinished_output(QFileInfo(path).fileName(),
                                                      is_plot_path(path.toStdString())));
            unfinished << path;
        }
    }
    emit stopped(cut_short, unfinished);
}

void RunPipeline::abandon() {
    pending_.clear();
    active_ = false;
}

void RunPipeline::wait_for_step(int ms) {
    if (process_) process_->waitForFinished(ms);
}

}  // namespace mapstead
