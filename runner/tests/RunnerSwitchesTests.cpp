// Tests of the console runner's command line: switch names and values, host and port, the heap
// option, the usage text, the token file's owner.
#include "runner/Command.Switches.h"
#include "Common/tests/TestFiles.h"

#include "Common/Common.SysUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// The lists begin with the first parameter; no program name stands in front of it.
QStringList Args(std::initializer_list<const char*> AItems) {
    QStringList list;
    for (const char* item : AItems) list << QString::fromUtf8(item);
    return list;
}

} // namespace

TEST(RunnerSwitches, NamesIgnoreCaseAndTakeTheirValues) {
    // Mixes the accepted spellings: upper case, a slash instead of the dash, a value as the next
    // item and a value after a colon. "-debug" comes last and needs no value.
    const TRunnerSwitches s = TRunnerSwitches::Parse(Args({"-USER", "clerk", "/Password", "pw", "-app",
                                                           "Sales.Report", "-in:/tmp/a.json", "-out", "/tmp/r.txt",
                                                           "-apprunner", "CH1", "-debug"}));
    EXPECT_EQ(s.User, QStringLiteral("clerk"));
    EXPECT_EQ(s.Password, QStringLiteral("pw"));
    EXPECT_EQ(s.App, QStringLiteral("Sales.Report"));
    EXPECT_EQ(s.In, QStringLiteral("/tmp/a.json"));
    EXPECT_EQ(s.Out, QStringLiteral("/tmp/r.txt"));
    EXPECT_EQ(s.AppRunner, QStringLiteral("CH1"));
    EXPECT_TRUE(s.Debug);
    EXPECT_FALSE(s.Help);
    EXPECT_FALSE(s.Lone);
    // A value appended without a colon.
    EXPECT_EQ(TRunnerSwitches::Parse(Args({"-apprunnerCH2", "-x"})).AppRunner, QStringLiteral("CH2"));
}

TEST(RunnerSwitches, HostAndPort) {
    struct TRow {
        const char* value;
        const char* host;
        uint16_t port;
    };
    // 8090 is the port when none is given. "h:x" keeps the host and falls back to that port, while
    // "a:1:2", with two colons, loses the host as well and gives an empty one.
    const TRow rows[] = {
        {"h", "h", 8090}, {"h:9000", "h", 9000}, {"h:x", "h", 8090}, {"a:1:2", "", 8090}, {"", "", 8090},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.value);
        const TRunnerSwitches s = TRunnerSwitches::Parse(Args({"-host", row.value, "-user", "u"}));
        EXPECT_EQ(s.Host, QString::fromUtf8(row.host));
        EXPECT_EQ(s.Port, row.port);
    }
}

// The engine's own heap option, which the engine reads from the same command line; the runner
// keeps its number for the text of an exhausted heap.
TEST(RunnerSwitches, TheEnginesHeapOptionGivesTheHeapLimit) {
    struct TRow {
        const char* value;
        uint32_t limit;
    };
    // Unlike the runner's own switches, this option must match exactly: two dashes, lower case and
    // a number. Otherwise the limit stays 0.
    const TRow rows[] = {{"--max-old-space-size=64", 64}, {"-max-old-space-size=64", 0},
                         {"--max-old-space-size=x", 0}, {"--MAX-OLD-SPACE-SIZE=8", 0}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(TRunnerSwitches::Parse(Args({"-user", "u", row.value})).HeapLimit, row.limit);
    }
    // 0 also stands for an absent option, so HeapLimit alone does not tell a malformed option from
    // a missing one.
    EXPECT_EQ(TRunnerSwitches::Parse(Args({"-user", "u"})).HeapLimit, 0u);
}

TEST(RunnerSwitches, HelpAndALoneParameterShowTheUsage) {
    // Help is recognised with a dash or a slash and in either case, even when other switches
    // follow it.
    for (const char* help : {"-help", "-h", "/?", "-HELP"}) {
        SCOPED_TRACE(help);
        EXPECT_TRUE(TRunnerSwitches::Parse(Args({help, "-user", "u"})).Help);
    }
    // One item by itself sets Lone; a switch followed by its value does not.
    EXPECT_TRUE(TRunnerSwitches::Parse(Args({"whatever"})).Lone);
    EXPECT_FALSE(TRunnerSwitches::Parse(Args({"-user", "u"})).Lone);
    const QString usage = RunnerUsage();
    EXPECT_TRUE(usage.startsWith(QStringLiteral("parameters:\n")));
    // Nothing waits for a key.
    EXPECT_FALSE(usage.contains(QStringLiteral("Press")));
    // The width -15 pads each name on the right to 15 characters, which "-logintokenfile" fills
    // exactly. A longer name would push its " - " out of the column.
    for (const char* name : {"-host", "-user", "-password", "-passwordstdin", "-logintokenfile", "-app",
                             "-in", "-out", "-debug"})
        EXPECT_TRUE(usage.contains(QStringLiteral("  %1 - ").arg(QLatin1String(name), -15))) << name;
}

TEST(RunnerSwitches, TheFirstUnknownSwitchIsKept) {
    struct TRow {
        const char* Name;
        QStringList Arguments;
        const char* Unknown;
    };
    // "-usr" is reported and the later "-x" is not, while "-ouT" passes because case is ignored.
    // "-odd" is taken as the value of "-app" before it could count as a switch, and so is
    // "/r.json" after "-out". With no switch waiting for a value, "/tmp/x" is read as a switch and
    // kept with its slash.
    const TRow rows[] = {
        {"none", Args({"-user", "u", "-in:/a.json", "-langs", "de", "-allow-fs-read", "/x/*", "-debug"}), ""},
        {"a misspelt switch", Args({"-user", "u", "-ouT", "/r.json", "-usr", "v", "-x"}), "-usr"},
        {"a value is no switch", Args({"-app", "-odd", "-out", "/r.json"}), ""},
        {"a path alone", Args({"-user", "u", "/tmp/x"}), "/tmp/x"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TRunnerSwitches::Parse(row.Arguments).Unknown, QString::fromUtf8(row.Unknown));
    }
}

TEST(RunnerSwitches, ATokenFileMustBeItsOwnersAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("token"));
    // The file ends with a newline, but the token expected below has none.
    TestFiles::WriteFile(path, "TOKEN-TEXT\n");
    // One text covers every refusal here: wrong permissions, a missing file and a link. The
    // message therefore does not tell which of them applied.
    const QString refused = QStringLiteral("'logintokenfile: ") + path +
                            QStringLiteral("' must be readable by its owner only");
    struct TRow {
        const char* name;
        QFile::Permissions permissions;
        bool accepted;
    };
    // The owner's write permission makes no difference; a read permission for the group or for
    // others is enough to refuse the file.
    const TRow rows[] = {
        {"0600", QFile::ReadOwner | QFile::WriteOwner, true},
        {"0400", QFile::ReadOwner, true},
        {"0640", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, false},
        {"0604", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The content was written before the loop, so the 0400 row needs no write access. The
        // assertion matters because a failed change would leave the previous row's permissions in
        // force.
        ASSERT_TRUE(QFile::setPermissions(path, row.permissions));
        if (row.accepted)
            EXPECT_EQ(ReadLoginTokenFile(path), QStringLiteral("TOKEN-TEXT"));
        else
            EXPECT_EQ(TestFiles::MessageOf<Exception>([&] { ReadLoginTokenFile(path); }), refused);
    }
    EXPECT_EQ(TestFiles::MessageOf<Exception>([&] { ReadLoginTokenFile(dir.filePath(QStringLiteral("none"))); }),
              QStringLiteral("'logintokenfile: ") + dir.filePath(QStringLiteral("none")) +
                  QStringLiteral("' must be readable by its owner only"));
    // A link to the owner's file is not followed.
    const QString link = dir.filePath(QStringLiteral("link"));
    // The loop leaves the file at 0604, which is refused in its own right. Back at 0600 the target
    // is acceptable, so the refusal below can only come from the link.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(TestFiles::MessageOf<Exception>([&] { ReadLoginTokenFile(link); }),
              QStringLiteral("'logintokenfile: ") + link + QStringLiteral("' must be readable by its owner only"));
}
