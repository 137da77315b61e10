// A layer move must not change what the map shows beyond the new order: the
// sample map, laid out by the reorderer in its original order, is drawn by
// the real GMT and rendered by the real Ghostscript to the same pixels.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <string>

#include "../core/shipped_catalog.hpp"
#include "core/batch.hpp"
#include "core/catalog.hpp"
#include "core/layers.hpp"
#include "support.hpp"
#include "system/engine.hpp"

using mapstead::testing::shipped_catalog;

namespace mapstead {
namespace {

const QString SAMPLE =
    QDir(QStringLiteral(MAPSTEAD_RESOURCES)).filePath(QStringLiteral("demo_projects/Oklahoma Gravity"));

std::string sample_script() {
    return testing::read_file(QDir(SAMPLE).filePath(QStringLiteral("gravity_map.bat"))).toStdString();
}

// A project folder holding the sample's data files.
void copy_sample_data(const QString& folder) {
    for (const char* name : {"ok.grd", "precambrian_outcrops.xy"}) {
        ASSERT_TRUE(QFile::copy(QDir(SAMPLE).filePath(QString::fromLatin1(name)),
                                QDir(folder).filePath(QString::fromLatin1(name))))
            << name;
    }
}

// Runs the script's steps as a run does: text steps are written directly,
// GMT steps are child processes in the project folder with their standard
// streams redirected as the records say.
void run_script(const std::string& text, const QString& folder, const Engine& engine) {
    const BatchImport batch = parse_batch(text, shipped_catalog());
    for (const CommandSpec& spec : batch.commands) {
        const QString out = QDir(folder).filePath(QString::fromStdString(spec.stdout_path));
        if (spec.is_text_step()) {
            QFile file(out);
            ASSERT_TRUE(
                file.open(QIODevice::WriteOnly | (spec.append ? QIODevice::Append : QIODevice::Truncate)));
            file.write(QByteArray::fromStdString(spec.stdin_text.value_or("")));
            continue;
        }
        const QStringList command = engine.resolve_command(spec.module, spec.args);
        QProcess process;
        process.setWorkingDirectory(folder);
        // The inherited environment: what is compared here is the drawing of
        // two scripts, not the environment a run builds.
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        if (!spec.stdin_path.empty()) {
            process.setStandardInputFile(QDir(folder).filePath(QString::fromStdString(spec.stdin_path)));
        }
        if (!spec.stdout_path.empty()) {
            process.setStandardOutputFile(out, spec.append ? QIODevice::Append : QIODevice::Truncate);
        }
        process.start(command.first(), command.mid(1));
        ASSERT_TRUE(process.waitForStarted()) << spec.module;
        if (spec.stdin_text) process.write(QByteArray::fromStdString(*spec.stdin_text));
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(180000)) << spec.module;
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << spec.module;
        ASSERT_EQ(process.exitCode(), 0)
            << spec.module << ": " << process.readAllStandardError().toStdString();
    }
}

// The map as pixels.
QByteArray render(const QString& postscript) {
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    EXPECT_FALSE(gs.isEmpty()) << "Ghostscript (gs) is not on PATH";
    const QString png = postscript + QStringLiteral(".png");
    QProcess process;
    process.start(gs, {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                       QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-r40"),
                       QStringLiteral("-sOutputFile=") + png, postscript});
    EXPECT_TRUE(process.waitForFinished(180000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return testing::read_file(png);
}

QByteArray draw(const std::string& text, const testing::TempFolder& folder, const Engine& engine) {
    copy_sample_data(folder.path());
    run_script(text, folder.path(), engine);
    return render(folder.path(QStringLiteral("grav.ps")));
}

TEST(LayersWithGmt, LaidOutSampleDrawsTheSameMapAndAMoveChangesIt) {
    const Engine engine = Engine::discover_modern();
    ASSERT_TRUE(engine.available) << engine.reason.toStdString();

    const std::string original = sample_script();
    const std::vector<MapLayer> layers = layers_for_script(original, shipped_catalog());
    ASSERT_GE(layers.size(), 3u);
    // Down and up again: the laid-out form of the original order.
    const std::string down = move_layer(original, layers[0].key, +1, shipped_catalog());
    const std::string laid_out =
        move_layer(down, layers_for_script(down, shipped_catalog())[1].key, -1, shipped_catalog());
    ASSERT_NE(laid_out, original);
    ASSERT_NE(laid_out.find("layer layout: page start"), std::string::npos);
    // The back-most layer (the grid colours) drawn over the one above it.
    const std::string moved = move_layer(laid_out, layers_for_script(laid_out, shipped_catalog()).back().key,
                                         -1, shipped_catalog());

    testing::TempFolder a;
    testing::TempFolder b;
    testing::TempFolder c;
    const QByteArray before = draw(original, a, engine);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(draw(laid_out, b, engine), before);
    EXPECT_NE(draw(moved, c, engine), before);
}

}  // namespace
}  // namespace mapstead
