#pragma once
// Colours for the map script editor. A line is split the way the batch reader
// splits it (quotes, redirections, pipes, caret continuation), and the reader
// itself is asked whether it accepts the line, so whatever the reader accepts
// is never shown as an error and whatever it refuses is.
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>
#include <functional>
#include <vector>

#include "core/catalog.hpp"

class QTextDocument;
class QTimer;

namespace mapstead {

enum class SyntaxKind {
    comment,      // rem, ::, # and @echo off lines
    prefix,       // the gmt program name and echo
    module,       // a module name the catalog knows
    option,       // -R0/10/0/10
    redirection,  // <, >, >>, | and a trailing continuation caret
    quoted,       // "text in double quotes"
    refused,      // a construct the reader refuses: %var%, &, ;, if, set, an unknown command
};

struct SyntaxSpan {
    int start = 0;
    int length = 0;
    SyntaxKind kind = SyntaxKind::comment;
    friend bool operator==(const SyntaxSpan&, const SyntaxSpan&) = default;
};

struct LineSyntax {
    std::vector<SyntaxSpan> spans;  // in order, not overlapping
    // The reader refuses the line as a whole (say "echo" without a target)
    // though no single construct in it is at fault.
    bool refused = false;
    // The reader's refusal, "Line 1: …" with the line number dropped.
    QString refusal;
    bool continues = false;  // ends with a continuation caret
};

// The colours of one physical line. `continued` says that the line above
// ended with a continuation caret, so this line carries on a command instead
// of starting one. `modules` holds lower-case module names.
LineSyntax script_line_syntax(QStringView line, bool continued, const ModuleSet& modules);

// The editor's character format of each kind, in the colours of the
// application's style sheet.
QTextCharFormat syntax_format(SyntaxKind kind);

// Colours the lines of a document as they are loaded and typed. Each line
// gets its format ranges straight from its spans, one range per run of a
// kind, with the blanks between two options (or two quoted words) inside the
// run, so Qt shapes and draws a line in a few pieces. A line whose ranges
// come out as they were is not touched, so Qt has nothing to lay out again.
// Block state 1 marks a line that ends with a continuation caret.
//
// A long change (a script loaded or pasted) is coloured from its first line:
// the first few hundred lines at once, so the view that opens on them is
// coloured when it is first drawn, and the rest a slice at a time whenever
// the event loop is idle, in order, so each line knows whether the line
// above it continues. Edits meanwhile are coloured as usual above the lines
// still waiting, and left to the slices below.
class ScriptHighlighter : public QObject {
public:
    // `modules` is asked on every line; it answers from the window's
    // catalog, which is read after the editor is built. Text already in the
    // document is coloured on the next turn of the event loop, like a
    // QSyntaxHighlighter.
    ScriptHighlighter(QTextDocument* document, std::function<const ModuleSet&()> modules);

    // Colours every line again, all at once.
    void rehighlight();
    QTextDocument* document() const { return document_; }
    // No line waits to be coloured.
    bool fully_coloured() const;

    // Lines coloured at once from the start of a long change, and lines per
    // idle slice after them.
    static constexpr int LINES_AT_ONCE = 300;
    static constexpr int LINES_PER_SLICE = 500;

private:
    QTextDocument* document_;
    std::function<const ModuleSet&()> modules_;
    // Each kind's format, and the same with the wavy underline of a line the
    // reader refuses as a whole; the last underlined one is for characters
    // of no kind.
    QTextCharFormat formats_[7];
    QTextCharFormat underlined_[8];
    bool whole_document_pending_ = false;
    // The lines still to colour run from the line of `waiting_from_` to the
    // line of `waiting_to_`; the cursors move with the text as it is edited.
    bool waiting_ = false;
    QTextCursor waiting_from_;
    QTextCursor waiting_to_;
    QTimer* slices_ = nullptr;
    // Set while this colours lines in an edit block of its own: the document
    // reports the new colours as a change, which is no edit to colour again.
    bool colouring_ = false;

    void contents_change(int position, int removed, int added);
    void colour_slice();
    // Colours the lines from `block` to `last`, and on past it while a
    // line's continuation changes and so the next line's colours, but never
    // into the lines that wait for a slice (those are coloured in order).
    void colour_lines(QTextBlock block, const QTextBlock& last, bool run_on = true);
    void colour_line(QTextBlock block, QStringView text);
    QList<QTextLayout::FormatRange> format_ranges(const LineSyntax& syntax, QStringView text) const;
};

}  // namespace mapstead
