// Building a package: its save into the package app record, whose document files are made to
// match the package folder written into the record's cache folder.
#include "ui/packages/UI.PackageManager.h"

#include "ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/script/Client.h"

#include "Common/Common.SharedFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

// Mirrors one folder level into the document list and calls itself for each subfolder, so the list
// ends up with the folder's tree.
void TPackageManager::SyncFiles(TDocumentFiles* AFiles, const QString& AFolder) {
    AFiles->Open();
    const QDir dir(AFolder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    // Entries whose file is gone from the folder are deleted, from the last index down because a
    // deletion shifts the entries after it.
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
            // A known file is replaced only when its local copy is newer; otherwise its entry
            // stays untouched.
            file->ReplaceFile(entry.filePath());
        }
    }
}

bool TPackageManager::Save() {
    auto* app = dynamic_cast<TApplication*>(TRecord::FromVariant(fSource));
    // Without an app record, outside Create mode or without a package there is nothing to build,
    // which counts as success.
    if (!app || fMode != PackageModes::Create || !fPackage) {
        fIsModified = false;
        return true;
    }
    if ((app->GetFlags() & 8) == 0) {
        const TPackageInfo info = TPackage::ReadPackageInfo(app->CacheDir());
        // The package info is read before Save overwrites the folder. Button 0 is Yes; another
        // answer leaves before anything is changed.
        if (!info.SystemId.isEmpty() && fClient && info.SystemId.compare(fClient->GetSystemId(), Qt::CaseInsensitive) != 0 &&
            ShowMessage(QStringLiteral("The package ") + info.Name + QStringLiteral(" does not originate from this system.\r\n") +
                            QStringLiteral("If you open it in `Package Creation` mode, it will overwrite package apps and "
                                           "document classes with the ones existing on your system.\r\n\r\n") +
                            QStringLiteral("Are you sure you want to continue?"),
                        {QStringLiteral("&Yes"), QStringLiteral("&No")}, IDI_WARNING, 0, QString()) != 0)
            return false;
    }
    if (!AskMissingDependencies()) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every way out, including an exception from the steps
    // below.
    struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    if (app->IsNew()) app->EnsureUniqueID();
    if (!app->IsNew() && !app->IsCheckedOut()) app->CheckOut();
    // The order matters: the folder is written first, the document list is matched to it, and then
    // the record is saved and checked in.
    fPackage->Save(app->CacheDir());
    SyncFiles(app->Files(), app->CacheDir());
    app->Save();
    if (app->IsCheckedOutByMe()) app->CheckIn(-1, -1, QString());
    fIsModified = false;
    return true;
}
