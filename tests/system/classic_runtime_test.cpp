// The runtime of GMT 4 scripts: a real GMT 4 wins and runs its steps
// unchanged; without one the real GMT 6 stands in, runs each step as
// `gmt <program>` with the GMT 4 compatibility setting and the rewritten
// arguments; without either the GMT 4 search's reason stands.
#include "system/classic_runtime.hpp"

#include <gtest/gtest.h>

#include "core/gmt6_rewrites.hpp"
#include "support.hpp"

namespace mapstead {
namespace {

using testing::canonical;
using testing::fixture;
using testing::TempFolder;
using testing::write_file;

// Sees nothing of the machine's own set-up: an empty application root, no
// GMT4_BIN or GMT6_BIN, and a PATH that holds the real gmt and no GMT 4.
detail::DiscoveryContext context_for(const QString& app_root,
                                     const QString& path = QStringLiteral("/usr/bin:/bin")) {
    detail::DiscoveryContext context;
    context.application_root = app_root;
    context.environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"GMT4_BIN", "GMT6_BIN", "GMT_SHAREDIR", "MAPSTEAD_PROBE_LOG"}) {
        context.environment.remove(QString::fromLatin1(name));
    }
    context.environment.insert(QStringLiteral("PATH"), path);
    context.home = app_root;
    context.classic_timeout_ms = 5000;
    return context;
}

CommandSpec psxy(std::vector<std::string> args) {
    CommandSpec step;
    step.module = "psxy";
    step.args = std::move(args);
    return step;
}

TEST(ClassicRuntimeTest, ARealGmt4WinsAndRunsItsStepsUnchanged) {
    TempFolder app;
    const QString bin = app.path(QStringLiteral("gmt4/bin"));
    write_file(bin + QStringLiteral("/gmtdefaults"), "#!/bin/sh\necho 'GMT Version 4.5.18'\n", true);
    write_file(bin + QStringLiteral("/psxy"), "#!/bin/sh\nexit 0\n", true);

    const Engine engine = discover_classic(bin, QString(), context_for(app.path()));
    ASSERT_TRUE(engine.available);
    EXPECT_FALSE(engine.serves_gmt4);
    EXPECT_EQ(engine.version, QStringLiteral("4.5.18"));
    EXPECT_EQ(runtime_label(engine), QStringLiteral("GMT 4.5.18"));
    EXPECT_EQ(runtime_tooltip(engine), bin);
    EXPECT_EQ(classic_runtime_text(engine), QStringLiteral("GMT 4 scripts: GMT 4.5.18 (") + bin + u')');

    const CommandSpec step = psxy({"tracks.txt", "-M", "-W0.5p/255/0/0", "-c2"});
    const StepCommand command = step_command(engine, step);
    EXPECT_EQ(command.command,
              (QStringList{bin + QStringLiteral("/psxy"), QStringLiteral("tracks.txt"), QStringLiteral("-M"),
                           QStringLiteral("-W0.5p/255/0/0"), QStringLiteral("-c2")}));
    EXPECT_EQ(command.process_step, step);
    EXPECT_TRUE(command.notes.empty());
}

TEST(ClassicRuntimeTest, WithoutGmt4TheRealGmt6StandsIn) {
    TempFolder app;
    // A folder whose gmtdefaults belongs to GMT 6 is no GMT 4.
    const QString not_gmt4 = fixture(QStringLiteral("runtimes/gmt6_classic/bin"));
    const Engine engine = discover_classic(not_gmt4, QString(), context_for(app.path()));
    ASSERT_TRUE(engine.available) << engine.reason.toStdString();
    EXPECT_TRUE(engine.serves_gmt4);
    EXPECT_TRUE(engine.modern());
    EXPECT_TRUE(engine.version.startsWith(QStringLiteral("6.")));
    EXPECT_EQ(engine.gmt4_search, not_gmt4 + QStringLiteral(": expected GMT 4; found 6.4.0"));
    EXPECT_EQ(runtime_label(engine),
              QStringLiteral("GMT ") + engine.version + QStringLiteral(" for GMT 4 scripts"));
    EXPECT_TRUE(runtime_tooltip(engine).endsWith(u'\n' + engine.bin_dir));
    EXPECT_TRUE(classic_runtime_text(engine).startsWith(
        QStringLiteral("GMT 4 scripts: GMT ") + engine.version + QStringLiteral(" in its classic mode")));

    const StepCommand command = step_command(engine, psxy({"tracks.txt", "-M", "-W0.5p/255/0/0"}));
    const QString gmt = canonical(engine.bin_dir + QStringLiteral("/gmt"));
    EXPECT_EQ(command.command, (QStringList{gmt, QStringLiteral("psxy"), QStringLiteral("tracks.txt"),
                                            QStringLiteral("-W0.5p,255/0/0"),
                                            QString::fromLatin1(GMT4_COMPATIBILITY_ARGUMENT)}));
    EXPECT_EQ(command.process_step.args, (std::vector<std::string>{"tracks.txt", "-W0.5p,255/0/0"}));
    EXPECT_EQ(command.notes.size(), 2u);

    // What GMT 6 cannot serve is refused with the option named.
    EXPECT_THROW(step_command(engine, psxy({"tracks.txt", "-c2"})), Gmt6RefusalError);
}

TEST(ClassicRuntimeTest, ASetGmt6FolderIsTheOneThatStandsIn) {
    TempFolder app;
    const Engine missing =
        discover_classic(QString(), QStringLiteral("/nowhere/gmt6/bin"), context_for(app.path()));
    // Neither found: the GMT 4 search's own result stands.
    EXPECT_FALSE(missing.available);
    EXPECT_FALSE(missing.serves_gmt4);
    EXPECT_TRUE(missing.reason.startsWith(QStringLiteral("No gmtdefaults executable in ")))
        << missing.reason.toStdString();
    EXPECT_EQ(classic_runtime_text(missing), QStringLiteral("GMT 4 scripts: no runtime found"));

    const Engine found =
        discover_classic(QString(), QStringLiteral("/usr/bin"), context_for(app.path(), QString()));
    EXPECT_TRUE(found.available);
    EXPECT_TRUE(found.serves_gmt4);
}

TEST(ClassicRuntimeTest, AModernRuntimeRunsScriptsAsWritten) {
    TempFolder app;
    const Engine modern = detail::discover_modern(QString(), context_for(app.path()));
    ASSERT_TRUE(modern.available);
    EXPECT_FALSE(modern.serves_gmt4);
    EXPECT_EQ(runtime_label(modern), QStringLiteral("GMT ") + modern.version);
    const StepCommand command = step_command(modern, psxy({"-W0.5p/255/0/0"}));
    EXPECT_EQ(command.command.mid(1),
              (QStringList{QStringLiteral("psxy"), QStringLiteral("-W0.5p/255/0/0")}));
    EXPECT_TRUE(command.notes.empty());
}

}  // namespace
}  // namespace mapstead
