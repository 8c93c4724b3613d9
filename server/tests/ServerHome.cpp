// The home of a server object that a test runs in its own process.
#include "server/tests/ServerHome.h"

#include "server/tests/DriverTestSupport.h"
#include "server/tests/SetUpFolderSupport.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"
#include "server/frontend/Server.LoginThrottle.h"
#include "server/services/Server.VerifiedLogins.h"
#include "server/frontend/Server.WebAttackHandler.h"
#include "server/object/Server.h"
#include "Communication/Socket.RequestIDs.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

namespace {

// The folder of the program's databases and archive, kept until the program ends.
const QString& SharedFolder() {
    static const QTemporaryDir dir;
    static const QString path = dir.path() + u'/';
    return path;
}

void CopyFolder(const QString& AFrom, const QString& ATo) {
    QDir().mkpath(ATo);
    for (QDirIterator files(AFrom, QDir::Files); files.hasNext();) {
        const QString file = files.next();
        QFile::remove(ATo + u'/' + QFileInfo(file).fileName());
        QFile::copy(file, ATo + u'/' + QFileInfo(file).fileName());
    }
}

// The folder AFrom with everything below it as the folder ATo, which is emptied first.
bool ReplaceTree(const QString& AFrom, const QString& ATo) {
    QDir(ATo).removeRecursively();
    if (!QDir().mkpath(ATo)) return false;
    for (QDirIterator it(AFrom, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString from = it.next();
        const QString to = ATo + from.mid(AFrom.size());
        if (it.fileInfo().isDir() ? !QDir().mkpath(to) : !QFile::copy(from, to)) return false;
    }
    return true;
}

bool Replace(const QString& AFrom, const QString& ATo) {
    QFile::remove(ATo);
    if (!QFile::copy(AFrom, ATo)) return false;
    return QFile::setPermissions(ATo, QFile::ReadOwner | QFile::WriteOwner);
}

void LinkDrivers(const QString& AFolder) {
    QDir().mkpath(AFolder);
    for (const QString& library :
         {QStringLiteral(QUORVANE_FIREBIRD_DRIVER ".so"), QStringLiteral(QUORVANE_FAKE_DIRECTORY_DRIVER),
          QStringLiteral(QUORVANE_DIRECTORY_SERVICES_DRIVER)})
        QFile::link(library, AFolder + QFileInfo(library).fileName());
}

// The archive beside a database template.
QString ArchiveOf(const QString& ATemplate) {
    return ATemplate + QStringLiteral(".archive");
}

int Key(TServerHomeOptions AOptions) {
    return (AOptions.Replica ? 1 : 0) | (AOptions.FakeDirectory ? 2 : 0);
}

// The storages of the options added to the system database of the server object.
void AddStorages(TYRServer& AServer, TServerHomeOptions AOptions) {
    const TRef<ITransaction> t = AServer.GetSession()->AcquireTransaction();
    const TStorageArray system = {AServer.GetSystemStorage()};
    if (AOptions.FakeDirectory)
        t->ExecuteSQL(system,
                      QStringLiteral("update SYS$STORAGE set DSNAME = 'directory', DSDRIVER = "
                                     "'quorvane.fakedirectory' where NAME = 'DS'"),
                      nullptr);
    if (AOptions.Replica)
        t->ExecuteSQL(
            system,
            QStringLiteral("insert into SYS$STORAGE (ID, TYP, NAME, LABEL, REPLG, READONLY, DSNAME, "
                           "DSHOST, DSUSER, DSCHARSET, DSUTC, DSDRIVER, DSLICENSE_COUNT) values "
                           "('00000000000000000000000000002000', 'W', 'REPLICA', 'Replica', 'T', "
                           "'F', :NAME, 'localhost', 'SYSDBA', 'utf8', 'T', 'quorvane.firebird', 2)"),
            {{QStringLiteral("NAME"), TServerHome::ReplicaDatabase()}});
}

// The set-up's database with the administrator's password and the storages of the options, made
// on the home's path (where its storage rows name it) by a home of its own. Each set of options
// runs the set-up once: a test process of CTest needs one of them only.
QString MakeSetUpDatabase(const QString& ATarget, TServerHomeOptions AOptions) {
    const TServerHome home({}, false);
    CopySetUpFiles(QStringLiteral(QUORVANE_DBINIT_DIR), home.Folders.AppDir + QStringLiteral("dbinit"));
    QFile::remove(TServerHome::SystemDatabase());
    {
        TYRServer server{QString()};
        QStringList lines;
        server.SetConsoleWriter([&](const QString& ALine) { lines << ALine; });
        if (!server.InitDB(QStringLiteral("dbinit"), false)) {
            ADD_FAILURE() << "the set-up failed:\n" << lines.join(u'\n').toStdString();
            return {};
        }
        if (server.SetUserPassword(QStringLiteral("root"), SRootPassword, false) !=
            TYRServer::TPasswordSet::Stored) {
            ADD_FAILURE() << "the administrator's password was not stored";
            return {};
        }
        try {
            AddStorages(server, AOptions);
        } catch (const Exception& e) {
            ADD_FAILURE() << "the storages were not added: " << e.Message().toStdString();
            return {};
        }
    }
    // The archive as the set-up leaves it goes with the database: a server finds its archive
    // there, not made anew at its start.
    if (!ReplaceTree(TServerHome::Archive(), ArchiveOf(ATarget))) return {};
    return Replace(TServerHome::SystemDatabase(), ATarget) ? ATarget : QString();
}

} // namespace

const QString& SystemDatabaseTemplate(TServerHomeOptions AOptions) {
    static std::map<int, QString> made;
    const int key = Key(AOptions);
    if (const auto found = made.find(key); found != made.end()) return found->second;
    QString& result = made[key];
    result = MakeSetUpDatabase(SharedFolder() + QStringLiteral("template-%1.fdb").arg(key), AOptions);
    return result;
}

TServerHome::TServerHome(TServerHomeOptions AOptions, bool ACopyDatabase)
    : fSavedDrivers(Environment().fStorageDriverDir) {
    fDrivers = Folders.Path(QStringLiteral("drivers/"));
    LinkDrivers(fDrivers);
    Environment().fStorageDriverDir = fDrivers;
    CopyFolder(QStringLiteral(QUORVANE_SERVER_DATA_DIR), Folders.AppDir);
    QDir(Archive()).removeRecursively();
    QDir().mkpath(Archive());
    WriteConfig();
    if (!ACopyDatabase) {
        fReady = true;
        return;
    }
    const QString& made = SystemDatabaseTemplate(AOptions);
    fReady = !made.isEmpty() && Replace(made, SystemDatabase()) &&
             (!AOptions.Replica || Replace(made, ReplicaDatabase())) &&
             ReplaceTree(ArchiveOf(made), Archive());
}

TServerHome::~TServerHome() {
    Environment().fStorageDriverDir = fSavedDrivers;
}

TServerConfig TServerHome::Config(const QString& ALines) const {
    TServerConfig config = TServerConfig::Embedded(SystemDatabase(), Archive());
    config.Lines = QStringLiteral("DefaultLanguage=en\n") + ALines;
    return config;
}

void TServerHome::WriteConfig(const QString& ALines) const {
    WriteFile(ConfigFile(), Config(ALines).Text());
}

QString TServerHome::SystemDatabase() {
    return SharedFolder() + QStringLiteral("SYSTEM.fdb");
}
QString TServerHome::ReplicaDatabase() {
    return SharedFolder() + QStringLiteral("REPLICA.fdb");
}
QString TServerHome::Archive() {
    return SharedFolder() + QStringLiteral("archive");
}

namespace {

// Before every test: the state of the process that outlives server objects as a server program has
// it before its first login (the request table filled, nothing else kept), and the environment's
// folders and the log settings as the test program set them.
class TProcessStateReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        fLogSettings = LogSettings();
        fAppDir = Environment().fAppDir;
        fConfigDir = Environment().fConfigDir;
        fCommandPath = Environment().fCommandPath;
        fTempDir = Environment().fTempDir;
        fLogDir = Environment().fLogDir;
        fStorageDriverDir = Environment().fStorageDriverDir;
    }
    void OnTestStart(const ::testing::TestInfo&) override {
        LogSettings() = fLogSettings;
        Environment().fAppDir = fAppDir;
        Environment().fConfigDir = fConfigDir;
        Environment().fCommandPath = fCommandPath;
        Environment().fTempDir = fTempDir;
        Environment().fLogDir = fLogDir;
        Environment().fStorageDriverDir = fStorageDriverDir;
        // The server's request table, which a test of the node link replaces with its own.
        TRequestMappings::InitMappings(RequestMappingRows());
        VerifiedLogins::Forget();
        LoginThrottle().Clear();
        TWebAttackHandler::Clear();
    }

private:
    TLogSettings fLogSettings;
    QString fAppDir, fConfigDir, fCommandPath, fTempDir, fLogDir, fStorageDriverDir;
};

const bool ProcessStateResetInstalled =
    (::testing::UnitTest::GetInstance()->listeners().Append(new TProcessStateReset), true);

} // namespace
