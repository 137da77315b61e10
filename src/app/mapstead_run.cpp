// The run pipeline: checks a whole run before anything starts, then runs its
// steps one at a time as GMT child processes in the project folder (text
// steps are written directly), records every finished step in the history,
// and shows the map the run produced. The first failure ends the run and
// leaves the previous preview in place.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <set>

#include "app/dialogs.hpp"
#include "app/layers_panel.hpp"
#include "app/mapstead.hpp"
#include "core/catalog.hpp"
#include "core/dependencies.hpp"
#include "core/errors.hpp"
#include "core/run_rules.hpp"
#include "system/classic_runtime.hpp"
#include "system/run_checks.hpp"
#include "system/run_files.hpp"

namespace mapstead {
namespace {

constexpr int DATA_TAB = 1;
constexpr int LOG_TAB = 2;
constexpr int MAP_SCRIPT_TAB = 4;
// Standard output kept from one step; a module that prints a whole grid
// cannot exhaust memory.
constexpr qsizetype STDOUT_CAP = 2'000'000;
constexpr int STEP_PAUSE_MS = 100;
constexpr int QUEUED_SAVE_PAUSE_MS = 150;
constexpr int HISTORY_SHOWN = 200;
constexpr int MAP_STATUS_MS = 5000;

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// The map tool label of a module ("Smooth map" for grdfilter), or nothing.
std::optional<QString> tool_label(const std::string& module) {
    const auto label = map_tool_label(module);
    if (!label) return std::nullopt;
    return QString::fromUtf8(label->data(), static_cast<qsizetype>(label->size()));
}

QString lines(const QStringList& items) { return items.join(QLatin1Char('\n')); }

QString time_of_day() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

// The display form of a step as GMT 6 runs it: "gmt" before the program,
// also when piped text comes first ("echo … | gmt pstext …").
QString gmt6_display(const CommandSpec& step) {
    const QString shown = Mapstead::display_command(step);
    const QString module = qtext(step.module);
    if (shown.startsWith(module)) return QStringLiteral("gmt ") + shown;
    QString piped = shown;
    const QString pipe = QStringLiteral("| ") + module;
    const qsizetype at = piped.indexOf(pipe);
    if (at >= 0) piped.insert(at + 2, QStringLiteral("gmt "));
    return piped;
}

}  // namespace

void Mapstead::run_workflow() {
    if (queue.empty()) {
        error(QStringLiteral("Add commands to the workflow first."));
        return;
    }
    std::vector<CommandSpec> steps;
    try {
        for (const ordered_json& record : queue) {
            steps.push_back(CommandSpec::from_record(record));
        }
    } catch (const Error& failure) {
        error(qtext(failure.what()));
        return;
    }
    prepare_run(steps, false, RunOrigin::workflow);
}

void Mapstead::run_active_document() {
    const bool script_in_use = ui.editor_tabs->currentWidget() == ui.live_tab;
    if (pending_tool || !ui.advanced_tools->isChecked() || script_in_use) {
        save_live_script();
        return;
    }
    run_current();
}

void Mapstead::run_current() {
    if (!ui.advanced_tools->isChecked() || ui.editor_tabs->currentWidget() == ui.live_tab) {
        save_live_script();
        return;
    }
    if (current) {
        prepare_run({spec()}, false, RunOrigin::single_command);
    }
}

QString Mapstead::absolute_path(const QString& value) const {
    if (QDir::isAbsolutePath(value)) {
        return value;
    }
    return QDir(project_dir).filePath(value);
}

std::optional<OutputSignature> Mapstead::output_signature(const QString& path) {
    const auto signature = file_signature(path);
    if (!signature) {
        return std::nullopt;
    }
    return OutputSignature{signature->first, signature->second};
}

void Mapstead::prepare_run(const std::vector<CommandSpec>& steps, bool live,
                           std::optional<RunOrigin> origin) {
    if (workflow_running || (process && process->state() != QProcess::NotRunning)) {
        return;
    }
    if (engine_search_under_way()) {
        // The run starts once the runtime is known (engine_found).
        run_waiting_for_engine = std::make_pair(steps, live);
        ui.run_status->setText(QStringLiteral("Waiting for GMT to be found…"));
        return;
    }
    QSet<QString> outputs;
    QStringList existing;
    try {
        outputs = check_run(steps, engine, project_dir);
    } catch (const Error& failure) {
        live ? live_failure(qtext(failure.what())) : error(qtext(failure.what()));
        return;
    }

    for (const QString& path : outputs) {
        if (QFileInfo::exists(path)) {
            existing << path;
        }
    }
    existing.sort();
    if (!existing.isEmpty() && !live) {
        const auto answer =
            dialogs().question(this, QStringLiteral("Replace generated outputs?"),
                               QStringLiteral("This run will update these output files:\n") + lines(existing),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return;
        }
    }

    approved_outputs = outputs;
    run_is_live = live;
    run_plot_paths.clear();
    run_output_signatures.clear();
    for (const QString& path : mapstead::run_plot_paths(steps, project_dir)) {
        run_plot_paths << path;
        run_output_signatures[path] = output_signature(path);
    }

    pending_runs = steps;
    workflow_running = true;
    run_log.begin_run(origin.value_or(live ? RunOrigin::save : RunOrigin::workflow),
                      static_cast<int>(steps.size()), QDateTime::currentDateTime());
    begin_modern_run(steps);
    set_running(true);
    start_next();
}

void Mapstead::start_next() {
    if (process && process->state() != QProcess::NotRunning) {
        return;
    }
    if (pending_runs.empty()) {
        // A run without steps; a stop between steps has already said so.
        workflow_running = false;
        set_running(false);
        end_modern_run();
        run_log.end_run(RunOutcome::completed);
        return;
    }
    const CommandSpec step = modern_step(pending_runs.front());
    pending_runs.erase(pending_runs.begin());
    const RunProgress& progress =
        run_log.begin_step(step.is_text_step() ? QStringLiteral("write text") : qtext(step.module));

    try {
        QStringList command;
        // What the process gets: on a GMT 6 serving GMT 4 scripts, the step
        // with its GMT 4 habits rewritten; the script itself never changes.
        CommandSpec process_step = step;
        std::vector<std::string> rewrites;
        if (!step.is_text_step()) {
            StepCommand resolved = step_command(engine, step);
            command = std::move(resolved.command);
            process_step = std::move(resolved.process_step);
            rewrites = std::move(resolved.notes);
        }
        if (wants_ghostscript(process_step)) {
            if (const auto ghostscript = find_ghostscript()) {
                command << QStringLiteral("-G") + *ghostscript;
            }
        }

        const StepFiles step_files = check_step_files(step, project_dir);
        const QString& stdin_file = step_files.stdin_file;
        const QString& stdout_file = step_files.stdout_file;
        if (!stdout_file.isEmpty()) {
            const QString& resolved_output = step_files.resolved_output;
            if (QFileInfo::exists(stdout_file) && !step.append &&
                !approved_outputs.contains(resolved_output)) {
                const auto answer =
                    dialogs().question(this, QStringLiteral("Replace output?"),
                                       QStringLiteral("Replace %1?").arg(QFileInfo(stdout_file).fileName()),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
                if (answer != QMessageBox::Yes) {
                    pending_runs.clear();
                    workflow_running = false;
                    set_running(false);
                    run_log.end_step();
                    end_modern_run();
                    run_log.end_run(RunOutcome::cancelled);
                    return;
                }
            }
        }

        active_spec = step;
        stdout_bytes.clear();
        step_output_signatures.clear();
        for (const std::string& name : output_files({step})) {
            const QString path = absolute_path(qtext(name));
            step_output_signatures[path] = output_signature(path);
        }
        run_log.paragraph(QStringLiteral("[") + time_of_day() + QStringLiteral("] ") + display_command(step));
        run_log.line(QStringLiteral("Working folder: ") + project_dir);
        if (!rewrites.empty()) {
            for (const std::string& note : rewrites) run_log.line(qtext(note));
            run_log.line(QStringLiteral("Runs on GMT 6 as: ") + gmt6_display(process_step));
        }

        if (step.is_text_step()) {
            if (step.stdout_path.empty() || !step.stdin_text) {
                throw ValueError("A text step needs content and an output filename.");
            }
            write_text_step(stdout_file, QByteArray::fromStdString(*step.stdin_text), step.append);
            finish_step(0, QProcess::NormalExit);
            return;
        }

        // The finished process of the previous step is no longer needed.
        if (process) {
            process->deleteLater();
        }
        auto* step_process = new QProcess(this);
        process = step_process;
        StepStreams streams;
        streams.stdin_file = stdin_file;
        if (process_step.stdin_text) {
            streams.stdin_text = QByteArray::fromStdString(*process_step.stdin_text);
        }
        streams.stdout_file = stdout_file;
        streams.append = step.append;
        prepare_step_process(*step_process, project_dir, gmt_session.environment(engine.environment()),
                             streams);
        connect(step_process, &QProcess::readyReadStandardOutput, this, &Mapstead::read_stdout);
        connect(step_process, &QProcess::readyReadStandardError, this, &Mapstead::read_stderr);
        connect(step_process, &QProcess::finished, this, &Mapstead::run_finished);
        connect(step_process, &QProcess::errorOccurred, this, &Mapstead::process_error);

        set_running(true);
        ui.run_status->setText(run_log_text::running_status(
            run_is_live, progress, tool_label(step.module).value_or(qtext(step.module))));
        const QString program = command.takeFirst();
        step_process->start(program, command);
    } catch (const Error& failure) {
        pending_runs.clear();
        workflow_running = false;
        set_running(false);
        run_log.end_step();
        run_is_live ? live_failure(qtext(failure.what())) : error(qtext(failure.what()));
        mark_failed_step(qtext(failure.what()));
        end_modern_run();
        run_log.end_run(RunOutcome::failed);
    }
}

void Mapstead::read_stdout() {
    if (!process) {
        return;
    }
    const QByteArray bytes = process->readAllStandardOutput();
    const qsizetype room = STDOUT_CAP - stdout_bytes.size();
    if (room > 0) {
        stdout_bytes.append(bytes.left(room));
    }
}

void Mapstead::read_stderr() {
    if (!process) {
        return;
    }
    const QByteArray bytes = process->readAllStandardError();
    run_log.output(bytes);
}

void Mapstead::process_error(QProcess::ProcessError failure) {
    if (failure != QProcess::FailedToStart) {
        return;  // crashes and kills arrive through the finished signal
    }
    pending_runs.clear();
    workflow_running = false;
    set_running(false);
    ui.run_status->setText(QStringLiteral("Could not start GMT"));
    const QString reason = process ? process->errorString() : QString();
    run_log.end_step();
    run_log.line(reason);
    if (run_is_live) {
        live_failure(reason);
        mark_failed_step(reason);
    } else {
        ui.output_tabs->setCurrentIndex(LOG_TAB);
    }
    end_modern_run();
    run_log.end_run(RunOutcome::failed);
}

void Mapstead::run_finished(int code, QProcess::ExitStatus status) {
    read_stdout();
    read_stderr();
    finish_step(code, status);
}

void Mapstead::finish_step(int code, QProcess::ExitStatus status) {
    const bool succeeded = code == 0 && status == QProcess::NormalExit;
    // A step that ended after "Stop" was cut short, even when the kill came
    // too late to change its exit code: what it wrote may be incomplete.
    const bool stopped = run_log.stopping();
    const CommandSpec step = active_spec.value_or(CommandSpec{});
    run_log.end_step();
    run_log.paragraph(QStringLiteral("Process exited with code %1.").arg(code));
    if (stopped) {
        pending_runs.clear();
        finish_stopped_run(true);
    }
    const bool remaining = !pending_runs.empty();
    if (stopped) {
        // finish_stopped_run has said what happened.
    } else if (!succeeded) {
        ui.run_status->setText(QStringLiteral("Could not update the map"));
    } else if (!remaining) {
        ui.run_status->setText(QStringLiteral("Completed"));
    }
    // Between steps the run status keeps the step that just ran, so a long
    // map does not flicker back to a general text.

    ordered_json record = ordered_json::object();
    record["time"] = history_time(QDateTime::currentDateTime()).toStdString();
    record["code"] = code;
    record["command"] = step.to_record();
    history.push_back(std::move(record));
    refresh_history();
    refresh_files();
    save_workspace(false, true);

    std::optional<QString> map;
    if (succeeded && !remaining && !stopped) {
        if (run_is_live) clear_script_marks();
        map = produced_map();
        if (map) {
            preview_file(*map);
            ui.script_status->setText(QStringLiteral("Saved · Map updated at ") + time_of_day());
            ui.run_status->setText(QStringLiteral("Map updated"));
            statusBar()->showMessage(QStringLiteral("Map updated"), MAP_STATUS_MS);
        } else if (!step.stdout_path.empty() && QFileInfo::exists(absolute_path(qtext(step.stdout_path)))) {
            preview_file(absolute_path(qtext(step.stdout_path)));
        } else if (!stdout_bytes.isEmpty()) {
            ui.text_output->setPlainText(QString::fromUtf8(stdout_bytes));
            ui.output_tabs->setCurrentIndex(DATA_TAB);
        } else if (!run_is_live) {
            ui.output_tabs->setCurrentIndex(LOG_TAB);
        }
        if (!map) {
            ui.script_status->setText(
                QStringLiteral("Completed · No new map was produced. Your previous preview is unchanged."));
            ui.run_status->setText(QStringLiteral("Results ready · No map was redrawn"));
        }
    }
    if (!succeeded && !stopped) {
        pending_runs.clear();
        if (!run_is_live) {
            ui.output_tabs->setCurrentIndex(LOG_TAB);
        }
        ui.script_status->setText(QStringLiteral("Saved; map not updated · ") + qtext(step.module) +
                                  QStringLiteral(" failed. See Run log."));
        mark_failed_step(qtext(step.module) + QStringLiteral(" failed"));
        ui.run_status->setText(
            QStringLiteral("Map not updated · Your previous preview is kept. See Run log."));
    }

    workflow_running = !pending_runs.empty();
    set_running(workflow_running);
    if (!workflow_running) {
        end_modern_run();
        run_log.end_run(stopped      ? RunOutcome::stopped
                        : !succeeded ? RunOutcome::failed
                        : map        ? RunOutcome::updated
                                     : RunOutcome::completed);
    }
    if (workflow_running) {
        QTimer::singleShot(STEP_PAUSE_MS, this, &Mapstead::start_next);
    } else if (pending_live_source) {
        QTimer::singleShot(QUEUED_SAVE_PAUSE_MS, this, &Mapstead::run_pending_live_source);
    }
}

std::optional<QString> Mapstead::produced_map() const {
    return mapstead::produced_map(run_plot_paths, [this](const QString& path, const FileSignature& now) {
        const auto before = run_output_signatures.find(path);
        return before != run_output_signatures.end() &&
               before->second == OutputSignature{now.first, now.second};
    });
}

void Mapstead::stop_run() {
    pending_runs.clear();
    pending_live_source.reset();
    if (process && process->state() != QProcess::NotRunning) {
        // The finished signal ends the step; finish_step sees the stop.
        run_log.request_stop();
        process->kill();
        ui.run_status->setText(QStringLiteral("Stopping command…"));
        return;
    }
    const bool between_steps = workflow_running;
    workflow_running = false;
    set_running(false);
    if (between_steps && run_log.in_run()) {
        // Nothing was cut short: the pause timer finds no step to start.
        run_log.request_stop();
        finish_stopped_run(false);
        end_modern_run();
        run_log.end_run(RunOutcome::stopped);
    }
}

void Mapstead::finish_stopped_run(bool cut_short) {
    const RunProgress& progress = run_log.progress();
    if (run_is_live) {
        ui.run_status->setText(QStringLiteral("Map update stopped · Previous preview retained"));
        ui.script_status->setText(run_log_text::stopped_script_status(progress));
    } else {
        ui.run_status->setText(QStringLiteral("Run stopped · Previous preview retained"));
    }
    if (!cut_short || !active_spec) {
        return;
    }
    // Runs never delete files, so what the stopped step was writing stays in
    // the project. Say so, and keep it from being restored as the map.
    for (const auto& [path, before] : step_output_signatures) {
        const auto now = output_signature(path);
        if (!now || now == before) {
            continue;  // not touched by the stopped step
        }
        run_log.line(
            run_log_text::unfinished_output(QFileInfo(path).fileName(), is_plot_path(path.toStdString())));
        if (last_output == path) {
            last_output.reset();
        }
    }
}

void Mapstead::set_running(bool running) {
    // While the runtime is being found a run may be asked for: it waits.
    const bool can_run = !running && (engine.available || engine_search_under_way());
    ui.run_button->setEnabled(can_run);
    ui.run_workflow_button->setEnabled(can_run);
    ui.stop_button->setEnabled(running);
    ui.script_stop_button->setEnabled(running);
    ui.script_stop_button->setVisible(running);
    ui.engine_choice->setEnabled(!running);
    // Layer moves wait for the run; the panel's own poll would notice only
    // up to a quarter second later.
    if (ui.layers_panel) ui.layers_panel->update_availability();
}

void Mapstead::refresh_history() {
    ui.history_list->clear();
    const qsizetype first = std::max<qsizetype>(0, static_cast<qsizetype>(history.size()) - HISTORY_SHOWN);
    for (qsizetype index = static_cast<qsizetype>(history.size()) - 1; index >= first; --index) {
        const ordered_json& record = history[static_cast<std::size_t>(index)];
        // A hand-edited project file may hold odd records; show what can be
        // shown rather than lose the whole list.
        const auto code = record.find("code");
        const bool ok = code != record.end() && code->is_number_integer() && code->get<long long>() == 0;
        const auto time = record.find("time");
        const QString when =
            time != record.end() && time->is_string() ? qtext(time->get<std::string>()) : QString();
        QString shown;
        try {
            shown = display_command(CommandSpec::from_record(record.at("command")));
        } catch (const std::exception&) {
            shown = record.contains("command") ? qtext(record["command"].dump()) : QString();
        }
        ui.history_list->addItem((ok ? QStringLiteral("✓") : QStringLiteral("×")) + QStringLiteral("  ") +
                                 when + QLatin1Char('\n') + shown);
    }
}

void Mapstead::load_history_item(QListWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    const int row = ui.history_list->row(item);
    const qsizetype index = static_cast<qsizetype>(history.size()) - 1 - row;
    if (row < 0 || index < 0) {
        return;
    }
    ordered_json& record = history[static_cast<std::size_t>(index)];
    if (!record.is_object() || !record.contains("command")) {
        return;
    }
    load_spec(record["command"]);
}

}  // namespace mapstead
