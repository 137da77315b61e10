#include "app/layers_panel.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>

#include "app/mapstead.hpp"
#include "app/update_controller.hpp"
#include "app/widgets.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "system/qt_text.hpp"

namespace mapstead {
namespace {

// The look of every row, set once on the list rather than on each of its
// thousands of widgets: a sheet per widget is parsed and matched again for
// every row, which made a long list take seconds to appear.
const QString LIST_STYLE = QStringLiteral(
    "QFrame#mapLayer { background:#fafafa; border:1px solid #e5e5e5; border-radius:3px; }"
    "QFrame#mapLayer:focus { border:1px solid #a32622; }"
    "QLabel#layerNumber { color:#8a8a8a;font-size:10px; }"
    "QLabel#layerTitle { color:#333333;font-size:11px; }"
    "QToolButton { background:white; border:1px solid #d7d7d7; border-radius:3px; }"
    "QToolButton:hover { background:#f3e7e6; border-color:#bba6a5; }"
    "QToolButton:disabled { color:#bcbcbc; background:#f4f4f4; }");

QToolButton* arrow(QWidget* parent, Qt::ArrowType type, const QString& direction) {
    auto* button = new QToolButton(parent);
    button->setArrowType(type);
    button->setFixedSize(23, 21);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setToolTip(QStringLiteral("Move ") + direction);
    return button;
}

}  // namespace

// ------------------------------------------------------------------ LayerRow

LayerRow::LayerRow(const MapLayer& shown, int position, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("mapLayer"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(7, 7, 5, 7);
    layout->setSpacing(5);

    number = new QLabel(this);
    number->setObjectName(QStringLiteral("layerNumber"));
    number->setMinimumWidth(13);
    layout->addWidget(number);

    title = new QLabel(this);
    title->setObjectName(QStringLiteral("layerTitle"));
    title->setWordWrap(true);
    layout->addWidget(title, 1);

    // A fixed column: hiding the arrows never changes the row's size.
    auto* column = new QWidget(this);
    column->setFixedSize(24, 43);
    auto* arrows = new QVBoxLayout(column);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(1);
    up_button = arrow(column, Qt::UpArrow, QStringLiteral("up"));
    down_button = arrow(column, Qt::DownArrow, QStringLiteral("down"));
    arrows->addWidget(up_button);
    arrows->addWidget(down_button);
    layout->addWidget(column);

    connect(up_button, &QToolButton::clicked, this, [this] { emit moveRequested(layer.key, -1); });
    connect(down_button, &QToolButton::clicked, this, [this] { emit moveRequested(layer.key, +1); });
    up_button->installEventFilter(this);
    down_button->installEventFilter(this);
    show_layer(shown, position);
    update_arrow_visibility();
}

void LayerRow::show_layer(const MapLayer& shown, int position) {
    // Most listings follow an edit that left the layers as they were: touch
    // only what changed, so an unchanged row costs no text layout.
    const QString text = qtext(shown.label);
    const QString name = QStringLiteral("Layer %1: ").arg(position) + text;
    layer = shown;
    if (accessibleName() != name) {
        setAccessibleName(name);
        number->setText(QString::number(position));
        title->setText(text);
        up_button->setAccessibleName(QStringLiteral("Move ") + text + QStringLiteral(" up"));
        down_button->setAccessibleName(QStringLiteral("Move ") + text + QStringLiteral(" down"));
    }
    up_button->setEnabled(layer.can_move_up);
    down_button->setEnabled(layer.can_move_down);
}

void LayerRow::update_arrow_visibility() {
    const bool shown = hovered || hasFocus() || up_button->hasFocus() || down_button->hasFocus();
    up_button->setVisible(shown);
    down_button->setVisible(shown);
}

void LayerRow::update_arrow_visibility_later() {
    QTimer::singleShot(0, this, [this] { update_arrow_visibility(); });
}

void LayerRow::enterEvent(QEnterEvent* event) {
    hovered = true;
    update_arrow_visibility();
    QFrame::enterEvent(event);
}

void LayerRow::leaveEvent(QEvent* event) {
    hovered = false;
    update_arrow_visibility();
    QFrame::leaveEvent(event);
}

void LayerRow::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    update_arrow_visibility();
}

void LayerRow::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    update_arrow_visibility_later();
}

bool LayerRow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == up_button || watched == down_button) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update_arrow_visibility_later();
    }
    return QFrame::eventFilter(watched, event);
}

// --------------------------------------------------------------- LayersPanel

LayersPanel::LayersPanel(Mapstead* owner, QWidget* parent) : QWidget(parent), window(owner) {
    setObjectName(QStringLiteral("layersPanel"));
    setFixedWidth(196);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 7, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(label(QStringLiteral("Layers"), QStringLiteral("section")));
    auto* caption = label(QStringLiteral("Front to back"), QStringLiteral("muted"));
    caption->setStyleSheet(QStringLiteral("font-size:11px;"));
    layout->addWidget(caption);

    list = new QScrollArea;
    list->setObjectName(QStringLiteral("layersList"));
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(list, 1);
    content = new QWidget;
    content->setStyleSheet(LIST_STYLE);
    content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 2, 0);
    content_layout->setSpacing(5);
    content_layout->addStretch();
    list->setWidget(content);

    notice = label({}, QStringLiteral("muted"), true);
    notice->setStyleSheet(QStringLiteral("font-size:11px;"));
    layout->addWidget(notice);

    refresh_timer = new QTimer(this);
    refresh_timer->setSingleShot(true);
    connect(refresh_timer, &QTimer::timeout, this, [this] { refresh(); });
    availability_timer = new QTimer(this);
    availability_timer->setInterval(AVAILABILITY_MS);
    connect(availability_timer, &QTimer::timeout, this, [this] { update_availability(); });

    connect(window->widgets().live_editor, &QPlainTextEdit::textChanged, this,
            [this] { schedule_refresh(); });
    availability_timer->start();
    schedule_refresh();
}

void LayersPanel::schedule_refresh() { refresh_timer->start(REFRESH_MS); }

void LayersPanel::refresh() {
    refresh_timer->stop();
    const QString text = window->widgets().live_editor->toPlainText();
    source_snapshot = text;

    std::vector<MapLayer> layers;
    QString reason;
    const std::string source = text.toStdString();
    if (!text::strip(source).empty()) {
        try {
            layers = layers_for_script(source, window->catalog());
        } catch (const InvalidLayersError&) {
            reason = QStringLiteral("Finish editing your map script to see its layers.");
        } catch (const LayersError& refused) {
            // The reader's own sentence says what keeps this map from being
            // arranged here; a generic line would leave the user guessing.
            reason = qtext(refused.what());
        } catch (const Error& failure) {
            // The command catalog could not be read: nothing can be listed,
            // and the old rows must not stay to act on the new text.
            reason = qtext(failure.what());
        }
    }

    QScrollBar* scroll = list->verticalScrollBar();
    const int position = scroll->value();
    const bool resized = show_rows(layers);

    if (!reason.isEmpty()) {
        set_notice(reason);
    } else if (layers.empty()) {
        set_notice(QStringLiteral("Open a map to see its layers."));
    } else {
        set_notice({});
    }

    if (resized) {
        // The scroll range follows a new number of rows only once the list
        // has laid them out; do that now so the old position can be restored
        // at once. With as many rows as before, the range stays as it was.
        content_layout->activate();
        QEvent relayout(QEvent::LayoutRequest);
        QApplication::sendEvent(list, &relayout);
    }
    scroll->setValue(position);

    update_availability();
    emit listed();
}

bool LayersPanel::show_rows(const std::vector<MapLayer>& layers) {
    const bool resized = rows.size() != layers.size();
    // Showing or hiding a widget lays out every visible ancestor again, which
    // for one row after another costs the square of their number. With the
    // list hidden meanwhile, the rows change in one layout pass. Not while
    // the keyboard focus is in the list: hiding it would take the focus away.
    const QWidget* focused = QApplication::focusWidget();
    const bool hide_list = resized && content->isVisible() && !(focused && content->isAncestorOf(focused));
    if (hide_list) content->hide();

    // Rows beyond the new list are hidden and kept for a later listing: an
    // edit that leaves the script unreadable for a moment (an open quote)
    // would otherwise cost every row of a long list to be built again. Kept
    // rows are hidden, so they cannot be clicked, and the layout holds them
    // right after the shown rows, where they are taken back in order.
    while (rows.size() > layers.size()) {
        LayerRow* row = rows.back();
        rows.pop_back();
        row->hide();
        row->hovered = false;
        spare.insert(spare.begin(), row);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i]->show_layer(layers[i], static_cast<int>(i) + 1);

    rows.reserve(layers.size());
    while (rows.size() < layers.size() && !spare.empty()) {
        LayerRow* row = spare.front();
        spare.erase(spare.begin());
        row->show_layer(layers[rows.size()], static_cast<int>(rows.size()) + 1);
        row->show();
        rows.push_back(row);
    }
    for (std::size_t i = rows.size(); i < layers.size(); ++i) {
        auto* row = new LayerRow(layers[i], static_cast<int>(i) + 1, content);
        connect(row, &LayerRow::moveRequested, this,
                [this](int key, int direction) { move(key, direction); });
        // Before the closing stretch.
        content_layout->insertWidget(content_layout->count() - 1, row);
        // Shown now rather than on the layout's next pass, so the list's
        // size, and with it the scroll range, counts the new rows at once.
        row->show();
        rows.push_back(row);
    }
    if (hide_list) content->show();
    return resized;
}

bool LayersPanel::busy() const {
    const Mapstead& w = *window;
    const bool rendering =
        w.preview_render_process() && w.preview_render_process()->state() != QProcess::NotRunning;
    const bool downloading = w.update_controller() != nullptr && w.update_controller()->downloading;
    return w.run_pipeline().busy() || w.waiting_live_source().has_value() || rendering ||
           w.update_waiting() || downloading;
}

void LayersPanel::update_availability() {
    const bool enabled = !busy();
    for (LayerRow* row : rows) row->setEnabled(enabled);
}

void LayersPanel::move(int key, int direction) {
    if (busy()) {
        set_notice(QStringLiteral("Wait for the current update to finish before moving layers."));
        update_availability();
        return;
    }
    if (window->staged_tool() && !window->staged_tool()->isEmpty()) {
        set_notice(QStringLiteral("Save or cancel your selected tool before moving layers."));
        return;
    }
    QPlainTextEdit* editor = window->widgets().live_editor;
    const QString text = editor->toPlainText();
    if (!source_snapshot || text != *source_snapshot) {
        set_notice(QStringLiteral("Your layers changed. Choose the layer again."));
        refresh_timer->start(0);
        return;
    }

    QString reordered;
    try {
        reordered = qtext(move_layer(text.toStdString(), key, direction, window->catalog()));
    } catch (const ValueError&) {
        set_notice(
            QStringLiteral("These layers cannot be moved yet. Finish editing the map script and try again."));
        schedule_refresh();
        return;
    } catch (const Error& failure) {
        // The command catalog could not be read; say so rather than nothing.
        set_notice(qtext(failure.what()));
        schedule_refresh();
        return;
    }
    if (reordered == text) return;

    // One edit block: a single undo in the editor brings the old order back.
    QTextCursor cursor = editor->textCursor();
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(reordered);
    cursor.endEditBlock();
    editor->setTextCursor(cursor);

    set_notice(QStringLiteral("Layer order changed. Updating your map…"));
    window->save_live_script();
    refresh_timer->start(0);
}

void LayersPanel::shutdown() {
    refresh_timer->stop();
    availability_timer->stop();
}

void LayersPanel::set_notice(const QString& text) { notice->setText(text); }

// ------------------------------------------------------- the window's toggle

void Mapstead::toggle_layers(bool shown) {
    ui.layers_panel->setVisible(shown);
    ui.layers_toggle->setText(shown ? QStringLiteral("Layers ▾") : QStringLiteral("Layers ▸"));
    // The image area changes width once the layout has run.
    QTimer::singleShot(0, this, [this] { fit_preview(); });
}

}  // namespace mapstead
