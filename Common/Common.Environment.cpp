// Where things live: the one environment object of the process with the program's own folder and
// name, its other folders, the runner and editor, the language and the machine facts.
#include "Common/Common.Environment.h"

#include <atomic>

#include "Common/Common.SystemInfo.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QUuid>

namespace {

QString WithTrailingDelimiter(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

QString WithoutTrailingDelimiter(const QString& path) {
    QString result = path;
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

QString StandardFolder(QStandardPaths::StandardLocation location) {
    return WithTrailingDelimiter(QStandardPaths::writableLocation(location));
}

// Made when missing; a folder that cannot be made shows up when something is written into it.
QString Forced(const QString& folder) {
    QDir().mkpath(folder);
    return folder;
}

// The folders that hold installed programs, whose folders the programs cannot write into.
const QStringList& ProgramsFolders() {
    static const QStringList folders{QStringLiteral("/usr/"), QStringLiteral("/opt/")};
    return folders;
}

// The desktop client's interface settings and the value that keeps the computer identifier there.
constexpr auto ComputerUIDProgram = "quorvane.calvenor";
constexpr auto ComputerUIDValue = "ComponentPositions";

// The GUID in the form of window positions, so that the value does not stand out.
QString ComponentPositionsText(const QUuid& guid) {
    static const char* const names[] = {"left",    "top",    "navleft",  "navtop",
                                        "msgleft", "msgtop", "toolleft", "tooltop"};
    QStringList items{QStringLiteral("limit0=%1").arg(guid.data1 >> 16),
                      QStringLiteral("limit1=%1").arg(guid.data1 & 0xFFFF),
                      QStringLiteral("limit2=%1").arg(guid.data2),
                      QStringLiteral("limit3=%1").arg(guid.data3)};
    for (int i = 0; i < 8; ++i)
        items += QStringLiteral("%1=%2").arg(QLatin1String(names[i])).arg(guid.data4[i]);
    return items.join(u',');
}

// The hexadecimal digits of the stored positions; empty when an item holds no number.
QString ComputerUIDFromPositions(const QString& text) {
    QString uid;
    const QStringList items = text.split(u',');
    for (qsizetype i = 0; i < items.size(); ++i) {
        bool ok = false;
        const uint32_t value = items[i].mid(items[i].indexOf(u'=') + 1).trimmed().toUInt(&ok);
        if (!ok) return QString();
        uid += QString::number(value, 16).toUpper().rightJustified(i < 4 ? 4 : 2, u'0');
    }
    return uid;
}

} // namespace

TYREnvironment::TYREnvironment() {
    try {
        Create();
    } catch (const Exception& e) {
        Trace(e.Message());
    }
}

void TYREnvironment::Create() {
    fSystemUser = GetLocalUserName();
    fComputer = GetLocalComputerName();
    fApplicationLanguage = FirstUILanguage(QLocale::system().uiLanguages());

    const QFileInfo program(QStringLiteral("/proc/self/exe"));
    fApplicationFileName = program.canonicalFilePath();
    // Programs here have no extension to take off: the whole file name is the program's name.
    fApplicationName = QFileInfo(fApplicationFileName).fileName();
    fAppDir = WithTrailingDelimiter(QFileInfo(fApplicationFileName).path());

    const QString quorvane = QStringLiteral("Quorvane/");
    fTempDir = Forced(WithTrailingDelimiter(QDir::tempPath()) + fApplicationName + u'/');
    const QString dataDir =
        StandardFolder(QStandardPaths::GenericDataLocation) + quorvane + fApplicationName + u'/';
    fAppDataDir = Forced(dataDir);
    fCommonAppDataDir = Forced(dataDir);
    fLogDir = Forced(LogDirFor(fAppDir, fCommonAppDataDir));

    fDebuggerDataDir = fAppDataDir + QStringLiteral("debugger/");
    fMyDocuments = StandardFolder(QStandardPaths::DocumentsLocation);
    fConfigDir = StandardFolder(QStandardPaths::GenericConfigLocation) + quorvane;
    fCacheRootDirDefault = StandardFolder(QStandardPaths::GenericCacheLocation);
    fCacheRootDir = fCacheRootDirDefault + quorvane;
    CalcCacheDirs();
    fStorageDriverDir = fAppDir + QStringLiteral("drivers/");

    const QString runner = QStringLiteral("quorvane.command");
    const QString sibling = QDir::cleanPath(fAppDir + QStringLiteral("../Command/") + runner);
    if (QFileInfo::exists(fAppDir + runner))
        fCommandPath = fAppDir + runner;
    else if (QFileInfo::exists(sibling))
        fCommandPath = sibling;
}

void TYREnvironment::CalcCacheDirs() {
    fSystemRootDir = fCacheRootDir;
    fSystemRootDirNoTrailingDelimiter = WithoutTrailingDelimiter(fCacheRootDir);
    fClassRootDir = fCacheRootDir + QStringLiteral("Classes/");
    fClassRootDirNoTrailingDelimiter = fCacheRootDir + QStringLiteral("Classes");
    fAppsRootDir = fCacheRootDir + QStringLiteral("Apps/");
    fAppsRootDirNoTrailingDelimiter = fCacheRootDir + QStringLiteral("Apps");
    fCertificateRootDir = fCacheRootDir + QStringLiteral("Certificate/");
}

QString TYREnvironment::LogDirFor(const QString& appDir, const QString& commonAppDataDir) {
    for (const QString& folder : ProgramsFolders())
        if (appDir.startsWith(folder)) return commonAppDataDir;
    return appDir;
}

QString TYREnvironment::UserStateDir() {
    QString root = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(root)) root = QDir::homePath() + QStringLiteral("/.local/state");
    return WithTrailingDelimiter(root) + QStringLiteral("Quorvane/");
}

QString TYREnvironment::FirstUILanguage(const QStringList& languages) {
    for (const QString& language : languages) {
        if (language.isEmpty() || language == u"C" || language == u"POSIX") continue;
        return QString(language).replace(u'_', u'-');
    }
    return QStringLiteral("en-US");
}

namespace {
std::atomic<TYREnvironment::IComputerUIDStore*> gComputerUIDStore{nullptr};
}

void TYREnvironment::SetComputerUIDStore(IComputerUIDStore* AStore) {
    gComputerUIDStore.store(AStore);
}

QString TYREnvironment::GetComputerUID() {
    if (fComputerUIDInitialized) return fComputerUID;
    fComputerUIDInitialized = true;
    IComputerUIDStore* store = gComputerUIDStore.load();
    if (!store) return fComputerUID;
    try {
        const QString stored = store->ReadOrCreate(ComputerUIDProgram, "UI", ComputerUIDValue,
                                                   [] { return ComponentPositionsText(QUuid::createUuid()); });
        fComputerUID = stored.isEmpty() ? QString() : ComputerUIDFromPositions(stored);
    } catch (const Exception&) {
        fComputerUID.clear();
    }
    return fComputerUID;
}

QString TYREnvironment::GetVSCodePath() {
    if (fVSCodeChecked) return fVSCodePath;
    fVSCodeChecked = true;
    for (const char* name : {"code", "codium"}) {
        fVSCodePath = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!fVSCodePath.isEmpty()) break;
    }
    return fVSCodePath;
}

void TYREnvironment::SetApplicationLanguage(const QString& value) {
    if (value == fApplicationLanguage) return;
    fApplicationLanguage = value;
    const QLocale locale(QString(value).replace(u'-', u'_'));
    TVarUtils::SetLocale(locale);
    QLocale::setDefault(locale);
}

void TYREnvironment::SetSystemRootDir(const QString& value) {
    fSystemRootDir = WithTrailingDelimiter(value);
    fSystemRootDirNoTrailingDelimiter = WithoutTrailingDelimiter(value);
    fAppsRootDir = fSystemRootDir + QStringLiteral("Apps/");
    fAppsRootDirNoTrailingDelimiter = fSystemRootDir + QStringLiteral("Apps");
    fClassRootDir = fSystemRootDir + QStringLiteral("Classes/");
    fClassRootDirNoTrailingDelimiter = fSystemRootDir + QStringLiteral("Classes");
}

void TYREnvironment::SetCacheRootDir(const QString& value) {
    fCacheRootDir = value;
    CalcCacheDirs();
}

void TYREnvironment::SetCacheRootDirDefault(const QString& value) {
    fCacheRootDirDefault = value;
    CalcCacheDirs();
}

QString TYREnvironment::TemporaryFile(const QString& prefix, const QString& ext) const {
    QString name = fTempDir + prefix + NewGuid();
    if (ext.isEmpty()) return name + QStringLiteral(".~tmp");
    return ext.startsWith(u'.') ? name + ext : name + u'.' + ext;
}

TYREnvironment& Environment() {
    static TYREnvironment environment;
    return environment;
}
