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

// Builds the read-only text view shared by the Data and Run log tabs, so file contents and program
// output use one code font at size 10.
QPlainTextEdit* code_view() {
    auto* view = new QPlainTextEdit;
    view->setReadOnly(true);
    set_code_font(view, 10);
    return view;
}

}  // namespace

// Tabs are added in index order 0 Preview, 1 Data, 2 Run log, 3 History. preview_file switches to
// 0 and 1, and set_advanced_tools hides 1 and 3 by number, so adding or moving a tab shifts what
// those calls reach.
QWidget* Mapstead::build_preview() {
    // Placed in the splitter before it is filled, like the other panes.
    auto* panel = new QWidget(ui.main_splitter);
    // fit_editor_tabs treats the splitter's third size as this pane's, so the order in which panes
    // are added to the splitter matters.
    ui.main_splitter->addWidget(panel);
    panel->setObjectName(QStringLiteral("previewPanel"));
    // A plain QWidget paints no style-sheet background unless this attribute is set; the object
    // name lets a style sheet select this pane.
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 17, 12, 10);

    auto* header_row = new QHBoxLayout;
    header_row->setContentsMargins(0, 0, 0, 0);
    ui.map_heading = label(QStringLiteral("Map"), QStringLiteral("section"));
    header_row->addWidget(ui.map_heading);
    header_row->addStretch();
    ui.layers_toggle = new QPushButton(QStringLiteral("Layers ▾"));
    ui.layers_toggle->setCheckable(true);
    // It is checked before the toggled signal is connected, so toggle_layers is not called while
    // the pane is being built.
    ui.layers_toggle->setChecked(true);
    ui.layers_toggle->setToolTip(QStringLiteral("Show or hide map layers"));
    connect(ui.layers_toggle, &QPushButton::toggled, this, [this](bool shown) { toggle_layers(shown); });
    header_row->addWidget(ui.layers_toggle);
    // set_advanced_tools hides this button in map-tools mode.
    ui.open_folder_button = button(QStringLiteral("Open folder"), this, [this] { open_folder(); });
    header_row->addWidget(ui.open_folder_button);
    layout->addLayout(header_row);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    // Stretch 1 gives the tabs and layers all spare height; the header above and the status line
    // below keep their natural height.
    layout->addLayout(body, 1);

    ui.output_tabs = new QTabWidget;
    // Only the tabs stretch sideways; the layers panel added later keeps its own width.
    body->addWidget(ui.output_tabs, 1);

    ui.preview_tab = new QWidget;
    ui.output_tabs->addTab(ui.preview_tab, QStringLiteral("Preview"));
    auto* preview_layout = new QVBoxLayout(ui.preview_tab);
    preview_layout->setContentsMargins(0, 4, 0, 0);
    ui.preview_title = label(QStringLiteral("No output"), QStringLiteral("heading"), true);
    ui.preview_title->setStyleSheet(QStringLiteral("font-size:15px"));
    preview_layout->addWidget(ui.preview_title);
    ui.preview_note = label({}, QStringLiteral("muted"), true);
    preview_layout->addWidget(ui.preview_note);
    ui.image_scroll = new QScrollArea;
    // Resizable, so the label fills the viewport; fit_preview scales the map to the viewport less
    // 18 pixels each way, never under 100.
    ui.image_scroll->setWidgetResizable(true);
    ui.image_scroll->setStyleSheet(QStringLiteral("background:#f4f4f4; border:1px solid #e5e5e5;"));
    ui.image_label = new QLabel(QStringLiteral("Map preview"));
    ui.image_label->setAlignment(Qt::AlignCenter);
    ui.image_label->setStyleSheet(QStringLiteral("color:#999999; background:#f4f4f4; font-size:14px;"));
    ui.image_label->setMinimumSize(180, 160);
    ui.image_scroll->setWidget(ui.image_label);
    preview_layout->addWidget(ui.image_scroll, 1);
    auto* preview_buttons = new QHBoxLayout;
    preview_buttons->setContentsMargins(0, 0, 0, 0);
    ui.fit_button = button(QStringLiteral("Fit"), this, [this] { fit_preview_button(); });
    ui.open_output_button = button(QStringLiteral("Open output"), this, [this] { open_output(); });
    preview_buttons->addWidget(ui.fit_button);
    preview_buttons->addWidget(ui.open_output_button);
    preview_buttons->addStretch();
    preview_layout->addLayout(preview_buttons);
    // Zoom buttons and keys join the row (mapstead_script_lines.cpp).
    build_preview_zoom();
    // Inserted ahead of Fit, so the row reads zoom out, zoom in, Fit, Open output.
    preview_buttons->insertWidget(0, ui.zoom_out_button);
    preview_buttons->insertWidget(1, ui.zoom_in_button);

    ui.text_output = code_view();
    ui.output_tabs->addTab(ui.text_output, QStringLiteral("Data"));

    ui.log = code_view();
    // Past 3000 blocks the oldest lines of the log are dropped.
    ui.log->setMaximumBlockCount(3000);
    run_log.attach(ui.log);
    build_log_links();
    ui.output_tabs->addTab(ui.log, QStringLiteral("Run log"));

    ui.history_list = new QListWidget;
    connect(ui.history_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { load_history_item(item); });
    ui.output_tabs->addTab(ui.history_list, QStringLiteral("History"));

    ui.layers_panel = new LayersPanel(this, panel);
    ui.layers_area = ui.layers_panel;
    body->addWidget(ui.layers_panel);

    // Starts as Ready; render_postscript writes a failed refresh here.
    ui.run_status = label(QStringLiteral("Ready"), QStringLiteral("status"), true);
    layout->addWidget(ui.run_status);
    return panel;
}

}  // namespace mapstead
