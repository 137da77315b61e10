#pragma once
// The headless commands, "check" and "render": the reader's and the run
// pipeline's rules from a terminal or a CI job, without a window and without
// a display.
#include <QString>
#include <QStringList>
#include <string>
#include <utility>

namespace mapstead::cli {

// Whether the first argument after the program name names a headless command.
bool is_headless_command(const char* first_argument);

// Runs the headless command named by argv[1] and returns the exit status:
// 0 success, 1 a refused script or a failed run, 2 a usage error.
int run_headless(int argc, char* argv[]);

// The commands, with their arguments after the command name. `program` names
// the program in usage lines.
int check(const QString& program, const QStringList& arguments);
int render(const QString& program, const QStringList& arguments, int argc, char* argv[]);

// ---- shared by both commands ----

// Writes UTF-8 text to standard output or standard error, unbuffered by
// line so the report and GMT's own messages interleave in order.
void print_out(const QString& text);
void print_err(const QString& text);

// "FILE:LINE: KIND: MESSAGE" (without ":LINE" when `line` is 0), with the
// message's later lines indented under it, and a final line feed.
QString diagnostic(const QString& file, int line, const char* kind, const QString& message);

// Splits a reader message "Line {n}: {text}" into n and text; other
// messages come back whole with line 0.
std::pair<int, QString> split_line(const std::string& message);

}  // namespace mapstead::cli
