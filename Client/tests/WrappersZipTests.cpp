// Script ZIP archives against Debian's zip and unzip and python3's zlib: adding, extracting by
// name and by prefix, whole archives and folders, passwords both ways, entries that lead out of
// their target, document files as targets and sources, and the asynchronous members.
#include "Client/tests/ClientFilesTestSupport.h"
#include "Client/tests/WrappersDocumentFileDouble.h"
#include "Client/tests/WrappersHostSupport.h"

#include "Client/v8/v8.Classes.h"

#include <QProcess>

namespace {

using WrappersTests::ReadFile;
using WrappersTests::TDocumentFileDouble;
using WrappersTests::WriteFile;

// The program's standard output; fails the test when it does not end well.
QByteArray RunProgram(const QString& program, const QStringList& args, const QString& folder = QString(),
                      const QByteArray& input = QByteArray()) {
    QProcess process;
    // With no folder given, the program runs in the test's own working directory. Only the zip
    // calls pass one, because zip stores names relative to where it runs.
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.start(program, args);
    // EXPECT and not ASSERT, because an ASSERT macro returns without a value and so cannot stand
    // in a function that returns one. A program that does not start is therefore recorded as a
    // failure, and the caller goes on with whatever output there is.
    EXPECT_TRUE(process.waitForStarted()) << program.toStdString();
    process.write(input);
    // Closing the channel gives the program the end of its standard input; one that reads its
    // input would otherwise wait until the time limit below.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    // Any exit code but 0 counts as a failure, so an unzip that merely warns (exit code 1) fails
    // the test too. Standard error only goes into the message and never into the returned bytes.
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Every test starts with a running script context. Path gives the full path of a name in the
// test's folder, Quoted the same path as a script literal, and QuotedJsString quotes a text as it
// is, so it has to be given a path that is already full. Scripts write the files and outside
// programs read them, or the other way round, so that a mistake made alike in both directions does
// not go unnoticed.
class ZipTest : public WrappersTests::WrappersTest {
protected:
    void SetUp() override {
        WrappersTest::SetUp();
        Start();
    }
    void Publish(Tv8Engine& engine) override {
        // The constructor gets an empty callback: the tests make their doubles in C++ and pass
        // them to the script through Give, and no script constructs one.
        engine.AddClass<TDocumentFileDouble>(QStringLiteral("DocumentFile"))
            ->New(TClassNewCallback<TDocumentFileDouble>{});
    }
    // Hands the host object to the script as the global of that name.
    void Give(const QString& name, Tv8Object* object) {
        // The script returns a function that does the assignment, for example (o) => {
        // globalThis.mine = o; } for the name mine. Calling it with the object as its one argument
        // lets the engine turn the host object into a script value.
        const TRef<Tv8Function> set = fContext->Eval<TRef<Tv8Function>>(
            QStringLiteral("give.js"), QStringLiteral("(o) => { globalThis.%1 = o; }").arg(name));
        set->CallAsFunction<TVariant>(nullptr, {}, {}, object);
    }
    // A folder with a.txt, docs/b.txt and docs/sub/c.txt.
    QString Tree(const QString& name) {
        // Nothing else creates docs and docs/sub, so WriteFile has to make them on the way. Each
        // file has its own content, which shows at once when an entry is written under the wrong
        // name.
        WriteFile(Path(name + QStringLiteral("/a.txt")), "alpha");
        WriteFile(Path(name + QStringLiteral("/docs/b.txt")), "beta");
        WriteFile(Path(name + QStringLiteral("/docs/sub/c.txt")), "gamma");
        return Path(name);
    }
    QStringList Listed(const QString& archive) {
        QStringList names;
        // The option -Z1 prints one entry name per line. The output ends with a line break, so
        // split yields an empty last piece, which is skipped: "a.txt\ndocs/b.txt\n" gives three
        // pieces and two names.
        for (const QByteArray& line :
             RunProgram(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}).split('\n'))
            if (!line.isEmpty()) names << QString::fromUtf8(line);
        // The order in an archive follows the order in which its folder was read. Sorting makes
        // the result comparable with a fixed list, which the callers must write in sorted order.
        names.sort();
        return names;
    }
    // An archive with a harmless entry and one whose name leads out of any folder.
    QString EvilArchive() {
        QString archive = Path(QStringLiteral("evil.zip"));
        // Python's zipfile stores the name with its leading dots as given. The harmless entry
        // comes first, so an extraction that stops only when it meets the second one would already
        // have left good.txt behind.
        RunProgram(QStringLiteral("python3"), {QStringLiteral("-c"),
                                               QStringLiteral("import sys, zipfile\n"
                                                              "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                              "    z.writestr('good.txt', 'fine')\n"
                                                              "    z.writestr('../evil.txt', 'gotcha')\n"),
                                               archive});
        return archive;
    }
};

TEST_F(ZipTest, ZipDirStoresRelativeNamesThatUnzipReads) {
    const QString tree = Tree(QStringLiteral("tree"));
    Eval(QStringLiteral("Zip.zipDir(%1, %2); 'ok'")
             .arg(QuotedJsString(tree), Quoted(QStringLiteral("tree.zip"))));
    // The names begin below the packed folder, without "tree/" in front, and there is no entry for
    // docs or docs/sub themselves.
    EXPECT_EQ(Listed(Path(QStringLiteral("tree.zip"))),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("docs/b.txt"),
                           QStringLiteral("docs/sub/c.txt")}));
    // The script's sort works in place, so slice gives it a copy to work on and leaves the array
    // behind fileNames alone.
    EXPECT_EQ(Eval(QStringLiteral("new Zip(%1).fileNames.slice().sort().join('|')")
                       .arg(Quoted(QStringLiteral("tree.zip")))),
              QStringLiteral("a.txt|docs/b.txt|docs/sub/c.txt"));
    EXPECT_EQ(RunProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), Path(QStringLiteral("tree.zip")),
                                                   QStringLiteral("docs/sub/c.txt")}),
              QByteArray("gamma"));
}

TEST_F(ZipTest, AddTakesFilesAndBytesAndRefusesOtherValues) {
    const QString archive = Quoted(QStringLiteral("add.zip"));
    // The missing file is met by add, not by the constructor: the deflate test below constructs a
    // Zip on a path that it never opens.
    EXPECT_TRUE(Thrown(QStringLiteral("new Zip(%1).add('x', bytes('x'))").arg(archive))
                    .startsWith(QStringLiteral("Cannot open file")))
        << "a new archive comes only from zipDir";
    // Despite its name the folder holds one file, so the archive starts with one entry. That is
    // the "1" which the script reports as the count before its two additions.
    WriteFile(Path(QStringLiteral("empty/keep.txt")), "keep");
    Eval(QStringLiteral("Zip.zipDir(%1, %2); 'ok'").arg(Quoted(QStringLiteral("empty")), archive));
    WriteFile(Path(QStringLiteral("source.txt")), "from a file");
    // A string as the second argument is the path of a file to read, while bytes are the content
    // itself. The braces keep z and before out of the context's global scope, where a second const
    // of the same name would be an error. The archive is closed before unzip looks at it.
    EXPECT_EQ(Eval(QStringLiteral(
                       "{ const z = new Zip(%1); const before = z.fileNames.length; z.add('file.txt', %2); "
                       "z.add('bytes.bin', bytes('from bytes')); z.close(); String(before) }")
                       .arg(archive, Quoted(QStringLiteral("source.txt")))),
              QStringLiteral("1"));
    EXPECT_EQ(RunProgram(QStringLiteral("unzip"),
                         {QStringLiteral("-p"), Path(QStringLiteral("add.zip")), QStringLiteral("file.txt")}),
              QByteArray("from a file"));
    EXPECT_EQ(RunProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), Path(QStringLiteral("add.zip")),
                                                   QStringLiteral("bytes.bin")}),
              QByteArray("from bytes"));
    EXPECT_EQ(Thrown(QStringLiteral("new Zip(%1).add('n', 42)").arg(archive)),
              QStringLiteral("Zip.add( fileName, pathDataOrFile ) is called with unsupported "
                             "`pathDataOrFile` parameter type!"));
    EXPECT_EQ(
        Thrown("new Zip(42)"),
        QStringLiteral(
            "new Zip( pathOrFile, [password] ) is called with unsupported `pathOrFile` parameter type!"));
}

TEST_F(ZipTest, ExtractByNameAndByPrefix) {
    // Run inside the tree with "." as its source, zip stores names such as docs/b.txt. Unlike
    // zipDir it also stores entries for the folders, so the extractions have to cope with these.
    // Tree is an argument of the call, so the files exist before zip starts.
    RunProgram(QStringLiteral("zip"),
               {QStringLiteral("-qr"), Path(QStringLiteral("x.zip")), QStringLiteral(".")},
               Tree(QStringLiteral("src")));
    const QString archive = Quoted(QStringLiteral("x.zip"));
    Eval(QStringLiteral("new Zip(%1).extract('*', %2); 'ok'").arg(archive, Quoted(QStringLiteral("all"))));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("all/docs/sub/c.txt"))), QByteArray("gamma"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("all/a.txt"))), QByteArray("alpha"));
    // The prefix is compared without regard to case, so DOCS/ takes docs/b.txt. The entry keeps
    // its full name below the target and lands in some/docs/b.txt, not in some/b.txt.
    Eval(QStringLiteral("new Zip(%1).extract('DOCS/', %2); 'ok'")
             .arg(archive, Quoted(QStringLiteral("some"))));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("some/docs/b.txt"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("some/a.txt"))));
    Eval(QStringLiteral("new Zip(%1).extract('docs/b.txt', %2); 'ok'")
             .arg(archive, Quoted(QStringLiteral("one.txt"))));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("one.txt"))), QByteArray("beta"))
        << "an exact name writes that file";
    // The entry exists, so its target is looked at, and the missing argument is refused as an
    // unsupported type. Compare the next check, where the equally unusable 42 goes unnoticed
    // because no entry matches.
    EXPECT_EQ(Thrown(QStringLiteral("new Zip(%1).extract('a.txt')").arg(archive)),
              QStringLiteral("Zip.extract( fileName, targetPathOrFile ) is called with unsupported "
                             "`targetPathOrFile` parameter type!"));
    EXPECT_EQ(Eval(QStringLiteral("new Zip(%1).extract('nothing/', 42); 'ok'").arg(archive)),
              QStringLiteral("ok"))
        << "no entry taken, nothing happens";
}

TEST_F(ZipTest, AsynchronousMembersRunOnThePool) {
    const QString tree = Tree(QStringLiteral("tree"));
    // Settled waits for the promise and returns "ok:" with the value or "failed:" with the
    // message, so a member that resolves without a value gives "ok:undefined".
    EXPECT_EQ(Settled(QStringLiteral("Zip.zipDirAsync(%1, %2)")
                          .arg(QuotedJsString(tree), Quoted(QStringLiteral("a.zip")))),
              QStringLiteral("ok:undefined"));
    EXPECT_EQ(Settled(QStringLiteral("Zip.extractAllAsync(%1, %2)")
                          .arg(Quoted(QStringLiteral("a.zip")), Quoted(QStringLiteral("back")))),
              QStringLiteral("ok:undefined"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("back/docs/sub/c.txt"))), QByteArray("gamma"));
    // The addition runs in the background, so close has to wait for its promise in then; closing
    // right after the call would compete with the work. The surrounding function keeps z local and
    // returns the whole chain, so Settled waits for the close as well.
    EXPECT_EQ(Settled(QStringLiteral("(() => { const z = new Zip(%1); return z.addAsync('more.txt', "
                                     "bytes('more')).then(() => z.close()); })()")
                          .arg(Quoted(QStringLiteral("a.zip")))),
              QStringLiteral("ok:undefined"));
    EXPECT_EQ(RunProgram(QStringLiteral("unzip"),
                         {QStringLiteral("-p"), Path(QStringLiteral("a.zip")), QStringLiteral("more.txt")}),
              QByteArray("more"));
    // The text is the one that the synchronous extractAll raises, but it arrives as a rejection of
    // the promise.
    EXPECT_EQ(Settled(QStringLiteral("Zip.extractAllAsync(%1, %2)")
                          .arg(Quoted(QStringLiteral("none.zip")), Quoted(QStringLiteral("back")))),
              QStringLiteral("failed:Cannot Zip.extractAll, specified zip file does not exist."));
}

TEST_F(ZipTest, ExtractAllMakesTheSubFolders) {
    RunProgram(QStringLiteral("zip"),
               {QStringLiteral("-qr"), Path(QStringLiteral("x.zip")), QStringLiteral(".")},
               Tree(QStringLiteral("src")));
    Eval(QStringLiteral("Zip.extractAll(%1, %2); 'ok'")
             .arg(Quoted(QStringLiteral("x.zip")), Quoted(QStringLiteral("out"))));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("out/docs/sub/c.txt"))), QByteArray("gamma"));
    EXPECT_EQ(Thrown(QStringLiteral("Zip.extractAll(%1, %2)")
                         .arg(Quoted(QStringLiteral("none.zip")), Quoted(QStringLiteral("out")))),
              QStringLiteral("Cannot Zip.extractAll, specified zip file does not exist."));
}

TEST_F(ZipTest, AnEntryLeadingOutOfItsTargetWritesNothing) {
    const QString archive = QuotedJsString(EvilArchive());
    for (const QString& code :
         {QStringLiteral("new Zip(%1).extract('*', %2)"), QStringLiteral("Zip.extractAll(%1, %2)"),
          QStringLiteral("new Zip(%1).extract('', %2)")}) {
        // The target lies one level down, so that ../evil.txt would land in target/evil.txt, which
        // is still inside the test's folder and can be looked for. The wording of the error is
        // left open; only "nothing thrown" is ruled out.
        const QString thrown = Thrown(code.arg(archive, Quoted(QStringLiteral("target/inner"))));
        EXPECT_NE(thrown, QStringLiteral("nothing thrown")) << code.toStdString();
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("target/evil.txt")))) << code.toStdString();
        // The harmless entry must be missing too: one bad name refuses the whole archive, not just
        // that entry.
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("target/inner/good.txt")))) << code.toStdString();
    }
    // The same into a document's folder.
    TRef<TDocumentFileDouble> folder(
        new TDocumentFileDouble(Path(QStringLiteral("doc/inner")), true));
    Give(QStringLiteral("folder"), folder.get());
    EXPECT_NE(Thrown(QStringLiteral("new Zip(%1).extract('*', folder)").arg(archive)),
              QStringLiteral("nothing thrown"));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("doc/evil.txt"))));
    // Nothing may be registered with the document either, or it would list files that were never
    // written.
    EXPECT_TRUE(folder->Names().isEmpty());
}

TEST_F(ZipTest, PasswordArchivesCrossUnzipBothWays) {
    WriteFile(Path(QStringLiteral("seed/x.txt")), "x");
    const QString archive = Path(QStringLiteral("secret.zip"));
    // The archive is made without a password and only the added entry gets one, so encrypted and
    // plain entries share one file. The template names %2 twice, and arg fills in both places.
    Eval(QStringLiteral("Zip.zipDir(%1, %2); { const z = new Zip(%2, 'pa55'); z.add('hidden.txt', "
                        "bytes('classified')); z.close(); } 'ok'")
             .arg(Quoted(QStringLiteral("seed")), QuotedJsString(archive)));
    EXPECT_EQ(
        RunProgram(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("pa55"),
                                             QStringLiteral("-p"), archive, QStringLiteral("hidden.txt")}),
        QByteArray("classified"));
    const QString theirs = Path(QStringLiteral("theirs.zip"));
    WriteFile(Path(QStringLiteral("plain/note.txt")), "from zip");
    // The archive is given by its full path, so the working folder only decides the entry's name:
    // note.txt, without plain/ in front.
    RunProgram(QStringLiteral("zip"),
               {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("word"), theirs,
                QStringLiteral("note.txt")},
               Path(QStringLiteral("plain")));
    Eval(QStringLiteral("new Zip(%1, 'word').extract('note.txt', %2); 'ok'")
             .arg(QuotedJsString(theirs), Quoted(QStringLiteral("note.txt"))));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("note.txt"))), QByteArray("from zip"));
    EXPECT_NE(Thrown(QStringLiteral("new Zip(%1).extract('note.txt', %2)")
                         .arg(QuotedJsString(theirs), Quoted(QStringLiteral("n2.txt")))),
              QStringLiteral("nothing thrown"))
        << "no password";
}

TEST_F(ZipTest, DeflateAndInflateSpeakZlib) {
    // The file /unused.zip is never created. Both methods work on buffers alone, so any path will
    // do for the constructor.
    EXPECT_EQ(
        Eval("{ const z = new Zip('/unused.zip'); text(z.inflate(z.deflate(bytes('round and round')))) }"),
        QStringLiteral("round and round"));
    // Empty input gives empty output, although zlib itself writes a few bytes of header and
    // checksum even for no data. Callers may rely on a length of 0.
    EXPECT_EQ(Eval("String(new Zip('/unused.zip').deflate(new Uint8Array(0)).byteLength)"),
              QStringLiteral("0"));
    // Python's zlib reads what deflate writes, and the other way round.
    const QString deflated =
        Eval("Array.from(new Uint8Array(new Zip('/unused.zip').deflate(bytes('python agrees')))).join(',')");
    // The bytes travel as decimal numbers joined by commas, since a program argument cannot hold a
    // zero byte. Python's decompress expects the zlib header and checksum, so a bare deflate
    // stream would fail.
    EXPECT_EQ(
        RunProgram(QStringLiteral("python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import sys, zlib; sys.stdout.write(zlib.decompress(bytes(int(b) for b in "
                                   "sys.argv[1].split(','))).decode())"),
                    deflated}),
        QByteArray("python agrees"));
    const QByteArray compressed =
        RunProgram(QStringLiteral("python3"),
                   {QStringLiteral("-c"), QStringLiteral("import sys, zlib; print(','.join(str(b) for b in "
                                                         "zlib.compress(b'from python', 9)))")});
    EXPECT_EQ(Eval(QStringLiteral("text(new Zip('/unused.zip').inflate(new Uint8Array([%1])))")
                       .arg(QString::fromUtf8(compressed.trimmed()))),
              QStringLiteral("from python"));
    EXPECT_EQ(Thrown("new Zip('/unused.zip').deflate('text')"),
              QStringLiteral("File.deflate(buffer) buffer is of invalid type."));
    EXPECT_EQ(Thrown("new Zip('/unused.zip').inflate(1)"),
              QStringLiteral("File.inflate(buffer) buffer is of invalid type."));
    // Another Zip object inflates the result, which shows that the compressed data does not depend
    // on the object that made it.
    EXPECT_EQ(Settled("new Zip('/unused.zip').deflateAsync(bytes('later')).then(b => text(new "
                      "Zip('/u.zip').inflate(b)))"),
              QStringLiteral("ok:later"));
}

TEST_F(ZipTest, DocumentFilesAsTargetsAndSources) {
    RunProgram(QStringLiteral("zip"),
               {QStringLiteral("-qr"), Path(QStringLiteral("x.zip")), QStringLiteral(".")},
               Tree(QStringLiteral("src")));
    const QString archive = Quoted(QStringLiteral("x.zip"));
    // The flag says whether the document is checked out by the user. The two doubles differ in it
    // and in their folder, so the refusals below come from the flag.
    TRef<TDocumentFileDouble> locked(
        new TDocumentFileDouble(Path(QStringLiteral("locked")), false));
    TRef<TDocumentFileDouble> mine(
        new TDocumentFileDouble(Path(QStringLiteral("mine")), true));
    Give(QStringLiteral("locked"), locked.get());
    Give(QStringLiteral("mine"), mine.get());
    const QString refused = QStringLiteral("Zip.extract( fileName, targetPathOrFile ) cannot be called on "
                                           "DocumentFile of not-checked-out document");
    EXPECT_EQ(Thrown(QStringLiteral("new Zip(%1).extract('a.txt', locked)").arg(archive)), refused);
    EXPECT_EQ(Thrown(QStringLiteral("new Zip(%1).extract('docs/', locked)").arg(archive)), refused);
    EXPECT_EQ(Settled(QStringLiteral("new Zip(%1).extractAsync('docs/', mine)").arg(archive)),
              QStringLiteral("ok:undefined"));
    // The calls are recorded in order and compared whole: each file is registered under its full
    // entry name, and the folder entries that zip stored are not registered.
    EXPECT_EQ(mine->Calls(),
              (QStringList{QStringLiteral("Add docs/b.txt"), QStringLiteral("Add docs/sub/c.txt")}));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("mine/docs/sub/c.txt"))), QByteArray("gamma"));

    // extractAll into a document folder registers the top-level files only.
    TRef<TDocumentFileDouble> all(
        new TDocumentFileDouble(Path(QStringLiteral("alldoc")), true));
    Give(QStringLiteral("all"), all.get());
    Eval(QStringLiteral("Zip.extractAll(%1, all); 'ok'").arg(archive));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("alldoc/docs/b.txt"))), QByteArray("beta"));
    // docs/b.txt was written to the disk, as the line above shows, but no Add was made for it. In
    // this extractAll differs from extract with a prefix, which registered the nested files of
    // mine.
    EXPECT_EQ(all->Calls(), (QStringList{QStringLiteral("Add a.txt")}));

    // zipDir of a document folder fetches each file and names it under the folder.
    Eval(QStringLiteral("Zip.zipDir(mine, %1); 'ok'").arg(Quoted(QStringLiteral("mine.zip"))));
    EXPECT_EQ(Listed(Path(QStringLiteral("mine.zip"))),
              (QStringList{QStringLiteral("docs/b.txt"), QStringLiteral("docs/sub/c.txt")}));
    // The record still holds the Add calls from the extraction above, so the test looks for one
    // entry instead of comparing the list.
    EXPECT_TRUE(mine->Calls().contains(QStringLiteral("Retrieve docs/sub/c.txt")))
        << mine->Calls().join(u'|').toStdString();
    // A document file names the archive by its local path.
    EXPECT_EQ(Thrown("new Zip(all).fileNames"),
              QStringLiteral("Cannot open file \"%1\". No such file or directory")
                  .arg(Path(QStringLiteral("alldoc"))));
}

// The adapter over a document's real file tree: a folder lists its entries, takes new files under its
// own name and fetches its files' content; only a new entry or a document checked out by the user
// may be written. A script value carrying an entry reaches the same adapter.
TEST(ZipTreeDocumentFile, AFolderOfTheTreeListsAddsAndFetchesAndOnlyTheHoldersMayWrite) {
    // The fixture is used as a plain object inside a TEST, so the body that the framework demands
    // is empty, and SetUp and TearDown are called by hand around the checks.
    struct TLetters : ClientFilesTests::FilesFixture {
        void TestBody() override {}
    } letters;
    letters.SetUp();
    letters.server->Archive.insert(QStringLiteral("A2"), "beta");
    TDataRecord* mine = letters.Stored(true, {letters.Row("f1", "docs", 1 << ffFolder, ""),
                                              letters.Row("f2", "docs/b.txt", 0, "A2")});
    TDocumentFile* docs = mine->Files()->GetByName(QStringLiteral("docs"));
    ASSERT_NE(docs, nullptr);
    const auto folder = ZipDocumentFile(docs);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->IsFolder());
    EXPECT_TRUE(folder->MayWrite());
    EXPECT_EQ(folder->Path(), docs->Path());
    const auto viaScript = ZipDocumentFile(TVariant::FromObject(docs));
    ASSERT_TRUE(viaScript);
    EXPECT_EQ(viaScript->Path(), docs->Path());

    auto children = folder->Children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_FALSE(children[0]->IsFolder());
    // The content has to be fetched before the file at the local path can be read; its bytes come
    // from the server's archive entry A2.
    children[0]->Retrieve();
    EXPECT_EQ(ClientFilesTests::Read(children[0]->Path()), QByteArray("beta"));

    // The caller passes a name relative to the folder and gets back a local path to write to. The
    // tree itself files the entry under docs/c.txt.
    const QString added = folder->AddFile(QStringLiteral("c.txt"));
    TDocumentFile* entry = mine->Files()->GetByName(QStringLiteral("docs/c.txt"));
    ASSERT_NE(entry, nullptr) << "named under the folder";
    EXPECT_EQ(added, entry->Path());
    EXPECT_EQ(folder->Children().size(), 2u);
    EXPECT_TRUE(ZipDocumentFile(entry)->MayWrite()) << "a new entry";

    letters.MakeClass(ClientFilesTests::SDocument);
    TDataRecord* theirs = letters.Stored(false, {letters.Row("f1", "docs", 1 << ffFolder, "")});
    // The row is the same as that of the writable folder; what differs is the first argument of
    // Stored, which makes this a document not checked out by the user.
    EXPECT_FALSE(ZipDocumentFile(theirs->Files()->Get(0))->MayWrite());
    EXPECT_EQ(ZipDocumentFile(static_cast<TDocumentFile*>(nullptr)), nullptr);
    letters.TearDown();
}

} // namespace
