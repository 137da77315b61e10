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
#include "app/mapstead.hpp"
#include "core/catalog.hpp"
#include "core/dependencies.hpp"
#include "core/errors.hpp"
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

const QStringList PLOT_EXTENSIONS{".ps",  ".eps",  ".pdf", ".png", ".jpg",
                                  ".jpeg", ".tif", ".tiff", ".bmp"};

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// The map tool label of a module ("Smooth map" for grdfilter), or nothing.
std::optional<QString> tool_label(const std::string& module) {
    for (const MapTool& tool : MAP_TOOLS) {
        if (tool.module == module) {
            return QString::fromUtf8(tool.label.data(), static_cast<qsizetype>(tool.label.size()));
        }
    }
    return std::nullopt;
}

bool is_plot_path(const QString& path) {
    const QString lower = path.toLower();
    return std::any_of(PLOT_EXTENSIONS.begin(), PLOT_EXTENSIONS.end(),
                       [&](const QString& extension) { return lower.endsWith(extension); });
}

bool is_converter(const std::string& module) {
    return module == "psconvert" || module == "ps2raster";
}

QString lines(const QStringList& items) { return items.join(QLatin1Char('\n')); }

QString time_of_day() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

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
    prepare_run(steps, false);
}

void Mapstead::run_active_document() {
    const bool script_in_use = editor_tabs->currentWidget() == live_tab;
    if (pending_tool || !advanced_tools->isChecked() || script_in_use) {
        save_live_script();
        return;
    }
    run_current();
}

void Mapstead::run_current() {
    if (!advanced_tools->isChecked() || editor_tabs->currentWidget() == live_tab) {
        save_live_script();
        return;
    }
    if (current) {
        prepare_run({spec()}, false);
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

void Mapstead::prepare_run(const std::vector<CommandSpec>& steps, bool live) {
    if (workflow_running || (process && process->state() != QProcess::NotRunning)) {
        return;
    }
    if (engine_search_under_way()) {
        // The run starts once the runtime is known (engine_found).
        run_waiting_for_engine = std::make_pair(steps, live);
        run_status->setText(QStringLiteral("Waiting for GMT to be found…"));
        return;
    }
    QSet<QString> outputs;
    QStringList existing;
    try {
        for (const CommandSpec& step : steps) {
            if ((step.module == "grdfilter" || step.module == "grdgradient") && step.args.empty()) {
                const QString tool = tool_label(step.module).value_or(qtext(step.module));
                throw ValueError(
                    (tool + QStringLiteral(" has no input or settings. Choose ") + tool +
                     QStringLiteral(" on the left, then click Save & update map. For a standalone "
                                    "command in Advanced tools, add its input grid and required "
                                    "options first."))
                        .toStdString());
            }
        }

        const std::vector<std::string> required = required_files(steps);
        QStringList missing;
        QSet<QString> inputs;
        for (const std::string& name : required) {
            if (name.starts_with('@')) {
                continue;  // GMT's own remote and cache files
            }
            const QString path = absolute_path(qtext(name));
            if (!QFileInfo(path).isFile()) {
                missing << qtext(name);
            }
            inputs.insert(fully_resolved(path));
        }
        if (!missing.isEmpty()) {
            throw ValueError(
                ("Import these required files into the project before running:\n" + lines(missing))
                    .toStdString());
        }

        for (const CommandSpec& step : steps) {
            if (!step.stdin_path.empty() && step.stdin_text) {
                throw ValueError("Choose inline input or a standard input file, not both.");
            }
            if (!step.is_text_step()) {
                engine.resolve_command(step.module, step.args);
            }
        }

        for (const std::string& name : output_files(steps)) {
            outputs.insert(fully_resolved(absolute_path(qtext(name))));
        }
        QStringList overwritten;
        for (const QString& path : outputs) {
            if (inputs.contains(path)) {
                overwritten << path;
            }
        }
        if (!overwritten.isEmpty()) {
            overwritten.sort();
            throw ValueError(
                ("Generated output would overwrite required input data:\n" + lines(overwritten))
                    .toStdString());
        }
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
        const auto answer = dialogs().question(
            this, QStringLiteral("Replace generated outputs?"),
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
    for (const std::string& name : output_files(steps)) {
        const QString path = absolute_path(qtext(name));
        if (is_plot_path(path)) {
            run_plot_paths << path;
            run_output_signatures[path] = output_signature(path);
        }
    }

    pending_runs = steps;
    workflow_running = true;
    set_running(true);
    start_next();
}

void Mapstead::start_next() {
    if (process && process->state() != QProcess::NotRunning) {
        return;
    }
    if (pending_runs.empty()) {
        workflow_running = false;
        set_running(false);
        return;
    }
    const CommandSpec step = pending_runs.front();
    pending_runs.erase(pending_runs.begin());

    try {
        QStringList command;
        if (!step.is_text_step()) {
            command = engine.resolve_command(step.module, step.args);
        }
        if (is_converter(step.module) &&
            std::none_of(step.args.begin(), step.args.end(),
                         [](const std::string& arg) { return arg.starts_with("-G"); })) {
            if (const auto ghostscript = find_ghostscript()) {
                command << QStringLiteral("-G") + *ghostscript;
            }
        }

        QString stdin_file;
        if (!step.stdin_path.empty()) {
            stdin_file = absolute_path(qtext(step.stdin_path));
            if (!QFileInfo(stdin_file).isFile()) {
                throw ValueError("The standard input file does not exist.");
            }
        }

        QString stdout_file;
        if (!step.stdout_path.empty()) {
            stdout_file = absolute_path(qtext(step.stdout_path));
            const QString resolved_output = fully_resolved(stdout_file);
            QStringList step_inputs;
            for (const std::string& arg : step.args) {
                if (!arg.starts_with('-') && QFileInfo(absolute_path(qtext(arg))).isFile()) {
                    step_inputs << absolute_path(qtext(arg));
                }
            }
            if (!stdin_file.isEmpty()) {
                step_inputs << stdin_file;
            }
            for (const QString& input : step_inputs) {
                if (fully_resolved(input) == resolved_output) {
                    throw ValueError("Output cannot overwrite a file used as input.");
                }
            }
            if (!QFileInfo(QFileInfo(stdout_file).absolutePath()).isDir()) {
                throw ValueError("The output folder does not exist.");
            }
            if (QFileInfo::exists(stdout_file) && !step.append &&
                !approved_outputs.contains(resolved_output)) {
                const auto answer = dialogs().question(
                    this, QStringLiteral("Replace output?"),
                    QStringLiteral("Replace %1?").arg(QFileInfo(stdout_file).fileName()),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
                if (answer != QMessageBox::Yes) {
                    pending_runs.clear();
                    workflow_running = false;
                    set_running(false);
                    return;
                }
            }
        }

        active_spec = step;
        stdout_bytes.clear();
        log->appendPlainText(QString());
        log->appendPlainText(QStringLiteral("[") + time_of_day() + QStringLiteral("] ") +
                             display_command(step));
        log->appendPlainText(QStringLiteral("Working folder: ") + project_dir);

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
        if (step.stdin_text) {
            streams.stdin_text = QByteArray::fromStdString(*step.stdin_text);
        }
        streams.stdout_file = stdout_file;
        streams.append = step.append;
        prepare_step_process(*step_process, project_dir, engine.environment(), streams);
        connect(step_process, &QProcess::readyReadStandardOutput, this, &Mapstead::read_stdout);
        connect(step_process, &QProcess::readyReadStandardError, this, &Mapstead::read_stderr);
        connect(step_process, &QProcess::finished, this, &Mapstead::run_finished);
        connect(step_process, &QProcess::errorOccurred, this, &Mapstead::process_error);

        set_running(true);
        run_status->setText(run_is_live ? QStringLiteral("Updating your map…")
                                        : QStringLiteral("Running ") +
                                              tool_label(step.module).value_or(qtext(step.module)) +
                                              QStringLiteral("…"));
        const QString program = command.takeFirst();
        step_process->start(program, command);
    } catch (const Error& failure) {
        pending_runs.clear();
        workflow_running = false;
        set_running(false);
        run_is_live ? live_failure(qtext(failure.what())) : error(qtext(failure.what()));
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
    if (bytes.isEmpty()) {
        return;
    }
    log->moveCursor(QTextCursor::End);
    log->insertPlainText(QString::fromUtf8(bytes));
}

void Mapstead::process_error(QProcess::ProcessError failure) {
    if (failure != QProcess::FailedToStart) {
        return;  // crashes and kills arrive through the finished signal
    }
    pending_runs.clear();
    workflow_running = false;
    set_running(false);
    run_status->setText(QStringLiteral("Could not start GMT"));
    const QString reason = process ? process->errorString() : QString();
    log->appendPlainText(reason);
    if (run_is_live) {
        live_failure(reason);
    } else {
        output_tabs->setCurrentIndex(LOG_TAB);
    }
}

void Mapstead::run_finished(int code, QProcess::ExitStatus status) {
    read_stdout();
    read_stderr();
    finish_step(code, status);
}

void Mapstead::finish_step(int code, QProcess::ExitStatus status) {
    const bool succeeded = code == 0 && status == QProcess::NormalExit;
    const CommandSpec step = active_spec.value_or(CommandSpec{});
    log->appendPlainText(QString());
    log->appendPlainText(QStringLiteral("Process exited with code %1.").arg(code));
    const bool remaining = !pending_runs.empty();
    if (!succeeded) {
        run_status->setText(QStringLiteral("Could not update the map"));
    } else {
        run_status->setText(remaining ? QStringLiteral("Updating your map…")
                                      : QStringLiteral("Completed"));
    }

    ordered_json record = ordered_json::object();
    record["time"] = history_time(QDateTime::currentDateTime()).toStdString();
    record["code"] = code;
    record["command"] = step.to_record();
    history.push_back(std::move(record));
    refresh_history();
    refresh_files();
    save_workspace(false, true);

    if (succeeded && !remaining) {
        const std::optional<QString> map = produced_map();
        if (map) {
            preview_file(*map);
            script_status->setText(QStringLiteral("Saved · Map updated at ") + time_of_day());
            run_status->setText(QStringLiteral("Map updated"));
            statusBar()->showMessage(QStringLiteral("Map updated"), MAP_STATUS_MS);
        } else if (!step.stdout_path.empty() &&
                   QFileInfo::exists(absolute_path(qtext(step.stdout_path)))) {
            preview_file(absolute_path(qtext(step.stdout_path)));
        } else if (!stdout_bytes.isEmpty()) {
            text_output->setPlainText(QString::fromUtf8(stdout_bytes));
            output_tabs->setCurrentIndex(DATA_TAB);
        } else if (!run_is_live) {
            output_tabs->setCurrentIndex(LOG_TAB);
        }
        if (!map) {
            script_status->setText(QStringLiteral(
                "Completed · No new map was produced. Your previous preview is unchanged."));
            run_status->setText(QStringLiteral("Results ready · No map was redrawn"));
        }
    }
    if (!succeeded) {
        pending_runs.clear();
        if (!run_is_live) {
            output_tabs->setCurrentIndex(LOG_TAB);
        }
        script_status->setText(QStringLiteral("Saved; map not updated · ") + qtext(step.module) +
                               QStringLiteral(" failed. See Run log."));
        run_status->setText(
            QStringLiteral("Map not updated · Your previous preview is kept. See Run log."));
    }

    workflow_running = !pending_runs.empty();
    set_running(workflow_running);
    if (workflow_running) {
        QTimer::singleShot(STEP_PAUSE_MS, this, &Mapstead::start_next);
    } else if (pending_live_source) {
        QTimer::singleShot(QUEUED_SAVE_PAUSE_MS, this, &Mapstead::run_pending_live_source);
    }
}

std::optional<QString> Mapstead::produced_map() const {
    for (auto it = run_plot_paths.crbegin(); it != run_plot_paths.crend(); ++it) {
        const QString& path = *it;
        const auto now = output_signature(path);
        if (!now || now->size == 0) {
            continue;
        }
        const auto before = run_output_signatures.find(path);
        if (before != run_output_signatures.end() && before->second == now) {
            continue;  // not rewritten by this run
        }
        const auto head = read_head(path, 12);
        if (head && has_map_signature(*head)) {
            return path;
        }
    }
    return std::nullopt;
}

void Mapstead::stop_run() {
    pending_runs.clear();
    pending_live_source.reset();
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        run_status->setText(QStringLiteral("Stopping command…"));
        return;
    }
    workflow_running = false;
    set_running(false);
}

void Mapstead::set_running(bool running) {
    // While the runtime is being found a run may be asked for: it waits.
    const bool can_run = !running && (engine.available || engine_search_under_way());
    run_button->setEnabled(can_run);
    run_workflow_button->setEnabled(can_run);
    stop_button->setEnabled(running);
    script_stop_button->setEnabled(running);
    script_stop_button->setVisible(running);
    engine_choice->setEnabled(!running);
}

void Mapstead::refresh_history() {
    history_list->clear();
    const qsizetype first = std::max<qsizetype>(0, static_cast<qsizetype>(history.size()) - HISTORY_SHOWN);
    for (qsizetype index = static_cast<qsizetype>(history.size()) - 1; index >= first; --index) {
        const ordered_json& record = history[static_cast<std::size_t>(index)];
        // A hand-edited project file may hold odd records; show what can be
        // shown rather than lose the whole list.
        const auto code = record.find("code");
        const bool ok = code != record.end() && code->is_number_integer() && code->get<long long>() == 0;
        const auto time = record.find("time");
        const QString when = time != record.end() && time->is_string()
                                 ? qtext(time->get<std::string>())
                                 : QString();
        QString shown;
        try {
            shown = display_command(CommandSpec::from_record(record.at("command")));
        } catch (const std::exception&) {
            shown = record.contains("command") ? qtext(record["command"].dump()) : QString();
        }
        history_list->addItem((ok ? QStringLiteral("✓") : QStringLiteral("×")) +
                              QStringLiteral("  ") + when + QLatin1Char('\n') + shown);
    }
}

void Mapstead::load_history_item(QListWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    const int row = history_list->row(item);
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
