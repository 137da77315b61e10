// Project files: the sidebar's file list, bringing data files in (dialog,
// drop), opening a file by its kind, "Use as input", "Import & draw" of an old
// script with the inputs beside it, the workflow import dialog, switching the
// whole window to another project folder, the command form's file pickers and
// the preview's "Open output" and "Open folder".
//
// Files are only ever copied in; the copying itself lives in
// system/project_files, which never replaces a file and leaves no partial one.
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include "app/dialogs.hpp"
#include "app/file_list.hpp"
#include "app/mapstead.hpp"
#include "app/script_editor.hpp"
#include "app/workflow_import_dialog.hpp"
#include "core/batch.hpp"
#include "core/errors.hpp"
#include "system/project_files.hpp"
#include "system/qt_text.hpp"

namespace mapstead {

namespace {

// How long an outcome stays in the status bar.
constexpr int STATUS_MS = 5000;

// Chooses the singular word only for a count of exactly one, so zero takes the plural: plural(0,
// "file", "files") gives "0 files" and plural(1, "file", "files") gives "1 file".
QString plural(qsizetype count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

}  // namespace

// ------------------------------------------------------------- the file list

void Mapstead::refresh_files() {
    // Rebuilds the list from nothing on every call, so any selection is lost; import_files selects
    // the new files again afterwards. Each item shows the bare name, keeps the absolute path under
    // Qt::UserRole for file_double_clicked, and has a tooltip with the native path and the size.
    ui.files->clear();
    const QDir folder(project_dir);
    ui.project_name->setText(folder.dirName());
    ui.project_name->setToolTip(QDir::toNativeSeparators(project_dir));
    for (const QString& name : project_file_names(project_dir)) {
        const QString path = folder.absoluteFilePath(name);
        auto* item = new QListWidgetItem(name, ui.files);
        item->setData(Qt::UserRole, path);
        // QFileInfo reports a size of 0 for a file that disappeared between the listing and this
        // line, so the tooltip then reads "0 bytes".
        item->setToolTip(QDir::toNativeSeparators(path) + QLatin1Char('\n') +
                         grouped_digits(QFileInfo(path).size()) + QStringLiteral(" bytes"));
    }
}

// Same rebuild as refresh_files, followed by a count. For example, three entries in a folder named
// survey show "3 files in survey".
void Mapstead::refresh_files_and_report() {
    refresh_files();
    statusBar()->showMessage(
        QStringLiteral("%1 in %2")
            .arg(plural(ui.files->count(), "file", "files"), QDir(project_dir).dirName()),
        STATUS_MS);
}

// ------------------------------------------------------------ importing data

void Mapstead::choose_files() {
    // A cancelled dialog still reports: "Imported 0 file(s)" tells the user
    // the project is unchanged.
    import_files(dialogs().open_files(this, QStringLiteral("Import data files"), project_dir,
                                      QStringLiteral("All files (*);;GMT tables (*.txt *.dat *.xyz *.csv);;"
                                                     "Grid files (*.grd *.nc);;Color palettes (*.cpt);;"
                                                     "Seismic files (*.sgy *.segy)")));
}

void Mapstead::import_files(const QStringList& paths) {
    // The copy runs first. Its failure is shown only at the end, after the list, the status and
    // the workspace are updated, so whatever was copied before the failure is already visible
    // behind the error dialog.
    const ProjectImport result = import_into_project(paths, project_dir);

    refresh_files();
    // Selects exactly the names this call recorded and deselects everything else, so the user sees
    // what just arrived. The names are compared with each item's text, which is the bare file
    // name.
    const QSet<QString> recorded(result.recorded.begin(), result.recorded.end());
    for (int row = 0; row < ui.files->count(); ++row) {
        QListWidgetItem* item = ui.files->item(row);
        item->setSelected(recorded.contains(item->text()));
    }
    QString status = QStringLiteral("Imported %1 file(s) into %2")
                         .arg(result.recorded.size())
                         .arg(QDir(project_dir).dirName());
    // Names that were already in the project are not counted. They are appended after a middle
    // dot, e.g. "Imported 2 file(s) into survey · already in the project: a.xyz, b.grd".
    if (!result.already_there.isEmpty()) {
        status +=
            QStringLiteral(" · already in the project: ") + result.already_there.join(QStringLiteral(", "));
    }
    statusBar()->showMessage(status, STATUS_MS);
    // The workspace is saved on every call, even when nothing was copied.
    save_workspace(false, true);
    if (!result.failure.isEmpty()) error(result.failure);
}

void Mapstead::use_selected_files() {
    // Works line by line on the input box. A duplicate is only a line that is exactly equal, so an
    // existing line with extra spaces counts as a different entry.
    QStringList lines = ui.inputs->toPlainText().split(QLatin1Char('\n'));
    int chosen = 0;
    int added = 0;
    // In list order, not in the order they were clicked.
    for (int row = 0; row < ui.files->count(); ++row) {
        const QListWidgetItem* item = ui.files->item(row);
        if (!item->isSelected()) continue;
        ++chosen;
        // A name that is already present counts as chosen but not as added, which selects the
        // "already input files" message below.
        if (lines.contains(item->text())) continue;
        lines << item->text();
        ++added;
    }
    // Drops blank lines. An empty box splits into one empty line, so adding a.xyz gives ["",
    // "a.xyz"], which this turns into ["a.xyz"] with no leading newline.
    lines.removeAll(QString());
    // setPlainText emits textChanged on the input box, which the window connects to
    // update_command, so the command preview follows.
    ui.inputs->setPlainText(lines.join(QLatin1Char('\n')));
    show_advanced_options();
    QString outcome;
    // For example, selecting two files of which one is already listed gives chosen 2 and added 1,
    // and so "Added 1 file to the input files".
    if (chosen == 0) {
        outcome = QStringLiteral("Select files in the list to use them as input");
    } else if (added == 0) {
        outcome = QStringLiteral("The selected files are already input files");
    } else {
        outcome = QStringLiteral("Added %1 to the input files").arg(plural(added, "file", "files"));
    }
    statusBar()->showMessage(outcome, STATUS_MS);
}

void Mapstead::file_double_clicked(QListWidgetItem* item) {
    if (!item) return;
    const QString path = item->data(Qt::UserRole).toString();
    // Dispatches on the lower-cased suffix. .bat, .cmd and .gmt always go to the script importer
    // and .txt is tried as a script. Everything else, including a .txt that does not parse, goes
    // to preview_file.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bat") || suffix == QLatin1String("cmd") || suffix == QLatin1String("gmt")) {
        import_map_script_file(path);
        return;
    }
    if (suffix == QLatin1String("txt")) {
        // A .txt is a script when the reader takes it, and a table otherwise.
        bool script = false;
        // The parse result is discarded; only whether an Error is thrown matters, and such an
        // Error from reading or parsing makes the file a table. A .txt that passes is read and
        // parsed again inside import_map_script_file.
        try {
            (void)parse_batch(read_script_file(path).toStdString(), catalog());
            script = true;
        } catch (const Error&) {
        }
        if (script) {
            import_map_script_file(path);
            return;
        }
    }
    preview_file(path);
}

// ---------------------------------------------------------- importing scripts

QString Mapstead::read_script_file(const QString& path) { return read_script_text(path); }

void Mapstead::choose_map_script() {
    const QString path =
        dialogs().open_file(this, QStringLiteral("Import text commands and draw map"), project_dir,
                            QStringLiteral("GMT command files (*.txt *.bat *.cmd *.gmt);;All files (*)"));
    // An empty path means the dialog was cancelled, and nothing changes.
    if (path.isEmpty()) return;
    import_map_script_file(path);
}

std::optional<BatchImport> Mapstead::import_map_script_file(const QString& path) {
    // Returns the parsed batch on success and nullopt on each failure, so callers can tell whether
    // the editor text was replaced. A running workflow stops the import before the file is even
    // read.
    if (run->busy()) {
        live_failure(QStringLiteral("Wait for the running workflow to finish before importing another map."));
        return std::nullopt;
    }
    QString text;
    BatchImport parsed;
    // Reading and parsing come before any change to the window. A script that fails to parse
    // leaves the editor, the pending tool and the project folder as they were.
    try {
        text = read_script_file(path);
        parsed = parse_batch(text.toStdString(), catalog());
    } catch (const Error& failure) {
        live_failure(message_of(failure));
        return std::nullopt;
    }
    // Past this point the import is committed: the pending tool is cleared before any inputs are
    // copied.
    clear_pending_tool();

    ScriptInputs inputs_copied;
    try {
        // The files the script needs are looked for in the script's own folder and copied into the
        // project folder.
        inputs_copied =
            copy_script_inputs(parsed.required_files, QFileInfo(path).absolutePath(), project_dir);
    } catch (const Error& failure) {
        // Refreshes before reporting, since the copy may have placed some files before it failed.
        refresh_files();
        live_failure(message_of(failure));
        return std::nullopt;
    }
    const QString script_name = QFileInfo(path).fileName();
    if (!inputs_copied.copied.isEmpty()) {
        ui.log->appendPlainText(QStringLiteral("Copied from the folder of %1: %2")
                                    .arg(script_name, inputs_copied.copied.join(QStringLiteral(", "))));
    }
    // Refused inputs are logged one per line, while the status bar shows only their number.
    for (const QString& refused : inputs_copied.refused)
        ui.log->appendPlainText(QStringLiteral("Not copied: ") + refused);

    // One edit, so the user can undo the import in one step.
    ui.script_editor->replace_script_text(text);
    ui.editor_tabs->setCurrentWidget(ui.live_tab);
    // Same action as the "Save & update map" button. Then the list is refreshed so the copied
    // inputs appear.
    save_live_script();
    refresh_files();

    // For example: "Imported survey.bat · copied 2 input files · 1 not copied (see Run log)".
    QString status = QStringLiteral("Imported %1 · copied %2")
                         .arg(script_name, plural(inputs_copied.copied.size(), "input file", "input files"));
    if (!inputs_copied.refused.isEmpty()) {
        status += QStringLiteral(" · %1 not copied (see Run log)").arg(inputs_copied.refused.size());
    }
    statusBar()->showMessage(status, STATUS_MS);
    return parsed;
}

void Mapstead::import_batch_dialog() {
    if (run->busy()) {
        error(QStringLiteral("Wait for the workflow to finish before replacing it."));
        return;
    }
    // The dialog gets a callback that runs import_batch_text and turns an Error into its message.
    // An empty string means success, so no exception passes through the dialog.
    WorkflowImportDialog dialog(this, batch_source, project_dir, [this](const QString& text, bool normalize) {
        try {
            import_batch_text(text, normalize);
        } catch (const Error& failure) {
            return message_of(failure);
        }
        return QString();
    });
    if (dialog.exec() == QDialog::Accepted) {
        // The step count is read from queue after the dialog closes, so it counts the steps of the
        // last successful import.
        statusBar()->showMessage(QStringLiteral("Workflow imported · %1")
                                     .arg(plural(static_cast<qsizetype>(queue.size()), "step", "steps")),
                                 STATUS_MS);
    }
}

// --------------------------------------------------------------- file pickers

void Mapstead::choose_stdin() {
    const QString path = dialogs().open_file(this, QStringLiteral("Read standard input from file"),
                                             project_dir, QStringLiteral("All files (*)"));
    // A cancelled dialog leaves the field unchanged.
    if (!path.isEmpty()) ui.stdin_field->setText(path);
}

void Mapstead::choose_output() {
    const QString written = ui.output->text().trimmed();
    // Starts the dialog at the typed output resolved against the project folder, or at output.ps
    // there when the field is blank. absoluteFilePath returns an absolute path as it stands, so a
    // typed absolute path is kept.
    const QString start =
        QDir(project_dir).absoluteFilePath(written.isEmpty() ? QStringLiteral("output.ps") : written);
    const QString path = dialogs().save_file(this, QStringLiteral("Save command output"), start,
                                             QStringLiteral("All files (*)"));
    // The chosen path is stored absolute, not relative to the project folder.
    if (!path.isEmpty()) ui.output->setText(path);
}

// ----------------------------------------------------------- switching project

void Mapstead::open_project() {
    if (run->busy()) {
        error(QStringLiteral("Wait for the running command to finish before changing projects."));
        return;
    }
    const QString folder =
        dialogs().existing_folder(this, QStringLiteral("Choose a project folder"), project_dir);
    // A cancelled folder dialog leaves the current project open.
    if (folder.isEmpty()) return;
    switch_project(folder);
}

void Mapstead::switch_project(const QString& folder) {
    // Relative paths resolve against the process's working directory and "." and ".." parts are
    // removed. This gives project_dir a single spelling for comparisons such as the one in
    // open_quick_start_sample.
    const QString chosen = QDir::cleanPath(QDir(folder).absolutePath());
    // A missing path, or a path naming a file, stops here before anything is saved or cleared.
    if (!QFileInfo(chosen).isDir()) {
        error(QStringLiteral("%1: no such folder").arg(QDir::toNativeSeparators(chosen)));
        return;
    }
    // Unsaved edits of the old project's script are saved, dropped or keep
    // the window where it is.
    if (!settle_unsaved_script()) {
        return;
    }
    // The old workspace is written while project_dir still names the old folder. Moving this below
    // the assignment would write it into the new project instead.
    save_workspace(false, true);
    project_dir = chosen;

    // Nothing of the previous project stays in view: its map, its file
    // choice for the preview, its data view.
    last_output.reset();
    restored_output.reset();
    preview_pixmap = QPixmap();
    ui.image_label->clear();
    ui.image_label->setText(QStringLiteral("Map preview"));
    ui.preview_title->setText(QStringLiteral("No output"));
    ui.preview_note->clear();
    ui.text_output->clear();

    // Reads the new folder's workspace only after the old preview state has been reset.
    // schedule_first_preview below then picks restored_output if it is still a file, otherwise a
    // known output file in the new folder.
    load_workspace();
    refresh_files();
    save_settings();
    statusBar()->showMessage(QStringLiteral("Opened project ") + QDir::toNativeSeparators(project_dir),
                             STATUS_MS);
    schedule_first_preview();
}

// ------------------------------------------------------------- opening outputs

void Mapstead::open_output() {
    // Each of the three failures reports in the status bar rather than in a dialog.
    if (!last_output) {
        statusBar()->showMessage(QStringLiteral("No output to open yet · Draw or preview a map first"),
                                 STATUS_MS);
        return;
    }
    // isFile is false both for a deleted file and for a path that is now a folder.
    if (!QFileInfo(*last_output).isFile()) {
        statusBar()->showMessage(
            QStringLiteral("%1 no longer exists").arg(QDir::toNativeSeparators(*last_output)), STATUS_MS);
        return;
    }
    // openUrl returns false when the desktop has no handler for the file type.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(*last_output))) {
        statusBar()->showMessage(
            QStringLiteral("No program could open %1").arg(QDir::toNativeSeparators(*last_output)),
            STATUS_MS);
        return;
    }
    statusBar()->showMessage(QStringLiteral("Opened ") + QFileInfo(*last_output).fileName(), STATUS_MS);
}

void Mapstead::open_folder() {
    // Same check for the folder: false means no file manager took it.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(project_dir))) {
        statusBar()->showMessage(
            QStringLiteral("No file manager could open %1").arg(QDir::toNativeSeparators(project_dir)),
            STATUS_MS);
        return;
    }
    statusBar()->showMessage(QStringLiteral("Opened folder ") + QDir::toNativeSeparators(project_dir),
                             STATUS_MS);
}

}  // namespace mapstead
