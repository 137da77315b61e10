// The map script editor's help and its ties to what went wrong: line
// numbers, colours, option help under the pointer, the "Wrap lines" choice,
// marks on the line a refusal or a failing step came from with a link to it
// in the run log, and the preview's zoom controls.
#include <QCheckBox>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBlockUserData>

#include "app/mapstead.hpp"
#include "app/preview_zoom.hpp"
#include "app/script_editor.hpp"
#include "app/script_highlighter.hpp"
#include "app/script_hover.hpp"
#include "app/style.hpp"
#include "app/widgets.hpp"
#include "system/workspace_files.hpp"

namespace mapstead {
namespace {

// A run log line that leads to a script line.
class ScriptLineLink : public QTextBlockUserData {
public:
    explicit ScriptLineLink(int script_line) : line(script_line) {}
    const int line;
};

int linked_line(const QTextBlock& block) {
    const auto* link = dynamic_cast<const ScriptLineLink*>(block.userData());
    return link ? link->line : 0;
}

// Shows linked run log lines as links. The look lives in the layout only:
// a character format in the document would be inherited by every line
// appended after it.
class LogLinkHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override {
        if (linked_line(currentBlock()) == 0) return;
        QTextCharFormat link;
        link.setForeground(QColor(0xa3, 0x26, 0x22));
        link.setFontUnderline(true);
        setFormat(0, static_cast<int>(text.size()), link);
    }
};

// Follows a click on a linked run log line.
class LogLinkClicks : public QObject {
public:
    LogLinkClicks(QPlainTextEdit* log, std::function<void(int)> follow)
        : QObject(log), log_(log), follow_(std::move(follow)) {
        log_->viewport()->setMouseTracking(true);
        log_->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        const QTextBlock block = log_->cursorForPosition(at).block();
        // Only the text of the line is the link, not the blank room after it.
        const bool on_text = block.isValid() && log_->cursorRect(QTextCursor(block)).top() <= at.y() &&
                             at.x() <= log_->fontMetrics().horizontalAdvance(block.text()) + 8;
        const int line = on_text ? linked_line(block) : 0;
        if (event->type() == QEvent::MouseMove) {
            log_->viewport()->setCursor(line ? Qt::PointingHandCursor : Qt::IBeamCursor);
            return false;
        }
        // The log still sees the release, so its own click handling ends as usual.
        if (line && mouse->button() == Qt::LeftButton && !log_->textCursor().hasSelection()) follow_(line);
        return false;
    }

private:
    QPlainTextEdit* log_;
    std::function<void(int)> follow_;
};

// "Line 12: …" -> 12; 0 for a message without a line.
int refused_line(const QString& message) {
    if (!message.startsWith(u"Line ")) return 0;
    const qsizetype colon = message.indexOf(u':');
    bool ok = false;
    const int line = message.mid(5, colon - 5).toInt(&ok);
    return ok ? line : 0;
}

// Makes the last non-empty line of the run log a link to `line`.
void link_last_log_line(QPlainTextEdit* log, int line) {
    QTextBlock block = log->document()->lastBlock();
    while (block.isValid() && block.text().isEmpty()) block = block.previous();
    if (!block.isValid()) return;
    block.setUserData(new ScriptLineLink(line));
    for (auto* highlighter : log->document()->findChildren<QSyntaxHighlighter*>()) {
        highlighter->rehighlightBlock(block);
    }
}

}  // namespace

ScriptEditor* Mapstead::build_script_editor() {
    ui.script_editor = new ScriptEditor;
    ui.script_editor->setObjectName(QStringLiteral("scriptEditor"));
    ui.script_editor->setStyleSheet(
        with_installed_fonts(QStringLiteral("font-family: Consolas; font-size: 12px;")));
    ui.script_editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Scripts read best one command to a line: long lines run on under a
    // scroll bar unless the user chose to wrap them.
    ui.script_editor->set_wrap(settings_values(settings).wrap_script_lines);
    ui.script_editor->setMinimumWidth(290);
    ui.script_editor->setPlaceholderText(QStringLiteral("Paste GMT commands or import a script"));
    ui.script_highlighter = new ScriptHighlighter(ui.script_editor->document(),
                                                  [this]() -> const ModuleSet& { return script_modules(); });
    ui.script_editor->hover_text = [this](const QTextBlock& block, int column) {
        return script_hover(block, column);
    };
    return ui.script_editor;
}

QCheckBox* Mapstead::build_wrap_choice() {
    ui.wrap_lines = new QCheckBox(QStringLiteral("Wrap lines"));
    ui.wrap_lines->setObjectName(QStringLiteral("wrapLines"));
    ui.wrap_lines->setToolTip(QStringLiteral("Wrap long script lines at the editor's width"));
    ui.wrap_lines->setChecked(ui.script_editor->wraps());
    connect(ui.wrap_lines, &QCheckBox::toggled, this, [this](bool wrap) { set_wrap_lines(wrap); });
    return ui.wrap_lines;
}

void Mapstead::set_wrap_lines(bool wrap) {
    ui.script_editor->set_wrap(wrap);
    if (ui.wrap_lines->isChecked() != wrap) ui.wrap_lines->setChecked(wrap);
    settings["wrap_script_lines"] = wrap;
    save_settings();
}

void Mapstead::build_preview_zoom() {
    ui.preview_zoom = new PreviewZoom(ui.image_scroll, ui.image_label, this);
    ui.preview_zoom->base_image = [this]() -> const QPixmap& { return preview_pixmap; };
    ui.preview_zoom->base_file = [this] { return last_output.value_or(QString()); };
    ui.preview_zoom->project_dir = [this] { return project_dir; };
    ui.preview_zoom->find_ghostscript = [this] { return find_ghostscript(); };
    ui.preview_zoom->report = [this](const QString& message) { run_log.line(message); };

    const auto zoom = [this](bool in) {
        if (preview_pixmap.isNull()) {
            statusBar()->showMessage(QStringLiteral("No map to zoom yet"), 5000);
            return;
        }
        in ? ui.preview_zoom->zoom_in() : ui.preview_zoom->zoom_out();
    };
    ui.zoom_out_button = button(QStringLiteral("−"), this, [zoom] { zoom(false); });
    ui.zoom_out_button->setObjectName(QStringLiteral("zoomOut"));
    ui.zoom_out_button->setToolTip(QStringLiteral("Zoom out (− or Ctrl+wheel)"));
    ui.zoom_in_button = button(QStringLiteral("+"), this, [zoom] { zoom(true); });
    ui.zoom_in_button->setObjectName(QStringLiteral("zoomIn"));
    ui.zoom_in_button->setToolTip(QStringLiteral("Zoom in (+ or Ctrl+wheel); drag the map to move it"));
    ui.fit_button->setToolTip(QStringLiteral("Show the whole map"));
    // Keys act while the preview has the keyboard (a click into the map).
    const auto key = [this](const QKeySequence& sequence, std::function<void()> act) {
        auto* shortcut = new QShortcut(sequence, ui.preview_tab);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(act));
    };
    for (const auto& in : {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
                           QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}) {
        key(in, [zoom] { zoom(true); });
    }
    for (const auto& out : {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_Minus)}) {
        key(out, [zoom] { zoom(false); });
    }
    key(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { fit_preview_button(); });
}

void Mapstead::build_log_links() {
    new LogLinkHighlighter(ui.log->document());
    new LogLinkClicks(ui.log, [this](int line) { go_to_script_line(line); });
}

void Mapstead::fit_preview_button() {
    ui.preview_zoom->reset();
    fit_preview();
}

void Mapstead::mark_refused_line(const QString& message) {
    const int line = refused_line(message);
    if (line <= 0) return;
    // The refusal's message names the line; the editor shows it there.
    ui.script_editor->mark_line(line, message);
    go_to_script_line(line);
    link_last_log_line(ui.log, line);
}

void Mapstead::mark_failed_step(const QString& reason) {
    if (!run->live()) return;
    const int step = run_log.progress().step;
    if (step < 1 || step > static_cast<int>(live_step_lines.size())) return;
    const int line = live_step_lines[static_cast<std::size_t>(step) - 1];
    ui.script_editor->mark_line(line, reason);
    run_log.line(QStringLiteral("%1 · line %2 of %3 · click to show it")
                     .arg(reason, QString::number(line), QFileInfo(script_path).fileName()));
    link_last_log_line(ui.log, line);
}

void Mapstead::clear_script_marks() { ui.script_editor->clear_marks(); }

void Mapstead::go_to_script_line(int line) {
    ui.editor_tabs->setCurrentWidget(ui.live_tab);
    ui.script_editor->go_to_line(line);
}

QString Mapstead::script_hover(const QTextBlock& block, int column) {
    if (const auto help = script_hover_help(block, column, commands)) return hover_tooltip(*help);
    const QString mark = ui.script_editor->mark_message(block.blockNumber() + 1);
    if (!mark.isEmpty()) return mark.toHtmlEscaped();
    // Why the reader refuses this line, when it does.
    const bool continued = block.previous().isValid() && block.previous().text().trimmed().endsWith(u'^');
    const LineSyntax syntax = script_line_syntax(block.text(), continued, script_modules());
    return syntax.refusal.toHtmlEscaped();
}

}  // namespace mapstead
