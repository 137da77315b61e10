#pragma once
// The layers panel beside the preview: the map's visible layers front to
// back, each a row with small arrows that move it one step up or down.
//
// The panel never keeps its own copy of the script: it lists whatever the map
// script editor holds, 200 ms after the last edit, and a move applies only to
// the exact text its rows were listed from. A move goes through the editor
// (one undoable step) and the window's normal save path, so the redraw, its
// errors and the saved baseline are the editor's as for any other save.
#include <QFrame>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/layers.hpp"

class QEnterEvent;
class QLabel;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace mapstead {

class Mapstead;

// One row of the list: position, label and the two arrows. The arrows are
// shown only while the row is hovered or it or one of its arrows has focus,
// so a long list stays quiet to read.
class LayerRow : public QFrame {
    Q_OBJECT

public:
    LayerRow(const MapLayer& layer, int position, QWidget* parent = nullptr);

    // Shows another layer at another position. A listing reuses the rows it
    // already has, so typing in a long script does not rebuild every widget.
    void show_layer(const MapLayer& layer, int position);

    MapLayer layer;
    bool hovered = false;
    QLabel* number = nullptr;
    QLabel* title = nullptr;
    QToolButton* up_button = nullptr;
    QToolButton* down_button = nullptr;

signals:
    // direction: -1 one step toward the front (up), +1 toward the back (down).
    void moveRequested(int key, int direction);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_arrow_visibility();
    // Focus moves in steps (row out, arrow in); judge once it has settled.
    void update_arrow_visibility_later();
};

class LayersPanel : public QWidget {
    Q_OBJECT

public:
    // The refresh delay after an edit and the period of the availability poll.
    static constexpr int REFRESH_MS = 200;
    static constexpr int AVAILABILITY_MS = 250;

    LayersPanel(Mapstead* window, QWidget* parent = nullptr);

    Mapstead* window;
    std::vector<LayerRow*> rows;             // top (front-most) first
    std::optional<QString> source_snapshot;  // the editor text the rows were listed from
    QTimer* refresh_timer = nullptr;
    QTimer* availability_timer = nullptr;
    QScrollArea* list = nullptr;
    QLabel* notice = nullptr;

    // Lists again 200 ms after the last call.
    void schedule_refresh();
    // Lists the editor's text now.
    void refresh();
    // True while a run, a render or an update is under way, which a move
    // must not overlap.
    bool busy() const;
    void update_availability();
    void move(int key, int direction);
    void shutdown();

signals:
    // After every listing, with the rows in place.
    void listed();

private:
    QWidget* content = nullptr;
    QVBoxLayout* content_layout = nullptr;
    // Hidden rows of earlier, longer listings, ready to be shown again.
    std::vector<LayerRow*> spare;

    // One row per layer, reusing the rows of the last listing; true when the
    // number of rows changed.
    bool show_rows(const std::vector<MapLayer>& layers);

    void set_notice(const QString& text);
};

}  // namespace mapstead
