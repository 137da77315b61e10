#pragma once
// The map script editor: a plain-text editor with line numbers in a gutter,
// a choice of wrapping long lines, marks on the lines where a save went
// wrong, and help under the pointer.
#include <QPlainTextEdit>
#include <QTextCursor>
#include <functional>
#include <vector>

class QPaintEvent;

namespace mapstead {

class ScriptEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ScriptEditor(QWidget* parent = nullptr);

    // Long lines wrap at the editor's width, or run on under a scroll bar.
    void set_wrap(bool wrap);
    bool wraps() const;

    // Marks script line `line` (from 1) with `message`. A mark follows its
    // line as lines above it are added or removed, and goes away when the
    // line itself is edited. Lines past the end are not marked.
    void mark_line(int line, const QString& message);
    void clear_marks();
    // The marked lines, from 1, in the order they were marked.
    QList<int> marked_lines() const;
    QString mark_message(int line) const;
    // Puts the cursor at the start of `line` (from 1), in view, and the
    // keyboard focus in the editor.
    void go_to_line(int line);

    // Loads `text` as a new script, with no undo history.
    void set_script_text(const QString& text);
    // Puts `text` in place of the whole script as one edit the user can undo.
    void replace_script_text(const QString& text);

    // The tooltip for `column` of `block`; empty for none.
    std::function<QString(const QTextBlock& block, int column)> hover_text;

    int gutter_width() const;
    // The gutter's width for a script of `lines` lines.
    int gutter_width_for(int lines) const;
    void paint_gutter(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Mark {
        QTextCursor cursor;  // moves with the text; its block is the marked line
        QString message;
        QString text;  // the line's text when marked
    };
    QWidget* gutter_ = nullptr;
    std::vector<Mark> marks_;
    bool loading_ = false;

    void update_gutter_width();
    void set_gutter_width(int width);
    // Widens or narrows the gutter for `text` before it arrives.
    void size_gutter_for(const QString& text);
    void load(const QString& text, const std::function<void()>& put_text);
    void update_gutter(const QRect& rect, int dy);
    void show_marks();
    void contents_changed(int position, int removed, int added);
};

}  // namespace mapstead
