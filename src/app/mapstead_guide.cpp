// The quick start guide's side of the window: opening the guide, the actions
// its buttons run on the real editor, and the sample opener behind "Open
// sample project". The copying itself lives in system/sample_project.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>

#include "app/mapstead.hpp"
#include "app/quick_start.hpp"
#include "core/errors.hpp"
#include "system/paths.hpp"
#include "system/qt_text.hpp"
#include "system/sample_project.hpp"

namespace mapstead {

namespace {

const QString SAMPLE_TITLE = QStringLiteral("Gravity Map with Precambrian Outcrops");

QString resolved(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool running(const QProcess* child) { return child != nullptr && child->state() != QProcess::NotRunning; }

}  // namespace

void Mapstead::show_quick_start() {
    if (ui.quick_start == nullptr) {
        QuickStartGuide::Callbacks actions = {
            {QStringLiteral("sample"), [this] { open_quick_start_sample(); }},
            {QStringLiteral("script"), [this] { show_map_script(); }},
            {QStringLiteral("preview"), [this] { ui.output_tabs->setCurrentIndex(0); }},
            {QStringLiteral("log"), [this] { ui.output_tabs->setCurrentWidget(ui.log); }},
            {QStringLiteral("title"), [this] { find_sample_title(); }},
            // As a click on grdfilter in the tool tree would.
            {QStringLiteral("tool"), [this] { stage_tool_name(QStringLiteral("grdfilter")); }},
            {QStringLiteral("advanced"),
             [this] {
                 set_advanced_tools(true);
                 show_advanced_options();
             }},
        };
        ui.quick_start = new QuickStartGuide(this, std::move(actions));
    }
    ui.quick_start->show();
    ui.quick_start->raise();
    ui.quick_start->activateWindow();
}

void Mapstead::show_map_script() {
    ui.editor_tabs->setCurrentWidget(ui.live_tab);
    activateWindow();
    ui.live_editor->setFocus(Qt::OtherFocusReason);
}

void Mapstead::find_sample_title() {
    show_map_script();
    // No find flags: the search ignores case, so a title the user wrote in
    // lower case is still found.
    const QTextCursor found = ui.live_editor->document()->find(SAMPLE_TITLE, 0);
    if (found.isNull()) {
        statusBar()->showMessage(
            QStringLiteral(
                "Sample title not found. Open Oklahoma Gravity or edit the title already in your script."),
            10000);
        return;
    }
    ui.live_editor->setTextCursor(found);
    ui.live_editor->ensureCursorVisible();
}

void Mapstead::open_quick_start_sample() {
    QString target;
    try {
        target = QDir(QDir(user_data_root()).filePath(QStringLiteral("projects")))
                     .filePath(QString::fromLatin1(SAMPLE_PROJECT_NAME));
    } catch (const FileError& failure) {
        error(qtext(failure.what()));
        return;
    }
    if (resolved(target) == resolved(project_dir)) {
        // Already open: the user's text stays as it is, saved or not.
        show_map_script();
        ui.output_tabs->setCurrentIndex(0);
        return;
    }
    if (run->busy() || pending_live_source || running(preview_process)) {
        error(QStringLiteral("Wait for the current map update to finish before opening the sample."));
        return;
    }
    // Unsaved edits of the open script are settled by switch_project's
    // question (save, discard or stay) before anything is replaced.
    try {
        const QStringList copied = prepare_sample_project(resource_root(), target);
        if (!copied.isEmpty()) {
            ui.log->appendPlainText(QStringLiteral("Copied from the sample: ") +
                                    copied.join(QStringLiteral(", ")));
        }
    } catch (const FileError& failure) {
        error(qtext(failure.what()));
        return;
    }
    switch_project(target);
    if (resolved(project_dir) != resolved(target)) return;  // the switch said why it did not happen
    show_map_script();
    const QDir folder(project_dir);
    for (const auto& name : {QStringLiteral("grav.pdf"), QStringLiteral("grav.ps")}) {
        if (QFileInfo(folder.filePath(name)).isFile()) {
            preview_file(folder.filePath(name));
            break;
        }
    }
}

}  // namespace mapstead
