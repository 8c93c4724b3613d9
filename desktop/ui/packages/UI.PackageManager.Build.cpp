// Building a package: classes added with the classes they depend on, apps with their base and
// parent apps, entries and records removed, and the save into the package app record, whose
// document files are made to match the package folder written into the record's cache folder.
#include "desktop/ui/packages/UI.PackageManager.h"

#include "desktop/ui/framework/UI.AppsView.h"
#include "desktop/ui/framework/UI.ClassesDlg.h"
#include "desktop/ui/framework/UI.ClassesView.h"
#include "desktop/ui/framework/UI.InputQuery.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.Utils.h"
#include "desktop/ui/records/UI.QueryEditorDlg.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/script/Client.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Settings.h"
#include "Common/Common.SharedFolder.h"
#include "Common/Common.Utils.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTreeView>

#include <algorithm>

void TPackageManager::SyncFiles(TDocumentFiles* AFiles, const QString& AFolder) {
    AFiles->Open();
    const QDir dir(AFolder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (int32_t i = AFiles->Count() - 1; i >= 0; --i)
        if (!QFileInfo::exists(dir.filePath(AFiles->Get(i)->GetShortName()))) AFiles->Delete(i);
    for (const QFileInfo& entry : entries) {
        if (TSharedFolderLock::IsLockFile(entry.fileName())) continue;
        TDocumentFile* file = AFiles->GetByShortName(entry.fileName(), false);
        if (entry.isDir()) {
            if (!file) {
                file = AFiles->Add(entry.fileName(), QString());
                file->SetIsFolder(true);
            }
            SyncFiles(file->Files(), entry.filePath());
        } else if (!file) {
            AFiles->Add(entry.fileName(), entry.filePath());
        } else if (file->IsLocalNewer()) {
            file->ReplaceFile(entry.filePath());
        }
    }
}

bool TPackageManager::Save() {
    auto* app = dynamic_cast<TApplication*>(TRecord::FromVariant(fSource));
    // A package made in a folder of its own is written there.
    if (!app && fMode == PackageModes::Create && fPackage && !fFolder.isEmpty()) {
        if (!AskMissingDependencies()) return false;
        const TWaitCursor wait;
        fPackage->Save(fFolder);
        fIsModified = false;
        AddMessage(QStringLiteral("info"), SavedText(fFolder));
        return true;
    }
    if (!app || fMode != PackageModes::Create || !fPackage) {
        fIsModified = false;
        return true;
    }
    if ((app->GetFlags() & 8) == 0) {
        const TPackageInfo info = TPackage::ReadPackageInfo(app->CacheDir());
        if (!info.SystemId.isEmpty() && fClient && info.SystemId.compare(fClient->GetSystemId(), Qt::CaseInsensitive) != 0 &&
            ShowMessage(QStringLiteral("The package ") + info.Name + QStringLiteral(" does not originate from this system.\r\n") +
                            QStringLiteral("If you open it in `Package Creation` mode, it will overwrite package apps and "
                                           "document classes with the ones existing on your system.\r\n\r\n") +
                            QStringLiteral("Are you sure you want to continue?"),
                        {QStringLiteral("&Yes"), QStringLiteral("&No")}, IDI_WARNING, 0, QString()) != 0)
            return false;
    }
    if (!AskMissingDependencies()) return false;
    const TWaitCursor wait;
    if (app->IsNew()) app->EnsureUniqueID();
    if (!app->IsNew() && !app->IsCheckedOut()) app->CheckOut();
    fPackage->Save(app->CacheDir());
    SyncFiles(app->Files(), app->CacheDir());
    app->Save();
    if (app->IsCheckedOutByMe()) app->CheckIn(-1, -1, QString());
    fIsModified = false;
    AddMessage(QStringLiteral("info"), SavedText(app->CacheDir()));
    return true;
}

QString TPackageManager::SavedText(const QString& AFolder) const {
    QStringList classes, apps;
    for (int32_t i = 0; i < fPackage->ClassCount(); ++i)
        if (const TRef<IDataClass> cls = fPackage->Class(i)->GetDataClass()) classes << cls->GetName();
    for (int32_t i = 0; i < fPackage->AppCount(); ++i)
        if (const TRef<IApplication> app = fPackage->App(i)->GetApp()) apps << app->GetName();
    const auto list = [](const QStringList& ANames) { return ANames.isEmpty() ? QStringLiteral("none") : ANames.join(QStringLiteral(", ")); };
    return QStringLiteral("Saved the package %1 into %2: package.json, the classes %3 and the apps %4.")
        .arg(fPackage->GetName(), QDir::toNativeSeparators(AFolder), list(classes), list(apps));
}

namespace {

// An app that came with the server installation and was never changed.
bool IsUnchangedSystemApp(TApplication* AApp) {
    return AApp && AApp->VersionID().startsWith(QStringLiteral("00000000000000000000000000"));
}

TApplication* AppRecord(IApplication* AApp) {
    return AApp ? dynamic_cast<TApplication*>(AApp->_obj()) : nullptr;
}

} // namespace

IDataClass* TPackageManager::ClassNamed(const QString& AName) const {
    if (!fClient || !fClient->Session() || AName.isEmpty()) return nullptr;
    TSession* session = fClient->Session();
    TDataClasses* list = session->LoggedUser() ? session->LoggedUser()->GetDataClasses() : session->GetDataClasses();
    return list->ClassByName(AName);
}

void TPackageManager::CollectClass(TNamedTopologicalSort<IDataClass*>& ASorter, IDataClass* AClass) {
    if (!AClass || !ASorter.AddNode(AClass->GetName(), AClass)) return;
    if (const TRef<IDataClassDependencies> dependencies = AClass->GetIDependOnClasses())
        for (int32_t i = 0; i < dependencies->Count(); ++i) {
            // The system's own classes come with every server: a package never carries them.
            IDataClass* other = ClassNamed(dependencies->Get(i)->GetRefDataClass());
            if (!other || other->IsSystemClass()) continue;
            CollectClass(ASorter, other);
            ASorter.AddDependency(AClass->GetName(), other->GetName());
        }
    if (IDataClass* base = ClassNamed(AClass->GetBaseClassName()); base && !base->IsSystemClass()) {
        CollectClass(ASorter, base);
        ASorter.AddDependency(AClass->GetName(), base->GetName());
    }
}

QStringList TPackageManager::AddClassWithDependencies(IDataClass* AClass) {
    QStringList added;
    if (!AClass || !fPackage) return added;
    // Collected and sorted first: a cycle raises here and leaves the package as it was.
    TNamedTopologicalSort<IDataClass*> sorter;
    CollectClass(sorter, AClass);
    TList<IDataClass*> list;
    sorter.Sort(list);
    // The chosen class comes afresh, with its current definition and without its records.
    fPackage->DeleteClass(AClass->GetName());
    std::vector<TApplication*> offered;
    for (int32_t i = 0; i < list.Count(); ++i) {
        IDataClass* cls = list[i];
        if (!fPackage->Class(cls->GetName())) {
            fPackage->AddClass()->SetDataClass(cls);
            added << cls->GetName();
        }
        for (const QString& name : {cls->EditorApp(), cls->SearchApp()}) {
            if (name.isEmpty() || fPackage->App(name)) continue;
            TUINavigationNode* node = fClient->Session()->GetUI()->Navigation()->FindApp(name);
            TApplication* app = node ? AppRecord(node->App()) : nullptr;
            if (app && !IsUnchangedSystemApp(app) && app->GetKind() != QLatin1String("M")) offered.push_back(app);
        }
    }
    if (!offered.empty()) {
        QStringList lines;
        for (TApplication* app : offered)
            lines << QStringLiteral("- ") + app->GetLabel();
        if (ShowMessage(QStringLiteral("Selected document class depends on the following apps:\r\n") + lines.join(QStringLiteral("\r\n")) +
                            QStringLiteral("\r\nDo you want to add them to the package?."),
                        {QStringLiteral("&Yes"), QStringLiteral("&No")}, IDI_WARNING, 0, QString()) == 0)
            for (TApplication* app : offered)
                if (!fPackage->App(app->GetName())) fPackage->AddApp()->SetApp(app);
    }
    fIsModified = true;
    LoadPackage();
    return added;
}

void TPackageManager::AddClassClick() {
    if (!fClient || !fClient->Session()) return;
    TSession* session = fClient->Session();
    TDataClasses* list = session->LoggedUser() ? session->LoggedUser()->GetDataClasses() : session->GetDataClasses();
    const QString last = V2Str(Settings()->ValueDefault(QStringLiteral("Last.DataClass"), TVariant(QString())));
    const TRef<TDataClass> chosen =
        TDataClassesDialog::Select(list, TDataClassesViewDisplayOptions(cndoShowDataClasses | cndoShowDocumentClasses), last);
    if (!chosen) return;
    Settings()->SetValue(QStringLiteral("Last.DataClass"), TVariant(chosen->GetName()));
    AddClassWithDependencies(chosen.get());
}

void TPackageManager::CollectApp(std::vector<TRef<IApplication>>& AList, IApplication* AApp) {
    if (!AApp) return;
    if (const TRef<IApplication> base = AApp->GetBaseApp()) CollectApp(AList, base.get());
    // The app after the parents it belongs to, each app once.
    std::vector<TRef<IApplication>> chain;
    for (TRef<IApplication> app(AApp); app; app = app->GetParentApp()) {
        if (app.get() != AApp && (IsSystemApp(app.get()) || IsUnchangedSystemApp(AppRecord(app.get())))) break;
        const bool seen = std::any_of(chain.begin(), chain.end(), [&](const TRef<IApplication>& A) {
            return A->GetName() == app->GetName();
        });
        if (seen) break;
        chain.push_back(app);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (std::none_of(AList.begin(), AList.end(), [&](const TRef<IApplication>& A) { return A->GetName() == (*it)->GetName(); }))
            AList.push_back(*it);
}

void TPackageManager::AddAppWithDependencies(IApplication* AApp) {
    if (!AApp || !fPackage) return;
    std::vector<TRef<IApplication>> list;
    CollectApp(list, AApp);
    for (const TRef<IApplication>& app : list)
        if (!fPackage->App(app->GetName())) fPackage->AddApp()->SetApp(app.get());
    fIsModified = true;
    LoadPackage();
}

void TPackageManager::AddAppClick() {
    const QString last = V2Str(Settings()->ValueDefault(QStringLiteral("Last.App"), TVariant(QString())));
    const TRef<IApplication> chosen = TAppsDialog::Select(fClient, fIcons, last, {}, [](TApplication* AApp) {
        if (IsUnchangedSystemApp(AApp) && AApp->GetKind() != QLatin1String("M")) {
            ShowMessage(QStringLiteral("Cannot add unchanged system apps to a package.\r\nTo update system apps, just "
                                       "re-install server to a desired version."),
                        {QStringLiteral("OK")}, IDI_WARNING, 0, QString());
            return false;
        }
        return true;
    });
    if (!chosen) return;
    Settings()->SetValue(QStringLiteral("Last.App"), TVariant(chosen->GetName()));
    AddAppWithDependencies(chosen.get());
}

void TPackageManager::DeleteClassData(TPackageChangeInfo* AEntry) {
    if (fMode != PackageModes::Create || !AEntry || AEntry->Type != ContentType::Class || !AEntry->PackageDataClass || !fPackage)
        return;
    if (ShowMessage(QStringLiteral("Delete class data?"), {QStringLiteral("&Yes"), QStringLiteral("&No")}, IDI_QUESTION, 0,
                    QString()) != 0)
        return;
    fPackage->DeleteClassData(AEntry->Name);
    fTree->setFocus();
    fIsModified = true;
    fTree->viewport()->update();
}

void TPackageManager::DeleteAppClassClick() {
    const QModelIndexList rows = fTree->selectionModel()->selectedRows(TPackageChangeModel::ColName);
    if (rows.isEmpty() || !fPackage) return;
    if (ShowMessage(QStringLiteral("Delete selected data classes/apps from the package?"),
                    {QStringLiteral("&Yes"), QStringLiteral("&No")}, IDI_QUESTION, 0, QString()) != 0)
        return;
    std::vector<TPackageChangeInfo*> deleted;
    for (const QModelIndex& row : rows) {
        TPackageChangeInfo* entry = fModel->Entry(row);
        if (!entry) continue;
        fIsModified = true;
        if (entry->Type == ContentType::Class) {
            fPackage->DeleteClass(entry->Name);
            deleted.push_back(entry);
        } else if (entry->Type == ContentType::App) {
            fPackage->DeleteApp(entry->Name);
            deleted.push_back(entry);
        } else {
            fTree->selectionModel()->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        }
    }
    // Only the tree loses the nodes; the change list is read anew by the next load.
    fTree->clearSelection();
    fModel->Reload();
    std::erase_if(fChanges, [&](const std::unique_ptr<TPackageChangeInfo>& AEntry) {
        return std::find(deleted.begin(), deleted.end(), AEntry.get()) != deleted.end();
    });
    fModel->Reload();
    fTree->expand(fModel->IndexOf(Root()));
}

void TPackageManager::ChangeID(const QString& AID, const QString& AName) {
    auto* app = dynamic_cast<TApplication*>(TRecord::FromVariant(fSource));
    if (!app || (AID == app->GetIDText() && AName == app->GetName())) return;
    if (!app->IsEditing() && !app->IsNew()) app->Edit();
    app->SetValueByName(QStringLiteral("ID"), TVariant(AID));
    app->SetValueByName(QStringLiteral("NAME"), TVariant(AName));
    app->SetValueByName(QStringLiteral("VER"), TVariant(AID));
    TDocumentFiles* files = app->Files();
    files->Open();
    if (files->Count() == 1) files->Get(0)->SetValueByName(QStringLiteral("ID"), TVariant(AID));
    // The next save writes it; the package itself is not changed.
}

void TPackageManager::ChangeIDClick() {
    auto* app = dynamic_cast<TApplication*>(TRecord::FromVariant(fSource));
    if (!app) return;
    QStringList values{app->GetIDText(), app->GetName()};
    if (!InputQuery(QStringLiteral("Change Module ID"), {QStringLiteral("ID:"), QStringLiteral("Name:")}, values, this))
        return;
    // Both values confirmed unchanged change nothing (ChangeID).
    ChangeID(values[0].trimmed(), values[1].trimmed());
}

void TPackageManager::AddData(TPackageChangeInfo* AEntry, TDataRecords* ARead) {
    TPackageChangeInfo* cls = AEntry;
    while (cls && cls->Type != ContentType::Class)
        cls = cls->Parent;
    if (!cls || !ARead || !cls->PackageDataClass) return;
    if (TDataRecords* carried = cls->Data()) {
        // Merged by ID: a record the entry carries already is not taken twice.
        QSet<QString> ids;
        for (int32_t i = 0; i < carried->Count(); ++i)
            ids.insert(carried->Get<TDataRecord>(i)->GetIDText());
        for (int32_t i = 0; i < ARead->Count(); ++i) {
            auto* record = ARead->Get<TDataRecord>(i);
            if (!ids.contains(record->GetIDText())) carried->Append(record, true, false, true);
        }
    } else {
        cls->Data(ARead);
    }
    fIsModified = true;
    FillContentData();
    if (TTabSheetEx* data = Tab("tsData"); data && data->TabVisible()) fEditors->SetActivePage(data);
}

void TPackageManager::AddDataClick() {
    TPackageChangeInfo* entry = fModel->Entry(fTree->currentIndex());
    if (!entry || !entry->DataClass.New || !fClient) return;
    IDataClass* cls = entry->DataClass.New.get();
    TRef<TDataRecords> records = fClient->NewDataRecords(cls, false, nullptr);
    ICondition* condition = records->Condition();
    TClassFields* fields = cls->GetFields();
    bool first = true;
    for (int32_t i = 0; fields && i < fields->Count(); ++i) {
        TClassField* field = fields->Get(i);
        if ((int32_t(field->VisibilityFlags()) & 1) == 0) continue;
        if (!first) condition->Or();
        condition->Where(field->GetName(), coEqual, TVariant());
        first = false;
    }
    {
        TSearchQueryEditorDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral("Query Data from ") + cls->GetLabel());
        dialog.Options().SetShowDesigner(true);
        dialog.Options().SetShowCondition(true);
        dialog.Options().SetShowLevelLines(false);
        dialog.SetClient(fClient);
        dialog.SetDataClass(cls);
        dialog.SetCondition(condition);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    const QString limitText = V2Str(Settings()->ValueDefault(QStringLiteral("MaxRecordsInData"), TVariant(QStringLiteral("1000"))));
    bool ok = false;
    int limit = limitText.toInt(&ok);
    if (!ok) limit = 0;
    records->Options()->MaxRecordCount = limit;
    condition->ClearUpEmptyFields();
    const auto open = [&] {
        const TWaitCursor wait;
        records->Open();
    };
    open();
    if (limit > 0 && records->Count() == limit) {
        QString value = limitText;
        if (InputQuery(QStringLiteral("Maximum records limit acheved"),
                       QStringLiteral("Change the maximum number of records retrieved to "), value, this)) {
            const int wanted = value.trimmed().toInt(&ok);
            if (ok && wanted > 0 && wanted != records->Count()) {
                Settings()->SetValue(QStringLiteral("MaxRecordsInData"), TVariant(value.trimmed()));
                records->Options()->MaxRecordCount = wanted;
                records->Close();
                open();
            }
        }
    }
    AddData(entry, records.get());
}
