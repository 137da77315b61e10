// The map preview: shows a project file in the preview pane. Pictures load
// directly, PostScript and PDF render through Ghostscript into the project's
// ".preview" folder, anything else shows as text. A render that fails never
// blanks the map already shown: the full-size image is replaced only when a
// new one has loaded.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QTabWidget>
#include <algorithm>

#include "app/mapstead.hpp"
#include "app/preview_zoom.hpp"
#include "core/errors.hpp"
#include "system/preview_files.hpp"
#include "system/qt_text.hpp"
#include "system/workspace_files.hpp"

namespace mapstead {
namespace {

constexpr int PREVIEW_TAB = 0;
constexpr int DATA_TAB = 1;
// The render is given this long to end after a newer one replaces it.
constexpr int RENDER_KILL_WAIT_MS = 1000;

bool is_raster(const QString& suffix) {
    static const QStringList kinds{"png", "jpg", "jpeg", "bmp", "tif", "tiff"};
    return kinds.contains(suffix);
}

bool is_page_description(const QString& suffix) {
    static const QStringList kinds{"ps", "eps", "pdf"};
    return kinds.contains(suffix);
}

}  // namespace

void Mapstead::preview_file(const QString& path) {
    last_output = path;
    const QFileInfo info(path);
    ui.preview_title->setText(info.fileName());
    if (!info.exists()) {
        // The file went away between being chosen and being shown: say so
        // instead of rendering nothing, and keep whatever map is shown.
        ui.preview_note->setText(QStringLiteral("This file no longer exists."));
        return;
    }
    ui.preview_note->setText(preview_note_text(path, info.size()));
    const QString suffix = info.suffix().toLower();

    if (is_raster(suffix)) {
        QPixmap image;
        if (image.load(path)) {
            preview_pixmap = image;
            fit_preview();
            ui.output_tabs->setCurrentIndex(PREVIEW_TAB);
            return;
        }
        // An unreadable picture is shown like any other file.
    } else if (is_page_description(suffix)) {
        if (const auto ghostscript = find_ghostscript()) {
            render_postscript(path, *ghostscript);
            return;
        }
        preview_pixmap = QPixmap();
        ui.image_label->clear();
        ui.image_label->setText(
            QStringLiteral("Preview requires Ghostscript.\nUse Open output to view the file."));
        ui.output_tabs->setCurrentIndex(PREVIEW_TAB);
        return;
    }

    try {
        ui.text_output->setPlainText(data_view_text(path));
    } catch (const Error& failure) {
        error(qtext(failure.what()));
        return;
    }
    ui.output_tabs->setCurrentIndex(DATA_TAB);
}

std::optional<QString> Mapstead::find_ghostscript() const {
    return mapstead::find_ghostscript(settings_values(settings).ghostscript, base);
}

void Mapstead::render_postscript(const QString& path, const QString& ghostscript) {
    if (preview_process) {
        // The older render is superseded: it must not report anything, so
        // it is cut loose before it is stopped.
        QProcess* older = preview_process;
        older->disconnect(this);
        if (older->state() != QProcess::NotRunning) {
            older->kill();
            older->waitForFinished(RENDER_KILL_WAIT_MS);
        }
        older->deleteLater();
    }
    QDir(project_dir).mkpath(QStringLiteral(".preview"));
    const QString target = preview_target(project_dir, path);

    auto* render = new QProcess(this);
    preview_process = render;
    render->setWorkingDirectory(project_dir);
    render->setStandardInputFile(QProcess::nullDevice());
    // Ghostscript's page chatter on standard output is not needed.
    render->setStandardOutputFile(QProcess::nullDevice());

    if (preview_pixmap.isNull()) {
        ui.image_label->setText(QStringLiteral("Preparing preview…"));
    }
    ui.output_tabs->setCurrentIndex(PREVIEW_TAB);

    const auto done = [this, render, target](bool rendered) {
        if (render != preview_process) {
            return;
        }
        if (rendered && QFileInfo(target).isFile()) {
            QPixmap image;
            if (image.load(target)) {
                preview_pixmap = image;
                fit_preview();
            }
            return;
        }
        if (preview_pixmap.isNull()) {
            ui.image_label->setText(
                QStringLiteral("Preview unavailable.\nUse Open output to view the generated map."));
        }
        ui.run_status->setText(
            QStringLiteral("Map created; preview could not refresh. Previous preview kept."));
        QString details = QString::fromUtf8(render->readAllStandardError());
        if (details.isEmpty() && render->error() == QProcess::FailedToStart) {
            details = render->errorString();
        }
        if (!details.isEmpty()) {
            ui.log->appendPlainText(details);
        }
    };
    connect(render, &QProcess::finished, this, [done](int code, QProcess::ExitStatus status) {
        done(code == 0 && status == QProcess::NormalExit);
    });
    // A program that cannot start never finishes; report it like a failed
    // render so "Preparing preview…" does not stay forever.
    connect(render, &QProcess::errorOccurred, this, [done](QProcess::ProcessError failure) {
        if (failure == QProcess::FailedToStart) {
            done(false);
        }
    });
    render->start(ghostscript, ghostscript_arguments(target, path));
}

void Mapstead::fit_preview() {
    if (preview_pixmap.isNull()) {
        return;
    }
    if (ui.preview_zoom && ui.preview_zoom->zoomed()) {
        // A resize keeps the user's zoom; only "Fit" goes back to fit.
        ui.preview_zoom->show();
        return;
    }
    const QSize area = ui.image_scroll->viewport()->size();
    const int width = std::max(100, area.width() - 18);
    const int height = std::max(100, area.height() - 18);
    ui.image_label->setPixmap(
        preview_pixmap.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace mapstead
