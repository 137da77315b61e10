/*
 * Scales the window's preview image in a scroll area between the fitted size (zoom 1) and
 * MAX_ZOOM. For PostScript and PDF files, once the zoom has rested, it also swaps in a sharper
 * Ghostscript render. The window supplies the image, its file, the project folder and Ghostscript
 * through callbacks. follow_base compares pixmap cache keys, so a new image drops any sharper
 * render and stops a running one. show arms a single-shot timer for sharpen, which loads a cached
 * render or starts one QProcess, while the viewport's event filter turns Ctrl+wheel into zoom_by
 * and left drags into panning.
 */
#include "app/preview_zoom.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "system/preview_files.hpp"

namespace mapstead {
namespace {

// A zoom is settled once the wheel has rested this long; only then is a
// sharper render worth its seconds.
constexpr int SHARPEN_DELAY_MS = 250;
// How long stop_render waits for a killed Ghostscript to exit before leaving it to deleteLater.
constexpr int RENDER_KILL_WAIT_MS = 1000;
// The image label's minimum size in the fitted view.
constexpr QSize FIT_MINIMUM(180, 160);

}  // namespace

PreviewZoom::PreviewZoom(QScrollArea* scroll, QLabel* label, QObject* parent)
    : QObject(parent), scroll_(scroll), label_(label) {
    sharpen_timer_.setSingleShot(true);
    sharpen_timer_.setInterval(SHARPEN_DELAY_MS);
    // Starting the timer again restarts its delay, so a burst of wheel steps leads to one sharpen.
    connect(&sharpen_timer_, &QTimer::timeout, this, [this] { sharpen(); });
    scroll_->viewport()->installEventFilter(this);
    // A click into the map gives it the keyboard, so + and − reach it.
    scroll_->setFocusPolicy(Qt::StrongFocus);
}

// SHARP_DPI ascends. A need of 300 returns 330, and 500 passes every level and returns 440.
int PreviewZoom::sharp_dpi_for(double needed) {
    for (const int dpi : SHARP_DPI) {
        if (dpi >= needed) return dpi;
    }
    return SHARP_DPI[std::size(SHARP_DPI) - 1];
}

// With no sharper render, the view scales from the base image at PREVIEW_DPI.
int PreviewZoom::shown_dpi() const { return sharp_.isNull() ? PREVIEW_DPI : sharp_dpi_; }

bool PreviewZoom::rendering() const { return render_ && render_->state() != QProcess::NotRunning; }

bool PreviewZoom::is_page() const {
    const QString suffix = QFileInfo(file_).suffix().toLower();
    return suffix == u"ps" || suffix == u"eps" || suffix == u"pdf";
}

void PreviewZoom::follow_base() {
    const QPixmap& base = base_image();
    // A matching cache key keeps the zoom, the sharper render and any running render as they are.
    if (base.cacheKey() == base_key_) return;
    // A new image: a sharper render of the old one no longer matches it. A
    // redraw of the same map keeps the user's zoom; another file starts at fit.
    base_key_ = base.cacheKey();
    const QString file = base_file();
    if (file != file_) zoom_ = 1.0;
    file_ = file;
    sharp_ = QPixmap();
    sharp_dpi_ = 0;
    stop_render();
}

QSize PreviewZoom::fitted_size() const {
    const QSize area = scroll_->viewport()->size();
    // Keeps 18 pixels of the viewport free on each axis, but never lets the room fall below 100
    // pixels, so a tiny viewport still yields a fit.
    const QSize room(std::max(100, area.width() - 18), std::max(100, area.height() - 18));
    return base_image().size().scaled(room, Qt::KeepAspectRatio);
}

double PreviewZoom::needed_dpi(const QSize& shown) const {
    const QPixmap& base = base_image();
    if (base.width() <= 0) return 0;
    // The needed dpi grows with the shown width. A base 1000 pixels wide, shown 2000 wide, needs
    // twice PREVIEW_DPI.
    return PREVIEW_DPI * static_cast<double>(shown.width()) / base.width();
}

void PreviewZoom::zoom_by(double factor, std::optional<QPoint> anchor) {
    if (base_image().isNull()) return;
    follow_base();
    double next = std::clamp(zoom_ * factor, 1.0, MAX_ZOOM);
    // Steps in and out again land on fit exactly, not a hair above it.
    if (next < 1.0 + 1e-6) next = 1.0;
    // When the clamp leaves the zoom unchanged, as with zooming in at MAX_ZOOM, the scroll
    // position is left alone too.
    if (std::abs(next - zoom_) < 1e-9) return;
    const QSize viewport = scroll_->viewport()->size();
    const QPoint at = anchor.value_or(QPoint(viewport.width() / 2, viewport.height() / 2));
    // The point of the map under `at`, as a fraction of the image, stays
    // under `at` after the zoom.
    const QSize before = fitted_size() * zoom_;
    // An image smaller than the viewport is treated as centred in it, so half the spare width
    // comes off before taking the fraction.
    const auto offset = [](int outer, int inner) { return std::max(0, (outer - inner) / 2); };
    // For example, scroll 100 with the anchor at x 200 over an image 1200 wide that fills the
    // viewport gives fx = 300 / 1200 = 0.25.
    const double fx = (scroll_->horizontalScrollBar()->value() + at.x() -
                       offset(std::max(viewport.width(), before.width()), before.width())) /
                      std::max(1.0, static_cast<double>(before.width()));
    const double fy = (scroll_->verticalScrollBar()->value() + at.y() -
                       offset(std::max(viewport.height(), before.height()), before.height())) /
                      std::max(1.0, static_cast<double>(before.height()));
    zoom_ = next;
    show();
    const QSize after = fitted_size() * zoom_;
    // The scroll area takes the label's new size on its next layout pass.
    QTimer::singleShot(0, this, [this, fx, fy, at, after, offset] {
        const QSize area = scroll_->viewport()->size();
        scroll_->horizontalScrollBar()->setValue(
            qRound(fx * after.width()) + offset(std::max(area.width(), after.width()), after.width()) -
            at.x());
        scroll_->verticalScrollBar()->setValue(
            qRound(fy * after.height()) + offset(std::max(area.height(), after.height()), after.height()) -
            at.y());
    });
}

void PreviewZoom::reset() {
    zoom_ = 1.0;
    // Only the minimum size and the pending sharpen change here. The old pixmap stays until the
    // caller shows the fitted one.
    label_->setMinimumSize(FIT_MINIMUM);
    sharpen_timer_.stop();
}

void PreviewZoom::show() {
    const QPixmap& base = base_image();
    if (base.isNull()) return;
    follow_base();
    const QSize shown = fitted_size() * zoom_;
    const QPixmap& source = sharp_.isNull() ? base : sharp_;
    label_->setPixmap(source.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The label's own minimum would keep it at the viewport's size; zoomed,
    // it needs the image's size so the scroll bars appear.
    label_->setMinimumSize(zoomed() ? shown.expandedTo(FIT_MINIMUM) : FIT_MINIMUM);
    label_->setCursor(zoomed() ? Qt::OpenHandCursor : Qt::ArrowCursor);
    // The 5% margin keeps a slight overshoot from starting a render, and nothing is scheduled once
    // the largest level is shown.
    if (is_page() && needed_dpi(shown) > shown_dpi() * 1.05 &&
        shown_dpi() < SHARP_DPI[std::size(SHARP_DPI) - 1]) {
        sharpen_timer_.start();
    }
}

void PreviewZoom::sharpen() {
    const QSize shown = fitted_size() * zoom_;
    const int dpi = sharp_dpi_for(needed_dpi(shown));
    // Nothing is gained below the resolution already shown, or while a render at this level or
    // higher is running.
    if (dpi <= shown_dpi()) return;
    if (rendering() && render_dpi_ >= dpi) return;
    const QString root = project_dir();
    const QString target = preview_target(root, file_, dpi);
    const QFileInfo cached(target);
    const QFileInfo source(file_);
    // A cached file at least as new as the source is used directly. If it fails to load, a fresh
    // render follows.
    if (cached.isFile() && cached.lastModified() >= source.lastModified()) {
        QPixmap image;
        if (image.load(target)) {
            sharp_ = image;
            sharp_dpi_ = dpi;
            show();
            return;
        }
    }
    const std::optional<QString> ghostscript = find_ghostscript();
    if (!ghostscript) return;  // the preview already says that Ghostscript is missing
    // One render at a time: the older process is disconnected and killed first.
    stop_render();
    QDir(root).mkpath(QStringLiteral(".preview"));
    auto* render = new QProcess(this);
    render_ = render;
    render_dpi_ = dpi;
    ++renders_;
    render->setWorkingDirectory(root);
    render->setStandardInputFile(QProcess::nullDevice());
    render->setStandardOutputFile(QProcess::nullDevice());
    // Captured so that done can drop a result that arrives after the shown image has changed.
    const qint64 key = base_key_;
    const auto done = [this, render, target, dpi, key](bool rendered) {
        render->deleteLater();
        // deleteLater comes first, so every path frees the process. A superseded render, or one
        // for an older image, is ignored.
        if (render != render_ || key != base_key_) return;
        QPixmap image;
        if (rendered && image.load(target)) {
            sharp_ = image;
            sharp_dpi_ = dpi;
            show();
            return;
        }
        if (report) {
            // Ghostscript's error output when it wrote any, otherwise Qt's description of the
            // process error.
            QString details = QString::fromUtf8(render->readAllStandardError()).trimmed();
            if (details.isEmpty()) details = render->errorString();
            report(QStringLiteral("The zoomed preview could not be rendered sharper: ") + details);
        }
    };
    connect(render, &QProcess::finished, this, [done](int code, QProcess::ExitStatus status) {
        done(code == 0 && status == QProcess::NormalExit);
    });
    connect(render, &QProcess::errorOccurred, this, [done](QProcess::ProcessError failure) {
        // A process that fails to start never emits finished, so only that error ends the render
        // here; other errors are followed by finished.
        if (failure == QProcess::FailedToStart) done(false);
    });
    render->start(*ghostscript, ghostscript_arguments(target, file_, dpi));
}

void PreviewZoom::stop_render() {
    sharpen_timer_.stop();
    if (!render_) return;
    QProcess* older = render_;
    render_ = nullptr;
    // Disconnecting before the kill keeps the killed process's finished signal from reaching done
    // and reporting a failure.
    older->disconnect(this);
    if (older->state() != QProcess::NotRunning) {
        older->kill();
        older->waitForFinished(RENDER_KILL_WAIT_MS);
    }
    older->deleteLater();
}

bool PreviewZoom::eventFilter(QObject* watched, QEvent* event) {
    if (watched != scroll_->viewport()) return false;
    switch (event->type()) {
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Without Ctrl the wheel is left to scroll as usual.
            if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
            const int delta = wheel->angleDelta().y();
            // Every wheel event steps by STEP, whatever the size of its delta, and the event is
            // consumed even when the delta is zero.
            if (delta != 0) zoom_by(delta > 0 ? STEP : 1.0 / STEP, wheel->position().toPoint());
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Focus is taken on every press, even when no pan starts.
            scroll_->setFocus(Qt::MouseFocusReason);
            if (mouse->button() != Qt::LeftButton || !zoomed()) return false;
            panning_ = true;
            pan_from_ = mouse->position().toPoint();
            // During the drag the scroll bars move opposite to the mouse, measured from their
            // values at the press.
            scroll_from_ = {scroll_->horizontalScrollBar()->value(), scroll_->verticalScrollBar()->value()};
            label_->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        case QEvent::MouseMove: {
            if (!panning_) return false;
            const QPoint moved = static_cast<QMouseEvent*>(event)->position().toPoint() - pan_from_;
            scroll_->horizontalScrollBar()->setValue(scroll_from_.x() - moved.x());
            scroll_->verticalScrollBar()->setValue(scroll_from_.y() - moved.y());
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!panning_) return false;
            panning_ = false;
            label_->setCursor(zoomed() ? Qt::OpenHandCursor : Qt::ArrowCursor);
            return true;
        default:
            return false;
    }
}

}  // namespace mapstead
