// The two interface modes of the window (map tools and advanced tools) and
// how the editor column adjusts to its current tab.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <algorithm>

#include "app/mapstead.hpp"
#include "system/qt_text.hpp"

namespace mapstead {

void Mapstead::set_advanced_tools(bool on) {
    // Programmatic calls and clicks take one path: the box's toggle calls back
    // here with the same value, and that call does the work.
    if (ui.advanced_tools->isChecked() != on) {
        ui.advanced_tools->setChecked(on);
        return;
    }

    if (!on) ui.editor_tabs->setCurrentWidget(ui.live_tab);
    for (QWidget* tab : {ui.options_tab, ui.advanced_tab, static_cast<QWidget*>(ui.manual), ui.workflow_tab})
        ui.editor_tabs->setTabVisible(ui.editor_tabs->indexOf(tab), on);
    ui.editor_tabs->tabBar()->setVisible(on);

    ui.engine_choice->setVisible(on);
    ui.engine_badge->setVisible(on);
    ui.save_project_button->setVisible(on);
    ui.command_count->setVisible(on);
    ui.library_heading->setText(on ? QStringLiteral("GMT tools") : QStringLiteral("Map tools"));
    ui.search->setPlaceholderText(on ? QStringLiteral("Find a GMT tool…")
                                     : QStringLiteral("Find a map tool…"));
    if (ui.preview_note != nullptr) ui.preview_note->setVisible(on);
    if (ui.open_folder_button != nullptr) ui.open_folder_button->setVisible(on);
    if (ui.output_tabs != nullptr) {
        ui.output_tabs->setTabVisible(1, on);  // Data
        ui.output_tabs->setTabVisible(3, on);  // History
    }

    filter_commands(ui.search->text());
    editor_tab_changed(ui.editor_tabs->currentIndex());

    if (pending_tool && !pending_tool_description.isEmpty() && !tool_options_dirty)
        ui.tool_banner_note->setText(on ? pending_tool_description : pending_tool_summary);

    if (on) fit_editor_tabs();

    // After the layout has settled to the new widths.
    QTimer::singleShot(0, this, [this] { fit_preview(); });
}

void Mapstead::fit_editor_tabs() {
    QTabBar* bar = ui.editor_tabs->tabBar();
    // Scroll arrows would leave a tab half shown; without them the bar asks
    // for the width of all its tabs, and the editor column keeps at least
    // that width (the splitter honours its minimum).
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideNone);
    const QMargins margins = ui.editor_panel->layout()->contentsMargins();
    const int need = bar->sizeHint().width() + margins.left() + margins.right();
    QList<int> sizes = ui.main_splitter->sizes();
    // Before the window is laid out the panes have no sizes yet; the bar's
    // minimum width takes effect when they get them.
    if (sizes.size() < 3 || sizes[1] <= 0 || sizes[1] >= need) return;
    // The room comes from the preview, the widest pane, down to its minimum.
    const int more = std::min(need - sizes[1], sizes[2] - ui.preview_panel->minimumSizeHint().width());
    if (more <= 0) return;
    sizes[1] += more;
    sizes[2] -= more;
    ui.main_splitter->setSizes(sizes);
}

void Mapstead::editor_tab_changed(int index) {
    const bool script_tab = ui.editor_tabs->widget(index) == ui.live_tab;
    const bool technical = ui.advanced_tools->isChecked() && !script_tab;

    ui.command_controls->setVisible(technical);
    ui.template_row->setVisible(technical);
    ui.manual_button->setVisible(technical);

    if (script_tab) {
        const QString name = QFileInfo(project_dir).fileName();
        ui.command_title->setText(name.isEmpty() ? QDir::toNativeSeparators(project_dir) : name);
        ui.description->clear();
        ui.description->hide();
    } else if (current) {
        ui.command_title->setText(qtext(current->name));
        ui.description->setText(qtext(current->title));
        ui.description->setVisible(!current->title.empty());
    }
}

}  // namespace mapstead
