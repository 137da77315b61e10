#include "system/run_files.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "core/errors.hpp"
#include "file_helpers.hpp"

using namespace mapstead;
using test_files::read_all;
using test_files::write_raw;

namespace {

// QProcess wants an application object for its notifiers.
void ensure_application() {
    static int argc = 1;
    static char name[] = "system_tests";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
}

}  // namespace

TEST(MapSignature, RecognisesEveryMapAndPictureKind) {
    const struct {
        QByteArray head;
        bool map;
    } cases[] = {
        {"%!PS-Adobe-3.0", true},
        {"%PDF-1.7", true},
        {QByteArray("\x89PNG\r\n\x1a\n", 8), true},
        {QByteArray("\xFF\xD8\xFF\xE0", 4), true},
        {QByteArray("II*\0", 4), true},
        {QByteArray("MM\0*", 4), true},
        {"BM6", true},
        {"%!", false},
        {"PNG", false},
        {QByteArray("II*", 3), false},
        {QByteArray("MM*\0", 4), false},
        {"", false},
        {"# a table\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_map_signature(c.head), c.map) << c.head.toHex().toStdString();
    }
}

TEST(FileSignature, ChangesWhenAFileIsRewrittenAndIsAbsentForAMissingOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("map.ps");
    EXPECT_EQ(file_signature(path), std::nullopt);
    write_raw(path, "%!PS one");
    const auto first = file_signature(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->second, 8);
    EXPECT_EQ(file_signature(path), first);
    // Same size, later time: a rewrite that a size check alone would miss.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write("%!PS two");
    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    file.close();
    const auto second = file_signature(path);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->second, 8);
    EXPECT_NE(second, first);
}

TEST(ReadHead, GivesTheFirstBytesOrNothing) {
    QTemporaryDir dir;
    write_raw(dir.filePath("a.pdf"), "%PDF-1.5 and more");
    EXPECT_EQ(read_head(dir.filePath("a.pdf"), 12), QByteArray("%PDF-1.5 and"));
    EXPECT_EQ(read_head(dir.filePath("missing.pdf"), 12), std::nullopt);
}

TEST(FullyResolved, FollowsLinksAndRemovesDotSegmentsForNewFilesToo) {
    QTemporaryDir dir;
    const QString real = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(real).mkpath("data"));
    write_raw(real + "/data/ok.grd", "grid");
    ASSERT_TRUE(QFile::link(real + "/data", real + "/linked"));
    EXPECT_EQ(fully_resolved(real + "/linked/ok.grd"), real + "/data/ok.grd");
    EXPECT_EQ(fully_resolved(real + "/linked/../data/./ok.grd"), real + "/data/ok.grd");
    EXPECT_EQ(fully_resolved(real + "/linked/new/../later.ps"), real + "/data/later.ps");
    EXPECT_EQ(fully_resolved(real + "/data/"), real + "/data");
}

TEST(HistoryTime, IsLocalTimeToTheSecondWithoutZone) {
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 890));
    EXPECT_EQ(history_time(when), QString("2026-03-04T05:06:07"));
    const QDateTime utc(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    EXPECT_EQ(history_time(utc), history_time(utc.toLocalTime()));
}

TEST(WriteTextStep, ReplacesOrAppendsAndReportsAMissingFolder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("labels.txt");
    write_raw(path, "old contents that are longer\n");
    write_text_step(path, "-98.7 35.0 Wichita\n", false);
    EXPECT_EQ(read_all(path), QByteArray("-98.7 35.0 Wichita\n"));
    write_text_step(path, "-97.1 34.6 Arbuckle\n", true);
    EXPECT_EQ(read_all(path), QByteArray("-98.7 35.0 Wichita\n-97.1 34.6 Arbuckle\n"));
    write_text_step(dir.filePath("new.txt"), "x\n", true);
    EXPECT_EQ(read_all(dir.filePath("new.txt")), QByteArray("x\n"));
    EXPECT_THROW(write_text_step(dir.filePath("no/such/folder/a.txt"), "x\n", false), FileError);
    EXPECT_THROW(write_text_step(dir.filePath("no/such/folder/a.txt"), "x\n", true), FileError);
}

class StepProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_application();
        ASSERT_TRUE(dir.isValid());
        environment.insert("PATH", qEnvironmentVariable("PATH"));
        environment.insert("MAPSTEAD_STEP", "from the engine");
    }

    // Runs a small shell program as a GMT step would run and waits for it.
    int run(const QString& program, const StepStreams& streams) {
        QProcess process;
        prepare_step_process(process, dir.path(), environment, streams);
        process.start("/bin/sh", {"-c", program});
        EXPECT_TRUE(process.waitForFinished(10000)) << process.errorString().toStdString();
        captured = process.readAllStandardOutput();
        return process.exitCode();
    }

    QTemporaryDir dir;
    QProcessEnvironment environment;
    QByteArray captured;
};

TEST_F(StepProcess, InlineTextIsWrittenThenStandardInputCloses) {
    StepStreams streams;
    streams.stdin_text = QByteArray("-98.5 37.4 Gravity Map\n");
    EXPECT_EQ(run("cat", streams), 0);
    EXPECT_EQ(captured, QByteArray("-98.5 37.4 Gravity Map\n"));
}

TEST_F(StepProcess, LargeInlineTextArrivesWhole) {
    StepStreams streams;
    streams.stdin_text = QByteArray(3 * 1024 * 1024, 'z');
    streams.stdout_file = dir.filePath("copy.txt");
    EXPECT_EQ(run("cat", streams), 0);
    EXPECT_EQ(read_all(dir.filePath("copy.txt")).size(), 3 * 1024 * 1024);
}

TEST_F(StepProcess, WithoutInputStandardInputIsEmptySoNothingWaits) {
    EXPECT_EQ(run("cat; echo done", {}), 0);
    EXPECT_EQ(captured, QByteArray("done\n"));
}

TEST_F(StepProcess, FilesAreOpenedByTheProcessInTheWorkingFolder) {
    write_raw(dir.filePath("in.txt"), "line\n");
    write_raw(dir.filePath("out.ps"), "first\n");
    StepStreams streams;
    streams.stdin_file = dir.filePath("in.txt");
    streams.stdout_file = dir.filePath("out.ps");
    streams.append = true;
    EXPECT_EQ(run("cat; pwd", streams), 0);
    EXPECT_EQ(read_all(dir.filePath("out.ps")),
              "first\nline\n" + QDir(dir.path()).canonicalPath().toUtf8() + "\n");
    streams.append = false;
    EXPECT_EQ(run("cat", streams), 0);
    EXPECT_EQ(read_all(dir.filePath("out.ps")), QByteArray("line\n"));
    EXPECT_TRUE(captured.isEmpty());
}

TEST_F(StepProcess, EnvironmentIsExactlyTheOneGiven) {
    qputenv("MAPSTEAD_INHERITED", "should not pass");
    EXPECT_EQ(run("echo \"$MAPSTEAD_STEP|${MAPSTEAD_INHERITED:-unset}\"", {}), 0);
    EXPECT_EQ(captured, QByteArray("from the engine|unset\n"));
    qunsetenv("MAPSTEAD_INHERITED");
}
