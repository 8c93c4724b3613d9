// Tests of the diagnostic logs: the configuration written when missing, record lines, levels,
// buffering, console echo and rotation.
#include "Common/Common.IniFile.h"
#include "Common/Common.Log.h"
#include "Common/tests/TestHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A log whose clocks the test turns.
class TTestLog : public TLog {
public:
    using TLog::TLog;
    // Milliseconds. The tests move this forward by hand, so a pause of five seconds takes no real
    // time.
    uint32_t Tick = 100000;
    // Prefix() spells out this same moment, so the two have to be changed together.
    QDateTime Time = QDateTime(QDate(2026, 12, 17), QTime(3, 45, 12, 345));

protected:
    QDateTime CurrentTime() const override { return Time; }
    uint32_t CurrentTick() const override { return Tick; }
};

// Gives each test its own directory and a program name of "prog". The log settings are shared by
// the whole process, so they are loaded before each test and put back to their defaults after it.
class LogTest : public ::testing::Test {
protected:
    QTemporaryDir fDir{TestHome().Path(QStringLiteral("logs-XXXXXX"))};
    QString Dir() const { return fDir.path() + u'/'; }

    void SetUp() override {
        InitLog(Dir() + QStringLiteral("prog.log.cfg"));
        // Switched off after InitLog, here and in Configure, so that records are not echoed into
        // the test output; the console test switches it on itself.
        LogSettings().fConsole = false;
    }
    // Without this, the levels or buffering set by one test would carry over into the next.
    void TearDown() override { LogSettings() = TLogSettings(); }

    TRef<TTestLog> NewLog(const QString& name = QString()) {
        return TRef<TTestLog>(new TTestLog(name, Dir(), QStringLiteral("prog")));
    }
    // Changes two keys of the configuration and loads it again through InitLog, the way a program
    // start would. The other keys and comments stay, because TIniFile rewrites only the lines it
    // is told to. The tests call this before they create their log.
    void Configure(const QString& logLevel, int buffered) {
        const QString cfg = Dir() + QStringLiteral("prog.log.cfg");
        TIniFile ini(cfg);
        ini.WriteString(QStringLiteral("Log"), QStringLiteral("LogLevel"), logLevel);
        ini.WriteInteger(QStringLiteral("Log"), QStringLiteral("Buffered"), buffered);
        InitLog(cfg);
        LogSettings().fConsole = false;
    }
    QString Content(const QString& name = QStringLiteral("prog.log")) const {
        QFile file(Dir() + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList Lines(const QString& name = QStringLiteral("prog.log")) const {
        QStringList lines = Content(name).split(QStringLiteral("\r\n"));
        // Each record ends with a line end, so the split leaves one empty piece at the end:
        // "a\r\nb\r\n" gives a, b and an empty string. Only that one is removed. An empty or
        // absent file gives an empty list.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    static QString Prefix() {
        // The second bracket holds the kernel's id of the calling thread, so the prefix fits only
        // records logged from the test's own thread.
        return QStringLiteral("[17/12/2026 03:45:12.345] [%1] ").arg(long(syscall(SYS_gettid)));
    }
};

} // namespace

TEST_F(LogTest, MissingConfigurationIsWrittenWithItsKeysInOrder) {
    // SetUp has already called InitLog in an empty directory, so the file compared here is the one
    // it wrote itself. The lines that begin with a semicolon are comments for the user and do not
    // count as settings.
    EXPECT_EQ(
        Content(QStringLiteral("prog.log.cfg")),
        u"[Log]\n"
        "LogLevel=[Error]\n"
        ";LogLevel=[Error, Operation, Info]\n"
        "LogHistoryLevel=10\n"
        ";Buffered=enable to increase server performance, but operations might not be logged after a crash\n"
        "Buffered=0\n");
    EXPECT_EQ(LogSettings().fLogLevel.load(), TLogLevels{llError});
    EXPECT_FALSE(LogSettings().fLogBuffered);
}

TEST_F(LogTest, RecordLinesHaveTimeThreadAndIndentedContinuations) {
    TRef<TTestLog> log = NewLog();
    // Mixes both kinds of line end; either one starts a continuation line with a tab.
    log->Log(QStringLiteral("first\r\nsecond\nthird"));
    log->LogError(QStringLiteral("it broke"), QStringLiteral("details"));
    // An error record closes with a line that holds just a tab, with or without a description. It
    // therefore takes two lines here and three above, which matters when lines are counted.
    log->LogError(QStringLiteral("alone"));
    EXPECT_EQ(Lines(), (QStringList{Prefix() + u"first"_s, u"\tsecond"_s, u"\tthird"_s,
                                    Prefix() + u"ERROR: it broke"_s, u"\tDESCRIPTION: details"_s, u"\t"_s,
                                    Prefix() + u"ERROR: alone"_s, u"\t"_s}));

    // The real clock, in the form of the locale's separators (this program runs in the C locale).
    TRef<TLog> real(new TLog(QString(), Dir(), QStringLiteral("real")));
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^\\[\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] \\[\\d+\\] x$"))
                    .match(real->RecordText(QStringLiteral("x")))
                    .hasMatch());
}

TEST_F(LogTest, LevelsDecideWhichRecordsAreWritten) {
    // Log() belongs to no level and is written in each case. "[info]" shows that level names
    // ignore case, and "Nonsense" that an unknown name is skipped without spoiling the others.
    struct {
        const char* logLevel;
        QStringList expected;
    } const cases[] = {
        {"[Error]", {u"plain"_s, u"ERROR: e"_s}},
        {"[Error, Operation, Info]", {u"plain"_s, u"op"_s, u"info 7"_s, u"ERROR: e"_s}},
        {"[info]", {u"plain"_s, u"info 7"_s}},
        {"[Operation, Nonsense]", {u"plain"_s, u"op"_s}},
    };
    for (const auto& c : cases) {
        Configure(QString::fromLatin1(c.logLevel), 0);
        // The cases share one file name, so the records of the previous case have to go first.
        QFile::remove(Dir() + QStringLiteral("prog.log"));
        {
            // The log lives only in this inner block and is released before the file is read.
            TRef<TTestLog> log = NewLog();
            log->Log(QStringLiteral("plain"));
            log->LogOperation(QStringLiteral("op"));
            log->LogInfo(QStringLiteral("info %d"), 7);
            log->LogError(QStringLiteral("e"));
        }
        QStringList messages;
        // Continuation lines are skipped and the prefix is cut off by length, which leaves just
        // the messages. The length is constant because time and thread do not change.
        for (const QString& line : Lines())
            if (!line.startsWith(u'\t')) messages += line.mid(Prefix().size());
        EXPECT_EQ(messages, c.expected) << c.logLevel;
    }
}

TEST_F(LogTest, BufferedLogWritesOnThe51stRecordOrAfterAPause) {
    Configure(QStringLiteral("[Error]"), 1);
    TRef<TTestLog> log = NewLog();
    // Fifty records, 100 ms apart, only fill the buffer, and the file does not even exist yet. The
    // next record brings all 51 to disk.
    for (int i = 0; i < 50; ++i) {
        log->Log(QString::number(i));
        log->Tick += 100;
    }
    EXPECT_FALSE(QFile::exists(Dir() + QStringLiteral("prog.log")));
    log->Log(QStringLiteral("50"));
    EXPECT_EQ(Lines().size(), 51);

    // The limit is exclusive: after exactly 5000 ms the record waits, after 5001 ms it is written
    // together with the waiting one, so 51 lines become 53.
    log->Tick += 5000;
    log->Log(QStringLiteral("after exactly 5000 ms"));
    EXPECT_EQ(Lines().size(), 51);
    log->Tick += 5001;
    log->Log(QStringLiteral("after 5001 ms"));
    EXPECT_EQ(Lines().size(), 53);

    // The tick wraps around without a false pause.
    log->Tick = 0xFFFFFF00;
    log->Log(QStringLiteral("before the wrap"));
    log->Tick = 0x10;
    log->Log(QStringLiteral("after the wrap"));
    EXPECT_EQ(Lines().size(), 54);
    // An error record takes the waiting ones with it.
    log->LogError(QStringLiteral("now"));
    // 54 lines, plus the waiting record, plus the two lines of an error without description.
    EXPECT_EQ(Lines().size(), 57);
    // Index 54 is the first new line: the waiting record comes before the error, so the order of
    // logging is kept.
    EXPECT_EQ(Lines()[54], Prefix() + u"after the wrap"_s);
}

TEST_F(LogTest, ConsoleProgramsEchoEveryRecordAtOnce) {
    // Buffering is on to show that the echo does not wait for the buffer: the record is on the
    // console while the file does not exist yet.
    Configure(QStringLiteral("[Error]"), 1);
    LogSettings().fConsole = true;
    TRef<TTestLog> log = NewLog();
    ::testing::internal::CaptureStdout();
    log->Log(QStringLiteral("pending"));
    // The info level is not configured, so the record is missing from the console too.
    log->LogInfo(QStringLiteral("dropped"));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // On the console a record ends with a plain line feed, in the file with carriage return and
    // line feed.
    EXPECT_EQ(out, (Prefix() + QStringLiteral("pending\n")).toStdString());
    EXPECT_FALSE(QFile::exists(log->FileName()));
}

TEST_F(LogTest, RotationAtTheLimitKeepsTheFiveNewestOldFilesOfThatLog) {
    // Older moved-aside files of this log and of another log of the same program.
    const QDateTime old(QDate(2026, 1, 1), QTime(0, 0));
    for (int i = 0; i < 6; ++i) {
        for (const QString& name : {QStringLiteral("prog(01.01.26-00.0%1).old.log"),
                                    QStringLiteral("prog@other(01.01.26-00.0%1).old.log")}) {
            QFile file(Dir() + name.arg(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old");
            // Gives the files distinct ages one minute apart; created in a quick loop, they could
            // otherwise have nearly the same time and no clear order.
            file.setFileTime(old.addSecs(60 * i), QFileDevice::FileModificationTime);
        }
    }
    TRef<TTestLog> log = NewLog();
    log->Log(QStringLiteral("x"));
    // The prefix, the one letter "x" and the two bytes of the line end.
    const qsizetype recordSize = Prefix().size() + 1 + 2;
    // Fill the file to exactly the limit: it stays.
    const qsizetype missing = TLog::FileSizeLimit - recordSize;
    // The text is shortened by its own prefix and line end, so that the whole record has exactly
    // the missing number of bytes.
    log->Log(QString(missing - Prefix().size() - 2, u'a'));
    EXPECT_EQ(QFileInfo(log->FileName()).size(), TLog::FileSizeLimit);
    // One byte more and it is moved aside after that write.
    log->Time = QDateTime(QDate(2026, 12, 17), QTime(3, 46));
    log->Log(QString());
    EXPECT_FALSE(QFile::exists(log->FileName()));
    const QString aside = Dir() + QStringLiteral("prog(17.12.26-03.46).old.log");
    // An empty text still writes prefix and line end. The moved file contains them, so the size is
    // checked after the write and a file can exceed the limit by its last record.
    EXPECT_EQ(QFileInfo(aside).size(), TLog::FileSizeLimit + Prefix().size() + 2);
    log->Log(QStringLiteral("next"));
    EXPECT_EQ(Lines().size(), 1);

    QStringList kept = QDir(Dir()).entryList({QStringLiteral("prog(*).old.log")}, QDir::Files, QDir::Name);
    // Six old files and the new one make seven; the two oldest, 00.00 and 00.01, are deleted.
    EXPECT_EQ(kept, (QStringList{u"prog(01.01.26-00.02).old.log"_s, u"prog(01.01.26-00.03).old.log"_s,
                                 u"prog(01.01.26-00.04).old.log"_s, u"prog(01.01.26-00.05).old.log"_s,
                                 u"prog(17.12.26-03.46).old.log"_s}));
    // The other log's files begin with the same program name but must not be counted or deleted,
    // so all six are still there.
    EXPECT_EQ(QDir(Dir()).entryList({QStringLiteral("prog@other(*).old.log")}, QDir::Files).size(), 6);
}

TEST_F(LogTest, NamedLogsHaveTheirOwnFiles) {
    TRef<TTestLog> log = NewLog(QStringLiteral("anna@pc"));
    EXPECT_EQ(log->FileName(), Dir() + QStringLiteral("prog@anna@pc.log"));
    EXPECT_EQ(log->MovedAsideFileName(QDateTime(QDate(2026, 12, 17), QTime(3, 45))),
              Dir() + QStringLiteral("prog@anna@pc(17.12.26-03.45).old.log"));
    // Level names are accepted with or without the "ll" in front, and spaces around them are
    // ignored.
    EXPECT_EQ(StrToLogLevels(QStringLiteral("[ llError , Info ]")), (TLogLevels{llError, llInfo}));
}

// Threads that log at once through one buffered log lose no record; under ThreadSanitizer this
// also shows that the pause bookkeeping of the automatic save is guarded.
TEST_F(LogTest, ThreadsLoggingAtOnceLoseNoRecord) {
    Configure(QStringLiteral("[Error]"), 1);
    // A plain TLog with the real clocks, so the threads also go through the tick handling that
    // programs use.
    TRef<TLog> log(new TLog(QString(), Dir(), QStringLiteral("prog")));
    constexpr int Threads = 8, Each = 200;
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it; the log is
    // captured by reference and outlives the threads, which are joined below.
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < Each; ++i)
                log->Log(QStringLiteral("%1-%2").arg(t).arg(i));
        });
    for (std::thread& thread : threads)
        thread.join();
    // The last records may still wait in the buffer. Saving after the joins catches them all,
    // since no thread can add more.
    log->Save();
    // 8 times 200 gives 1600 lines. Only the number is checked, as the order between threads is
    // open.
    EXPECT_EQ(Lines().size(), Threads * Each);
}

// A start record shows the arguments but never the value of a password or a login token, in any
// form a switch takes.
TEST_F(LogTest, StartArgumentsHideThePasswordAndTheToken) {
    struct TCase {
        QStringList Arguments;
        QString Shown;
    };
    // The value may follow as the next argument, after a colon or after an equals sign, and the
    // switch may begin with a dash or a slash in any case. The mask has a fixed length: the three
    // letters of "tok" also become four asterisks.
    const TCase cases[] = {
        {{u"-host"_s, u"h:1"_s, u"-user"_s, u"root"_s, u"-password"_s, u"Pw-1"_s, u"-debug"_s},
         u"-host h:1 -user root -password **** -debug"_s},
        {{u"/PassWord"_s, u"Pw-1"_s, u"-logintoken"_s, u"fd:3"_s}, u"/PassWord **** -logintoken ****"_s},
        {{u"-password:Pw-1"_s, u"-logintoken=tok"_s, u"-in:/a/b.json"_s},
         u"-password:**** -logintoken=**** -in:/a/b.json"_s},
        // A flag that only begins like the switch has no value to hide; a switch at the end hides nothing.
        {{u"-passwordstdin"_s, u"-app"_s, u"X"_s, u"-password"_s}, u"-passwordstdin -app X -password"_s},
        {{u"-logintokenfile"_s, u"/run/t"_s}, u"-logintokenfile /run/t"_s},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ArgumentsWithoutSecrets(c.Arguments), c.Shown) << c.Arguments.join(u' ').toStdString();
}
