// Script files: the open flags and their access, the share options among the program's openers,
// reads and writes at positions, initial data under every flag, the static operations and the
// asynchronous members.
#include "Client/tests/WrappersHostSupport.h"

namespace {

using WrappersTests::ReadFile;
using WrappersTests::WriteFile;

// Writes files into a temporary folder, runs scripts that open them through __file, and compares
// the returned text or the bytes then found on disk. Options are passed as script literals, so a
// test reads as a script would be written. An opened file holds a share entry until it is closed,
// and a file left open can make later openings fail. That is why the scripts close what they open,
// except where a test keeps one open on purpose.
class FileTest : public WrappersTests::WrappersTest {
protected:
    // The order matters: the base class builds the engine and publishes the classes, then Start
    // creates the context and defines the script helpers bytes and text, which the tests below
    // use.
    void SetUp() override {
        WrappersTest::SetUp();
        Start();
    }
    // Opens path (in the test folder) with the options literal and reports what may be done.
    QString Access(const QString& name, const QString& options) {
        // Each attempt has its own try, so a refused read does not hide whether writing works. The
        // result is "rw", "r", "w" or an empty text. Reading at or past the end gives zero bytes
        // and does not throw, so "r" speaks of access and not of content.
        return Eval(QStringLiteral("{ const f = new __file(undefined, %1, %2); let r = '', w = '';"
                                   "try { f.read(1, 1); r = 'r'; } catch (e) {}"
                                   "try { f.write('Z', 0, 0); w = 'w'; } catch (e) {}"
                                   "f.close(); r + w }")
                        .arg(Quoted(name), options));
    }
};

TEST_F(FileTest, FlagsGiveTheirAccess) {
    // Empty flags and missing options both mean reading, an upper-case "W" counts as "w", and "a"
    // writes without reading. The plus sign adds the other direction to each letter.
    const struct {
        const char* Options;
        const char* Expected;
    } cases[] = {
        {"{ flags: 'rw' }", "rw"}, {"{ flags: 'r+' }", "rw"}, {"{ flags: 'r' }", "r"},
        {"{ flags: '' }", "r"},    {"undefined", "r"},        {"{ flags: 'W' }", "w"},
        {"{ flags: 'a' }", "w"},   {"{ flags: 'a+' }", "rw"}, {"{ flags: 'w+' }", "rw"},
    };
    for (const auto& c : cases) {
        // Written anew for each row, because opening or probing the file in the row before may
        // have changed it.
        WriteFile(Path(QStringLiteral("f.txt")), "abc");
        EXPECT_EQ(Access(QStringLiteral("f.txt"), QLatin1String(c.Options)), QLatin1String(c.Expected))
            << c.Options;
    }
}

TEST_F(FileTest, OpeningFailuresCarryTheirTexts) {
    WriteFile(Path(QStringLiteral("there.txt")), "abc");
    // The x in the flags wins over overwrite: an existing file is refused even when overwriting is
    // allowed.
    EXPECT_EQ(
        Thrown(QStringLiteral("new __file(undefined, %1, { flags: 'wx', overwrite: true, shareAll: true })")
                   .arg(Quoted(QStringLiteral("there.txt")))),
        QStringLiteral("File %1 already exists and cannot be opened with flags wx")
            .arg(Path(QStringLiteral("there.txt"))));
    // The folder "sub" does not exist yet, so it is the folder and not the file name that makes
    // the first opening fail.
    const QString missing = Path(QStringLiteral("sub/missing.txt"));
    EXPECT_TRUE(
        Thrown(QStringLiteral("new __file(undefined, %1, { flags: 'w' })").arg(QuotedJsString(missing)))
            .startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)));
    // The same path opens once overwrite is set, which shows that this option also creates the
    // folders on the way to the file.
    EXPECT_EQ(Eval(QStringLiteral("{ const f = new __file(undefined, %1, { flags: 'w', overwrite: true }); "
                                  "f.write('new'); f.close(); 'ok' }")
                       .arg(QuotedJsString(missing))),
              QStringLiteral("ok"));
    EXPECT_EQ(ReadFile(missing), QByteArray("new"));
    // A relative path starts from the folder of the running script. Without such a folder it is
    // refused; run from the test folder below, the same kind of path finds its file.
    EXPECT_TRUE(Thrown("new __file(undefined, 'relative.txt')", QString())
                    .startsWith(QStringLiteral("Cannot evaluate the relative path at this location!\r\n")));
    // Reading "abc" also shows that the refused "wx" opening above left the content alone.
    EXPECT_EQ(EvalInFolder(
                  "{ const f = new __file(undefined, 'there.txt'); const t = f.readText(); f.close(); t }"),
              QStringLiteral("abc"));
}

TEST_F(FileTest, ShareOptionsHoldAmongOpeners) {
    WriteFile(Path(QStringLiteral("s.txt")), "abc");
    const QString file = Quoted(QStringLiteral("s.txt"));
    // Opens and closes in one go, so a successful attempt leaves no entry behind to influence the
    // next. It tells only whether the opening was allowed, not why it failed.
    auto second = [&](const char* options) {
        return Eval(
            QStringLiteral("try { new __file(undefined, %1, %2).close(); 'opened' } catch (e) { 'refused' }")
                .arg(file, QLatin1String(options)));
    };
    // Held on globalThis so that it stays open while the following evaluations try a second
    // opening.
    Eval(QStringLiteral("globalThis.first = new __file(undefined, %1, { flags: 'r', shareRead: true, "
                        "shareWrite: true }); 'ok'")
             .arg(file));
    // With shareRead and shareWrite both set, the result is sharing for writing alone: this second
    // opening to write succeeds, while the next one, to read, is refused.
    EXPECT_EQ(second("{ flags: 'w', shareRead: true }"), QStringLiteral("opened")) << "others may write";
    EXPECT_EQ(second("{ flags: 'r', shareAll: true }"), QStringLiteral("refused")) << "but not read";
    Eval("first.close(); 'ok'");
    // The same options were refused two steps earlier; the only change is that the first opener
    // has closed.
    EXPECT_EQ(second("{ flags: 'r', shareAll: true }"), QStringLiteral("opened"))
        << "closing leaves the table";
    // Nobody else has the file open here, so the refusal comes from the options themselves:
    // shareExclusive together with shareAll fails, while shareExclusive without it opens below.
    EXPECT_TRUE(
        Thrown(
            QStringLiteral("new __file(undefined, %1, { shareExclusive: true, shareAll: true })").arg(file))
            .startsWith(QStringLiteral("Cannot open file")));
    Eval(QStringLiteral(
             "globalThis.only = new __file(undefined, %1, { flags: 'r', shareExclusive: true }); 'ok'")
             .arg(file));
    // An exclusive opener keeps out even a reader that is willing to share everything.
    EXPECT_EQ(second("{ flags: 'r', shareAll: true }"), QStringLiteral("refused"));
    Eval("only.close(); 'ok'");
}

TEST_F(FileTest, ReadsAndWritesMoveThePosition) {
    WriteFile(Path(QStringLiteral("p.txt")), "abcd");
    const QString file = Quoted(QStringLiteral("p.txt"));
    // The first read takes all four bytes and leaves the position at the end, so the second
    // returns zero bytes without an error. read(1) sets the position itself and reads from there
    // to the end: "bcd".
    EXPECT_EQ(
        Eval(QStringLiteral("{ const f = new __file(undefined, %1); const a = text(f.read()); "
                            "let second; try { second = 'read ' + f.read().byteLength; } catch (e) { second = e.message; }"
                            "const b = text(f.read(1)); f.close(); [a, second, b].join('|') }")
                 .arg(file)),
        QStringLiteral("abcd|read 0|bcd"));
    // A length beyond the end is cut to what is there: 10 bytes asked of a 4-byte file give 4.
    EXPECT_EQ(Eval(QStringLiteral("{ const f = new __file(undefined, %1); const n = f.read(0, "
                                  "10).byteLength; f.close(); String(n) }")
                       .arg(file)),
              QStringLiteral("4"));
    // The numbers given to write select a part of the data, not a place in the file. read(0, 1)
    // leaves the position at 1, and write('xyz', 0, 2) puts "xy" there, so "abcd" becomes "axyd".
    // Taken as a file position, the 0 would have given "xycd".
    EXPECT_EQ(
        Eval(
            QStringLiteral(
                "{ const f = new __file(undefined, %1, { flags: 'r+' }); f.read(0, 1); f.write('xyz', 0, 2); "
                "f.close(); 'ok' }")
                .arg(file)),
        QStringLiteral("ok"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("p.txt"))), QByteArray("axyd"))
        << "\"ab\" of it at the current position";
    // The number 42 is neither text nor bytes. The finally closes the file although the write
    // throws; otherwise its share entry would stand in the way of the openings that follow.
    EXPECT_EQ(Thrown(QStringLiteral("const f = new __file(undefined, %1, { flags: 'rw' }); try { f.write(42) "
                                    "} finally { f.close() }")
                         .arg(file)),
              QStringLiteral("File.write(data, pos, length) data is of invalid type."));
    // A closed file still answers its properties, with -1 for the size and empty texts for path
    // and name, while reading throws.
    EXPECT_EQ(Eval(QStringLiteral("{ const f = new __file(undefined, %1); f.close(); "
                                  "let r; try { f.read(); r = 'read'; } catch (e) { r = 'refused'; } "
                                  "[f.size, JSON.stringify(f.path), JSON.stringify(f.name), r].join('|') }")
                       .arg(file)),
              QStringLiteral("-1|\"\"|\"\"|refused"));
    // Mixes a byte-order mark, both kinds of line ending and a last line with none. The mark takes
    // 3 bytes and "one" with its ending 5, so "two" starts at byte 8.
    WriteFile(Path(QStringLiteral("lines.txt")), "\xEF\xBB\xBFone\r\ntwo\nthree");
    // Neither the mark nor the line endings show up in the lines. After the third line the
    // position is at the end of the file, so writeLine appends there and adds a carriage return
    // and a line feed.
    EXPECT_EQ(Eval(QStringLiteral("{ const f = new __file(undefined, %1, { flags: 'rw' }); "
                                  "const l = [f.readLine(), f.readLine(), f.readLine()]; "
                                  "f.writeLine('four'); f.close(); l.join('|') }")
                       .arg(Quoted(QStringLiteral("lines.txt")))),
              QStringLiteral("one|two|three"));
    // Because "three" had no line ending, the appended "four" continues the same line. readLine(8)
    // counts from the first byte of the file, the mark included.
    EXPECT_EQ(Eval(QStringLiteral("{ const f = new __file(undefined, %1); const l = f.readLine(8) + '|' + "
                                  "f.readLine(); f.close(); l }")
                       .arg(Quoted(QStringLiteral("lines.txt")))),
              QStringLiteral("two|threefour"))
        << "from a position, the byte-order mark counts as bytes";
    EXPECT_EQ(ReadFile(Path(QStringLiteral("lines.txt"))),
              QByteArray("\xEF\xBB\xBFone\r\ntwo\nthreefour\r\n"));
}

TEST_F(FileTest, InitialDataReplacesOrKeepsTheContentByFlags) {
    // Starting from "abcdef": missing options and "w" leave just the new data, "r+" and "rw"
    // overwrite in place, and "a" and "a+" append. With position 2, "XY" replaces "cd" and gives
    // "abXYef". Adding overwrite to "r+" empties the file first.
    const struct {
        const char* Options;
        QByteArray Expected;
    } cases[] = {
        {"undefined", "XY"},
        {"{ flags: 'w' }", "XY"},
        {"{ flags: 'r+', position: 2 }", "abXYef"},
        {"{ flags: 'rw' }", "XYcdef"},
        {"{ flags: 'a' }", "abcdefXY"},
        {"{ flags: 'a+' }", "abcdefXY"},
        {"{ flags: 'r+', overwrite: true }", "XY"},
    };
    for (const auto& c : cases) {
        WriteFile(Path(QStringLiteral("d.txt")), "abcdef");
        // The constructor writes its first argument while opening, so closing at once is enough to
        // see the effect. Passing undefined there, as the other tests do, opens without writing.
        Eval(QStringLiteral("new __file(bytes('XY'), %1, %2).close(); 'ok'")
                 .arg(Quoted(QStringLiteral("d.txt")), QLatin1String(c.Options)));
        EXPECT_EQ(ReadFile(Path(QStringLiteral("d.txt"))), c.Expected) << c.Options;
    }
    // Data of another type is refused before the file is emptied, and the share entry goes.
    WriteFile(Path(QStringLiteral("d.txt")), "abcdef");
    // Missing options would replace the whole content, as the first row above shows, so an
    // unchanged file proves that the data is checked before anything is emptied.
    EXPECT_EQ(Thrown(QStringLiteral("new __file(42, %1)").arg(Quoted(QStringLiteral("d.txt")))),
              QStringLiteral("File.write(data, pos, length) data is of invalid type."));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("d.txt"))), QByteArray("abcdef"));
    // Succeeds only if the failed constructor gave up its share entry, since the script never got
    // an object it could close.
    EXPECT_EQ(Access(QStringLiteral("d.txt"), QStringLiteral("{ flags: 'rw' }")), QStringLiteral("rw"));
}

TEST_F(FileTest, StaticOperations) {
    const QString a = Quoted(QStringLiteral("dir/a.txt"));
    // The folder "dir" does not exist yet; the static write creates it.
    Eval(QStringLiteral("__file.write(%1, 'grüße'); 'ok'").arg(a));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("dir/a.txt"))), QByteArray("grüße"));
    EXPECT_EQ(Eval(QStringLiteral("__file.readText(%1)").arg(a)), QStringLiteral("grüße"));
    // Sizes count bytes, not characters: "grüße" has 5 characters, of which ü and ß take two bytes
    // each in UTF-8, so 7.
    EXPECT_EQ(Eval(QStringLiteral("String(__file.read(%1).byteLength)").arg(a)), QStringLiteral("7"));
    // A file that is not there has the size -1 and raises no error, unlike delete at the end of
    // this test.
    EXPECT_EQ(Eval(QStringLiteral("String(__file.size(%1)) + ',' + __file.size(%2)")
                       .arg(a, Quoted(QStringLiteral("none")))),
              QStringLiteral("7,-1"));
    // The second argument is a bare name: the file stays in its folder and becomes "dir/b.txt".
    Eval(QStringLiteral("__file.rename(%1, 'b.txt'); 'ok'").arg(a));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("dir/b.txt"))));
    // exists also answers true for a folder; the old name is gone after the rename.
    EXPECT_EQ(Eval(QStringLiteral("[__file.exists(%1), __file.exists(%2), __file.exists(%3)].join()")
                       .arg(Quoted(QStringLiteral("dir")), Quoted(QStringLiteral("dir/b.txt")), a)),
              QStringLiteral("true,true,false"));
    Eval(QStringLiteral("__file.copy(%1, %2); 'ok'")
             .arg(Quoted(QStringLiteral("dir/b.txt")), Quoted(QStringLiteral("c.txt"))));
    // "c.txt" exists from the copy just made, so the same call now has to throw. The wording is
    // left open; only the refusal counts.
    EXPECT_NE(Thrown(QStringLiteral("__file.copy(%1, %2)")
                         .arg(Quoted(QStringLiteral("dir/b.txt")), Quoted(QStringLiteral("c.txt")))),
              QStringLiteral("nothing thrown"))
        << "copy never replaces";
    // The second path is used twice: the file moves to "d.txt" and is deleted there, so neither
    // name may remain. The delete would throw if the move had not arrived.
    Eval(QStringLiteral("__file.move(%1, %2); __file.delete(%2); 'ok'")
             .arg(Quoted(QStringLiteral("c.txt")), Quoted(QStringLiteral("d.txt"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("c.txt"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("d.txt"))));
    EXPECT_NE(Thrown(QStringLiteral("__file.delete(%1)").arg(Quoted(QStringLiteral("d.txt")))),
              QStringLiteral("nothing thrown"));
}

TEST_F(FileTest, AsynchronousMembersSettleOnTheMainThread) {
    const QString a = Quoted(QStringLiteral("async.txt"));
    // Settled waits for the promise and reports "ok:" with its value or "failed:" with its
    // message. The steps below rely on that wait, as they read what this one wrote.
    EXPECT_EQ(Settled(QStringLiteral("__file.writeAsync(%1, 'later')").arg(a)),
              QStringLiteral("ok:undefined"));
    EXPECT_EQ(Settled(QStringLiteral("__file.readTextAsync(%1)").arg(a)), QStringLiteral("ok:later"));
    EXPECT_EQ(Settled(QStringLiteral("__file.readAsync(%1).then(b => b.byteLength)").arg(a)),
              QStringLiteral("ok:5"));
    // Takes position and length like the synchronous read: three bytes from position 1 of "later"
    // are "ate".
    EXPECT_EQ(Settled(QStringLiteral("new __file(undefined, %1).readTextAsync(1, 3)").arg(a)),
              QStringLiteral("ok:ate"));
    EXPECT_EQ(Settled(QStringLiteral("__file.copyAsync(%1, %2)").arg(a, Quoted(QStringLiteral("copy.txt")))),
              QStringLiteral("ok:undefined"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("copy.txt"))), QByteArray("later"));
    // A failed opening arrives as a rejection of the promise, with the same opening words as the
    // synchronous error.
    EXPECT_TRUE(Settled(QStringLiteral("__file.readTextAsync(%1)").arg(Quoted(QStringLiteral("none.txt"))))
                    .startsWith(QStringLiteral("failed:Cannot open file")));
}

} // namespace
