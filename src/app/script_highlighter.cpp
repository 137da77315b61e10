#include "app/script_highlighter.hpp"

#include <QColor>
#include <QTextDocument>
#include <QTimer>
#include <QVarLengthArray>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/batch.hpp"
#include "core/batch_check.hpp"
#include "core/text.hpp"
#include "system/qt_text.hpp"

namespace mapstead {
namespace {

constexpr std::int8_t NONE = -1;

bool is_space(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) return u == u' ' || (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x1F);
    return c.isSpace();
}

// A printable ASCII character with no meaning of its own to the reader: it
// only adds to the word it is in.
bool is_plain(QChar c) {
    const char16_t u = c.unicode();
    if (u <= 0x20 || u >= 0x7F) return false;
    switch (u) {
        case u'"':
        case u'<':
        case u'>':
        case u'|':
        case u'&':
        case u';':
        case u'`':
        case u'^':
        case u'$':
        case u'%':
        case u'!':
            return false;
        default:
            return true;
    }
}

bool starts_with_word(QStringView text, QLatin1StringView word) {
    if (!text.startsWith(word, Qt::CaseInsensitive)) return false;
    return text.size() == word.size() || is_space(text[word.size()]);
}

// Lines the reader skips without reading them: comments and "@echo off".
bool is_comment(QStringView stripped) {
    if (stripped.startsWith(u"::") || stripped.startsWith(u'#')) return true;
    QStringView rest = stripped;
    if (rest.startsWith(u'@')) rest = rest.mid(1);
    if (starts_with_word(rest, QLatin1StringView("rem"))) return true;
    if (starts_with_word(rest, QLatin1StringView("echo"))) {
        return rest.mid(4).trimmed().compare(QLatin1StringView("off"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

// Length of a batch variable expansion starting at `i` (which holds `sign`),
// or 0: %name%, !name!, and for % also %~…, %* and %1. A lone sign is text.
qsizetype expansion_at(QStringView line, qsizetype i, QChar sign) {
    const qsizetype after = i + 1;
    if (after >= line.size()) return 0;
    const QChar next = line[after];
    if (sign == u'%' && (next == u'~' || next == u'*' || next.isDigit())) return 2;
    qsizetype j = after;
    while (j < line.size() && line[j] != sign && !is_space(line[j])) ++j;
    if (j < line.size() && line[j] == sign && j > after) return j - i + 1;
    return 0;
}

struct Painter {
    // On the stack for any line of ordinary length: this runs for every
    // line of a script as it loads.
    QVarLengthArray<std::int8_t, 256> kinds;
    void paint(qsizetype start, qsizetype length, SyntaxKind kind) {
        for (qsizetype k = start; k < start + length && k < kinds.size(); ++k) {
            // A refusal shows through whatever else the characters are.
            if (kinds[k] == static_cast<std::int8_t>(SyntaxKind::refused)) continue;
            kinds[k] = static_cast<std::int8_t>(kind);
        }
    }
};

// `line` in UTF-8, in a buffer kept for the next line: an ASCII line (any
// line of an ordinary script) is copied without a new allocation.
std::string_view utf8_of(QStringView line) {
    thread_local std::string buffer;
    buffer.resize(static_cast<std::size_t>(line.size()));
    char* out = buffer.data();
    for (const QChar c : line) {
        if (c.unicode() >= 0x80) {
            const QByteArray utf8 = line.toUtf8();
            buffer.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            return buffer;
        }
        *out++ = static_cast<char>(c.unicode());
    }
    return buffer;
}

enum class CommandWord { gmt, echo, module, unknown };

// A word in command position, by the name the reader would look up: lower
// case, without ".exe".
CommandWord command_word(QStringView word, const ModuleSet& modules) {
    std::string name;
    name.reserve(static_cast<std::size_t>(word.size()));
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            // Lower case beyond ASCII, the slow way; no name here has it.
            QString lower = word.toString().toLower();
            if (lower == QLatin1StringView("gmt") || lower == QLatin1StringView("gmt.exe"))
                return CommandWord::gmt;
            if (lower == QLatin1StringView("echo")) return CommandWord::echo;
            if (lower.endsWith(QLatin1StringView(".exe"))) lower.chop(4);
            return modules.contains(lower.toStdString()) ? CommandWord::module : CommandWord::unknown;
        }
        name += static_cast<char>(u >= u'A' && u <= u'Z' ? u + (u'a' - u'A') : u);
    }
    if (name == "gmt" || name == "gmt.exe") return CommandWord::gmt;
    if (name == "echo") return CommandWord::echo;
    std::string_view key = name;
    if (key.ends_with(".exe")) key.remove_suffix(4);
    return modules.contains(key) ? CommandWord::module : CommandWord::unknown;
}

}  // namespace

LineSyntax script_line_syntax(QStringView line, bool continued, const ModuleSet& modules) {
    LineSyntax result;
    Painter painter;
    painter.kinds.resize(line.size());
    std::fill(painter.kinds.begin(), painter.kinds.end(), NONE);
    qsizetype first = 0;
    while (first < line.size() && is_space(line[first])) ++first;
    const QStringView stripped = line.mid(first);
    if (stripped.isEmpty()) return result;
    if (!continued && is_comment(stripped)) {
        result.spans.push_back(
            {static_cast<int>(first), static_cast<int>(stripped.size()), SyntaxKind::comment});
        return result;
    }

    bool command_position = !continued;
    bool expecting_file = false;
    qsizetype word_start = -1;
    qsizetype first_quote = -1;

    const auto end_word = [&](qsizetype end) {
        if (word_start < 0) return;
        const qsizetype plain_end = first_quote >= 0 ? first_quote : end;
        // The word as the reader sees it, without its quotes.
        const QStringView written = line.mid(word_start, end - word_start);
        QString unquoted;
        if (first_quote >= 0) {
            unquoted.reserve(written.size());
            for (const QChar c : written)
                if (c != u'"') unquoted += c;
        }
        const QStringView word = first_quote >= 0 ? QStringView(unquoted) : written;
        if (expecting_file) {
            expecting_file = false;
        } else if (command_position) {
            const CommandWord command = command_word(word, modules);
            if (command == CommandWord::gmt) {
                painter.paint(word_start, plain_end - word_start, SyntaxKind::prefix);
            } else if (command == CommandWord::echo) {
                painter.paint(word_start, plain_end - word_start, SyntaxKind::prefix);
                command_position = false;
            } else {
                painter.paint(word_start, end - word_start,
                              command == CommandWord::module ? SyntaxKind::module : SyntaxKind::refused);
                command_position = false;
            }
        } else if (word.size() >= 2 && word[0] == u'-' && word[1].isLetter()) {
            painter.paint(word_start, plain_end - word_start, SyntaxKind::option);
        }
        word_start = -1;
        first_quote = -1;
    };
    const auto start_word = [&](qsizetype at) {
        if (word_start < 0) word_start = at;
    };

    qsizetype i = first;
    while (i < line.size()) {
        const QChar c = line[i];
        if (c == u'"') {
            start_word(i);
            if (first_quote < 0) first_quote = i;
            qsizetype close = line.indexOf(u'"', i + 1);
            if (close < 0) {
                // The reader refuses an opening quote without its closing one.
                painter.paint(i, line.size() - i, SyntaxKind::refused);
                i = line.size();
                continue;
            }
            // Quoting does not stop cmd.exe from expanding variables.
            for (qsizetype k = i + 1; k < close; ++k) {
                const QChar q = line[k];
                if (q == u'%' || q == u'!') {
                    if (const qsizetype n = expansion_at(line.mid(0, close), k, q)) {
                        painter.paint(k, n, SyntaxKind::refused);
                        k += n - 1;
                    }
                } else if (q == u'`' || (q == u'$' && k + 1 < close && line[k + 1] == u'(')) {
                    painter.paint(k, q == u'`' ? 1 : 2, SyntaxKind::refused);
                }
            }
            painter.paint(i, close - i + 1, SyntaxKind::quoted);
            i = close + 1;
            continue;
        }
        if (is_space(c)) {
            end_word(i);
            ++i;
            continue;
        }
        if (c == u'<' || c == u'>' || c == u'|') {
            end_word(i);
            const qsizetype n = (c == u'>' && i + 1 < line.size() && line[i + 1] == u'>') ? 2 : 1;
            painter.paint(i, n, SyntaxKind::redirection);
            if (c == u'|') {
                command_position = true;
            } else {
                expecting_file = true;
            }
            i += n;
            continue;
        }
        if (c == u'&' || c == u';' || c == u'`') {
            end_word(i);
            painter.paint(i, 1, SyntaxKind::refused);
            ++i;
            continue;
        }
        if (c == u'^') {
            end_word(i);
            if (line.mid(i + 1).trimmed().isEmpty()) {
                painter.paint(i, 1, SyntaxKind::redirection);
                result.continues = true;
            } else {
                painter.paint(i, 1, SyntaxKind::refused);
            }
            ++i;
            continue;
        }
        if (c == u'$' && i + 1 < line.size() && line[i + 1] == u'(') {
            painter.paint(i, 2, SyntaxKind::refused);
        } else if (c == u'%' || c == u'!') {
            if (const qsizetype n = expansion_at(line, i, c)) {
                painter.paint(i, n, SyntaxKind::refused);
            }
        }
        start_word(i);
        ++i;
        while (i < line.size() && is_plain(line[i])) ++i;
    }
    end_word(line.size());

    // Ask the reader about a line that is a whole command by itself: what it
    // refuses is an error even when no single construct stands out.
    if (!continued && !result.continues) {
        try {
            // The line check alone: a full read of a one-line script would
            // also work out the files it needs and check the module names'
            // case, on every line of a long script.
            check_batch_lines(utf8_of(line), modules);
        } catch (const BatchParseError& refused) {
            const QString message = qtext(refused.what());
            if (message.startsWith(u"Line ")) {
                result.refused = true;
                const qsizetype colon = message.indexOf(u": ");
                result.refusal = colon >= 0 ? message.mid(colon + 2) : message;
            }
        }
    }

    for (qsizetype k = 0; k < line.size();) {
        const std::int8_t kind = painter.kinds[k];
        qsizetype end = k + 1;
        while (end < line.size() && painter.kinds[end] == kind) ++end;
        if (kind != NONE) {
            result.spans.push_back(
                {static_cast<int>(k), static_cast<int>(end - k), static_cast<SyntaxKind>(kind)});
        }
        k = end;
    }
    return result;
}

QTextCharFormat syntax_format(SyntaxKind kind) {
    // The style sheet's greys and its one accent red (#a32622) for what
    // needs attention; the rest are quiet inks that read on white.
    QTextCharFormat format;
    switch (kind) {
        case SyntaxKind::comment:
            format.setForeground(QColor(0x8a, 0x8a, 0x8a));
            format.setFontItalic(true);
            break;
        case SyntaxKind::prefix:
            format.setForeground(QColor(0x73, 0x73, 0x73));
            break;
        case SyntaxKind::module:
            format.setForeground(QColor(0x1f, 0x4e, 0x79));
            format.setFontWeight(QFont::DemiBold);
            break;
        case SyntaxKind::option:
            format.setForeground(QColor(0x2e, 0x6b, 0x3a));
            break;
        case SyntaxKind::redirection:
            format.setForeground(QColor(0x84, 0x20, 0x1d));
            format.setFontWeight(QFont::DemiBold);
            break;
        case SyntaxKind::quoted:
            format.setForeground(QColor(0x8a, 0x5a, 0x00));
            break;
        case SyntaxKind::refused:
            format.setForeground(QColor(0xa3, 0x26, 0x22));
            format.setBackground(QColor(0xfb, 0xec, 0xeb));
            format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            format.setUnderlineColor(QColor(0xa3, 0x26, 0x22));
            break;
    }
    return format;
}

ScriptHighlighter::ScriptHighlighter(QTextDocument* document, std::function<const ModuleSet&()> modules)
    : QObject(document), document_(document), modules_(std::move(modules)) {
    const auto underline = [](QTextCharFormat format) {
        format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        format.setUnderlineColor(QColor(0xa3, 0x26, 0x22));
        return format;
    };
    for (int k = 0; k < 7; ++k) {
        formats_[k] = syntax_format(static_cast<SyntaxKind>(k));
        underlined_[k] = underline(formats_[k]);
    }
    underlined_[7] = underline(QTextCharFormat());
    connect(document_, &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) { contents_change(position, removed, added); });
    slices_ = new QTimer(this);
    slices_->setInterval(0);
    connect(slices_, &QTimer::timeout, this, [this] { colour_slice(); });
    if (!document_->isEmpty()) {
        // The window's catalog may not be read yet: the text there is
        // coloured on the next turn, all of it at once.
        whole_document_pending_ = true;
        QTimer::singleShot(0, this, [this] {
            if (whole_document_pending_) rehighlight();
        });
    }
}

bool ScriptHighlighter::fully_coloured() const { return !waiting_ && !whole_document_pending_; }

void ScriptHighlighter::rehighlight() {
    whole_document_pending_ = false;
    waiting_ = false;
    slices_->stop();
    // One edit block, so the layout hears of all the lines at once.
    colouring_ = true;
    QTextCursor cursor(document_);
    cursor.beginEditBlock();
    colour_lines(document_->begin(), document_->lastBlock());
    cursor.endEditBlock();
    colouring_ = false;
}

void ScriptHighlighter::contents_change(int position, int removed, int added) {
    if (whole_document_pending_ || colouring_) return;
    const QTextBlock first = document_->findBlock(position);
    if (!first.isValid()) return;
    // A removal joins lines at `position + added`: that line changed too.
    QTextBlock last = document_->findBlock(position + added + (removed > 0 ? 1 : 0));
    if (!last.isValid()) last = document_->lastBlock();
    if (waiting_) {
        // Lines from the first waiting one on are coloured by the slices,
        // in order; the waiting stretch grows to take in this change.
        if (last.blockNumber() > waiting_to_.block().blockNumber()) waiting_to_.setPosition(last.position());
        if (first.blockNumber() >= waiting_from_.block().blockNumber()) return;
        colour_lines(first, last);
        return;
    }
    if (last.blockNumber() - first.blockNumber() < LINES_AT_ONCE + LINES_PER_SLICE) {
        colour_lines(first, last);
        return;
    }
    const QTextBlock at_once_last = document_->findBlockByNumber(first.blockNumber() + LINES_AT_ONCE - 1);
    colour_lines(first, at_once_last, false);
    waiting_ = true;
    waiting_from_ = QTextCursor(at_once_last.next());
    waiting_to_ = QTextCursor(last);
    slices_->start();
}

void ScriptHighlighter::colour_slice() {
    const QTextBlock from = waiting_from_.block();
    const QTextBlock to = waiting_to_.block();
    if (!waiting_ || !from.isValid() || !to.isValid() || to.blockNumber() < from.blockNumber()) {
        waiting_ = false;
        slices_->stop();
        return;
    }
    const bool last_slice = to.blockNumber() - from.blockNumber() < LINES_PER_SLICE;
    const QTextBlock slice_last =
        last_slice ? to : document_->findBlockByNumber(from.blockNumber() + LINES_PER_SLICE - 1);
    // The first line after the slice waits for the next one, so the
    // slice does not run on into it.
    if (last_slice) {
        waiting_ = false;
        slices_->stop();
    } else {
        waiting_from_.setPosition(slice_last.next().position());
    }
    // One edit block, so the layout hears of the slice's lines at once.
    colouring_ = true;
    QTextCursor cursor(document_);
    cursor.beginEditBlock();
    colour_lines(from, slice_last, last_slice);
    cursor.endEditBlock();
    colouring_ = false;
}

void ScriptHighlighter::colour_lines(QTextBlock block, const QTextBlock& last, bool run_on) {
    const int waiting_from = waiting_ ? waiting_from_.block().blockNumber() : -1;
    // Many lines at once (a script loaded or pasted): their text is read
    // from one copy of the document's text instead of a copy per line.
    QString all;
    qsizetype at = 0;
    if (last.blockNumber() - block.blockNumber() >= 64) {
        all = document_->toRawText();
        at = block.position();
    }
    bool past_last = false;
    bool next_changed = false;
    while (block.isValid() && (!past_last || (run_on && next_changed))) {
        if (waiting_from >= 0 && block.blockNumber() >= waiting_from) break;
        const int before = block.userState();
        const qsizetype length = block.length() - 1;
        // A line's text runs up to the separator of the next.
        if (!all.isEmpty() && at + length <= all.size() &&
            (at + length == all.size() || all[at + length] == QChar::ParagraphSeparator)) {
            colour_line(block, QStringView(all).mid(at, length));
        } else {
            colour_line(block, block.text());
        }
        at += length + 1;
        next_changed = block.userState() != before;
        past_last = past_last || block == last;
        block = block.next();
    }
}

void ScriptHighlighter::colour_line(QTextBlock block, QStringView text) {
    // State 1: this line ends with a continuation caret, so the next line
    // carries on its command.
    const QTextBlock previous = block.previous();
    const bool continued = previous.isValid() && previous.userState() == 1;
    const LineSyntax syntax = script_line_syntax(text, continued, modules_());
    QList<QTextLayout::FormatRange> ranges = format_ranges(syntax, text);
    QTextLayout* layout = block.layout();
    // Qt shapes a line's text to lay it out and, unless it keeps it, shapes
    // it again to draw it, in a piece per colour run. A keystroke or a
    // cursor blink draws the typed line (and often the one above it), a scroll
    // every line that comes into view. Kept, each line is shaped once per
    // change, for a few kilobytes per line laid out.
    layout->setCacheEnabled(true);
    // Unchanged colours are left alone: a new set of formats would have Qt
    // lay the line out and draw it again.
    if (ranges != layout->formats()) {
        layout->setFormats(ranges);
        document_->markContentsDirty(block.position(), block.length());
    }
    block.setUserState(syntax.continues ? 1 : 0);
}

QList<QTextLayout::FormatRange> ScriptHighlighter::format_ranges(const LineSyntax& syntax,
                                                                 QStringView text) const {
    // Kinds that only colour the ink: blanks between two such words of the
    // same kind join their range, as the colour of a blank never shows.
    // Bold kinds and the refusal's background are kept to their words.
    const auto joins_over_blanks = [](SyntaxKind kind) {
        return kind == SyntaxKind::comment || kind == SyntaxKind::prefix || kind == SyntaxKind::option ||
               kind == SyntaxKind::quoted;
    };
    const auto blank = [&](int from, int to) {
        for (int k = from; k < to; ++k)
            if (!is_space(text[k])) return false;
        return true;
    };
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(static_cast<qsizetype>(syntax.spans.size()) * (syntax.refused ? 2 : 1) + 1);
    int covered = 0;  // end of the last range
    SyntaxKind last_kind = SyntaxKind::comment;
    for (const SyntaxSpan& span : syntax.spans) {
        if (!ranges.isEmpty() && span.kind == last_kind && joins_over_blanks(span.kind) &&
            blank(covered, span.start)) {
            ranges.last().length = span.start + span.length - ranges.last().start;
            covered = span.start + span.length;
            continue;
        }
        if (syntax.refused && span.start > covered) {
            // A line the reader refuses as a whole is underlined end to end,
            // the characters of no kind too.
            ranges.append({covered, span.start - covered, underlined_[7]});
        }
        const int kind = static_cast<int>(span.kind);
        ranges.append({span.start, span.length, syntax.refused ? underlined_[kind] : formats_[kind]});
        covered = span.start + span.length;
        last_kind = span.kind;
    }
    if (syntax.refused && covered < text.size()) {
        ranges.append({covered, static_cast<int>(text.size()) - covered, underlined_[7]});
    }
    return ranges;
}

}  // namespace mapstead
