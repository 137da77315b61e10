#pragma once
// Zoom and pan for the map preview. The fitted image is zoom 1; Ctrl+wheel,
// the + and − keys and buttons zoom in steps, a drag pans, "Fit" returns.
// Once a PostScript or PDF map is shown larger than it was rendered,
// Ghostscript renders it again at a higher resolution into the render cache
// (keyed by resolution), so text and contour labels stay sharp.
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class QLabel;
class QProcess;
class QScrollArea;

namespace mapstead {

class PreviewZoom : public QObject {
    Q_OBJECT

public:
    static constexpr double STEP = 1.25;
    static constexpr double MAX_ZOOM = 8.0;
    // Sharper renders come in these resolutions; the largest keeps an A4
    // page under about 80 MB of pixels.
    static constexpr int SHARP_DPI[] = {220, 330, 440};

    PreviewZoom(QScrollArea* scroll, QLabel* label, QObject* parent);

    // What the window shows: its full-size image (at the preview resolution)
    // and the file it came from. A new image of another file starts at fit.
    std::function<const QPixmap&()> base_image;
    std::function<QString()> base_file;
    std::function<QString()> project_dir;
    std::function<std::optional<QString>()> find_ghostscript;
    // Says why a sharper render failed (the run log).
    std::function<void(const QString&)> report;

    double zoom() const { return zoom_; }
    bool zoomed() const { return zoom_ > 1.0; }
    // Zoom by `factor` around `anchor` (viewport coordinates; the centre when
    // none), between fit and MAX_ZOOM.
    void zoom_by(double factor, std::optional<QPoint> anchor = std::nullopt);
    void zoom_in() { zoom_by(STEP); }
    void zoom_out() { zoom_by(1.0 / STEP); }
    // Back to fit; the caller shows the fitted image.
    void reset();
    // Shows the image at the current zoom, from the sharpest render at hand.
    void show();

    // For the status of the view: the resolution of the image it scales
    // from, and how many sharper renders were started.
    int shown_dpi() const;
    int renders_started() const { return renders_; }
    bool rendering() const;

    // The resolution to render for an image shown at `needed` dpi: the
    // smallest level at or above it, at most the largest level.
    static int sharp_dpi_for(double needed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* scroll_;
    QLabel* label_;
    double zoom_ = 1.0;
    qint64 base_key_ = 0;
    QString file_;
    QPixmap sharp_;
    int sharp_dpi_ = 0;
    QTimer sharpen_timer_;
    QPointer<QProcess> render_;
    int render_dpi_ = 0;
    int renders_ = 0;
    bool panning_ = false;
    QPoint pan_from_;
    QPoint scroll_from_;

    void follow_base();
    QSize fitted_size() const;
    bool is_page() const;
    double needed_dpi(const QSize& shown) const;
    void sharpen();
    void stop_render();
};

}  // namespace mapstead
