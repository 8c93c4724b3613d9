// Tests of the environment: the XDG folders, the log folder, the state folder, language and roots,
// the computer identifier, adapter addresses.
#include "Common/Common.Environment.h"
#include "Common/Common.Settings.h"
#include "Common/Common.SystemFolder.h"
#include "Common/Common.SystemInfo.h"
#include "Common/Common.Utils.h"
#include "Common/tests/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Environment, FoldersLieInTheUsersXdgFolders) {
    const TYREnvironment& env = Environment();
    EXPECT_EQ(env.fAppDataDir,
              TestHome().Path(QStringLiteral("data/Quorvane/")) + env.fApplicationName + u'/');
    EXPECT_TRUE(QDir(env.fAppDataDir).exists());
    EXPECT_EQ(env.fConfigDir, TestHome().Path(QStringLiteral("config/Quorvane/")));
    EXPECT_EQ(env.fCacheRootDir, TestHome().Path(QStringLiteral("cache/Quorvane/")));
    EXPECT_EQ(env.fClassRootDir, env.fCacheRootDir + QStringLiteral("Classes/"));
    EXPECT_EQ(env.fAppsRootDirNoTrailingDelimiter, env.fCacheRootDir + QStringLiteral("Apps"));
    EXPECT_EQ(env.fTempDir, TestHome().Path(QStringLiteral("tmp/")) + env.fApplicationName + u'/');
    EXPECT_TRUE(QDir(env.fTempDir).exists());
    EXPECT_FALSE(env.fApplicationName.isEmpty());
    // The test program has no console runner beside it.
    EXPECT_TRUE(env.fCommandPath.isEmpty());
}

TEST(Environment, LogFolderOfInstalledAndOfCopiedPrograms) {
    const QString common = QStringLiteral("/home/u/.local/share/Quorvane/prog/");
    EXPECT_EQ(TYREnvironment::LogDirFor(QStringLiteral("/usr/lib/quorvane/"), common), common);
    EXPECT_EQ(TYREnvironment::LogDirFor(QStringLiteral("/opt/quorvane/bin/"), common), common);
    EXPECT_EQ(TYREnvironment::LogDirFor(QStringLiteral("/srv/quorvane/"), QStringLiteral("x")),
              u"/srv/quorvane/");
}

// The user's state folder: an absolute XDG_STATE_HOME, else (unset, empty or relative, which the XDG
// rules say to ignore) ~/.local/state.
TEST(Environment, TheUsersStateFolderFollowsXdgStateHome) {
    const QByteArray kept = qgetenv("XDG_STATE_HOME");
    const bool had = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    const QString home = QDir::homePath() + QStringLiteral("/.local/state/Quorvane/");
    const std::pair<const char*, QString> cases[] = {
        {"/srv/u/state", QStringLiteral("/srv/u/state/Quorvane/")},
        {"/srv/u/state/", QStringLiteral("/srv/u/state/Quorvane/")},
        {"", home},
        {"state", home},
        {nullptr, home},
    };
    for (const auto& [value, expected] : cases) {
        if (value) qputenv("XDG_STATE_HOME", value);
        else qunsetenv("XDG_STATE_HOME");
        EXPECT_EQ(TYREnvironment::UserStateDir(), expected) << (value ? value : "(unset)");
    }
    if (had) qputenv("XDG_STATE_HOME", kept);
    else qunsetenv("XDG_STATE_HOME");
}

TEST(Environment, LanguageTemporaryFilesAndRoots) {
    EXPECT_EQ(TYREnvironment::FirstUILanguage({}), u"en-US");
    EXPECT_EQ(TYREnvironment::FirstUILanguage({QStringLiteral("C"), QStringLiteral("de_DE")}), u"de-DE");

    TYREnvironment env;
    const QRegularExpression guidName(QStringLiteral("^p[0-9a-f]{32}\\.json$"));
    for (const char* ext : {"json", ".json"}) {
        const QString name = env.TemporaryFile(QStringLiteral("p"), QString::fromLatin1(ext));
        EXPECT_TRUE(name.startsWith(env.fTempDir));
        EXPECT_TRUE(guidName.match(name.mid(env.fTempDir.size())).hasMatch()) << name.toStdString();
    }
    EXPECT_TRUE(env.TemporaryFile(QString()).endsWith(QStringLiteral(".~tmp")));

    env.SetCacheRootDir(QStringLiteral("/c/sys1/"));
    EXPECT_EQ(env.fCertificateRootDir, u"/c/sys1/Certificate/");
    env.SetSystemRootDir(QStringLiteral("/c/sys1/user"));
    EXPECT_EQ(env.fSystemRootDir, u"/c/sys1/user/");
    EXPECT_EQ(env.fSystemRootDirNoTrailingDelimiter, u"/c/sys1/user");
    EXPECT_EQ(env.fAppsRootDir, u"/c/sys1/user/Apps/");
    EXPECT_EQ(env.fClassRootDirNoTrailingDelimiter, u"/c/sys1/user/Classes");
    EXPECT_EQ(env.fCertificateRootDir, u"/c/sys1/Certificate/");
}

TEST(Environment, ComputerIdentifierIsKeptInTheDesktopClientsSettings) {
    const QString file = TSettings::SettingsFileName(QStringLiteral("quorvane.calvenor"));
    QFile::remove(file);
    {
        TYREnvironment env;
        EXPECT_TRUE(env.GetComputerUID().isEmpty());
    }
    // Without the desktop client's interface settings nothing is written.
    EXPECT_FALSE(QFile::exists(file));

    TRef<TSettings> calvenor = MakeRef<TSettings>(QStringLiteral("quorvane.calvenor"), nullptr);
    calvenor->GetSettings(QStringLiteral("UI"))->SetValue(QStringLiteral("Maximized"), TVariant(true));
    QString first;
    {
        TYREnvironment env;
        first = env.GetComputerUID();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(first).hasMatch())
            << first.toStdString();
        EXPECT_EQ(env.GetComputerUID(), first);
    }
    // A later run reads the same positions.
    TYREnvironment later;
    EXPECT_EQ(later.GetComputerUID(), first);
    const QString positions = V2Str(MakeRef<TSettings>(QStringLiteral("quorvane.calvenor"), nullptr)
                                        ->GetSettings(QStringLiteral("UI"))
                                        ->GetValue(QStringLiteral("ComponentPositions")));
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^limit0=\\d+,limit1=\\d+,limit2=\\d+,limit3=\\d+,left=\\d+,top=\\d+,"
                           "navleft=\\d+,navtop=\\d+,msgleft=\\d+,msgtop=\\d+,toolleft=\\d+,tooltop=\\d+$"))
            .match(positions)
            .hasMatch())
        << positions.toStdString();
}

TEST(SystemInfo, AdapterAddressesWirelessFirstWithoutZerosOrRepeats) {
    QTemporaryDir net(TestHome().Path(QStringLiteral("net-XXXXXX")));
    const auto adapter = [&](const char* name, int index, int type, const char* address, bool wireless) {
        const QString dir = net.path() + u'/' + QLatin1String(name) + u'/';
        QDir().mkpath(dir);
        const auto write = [&](const char* file, const QByteArray& text) {
            QFile f(dir + QLatin1String(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text + '\n');
        };
        write("ifindex", QByteArray::number(index));
        write("type", QByteArray::number(type));
        write("address", address);
        if (wireless) QDir().mkpath(dir + QStringLiteral("wireless"));
    };
    adapter("lo", 1, 772, "00:00:00:00:00:00", false);
    adapter("eth0", 2, 1, "02:aa:bb:cc:dd:01", false);
    adapter("wlan0", 3, 1, "02:aa:bb:cc:dd:02", true);
    adapter("eth1", 4, 1, "00:00:00:00:00:00", false);
    adapter("bond0", 5, 1, "02:AA:BB:CC:DD:01", false);
    adapter("eth2", 6, 1, "02:aa:bb:cc:dd:03", false);
    EXPECT_EQ(GetMACAddresses(net.path()),
              (QStringList{QStringLiteral("02-aa-bb-cc-dd-02"), QStringLiteral("02-aa-bb-cc-dd-01"),
                           QStringLiteral("02-aa-bb-cc-dd-03")}));
    EXPECT_LE(GetLocalComputerName().size(), 15);
    EXPECT_FALSE(GetLocalUserName().isEmpty());
}

// ----- the folder of a system -----

namespace {

QString MarkIn(const QString& AFolder) {
    QFile file(AFolder + QStringLiteral("/.system-id"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(SystemFolder, TwoSystemsOfOneNameGetFoldersOfTheirOwnInEveryRoot) {
    QTemporaryDir dir;
    const QStringList roots{dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("data"))};
    const QString first = QStringLiteral("a1b2c3");
    const QString second = QStringLiteral("ffee00");
    // The first system that asks takes the name in both roots and marks it.
    EXPECT_EQ(SystemFolderName(roots, QStringLiteral("Acme"), first), QStringLiteral("Acme"));
    for (const QString& root : roots)
        EXPECT_EQ(MarkIn(root + QStringLiteral("/Acme")), first) << root.toStdString();
    // Another of the name gets the name with its identity, again in both.
    EXPECT_EQ(SystemFolderName(roots, QStringLiteral("Acme"), second), QStringLiteral("Acme-ffee00"));
    for (const QString& root : roots)
        EXPECT_EQ(MarkIn(root + QStringLiteral("/Acme-ffee00")), second) << root.toStdString();
    // Each keeps its own on the next asks, the identity read without regard to case.
    EXPECT_EQ(SystemFolderName(roots, QStringLiteral("Acme"), QStringLiteral("A1B2C3")), QStringLiteral("Acme"));
    EXPECT_EQ(SystemFolderName(roots, QStringLiteral("Acme"), second), QStringLiteral("Acme-ffee00"));
    // A mark of another system in one root alone is enough to keep the name from a third.
    QDir().mkpath(roots[1] + QStringLiteral("/Beta"));
    QFile mark(roots[1] + QStringLiteral("/Beta/.system-id"));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write("ffee00");
    mark.close();
    EXPECT_EQ(SystemFolderName(roots, QStringLiteral("Beta"), first), QStringLiteral("Beta-a1b2c3"));
    EXPECT_FALSE(QFileInfo::exists(roots[0] + QStringLiteral("/Beta/.system-id")));
}

TEST(SystemFolder, AFolderWithoutAMarkGoesToTheFirstSystemAndOddInputMakesNothing) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("cache"));
    // A folder an earlier version made keeps its files and becomes the asking system's.
    QDir().mkpath(root + QStringLiteral("/Old/Classes"));
    EXPECT_EQ(SystemFolderName({root}, QStringLiteral("Old"), QStringLiteral("{0A-1b}/..")), QStringLiteral("Old"));
    EXPECT_EQ(MarkIn(root + QStringLiteral("/Old")), QStringLiteral("0A1b")) << "only the letters and digits";
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Old/Classes")).isDir());
    EXPECT_EQ(SystemFolderName({root}, QStringLiteral("Old"), QStringLiteral("0a1B")), QStringLiteral("Old"));

    const struct {
        const char* name;
        const char* id;
    } untouched[] = {
        {"Acme", ""}, {"Acme", "{-}"}, {"..", "a1"}, {".", "a1"}, {"", "a1"}, {"a/b", "a1"},
    };
    for (const auto& c : untouched) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.id);
        const QStringList before = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_EQ(SystemFolderName({root}, QString::fromLatin1(c.name), QString::fromLatin1(c.id)),
                  QString::fromLatin1(c.name));
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral(".system-id"))));
    }
}
