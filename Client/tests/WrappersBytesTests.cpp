// Every member that takes bytes, given the same values: a plain array of integers and a Uint8Array
// give the same bytes, an empty array none, and an element that is no integer from 0 to 255 is
// refused in the member's name before anything is written.
#include "Client/tests/WrappersHostSupport.h"

#include "Common/Common.ZipProtected.h"

#include <functional>

namespace {

using WrappersTests::ReadFile;
using WrappersTests::WriteFile;

class BytesTest : public WrappersTests::WrappersTest {
protected:
    void SetUp() override {
        WrappersTest::SetUp();
        Start();
    }
};

// The bytes as the script and the tests show them: decimal numbers joined by commas.
QString Joined(const QByteArray& bytes) {
    QStringList numbers;
    for (const char c : bytes)
        numbers << QString::number(uint8_t(c));
    return numbers.join(u',');
}

TEST_F(BytesTest, EveryMemberTakesPlainArraysOfIntegersAsBytes) {
    // Longer than a chunk of the engine's array reads, also deflated, with the ends of the range.
    QByteArray bytes("\x00\xff", 2);
    for (int i = 0; i < 600; ++i)
        bytes += char((i * 7919 + (i >> 3) * 31) % 256);
    const QString sample = Joined(bytes);
    const QString old = Joined("old");
    const QString archive = Path(QStringLiteral("a.zip"));
    const auto freshFile = [this](const char* name) {
        return [this, name] { QFile::remove(Path(QLatin1String(name))); };
    };
    const auto oldFile = [this](const char* name) {
        return [this, name] { WriteFile(Path(QLatin1String(name)), "old"); };
    };
    const auto fileBytes = [this](const char* name) {
        return [this, name] {
            const QString path = Path(QLatin1String(name));
            return QFile::exists(path) ? Joined(ReadFile(path)) : QStringLiteral("no file");
        };
    };
    const auto newArchive = [archive] {
        TZipFile zip;
        zip.Open(archive, TZipMode::zmWrite);
        zip.Add(QByteArray("x"), QStringLiteral("x.txt"));
        zip.Close();
    };
    const auto entryBytes = [archive] {
        TZipFile zip;
        zip.Open(archive, TZipMode::zmRead);
        const int32_t index = zip.IndexOf(QStringLiteral("e"));
        return index < 0 ? QStringLiteral("no entry") : Joined(zip.Read(index));
    };
    const auto none = [] {};
    const auto nothing = [] { return QString(); };
    // The script's part: a body that returns the member's result (or a promise of it), with D for
    // the data and P for the path of the row's file; `deflated` makes the sample an inflate takes.
    const struct {
        const char* Member;
        const char* Body;
        std::function<void()> Prepare;
        std::function<QString()> Written;
        // The bytes written when refused or when the script gives the result itself.
        QString Unchanged;
    } members[] = {
        {"new File( bytes, name, options )", "new __file(D, P('n.bin')).close();", freshFile("n.bin"),
         fileBytes("n.bin"), QStringLiteral("no file")},
        {"File.write( path, data, options )", "__file.write(P('s.bin'), D);", freshFile("s.bin"),
         fileBytes("s.bin"), QStringLiteral("no file")},
        {"File.writeAsync( path, data, options )", "return __file.writeAsync(P('sa.bin'), D);",
         freshFile("sa.bin"), fileBytes("sa.bin"), QStringLiteral("no file")},
        {"File.write( data, position, length )",
         "const f = new __file(undefined, P('w.bin'), { flags: 'r+' }); try { f.write(D); } finally { "
         "f.close(); }",
         oldFile("w.bin"), fileBytes("w.bin"), old},
        {"File.writeAsync( data, position, length )",
         "const f = new __file(undefined, P('wa.bin'), { flags: 'r+' }); let p; "
         "try { p = f.writeAsync(D); } catch (e) { f.close(); throw e; } return p.finally(() => f.close());",
         oldFile("wa.bin"), fileBytes("wa.bin"), old},
        {"Zip.add( fileName, pathDataOrFile )", "const z = new Zip(P('a.zip')); z.add('e', D); z.close();",
         newArchive, entryBytes, QStringLiteral("no entry")},
        {"Zip.addAsync( fileName, pathDataOrFile )",
         "const z = new Zip(P('a.zip')); return z.addAsync('e', D).then(() => z.close());", newArchive,
         entryBytes, QStringLiteral("no entry")},
        {"Zip.deflate( buffer )", "const z = new Zip('/unused.zip'); return z.inflate(z.deflate(D)).join();",
         none, nothing, QString()},
        {"Zip.deflateAsync( buffer )",
         "const z = new Zip('/unused.zip'); return z.deflateAsync(D).then(b => z.inflate(b).join());", none,
         nothing, QString()},
        {"Zip.inflate( buffer )", "deflated; return new Zip('/unused.zip').inflate(D).join();", none, nothing,
         QString()},
        {"Zip.inflateAsync( buffer )",
         "deflated; return new Zip('/unused.zip').inflateAsync(D).then(b => b.join());", none, nothing,
         QString()},
    };
    // The data of each row made from the member's sample bytes b (a Uint8Array).
    const struct {
        const char* Kind;
        const char* Data;
        // The refusal's tail after the member's name; none: the member takes the data.
        const char* Refusal;
        bool Empty;
    } kinds[] = {
        {"a plain array", "Array.from(b)", nullptr, false},
        {"a Uint8Array", "b", nullptr, false},
        {"an empty plain array", "[]", nullptr, true},
        {"an empty Uint8Array", "new Uint8Array(0)", nullptr, true},
        {"an element above 255", "[b[0], 256]",
         ": element 1 of the byte array is 256, not an integer from 0 to 255.", false},
        {"a negative element", "[-1, ...b]",
         ": element 0 of the byte array is -1, not an integer from 0 to 255.", false},
        {"a fraction", "[b[0], 1.5]", ": element 1 of the byte array is 1.5, not an integer from 0 to 255.",
         false},
        {"a text element", "[b[0], '7']",
         ": element 1 of the byte array is \"7\", not an integer from 0 to 255.", false},
        {"an element above 255 after the first chunk", "[...b.slice(0, 300), 256]",
         ": element 300 of the byte array is 256, not an integer from 0 to 255.", false},
        {"a hole", "[b[0], , b[1]]",
         ": element 1 of the byte array is undefined, not an integer from 0 to 255.", false},
    };
    Eval(QStringLiteral("globalThis.P = n => %1 + '/' + n; "
                        "globalThis.sample = Uint8Array.of(%2); 'ok'")
             .arg(QuotedJsString(Path(QString())), sample));
    for (const auto& member : members)
        for (const auto& kind : kinds) {
            const std::string row = std::string(member.Member) + " with " + kind.Kind;
            member.Prepare();
            // An inflate takes the sample deflated; every other member the sample itself.
            const bool inflates = QLatin1String(member.Body).startsWith(QLatin1String("deflated;"));
            const QString b = inflates ? QStringLiteral("new Zip('/unused.zip').deflate(sample)")
                                       : QStringLiteral("sample");
            const QString body = QString::fromLatin1(member.Body).remove(QStringLiteral("deflated;"));
            const QString outcome = Settled(
                QStringLiteral("(() => { try { const b = %1; const D = %2; return (() => { %3 })(); } "
                               "catch (e) { return Promise.reject(e); } })()")
                    .arg(b, QLatin1String(kind.Data), body));
            const QString expected = kind.Empty ? QString() : sample;
            if (kind.Refusal) {
                EXPECT_EQ(outcome, QStringLiteral("failed:") + QLatin1String(member.Member) +
                                       QLatin1String(kind.Refusal))
                    << row;
                EXPECT_EQ(member.Written(), member.Unchanged) << row << ": nothing is written";
            } else if (member.Unchanged.isNull()) {
                EXPECT_EQ(outcome, QStringLiteral("ok:") + expected) << row;
            } else {
                EXPECT_TRUE(outcome.startsWith(QStringLiteral("ok:")))
                    << row << ": " << outcome.toStdString();
                // An empty write over the old bytes leaves them.
                EXPECT_EQ(member.Written(), kind.Empty && member.Unchanged == old ? old : expected) << row;
            }
        }
}

} // namespace
