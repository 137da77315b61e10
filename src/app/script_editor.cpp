#include "app/script_editor.hpp"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>

namespace mapstead {
namespace {

// The style sheet's quiet greys, and its accent red for marked lines.
const QColor GUTTER_BACKGROUND(0xf7, 0xf7, 0xf7);
const QColor GUTTER_NUMBER(0xa2, 0xa2, 0xa2);
const QColor MARK_INK(0xa3, 0x26, 0x22);
const QColor MARK_BACKGROUND(0xfb, 0xe4, 0xe2);

class Gutter : public QWidget {
public:
    explicit Gutter(ScriptEditor* editor) : QWidget(editor), editor_(editor) {
        setObjectName(QStringLiteral("lineNumbers"));
    }
    QSize sizeHint() const override { return {editor_->gutter_width(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { editor_->paint_gutter(event); }

private:
    ScriptEditor* editor_;
};

// Repaints only the line an edit touched when the highlighter recolours that
// same line. The highlighter recolours while the document announces the edit,
// and the document then reports one stretch that joins the edit and the
// recoloured line, measured as characters removed plus characters added from
// its start. For a keystroke that stretch runs into the lines below, and the
// plain-text layout then lays out those lines again and repaints the whole
// view, every visible line with all its colours: dozens of times the cost of
// the keystroke itself. The edit as the document announced it is kept, and
// when the joined stretch stays on the edited line the layout is told about
// the edit alone, which lays out the line with its new colours and repaints
// just that line. Anything wider (a recolour that spread to other lines, a
// new line) goes through unchanged.
class ScriptDocumentLayout : public QPlainTextDocumentLayout {
public:
    explicit ScriptDocumentLayout(QTextDocument* document)
        : QPlainTextDocumentLayout(document), blocks_(document->blockCount()) {
        // Connected before the highlighter, so this hears of the edit while
        // the edited line still has the lines it was laid out in.
        connect(document, &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
            edit_ = {position, removed, added};
            keep_old_rect(position);
        });
    }

    void documentChanged(int from, int removed, int added) override {
        const Edit edit = edit_;
        edit_ = {};
        const int blocks = document()->blockCount();
        const bool same_lines = blocks == blocks_;
        blocks_ = blocks;
        if (edit.position >= 0 && same_lines && within_one_line(edit, from, added)) {
            standing_in_ = old_line_.isValid();
            QPlainTextDocumentLayout::documentChanged(edit.position, edit.removed, edit.added);
        } else {
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
        }
        standing_in_ = false;
        old_line_ = {};
    }

    // New colours clear a line's layout. The base layout measures the edited
    // line before it lays it out again, to see whether its height changed;
    // on a cleared line that measure is a whole second layout. It gets the
    // line's size from before the edit instead, as it would without colours.
    QRectF blockBoundingRect(const QTextBlock& block) const override {
        if (standing_in_ && block == old_line_ && block.layout()->lineCount() == 0) {
            standing_in_ = false;
            return old_rect_;
        }
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }

private:
    struct Edit {
        int position = -1;
        int removed = 0;
        int added = 0;
    };
    Edit edit_;
    int blocks_ = 0;
    QTextBlock old_line_;
    QRectF old_rect_;
    mutable bool standing_in_ = false;

    void keep_old_rect(int position) {
        old_line_ = {};
        const QTextBlock line = document()->findBlock(position);
        // Only a line laid out already; measuring any other would lay it out.
        if (!line.isValid() || line.layout()->lineCount() == 0) return;
        old_line_ = line;
        old_rect_ = QPlainTextDocumentLayout::blockBoundingRect(line);
    }

    // Whether the edit (by the layout's own measure) and the joined stretch
    // [from, from + added) both lie on one and the same line.
    bool within_one_line(const Edit& edit, int from, int added) const {
        const QTextDocument* doc = document();
        const QTextBlock line = doc->findBlock(edit.position);
        if (!line.isValid()) return false;
        const auto on_line = [&](int position) { return doc->findBlock(std::max(0, position)) == line; };
        return on_line(edit.position + edit.removed + edit.added - 1) && on_line(from) &&
               on_line(from + added - 1);
    }
};

}  // namespace

ScriptEditor::ScriptEditor(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(this)) {
    // The document comes with the layout above; the editor takes it before
    // anything else connects to the document.
    auto* script = new QTextDocument(this);
    script->setDocumentLayout(new ScriptDocumentLayout(script));
    setDocument(script);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { update_gutter_width(); });
    connect(this, &QPlainTextEdit::updateRequest, this,
            [this](const QRect& rect, int dy) { update_gutter(rect, dy); });
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) { contents_changed(position, removed, added); });
    update_gutter_width();
}

void ScriptEditor::set_wrap(bool wrap) {
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

bool ScriptEditor::wraps() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }

int ScriptEditor::gutter_width() const { return gutter_width_for(blockCount()); }

int ScriptEditor::gutter_width_for(int lines) const {
    int digits = 1;
    for (int count = std::max(1, lines); count >= 10; count /= 10) ++digits;
    // Room for three digits at least, so the text does not jump while a
    // short script grows.
    digits = std::max(digits, 3);
    return 14 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void ScriptEditor::update_gutter_width() {
    if (!loading_) set_gutter_width(gutter_width());
}

void ScriptEditor::set_gutter_width(int width) {
    if (viewportMargins().left() == width) return;
    setViewportMargins(width, 0, 0, 0);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), width, area.height()));
}

void ScriptEditor::size_gutter_for(const QString& text) {
    // A new width changes the width of the text area, and the document then
    // lays out every line again. Sized before the text arrives, a long
    // script is laid out once instead of twice. Lines are counted as the
    // document splits them: at LF, CR LF, a lone CR and the paragraph
    // separator.
    int lines = 1;
    const qsizetype size = text.size();
    for (qsizetype k = 0; k < size; ++k) {
        const QChar c = text[k];
        if (c == u'\n' || c == QChar::ParagraphSeparator ||
            (c == u'\r' && (k + 1 == size || text[k + 1] != u'\n')))
            ++lines;
    }
    set_gutter_width(gutter_width_for(lines));
}

void ScriptEditor::set_script_text(const QString& text) {
    load(text, [&] { setPlainText(text); });
}

void ScriptEditor::replace_script_text(const QString& text) {
    load(text, [&] {
        QTextCursor cursor(document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
    });
}

void ScriptEditor::load(const QString& text, const std::function<void()>& put_text) {
    size_gutter_for(text);
    // The old text goes first, and the line count drops to one on the way:
    // the gutter keeps its new width until the new text is in.
    loading_ = true;
    put_text();
    loading_ = false;
    update_gutter_width();
}

void ScriptEditor::update_gutter(const QRect& rect, int dy) {
    if (dy != 0) {
        gutter_->scroll(0, dy);
    } else {
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    }
    if (rect.contains(viewport()->rect())) update_gutter_width();
}

void ScriptEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), gutter_width(), area.height()));
}

void ScriptEditor::paint_gutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), GUTTER_BACKGROUND);
    painter.setFont(font());
    const QList<int> marked = marked_lines();
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    const int line_height = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            const int line = block.blockNumber() + 1;
            const bool is_marked = marked.contains(line);
            if (is_marked) {
                painter.fillRect(0, top, gutter_->width(), line_height, MARK_BACKGROUND);
                painter.setPen(MARK_INK);
            } else {
                painter.setPen(GUTTER_NUMBER);
            }
            painter.drawText(0, top, gutter_->width() - 7, line_height, Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(line));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}

void ScriptEditor::mark_line(int line, const QString& message) {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (line < 1 || !block.isValid()) return;
    for (Mark& mark : marks_) {
        if (mark.cursor.blockNumber() == line - 1) {
            mark.message = message;
            mark.text = block.text();
            show_marks();
            return;
        }
    }
    QTextCursor cursor(block);
    marks_.push_back({cursor, message, block.text()});
    show_marks();
}

void ScriptEditor::clear_marks() {
    if (marks_.empty()) return;
    marks_.clear();
    show_marks();
}

QList<int> ScriptEditor::marked_lines() const {
    QList<int> lines;
    for (const Mark& mark : marks_) lines << mark.cursor.blockNumber() + 1;
    return lines;
}

QString ScriptEditor::mark_message(int line) const {
    for (const Mark& mark : marks_) {
        if (mark.cursor.blockNumber() + 1 == line) return mark.message;
    }
    return {};
}

void ScriptEditor::go_to_line(int line) {
    const QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    setTextCursor(cursor);
    centerCursor();
    setFocus(Qt::OtherFocusReason);
}

void ScriptEditor::show_marks() {
    QList<QTextEdit::ExtraSelection> selections;
    for (const Mark& mark : marks_) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(MARK_BACKGROUND);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = QTextCursor(mark.cursor.block());
        selections << selection;
    }
    setExtraSelections(selections);
    gutter_->update();
}

void ScriptEditor::contents_changed(int position, int /*removed*/, int added) {
    if (marks_.empty()) return;
    // The changed text now spans [position, position + added); a removal
    // touches the one character where the lines met. New colours are
    // reported as a change too, one that leaves the text as it was.
    const int end = position + std::max(added, 1);
    const auto edited = [&](const Mark& mark) {
        const QTextBlock block = mark.cursor.block();
        return position < block.position() + block.length() && end > block.position() &&
               block.text() != mark.text;
    };
    const auto before = marks_.size();
    marks_.erase(std::remove_if(marks_.begin(), marks_.end(), edited), marks_.end());
    if (marks_.size() != before) show_marks();
}

bool ScriptEditor::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QPoint point = help->pos();
        const QRect text_area = viewport()->geometry();
        QString text;
        if (text_area.contains(point) && hover_text) {
            const QTextCursor cursor = cursorForPosition(viewport()->mapFrom(this, point));
            text = hover_text(cursor.block(), cursor.positionInBlock());
        } else if (point.x() < text_area.left()) {
            // Over the gutter: the reason a line is marked.
            const QTextCursor cursor = cursorForPosition(QPoint(0, point.y() - text_area.top()));
            text = mark_message(cursor.blockNumber() + 1).toHtmlEscaped();
        }
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QPlainTextEdit::event(event);
}

}  // namespace mapstead
