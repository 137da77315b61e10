// Runtime discovery against fake GMT 4 runtimes and the real GMT 6, the
// environment of GMT processes, and the command line of a step.
#include "system/engine.hpp"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <string>

#include "core/errors.hpp"
#include "support.hpp"

namespace mapstead {

void PrintTo(const Engine& engine, std::ostream* out) {
    *out << "Engine{bin_dir=\"" << engine.bin_dir.toStdString() << "\", version=\""
         << engine.version.toStdString() << "\", available=" << engine.available << ", reason=\""
         << engine.reason.toStdString() << "\"}";
}

namespace {

using testing::canonical;
using testing::fixture;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

const QString SEARCH_PATH = QStringLiteral("/usr/bin:/bin");  // real gmt, no gmtdefaults

// A context that sees nothing of the machine's own GMT 4 set-up: an empty
// application root, no GMT4_BIN or GMT6_BIN, and a PATH with system tools only.
detail::DiscoveryContext context_for(const QString& app_root) {
    detail::DiscoveryContext context;
    context.application_root = app_root;
    context.environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"GMT4_BIN", "GMT6_BIN", "GMT_SHAREDIR", "MAPSTEAD_PROBE_LOG"}) {
        context.environment.remove(QString::fromLatin1(name));
    }
    context.environment.insert(QStringLiteral("PATH"), SEARCH_PATH);
    context.home = app_root;
    context.classic_timeout_ms = 5000;
    return context;
}

QString runtime(const QString& name) { return fixture(QStringLiteral("runtimes/%1/bin").arg(name)); }

void link(const QString& target, const QString& link_path) {
    QDir().mkpath(QFileInfo(link_path).absolutePath());
    ASSERT_TRUE(QFile::link(target, link_path)) << link_path.toStdString();
}

// ---- Engine values -------------------------------------------------------

TEST(EngineTest, DefaultsToTheGmt4Reason) {
    const Engine engine;
    EXPECT_FALSE(engine.available);
    EXPECT_EQ(engine.status().toStdString(), DEFAULT_ENGINE_REASON);
    EXPECT_FALSE(engine.modern());
}

TEST(EngineTest, StatusNamesTheVersionWhenAvailable) {
    const Engine engine{QStringLiteral("/opt/gmt/bin"), QStringLiteral("4.5.18"), true, QString()};
    EXPECT_EQ(engine.status(), QStringLiteral("GMT 4.5.18"));
    const Engine missing{QString(), QString(), false, QStringLiteral("No gmtdefaults executable in /x")};
    EXPECT_EQ(missing.status(), QStringLiteral("No gmtdefaults executable in /x"));
}

TEST(EngineTest, ModernFollowsTheMajorVersion) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},     {"4.5.18", false}, {"4", false},   {"5.4.5", true},
        {"6.5.0", true}, {"10.1", true},    {"x.1", false}, {"6", true},
    };
    for (const auto& [version, modern] : cases) {
        Engine engine;
        engine.version = QString::fromLatin1(version);
        EXPECT_EQ(engine.modern(), modern) << version;
    }
}

// ---- GMT 4 search ----------------------------------------------------------

struct ClassicCase {
    const char* runtime;
    const char* version;  // empty: refused
    const char* message;  // the reason after "{root}: " when refused
};

TEST(DiscoverTest, ProbesTheGivenFolderOnly) {
    const ClassicCase cases[] = {
        {"gmt4_named", "4.5.18", ""},
        {"gmt4_bare", "4.5.9", ""},      // no program name: the second pattern
        {"gmt4_failing", "4.5.18", ""},  // exit status ignored, standard error read
        {"gmt4_exe", "4.5.7", ""},       // non-executable gmtdefaults passed over
        {"gmt6_classic", "", "expected GMT 4; found 6.4.0"},
        {"gmt4_silent", "", "expected GMT 4; found an unrecognized version"},
    };
    TempFolder app;
    const auto context = context_for(app.path());
    for (const ClassicCase& c : cases) {
        SCOPED_TRACE(c.runtime);
        const QString root = runtime(QString::fromLatin1(c.runtime));
        const Engine engine = detail::discover(root, context);
        if (*c.version != '\0') {
            EXPECT_EQ(engine, (Engine{canonical(root), QString::fromLatin1(c.version), true, QString()}));
            EXPECT_FALSE(engine.modern());
        } else {
            EXPECT_EQ(engine, (Engine{root, QString(), false, root + QStringLiteral(": ") + c.message}));
        }
    }
}

TEST(DiscoverTest, FolderWithoutProgram) {
    TempFolder app;
    // Only a non-executable gmtdefaults: nothing usable in the folder.
    write_file(app.path("gmt/bin/gmtdefaults"), "#!/bin/sh\necho GMT 4.5.18\n");
    for (const QString& root : {app.path("gmt/bin"), app.path("absent/bin")}) {
        const Engine engine = detail::discover(root, context_for(app.path()));
        EXPECT_EQ(engine,
                  (Engine{root, QString(), false, QStringLiteral("No gmtdefaults executable in ") + root}));
    }
}

TEST(DiscoverTest, ExpandsHomeInTheGivenFolder) {
    TempFolder app;
    auto context = context_for(app.path());
    context.home = fixture(QStringLiteral("runtimes"));
    const Engine found = detail::discover(QStringLiteral("~/gmt4_named/bin"), context);
    EXPECT_TRUE(found.available);
    EXPECT_EQ(found.bin_dir, canonical(runtime(QStringLiteral("gmt4_named"))));

    const Engine missing = detail::discover(QStringLiteral("~/nothing"), context);
    const QString expanded = context.home + QStringLiteral("/nothing");
    EXPECT_EQ(missing.bin_dir, expanded);
    EXPECT_EQ(missing.reason, QStringLiteral("No gmtdefaults executable in ") + expanded);
}

TEST(DiscoverTest, HangingProbeIsStoppedAfterTheTimeOut) {
    TempFolder app;
    auto context = context_for(app.path());
    context.classic_timeout_ms = 300;
    QElapsedTimer timer;
    timer.start();
    const Engine engine = detail::discover(runtime(QStringLiteral("gmt4_hanging")), context);
    EXPECT_LT(timer.elapsed(), 4000);  // stopped, not waited out
    EXPECT_FALSE(engine.available);
    EXPECT_EQ(engine.reason, QStringLiteral("Could not start gmtdefaults: no answer within 0.3 seconds"));
}

TEST(DiscoverTest, ProgramThatCannotStart) {
    TempFolder app;
    // Accepted by its ending, but the system refuses to run it.
    write_file(app.path("gmt/bin/gmtdefaults.exe"), "not a program\n");
    const Engine engine = detail::discover(app.path("gmt/bin"), context_for(app.path()));
    EXPECT_FALSE(engine.available);
    const QString prefix = QStringLiteral("Could not start gmtdefaults.exe: ");
    EXPECT_TRUE(engine.reason.startsWith(prefix)) << engine.reason.toStdString();
    EXPECT_GT(engine.reason.size(), prefix.size());
}

TEST(DiscoverTest, ProbeGetsPathAndShareFolder) {
    TempFolder app;
    auto context = context_for(app.path());
    context.environment.insert(QStringLiteral("GMT_SHAREDIR"), QStringLiteral("/inherited/share"));
    context.environment.insert(QStringLiteral("MAPSTEAD_PROBE_LOG"), app.path("probe.log"));
    const QString root = runtime(QStringLiteral("gmt4_named"));
    ASSERT_TRUE(detail::discover(root, context).available);
    // The share folder beside the root is set although it does not exist.
    const QString share = QFileInfo(root).absolutePath() + QStringLiteral("/share");
    ASSERT_FALSE(QFileInfo::exists(share));
    EXPECT_EQ(read_file(app.path("probe.log")).toStdString(),
              (QStringLiteral("args=-D\nPATH=") + root + QStringLiteral(":") + SEARCH_PATH +
               QStringLiteral("\nGMT_SHAREDIR=") + share + QStringLiteral("\n"))
                  .toStdString());
}

// An application root whose default roots cover every step of the search.
// Several roots lead to the same runtime through links, which must be probed
// once: GMT4_BIN and vendor/gmt/bin, vendor/GMT-b/bin and the drive folder.
struct SearchLayout {
    TempFolder app;
    TempFolder drive;
    TempFolder on_path;
    detail::DiscoveryContext context;

    explicit SearchLayout(const QString& vendor_runtime) {
        context = context_for(app.path());
        context.environment.insert(QStringLiteral("GMT4_BIN"), runtime(QStringLiteral("gmt6_classic")));
        context.environment.insert(QStringLiteral("MAPSTEAD_PROBE_LOG"), app.path("probe.log"));
        link(runtime(QStringLiteral("gmt6_classic")), app.path("vendor/gmt/bin"));
        QDir().mkpath(app.path("vendor/GMT-a"));  // no bin folder
        link(runtime(QStringLiteral("gmt4_silent")), app.path("vendor/GMT-b/bin"));
        link(runtime(vendor_runtime), app.path("vendor/gmt-c/bin"));
        QDir().mkpath(app.path("vendor/other/bin"));  // not a GMT name
        link(runtime(QStringLiteral("gmt4_silent")), drive.path("GMT4/bin"));
        QDir().mkpath(drive.path("gmt-x"));
        context.drive_bases = {drive.path()};
    }

    // Puts a link to the bare-version gmtdefaults on the search path.
    void add_path_program() {
        link(runtime(QStringLiteral("gmt4_bare")) + QStringLiteral("/gmtdefaults"),
             on_path.path("gmtdefaults"));
        context.environment.insert(QStringLiteral("PATH"),
                                   on_path.path() + QStringLiteral(":") + SEARCH_PATH);
    }

    int probes() const { return static_cast<int>(read_file(app.path("probe.log")).count("args=-D")); }
};

TEST(DiscoverTest, WalksEveryRootInOrderAndJoinsTheReasons) {
    SearchLayout layout(QStringLiteral("gmt6_classic"));
    const Engine engine = detail::discover(QString(), layout.context);
    const QString app = layout.app.path();
    const QString missing = QStringLiteral("No gmtdefaults executable in ");
    const QStringList expected{
        runtime(QStringLiteral("gmt6_classic")) + QStringLiteral(": expected GMT 4; found 6.4.0"),
        missing + app + QStringLiteral("/vendor/gmt4/app/bin"),
        missing + app + QStringLiteral("/vendor/gmt4/bin"),
        missing + app + QStringLiteral("/vendor/GMT-a/bin"),
        app + QStringLiteral("/vendor/GMT-b/bin: expected GMT 4; found an unrecognized version"),
        missing + layout.drive.path() + QStringLiteral("/gmt-x/bin"),
    };
    EXPECT_EQ(engine, (Engine{QString(), QString(), false, expected.join(QStringLiteral("; "))}));
    EXPECT_EQ(layout.probes(), 2);
}

TEST(DiscoverTest, RepeatsOfMissingFoldersAreSkippedToo) {
    TempFolder app;
    TempFolder elsewhere;
    QDir().mkpath(elsewhere.path("gmt4"));  // an installation folder without bin
    link(elsewhere.path("gmt4"), app.path("vendor/gmt4"));
    auto context = context_for(app.path());
    context.environment.insert(QStringLiteral("GMT4_BIN"), elsewhere.path("gmt4/bin"));
    const QString missing = QStringLiteral("No gmtdefaults executable in ");
    // vendor/gmt4/bin, named by the fixed list and again by the gmt* pattern,
    // is the GMT4_BIN folder through the link.
    const QStringList expected{
        missing + elsewhere.path("gmt4/bin"),
        missing + app.path("vendor/gmt4/app/bin"),
        missing + app.path("vendor/gmt/bin"),
    };
    EXPECT_EQ(detail::discover(QString(), context).reason, expected.join(QStringLiteral("; ")));
}

TEST(DiscoverTest, StopsAtTheFirstAcceptedRoot) {
    SearchLayout layout(QStringLiteral("gmt4_named"));
    layout.add_path_program();
    const Engine engine = detail::discover(QString(), layout.context);
    EXPECT_EQ(engine, (Engine{canonical(runtime(QStringLiteral("gmt4_named"))), QStringLiteral("4.5.18"),
                              true, QString()}));
    EXPECT_EQ(layout.probes(), 3);  // GMT4_BIN, GMT-b, gmt-c; not the one on PATH
}

TEST(DiscoverTest, SearchPathComesLastWithLinksResolved) {
    SearchLayout layout(QStringLiteral("gmt6_classic"));  // gmt-c: a repeat
    layout.add_path_program();
    const Engine engine = detail::discover(QString(), layout.context);
    EXPECT_EQ(engine, (Engine{canonical(runtime(QStringLiteral("gmt4_bare"))), QStringLiteral("4.5.9"), true,
                              QString()}));
    EXPECT_EQ(layout.probes(), 3);  // each runtime once, however often it was reached
}

TEST(DiscoverTest, ModuleLevelDiscoverUsesTheSameSearch) {
    // The public entry points read the real environment; a given folder makes
    // them independent of this machine.
    const QString root = runtime(QStringLiteral("gmt4_named"));
    EXPECT_EQ(discover(root), Engine::discover(root));
    EXPECT_EQ(discover(root).version, QStringLiteral("4.5.18"));
}

// ---- GMT 5/6 search ---------------------------------------------------------

TEST(DiscoverModernTest, FindsTheRealGmtOnThePath) {
    TempFolder app;
    const Engine engine = detail::discover_modern(QString(), context_for(app.path()));
    ASSERT_TRUE(engine.available) << engine.reason.toStdString();
    EXPECT_EQ(engine.bin_dir, canonical(QStringLiteral("/usr/bin")));
    EXPECT_TRUE(engine.version.startsWith(QStringLiteral("6.4"))) << engine.version.toStdString();
    EXPECT_TRUE(engine.modern());
    EXPECT_EQ(engine.reason, QString());
    EXPECT_EQ(Engine::discover_modern(QStringLiteral("/usr/bin")).version, engine.version);
}

TEST(DiscoverModernTest, RefusesWhatIsNotAWorkingGmt6) {
    TempFolder app;
    const auto context = context_for(app.path());
    const Engine unavailable{QString(), QString(), false, QString::fromLatin1(MODERN_UNAVAILABLE_REASON)};
    for (const QString& root : {runtime(QStringLiteral("gmt6_failing")),  // exit status 1
                                runtime(QStringLiteral("gmt_old")),       // a 4.x version
                                runtime(QStringLiteral("gmt4_named")),    // no gmt at all
                                app.path("absent")}) {
        SCOPED_TRACE(root.toStdString());
        EXPECT_EQ(detail::discover_modern(root, context), unavailable);  // bin_dir empty even when given
    }
}

TEST(DiscoverModernTest, ProbeDropsShareFolderAndPutsRootFirst) {
    TempFolder app;
    auto context = context_for(app.path());
    context.environment.insert(QStringLiteral("GMT_SHAREDIR"), QStringLiteral("/gmt4/share"));
    context.environment.insert(QStringLiteral("MAPSTEAD_PROBE_LOG"), app.path("probe.log"));
    const QString root = runtime(QStringLiteral("gmt6_logging"));
    const Engine engine = detail::discover_modern(root, context);
    EXPECT_EQ(engine, (Engine{canonical(root), QStringLiteral("6.3.0"), true, QString()}));
    EXPECT_EQ(read_file(app.path("probe.log")).toStdString(),
              (QStringLiteral("args=--version\nPATH=") + root + QStringLiteral(":") + SEARCH_PATH +
               QStringLiteral("\nGMT_SHAREDIR=<unset>\n"))
                  .toStdString());
}

TEST(DiscoverModernTest, DefaultRootsInOrderWithRepeatsProbedAgain) {
    TempFolder app;
    auto context = context_for(app.path());
    // A gmt that counts its probes and fails.
    const QString failing = app.path("failing/bin");
    write_file(failing + QStringLiteral("/gmt"),
               "#!/bin/sh\necho probed >> \"$MAPSTEAD_PROBE_LOG\"\necho 6.1.0\nexit 2\n", true);
    context.environment.insert(QStringLiteral("MAPSTEAD_PROBE_LOG"), app.path("probe.log"));
    context.environment.insert(QStringLiteral("GMT6_BIN"), failing);
    link(failing, app.path("vendor/gmt6/bin"));  // the same folder again
    link(runtime(QStringLiteral("gmt6_failing")), app.path("vendor/gmt6/app/bin"));
    QDir().mkpath(app.path("vendor/gmt6/v6/bin"));
    link(runtime(QStringLiteral("gmt6_logging")) + QStringLiteral("/gmt"),
         app.path("vendor/gmt6/v6/bin/gmt"));

    const Engine engine = detail::discover_modern(QString(), context);
    // The vendor sub-folder wins over the real gmt on PATH.
    EXPECT_EQ(engine, (Engine{app.path("vendor/gmt6/v6/bin"), QStringLiteral("6.3.0"), true, QString()}));
    EXPECT_EQ(read_file(app.path("probe.log")).count("probed"), 2);
}

TEST(DiscoverModernTest, HangingProbeIsGivenUp) {
    TempFolder app;
    auto context = context_for(app.path());
    context.modern_timeout_ms = 300;
    QElapsedTimer timer;
    timer.start();
    const Engine engine = detail::discover_modern(runtime(QStringLiteral("gmt6_hanging")), context);
    EXPECT_LT(timer.elapsed(), 4000);  // stopped, not waited out
    EXPECT_EQ(engine.reason.toStdString(), MODERN_UNAVAILABLE_REASON);
}

TEST(DiscoverModernTest, SearchPathComesBeforeTheDriveFolders) {
    TempFolder app;
    TempFolder drive;
    auto context = context_for(app.path());
    QDir().mkpath(drive.path("GmT-6/bin"));
    link(runtime(QStringLiteral("gmt6_logging")) + QStringLiteral("/gmt"), drive.path("GmT-6/bin/gmt"));
    QDir().mkpath(drive.path("other/bin"));
    context.modern_drive_bases = {drive.path()};
    EXPECT_EQ(detail::discover_modern(QString(), context).bin_dir, canonical(QStringLiteral("/usr/bin")));

    context.environment.insert(QStringLiteral("PATH"), app.path("empty"));
    EXPECT_EQ(detail::discover_modern(QString(), context).bin_dir, drive.path("GmT-6/bin"));
}

TEST(DiscoverModernTest, EmptyGmt6BinIsNotTheWorkingFolder) {
    TempFolder app;
    auto context = context_for(app.path());
    context.environment.insert(QStringLiteral("GMT6_BIN"), QString());
    context.environment.insert(QStringLiteral("PATH"), app.path("empty"));
    // A gmt in the working folder must not be run.
    const QString previous = QDir::currentPath();
    link(runtime(QStringLiteral("gmt6_logging")) + QStringLiteral("/gmt"), app.path("gmt"));
    ASSERT_TRUE(QDir::setCurrent(app.path()));
    const Engine engine = detail::discover_modern(QString(), context);
    QDir::setCurrent(previous);
    EXPECT_FALSE(engine.available);
}

// ---- Programs, environment, command lines -------------------------------------

TEST(FindProgramTest, AcceptsExecutablesAndExeNames) {
    TempFolder bin;
    write_file(bin.path("runnable"), "#!/bin/sh\n", true);
    write_file(bin.path("plain"), "#!/bin/sh\n");
    write_file(bin.path("both"), "#!/bin/sh\n");
    write_file(bin.path("both.exe"), "MZ");
    QDir().mkpath(bin.path("folder"));
    link(bin.path("runnable"), bin.path("linked"));

    EXPECT_EQ(detail::find_program(bin.path(), QStringLiteral("runnable")), bin.path("runnable"));
    EXPECT_EQ(detail::find_program(bin.path(), QStringLiteral("plain")), std::nullopt);
    EXPECT_EQ(detail::find_program(bin.path(), QStringLiteral("both")), bin.path("both.exe"));
    EXPECT_EQ(detail::find_program(bin.path(), QStringLiteral("folder")), std::nullopt);
    EXPECT_EQ(detail::find_program(bin.path(), QStringLiteral("linked")), bin.path("runnable"));
    EXPECT_EQ(detail::find_program(bin.path(), QStringLiteral("absent")), std::nullopt);
    EXPECT_EQ(detail::find_program(QString(), QStringLiteral("sh")), std::nullopt);
    EXPECT_EQ(detail::startup_flags(), 0UL);
}

TEST(EnvironmentTest, PutsTheBinFolderFirstAndSetsTheShareFolder) {
    TempFolder gmt;
    QDir().mkpath(gmt.path("bin"));
    QProcessEnvironment base;
    base.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    base.insert(QStringLiteral("HOME"), QStringLiteral("/home/someone"));
    base.insert(QStringLiteral("GMT_SHAREDIR"), QStringLiteral("/inherited"));

    // No bin folder: the application's environment unchanged.
    EXPECT_EQ(detail::environment(Engine{}, base, QString()), base);

    const Engine engine{gmt.path("bin"), QStringLiteral("4.5.18"), true, QString()};
    QProcessEnvironment env = detail::environment(engine, base, QString());
    EXPECT_EQ(env.value(QStringLiteral("PATH")), gmt.path("bin") + QStringLiteral(":/usr/bin"));
    EXPECT_EQ(env.value(QStringLiteral("GMT_SHAREDIR")), QStringLiteral("/inherited"));  // no share folder
    EXPECT_EQ(env.value(QStringLiteral("HOME")), QStringLiteral("/home/someone"));

    // A share folder that is not GMT's (a system install in /usr/bin has
    // /usr/share beside it) is left alone; GMT's own has its palettes.
    QDir().mkpath(gmt.path("share"));
    env = detail::environment(engine, base, QString());
    EXPECT_EQ(env.value(QStringLiteral("GMT_SHAREDIR")), QStringLiteral("/inherited"));
    QDir().mkpath(gmt.path("share/cpt"));
    env = detail::environment(engine, base, QString());
    EXPECT_EQ(env.value(QStringLiteral("GMT_SHAREDIR")), gmt.path("share"));

    // No PATH at all: the bin folder alone, without an empty entry that
    // would stand for the working folder.
    base.remove(QStringLiteral("PATH"));
    EXPECT_EQ(detail::environment(engine, base, QString()).value(QStringLiteral("PATH")), gmt.path("bin"));
    EXPECT_EQ(engine.environment().value(QStringLiteral("PATH")).section(QLatin1Char(':'), 0, 0),
              gmt.path("bin"));
}

TEST(GhostscriptTest, VendorCopyWinsThenThePathThatSortsLast) {
    TempFolder root;
    const QString installed = root.path("Program Files/gs");
    const QString vendor = root.path("app/vendor/ghostscript");
    write_file(installed + QStringLiteral("/gs10.02.1/bin/gswin64c.exe"), "MZ");
    write_file(installed + QStringLiteral("/gs9.56.1/bin/gswin64c.exe"), "MZ");
    QDir().mkpath(installed + QStringLiteral("/gs9.99/bin"));  // no console program

    QStringList candidates = detail::ghostscript_candidates(installed, vendor);
    EXPECT_EQ(candidates, (QStringList{installed + QStringLiteral("/gs10.02.1/bin/gswin64c.exe"),
                                       installed + QStringLiteral("/gs9.56.1/bin/gswin64c.exe")}));
    // Text order, not version order.
    EXPECT_EQ(detail::ghostscript_folder(candidates), installed + QStringLiteral("/gs9.56.1/bin"));

    write_file(vendor + QStringLiteral("/b/deep/bin/gswin64c.exe"), "MZ");
    write_file(vendor + QStringLiteral("/a/bin/gswin64c.exe"), "MZ");
    candidates = detail::ghostscript_candidates(installed, vendor);
    ASSERT_EQ(candidates.size(), 4);
    EXPECT_EQ(candidates[2], vendor + QStringLiteral("/a/bin/gswin64c.exe"));
    EXPECT_EQ(detail::ghostscript_folder(candidates), vendor + QStringLiteral("/b/deep/bin"));

    EXPECT_EQ(
        detail::ghostscript_folder(detail::ghostscript_candidates(root.path("none"), root.path("none"))),
        QString());
}

class ResolveCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(bin.path("bin/psxy"), "#!/bin/sh\n", true);
        classic = Engine{bin.path("bin"), QStringLiteral("4.5.18"), true, QString()};
    }
    TempFolder bin;
    Engine classic;
    const Engine modern{canonical(QStringLiteral("/usr/bin")), QStringLiteral("6.4.0"), true, QString()};
};

TEST_F(ResolveCommandTest, ClassicRunsTheModuleProgram) {
    const QStringList args{QStringLiteral("-R0/10/0/10"), QStringLiteral("-JX10c"), QStringLiteral("a b"),
                           QString()};
    EXPECT_EQ(classic.resolve_command(QStringLiteral("psxy"), args),
              QStringList{bin.path("bin/psxy")} + args);
}

TEST_F(ResolveCommandTest, ModernPutsTheModuleAfterGmt) {
    const std::vector<std::string> args{"-R0/10/0/10", "-JX10c", "-B2"};
    EXPECT_EQ(modern.resolve_command("psxy", args),
              (QStringList{canonical(QStringLiteral("/usr/bin/gmt")), QStringLiteral("psxy"),
                           QStringLiteral("-R0/10/0/10"), QStringLiteral("-JX10c"), QStringLiteral("-B2")}));
}

template <typename Kind>
std::string failure(const Engine& engine, const QString& module, const QStringList& args) {
    try {
        engine.resolve_command(module, args);
    } catch (const Kind& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("wrong kind: ") + error.what();
    }
    return "no error";
}

TEST_F(ResolveCommandTest, ErrorsInTheirOrder) {
    const QString bad_name = QStringLiteral("Choose a GMT module name, without a path or shell operators.");
    const QString nul = QStringLiteral("Arguments cannot contain NUL characters.");
    const QStringList nul_args{QStringLiteral("-R0/1/0/1"),
                               QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")};
    const Engine missing{bin.path("bin"), QString(), false,
                         QStringLiteral("No gmtdefaults executable in /x")};

    // Unavailable comes first, even before a bad name.
    EXPECT_EQ(failure<RuntimeUnavailableError>(missing, QStringLiteral("../psxy"), nul_args),
              "No gmtdefaults executable in /x");
    for (const char* name :
         {"../psxy", "ps xy", "1psxy", "", "psxy;rm", "ps/xy", "psxy.exe", "psxy\n", "_psxy"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failure<ValueError>(classic, QString::fromLatin1(name), nul_args), bad_name.toStdString());
    }
    // A missing program is reported before a NUL argument.
    EXPECT_EQ(
        failure<MissingFileError>(classic, QStringLiteral("grdimage"), nul_args),
        (QStringLiteral("The GMT installation does not include grdimage: ") + bin.path("bin")).toStdString());
    EXPECT_EQ(failure<ValueError>(classic, QStringLiteral("psxy"), nul_args), nul.toStdString());
    EXPECT_EQ(failure<ValueError>(modern, QStringLiteral("grdimage"), nul_args), nul.toStdString());

    // A modern engine whose folder lacks gmt names the module.
    const Engine no_gmt{bin.path("bin"), QStringLiteral("6.4.0"), true, QString()};
    EXPECT_EQ(
        failure<MissingFileError>(no_gmt, QStringLiteral("psxy"), {}),
        (QStringLiteral("The GMT installation does not include psxy: ") + bin.path("bin")).toStdString());

    // The std::string form keeps an embedded NUL.
    EXPECT_THROW(classic.resolve_command("psxy", std::vector<std::string>{std::string("a\0b", 3)}),
                 ValueError);
}

}  // namespace
}  // namespace mapstead
