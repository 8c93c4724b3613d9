// What lies around the data: the web files of apps for the web front end, and the facts about
// the server and the system that a client reads once per login.
#include "server/session/Server.Session.h"

#include "Common/Common.Data.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"
#include "Common/Common.ZipProtected.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

namespace {

const QString SServerVersion = QStringLiteral("1.3.18");

QString TrimmedText(IData* AData, int32_t ARow, const QString& AColumn) {
    const TVariant value = AData->GetValueByName(ARow, AColumn);
    return value.IsNull() || value.IsEmpty() ? QString() : V2Str(value).trimmed();
}

// Puts the folder in place of the target, atomically: a reader finds the old bundle or the new
// one, never half of one. What stood there before is removed.
void ReplaceFolder(const QString& AFolder, const QString& ATarget) {
    const QByteArray from = QFile::encodeName(AFolder);
    const QByteArray to = QFile::encodeName(ATarget);
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST &&
        renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        QDir(AFolder).removeRecursively();
        return;
    }
    const int error = errno;
    QDir(AFolder).removeRecursively();
    throw EFCreateError(Format("Cannot create folder \"%s\". %s", ATarget, qt_error_string(error)));
}

// The bundle's entries into the version's cache folder; an entry that would lead out of it is left
// out. The entries are written into a folder of their own first, which then takes the place of
// the version's folder.
void ExtractBundle(const QString& ABundle, const QString& ACacheRoot, const QString& AVersionFolder) {
    TZipFile zip;
    zip.Open(ABundle, TZipMode::zmRead);
    const QString staging = ACacheRoot + u'.' + QUuid::createUuid().toString(QUuid::Id128) + u'/';
    if (!QDir().mkpath(staging)) throw EFCreateError(Format("Cannot create folder \"%s\"", staging));
    {
        TScopeGuard removeStaging([&] { QDir(staging).removeRecursively(); });
        for (const QString& name : zip.FileNames()) {
            try {
                zip.Extract(name, staging);
            } catch (const EPathOutsideRoot&) { // NOLINT(bugprone-empty-catch): such an entry is not written
            }
        }
        removeStaging.Dismiss();
    }
    ReplaceFolder(staging, AVersionFolder);
}

} // namespace

TRef<INamedProperties> TServerSession::ServerInfo() {
    IyrServerConfiguration* configuration = fServer ? fServer->GetConfiguration() : nullptr;
    const TRef<TNamedProperties> info = MakeRef<TNamedProperties>();
    const auto add = [&](const char* AName, const TVariant& AValue) {
        info->Add(QLatin1String(AName), AValue, QString());
    };
    add("systemId", TVariant(fServer ? fServer->GetSystemId() : QString()));
    add("systemName", TVariant(fServer ? fServer->GetSystemName() : QString()));
    add("SystemVersion", TVariant(fServer ? fServer->GetSystemVersion() : QString()));
    // The cipher key of the system's files is for users who logged in by name.
    add("EncryptionKey",
        TVariant(fServer && !IsAnonymous() ? QString::fromLatin1(fServer->GetSystemEncryptionKey().toBase64())
                                           : QString()));
    add("serverVersion", TVariant(SServerVersion));
    add("serverHost", TVariant(Environment().fComputer));
    add("serverTime", TVariant::FromDate(SessionNowUTC()));
    add("serverHasCommand", TVariant(!Environment().fCommandPath.isEmpty()));
    add("aiDriver", TVariant(configuration ? configuration->AIDriver() : QString()));
    // The provider's key stays on the server: the AI requests go through it.
    add("aiApiKey", TVariant(QString()));
    // The web front end's ports (0 where it has none), so a client opens the address the server serves.
    add("httpPort", TVariant(int32_t(configuration ? configuration->HttpPort() : 0)));
    add("httpsPort", TVariant(int32_t(configuration ? configuration->HttpsPort() : 0)));
    return TRef<INamedProperties>(info.get());
}

int16_t TServerSession::WebRetrieve(ITransaction* ATransaction, const QString& AAppName,
                                    const QString& AFilePath, bool ACheckAccess, QString& AAppID,
                                    QString& AFileName) {
    AAppID.clear();
    AFileName.clear();
    const TRef<IStorage> system = fServer ? fServer->GetSystemStorage() : nullptr;
    if (!system) NotBuilt("WebRetrieve");
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    TRef<IQuery> apps = transaction->Query({system}, QStringLiteral("SYS$APP"), QString(), false);
    apps->Join(QStringLiteral("SYS$DATA"), QString(), QStringLiteral("inner join"))
        ->On(QStringLiteral("SYS$APP.ID"), QStringLiteral("SYS$DATA.ID"));
    const TRef<IData> app =
        IDataArrayHelper::First(apps->Where(QStringLiteral("SYS$APP.NAME"), coEqual, AAppName)
                                    ->Select({QStringLiteral("SYS$DATA.ID"), QStringLiteral("SYS$DATA.WVER"),
                                              QStringLiteral("SYS$DATA.VER")}));
    if (!app || app->GetRecordsCount() == 0) return 0;
    AAppID = TrimmedText(app.get(), 0, QStringLiteral("ID"));
    // A checked-out app is served from its working version.
    QString version = TrimmedText(app.get(), 0, QStringLiteral("WVER"));
    if (version.isEmpty()) version = TrimmedText(app.get(), 0, QStringLiteral("VER"));
    if (ACheckAccess) CheckAccessRight(transaction.get(), QString::fromUtf16(SAppClassID), AAppID);
    int16_t result = 1;
    if (version.isEmpty()) return result;
    const TRef<IData> files = IDataArrayHelper::First(
        transaction->Query({system}, QStringLiteral("SYS$DATA$F"), QString(), false)
            ->Where(QStringLiteral("VER"), coEqual, version)
            ->And()
            ->OpenBracket(QStringLiteral("NAME"), coEqual, AFilePath)
            ->Or(QStringLiteral("NAME"), coEqual, QString())
            ->Or(QStringLiteral("NAME"), coIsNull, TVariant())
            ->CloseBracket()
            ->Select({QStringLiteral("NAME"), QStringLiteral("ARCHID"), QStringLiteral("FLAG")}));
    if (!files || files->GetRecordsCount() == 0) return result;
    const TRef<IDataClasses> classes = fServer->GetDataClasses();
    const TRef<IDataClass> appClass = classes ? classes->GetByID(QString::fromUtf16(SAppClassID)) : nullptr;
    if (!appClass)
        throw EServerError(QStringLiteral("TServerSession"), QStringLiteral("ServerSession.WebRetrieve"), 0,
                           esCritical, QStringLiteral("The data class SYS$APP is not loaded"));
    const QString cacheRoot = Environment().fTempDir + QStringLiteral("webcache/");
    const TRef<IDocumentService> documents = fServiceCreator->DocumentService();
    for (int32_t row = 0; row < files->GetRecordsCount(); ++row) {
        QString fileName;
        QString extension;
        TDocumentFileFlags flags;
        documents->FileRetrieve(transaction.get(), appClass.get(), appClass->GetPrimaryStorage().get(),
                                TrimmedText(files.get(), row, QStringLiteral("ARCHID")), fileName, false,
                                extension, false, flags);
        if (V2Int(files->GetValueByName(row, QStringLiteral("FLAG")), 0) &
            int(TDocumentFileFlagBit::ffCompressed)) {
            QDir().mkpath(cacheRoot);
            const QString versionFolder = TPathHelper::ResolveUnderRoot(cacheRoot, version);
            ExtractBundle(fileName, cacheRoot, versionFolder);
            // A path that would lead out of the version's folder names no file of it.
            try {
                fileName = TPathHelper::ResolveUnderRoot(versionFolder, AFilePath);
            } catch (const EPathOutsideRoot&) {
                fileName.clear();
            }
        }
        if (fileName.isEmpty()) continue;
        AFileName = fileName;
        result = 2;
    }
    return result;
}
