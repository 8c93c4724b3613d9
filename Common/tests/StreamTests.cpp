// Tests of the stream family: seeking and sizes, copies and strings, open and create errors, the
// buffered file stream beside the plain one.
#include "Common/Common.Stream.h"
#include "Common/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <iterator>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <random>

#include <sys/stat.h>

namespace {

using namespace TestFiles;

TEST(StreamMemory, SeekPastTheEndAndSizes) {
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    // Two past the end of 3 bytes is 5. The seek alone adds nothing; the next write fills bytes 3
    // and 4 with zeros and puts "d" at 5, giving 6 bytes.
    EXPECT_EQ(s.Seek(2, TSeekOrigin::soEnd), 5);
    s.WriteBuffer("d", 1);
    EXPECT_EQ(s.Bytes(), QByteArray("abc\0\0d", 6));
    // The target would be 6 - 10 = -4. A seek before the start returns -1 and leaves the position
    // alone.
    EXPECT_EQ(s.Seek(-10, TSeekOrigin::soCurrent), -1);
    EXPECT_EQ(s.Position(), 6);

    // Growing keeps the position at 6, while shrinking to 2 pulls it back to the new end.
    s.SetSize(8);
    EXPECT_EQ(s.Bytes(), QByteArray("abc\0\0d\0\0", 8));
    EXPECT_EQ(s.Position(), 6);
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    char c;
    // At the end Read reports 0 bytes, whereas ReadBuffer demands the full count and throws.
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_EQ(MessageOf<EReadError>([&] { s.ReadBuffer(&c, 1); }), "Stream read error");

    // ReadAll starts at the current position, so without this rewind it would return nothing.
    s.SetPosition(0);
    EXPECT_EQ(s.ReadAll(), "ab");
    EXPECT_EQ(s.TakeBytes(), "ab");
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST(StreamMemory, CopyFromAndStrings) {
    TStringStream source(QStringLiteral("héllo world"));
    // Sizes count UTF-8 bytes: the text has 11 characters, but "é" takes two bytes.
    EXPECT_EQ(source.Size(), 12);
    source.SetPosition(7);
    TMemoryStream whole;
    // A count of 0 means the whole source from its start, whatever its position. Copying from
    // position 7 would have given just the 5 bytes of "world".
    EXPECT_EQ(whole.CopyFrom(source, 0), 12);
    EXPECT_EQ(whole.Bytes(), QStringLiteral("héllo world").toUtf8());

    source.SetPosition(7);
    TStringStream part;
    part.WriteString(QStringLiteral("→"));
    // Any other count starts at the current position, here bytes 7 to 11.
    EXPECT_EQ(part.CopyFrom(source, 5), 5);
    EXPECT_EQ(part.DataString(), QStringLiteral("→world"));
    // Only 2 of the 12 bytes remain after position 10, so a request for 5 throws instead of
    // copying less.
    source.SetPosition(10);
    EXPECT_THROW(part.CopyFrom(source, 5), EReadError);
}

class StreamFile : public ::testing::Test {
protected:
    QTemporaryDir fDir;
    QString Path(const char* name) const { return fDir.filePath(QString::fromLatin1(name)); }
};

TEST_F(StreamFile, OpenAndCreateErrors) {
    const QString missing = Path("missing.bin");
    const QString inMissingDir = Path("no/such/dir.bin");
    // Each row keeps its call as a function, so the error is raised inside the loop under the
    // row's trace. The directory row matters because POSIX open accepts a directory for reading,
    // so the system call alone reports no error.
    struct Row {
        std::function<QString()> run;
        QString expected;
    } rows[] = {
        {[&] { return MessageOf<EFOpenError>([&] { TFileStream(missing, fmOpenRead); }); },
         QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing)},
        {[&] { return MessageOf<EFOpenError>([&] { TBufferedFileStream(missing, fmOpenReadWrite); }); },
         QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing)},
        {[&] { return MessageOf<EFOpenError>([&] { TFileStream(fDir.path(), fmOpenRead); }); },
         QStringLiteral("Cannot open file \"%1\". Is a directory").arg(fDir.path())},
        {[&] { return MessageOf<EFCreateError>([&] { TFileStream(inMissingDir, fmCreate); }); },
         QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(inMissingDir)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << (&r - &*std::begin(rows)));
        EXPECT_EQ(r.run(), r.expected);
    }

    // A file opened for reading refuses writes.
    WriteFile(missing, "x");
    TFileStream readOnly(missing, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(MessageOf<EWriteError>([&] { readOnly.WriteBuffer("y", 1); }), "Stream write error");
}

TEST_F(StreamFile, CreateTruncatesAndOpenWriteKeeps) {
    const QString path = Path("f.bin");
    WriteFile(path, "0123456789");
    {
        // fmOpenWrite overwrites in place: "ab" replaces the first two bytes and the other eight
        // stay. The block closes the file before it is read back.
        TFileStream s(path, fmOpenWrite);
        s.WriteBuffer("ab", 2);
    }
    EXPECT_EQ(ReadFile(path), "ab23456789");

    // The umask belongs to the whole process, so it is pinned for a known result (0666 & ~022 =
    // 0644) and put back afterwards. The mode is checked on a new file because an existing one
    // keeps the mode it had.
    const mode_t old = ::umask(022);
    {
        TFileStream s(path, fmCreate);
        EXPECT_EQ(s.Size(), 0);
        s.WriteBuffer("new", 3);
    }
    const QString fresh = Path("fresh.bin");
    { TFileStream s(fresh, fmCreate); }
    ::umask(old);
    EXPECT_EQ(ReadFile(path), "new");
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    TMemoryStream m;
    m.LoadFromFile(path);
    EXPECT_EQ(m.Bytes(), "new");
    // Loading leaves the position at 0, so "!" replaces the "n". SaveToFile then writes the whole
    // content although the position is 1.
    m.WriteBuffer("!", 1);
    m.SaveToFile(fresh);
    EXPECT_EQ(ReadFile(fresh), "!ew");
}

TEST_F(StreamFile, BufferedStreamHoldsWritesAndReadsAhead) {
    const QString path = Path("b.bin");
    WriteFile(path, "0123456789");
    {
        TBufferedFileStream s(path, fmOpenReadWrite);
        // The plain stream has no buffer, so it shows what has really reached the file: 10 bytes
        // before the flush and 10 + 26 = 36 after it.
        TFileStream other(path, fmOpenReadWrite);
        s.Seek(0, TSeekOrigin::soEnd);
        for (char c = 'a'; c <= 'z'; ++c)
            s.WriteBuffer(&c, 1);
        EXPECT_EQ(other.Size(), 10); // nothing reached the file yet
        s.FlushBuffer();
        EXPECT_EQ(other.Size(), 36);

        s.SetPosition(0);
        char c;
        // Reading one byte fills the buffer with the bytes that follow. The plain stream, still at
        // position 0, then changes the first three in the file, but the buffered one goes on
        // serving the old "123".
        s.ReadBuffer(&c, 1);
        other.WriteBuffer("XYZ", 3);
        char rest[3];
        s.ReadBuffer(rest, 3);
        EXPECT_EQ(QByteArray(rest, 3), "123"); // served from what was read ahead

        // Four bytes have been read, so this replaces "4" and "5". Reading again from 3 must show
        // the new bytes among the old ones.
        s.WriteBuffer("!!", 2);
        s.SetPosition(3);
        EXPECT_EQ(s.ReadAll().left(4), "3!!6");
        // Position 40 lies 4 bytes past the end at 36, so the gap becomes four zeros and the file
        // ends at 43.
        s.SetPosition(40);
        s.WriteBuffer("end", 3);
    }
    // "XYZ" survives, so the stale bytes read ahead were not written back over it.
    EXPECT_EQ(ReadFile(path), QByteArray("XYZ3!!6789abcdefghijklmnopqrstuvwxyz\0\0\0\0end", 43));
}

// Random mixes of reads, writes, seeks and size changes give the same results and the same file
// through the buffered stream as through the plain one.
TEST_F(StreamFile, BufferedStreamBehavesLikeThePlainOne) {
    QByteArray initial(300, '\0');
    for (int i = 0; i < initial.size(); ++i)
        initial[i] = char('A' + i % 26);
    // Requests run up to twice the buffer size. With 7 they cross the buffer's edge often, while
    // 32768 holds the whole initial file.
    for (const int32_t bufferSize : {7, 64, 32768}) {
        for (const unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "buffer " << bufferSize << ", seed " << seed);
            const QString plainPath = Path("plain.bin");
            const QString bufferedPath = Path("buffered.bin");
            WriteFile(plainPath, initial);
            WriteFile(bufferedPath, initial);
            {
                TFileStream plain(plainPath, fmOpenReadWrite);
                TBufferedFileStream buffered(bufferedPath, fmOpenReadWrite, bufferSize);
                std::mt19937 random(seed);
                // Gives a number from 0 to n - 1.
                const auto below = [&](int n) { return int(random() % unsigned(n)); };
                for (int step = 0; step < 400; ++step) {
                    SCOPED_TRACE(step);
                    // Out of ten draws, three write, three read, two seek, one compares size and
                    // position and one resizes.
                    switch (below(10)) {
                    case 0:
                    case 1:
                    case 2: {
                        QByteArray bytes(1 + below(bufferSize * 2), char('a' + below(26)));
                        EXPECT_EQ(plain.Write(bytes.constData(), bytes.size()),
                                  buffered.Write(bytes.constData(), bytes.size()));
                        break;
                    }
                    case 3:
                    case 4:
                    case 5: {
                        const int count = 1 + below(bufferSize * 2);
                        QByteArray a(count, '\0'), b(count, '\0');
                        const int64_t na = plain.Read(a.data(), count);
                        // Reads near the end may come up short, so the counts must agree before
                        // the first na bytes are compared.
                        ASSERT_EQ(na, buffered.Read(b.data(), count));
                        EXPECT_EQ(a.left(na), b.left(na));
                        break;
                    }
                    case 6:
                    case 7: {
                        const auto origin = TSeekOrigin(below(3));
                        // From the start the offset is 0 to 399, from the other origins -200 to
                        // 199. Some targets fall before the start, and both streams must answer
                        // those alike.
                        const int64_t offset = below(400) - (origin == TSeekOrigin::soBeginning ? 0 : 200);
                        EXPECT_EQ(plain.Seek(offset, origin), buffered.Seek(offset, origin));
                        break;
                    }
                    case 8:
                        EXPECT_EQ(plain.Size(), buffered.Size());
                        EXPECT_EQ(plain.Position(), buffered.Position());
                        break;
                    // The new size of 0 to 499 may cut off buffered bytes or leave the position
                    // past the end. Nothing is compared here; later steps and the final files show
                    // any difference.
                    default: {
                        const int64_t size = below(500);
                        plain.SetSize(size);
                        buffered.SetSize(size);
                        break;
                    }
                    }
                }
            }
            // Both streams are closed by now, so writes still held in the buffer have reached the
            // file.
            EXPECT_EQ(ReadFile(plainPath), ReadFile(bufferedPath));
        }
    }
}

} // namespace
