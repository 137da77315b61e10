#include "app/script_hover.hpp"

#include <QStringList>
#include <QTextBlock>
#include <vector>

#include "system/qt_text.hpp"

namespace mapstead {
namespace {

bool is_space(QChar c) { return c.isSpace() || (c.unicode() >= 0x1C && c.unicode() <= 0x1F); }

bool is_operator(QChar c) { return c == u'<' || c == u'>' || c == u'|' || c == u'&' || c == u';'; }

struct Word {
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;           // without quotes
    bool pipe = false;      // not a word: a pipe, after which a command starts
    bool redirect = false;  // not a word: < or >, after which a file name comes
};

// Words and the operators between them, the way the reader splits a line.
std::vector<Word> split_words(const QString& line) {
    std::vector<Word> words;
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        if (is_space(c) || c == u'^') {
            ++i;
            continue;
        }
        if (is_operator(c)) {
            Word op;
            op.start = i;
            op.end = i + 1;
            op.pipe = c == u'|';
            op.redirect = c == u'<' || c == u'>';
            if (c == u'>' && i + 1 < line.size() && line[i + 1] == u'>') ++op.end;
            words.push_back(op);
            i = op.end;
            continue;
        }
        Word word;
        word.start = i;
        bool quoted = false;
        while (i < line.size()) {
            const QChar d = line[i];
            if (d == u'"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (is_space(d) || is_operator(d) || d == u'^')) break;
            word.text += d;
            ++i;
        }
        word.end = i;
        words.push_back(word);
    }
    return words;
}

const CommandEntry* find_module(const std::map<std::string, CommandEntry>& commands, QString name) {
    name = name.toLower();
    if (name.endsWith(QLatin1StringView(".exe"))) name.chop(4);
    const std::string key = name.toStdString();
    if (const auto found = commands.find(key); found != commands.end()) return &found->second;
    for (const auto& [entry_name, entry] : commands) {
        if (qtext(entry_name).toLower() == name) return &entry;
    }
    return nullptr;
}

bool ends_with_caret(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.endsWith(u'^');
}

}  // namespace

std::optional<HoverHelp> script_hover_help(const QTextBlock& block, int column,
                                           const std::map<std::string, CommandEntry>& commands) {
    if (!block.isValid()) return std::nullopt;
    // The command this line belongs to may start on lines above it that end
    // with a continuation caret; they are read in front of this one.
    QString logical;
    for (QTextBlock above = block.previous(); above.isValid() && ends_with_caret(above.text());
         above = above.previous()) {
        logical.prepend(above.text() + u' ');
    }
    const qsizetype offset = logical.size();
    logical += block.text();
    const qsizetype at = offset + column;

    const std::vector<Word> words = split_words(logical);
    bool command_position = true;
    bool expecting_file = false;
    const CommandEntry* module = nullptr;
    for (const Word& word : words) {
        if (word.pipe || word.redirect) {
            command_position = word.pipe;
            expecting_file = word.redirect;
            if (word.pipe) module = nullptr;
            continue;
        }
        const bool here = at >= word.start && at < word.end;
        if (expecting_file) {
            expecting_file = false;
            if (here) return std::nullopt;
            continue;
        }
        if (command_position) {
            const QString lower = word.text.toLower();
            if (lower == QLatin1StringView("gmt") || lower == QLatin1StringView("gmt.exe")) {
                if (here) return std::nullopt;
                continue;
            }
            command_position = false;
            module = find_module(commands, word.text);
            if (!here) continue;
            if (!module) return std::nullopt;
            HoverHelp help;
            help.heading = qtext(module->name);
            if (!module->title.empty()) help.heading += QStringLiteral(" — ") + qtext(module->title);
            help.body = qtext(module->synopsis.empty() ? module->description : module->synopsis);
            return help;
        }
        if (!here) continue;
        if (!module || word.text.size() < 2 || word.text[0] != u'-' || !word.text[1].isLetter()) {
            return std::nullopt;
        }
        // The longest listed flag that the token begins with: "-Jz" before "-J".
        const OptionEntry* best = nullptr;
        for (const OptionEntry& option : module->options) {
            const QString flag = qtext(option.flag);
            if (flag.isEmpty() || !word.text.startsWith(flag)) continue;
            if (!best || option.flag.size() > best->flag.size()) best = &option;
        }
        if (!best) return std::nullopt;
        return HoverHelp{qtext(best->syntax), qtext(best->description)};
    }
    return std::nullopt;
}

QString hover_tooltip(const HoverHelp& help) {
    QString html = QStringLiteral("<qt><b>") + help.heading.toHtmlEscaped() + QStringLiteral("</b>");
    if (!help.body.isEmpty()) {
        html += QStringLiteral("<br>") + help.body.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    }
    return html + QStringLiteral("</qt>");
}

}  // namespace mapstead
