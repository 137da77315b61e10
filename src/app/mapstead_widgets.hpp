#pragma once
// The main window's widgets, and the helper objects that live with them, as
// the window built them. The window holds one of these; other classes (the
// layers panel, the update controller, tests) read the pointers through
// Mapstead::widgets(). Every pointer is null until build_ui ran.
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QToolButton;
class QWidget;

namespace mapstead {

class FileList;
class ToolTree;
class LayersPanel;
class QuickStartGuide;
class ScriptEditor;
class ScriptHighlighter;
class PreviewZoom;

struct MapsteadWidgets {
    // header
    QWidget* header = nullptr;
    QLabel* logo_label = nullptr;
    QLabel* brand_label = nullptr;
    QLabel* engine_badge = nullptr;
    QComboBox* engine_choice = nullptr;
    QPushButton* open_project_button = nullptr;
    QPushButton* save_project_button = nullptr;
    QToolButton* more_button = nullptr;
    QMenu* more_menu = nullptr;
    QSplitter* main_splitter = nullptr;
    QWidget* sidebar_panel = nullptr;
    QWidget* editor_panel = nullptr;
    QWidget* preview_panel = nullptr;
    // sidebar
    QLabel* library_heading = nullptr;
    QLineEdit* search = nullptr;
    QLabel* command_count = nullptr;
    ToolTree* tree = nullptr;
    QLabel* files_heading = nullptr;
    QLabel* project_name = nullptr;
    FileList* files = nullptr;
    QPushButton* import_files_button = nullptr;
    QPushButton* refresh_files_button = nullptr;
    QPushButton* use_files_button = nullptr;
    // editor column
    QLabel* command_title = nullptr;
    QPushButton* manual_button = nullptr;
    QLabel* description = nullptr;
    QPushButton* save_script_button = nullptr;
    QPushButton* script_stop_button = nullptr;
    QPushButton* import_draw_button = nullptr;
    QCheckBox* advanced_tools = nullptr;
    QFrame* tool_banner = nullptr;
    QLabel* tool_banner_title = nullptr;
    QPushButton* cancel_tool_button = nullptr;
    QLabel* tool_banner_note = nullptr;
    QWidget* template_row = nullptr;
    QLabel* template_label = nullptr;
    QComboBox* templates = nullptr;
    QTabWidget* editor_tabs = nullptr;
    // editor tabs, by index: 0 Options, 1 Advanced, 2 Reference, 3 Workflow, 4 Map script
    QWidget* options_tab = nullptr;
    QPlainTextEdit* inputs = nullptr;
    QLineEdit* option_search = nullptr;
    QScrollArea* option_scroll = nullptr;
    QWidget* advanced_tab = nullptr;
    QPlainTextEdit* extra = nullptr;
    // `stdin` on Windows is a macro of the C runtime, so the field carries a suffix.
    QLineEdit* stdin_field = nullptr;
    QPushButton* stdin_browse_button = nullptr;
    QPlainTextEdit* inline_input = nullptr;
    QTextBrowser* manual = nullptr;
    QWidget* workflow_tab = nullptr;
    QPushButton* import_batch_button = nullptr;
    QPushButton* replace_step_button = nullptr;
    QListWidget* workflow_list = nullptr;
    QPushButton* remove_step_button = nullptr;
    QPushButton* move_up_button = nullptr;
    QPushButton* export_button = nullptr;
    QPushButton* run_workflow_button = nullptr;
    QWidget* live_tab = nullptr;
    QPlainTextEdit* live_editor = nullptr;
    QLabel* script_status = nullptr;
    // command controls
    QWidget* command_controls = nullptr;
    QLineEdit* output = nullptr;
    QCheckBox* append = nullptr;
    QPushButton* output_browse_button = nullptr;
    QPlainTextEdit* command_preview = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* add_workflow_button = nullptr;
    QPushButton* stop_button = nullptr;
    QPushButton* run_button = nullptr;
    // preview pane; output tabs by index: 0 Preview, 1 Data, 2 Run log, 3 History
    QLabel* map_heading = nullptr;
    QPushButton* layers_toggle = nullptr;
    QPushButton* open_folder_button = nullptr;
    QTabWidget* output_tabs = nullptr;
    QWidget* preview_tab = nullptr;
    QLabel* preview_title = nullptr;
    QLabel* preview_note = nullptr;
    QScrollArea* image_scroll = nullptr;
    QLabel* image_label = nullptr;
    QPushButton* fit_button = nullptr;
    QPushButton* open_output_button = nullptr;
    QPlainTextEdit* text_output = nullptr;
    QPlainTextEdit* log = nullptr;
    QListWidget* history_list = nullptr;
    // The layers panel beside the output tabs; layers_area is the same
    // widget, for code that only shows, hides or measures it.
    LayersPanel* layers_panel = nullptr;
    QWidget* layers_area = nullptr;
    QLabel* run_status = nullptr;
    QuickStartGuide* quick_start = nullptr;
    // the four window-wide shortcuts
    QAction* run_shortcut = nullptr;
    QAction* save_shortcut = nullptr;
    QAction* open_shortcut = nullptr;
    QAction* find_shortcut = nullptr;

    // map script editor help and preview zoom (mapstead_script_lines.cpp)
    // The map script editor (live_editor) with its gutter and marks.
    ScriptEditor* script_editor = nullptr;
    ScriptHighlighter* script_highlighter = nullptr;
    // "Wrap lines", remembered in the settings under "wrap_script_lines".
    QCheckBox* wrap_lines = nullptr;
    QPushButton* zoom_in_button = nullptr;
    QPushButton* zoom_out_button = nullptr;
    PreviewZoom* preview_zoom = nullptr;
};

}  // namespace mapstead
