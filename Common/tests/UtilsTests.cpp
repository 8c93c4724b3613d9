// Tests of the shared helpers: GUIDs, hex increments, command-line switches, names for scripts and
// files, splitting, case and quoting.
#include "Common/Common.Serialization.h"
#include "Common/Common.Utils.h"
#include "Common/tests/TestFiles.h"
#include "Common/tests/TestProcess.h"
#include "Common/tests/TestObjects.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Readable texts in failure messages.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace TestFiles;

namespace {

// Bytes that compress somewhat but not to nothing: text with random words.
QByteArray SampleBytes(qsizetype size) {
    // The \x01\xff entry puts bytes into the data that are not valid UTF-8, so a helper that
    // passed the data through text would change it.
    static const char* const Words[] = {"alpha ", "beta ", "gamma ", "delta\n", "\x01\xff", "epsilon "};
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(42);
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes += Words[random() % std::size(Words)];
    // The last word may run past the requested size; the surplus is cut so that callers get
    // exactly size bytes.
    bytes.truncate(size);
    return bytes;
}

// Runs Python with its own zlib module on the files; false when Python fails.
bool RunPython(const QString& script, const QStringList& files) {
    // The files follow the script on the command line, so the script finds them from sys.argv[1]
    // on.
    const TToolResult python = RunTool(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + files);
    if (!python.Succeeded()) {
        // ADD_FAILURE records Python's error output but does not leave the function; the false
        // result lets the caller's ASSERT_TRUE end the test.
        ADD_FAILURE() << python.Errors.toStdString();
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Identifiers and the command line

TEST(UtilsGuid, NewGuidIsLowerHexInFieldOrder) {
    const QString a = NewGuid();
    const QString b = NewUnicodeGuid();
    EXPECT_NE(a, b);
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    for (const QString& guid : {a, b}) {
        ASSERT_TRUE(form.match(guid).hasMatch()) << guid.toStdString();
        // A random GUID carries version 4 in the third field and the variant bits in the fourth:
        // they land here only when the fields are written in their order and width.
        EXPECT_EQ(guid[12], u'4');
        EXPECT_TRUE(QStringLiteral("89ab").contains(guid[16])) << guid.toStdString();
    }
}

TEST(UtilsGuid, IncrementHex) {
    const struct {
        QString in, out;
    } cases[] = {
        {QString(31, u'0') + u'f', QString(30, u'0') + QStringLiteral("10")},
        {QString(32, u'f'), QString(32, u'0')},
        {QString(32, u'F'), QString(32, u'0')},
        {QString(31, u'0') + u'A', QString(31, u'0') + u'b'},
        {QStringLiteral("0123456789abcdef0123456789abcdef"),
         QStringLiteral("0123456789abcdef0123456789abcdf0")},
        {QStringLiteral("7fffffffffffffffffffffffffffffff"),
         QStringLiteral("80000000000000000000000000000000")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IncrementHex(c.in), c.out) << c.in.toStdString();

    // Length and digits fail in different ways: 0, 31 or 33 characters raise EArgumentException,
    // while a bad digit in a text of the right length raises EConvertError.
    for (const QString& wrongLength : {QString(), QString(31, u'0'), QString(33, u'0')})
        EXPECT_EQ(MessageOf<EArgumentException>([&] { IncrementHex(wrongLength); }),
                  "Input must be a 32-character hexadecimal string.");
    EXPECT_THROW(IncrementHex(QString(31, u'0') + u'g'), EConvertError);
    // A blank is a bad digit too; it is neither trimmed nor read as zero.
    EXPECT_THROW(IncrementHex(QString(31, u'0') + u' '), EConvertError);
}

// An argument that begins with - or / is a switch and loses just that one character, so --long
// becomes -long. Its value is the argument that follows, even if that is a switch itself: -a -b
// gives a the value -b and b an empty one. A repeated name gets the value of its first occurrence
// regardless of case, so -name y after /Name x still yields x. Order and duplicates stay in the
// result.
TEST(UtilsCommandLine, CmdLineSwitches) {
    using L = QStringList;
    using S = TCmdLineSwitches;
    const struct {
        L arguments;
        S switches;
    } cases[] = {
        {{"-user", "alice", "-debug"}, {{"user", "alice"}, {"debug", ""}}},
        {{"-a", "-b"}, {{"a", "-b"}, {"b", ""}}},
        {{"/Name", "x", "plain", "-name", "y"}, {{"Name", "x"}, {"name", "x"}}},
        {{"-a", "1", "-a", "2"}, {{"a", "1"}, {"a", "1"}}},
        {{"", "value", "--long", "v"}, {{"-long", "v"}}},
        {{"-"}, {{"", ""}}},
        {{"file.txt", "other"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CmdLineSwitches(c.arguments), c.switches) << c.arguments.join(u' ').toStdString();
}

// ---------------------------------------------------------------------------------------------
// Texts

TEST(UtilsText, NamesForScriptsAndFiles) {
    // A leading digit is replaced and not prefixed, so 1st name becomes _st_name. Letters outside
    // ASCII are replaced as well, with one underscore per character: ä and - together give the two
    // at the start of __b_c.
    const struct {
        QString in, out;
    } script[] = {
        {"1st name", "_st_name"}, {"ok_2", "ok_2"}, {"ä-b.c", "__b_c"}, {"", ""}, {"9", "_"},
    };
    for (const auto& c : script)
        EXPECT_EQ(AdjustForJavaScript(c.in), c.out) << c.in.toStdString();

    const struct {
        QString in;
        TSysCharSet extra;
        QString out;
    } file[] = {
        {"a: b/c?", {}, "a_ b/c_"},
        {"  x<y>|\"*z  ", {}, "x_y____z"},
        {QStringLiteral("tab\there\x01"), {}, "tab_here_"},
        {"dir\\sub\\f.txt", {}, "dir/sub/f.txt"},
        {"a#b/c\\d", "#/\\", "a_b_c_d"},
        {" é ", {}, "é"},
    };
    for (const auto& c : file)
        EXPECT_EQ(AdjustForFileSystem(c.in, c.extra), c.out) << c.in.toStdString();

    // The set is made of single bytes read as Latin-1, so \xe9 matches U+00E9.
    EXPECT_EQ(StringReplaceChars(QStringLiteral("a.b,c;\u00e9"), u'-', ".,\xe9"), "a-b-c;-");
    // The low byte of U+0161 is 0x61, the code of the letter a. A comparison cut down to eight
    // bits would replace this character by mistake.
    EXPECT_EQ(StringReplaceChars(QStringLiteral("\u0161"), u'-', "a"), QStringLiteral("\u0161"));
}

TEST(UtilsText, SplittingSeparatingTrimming) {
    // The split is at the first separator, so the right part keeps the later ones.
    EXPECT_EQ(SeparateLeft("key=value=x", "="), "key");
    EXPECT_EQ(SeparateRight("key=value=x", "="), "value=x");
    // Without a separator in the text, both functions return the whole text; the right part is not
    // empty.
    EXPECT_EQ(SeparateLeft("key", "="), "key");
    EXPECT_EQ(SeparateRight("key", "="), "key");
    EXPECT_EQ(SeparateRight("a::b", "::"), "b");

    EXPECT_EQ(SplitString(QStringLiteral("a,,b"), u','), QStringList({"a", "", "b"}));
    EXPECT_EQ(SplitString(QStringLiteral(","), u','), QStringList({"", ""}));
    // An empty text gives no parts, whereas QString::split would return one empty part. Callers
    // can loop over the result without a check for this case.
    EXPECT_TRUE(SplitString(QString(), u',').isEmpty());
    EXPECT_EQ(SplitString(QByteArray("a,,b"), ','), QList<QByteArray>({"a", "", "b"}));
    EXPECT_TRUE(SplitString(QByteArray(), ',').isEmpty());

    // The second argument is a set of characters, not a prefix: any mix of them goes from both
    // ends, and the - between a and b stays.
    EXPECT_EQ(TrimEx(QStringLiteral("--a-b+-"), u"-+"), "a-b");
    EXPECT_EQ(TrimEx(QStringLiteral("-+-"), u"-+"), "");
    EXPECT_EQ(TrimEx(QStringLiteral("abc"), u""), "abc");
    EXPECT_EQ(TrimEx(QByteArray("xxaxbx"), "x"), "axb");
    EXPECT_EQ(TrimEx(QByteArray("xx"), "x"), "");
}

TEST(UtilsText, CaseAndQuoting) {
    // The flag decides what happens to the rest of the text: false leaves it as it is, true makes
    // it lower case in both functions.
    EXPECT_EQ(UpperCaseFirstChar("hELLO", false), "HELLO");
    EXPECT_EQ(UpperCaseFirstChar("hELLO", true), "Hello");
    EXPECT_EQ(LowerCaseFirstChar("HeLLO", false), "heLLO");
    EXPECT_EQ(LowerCaseFirstChar("HeLLO", true), "hello");
    EXPECT_EQ(UpperCaseFirstChar("", true), "");
    // The comparison folds case beyond ASCII, so Ä equals ä.
    EXPECT_TRUE(AnsiSameText("Äbc", "äBC"));
    EXPECT_FALSE(AnsiSameText("abc", "abd"));
    // Quotes are only put around the text; the inner quote is neither doubled nor escaped.
    EXPECT_EQ(DoubleQuotedStr("a\"b"), "\"a\"b\"");
    EXPECT_EQ(iff(true, 1, 2), 1);
    EXPECT_EQ(iff(false, QStringLiteral("a"), QStringLiteral("b")), "b");
    EXPECT_EQ(TUtils::iff<double>(false, 1.5, 2.5), 2.5);
}

TEST(UtilsText, ScriptLiterals) {
    // Backticks and ${ mean nothing inside a single-quoted literal, so they pass unchanged, while
    // the quote, the backslash and both line break characters are escaped.
    EXPECT_EQ(QuotedJsString(QStringLiteral("it's a\\b\r\n`${x}`")),
              QStringLiteral("'it\\'s a\\\\b\\r\\n`${x}`'"));
    EXPECT_EQ(QuotedJsString(QString()), "''");
    EXPECT_EQ(QuotedJsString(QStringLiteral("O'Neil")), QStringLiteral("'O\\'Neil'")) << "never the doubled quote";
    EXPECT_EQ(QuotedJsString(QStringLiteral("a\tb\x01")), QStringLiteral("'a\\u0009b\\u0001'"));

    const struct {
        QString in, out;
    } literals[] = {
        {"plain 'text'", "`plain \\'text\\'`"},
        {"O'Neil", "`O\\'Neil`"},
        {"a`b", "`a\\`b`"},
        {"${name} and $x and $", "`\\${name} and $x and $`"},
        {"back\\slash", "`back\\\\slash`"},
        // Line breaks are escapes: the literal stays on one line and a raw CR would read as LF.
        {"one\r\ntwo\nthree", "`one\\r\\ntwo\\nthree`"},
        {"\\${x}", "`\\\\\\${x}`"},
        {"tab\there", "`tab\\u0009here`"},
    };
    for (const auto& c : literals)
        EXPECT_EQ(QuotedJsLiterals(c.in), c.out) << c.in.toStdString();
}

TEST(UtilsText, ScriptTimesAndRectangles) {
    // Zero is treated as no date and gives 0.0, not day 25569, which is 1 January 1970. Other
    // values count from that day: 86400000 ms is one day, hence 25570, and minus half a day gives
    // 25568.5.
    EXPECT_EQ(FromJSDate(0), 0.0);
    EXPECT_EQ(FromJSDate(86400000), 25570.0);
    EXPECT_EQ(FromJSDate(-43200000), 25568.5);

    QRect rect(0, 0, 10, 4);
    // Half of the spare width is rounded down: (31 - 10) / 2 gives 10, so the left edge is 100 +
    // 10 = 110. The top edge and the size stay.
    CenterRectHorz(QRect(100, 50, 31, 20), rect);
    EXPECT_EQ(rect, QRect(110, 0, 10, 4));
    // Here (21 - 4) / 2 gives 8 and the top edge becomes 50 + 8 = 58, while the left edge set
    // before is kept.
    CenterRectVert(QRect(100, 50, 31, 21), rect);
    EXPECT_EQ(rect, QRect(110, 58, 10, 4));
    QRect big(0, 0, 40, 40);
    // A rectangle larger than its frame is not shrunk. It sticks out evenly: (20 - 40) / 2 = -10
    // on both axes.
    CenterRect(QRect(0, 0, 20, 20), big);
    EXPECT_EQ(big, QRect(-10, -10, 40, 40));
}

// ---------------------------------------------------------------------------------------------
// Streams and serialization

TEST(UtilsZlib, RoundTripFromMemoryAndFileStreams) {
    // More than one 1 MiB step, and the fastest level that the header announces.
    const QByteArray data = SampleBytes(3 * 1024 * 1024 + 123);
    TMemoryStream source(data);
    // Compression takes the source from its start whatever the position is: the first 500 bytes
    // must be in the unpacked data as well.
    source.SetPosition(500);
    TSmartPointer<TMemoryStream> packed = CompressStream(source);
    EXPECT_EQ(packed->Position(), packed->Size());
    ASSERT_GT(packed->Size(), 2);
    EXPECT_EQ(packed->Bytes().left(2), QByteArray("\x78\x01"));
    EXPECT_LT(packed->Size(), data.size());

    // The packed stream is returned at its end, and unpacking starts at the current position, so
    // it has to be rewound first.
    packed->SetPosition(0);
    TSmartPointer<TMemoryStream> unpacked = DecompressStream(*packed);
    EXPECT_EQ(unpacked->Position(), 0);
    EXPECT_TRUE(unpacked->Bytes() == data);

    // The same through file streams, which are read in steps rather than in place.
    QTemporaryDir dir;
    const QString plainName = dir.filePath("plain");
    const QString packedName = dir.filePath("packed");
    WriteFile(plainName, data);
    {
        // The block ends the life of both file streams before the packed file is read.
        TFileStream in(plainName, fmOpenRead);
        TFileStream out(packedName, fmCreate);
        CompressStream(in, out);
    }
    // The way the source is read must not show in the result: file and memory streams give the
    // same bytes.
    EXPECT_TRUE(ReadFile(packedName) == packed->Bytes());
    TFileStream in(packedName, fmOpenRead);
    TMemoryStream out;
    DecompressStream(in, out);
    EXPECT_TRUE(out.Bytes() == data);
}

TEST(UtilsZlib, EmptyTrailingAndDamagedData) {
    TMemoryStream empty;
    TMemoryStream target;
    // An empty source adds nothing to the target in either direction, not even a zlib header.
    CompressStream(empty, target);
    DecompressStream(empty, target);
    EXPECT_EQ(target.Size(), 0);

    TMemoryStream source(QByteArray("hello hello hello"));
    TSmartPointer<TMemoryStream> packed = CompressStream(source);
    const QByteArray zlib = packed->Bytes();

    // Data that follows the zlib data is left for the caller to read.
    TMemoryStream framed(QByteArray("ab") + zlib + QByteArray("tail"));
    // Unpacking begins where the stream stands, so the caller has to skip its own two leading
    // bytes.
    framed.SetPosition(2);
    EXPECT_EQ(DecompressStream(framed)->Bytes(), "hello hello hello");
    EXPECT_EQ(framed.ReadAll(), "tail");

    // Bytes 4 and 5 lie behind the two-byte zlib header. The header stays valid, so the damage
    // must be noticed in the compressed data or by the checksum.
    QByteArray damaged = zlib;
    damaged[4] = char(damaged[4] ^ 0x5a);
    damaged[5] = char(damaged[5] ^ 0x5a);
    // Zlib data ends with a four-byte checksum. Cutting three bytes leaves the compressed data
    // itself complete, and the stream must still be refused.
    for (const QByteArray& bad : {damaged, zlib.left(zlib.size() - 3), QByteArray("not zlib at all")}) {
        TMemoryStream in(bad);
        TMemoryStream out;
        EXPECT_THROW(DecompressStream(in, out), EZDecompressionError) << bad.toHex().toStdString();
    }
}

TEST(UtilsZlib, InteroperatesWithPythonZlib) {
    QTemporaryDir dir;
    // 1536000 bytes are more than one step of 1 MiB (1048576), so the output is put together from
    // several steps.
    const QByteArray data = SampleBytes(1500 * 1024);

    // Ours to Python's.
    const QString ours = dir.filePath("ours.z");
    const QString theirsPlain = dir.filePath("theirs-plain");
    {
        TMemoryStream source(data);
        TFileStream out(ours, fmCreate);
        CompressStream(source, out);
    }
    // Python's zlib.decompress raises on a wrong checksum or an incomplete stream, so this checks
    // the end of our output as well as its content.
    ASSERT_TRUE(RunPython(QStringLiteral("import sys, zlib\n"
                                         "d = zlib.decompress(open(sys.argv[1], 'rb').read())\n"
                                         "open(sys.argv[2], 'wb').write(d)\n"),
                          {ours, theirsPlain}));
    EXPECT_TRUE(ReadFile(theirsPlain) == data);

    // Python's to ours, at its default and its best level.
    const QString plain = dir.filePath("plain");
    WriteFile(plain, data);
    for (const QString& level : {QStringLiteral("6"), QStringLiteral("9")}) {
        const QString theirs = dir.filePath("theirs" + level + ".z");
        ASSERT_TRUE(
            RunPython(QStringLiteral("import sys, zlib\n"
                                     "d = open(sys.argv[1], 'rb').read()\n"
                                     "open(sys.argv[2], 'wb').write(zlib.compress(d, int(sys.argv[3])))\n"),
                      {plain, theirs, level}));
        TFileStream in(theirs, fmOpenRead);
        EXPECT_TRUE(DecompressStream(in)->Bytes() == data) << level.toStdString();
    }
}

TEST(UtilsSerialization, ObjectsAndVariantsAsText) {
    TSample sample;
    sample.Count = 7;
    sample.Flag = true;
    const QString text = ObjectToString(&sample, soJSON);
    EXPECT_TRUE(text.contains(QStringLiteral("\"Count\":7"))) << text.toStdString();

    TSample back;
    StringToObject(text, &back, soJSON);
    EXPECT_EQ(back.Count, 7);
    EXPECT_TRUE(back.Flag);

    TMemoryStream stream;
    ObjectToStream(&sample, stream, soJSON);
    TBytes bytes = StreamToBytes(stream);
    // The stream holds the same JSON as the string form, encoded as UTF-8.
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), text);
    TSample fromStream;
    // Rewinds the stream, since it has been written and read as a whole by now and the JSON starts
    // at 0.
    stream.SetPosition(0);
    StreamToObject(stream, &fromStream, soJSON);
    EXPECT_EQ(fromStream.Count, 7);

    EXPECT_EQ(VariantToString(TVariant::FromObject(&sample), soJSON), text);
    // A null object gives an empty text and not the JSON word null.
    EXPECT_EQ(VariantToString(TVariant::FromObject(nullptr), soJSON), "");
    EXPECT_EQ(VariantToString(TVariant(int32_t(5)), soJSON), "5");
    EXPECT_EQ(VariantToString(TVariant("a\"b"), soJSON), "\"a\\\"b\"");

    TVariant array = VarCreateVector(varVariant, 2);
    array.PutElement(0, TVariant(int32_t(1)));
    array.PutElement(1, TVariant("x"));
    // A variant array is not written as a bare JSON array. It is wrapped in an object that names
    // its kind and element type, with the elements under value.
    EXPECT_EQ(VariantToString(array, soJSON), R"({"kind":"array","type":"variant","value":[1,"x"]})");
    // The pretty form breaks lines with CR LF, even on a POSIX system, and indents by four blanks
    // per level.
    EXPECT_EQ(
        VariantToString(array, soJSON | soPrettyJSON),
        QStringLiteral("{\r\n    \"kind\": \"array\",\r\n    \"type\": \"variant\",\r\n    \"value\": [\r\n"
                       "        1,\r\n        \"x\"\r\n    ]\r\n}"));
}

// ---------------------------------------------------------------------------------------------
// Paths and folders

TEST(UtilsPath, SmartCombine) {
    // Backslashes become slashes, and exactly one slash joins the parts. A second part that starts
    // with either slash is taken as absolute and replaces the base. If one part is empty, the
    // other is returned without an added slash.
    const struct {
        QString base, relative, out;
    } cases[] = {
        {"/data", "sub/file.txt", "/data/sub/file.txt"},
        {"/data/", "sub\\file.txt", "/data/sub/file.txt"},
        {"/data", "/x", "/x"},
        {"/data", "\\x", "/x"},
        {"", "rel", "rel"},
        {"/data", "", "/data"},
        {"data", "f", "data/f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPathHelper::SmartCombine(c.base, c.relative), c.out) << c.relative.toStdString();
    EXPECT_EQ(MessageOf<EArgumentException>([] { TPathHelper::SmartCombine("/a", QString(QChar(0))); }),
              "Invalid characters in path");
}

TEST(UtilsPath, ToLongPathAndUrls) {
    // The .. removes the b before it, and the single dot and the doubled slash vanish.
    EXPECT_EQ(TPathHelper::ToLongPath("/a/./b/../c//d"), "/a/c/d");
    EXPECT_EQ(TPathHelper::ToLongPath("x/y"), QDir::currentPath() + "/x/y");

    // Only file URLs are converted, with their scheme in any case and %20 decoded to a blank.
    // Other schemes and plain paths come back unchanged.
    EXPECT_EQ(SmartUrlToFilePath("file:///tmp/a%20b.txt"), "/tmp/a b.txt");
    EXPECT_EQ(SmartUrlToFilePath("FILE:///tmp/x"), "/tmp/x");
    EXPECT_EQ(SmartUrlToFilePath("https://example.org/a"), "https://example.org/a");
    EXPECT_EQ(SmartUrlToFilePath("/plain/path"), "/plain/path");
    EXPECT_EQ(SmartUrlToFilePath("mailto:x"), "mailto:x");
    // The # has to be written as %23, since it would otherwise start a URL fragment and cut the
    // name short on the way back.
    EXPECT_EQ(FileNameToUriWideStr("/tmp/a b#.txt"), "file:///tmp/a%20b%23.txt");
    EXPECT_EQ(SmartUrlToFilePath(FileNameToUriWideStr("/tmp/a b#.txt")), "/tmp/a b#.txt");
}

// Returns an absolute path that lies at or below the root, and throws otherwise. The check goes by
// whole path parts, so d..js and ... are ordinary names while .. is a step up. An empty path gives
// the root itself, yet a/.. is refused although it leads to the same place.
TEST(UtilsPath, ResolveUnderRoot) {
    const QString root = QStringLiteral("/srv/apps");
    const struct {
        QString relative, out;
    } inside[] = {
        {"a.js", "/srv/apps/a.js"},
        {"sub/./b.js", "/srv/apps/sub/b.js"},
        {"sub\\c.js", "/srv/apps/sub/c.js"},
        {"sub//d..js", "/srv/apps/sub/d..js"},
        {"...", "/srv/apps/..."},
        {"", "/srv/apps"},
    };
    for (const auto& c : inside)
        EXPECT_EQ(TPathHelper::ResolveUnderRoot(root, c.relative), c.out) << c.relative.toStdString();
    EXPECT_EQ(TPathHelper::ResolveUnderRoot("/srv/apps/", "x"), "/srv/apps/x");
    EXPECT_EQ(TPathHelper::ResolveUnderRoot("rel", "x"), QDir::currentPath() + "/rel/x");

    // Both kinds of slash are tried because a backslash separates parts here; on a POSIX system
    // sub\..\..\x would otherwise pass as one file name. An absolute path is refused, whereas
    // SmartCombine lets it replace the base.
    for (const char* outside : {"..", "../etc/passwd", "sub/../../x", "a/..", "/etc/passwd", "\\etc\\passwd",
                                "sub\\..\\..\\x", "..\\x"})
        EXPECT_THROW(TPathHelper::ResolveUnderRoot(root, outside), EPathOutsideRoot) << outside;
    EXPECT_THROW(TPathHelper::ResolveUnderRoot(root, QStringLiteral("a") + QChar(0)), EArgumentException);
    // An empty root is an error and does not fall back to the current folder.
    EXPECT_THROW(TPathHelper::ResolveUnderRoot("", "a"), EArgumentException);
}

TEST(UtilsFile, GetFileSize) {
    QTemporaryDir dir;
    const QString name = dir.filePath("big");
    // A sparse file: the size is real, the disk blocks are not.
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 5368709120 bytes are 5 GiB. A size cut to 32 bits would come out as 1073741824.
        ASSERT_TRUE(f.resize(5368709120LL));
    }
    EXPECT_EQ(GetFileSize(name), 5368709120LL);
    // A missing file gives -1, which callers can tell from the 0 of an empty file.
    EXPECT_EQ(GetFileSize(dir.filePath("missing")), -1);
    WriteFile(dir.filePath("small"), "abc");
    EXPECT_EQ(GetFileSize(dir.filePath("small")), 3);
}

TEST(UtilsFolder, ForceRemDirectoriesKeepsRefusedFilesAndNeverFollowsLinks) {
    QTemporaryDir dir;
    const QString root = dir.filePath("tree");
    WriteFile(root + "/a.txt", "a");
    WriteFile(root + "/.hidden", "h");
    WriteFile(root + "/sub/keep.txt", "k");
    WriteFile(root + "/sub/deep/b.txt", "b");
    WriteFile(dir.filePath("outside/precious.txt"), "p");
    // QFile::link takes the target first and the link's name second. A deletion that went down
    // into this link would reach precious.txt outside the tree.
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), root + "/sub/link"));
    ASSERT_TRUE(QFile::link(dir.filePath("outside/precious.txt"), root + "/file-link"));
    // Leaves a.txt without write permission; it has to be deleted all the same.
    QFile::setPermissions(root + "/a.txt", QFileDevice::ReadOwner);

    QStringList asked;
    const bool all = ForceRemDirectories(root, [&](const QString& folder, const QFileInfo& entry) {
        // The folder arrives with its trailing slash, so adding the file name gives the full path
        // that the checks below look for.
        asked.append(folder + entry.fileName());
        return entry.fileName() != "keep.txt";
    });
    // The refused keep.txt also keeps sub and the root, since a folder that still holds something
    // cannot go. The result is then false, although the other entries were deleted.
    EXPECT_FALSE(all);
    EXPECT_TRUE(QFile::exists(root + "/sub/keep.txt"));
    EXPECT_FALSE(QFile::exists(root + "/a.txt"));
    EXPECT_FALSE(QFile::exists(root + "/.hidden"));
    // QFileInfo::exists follows links and is false for a dangling one too. It proves that the link
    // is gone because the target still exists, as the read of precious.txt confirms.
    EXPECT_FALSE(QFileInfo::exists(root + "/sub/link"));
    EXPECT_FALSE(QFileInfo::exists(root + "/file-link"));
    EXPECT_FALSE(QDir(root + "/sub/deep").exists());
    EXPECT_TRUE(asked.contains(root + "/sub/keep.txt"));
    EXPECT_TRUE(asked.contains(root + "/sub/deep/b.txt"));
    EXPECT_EQ(ReadFile(dir.filePath("outside/precious.txt")), "p");

    EXPECT_TRUE(ForceRemDirectories(root));
    EXPECT_FALSE(QFileInfo::exists(root));
    // A folder that does not exist gives false, while an empty path throws.
    EXPECT_FALSE(ForceRemDirectories(root));
    EXPECT_EQ(MessageOf<Exception>([] { ForceRemDirectories(QString()); }),
              "Dir path is empty in ForceRemDirectories");
}

TEST(UtilsFolder, ForceClearDirectoriesKeepsTheFolder) {
    QTemporaryDir dir;
    const QString root = dir.filePath("tree");
    WriteFile(root + "/a.txt", "a");
    WriteFile(root + "/sub/b.txt", "b");
    EXPECT_TRUE(ForceClearDirectories(root + "/"));
    EXPECT_TRUE(QDir(root).exists());
    // Hidden and System are named because QDir::isEmpty does not count hidden entries by default,
    // and a leftover one would go unnoticed.
    EXPECT_TRUE(QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

    // A link to a folder is not a folder to clear.
    WriteFile(dir.filePath("outside/x"), "x");
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("link")));
    EXPECT_FALSE(ForceClearDirectories(dir.filePath("link")));
    EXPECT_EQ(ReadFile(dir.filePath("outside/x")), "x");
    EXPECT_EQ(MessageOf<Exception>([] { ForceClearDirectories(QString()); }),
              "Dir path is empty in ForceClearDirectories");
}

TEST(UtilsFolder, CompareDirectories) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a");
    const QString b = dir.filePath("b");
    // File and folder names are compared without regard to case: Readme.TXT pairs with readme.txt
    // and sub/Z with SUB/z.
    WriteFile(a + "/Readme.TXT", "same");
    WriteFile(b + "/readme.txt", "same");
    WriteFile(a + "/sub/Z", "12345");
    WriteFile(b + "/SUB/z", "12345");
    EXPECT_TRUE(CompareDirectories(a, b));

    WriteFile(b + "/extra", "");
    // The comparison is made both ways round: a walk over the files of a alone would not meet the
    // extra file in b.
    EXPECT_FALSE(CompareDirectories(a, b));
    EXPECT_FALSE(CompareDirectories(b, a));
    QFile::remove(b + "/extra");

    // Same name and same length with a different last byte: the content has to be compared, not
    // just the size.
    WriteFile(b + "/SUB/z", "12346");
    EXPECT_FALSE(CompareDirectories(a, b));
    WriteFile(b + "/SUB/z", "123456");
    EXPECT_FALSE(CompareDirectories(a, b));
    // Restores the content, so that the renamed file is the one remaining difference. The number
    // of files still matches, which shows that names count.
    WriteFile(b + "/SUB/z", "12345");
    QFile::rename(b + "/readme.txt", b + "/readme2.txt");
    EXPECT_FALSE(CompareDirectories(a, b));
}

// ---------------------------------------------------------------------------------------------
// Text files shared with other processes

TEST(UtilsSharedFile, WriteAppendAndReadWithEncodings) {
    QTemporaryDir dir;
    const QString name = dir.filePath("log.txt");
    // The first append creates the file, and the second continues at its end.
    TFileHelper::AppendAllTextEx(name, QStringLiteral("grüß "), false, true);
    TFileHelper::AppendAllTextEx(name, QStringLiteral("dich"), true, false);
    EXPECT_EQ(ReadFile(name), QStringLiteral("grüß dich").toUtf8());
    EXPECT_EQ(TFileHelper::ReadAllTextEx(name, std::nullopt, true), QStringLiteral("grüß dich"));

    // Writing replaces the whole content; nothing of the longer old text may remain.
    TFileHelper::WriteAllTextEx(name, QStringLiteral("neu"), false, false);
    EXPECT_EQ(ReadFile(name), "neu");

    // A byte order mark wins over the encoding that the caller names: the UTF-8 mark with Latin1
    // still gives ä. Without a mark the named encoding is used, or UTF-8 if there is none. Two
    // entries state their length of 4 because they contain a zero byte, at which a plain literal
    // would end.
    const struct {
        QByteArray bytes;
        std::optional<QStringConverter::Encoding> encoding;
        QString text;
    } reads[] = {
        {"\xEF\xBB\xBF\xC3\xA4", QStringConverter::Latin1, QStringLiteral("ä")},
        {QByteArray("\xFF\xFE\xE4\x00", 4), std::nullopt, QStringLiteral("ä")},
        {QByteArray("\xFE\xFF\x00\xE4", 4), QStringConverter::Utf8, QStringLiteral("ä")},
        {"\xE4", QStringConverter::Latin1, QStringLiteral("ä")},
        {"\xC3\xA4", std::nullopt, QStringLiteral("ä")},
        {"", std::nullopt, QString()},
    };
    for (const auto& r : reads) {
        WriteFile(name, r.bytes);
        EXPECT_EQ(TFileHelper::ReadAllTextEx(name, r.encoding, false), r.text)
            << r.bytes.toHex().toStdString();
    }

    const QString missing = dir.filePath("missing.txt");
    EXPECT_TRUE(MessageOf<EInOutError>([&] {
                    TFileHelper::ReadAllTextEx(missing, std::nullopt, true);
                }).contains(missing));
}

TEST(UtilsSharedFile, LockedFileIsRetriedForABoundedTime) {
    QTemporaryDir dir;
    const QString name = dir.filePath("busy.txt");
    WriteFile(name, "kept");
    // An flock lock belongs to this open file description, so it also holds off files that the
    // helpers open in the same process. Read access is enough to take it.
    const int holder = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // Refused at once without retry, and the content survives the refused truncating write.
    EXPECT_TRUE(
        MessageOf<EFOpenError>([&] { TFileHelper::WriteAllTextEx(name, "x", false, true); }).contains(name));
    EXPECT_THROW(TFileHelper::AppendAllTextEx(name, "x", false, false), EFOpenError);
    // The last flag of ReadAllTextEx decides about the lock: with false the read fails on a busy
    // file, with true it reads the content in spite of the lock.
    EXPECT_THROW(TFileHelper::ReadAllTextEx(name, std::nullopt, false), EInOutError);
    EXPECT_EQ(TFileHelper::ReadAllTextEx(name, std::nullopt, true), "kept");

    // With retry, a file that stays busy is given up after about two seconds.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(TFileHelper::WriteAllTextEx(name, "x", true, false), EFOpenError);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that there really were retries, the upper one that they end. Both
    // leave room around two seconds for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    EXPECT_LT(waited, std::chrono::milliseconds(5000));
    // flock is advisory, so this plain read works while the lock is still held.
    EXPECT_EQ(ReadFile(name), "kept");

    // A file that is busy for a short moment is written once it is free.
    std::thread releaser([&] {
        // 100 ms lies well inside the two seconds of retries. Closing the one descriptor then
        // releases the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(holder);
    });
    TFileHelper::AppendAllTextEx(name, " and more", true, false);
    releaser.join();
    EXPECT_EQ(ReadFile(name), "kept and more");
}

TEST(UtilsSharedFile, ConcurrentSharedAppendsStayWhole) {
    QTemporaryDir dir;
    const QString name = dir.filePath("shared.log");
    constexpr int Writers = 6;
    constexpr int Lines = 150;
    // Long lines make it likelier that a write which is not done as a whole gets mixed with
    // another one.
    const QString filler(300, u'x');
    std::vector<std::thread> writers;
    // Each thread takes its own copy of w, since the loop goes on changing the variable while the
    // threads run.
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < Lines; ++i)
                TFileHelper::AppendAllTextEx(name, Format("%d:%d:%s\n", w, i, filler), true, true);
        });
    for (std::thread& t : writers)
        t.join();
    const QStringList lines = QString::fromUtf8(ReadFile(name)).split(u'\n', Qt::SkipEmptyParts);
    // 6 writers with 150 lines each must give 900; a lost or overwritten append would lower the
    // count.
    ASSERT_EQ(lines.size(), Writers * Lines);
    // A whole line has two colons and ends in a colon and the 300 filler characters. Two lines run
    // together would have four colons, and a torn one would miss part of the filler.
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(u':' + filler) && line.count(u':') == 2) << line.left(40).toStdString();
}

// ---------------------------------------------------------------------------------------------
// Generic array and list helpers

TEST(UtilsArrays, ContainsIndexOfFilterJoin) {
    const QStringList values{"a", "B", "a", "c"};
    // Of two equal values the first is found, and the comparison respects case, so b does not
    // match B.
    EXPECT_EQ(TArrayUtils::IndexOf(values, QStringLiteral("a")), 0);
    EXPECT_EQ(TArrayUtils::IndexOf(values, QStringLiteral("b")), -1);
    EXPECT_TRUE(TArrayUtils::Contains(values, QStringLiteral("B")));
    EXPECT_FALSE(TArrayUtils::Contains(values, QStringLiteral("C")));
    const std::vector<int> numbers{5, 6, 7, 8};
    // The filter is given the index as well as the value: 5 stays because of its index 0, 6 and 8
    // because they are even.
    EXPECT_EQ(TArrayUtils::Filter(numbers, TArrayFilter<int>([](int32_t index, const int& v) {
                                      return index == 0 || v % 2 == 0;
                                  })),
              (std::vector<int>{5, 6, 8}));
    EXPECT_TRUE(TArrayUtils::Filter(QStringList(),
                                    TArrayFilter<QString>([](int32_t, const QString&) { return true; }))
                    .isEmpty());

    // B is turned into an empty text, and an empty text is left out together with its separator.
    // JoinR takes the values from the last to the first.
    const auto text = [](const QString& v) { return v == "B" ? QString() : v.toUpper(); };
    EXPECT_EQ(TListHelper::Join(values, text, ", "), "A, A, C");
    EXPECT_EQ(TListHelper::JoinR(values, text, ", "), "C, A, A");
    EXPECT_EQ(TListHelper::Join(QStringList(), text, ", "), "");
}
