#include "system/command_display.hpp"

#include <QStringList>

#include "system/qt_text.hpp"

namespace mapstead {
namespace {

// Quotes a token that holds white space, a redirection or pipe character,
// an ampersand or a double quote, escaping the double quotes inside it.
QString display_token(const std::string& token) {
    const QString text = qtext(token);
    bool needs_quotes = false;
    for (const QChar c : text) {
        if (c.isSpace() || c == u'<' || c == u'>' || c == u'|' || c == u'&' || c == u'"') {
            needs_quotes = true;
            break;
        }
    }
    if (!needs_quotes) {
        return text;
    }
    QString escaped = text;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString one_line(const std::optional<std::string>& text) {
    QString line = text ? qtext(*text).trimmed() : QString();
    line.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    return line;
}

}  // namespace

QString display_command(const CommandSpec& spec) {
    QStringList words{display_token(spec.module)};
    for (const std::string& arg : spec.args) {
        words << display_token(arg);
    }
    const QString base = words.join(QLatin1Char(' '));
    QString text;
    if (spec.is_text_step()) {
        text = QStringLiteral("Write text: ") + one_line(spec.stdin_text);
    } else if (spec.stdin_text) {
        text = QStringLiteral("echo ") + one_line(spec.stdin_text) + QStringLiteral(" | ") + base;
    } else {
        text = base;
    }
    if (!spec.stdin_path.empty()) {
        text += QStringLiteral(" < ") + display_token(spec.stdin_path);
    }
    if (!spec.stdout_path.empty()) {
        text +=
            (spec.append ? QStringLiteral(" >> ") : QStringLiteral(" > ")) + display_token(spec.stdout_path);
    }
    return text;
}

}  // namespace mapstead
