#include "app/script_highlighter.hpp"

#include <QColor>
#include <QTextDocument>
#include <cstdint>

#include "core/batch.hpp"
#include "core/batch_check.hpp"
#include "core/text.hpp"
#include "system/qt_text.hpp"

namespace mapstead {
namespace {

constexpr std::int8_t NONE = -1;

bool is_space(QChar c) { return c.isSpace() || (c.unicode() >= 0x1C && c.unicode() <= 0x1F); }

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
    std::vector<std::int8_t> kinds;
    void paint(qsizetype start, qsizetype length, SyntaxKind kind) {
        for (qsizetype k = start; k < start + length && k < static_cast<qsizetype>(kinds.size()); ++k) {
            // A refusal shows through whatever else the characters are.
            if (kinds[static_cast<std::size_t>(k)] == static_cast<std::int8_t>(SyntaxKind::refused)) continue;
            kinds[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(kind);
        }
    }
};

}  // namespace

LineSyntax script_line_syntax(QStringView line, bool continued, const ModuleSet& modules) {
    LineSyntax result;
    Painter painter;
    painter.kinds.assign(static_cast<std::size_t>(line.size()), NONE);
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
    QString word;  // the word without its quotes, as the reader sees it

    const auto end_word = [&](qsizetype end) {
        if (word_start < 0) return;
        const qsizetype plain_end = first_quote >= 0 ? first_quote : end;
        if (expecting_file) {
            expecting_file = false;
        } else if (command_position) {
            QString name = word.toLower();
            if (name == QLatin1StringView("gmt") || name == QLatin1StringView("gmt.exe")) {
                painter.paint(word_start, plain_end - word_start, SyntaxKind::prefix);
            } else if (name == QLatin1StringView("echo")) {
                painter.paint(word_start, plain_end - word_start, SyntaxKind::prefix);
                command_position = false;
            } else {
                if (name.endsWith(QLatin1StringView(".exe"))) name.chop(4);
                const std::string key = name.toStdString();
                painter.paint(word_start, end - word_start,
                              modules.contains(key) ? SyntaxKind::module : SyntaxKind::refused);
                command_position = false;
            }
        } else if (word.size() >= 2 && word[0] == u'-' && word[1].isLetter()) {
            painter.paint(word_start, plain_end - word_start, SyntaxKind::option);
        }
        word_start = -1;
        first_quote = -1;
        word.clear();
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
                word += line.mid(i + 1);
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
            word += line.mid(i + 1, close - i - 1);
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
        word += c;
        ++i;
    }
    end_word(line.size());

    // Ask the reader about a line that is a whole command by itself: what it
    // refuses is an error even when no single construct stands out.
    if (!continued && !result.continues) {
        try {
            // The line check alone: a full read of a one-line script would
            // also work out the files it needs and check the module names'
            // case, on every line of a long script.
            const QByteArray utf8 = line.toUtf8();
            check_batch_lines(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                              modules);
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
        const std::int8_t kind = painter.kinds[static_cast<std::size_t>(k)];
        qsizetype end = k + 1;
        while (end < line.size() && painter.kinds[static_cast<std::size_t>(end)] == kind) ++end;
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
    : QSyntaxHighlighter(document), modules_(std::move(modules)) {
    for (int k = 0; k < 7; ++k) formats_[k] = syntax_format(static_cast<SyntaxKind>(k));
}

void ScriptHighlighter::highlightBlock(const QString& text) {
    // Block state 1: this line ends with a continuation caret, so the next
    // line carries on its command.
    const bool continued = previousBlockState() == 1;
    const LineSyntax syntax = script_line_syntax(text, continued, modules_());
    for (const SyntaxSpan& span : syntax.spans) {
        setFormat(span.start, span.length, formats_[static_cast<int>(span.kind)]);
    }
    if (syntax.refused) {
        // The whole line is refused: underline it on top of its colours.
        for (int k = 0; k < text.size(); ++k) {
            QTextCharFormat merged = format(k);
            merged.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            merged.setUnderlineColor(QColor(0xa3, 0x26, 0x22));
            setFormat(k, 1, merged);
        }
    }
    setCurrentBlockState(syntax.continues ? 1 : 0);
}

}  // namespace mapstead
