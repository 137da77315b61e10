// Exported scripts on disk, and shell scripts run by the real `sh` against a
// recording stand-in for GMT: whatever the argument tokens hold, the script
// passes exactly those tokens and runs nothing else.
#include "system/script_files.hpp"

#include <QProcess>
#include <QProcessEnvironment>
#include <random>

#include "core/errors.hpp"
#include "support.hpp"

using namespace mapstead;
using mapstead::testing::read_file;
using mapstead::testing::TempFolder;
using mapstead::testing::write_file;

namespace {

// Records one call: its program name and arguments, NUL-separated, and its
// standard input; prints "{call number};" so the outputs show the order.
// Fails with code 3 when its first argument is FAIL.
const QByteArray RECORDER = R"SH(#!/bin/sh
count_file="$RECORD_DIR/count"
n=$(cat "$count_file" 2>/dev/null || echo 0)
n=$((n + 1))
echo "$n" > "$count_file"
printf '%s\0' "$(basename "$0")" "$#" "$@" > "$RECORD_DIR/call-$n.args"
cat > "$RECORD_DIR/call-$n.stdin"
if [ "${1-}" = FAIL ]; then exit 3; fi
printf '%s;' "$n"
)SH";

const std::vector<const char*> MODULES{"psxy", "pstext", "grdimage"};

struct Bin {
    TempFolder folder;
    Bin() {
        write_file(folder.path(QStringLiteral("gmt")), RECORDER, true);
        for (const char* module : MODULES) {
            QFile::link(folder.path(QStringLiteral("gmt")), folder.path(QString::fromLatin1(module)));
        }
    }
};

struct RunResult {
    int code = -1;
    QByteArray errors;
};

// Runs `sh script` from another folder, with the stand-in first on PATH and
// nothing on standard input.
RunResult run_sh(const QString& script, const QString& bin, const QString& record_dir, const QString& cwd) {
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("RECORD_DIR"), record_dir);
    sh.setProcessEnvironment(env);
    sh.setWorkingDirectory(cwd);
    sh.setStandardInputFile(QProcess::nullDevice());
    sh.start(QStringLiteral("/bin/sh"), {script});
    if (!sh.waitForFinished(20000)) return {};
    return {sh.exitStatus() == QProcess::NormalExit ? sh.exitCode() : -1, sh.readAllStandardError()};
}

std::vector<std::string> split_nul(const QByteArray& bytes) {
    std::vector<std::string> parts;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\0', start);
        if (end < 0) break;
        parts.emplace_back(bytes.constData() + start, static_cast<std::size_t>(end - start));
        start = end + 1;
    }
    return parts;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// Pieces that a careless quoting would let the shell act on; each tries to
// create a file called PWNED.
const std::vector<std::string> ATOMS{
    " ",
    "  ",
    "\t",
    "\n",
    "'",
    "\"",
    "$",
    "`",
    "%",
    "!",
    "*",
    "?",
    "[",
    "]",
    "{",
    "}",
    "(",
    ")",
    ";",
    "&",
    "|",
    "<",
    ">",
    "\\",
    "#",
    "~",
    "=",
    "-",
    ":",
    ",",
    ".",
    "/",
    "@",
    "+",
    "^",
    "a",
    "Z",
    "0",
    "9",
    "é",
    "中",
    "€",
    "🙂",
    "\xC2\xA0",
    "$(touch PWNED)",
    "`touch PWNED`",
    "; touch PWNED;",
    "'; touch PWNED; '",
    "\"; touch PWNED; \"",
    "\ntouch PWNED\n",
    "$HOME",
    "${HOME}",
    "$((1+1))",
    "$1",
    "$@",
    "\\'",
    "'\\''",
    "-R0/10/0/10",
    "+t\"Title\"",
    "50%",
    "*.ps",
    "~root",
    "!!",
    "&&",
    "||",
    ">PWNED",
    "<&0",
    "2>&1",
};

std::string random_token(std::mt19937& random) {
    std::uniform_int_distribution<int> length(0, 6);
    std::uniform_int_distribution<std::size_t> pick(0, ATOMS.size() - 1);
    std::string token;
    for (int n = length(random); n > 0; --n) token += ATOMS[pick(random)];
    return token;
}

// A file name without "/" or NUL that is not "." or "..".
std::string random_file_name(std::mt19937& random) {
    std::string name;
    while (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        name = random_token(random);
    }
    return name + ".out";
}

CommandSpec random_step(std::mt19937& random) {
    std::uniform_int_distribution<int> percent(0, 99);
    CommandSpec step;
    if (percent(random) < 15) {
        step.module = WRITE_TEXT_MODULE;
        step.stdin_text = random_token(random) + "\n" + random_token(random);
        step.stdout_path = random_file_name(random);
        step.append = percent(random) < 50;
        return step;
    }
    step.module = MODULES[static_cast<std::size_t>(percent(random)) % MODULES.size()];
    std::uniform_int_distribution<int> count(0, 7);
    for (int n = count(random); n > 0; --n) step.args.push_back(random_token(random));
    if (percent(random) < 30) step.stdin_text = random_token(random) + "\n";
    if (percent(random) < 60) {
        step.stdout_path = random_file_name(random);
        step.append = percent(random) < 50;
    }
    return step;
}

std::string describe(const std::vector<CommandSpec>& steps) {
    std::string text;
    for (const CommandSpec& step : steps) text += step.to_record().dump() + "\n";
    return text;
}

}  // namespace

TEST(ScriptFiles, ShellScriptPassesExactlyTheOriginalTokensAndRunsNothingElse) {
    Bin bin;
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> step_count(1, 5);
    for (int round = 0; round < 40; ++round) {
        TempFolder root;
        // The script's own folder has a name that needs quoting too.
        const QString folder = root.path(QStringLiteral("it's a $folder `x` (1)"));
        const QString records = root.path(QStringLiteral("records"));
        const QString elsewhere = root.path(QStringLiteral("elsewhere"));
        QDir().mkpath(records);
        QDir().mkpath(elsewhere);
        const bool modern = round % 2 == 0;
        std::vector<CommandSpec> steps;
        for (int n = step_count(random); n > 0; --n) steps.push_back(random_step(random));
        const std::string context = "round " + std::to_string(round) + "\n" + describe(steps);

        const QString script = QDir(folder).filePath(QStringLiteral("map.sh"));
        ASSERT_EQ(export_script(steps, script, modern), script);
        const RunResult result = run_sh(script, bin.folder.path(), records, elsewhere);
        ASSERT_EQ(result.code, 0) << context << result.errors.toStdString()
                                  << read_file(script).toStdString();

        int call = 0;
        std::map<std::string, std::string> outputs;
        for (const CommandSpec& step : steps) {
            std::string written;
            if (step.is_text_step()) {
                written = *step.stdin_text;
            } else {
                ++call;
                std::vector<std::string> expected{modern ? "gmt" : step.module};
                std::vector<std::string> args = step.args;
                if (modern) args.insert(args.begin(), step.module);
                expected.push_back(std::to_string(args.size()));
                expected.insert(expected.end(), args.begin(), args.end());
                const QString prefix = QDir(records).filePath(QStringLiteral("call-%1").arg(call));
                EXPECT_EQ(split_nul(read_file(prefix + QStringLiteral(".args"))), expected) << context;
                EXPECT_EQ(read_file(prefix + QStringLiteral(".stdin")).toStdString(),
                          step.stdin_text.value_or(""))
                    << context;
                written = std::to_string(call) + ";";
            }
            if (!step.stdout_path.empty()) {
                outputs[step.stdout_path] =
                    (step.append ? outputs[step.stdout_path] : std::string()) + written;
            }
        }
        EXPECT_FALSE(QFileInfo::exists(QDir(records).filePath(QStringLiteral("call-%1.args").arg(call + 1))))
            << context;
        for (const auto& [name, content] : outputs) {
            // Not QDir::filePath: a name that begins with ":" would be a resource.
            EXPECT_EQ(read_file(folder + QLatin1Char('/') + q(name)).toStdString(), content)
                << context << name;
        }
        for (const QString& place : {folder, elsewhere, records, root.path()}) {
            EXPECT_FALSE(QFileInfo::exists(QDir(place).filePath(QStringLiteral("PWNED")))) << context;
        }
    }
}

TEST(ScriptFiles, ShellScriptStopsAtTheFirstFailingStepWithItsCode) {
    Bin bin;
    TempFolder root;
    const QString script = root.path(QStringLiteral("out/map.sh"));
    CommandSpec fail{"psxy", {"FAIL"}, "", "a.ps", false, std::nullopt};
    CommandSpec after{"pstext", {"never"}, "", "b.ps", false, std::nullopt};
    export_script({fail, after}, script, false);
    const RunResult result = run_sh(script, bin.folder.path(), root.path(), root.path());
    EXPECT_EQ(result.code, 3);
    EXPECT_TRUE(QFileInfo::exists(root.path(QStringLiteral("call-1.args"))));
    EXPECT_FALSE(QFileInfo::exists(root.path(QStringLiteral("call-2.args"))));
    EXPECT_FALSE(QFileInfo::exists(root.path(QStringLiteral("out/b.ps"))));
}

TEST(ScriptFiles, WritesSideCarsMakesTheFolderAndMarksAShellScriptExecutable) {
    TempFolder root;
    const QString script = root.path(QStringLiteral("new/deeper/map.sh"));
    const CommandSpec text{WRITE_TEXT_MODULE, {}, "", "labels.txt", false, std::string("a b\r\nc")};
    export_script({text}, script, true);
    EXPECT_EQ(read_file(root.path(QStringLiteral("new/deeper/map.sh.stdin-4.txt"))), QByteArray("a b\r\nc"));
    EXPECT_TRUE(read_file(script).endsWith("cat map.sh.stdin-4.txt > labels.txt\n"));
    EXPECT_TRUE(QFileInfo(script).permissions() & QFileDevice::ExeOwner);
}

TEST(ScriptFiles, SideCarsOfAScriptWhoseNameBeginsWithAColonLandBesideIt) {
    TempFolder root;
    const QString script = root.path() + QStringLiteral("/:map.sh");
    const CommandSpec text{WRITE_TEXT_MODULE, {}, "", "labels.txt", false, std::string("x\n")};
    export_script({text}, script, false);
    EXPECT_EQ(read_file(root.path() + QStringLiteral("/:map.sh.stdin-4.txt")), QByteArray("x\n"));
}

TEST(ScriptFiles, BatchScriptKeepsItsPermissionsAndCrLf) {
    TempFolder root;
    const QString script = write_file(root.path(QStringLiteral("map.BAT")), "old");
    const auto before = QFileInfo(script).permissions();
    export_script({{"psbasemap", {"-R0/1/0/1"}, "", "", false, std::nullopt}}, script, false);
    EXPECT_EQ(QFileInfo(script).permissions(), before);
    EXPECT_FALSE(QFileInfo(script).permissions() & QFileDevice::ExeOwner);
    const QByteArray bytes = read_file(script);
    EXPECT_TRUE(bytes.startsWith("@echo off\r\nsetlocal DisableDelayedExpansion\r\n"));
    EXPECT_TRUE(bytes.endsWith("\"psbasemap\" \"-R0/1/0/1\"\r\nif errorlevel 1 exit /b %errorlevel%\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
}

TEST(ScriptFiles, ARefusedStepWritesNothing) {
    TempFolder root;
    const QString script = root.path(QStringLiteral("sub/map.bat"));
    const CommandSpec text{WRITE_TEXT_MODULE, {}, "", "labels.txt", false, std::string("x\n")};
    const CommandSpec bad{"../gmt", {}, "", "", false, std::nullopt};
    try {
        export_script({text, bad}, script, false);
        FAIL() << "exported";
    } catch (const ValueError& error) {
        EXPECT_STREQ(error.what(), "Invalid GMT module name: ../gmt");
    }
    EXPECT_FALSE(QFileInfo::exists(root.path(QStringLiteral("sub"))));
}

TEST(ScriptFiles, AFolderThatCannotBeMadeIsAFileError) {
    TempFolder root;
    write_file(root.path(QStringLiteral("plain")), "not a folder");
    EXPECT_THROW(export_script({}, root.path(QStringLiteral("plain/map.sh")), false), FileError);
}
