// What the views that change a document's files on the user's behalf share.
#include "desktop/ui/documents/UI.DocumentChange.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"

#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Files.h"
#include "Client/script/Client.h"

#include "Common/Common.Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

using UIResources::TUIText;

// Switches the document's event dispatcher off for the lifetime of this object. The destructor
// puts back the earlier state, or switches it on regardless when ASwitchOn is set. A document
// without a dispatcher is left alone.
TDispatchingOff::TDispatchingOff(TDataRecord* ADocument, bool ASwitchOn)
    : fDispatcher(ADocument->EventDispatcher()), fEnabled(ASwitchOn || (fDispatcher && fDispatcher->Enabled())) {
    if (fDispatcher) fDispatcher->SetEnabled(false);
}

TDispatchingOff::~TDispatchingOff() {
    if (fDispatcher) fDispatcher->SetEnabled(fEnabled);
}

// Both states are read before the CheckOut below, so that Commit and the destructor end only what
// was begun after this point.
TDocumentChange::TDocumentChange(TDataRecord* ADocument)
    : fDocument(ADocument), fWasEditing(ADocument->IsEditing()), fWasCheckedOut(ADocument->IsCheckedOut()) {
    if (!ADocument->IsNew() && !ADocument->IsNewDeleted() && !fWasCheckedOut) ADocument->CheckOut();
}

TDocumentChange::~TDocumentChange() {
    if (fDone) return;
    // Reached when Commit did not run or threw part way. Each step checks the current state first,
    // so a document already checked in is not undone. An exception leaving a destructor during
    // unwinding would end the program.
    try {
        if (!fWasEditing && fDocument->IsEditing()) fDocument->Cancel();
        if (!fWasCheckedOut && fDocument->IsCheckedOutByMe()) fDocument->UndoCheckOut();
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the first failure is the one shown
    }
}

void TDocumentChange::Commit() {
    if (!fWasCheckedOut) fDocument->CheckIn(-1, -1, QString());
    if (!fWasEditing) fDocument->Save();
    // Set last, so a failing CheckIn or Save still leaves the destructor to roll back.
    fDone = true;
}

void BackupLocalCopy(std::vector<TLocalBackup>& ABackups, TDocumentFile* AFile) {
    const QString path = AFile->Path();
    const QFileInfo info(path);
    if (!info.isFile()) return;
    const QString copy = Environment().TemporaryFile(QStringLiteral(".bak"));
    // QFile::copy refuses to overwrite an existing file.
    QFile::remove(copy);
    // Without a copy no entry is added, so EndLocalBackups leaves that file untouched.
    if (!QFile::copy(path, copy)) return;
    ABackups.push_back({path, copy, info.lastModified(), info.permissions()});
}

void EndLocalBackups(std::vector<TLocalBackup>& ABackups, bool ARestore) {
    for (const TLocalBackup& backup : ABackups) {
        if (ARestore) {
            // A read-only file cannot be removed on Windows, so write permission is added first.
            // The time is set while the file is still writable, and the original permissions come
            // last.
            QFile::setPermissions(backup.Path, backup.Permissions | QFileDevice::WriteOwner);
            QFile::remove(backup.Path);
            if (QFile::copy(backup.Copy, backup.Path)) {
                QFile restored(backup.Path);
                if (restored.open(QIODevice::ReadWrite)) restored.setFileTime(backup.Time, QFileDevice::FileModificationTime);
                restored.close();
                QFile::setPermissions(backup.Path, backup.Permissions);
            }
        }
        QFile::remove(backup.Copy);
    }
    ABackups.clear();
}

TDocumentFile* FolderEntry(TDocumentFiles* AFiles, const QString& AName, bool& AMade) {
    TDocumentFile* folder = AFiles->GetByShortName(AName, false);
    // Tells the caller whether the entry was added here or already existed.
    AMade = !folder;
    if (!folder) {
        folder = AFiles->Add(AName, QString());
        folder->SetIsFolder(true);
    }
    return folder;
}

QStringList LocalFolderFiles(const QString& APath) {
    QStringList files;
    // Hidden files must be asked for, as QDir omits them by default. Subfolders are not entered,
    // and a missing folder gives an empty list.
    for (const QFileInfo& entry : QDir(APath).entryInfoList(QDir::Files | QDir::Hidden))
        files << entry.filePath();
    return files;
}

bool IsSafeFileName(const QString& AName) {
    if (AName.isEmpty() || AName.contains(u'\\')) return false;
    // Forward slashes may separate parts: "a/b.txt" passes, while "/a", "a/" and "a//b" each yield
    // an empty part and fail.
    for (const QString& part : AName.split(u'/'))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}

QString DroppedName(const QString& APath) {
    const QFileInfo info(APath);
    const QString name = info.fileName();
    // An existing folder passes too. A path ending in a slash has an empty file name and gives an
    // empty result.
    return IsSafeFileName(name) && info.exists() ? name : QString();
}

TCertificate* ChooseCertificate(QWidget* AParent, TYRClient* AClient) {
    TCertificates* certificates = AClient ? AClient->GetCertificates() : nullptr;
    if (!certificates || certificates->Count() == 0) {
        ShowMessage(Text(TUIText::UserHasNoCertificatesAssignedPlease), {Text(TUIText::OK)}, IDI_ERROR, 0, QString());
        return nullptr;
    }
    // A single certificate is returned without asking. With none, the user has seen an error and
    // the caller gets null.
    if (certificates->Count() == 1) return certificates->Get(0);
    QVector<TCertificate*> items;
    for (int32_t i = 0; i < certificates->Count(); ++i)
        items << certificates->Get(i);
    return TSimpleListSelectDialog<TCertificate*>::Execute(
        AParent, Text(TUIText::ChooseCertificate), QString(), items, {},
        [](TCertificate* const& ACertificate) { return TVariant(ACertificate->GetName()); },
        [](TCertificate* const& ACertificate) { return ACertificate->GetName(); });
}
