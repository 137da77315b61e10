// The widgets of the preview pane: header, output tabs (0 Preview, 1 Data,
// 2 Run log, 3 History), the layers panel beside them and the run status
// line. What they show is set by the preview and run features.
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/layers_panel.hpp"
#include "app/mapstead.hpp"
#include "app/style.hpp"
#include "app/widgets.hpp"

namespace mapstead {
namespace {

QPlainTextEdit* code_view() {
    auto* view = new QPlainTextEdit;
    view->setReadOnly(true);
    set_code_font(view, 10);
    return view;
}

}  // namespace

QWidget* Mapstead::build_preview() {
    // Placed in the splitter before it is filled, like the other panes.
    auto* panel = new QWidget(main_splitter);
    main_splitter->addWidget(panel);
    panel->setObjectName(QStringLiteral("previewPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 17, 12, 10);

    auto* header_row = new QHBoxLayout;
    header_row->setContentsMargins(0, 0, 0, 0);
    map_heading = label(QStringLiteral("Map"), QStringLiteral("section"));
    header_row->addWidget(map_heading);
    header_row->addStretch();
    layers_toggle = new QPushButton(QStringLiteral("Layers ▾"));
    layers_toggle->setCheckable(true);
    layers_toggle->setChecked(true);
    layers_toggle->setToolTip(QStringLiteral("Show or hide map layers"));
    connect(layers_toggle, &QPushButton::toggled, this, [this](bool shown) { toggle_layers(shown); });
    header_row->addWidget(layers_toggle);
    open_folder_button = button(QStringLiteral("Open folder"), this, [this] { open_folder(); });
    header_row->addWidget(open_folder_button);
    layout->addLayout(header_row);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    layout->addLayout(body, 1);

    output_tabs = new QTabWidget;
    body->addWidget(output_tabs, 1);

    preview_tab = new QWidget;
    output_tabs->addTab(preview_tab, QStringLiteral("Preview"));
    auto* preview_layout = new QVBoxLayout(preview_tab);
    preview_layout->setContentsMargins(0, 4, 0, 0);
    preview_title = label(QStringLiteral("No output"), QStringLiteral("heading"), true);
    preview_title->setStyleSheet(QStringLiteral("font-size:15px"));
    preview_layout->addWidget(preview_title);
    preview_note = label({}, QStringLiteral("muted"), true);
    preview_layout->addWidget(preview_note);
    image_scroll = new QScrollArea;
    image_scroll->setWidgetResizable(true);
    image_scroll->setStyleSheet(QStringLiteral("background:#f4f4f4; border:1px solid #e5e5e5;"));
    image_label = new QLabel(QStringLiteral("Map preview"));
    image_label->setAlignment(Qt::AlignCenter);
    image_label->setStyleSheet(QStringLiteral("color:#999999; background:#f4f4f4; font-size:14px;"));
    image_label->setMinimumSize(180, 160);
    image_scroll->setWidget(image_label);
    preview_layout->addWidget(image_scroll, 1);
    auto* preview_buttons = new QHBoxLayout;
    preview_buttons->setContentsMargins(0, 0, 0, 0);
    fit_button = button(QStringLiteral("Fit"), this, [this] { fit_preview_button(); });
    open_output_button = button(QStringLiteral("Open output"), this, [this] { open_output(); });
    preview_buttons->addWidget(fit_button);
    preview_buttons->addWidget(open_output_button);
    preview_buttons->addStretch();
    preview_layout->addLayout(preview_buttons);
    // Zoom buttons and keys join the row (mapstead_script_lines.cpp).
    build_preview_zoom();
    preview_buttons->insertWidget(0, zoom_out_button);
    preview_buttons->insertWidget(1, zoom_in_button);

    text_output = code_view();
    output_tabs->addTab(text_output, QStringLiteral("Data"));

    log = code_view();
    log->setMaximumBlockCount(3000);
    run_log.attach(log);
    build_log_links();
    output_tabs->addTab(log, QStringLiteral("Run log"));

    history_list = new QListWidget;
    connect(history_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { load_history_item(item); });
    output_tabs->addTab(history_list, QStringLiteral("History"));

    layers_panel = new LayersPanel(this, panel);
    layers_area = layers_panel;
    body->addWidget(layers_panel);

    run_status = label(QStringLiteral("Ready"), QStringLiteral("status"), true);
    layout->addWidget(run_status);
    return panel;
}

}  // namespace mapstead
