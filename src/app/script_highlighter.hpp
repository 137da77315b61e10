#pragma once
// Colours for the map script editor. A line is split the way the batch reader
// splits it (quotes, redirections, pipes, caret continuation), and the reader
// itself is asked whether it accepts the line, so whatever the reader accepts
// is never shown as an error and whatever it refuses is.
#include <QString>
#include <QStringView>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <functional>
#include <vector>

#include "core/catalog.hpp"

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

class ScriptHighlighter : public QSyntaxHighlighter {
public:
    // `modules` is asked on every line; it answers from the window's
    // catalog, which is read after the editor is built.
    ScriptHighlighter(QTextDocument* document, std::function<const ModuleSet&()> modules);

protected:
    void highlightBlock(const QString& text) override;

private:
    std::function<const ModuleSet&()> modules_;
    QTextCharFormat formats_[7];
};

}  // namespace mapstead
