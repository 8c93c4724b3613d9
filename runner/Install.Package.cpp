#include "Install.Package.h"

#include "Client.Applications.h"
#include "Client.DataClass.h"
#include "Client.DataRecords.h"
#include "Client.Package.h"
#include "Client.Session.h"
#include "Client.Storages.h"

#include "Common.Query.Schema.h"
#include "Common.Utils.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Child(const QString& AFolder, const QString& AKind, const QString& AName) {
    return QDir(AFolder).filePath(AKind + u'/' + AName);
}

// True when the server lists an app of that name (read past the access lists, as the package's own
// look-up does).
bool AppExists(TSession& ASession, const QString& AName) {
    const TRef<TApplications> apps(new TApplications(&ASession));
    apps->Condition()->Where(QStringLiteral("SYS$APP.NAME"), coEqual, TVariant(AName));
    apps->SetDisableSecurity(true);
    apps->Open();
    return apps->Count() > 0;
}

// The checks that stop an installation before anything is written.
QString Refusal(TSession& ASession, TPackage& APackage) {
    if (APackage.GetName().isEmpty()) return QStringLiteral("The folder holds no package (no \"package.json\" with a name).");
    if (APackage.ClassCount() == 0 && APackage.AppCount() == 0) return QStringLiteral("The package has no classes and no apps.");
    for (int32_t i = 0; i < APackage.ClassCount(); ++i) {
        TPackageClass* entry = APackage.ClassAt(i);
        if (!entry->GetDataClass())
            return QStringLiteral("The package's class %1 has no definition (\"classes/%1/class.xml\").").arg(entry->Name());
        if (ASession.GetDataClasses()->ClassByName(entry->Name()))
            return QStringLiteral("The class %1 exists on the server already; nothing was installed.").arg(entry->Name());
    }
    for (int32_t i = 0; i < APackage.AppCount(); ++i) {
        TPackageApp* entry = APackage.AppAt(i);
        if (!entry->GetApp())
            return QStringLiteral("The package's app %1 has no record (\"apps/%1.json\" and the folder \"apps/%1\").")
                .arg(entry->Name());
        if (AppExists(ASession, entry->Name()))
            return QStringLiteral("The app %1 exists on the server already; nothing was installed.").arg(entry->Name());
    }
    return {};
}

} // namespace

TInstallResult InstallPackage(TSession& ASession, const QString& AFolder, const QString& AStorage) {
    TInstallResult result;
    const QString folder = QFileInfo(AFolder).absoluteFilePath();
    if (!QFileInfo(folder).isDir()) {
        result.Error = QStringLiteral("The package folder %1 does not exist.").arg(folder);
        return result;
    }
    const TRef<IPackage> loaded = ASession.NewPackage();
    auto* package = dynamic_cast<TPackage*>(loaded->_obj());
    QString step = QStringLiteral("loading the package");
    try {
        package->Load(folder, PackageModes::Install);
        result.Error = Refusal(ASession, *package);
        if (!result.Error.isEmpty()) return result;
        const TRef<IStorage> storage = ASession.GetStorages()->GetByName(AStorage);
        if (!storage && package->ClassCount() > 0) {
            result.Error = QStringLiteral("The server has no storage %1.").arg(AStorage);
            return result;
        }
        for (int32_t i = 0; i < package->ClassCount(); ++i) {
            TPackageClass* entry = package->ClassAt(i);
            const QString name = entry->Name();
            step = QStringLiteral("class ") + name;
            auto* cls = dynamic_cast<TDataClass*>(entry->GetDataClass()->_obj());
            cls->Save();
            TStringDynArray messages;
            ASession.DataClassStorageAttach(cls, storage.get(), true, true, &messages);
            // The records could not go in while the class had no table: they go now.
            entry->LoadData(Child(folder, QStringLiteral("classes"), name));
            const int32_t records = entry->GetData() ? entry->GetData()->Count() : 0;
            result.Lines << QStringLiteral("class %1: saved, attached to %2%3")
                                .arg(name, AStorage,
                                     records ? QStringLiteral(", %1 records").arg(records) : QString());
        }
        for (int32_t i = 0; i < package->AppCount(); ++i) {
            TPackageApp* entry = package->AppAt(i);
            const QString name = entry->Name();
            step = QStringLiteral("app ") + name;
            auto* app = dynamic_cast<TApplication*>(entry->GetApp()->_obj());
            app->Save();
            result.Lines << QStringLiteral("app %1: saved with %2 files").arg(name).arg(app->Files()->Count());
        }
    } catch (const std::exception& e) {
        result.Error = QStringLiteral("The installation stopped at %1: %2").arg(step, QString::fromUtf8(e.what()));
    }
    return result;
}
