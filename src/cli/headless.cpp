#include "cli/headless.hpp"

#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "system/qt_text.hpp"

namespace mapstead::cli {
namespace {

void write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

bool is_headless_command(const char* first_argument) {
    return first_argument != nullptr &&
           (std::strcmp(first_argument, "check") == 0 || std::strcmp(first_argument, "render") == 0);
}

int run_headless(int argc, char* argv[]) {
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    QStringList arguments;
    for (int i = 2; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (std::strcmp(argv[1], "check") == 0) return check(program, arguments);
    return render(program, arguments, argc, argv);
}

void print_out(const QString& text) { write(stdout, text); }
void print_err(const QString& text) { write(stderr, text); }

QString diagnostic(const QString& file, int line, const char* kind, const QString& message) {
    QString text = file;
    if (line > 0) text += QLatin1Char(':') + QString::number(line);
    QString body = message;
    body.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    return text + QStringLiteral(": ") + QLatin1String(kind) + QStringLiteral(": ") + body +
           QLatin1Char('\n');
}

std::pair<int, QString> split_line(const std::string& message) {
    const QString text = qtext(message);
    if (text.startsWith(QLatin1String("Line "))) {
        const qsizetype colon = text.indexOf(QStringLiteral(": "));
        bool ok = false;
        const int line = colon > 5 ? text.mid(5, colon - 5).toInt(&ok) : 0;
        if (ok && line > 0) return {line, text.mid(colon + 2)};
    }
    return {0, text};
}

}  // namespace mapstead::cli
