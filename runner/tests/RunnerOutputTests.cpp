// Tests of what the console runner writes: module paths below the cache root, the error text, the
// in and out checks, the error file.
#include "runner/Command.Output.h"
#include "Common/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// No file is created for these paths, so each expected text follows from the strings alone.
TEST(RunnerOutput, ModulePathsBelowTheCacheRootAreShownRelative) {
    // The root ends in a slash, so the shown remainder starts at "apps/" with no separator in
    // front.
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

TEST(RunnerOutput, AnErrorIsOneLineThenTheModuleItsLineAndItsFrames) {
    const QString root = QStringLiteral("/c/");
    // Serves both as the failing script and as the first and last frame, so rows can make the
    // reported place and the top frame coincide or differ.
    const QString index = QStringLiteral("/c/apps/A/index.mjs");
    // The engine's own modules and the client's generated scripts are no place in the code.
    const QList<TRunnerFrame> frames{
        {index, 3, 8, QStringLiteral("fail")},
        {QStringLiteral("/c/apps/B/lib.mjs"), 10, 1, QStringLiteral("helper")},
        {QStringLiteral("node:internal/modules/esm/loader"), 299, 14, QStringLiteral("load")},
        {QStringLiteral("/c/apps/A/__launch.js"), 4, 5, QString()},
        {index, 1, 1, QString()}};
    // Message to Frames are passed to FormatErrorMessage in this order; Text is the complete
    // result expected.
    struct TRow {
        const char* Name;
        QString Message;
        QString Script;
        int Line;
        int Column;
        QString SourceLine;
        QList<TRunnerFrame> Frames;
        QString Text;
    };
    const TRow rows[] = {
        // The first frame is the place shown above it; an unnamed frame ends without ": "; a
        // thrown error's frames show its code, not its line.
        {"thrown", QStringLiteral("Bad\r\nthing\nhere"), index, 3, 7,
         QStringLiteral("    throw new Error('x');"), frames,
         QStringLiteral("Bad thing here\r\n\t>apps/A/index.mjs(3:7)"
                        "\r\n\t>apps/B/lib.mjs(10:1): helper\r\n\t>apps/A/index.mjs(1:1)")},
        // A first frame elsewhere is shown.
        {"first frame elsewhere", QStringLiteral("x"), index, 5, 2, QString(), frames,
         QStringLiteral("x\r\n\t>apps/A/index.mjs(5:2)\r\n\t>apps/A/index.mjs(3:8): fail"
                        "\r\n\t>apps/B/lib.mjs(10:1): helper\r\n\t>apps/A/index.mjs(1:1)")},
        // A syntax error: no frames, its line from the module.
        {"syntax",
         QStringLiteral("Uncaught SyntaxError: Unexpected token ','"),
         index,
         4,
         18,
         QStringLiteral("  return { a: 1,, b: 2 };"),
         {{QStringLiteral("node:internal/modules/esm/translators"), 152, 18,
           QStringLiteral("moduleStrategy")}},
         QStringLiteral("Uncaught SyntaxError: Unexpected token ','\r\n\t>apps/A/index.mjs(4:18)"
                        "\r\n\treturn { a: 1,, b: 2 };")},
        // A report with the script's whole text: its line alone.
        {"whole source",
         QStringLiteral("SyntaxError: x"),
         index,
         2,
         1,
         QStringLiteral("a();\r\nb();\r\nc();"),
         {},
         QStringLiteral("SyntaxError: x\r\n\t>apps/A/index.mjs(2:1)\r\n\tb();")},
        // An error passed on as its text: "Uncaught" once; a script the engine could not name
        // shows no place.
        {"passed on",
         QStringLiteral("Uncaught Uncaught SyntaxError: y"),
         QStringLiteral("undefined"),
         0,
         0,
         QString(),
         {},
         QStringLiteral("Uncaught SyntaxError: y")},
        {"no script", QStringLiteral("x"), QString(), -1, -1, QString(), {}, QStringLiteral("x")},
        {"unknown position",
         QStringLiteral("x"),
         QStringLiteral("/c/m.mjs"),
         -1,
         4,
         QString(),
         {},
         QStringLiteral("x\r\n\t>m.mjs")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString text = FormatErrorMessage(row.Message, row.Script, row.Line, row.Column, row.SourceLine,
                                                row.Frames, root);
        // Comparing the whole text also fixes the order of the parts, the CRLF breaks and the tab
        // before each place.
        EXPECT_EQ(text, row.Text);
        // Checks the result apart from the table, so a row whose expected text itself had a
        // dangling ": " would still fail.
        EXPECT_FALSE(text.contains(QStringLiteral(": \r\n")) || text.endsWith(QStringLiteral(": ")));
    }
}

// Both checks return the complaint as text, and an empty string means the file is accepted.
TEST(RunnerOutput, InAndOutChecks) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("in.json"));
    const QString bad = dir.filePath(QStringLiteral("bad.json"));
    const QString bom = dir.filePath(QStringLiteral("bom.json"));
    TestFiles::WriteFile(good, "{\"a\":1}");
    TestFiles::WriteFile(bad, "{\"a\":");
    // The first three bytes are the UTF-8 byte order mark. The row for this file expects it to be
    // accepted, with an array at the top level instead of an object.
    TestFiles::WriteFile(bom, "\xEF\xBB\xBF[1]");
    // This file is never written, so its absolute path reaches the existence check and fails
    // there.
    const QString missing = dir.filePath(QStringLiteral("none.json"));
    struct TRow {
        QString path;
        QString text;
    };
    // A relative path is refused for its form, with the closing quote after the path and the word
    // "parameter". A directory gets the same text as a missing file, although it exists. The bad
    // file breaks off after the colon, so it is found but does not parse.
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
    // The out path is judged by its form: the test creates no /tmp/r.txt, and the absolute path
    // passes.
    EXPECT_EQ(CheckOutFile(QStringLiteral("r.txt")), QStringLiteral("'out: r.txt' parameter must be an absolute file path."));
    EXPECT_EQ(CheckOutFile(QStringLiteral("/tmp/r.txt")), QString());
}

TEST(RunnerOutput, TheErrorFileSitsBesideOutInUtf8WithAMark) {
    // Only the last suffix of the file name is replaced: "a.b.json" keeps "a.b". The dot in the
    // folder "/t.d" does not count, so "run" there simply gains ".error".
    EXPECT_EQ(ErrorFilePath(QStringLiteral("/t/run.out")), QStringLiteral("/t/run.error"));
    EXPECT_EQ(ErrorFilePath(QStringLiteral("/t.d/run")), QStringLiteral("/t.d/run.error"));
    EXPECT_EQ(ErrorFilePath(QStringLiteral("/t/a.b.json")), QStringLiteral("/t/a.b.error"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.error"));
    // An assertion, since the bytes read next mean nothing if the write failed.
    ASSERT_TRUE(WriteTextWithBom(path, QStringLiteral("ü")));
    // The mark is EF BB BF and "ü" is C3 BC in UTF-8: five bytes in all, with no line end added.
    EXPECT_EQ(TestFiles::ReadFile(path), QByteArray("\xEF\xBB\xBF\xC3\xBC"));
    // The folder "no/such" does not exist. The write reports this by returning false and does not
    // create the folders.
    EXPECT_FALSE(WriteTextWithBom(dir.filePath(QStringLiteral("no/such/r.error")), QStringLiteral("x")));
}
