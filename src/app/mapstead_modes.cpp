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
    if (advanced_tools->isChecked() != on) {
        advanced_tools->setChecked(on);
        return;
    }

    if (!on) editor_tabs->setCurrentWidget(live_tab);
    for (QWidget* tab : {options_tab, advanced_tab, static_cast<QWidget*>(manual), workflow_tab})
        editor_tabs->setTabVisible(editor_tabs->indexOf(tab), on);
    editor_tabs->tabBar()->setVisible(on);

    engine_choice->setVisible(on);
    engine_badge->setVisible(on);
    save_project_button->setVisible(on);
    command_count->setVisible(on);
    library_heading->setText(on ? QStringLiteral("GMT tools") : QStringLiteral("Map tools"));
    search->setPlaceholderText(on ? QStringLiteral("Find a GMT tool…") : QStringLiteral("Find a map tool…"));
    if (preview_note != nullptr) preview_note->setVisible(on);
    if (open_folder_button != nullptr) open_folder_button->setVisible(on);
    if (output_tabs != nullptr) {
        output_tabs->setTabVisible(1, on);  // Data
        output_tabs->setTabVisible(3, on);  // History
    }

    filter_commands(search->text());
    editor_tab_changed(editor_tabs->currentIndex());

    if (pending_tool && !pending_tool_description.isEmpty() && !tool_options_dirty)
        tool_banner_note->setText(on ? pending_tool_description : pending_tool_summary);

    if (on) fit_editor_tabs();

    // After the layout has settled to the new widths.
    QTimer::singleShot(0, this, [this] { fit_preview(); });
}

void Mapstead::fit_editor_tabs() {
    QTabBar* bar = editor_tabs->tabBar();
    // Scroll arrows would leave a tab half shown; without them the bar asks
    // for the width of all its tabs, and the editor column keeps at least
    // that width (the splitter honours its minimum).
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideNone);
    const QMargins margins = editor_panel->layout()->contentsMargins();
    const int need = bar->sizeHint().width() + margins.left() + margins.right();
    QList<int> sizes = main_splitter->sizes();
    // Before the window is laid out the panes have no sizes yet; the bar's
    // minimum width takes effect when they get them.
    if (sizes.size() < 3 || sizes[1] <= 0 || sizes[1] >= need) return;
    // The room comes from the preview, the widest pane, down to its minimum.
    const int more = std::min(need - sizes[1], sizes[2] - preview_panel->minimumSizeHint().width());
    if (more <= 0) return;
    sizes[1] += more;
    sizes[2] -= more;
    main_splitter->setSizes(sizes);
}

void Mapstead::editor_tab_changed(int index) {
    const bool script_tab = editor_tabs->widget(index) == live_tab;
    const bool technical = advanced_tools->isChecked() && !script_tab;

    command_controls->setVisible(technical);
    template_row->setVisible(technical);
    manual_button->setVisible(technical);

    if (script_tab) {
        const QString name = QFileInfo(project_dir).fileName();
        command_title->setText(name.isEmpty() ? QDir::toNativeSeparators(project_dir) : name);
        description->clear();
        description->hide();
    } else if (current) {
        command_title->setText(qtext(current->name));
        description->setText(qtext(current->title));
        description->setVisible(!current->title.empty());
    }
}

}  // namespace mapstead
