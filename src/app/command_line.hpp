#pragma once
// The program's command line: --project and --screenshot, and help.
#include <QString>
#include <QStringList>

namespace mapstead {

struct CommandLine {
    enum class Outcome { run, help, error };
    Outcome outcome = Outcome::run;
    QString project;     // empty: the remembered or default project
    QString screenshot;  // empty: no screenshot
    QString message;     // what to print for help and errors
};

// Reads the arguments after the program name. `program` names the program in
// the usage line. Unknown options, stray words and options without a value
// are errors (exit status 2); "-h" or "--help" asks for help.
CommandLine parse_command_line(const QString& program, const QStringList& arguments);

// The usage line, the description and both options.
QString help_text(const QString& program);

}  // namespace mapstead
