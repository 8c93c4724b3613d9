// Tests of the ZIP archives: a protected archive that unzip extracts, password errors, plain
// archives, folder contents that stay inside.
#include "Common/Common.Utils.h"
#include "Common/Common.ZipProtected.h"
#include "Common/tests/TestErrorText.h"
#include "Common/tests/TestProcess.h"
#include "Common/tests/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test a temporary folder of its own and helpers that take names relative to it. The
// tests set this library against the separate zip and unzip programs in both directions, so an
// archive that only this code could read would be noticed.
class ZipTest : public ::testing::Test {
protected:
    // Qt replaces the X characters with random ones and removes the folder together with the
    // fixture object.
    QTemporaryDir fDir{TestHome().Path(QStringLiteral("zip-XXXXXX"))};

    QString Path(const QString& relative) const { return fDir.path() + u'/' + relative; }
    // Creates the parent folders first, since QFile does not. The function must return void
    // because ASSERT_TRUE leaves it with a plain return.
    void MakeFile(const QString& relative, const QByteArray& content) const {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A file that cannot be opened reads as empty, so a missing file shows up as a failed
    // comparison with the expected content.
    QByteArray ReadFile(const QString& relative) const {
        QFile file(Path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Runs one of Debian's zip tools in the test folder; the exit code.
    int Run(const QString& program, const QStringList& arguments) const {
        TToolOptions options;
        // Lets the tests pass archive and folder names relative to the test folder.
        options.WorkingDirectory = fDir.path();
        const TToolResult run = RunTool(program, arguments, options);
        EXPECT_TRUE(run.Started) << program.toStdString();
        return run.ExitCode;
    }
    // Gives the same bytes on each call, so a test can compare with a second call: 5000 numbered
    // lines, 158890 bytes, repetitive enough to compress well.
    static QByteArray Sample() {
        QByteArray data;
        for (int i = 0; i < 5000; ++i)
            data += "line " + QByteArray::number(i) + " of the protected file\n";
        return data;
    }
};

} // namespace

// Writes one entry with the default compression and one stored as it is, then has unzip extract
// both.
TEST_F(ZipTest, ProtectedArchiveExtractsWithUnzip) {
    TEncryptedZipFile zip(QStringLiteral("s3cret"));
    zip.Open(Path(QStringLiteral("p.zip")), TZipMode::zmWrite);
    zip.Add(Sample(), QStringLiteral("docs/data.txt"));
    zip.Add(QByteArray("tiny"), QStringLiteral("stored.txt"), TZipCompression::zcStored);
    // A ZIP file keeps its directory at the end, so the archive has to be closed before another
    // program opens it.
    zip.Close();

    EXPECT_EQ(
        Run(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("s3cret"), QStringLiteral("-d"),
                                      QStringLiteral("out"), QStringLiteral("p.zip")}),
        0);
    EXPECT_EQ(ReadFile(QStringLiteral("out/docs/data.txt")), Sample());
    EXPECT_EQ(ReadFile(QStringLiteral("out/stored.txt")), "tiny");
    // Extracts to a separate folder, with -o so that unzip never stops to ask about overwriting. A
    // wrong password must give an exit code other than 0.
    EXPECT_NE(
        Run(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("wrong"), QStringLiteral("-o"),
                                      QStringLiteral("-d"), QStringLiteral("bad"), QStringLiteral("p.zip")}),
        0);
    // The entry data itself is not readable without the password.
    EXPECT_FALSE(ReadFile(QStringLiteral("p.zip")).contains("tiny"));
}

TEST_F(ZipTest, ArchiveOfZipReadsBackAndReportsPasswordErrors) {
    MakeFile(QStringLiteral("src/a.txt"), Sample());
    // An assertion, not an expectation, because nothing below makes sense without the archive.
    ASSERT_EQ(Run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"),
                                          QStringLiteral("z.zip"), QStringLiteral("src/a.txt")}),
              0);
    TEncryptedZipFile zip(QStringLiteral("pw"));
    zip.Open(Path(QStringLiteral("z.zip")), TZipMode::zmRead);
    EXPECT_EQ(zip.FileNames(), QStringList{QStringLiteral("src/a.txt")});
    EXPECT_EQ(zip.Read(QStringLiteral("src/a.txt")), Sample());
    zip.Close();

    // Braces are needed: with round brackets this line would declare a function.
    TEncryptedZipFile none{QString()};
    none.Open(Path(QStringLiteral("z.zip")), TZipMode::zmRead);
    // The first read checks the message and the second the exception type, which also shows that a
    // failed read can be repeated on the open archive.
    EXPECT_EQ(ErrorOf([&] { none.Read(0); }), u"Archive requires password!");
    EXPECT_THROW(none.Read(0), EZipNoPassword);

    // One check byte: about one wrong password in 256 passes it and fails later as damaged data.
    int invalid = 0;
    // All three passwords pass the check byte by chance in about one of 16.7 million archives, so
    // asking for at least one clear password error is dependable.
    for (const char* wrong : {"wrong", "PW", "pw2"}) {
        TEncryptedZipFile bad{QString::fromLatin1(wrong)};
        bad.Open(Path(QStringLiteral("z.zip")), TZipMode::zmRead);
        try {
            bad.Read(0);
            // Reached only if a wrong password reads without an exception.
            ADD_FAILURE() << wrong;
        } catch (const EZipInvalidPassword& e) {
            // Handlers are tried in order, so this one has to stand before the general
            // EZipException, which accepts the damaged-data outcome.
            EXPECT_EQ(e.Message(), u"Invalid archive password!");
            ++invalid;
        } catch (const EZipException&) {
        }
    }
    EXPECT_GE(invalid, 1);
}

TEST_F(ZipTest, PlainArchivesWithAndWithoutAPassword) {
    TEncryptedZipFile plain{QString()};
    // The question can be put to any of these archive objects: an empty password counts as none,
    // and a plain TZipFile has none.
    EXPECT_FALSE(TEncryptedZipFile::HasPassword(&plain));
    TEncryptedZipFile protectedZip{QStringLiteral("x")};
    EXPECT_TRUE(TEncryptedZipFile::HasPassword(&protectedZip));
    TZipFile other;
    EXPECT_FALSE(TEncryptedZipFile::HasPassword(&other));

    plain.Open(Path(QStringLiteral("plain.zip")), TZipMode::zmWrite);
    TMemoryStream stream(QByteArray("from a stream"));
    plain.Add(stream, QStringLiteral("s.txt"));
    plain.Close();
    // Readable by unzip without a password, and here with one.
    EXPECT_EQ(Run(QStringLiteral("unzip"),
                  {QStringLiteral("-d"), QStringLiteral("u"), QStringLiteral("plain.zip")}),
              0);
    EXPECT_EQ(ReadFile(QStringLiteral("u/s.txt")), "from a stream");
    protectedZip.Open(Path(QStringLiteral("plain.zip")), TZipMode::zmRead);
    // A password does no harm to an entry that was not encrypted.
    EXPECT_EQ(protectedZip.Read(QStringLiteral("s.txt")), "from a stream");
    // The archive is open for reading, and adding to it is refused with an exception.
    EXPECT_THROW(protectedZip.Add(QByteArray("x"), QStringLiteral("y")), EZipInvalidOperation);
}

TEST_F(ZipTest, FolderContentsWithRelativeNamesAndExtractionStaysInside) {
    MakeFile(QStringLiteral("folder/top.txt"), "top");
    MakeFile(QStringLiteral("folder/sub/file.txt"), "sub");
    // An empty folder leaves no entry: the list expected below has just the two files.
    QDir().mkpath(Path(QStringLiteral("folder/empty")));
    QStringList progress;
    TEncryptedZipFile::ZipDirectoryContents(Path(QStringLiteral("dir.zip")), Path(QStringLiteral("folder")),
                                            QStringLiteral("pw"), TZipCompression::zcDeflate,
                                            [&](const QString& name, int64_t) { progress += name; });
    const QStringList expected{QStringLiteral("sub/file.txt"), QStringLiteral("top.txt")};
    // Progress reports the entry names, relative to the folder and with forward slashes, in the
    // order in which the archive lists them.
    EXPECT_EQ(progress, expected);
    TEncryptedZipFile zip(QStringLiteral("pw"));
    zip.Open(Path(QStringLiteral("dir.zip")), TZipMode::zmRead);
    EXPECT_EQ(zip.FileNames(), expected);
    zip.ExtractAll(Path(QStringLiteral("x")));
    EXPECT_EQ(ReadFile(QStringLiteral("x/sub/file.txt")), "sub");
    zip.Close();

    // An entry name from outside cannot lead out of the target folder.
    TZipFile evil;
    evil.Open(Path(QStringLiteral("evil.zip")), TZipMode::zmWrite);
    // Writing accepts such a name; the check comes at extraction. From the folder "target" the
    // name leads to escaped.txt in the test folder, the very place examined at the end.
    evil.Add(QByteArray("pwned"), QStringLiteral("../escaped.txt"));
    evil.Close();
    evil.Open(Path(QStringLiteral("evil.zip")), TZipMode::zmRead);
    EXPECT_THROW(evil.ExtractAll(Path(QStringLiteral("target"))), EPathOutsideRoot);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("escaped.txt"))));
}
