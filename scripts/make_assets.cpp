// Draws the application logo (logo.png) and window icon (icon.ico) of
// resources/gmt_mapstead/assets. Build against Qt6Gui and run with
// QT_QPA_PLATFORM=offscreen: make_assets LOGO.png ICON.ico
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
static QImage draw(int s) {
    QImage img(s, s, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = s / 128.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#a32622"));
    p.drawRoundedRect(QRectF(4 * u, 4 * u, 120 * u, 120 * u), 22 * u, 22 * u);
    // Contour lines of a small hill, off-centre like a real map feature.
    QPen pen(Qt::white, std::max(1.0, 5.5 * u));
    pen.setCapStyle(Qt::RoundCap);
    p.setBrush(Qt::NoBrush);
    for (int k = 0; k < 3; ++k) {
        const double r = (16 + 15 * k) * u;
        QPainterPath path;
        for (int i = 0; i <= 72; ++i) {
            const double a = i * 2 * M_PI / 72;
            const double w = 1 + 0.13 * std::sin(3 * a + k) + 0.07 * std::cos(5 * a);
            const double x = 60 * u + r * 1.15 * w * std::cos(a);
            const double y = 66 * u + r * 0.9 * w * std::sin(a);
            if (i == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        pen.setColor(k == 0 ? QColor(Qt::white) : QColor(255, 255, 255, 255 - 55 * k));
        p.setPen(pen);
        p.drawPath(path);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(60 * u, 64 * u), 6 * u, 6 * u);
    return img;
}
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    draw(128).save(argv[1], "PNG");
    QImageWriter w(argv[2], "ico");
    if (!w.write(draw(64))) return 1;
    return 0;
}
