// The window's side of a run: checks a whole run before anything starts and
// asks before replacing outputs, hands the steps to the run pipeline
// (run_pipeline.hpp), records every finished step in the history, and shows
// what the run produced. The first failure ends the run and leaves the
// previous preview in place.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "app/dialogs.hpp"
#include "app/layers_panel.hpp"
#include "app/mapstead.hpp"
#include "core/catalog.hpp"
#include "core/errors.hpp"
#include "system/qt_text.hpp"
#include "system/run_checks.hpp"
#include "system/run_files.hpp"

namespace mapstead {
namespace {

// DATA_TAB and LOG_TAB are indexes into ui.output_tabs. The data tab receives a step's captured
// output, and the log tab is brought forward on failures and when a step leaves nothing to
// preview.
constexpr int DATA_TAB = 1;
constexpr int LOG_TAB = 2;
// Delay, in milliseconds, before a live save that was queued during a run is replayed by
// finish_step once the run is over.
constexpr int QUEUED_SAVE_PAUSE_MS = 150;
// refresh_history lists at most this many of the newest records. Older records stay in history but
// are not shown.
constexpr int HISTORY_SHOWN = 200;
// How long, in milliseconds, the "Map updated" status bar message stays.
constexpr int MAP_STATUS_MS = 5000;

// The map tool label of a module ("Smooth map" for grdfilter), or nothing.
std::optional<QString> tool_label(const std::string& module) {
    const auto label = map_tool_label(module);
    if (!label) return std::nullopt;
    return qtext(*label);
}

QString lines(const QStringList& items) { return items.join(QLatin1Char('\n')); }

QString time_of_day() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

}  // namespace

// Every queued record is converted before anything is checked. If from_record rejects any one
// record, its error is shown and no step runs, so a partly converted workflow never starts.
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

// When a tool is pending, advanced tools are off or the script tab is showing, the live script is
// saved instead of running the current command.
void Mapstead::run_active_document() {
    const bool script_in_use = ui.editor_tabs->currentWidget() == ui.live_tab;
    if (pending_tool || !ui.advanced_tools->isChecked() || script_in_use) {
        save_live_script();
        return;
    }
    run_current();
}

// Uses the same routing as run_active_document but without the pending_tool test. With no current
// command it does nothing.
void Mapstead::run_current() {
    if (!ui.advanced_tools->isChecked() || ui.editor_tabs->currentWidget() == ui.live_tab) {
        save_live_script();
        return;
    }
    if (current) {
        prepare_run({spec()}, false, RunOrigin::single_command);
    }
}

QString Mapstead::absolute_path(const QString& value) const { return project_path(project_dir, value); }

// The pipeline calls back into the window to confirm a replacement and to locate Ghostscript. No
// is the default button, so pressing Enter keeps the file.
void Mapstead::connect_run_pipeline() {
    run->confirm_replace = [this](const QString& path) {
        return dialogs().question(this, QStringLiteral("Replace output?"),
                                  QStringLiteral("Replace %1?").arg(QFileInfo(path).fileName()),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    run->ghostscript = [this] { return find_ghostscript(); };
    connect(run, &RunPipeline::running_changed, this, &Mapstead::set_running);
    connect(run, &RunPipeline::step_started, this,
            [this](const CommandSpec& step, const RunProgress& progress) {
                ui.run_status->setText(run_log_text::running_status(
                    run->live(), progress, tool_label(step.module).value_or(qtext(step.module))));
            });
    // During a live run a refusal goes through live_failure; otherwise it is shown as an error.
    // mark_failed_step itself returns at once outside a live run.
    connect(run, &RunPipeline::step_refused, this, [this](const QString& reason) {
        run->live() ? live_failure(reason) : error(reason);
        mark_failed_step(reason);
    });
    // Outside a live run, a start failure is left to the run log, so only the log tab is brought
    // forward.
    connect(run, &RunPipeline::start_failed, this, [this](const QString& reason) {
        ui.run_status->setText(QStringLiteral("Could not start GMT"));
        if (run->live()) {
            live_failure(reason);
            mark_failed_step(reason);
        } else {
            ui.output_tabs->setCurrentIndex(LOG_TAB);
        }
    });
    connect(run, &RunPipeline::step_finished, this, &Mapstead::finish_step);
    connect(run, &RunPipeline::stopped, this, &Mapstead::finish_stopped_run);
}

// The order is fixed: busy check, engine wait, whole-run check, replace confirmation, start. A
// request made while the pipeline is busy is dropped without a message.
void Mapstead::prepare_run(const std::vector<CommandSpec>& steps, bool live,
                           std::optional<RunOrigin> origin) {
    if (run->busy()) {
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
        // check_run throws on an invalid step before any process starts. Otherwise it returns the
        // output paths the run will write, which become approved_outputs.
        outputs = check_run(steps, engine, project_dir);
    } catch (const Error& failure) {
        live ? live_failure(qtext(failure.what())) : error(qtext(failure.what()));
        return;
    }

    // Only outputs already on disk are asked about, and sorting gives the dialog a stable order.
    // For example, if the steps write b.png and a.grd and only a.grd exists, the dialog lists just
    // a.grd.
    for (const QString& path : outputs) {
        if (QFileInfo::exists(path)) {
            existing << path;
        }
    }
    existing.sort();
    // A live run replaces existing outputs without asking.
    if (!existing.isEmpty() && !live) {
        const auto answer =
            dialogs().question(this, QStringLiteral("Replace generated outputs?"),
                               QStringLiteral("This run will update these output files:\n") + lines(existing),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return;
        }
    }

    RunRequest request;
    request.steps = steps;
    request.live = live;
    // Without an explicit origin, a live run counts as a save and any other run as a workflow.
    // run_current passes single_command.
    request.origin = origin.value_or(live ? RunOrigin::save : RunOrigin::workflow);
    request.engine = engine;
    request.project_dir = project_dir;
    request.approved_outputs = outputs;
    run->start(std::move(request));
}

void Mapstead::start_next() { run->start_next(); }

// Runs for every step, whether it succeeded, failed or was stopped. Each step is recorded in
// history and the workspace is saved, but only the last step of a successful run changes the
// preview.
void Mapstead::finish_step(const StepReport& report) {
    const CommandSpec& step = report.step;
    const bool succeeded = report.succeeded;
    const bool stopped = report.stopped;
    if (stopped) {
        // finish_stopped_run has said what happened.
    } else if (!succeeded) {
        ui.run_status->setText(QStringLiteral("Could not update the map"));
    } else if (!report.remaining) {
        ui.run_status->setText(QStringLiteral("Completed"));
    }
    // Between steps the run status keeps the step that just ran, so a long
    // map does not flicker back to a general text.

    ordered_json record = ordered_json::object();
    // Failed and stopped steps are recorded too, with their exit code. refresh_history shows code
    // 0 as ✓.
    record["time"] = history_time(QDateTime::currentDateTime()).toStdString();
    record["code"] = report.code;
    record["command"] = step.to_record();
    history.push_back(std::move(record));
    refresh_history();
    refresh_files();
    save_workspace(false, true);

    const std::optional<QString>& map = report.map;
    const bool live = run->live();
    // The preview is chosen in this order: the map image, then the file named by stdout_path if it
    // exists, then captured output in the data tab, then the log tab for a non-live run. A step
    // that printed text but wrote no map and no stdout file lands in the data tab.
    if (succeeded && !report.remaining && !stopped) {
        if (live) clear_script_marks();
        if (map) {
            preview_file(*map);
            ui.script_status->setText(QStringLiteral("Saved · Map updated at ") + time_of_day());
            ui.run_status->setText(QStringLiteral("Map updated"));
            statusBar()->showMessage(QStringLiteral("Map updated"), MAP_STATUS_MS);
        } else if (!step.stdout_path.empty() && QFileInfo::exists(absolute_path(qtext(step.stdout_path)))) {
            preview_file(absolute_path(qtext(step.stdout_path)));
        } else if (!run->step_output().isEmpty()) {
            ui.text_output->setPlainText(QString::fromUtf8(run->step_output()));
            ui.output_tabs->setCurrentIndex(DATA_TAB);
        } else if (!live) {
            ui.output_tabs->setCurrentIndex(LOG_TAB);
        }
        // Any outcome without a map rewrites both status texts, and the previous preview stays as
        // it was.
        if (!map) {
            ui.script_status->setText(
                QStringLiteral("Completed · No new map was produced. Your previous preview is unchanged."));
            ui.run_status->setText(QStringLiteral("Results ready · No map was redrawn"));
        }
    }
    if (!succeeded && !stopped) {
        if (!live) {
            ui.output_tabs->setCurrentIndex(LOG_TAB);
        }
        ui.script_status->setText(QStringLiteral("Saved; map not updated · ") + qtext(step.module) +
                                  QStringLiteral(" failed. See Run log."));
        mark_failed_step(qtext(step.module) + QStringLiteral(" failed"));
        ui.run_status->setText(
            QStringLiteral("Map not updated · Your previous preview is kept. See Run log."));
    }

    // A live save that arrived mid-run is replayed only when the run is over, after a short pause.
    if (report.run_over() && pending_live_source) {
        QTimer::singleShot(QUEUED_SAVE_PAUSE_MS, this, &Mapstead::run_pending_live_source);
    }
}

// The pending live source is dropped first, so a queued save cannot start a new run right after
// the stop.
void Mapstead::stop_run() {
    pending_live_source.reset();
    if (run->stop()) ui.run_status->setText(QStringLiteral("Stopping command…"));
}

// unfinished names the files the stopped step was writing. If the last output is among them, it is
// forgotten rather than kept as the map.
void Mapstead::finish_stopped_run(bool, const QStringList& unfinished) {
    const RunProgress& progress = run_log.progress();
    if (run->live()) {
        ui.run_status->setText(QStringLiteral("Map update stopped · Previous preview retained"));
        ui.script_status->setText(run_log_text::stopped_script_status(progress));
    } else {
        ui.run_status->setText(QStringLiteral("Run stopped · Previous preview retained"));
    }
    // What the stopped step left half written is never restored as the map.
    if (last_output && unfinished.contains(*last_output)) last_output.reset();
}

void Mapstead::set_running(bool running) {
    // While the runtime is being found a run may be asked for: it waits.
    const bool can_run = !running && (engine.available || engine_search_under_way());
    ui.run_button->setEnabled(can_run);
    ui.run_workflow_button->setEnabled(can_run);
    ui.stop_button->setEnabled(running);
    ui.script_stop_button->setEnabled(running);
    ui.script_stop_button->setVisible(running);
    // The engine cannot be switched while a run is using it.
    ui.engine_choice->setEnabled(!running);
    // Layer moves wait for the run; the panel's own poll would notice only
    // up to a quarter second later.
    if (ui.layers_panel) ui.layers_panel->update_availability();
}

void Mapstead::refresh_history() {
    ui.history_list->clear();
    // The list is newest first: index runs from the last record down to first. For example, with
    // 250 records first is 50, so rows show records 249 down to 50.
    const qsizetype first = std::max<qsizetype>(0, static_cast<qsizetype>(history.size()) - HISTORY_SHOWN);
    for (qsizetype index = static_cast<qsizetype>(history.size()) - 1; index >= first; --index) {
        const ordered_json& record = history[static_cast<std::size_t>(index)];
        // A hand-edited project file may hold odd records; show what can be
        // shown rather than lose the whole list.
        const auto code = record.find("code");
        // A missing, non-integer or non-zero code shows as ×.
        const bool ok = code != record.end() && code->is_number_integer() && code->get<long long>() == 0;
        const auto time = record.find("time");
        const QString when =
            time != record.end() && time->is_string() ? qtext(time->get<std::string>()) : QString();
        QString shown;
        try {
            shown = display_command(CommandSpec::from_record(record.at("command")));
        } catch (const std::exception&) {
            // When the command cannot be parsed, its raw JSON is shown, or nothing if there is no
            // command.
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
    // Row 0 is the newest record, mirroring refresh_history's order. With 250 records, row 0 maps
    // to index 249.
    const qsizetype index = static_cast<qsizetype>(history.size()) - 1 - row;
    if (row < 0 || index < 0) {
        return;
    }
    ordered_json& record = history[static_cast<std::size_t>(index)];
    // Records that are not objects or have no command are ignored, so a hand-edited history cannot
    // load garbage into the editor.
    if (!record.is_object() || !record.contains("command")) {
        return;
    }
    load_spec(record["command"]);
}

}  // namespace mapstead
