// The installation of a package folder on a running server through a logged-in model session.
#include "runner/Install.Package.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Package.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString SNothingInstalled = QStringLiteral("; nothing was installed.");

QString Child(const QString& AFolder, const QString& AKind, const QString& AName) {
    return QDir(AFolder).filePath(AKind + u'/' + AName);
}

TDataClass* ClassOf(IDataClass* AClass) {
    return AClass ? dynamic_cast<TDataClass*>(AClass->_obj()) : nullptr;
}

// The server's apps of that name, read past the access lists (as the package's own look-up does).
TRef<TApplications> ServerApps(TSession& ASession, const QString& AName) {
    TRef<TApplications> apps(new TApplications(&ASession));
    apps->Condition()->Where(QStringLiteral("SYS$APP.NAME"), coEqual, TVariant(AName));
    apps->SetDisableSecurity(true);
    apps->Open();
    return apps;
}

TApplication* FirstApp(TApplications& AApps) {
    return AApps.Count() > 0 ? dynamic_cast<TApplication*>(AApps.Get(0)) : nullptr;
}

// ----- the package folder's own tree, checked before any of it is read -----

struct TTreeCheck {
    QDir Root;
    int64_t MaxFileSize = 0;
    int32_t Entries = 0;
};

// Every entry must be a folder or a regular file of the tree itself: a link could bring any file
// that the installing user may read onto the server, and a folder link to itself nests without end.
QString TreeRefusal(TTreeCheck& ACheck, const QString& AFolder, int32_t ADepth) {
    const QFileInfoList entries = QDir(AFolder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = ACheck.Root.relativeFilePath(entry.filePath());
        if (++ACheck.Entries > SPackageMaxEntries)
            return QStringLiteral("The package holds more than %1 files and folders")
                       .arg(SPackageMaxEntries) +
                   SNothingInstalled;
        if (entry.isSymLink())
            return QStringLiteral("The package's file %1 is a symbolic link").arg(name) + SNothingInstalled;
        if (entry.isDir()) {
            if (ADepth >= SPackageMaxDepth)
                return QStringLiteral("The package's folder %1 lies deeper than %2 levels")
                           .arg(name)
                           .arg(SPackageMaxDepth) +
                       SNothingInstalled;
            if (QString refusal = TreeRefusal(ACheck, entry.filePath(), ADepth + 1); !refusal.isEmpty())
                return refusal;
        } else if (!entry.isFile()) {
            return QStringLiteral("The package's file %1 is not a regular file").arg(name) +
                   SNothingInstalled;
        } else if (entry.size() > ACheck.MaxFileSize) {
            return QStringLiteral("The package's file %1 is larger than the limit of %2 bytes (-maxfilesize)")
                       .arg(name)
                       .arg(ACheck.MaxFileSize) +
                   SNothingInstalled;
        }
    }
    return {};
}

// The checks that stop an installation before anything is written.
QString Refusal(TSession& ASession, TPackage& APackage, bool AUpdate) {
    if (APackage.GetName().isEmpty())
        return QStringLiteral("The folder holds no package (no \"package.json\" with a name).");
    if (APackage.ClassCount() == 0 && APackage.AppCount() == 0)
        return QStringLiteral("The package has no classes and no apps.");
    const QString update = QStringLiteral(" To update what the package changes, install it with -update.");
    for (int32_t i = 0; i < APackage.ClassCount(); ++i) {
        TPackageClass* entry = APackage.ClassAt(i);
        if (!entry->GetDataClass())
            return QStringLiteral("The package's class %1 has no definition (\"classes/%1/class.xml\").")
                .arg(entry->Name());
        TDataClass* existing = ASession.GetDataClasses()->ClassByName(entry->Name());
        if (!AUpdate && existing)
            return QStringLiteral("The class %1 exists on the server already").arg(entry->Name()) +
                   SNothingInstalled + update;
        // A field the server's class has already keeps its name through an update.
        const QStringList reserved = ReservedSQLNameMessages(*entry->GetDataClass()->GetFields(),
                                                             existing ? existing->GetFields() : nullptr);
        if (!reserved.isEmpty())
            return QStringLiteral("The package's class %1 is refused: %2").arg(entry->Name(), reserved.join(u' ')) +
                   SNothingInstalled;
    }
    for (int32_t i = 0; i < APackage.AppCount(); ++i) {
        TPackageApp* entry = APackage.AppAt(i);
        if (!entry->GetApp())
            return QStringLiteral(
                       "The package's app %1 has no record (\"apps/%1.json\" and the folder \"apps/%1\").")
                .arg(entry->Name());
        const TRef<TApplications> apps = ServerApps(ASession, entry->Name());
        const TApplication* existing = FirstApp(*apps);
        if (!existing) continue;
        if (!AUpdate)
            return QStringLiteral("The app %1 exists on the server already").arg(entry->Name()) +
                   SNothingInstalled + update;
        // An update replaces the files of the same app; an app of that name with another ID is
        // another app.
        const QString own = dynamic_cast<TApplication*>(entry->GetApp()->_obj())->GetIDText().trimmed();
        const QString theirs = existing->GetIDText().trimmed();
        if (own.compare(theirs, Qt::CaseInsensitive) != 0)
            return QStringLiteral("The app %1 exists on the server with the ID %2, not the package's %3")
                       .arg(entry->Name(), theirs, own) +
                   SNothingInstalled;
    }
    return {};
}

// ----- what a failure takes back -----

// The steps that take back what the installation wrote, run last first. Each runs on its own: one
// that fails is remembered and the others still run.
class TUndo {
public:
    void Add(std::function<void()> AStep) { fSteps.push_back(std::move(AStep)); }
    QStringList Run() {
        QStringList failed;
        for (auto step = fSteps.rbegin(); step != fSteps.rend(); ++step) {
            try {
                (*step)();
            } catch (const std::exception& e) {
                failed << QString::fromUtf8(e.what());
            }
        }
        fSteps.clear();
        return failed;
    }

private:
    std::vector<std::function<void()>> fSteps;
};

// ----- classes -----

struct TClassText {
    QString Definition, Script, Layout;
};

TClassText TextOf(TDataClass& AClass) {
    // The definition first: reading it brings the class's script and layout into its cache.
    const QString definition = AClass.ExportMetadata()->ToString();
    return {definition, AClass.GetScript(), AClass.GetAttributesLayoutCode()};
}

// The fields whose columns the new definition changes: new ones, and those of another kind, type,
// size, scale or obligation than the server's field of the same name.
TStringDynArray ChangedFields(TClassFields& AOld, TClassFields& ANew) {
    TStringDynArray changed;
    for (TClassField* field : ANew) {
        if (field->IsCalculated() || field->IsLookupChild()) continue;
        const TClassField* old = AOld.ByName(field->GetName());
        if (!old || old->GetKind() != field->GetKind() || old->GetTypeName() != field->GetTypeName() ||
            old->GetSize() != field->GetSize() || old->GetScale() != field->GetScale() ||
            old->IsMust() != field->IsMust())
            changed.push_back(field->GetName());
    }
    return changed;
}

void SaveClass(TDataClass& AClass, TDataClassPersistence& AMetadata, const TClassText& AText) {
    if (!AClass.IsEditing()) AClass.Edit();
    AClass.ImportMetadata(&AMetadata);
    AClass.SetScript(AText.Script);
    AClass.SetAttributesLayoutCode(AText.Layout);
    AClass.Save();
}

void AddClass(TSession& ASession, TPackageClass& AEntry, IStorage* AStorage, const QString& AFolder,
              TUndo& AUndo, QStringList& ALines) {
    const QString name = AEntry.Name();
    TDataClass* cls = ClassOf(AEntry.GetDataClass().get());
    cls->Save();
    AUndo.Add([cls] { cls->Delete(); });
    TStringDynArray messages;
    ASession.DataClassStorageAttach(cls, AStorage, true, true, &messages);
    AUndo.Add([&ASession, cls, AStorage] {
        TStringDynArray detached;
        ASession.DataClassStorageDetach(cls, AStorage, true, &detached);
    });
    // The records could not go in while the class had no table: they go now.
    AEntry.LoadData(Child(AFolder, QStringLiteral("classes"), name));
    const int32_t records = AEntry.GetData() ? AEntry.GetData()->Count() : 0;
    ALines << QStringLiteral("class %1: saved, attached to %2%3")
                  .arg(name, AStorage->GetName(),
                       records ? QStringLiteral(", %1 records").arg(records) : QString());
}

// The alteration went through when the storage can serve the class and no changed field is
// reported missing or different.
QString AlterRefusal(ISchemaVerifies* AVerifies, const TStringDynArray& AFields,
                     const TStringDynArray& AMessages) {
    QStringList reasons(AMessages.begin(), AMessages.end());
    bool refused = !AVerifies || !AVerifies->IsOperational();
    if (AVerifies)
        for (int32_t i = 0; i < AVerifies->Count(); ++i) {
            const TRef<ISchemaVerify> entry = AVerifies->ByIndex(i);
            const TSchemaVerifyError kind = entry->Kind();
            if (kind == mdvRedundantField || kind == mdvRedundantIndex || kind == mdvRedundantConstraint)
                continue;
            for (const QString& field : AFields)
                if (entry->Name().compare(field, Qt::CaseInsensitive) == 0) refused = true;
        }
    if (!refused) return {};
    reasons.removeDuplicates();
    reasons.removeAll(QString());
    return reasons.isEmpty() ? QStringLiteral("the storage cannot alter its table") : reasons.join(u' ');
}

// A class the server has: kept when nothing of it changed; otherwise saved with the package's
// definition, script and layout and its tables altered for the changed fields. Columns of fields
// that the package no longer has stay, with their values.
void UpdateClass(TSession& ASession, TPackageClass& AEntry, TDataClass& AExisting, TUndo& AUndo,
                 QStringList& ALines) {
    const QString name = AEntry.Name();
    TDataClass* incoming = ClassOf(AEntry.GetDataClass().get());
    const TClassText before = TextOf(AExisting);
    const TClassText after = TextOf(*incoming);
    if (before.Definition == after.Definition && before.Script == after.Script &&
        before.Layout == after.Layout) {
        ALines << QStringLiteral("class %1: unchanged, kept").arg(name);
        return;
    }
    if (AExisting.GetBaseClassName().compare(incoming->GetBaseClassName(), Qt::CaseInsensitive) != 0 ||
        AExisting.IsDocumentClass() != incoming->IsDocumentClass())
        throw Exception(
            QStringLiteral("its base class or its kind changes, which no alteration of its tables can "
                           "apply"));
    const TStringDynArray changed = ChangedFields(*AExisting.GetFields(), *incoming->GetFields());
    TStringDynArray existed;
    for (const QString& field : changed)
        if (AExisting.GetFields()->ByName(field)) existed.push_back(field);
    const std::shared_ptr<TDataClassPersistence> earlier = AExisting.ExportMetadata();
    const TRef<IStorages> storages = AExisting.GetWorkingStorages();
    TDataClass* existing = &AExisting;
    // The new columns go while the new definition still names them; then the earlier definition
    // comes back, and the changed columns follow it.
    const auto altered = std::make_shared<std::vector<TRef<IStorage>>>();
    AUndo.Add([&ASession, existing, earlier, before, changed, existed, altered] {
        TStringDynArray added;
        for (const QString& field : changed)
            if (std::find(existed.begin(), existed.end(), field) == existed.end()) added.push_back(field);
        TStringDynArray messages;
        for (const TRef<IStorage>& storage : *altered)
            if (!added.empty()) ASession.DataClassSchemaDrop(existing, storage.get(), added, {}, &messages);
        SaveClass(*existing, *earlier, before);
        for (const TRef<IStorage>& storage : *altered)
            if (!existed.empty())
                ASession.DataClassSchemaAlter(existing, storage.get(), existed, {}, &messages);
    });
    SaveClass(AExisting, *incoming->ExportMetadata(), after);
    for (int32_t i = 0; !changed.empty() && i < storages->Count(); ++i) {
        const TRef<IStorage> storage = storages->Get(i);
        TStringDynArray messages;
        altered->push_back(storage);
        const TRef<ISchemaVerifies> verifies =
            ASession.DataClassSchemaAlter(existing, storage.get(), changed, {}, &messages);
        if (const QString refusal = AlterRefusal(verifies.get(), changed, messages); !refusal.isEmpty())
            throw Exception(QStringLiteral("its table in storage %1 cannot take the new definition: %2")
                                .arg(storage->GetName(), refusal));
    }
    ALines << (changed.empty()
                   ? QStringLiteral("class %1: changed, saved").arg(name)
                   : QStringLiteral("class %1: changed, saved, fields %2 altered")
                         .arg(name, QStringList(changed.begin(), changed.end()).join(QStringLiteral(", "))));
}

// ----- apps -----

QByteArray Bytes(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The server's file, fetched, and the package's are files with the same bytes (the whole folder
// of a module app never counts as the same).
bool SameContent(TDocumentFile& AServer, TDocumentFile& APackage) {
    AServer.Retrieve();
    return QFileInfo(AServer.Path()).isFile() && QFileInfo(APackage.Path()).isFile() &&
           Bytes(AServer.Path()) == Bytes(APackage.Path());
}

// The server's file list takes the package's: a file of the same name whose bytes differ gets the
// package's content, a new one is added, one the package no longer has goes; folders the same way,
// recursively.
void ReplaceFiles(TDocumentFiles& AFiles, TDocumentFiles& APackage) {
    if (!AFiles.IsOpened()) AFiles.Open();
    for (int32_t i = AFiles.Count() - 1; i >= 0; --i) {
        TDocumentFile* file = AFiles.Get(i);
        const TDocumentFile* wanted = APackage.GetByShortName(file->GetShortName(), false);
        if (!wanted || wanted->GetIsFolder() != file->GetIsFolder()) file->Delete();
    }
    for (int32_t i = 0; i < APackage.Count(); ++i) {
        TDocumentFile* source = APackage.Get(i);
        TDocumentFile* target = AFiles.GetByShortName(source->GetShortName(), false);
        if (source->GetIsFolder()) {
            if (!target) {
                target = AFiles.Add(source->GetShortName(), QString());
                target->SetIsFolder(true);
            }
            ReplaceFiles(*target->Files(), *source->Files());
        } else if (target) {
            if (!SameContent(*target, *source)) target->ReplaceFile(source->Path());
        } else {
            AFiles.Add(source->GetShortName(), source->Path());
        }
    }
}

// The server's file list holds the package's files and folders and no others, each file with the
// same bytes.
bool SameFiles(TDocumentFiles& AFiles, TDocumentFiles& APackage) {
    if (!AFiles.IsOpened()) AFiles.Open();
    if (AFiles.Count() != APackage.Count()) return false;
    for (int32_t i = 0; i < APackage.Count(); ++i) {
        TDocumentFile* source = APackage.Get(i);
        TDocumentFile* target = AFiles.GetByShortName(source->GetShortName(), false);
        if (!target || target->GetIsFolder() != source->GetIsFolder()) return false;
        if (source->GetIsFolder()) {
            if (!SameFiles(*target->Files(), *source->Files())) return false;
            continue;
        }
        if (!SameContent(*target, *source)) return false;
    }
    return true;
}

void InstallApps(TSession& ASession, TPackage& APackage, QStringList& ALines) {
    if (APackage.AppCount() == 0) return;
    // The app records and their files go in one transaction: a rollback also takes back the files
    // that the server archived for it.
    const TRef<ITransaction> transaction = ASession.AcquireTransaction();
    transaction->Start();
    TScopeGuard rollback([&] { transaction->Rollback(); });
    for (int32_t i = 0; i < APackage.AppCount(); ++i) {
        TPackageApp* entry = APackage.AppAt(i);
        auto* app = dynamic_cast<TApplication*>(entry->GetApp()->_obj());
        const TRef<TApplications> apps = ServerApps(ASession, entry->Name());
        TApplication* existing = FirstApp(*apps);
        if (!existing) {
            app->SetTransaction(transaction.get());
            app->Save();
            ALines << QStringLiteral("app %1: saved with %2 files")
                          .arg(entry->Name())
                          .arg(app->Files()->Count());
            continue;
        }
        existing->SetTransaction(transaction.get());
        if (SameFiles(*existing->Files(), *app->Files())) {
            ALines << QStringLiteral("app %1: unchanged, kept").arg(entry->Name());
            continue;
        }
        existing->CheckOut();
        ReplaceFiles(*existing->Files(), *app->Files());
        existing->CheckIn(-1, -1, QString());
        // A replaced file puts the record into edit: the check-in goes with its save.
        if (existing->IsEditing()) existing->Save();
        ALines << QStringLiteral("app %1: files replaced as version %2.%3")
                      .arg(entry->Name())
                      .arg(existing->VersionMajor())
                      .arg(existing->VersionMinor());
    }
    transaction->Commit();
    rollback.Dismiss();
}

void InstallAll(TSession& ASession, TPackage& APackage, const QString& AFolder, IStorage* AStorage,
                TUndo& AUndo, QString& AStep, QStringList& ALines) {
    for (int32_t i = 0; i < APackage.ClassCount(); ++i) {
        TPackageClass* entry = APackage.ClassAt(i);
        AStep = QStringLiteral("class ") + entry->Name();
        if (TDataClass* existing = ASession.GetDataClasses()->ClassByName(entry->Name()))
            UpdateClass(ASession, *entry, *existing, AUndo, ALines);
        else
            AddClass(ASession, *entry, AStorage, AFolder, AUndo, ALines);
    }
    AStep = QStringLiteral("the apps");
    InstallApps(ASession, APackage, ALines);
}

} // namespace

TInstallResult InstallPackage(TSession& ASession, const QString& AFolder, const TInstallOptions& AOptions) {
    TInstallResult result;
    const QString folder = QFileInfo(AFolder).absoluteFilePath();
    if (!QFileInfo(folder).isDir()) {
        result.Error = QStringLiteral("The package folder %1 does not exist.").arg(folder);
        return result;
    }
    TTreeCheck tree{QDir(folder), AOptions.MaxFileSize};
    result.Error = TreeRefusal(tree, folder, 0);
    if (!result.Error.isEmpty()) return result;
    const TRef<IPackage> loaded = ASession.NewPackage();
    auto* package = dynamic_cast<TPackage*>(loaded->_obj());
    QString step = QStringLiteral("loading the package");
    TUndo undo;
    QStringList stayed;
    try {
        package->Load(folder, PackageModes::Install);
        result.Error = Refusal(ASession, *package, AOptions.Update);
        if (!result.Error.isEmpty()) return result;
        const TRef<IStorage> storage = ASession.GetStorages()->GetByName(AOptions.Storage);
        if (!storage && package->ClassCount() > 0) {
            result.Error = QStringLiteral("The server has no storage %1.").arg(AOptions.Storage);
            return result;
        }
        TScopeGuard takeBack([&] { stayed = undo.Run(); });
        InstallAll(ASession, *package, folder, storage.get(), undo, step, result.Lines);
        takeBack.Dismiss();
    } catch (const std::exception& e) {
        result.Lines.clear();
        result.Error =
            QStringLiteral("The installation stopped at %1: %2").arg(step, QString::fromUtf8(e.what()));
        result.Error += stayed.isEmpty() ? SNothingInstalled
                                         : QStringLiteral("; taking back what it wrote failed: ") +
                                               stayed.join(QStringLiteral("; "));
    }
    return result;
}
