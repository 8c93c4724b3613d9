#include "Command.Output.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(RunnerOutput, ModulePathsBelowTheCacheRootAreShownRelative) {
    const QString root = QStringLiteral("/home/u/.cache/Quorvane/sys/clerk/");
    struct TRow {
        const char* path;
        const char* shown;
    };
    const TRow rows[] = {
        {"/home/u/.cache/Quorvane/sys/clerk/apps/A/index.mjs", "apps/A/index.mjs"},
        {"file:///home/u/.cache/Quorvane/sys/clerk/apps/A/index.mjs", "apps/A/index.mjs"},
        {"/opt/other/x.mjs", "/opt/other/x.mjs"},
        {"", ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(CorrectModulePath(QString::fromUtf8(row.path), root), QString::fromUtf8(row.shown));
    }
}

TEST(RunnerOutput, AnErrorIsOneLineThenTheModuleAndItsFrames) {
    const QString root = QStringLiteral("/c/");
    const QList<TRunnerFrame> frames{{QStringLiteral("/c/apps/A/index.mjs"), 3, 7, QStringLiteral("run")},
                                     {QStringLiteral("/c/apps/B/lib.mjs"), 10, 1, QStringLiteral("helper")}};
    EXPECT_EQ(FormatErrorMessage(QStringLiteral("Bad\r\nthing\nhere"), QStringLiteral("/c/apps/A/index.mjs"), 3, 7,
                                 frames, root),
              QStringLiteral("Bad thing here\r\n\t>apps/A/index.mjs(3:7)\r\n\t>apps/A/index.mjs(3:7): run"
                             "\r\n\t>apps/B/lib.mjs(10:1): helper"));
    // Without a script, and with an unknown position.
    EXPECT_EQ(FormatErrorMessage(QStringLiteral("x"), QString(), -1, -1, {}, root), QStringLiteral("x"));
    EXPECT_EQ(FormatErrorMessage(QStringLiteral("x"), QStringLiteral("/c/m.mjs"), -1, 4, {}, root),
              QStringLiteral("x\r\n\t>m.mjs"));
}

TEST(RunnerOutput, InAndOutChecks) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("in.json"));
    const QString bad = dir.filePath(QStringLiteral("bad.json"));
    const QString bom = dir.filePath(QStringLiteral("bom.json"));
    TestFiles::WriteFile(good, "{\"a\":1}");
    TestFiles::WriteFile(bad, "{\"a\":");
    TestFiles::WriteFile(bom, "\xEF\xBB\xBF[1]");
    const QString missing = dir.filePath(QStringLiteral("none.json"));
    struct TRow {
        QString path;
        QString text;
    };
    const TRow rows[] = {
        {good, QString()},
        {bom, QString()},
        {QStringLiteral("rel/in.json"), QStringLiteral("'in: rel/in.json' parameter must be an absolute file path.")},
        {missing, QStringLiteral("'in: ") + missing + QStringLiteral("' file does not exist.")},
        {dir.path(), QStringLiteral("'in: ") + dir.path() + QStringLiteral("' file does not exist.")},
        {bad, QStringLiteral("'in: ") + bad + QStringLiteral("' file must contain a valid JSON.")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(qPrintable(row.path));
        EXPECT_EQ(CheckInFile(row.path), row.text);
    }
    EXPECT_EQ(CheckOutFile(QStringLiteral("r.txt")), QStringLiteral("'out: r.txt' parameter must be an absolute file path."));
    EXPECT_EQ(CheckOutFile(QStringLiteral("/tmp/r.txt")), QString());
}

TEST(RunnerOutput, TheErrorFileSitsBesideOutInUtf8WithAMark) {
    EXPECT_EQ(ErrorFilePath(QStringLiteral("/t/run.out")), QStringLiteral("/t/run.error"));
    EXPECT_EQ(ErrorFilePath(QStringLiteral("/t.d/run")), QStringLiteral("/t.d/run.error"));
    EXPECT_EQ(ErrorFilePath(QStringLiteral("/t/a.b.json")), QStringLiteral("/t/a.b.error"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.error"));
    ASSERT_TRUE(WriteTextWithBom(path, QStringLiteral("ü")));
    EXPECT_EQ(TestFiles::ReadFile(path), QByteArray("\xEF\xBB\xBF\xC3\xBC"));
    EXPECT_FALSE(WriteTextWithBom(dir.filePath(QStringLiteral("no/such/r.error")), QStringLiteral("x")));
}
