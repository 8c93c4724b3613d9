// Files and a records view: files and folders dropped from the desktop go to the document of the
// row under the mouse (the nearest document among the focused record and its masters), and the
// selected documents' files are signed with a certificate of the user.
#include "desktop/ui/records/UI.RecordsView.h"

#include "desktop/ui/documents/UI.DocumentChange.h"
#include "desktop/ui/documents/UI.FilesView.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"

#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.Files.h"
#include "Client/script/Client.h"

#include "Common/Common.Exception.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace {

using namespace TRecordsViewRecordHelper;

bool IsDocument(TDataRecord* ARecord) {
    IDataClass* dataClass = ARecord ? ARecord->GetDataClass() : nullptr;
    return dataClass && dataClass->IsDocumentClass();
}

template <class T> bool Contains(const std::vector<TRef<T>>& AList, const T* AItem) {
    return std::any_of(AList.begin(), AList.end(), [AItem](const TRef<T>& AEntry) { return AEntry.get() == AItem; });
}

QString ErrorText(TErrorData* AError) {
    return AError && AError->_error ? QString::fromUtf16(AError->_error) : QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dropping and pasting

void TDataRecordsView::SetClient(TYRClient* AClient) {
    fClient = AClient;
    fDropTarget.reset();
    if (!AClient) return;
    // The accept and drag-over steps keep the target's defaults.
    fDropTarget = std::make_unique<TDropTarget>(
        AClient, this, [this](TDropTarget*, TDropEffect& AEffect, Qt::KeyboardModifiers AShift, int X, int Y) {
            DropTarget_OnDragDrop(AEffect, AShift, X, Y);
        });
}

void TDataRecordsView::DropTarget_OnDragDrop(TDropEffect& AEffect, Qt::KeyboardModifiers, int X, int Y) {
    // The drag's source never moves or deletes what it gave.
    AEffect = TDropEffect::deNone;
    TcxGridTableViewEx* view = FocusedGridView();
    if (!view || !view->DataView()) return;
    const QModelIndex at = view->indexAt(view->viewport()->mapFrom(this, QPoint(X, Y)));
    if (at.isValid() && at.data(RecordIndexRole).toInt() >= 0)
        view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QStringList names = fDropTarget ? fDropTarget->GetFileNames() : QStringList();
    if (names.isEmpty()) return;
    if (!OnDrop) return PasteFiles(names);
    TVariant files = TVariant::CreateArray(varVariant, 0, int32_t(names.size()) - 1);
    for (int32_t i = 0; i < int32_t(names.size()); ++i)
        files.PutElement(i, TVariant(names[i]));
    const bool ctrl = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    const QPointer<TDataRecordsView> self(this);
    OnDrop(this, files, ctrl, TAsyncHandler<bool>::New([self, names](const bool& AHandled) {
               if (!AHandled && self) self->PasteFiles(names);
           }));
}

TDataRecord* TDataRecordsView::GetFocusedDocument() const {
    TDataRecordsView_DataView* view = GetFocusedDataView();
    for (TDataRecord* record = view ? AsDataRecord(view->FocusedRecord()) : nullptr; record;
         record = record->GetMasterRecord())
        if (IsDocument(record)) return record;
    return nullptr;
}

void TDataRecordsView::PasteFiles(const QStringList& APaths) {
    TDataRecord* document = GetFocusedDocument();
    if (!document || dynamic_cast<TDataRecordVersion*>(document) || document->IsCheckedOutNOTByMe()) return;
    document->CheckRight(QStringLiteral("fc"), true);
    // The dispatcher is on again afterwards, whatever happened; a failing step gives the
    // document back as it was before the error goes on.
    const TDispatchingOff quiet(document, true);
    TDocumentChange change(document);
    TDocumentFiles* files = document->Files();
    files->Open();
    _ProcessPaths(files, APaths);
    change.Commit();
}

void TDataRecordsView::_ProcessPaths(TDocumentFiles* AFiles, const QStringList& APaths) {
    for (const QString& path : APaths) {
        // The entry takes the item's own name, never a path: nothing lands outside the list.
        const QString name = DroppedName(path);
        if (name.isEmpty()) continue;
        const QFileInfo info(path);
        if (info.isDir()) {
            bool made = false;
            _ProcessPaths(FolderEntry(AFiles, name, made)->Files(), LocalFolderFiles(path));
            continue;
        }
        if (!info.isFile()) continue;
        if (TDocumentFile* existing = AFiles->GetByShortName(name, false)) {
            const int answer = _AskRenameReplace(existing->GetName());
            if (answer == 2) continue;
            if (answer == 0) existing->Delete();
        }
        AFiles->Add(name, path);
    }
}

int TDataRecordsView::_AskRenameReplace(const QString& AFileName) {
    return TFilesView::_AskRenameReplace(AFileName);
}

// ---------------------------------------------------------------------------------------------
// Signing

void TDataRecordsView::Sign() {
    if (TDataRecordsView_DataView* view = GetFocusedDataView()) view->Sign();
}

namespace {

// One signing run, kept by the run and every file still waiting for its answer.
struct TSignFilesInfo {
    QString Errors;
    std::vector<TRef<TDocumentFile>> FilesToSign;
    std::vector<TRef<TDataRecord>> Documents;
    // Not checked out, not in edit when collected: the run changes them and puts them back.
    std::vector<TRef<TDataRecord>> DocumentsCheckedOut;
    std::vector<TRef<TDataRecord>> DocumentsEdited;
    int32_t SignedFilesCount = 0;
    int32_t FilesToSignCount = 0;
    // The local copies as they were: a revert puts them back.
    std::vector<TLocalBackup> Backups;

    void AddDocument(TDataRecord* ADocument) {
        if (Contains(Documents, ADocument)) return;
        Documents.emplace_back(ADocument);
        if (!ADocument->IsEditing()) DocumentsEdited.emplace_back(ADocument);
        if (!ADocument->IsCheckedOut()) DocumentsCheckedOut.emplace_back(ADocument);
    }
    void AddFiles(TDataRecord* ADocument, TDocumentFiles* AFiles) {
        if (!AFiles) return;
        for (int32_t i = 0; i < AFiles->Count(); ++i) {
            TDocumentFile* file = AFiles->Get(i);
            if (file->GetIsFolder()) {
                AddFiles(ADocument, file->Files());
                continue;
            }
            if (Contains(FilesToSign, file) || file->ReadOnly() || file->IsLink() || !file->GetSigner()) continue;
            AddDocument(ADocument);
            file->Retrieve();
            BackupLocalCopy(Backups, file);
            FilesToSign.emplace_back(file);
        }
    }
    void Failed(TDocumentFile* AFile, const QString& AText) {
        Errors += AFile->GetName() + QStringLiteral(": ") + AText + u'\n';
    }
};

void ShowError(const QString& AText) {
    ShowMessage(AText, {UIResources::Text(UIResources::TUIText::OK)}, IDI_ERROR, 0, QString());
}

// Keeps (checks in, saves) or reverts (local copies put back, given back, cancelled) what the run
// changed; every document is tried, the first failure shown.
void EndSignRun(TSignFilesInfo& AInfo, bool AKeep) {
    EndLocalBackups(AInfo.Backups, !AKeep);
    QString failure;
    const auto step = [&failure](const std::function<void()>& AStep) {
        try {
            AStep();
        } catch (const Exception& e) {
            if (failure.isEmpty()) failure = e.Message();
        }
    };
    for (const TRef<TDataRecord>& document : AInfo.DocumentsCheckedOut)
        if (document->IsCheckedOutByMe())
            step([&] { AKeep ? document->CheckIn(-1, -1, QString()) : document->UndoCheckOut(); });
    for (const TRef<TDataRecord>& document : AInfo.DocumentsEdited)
        if (document->IsEditing()) step([&] { AKeep ? document->Save() : document->Cancel(); });
    if (!failure.isEmpty()) ShowError(failure);
}

} // namespace

void TDataRecordsView_DataView::Sign() {
    auto info = std::make_shared<TSignFilesInfo>();
    TCertificate* certificate = nullptr;
    try {
        for (int32_t index : GetSelectedRecordsIndexes()) {
            TDataRecord* document = AsDataRecord(Record(index));
            if (!IsDocument(document) || (!document->IsCheckedOutByMe() && !document->CanCheckOut())) continue;
            TDocumentFiles* files = document->Files();
            files->Open();
            info->AddFiles(document, files);
        }
        if (!info->Documents.empty() && !info->FilesToSign.empty())
            certificate = ChooseCertificate(fPanel, fPanel->Client());
    } catch (const EAbort&) { // NOLINT(bugprone-empty-catch): an abort ends the run quietly
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
    // Without a certificate the run ends here, nothing changed.
    if (!certificate) return EndLocalBackups(info->Backups, false);

    const std::weak_ptr<bool> alive = fAlive;
    const QPointer<TDataRecordsView> panel(fPanel);
    const auto processAfterSign = [this, info, alive, panel] {
        bool keep = true;
        if (!info->Errors.isEmpty()) {
            if (info->SignedFilesCount > 0) {
                keep = ShowMessage(info->Errors,
                                   {UIResources::Text(UIResources::TUIText::SignQuestion),
                                    UIResources::Text(UIResources::TUIText::RevertChangesQuestion)},
                                   IDI_ERROR, 0, QString()) != 1;
            } else {
                ShowError(info->Errors);
                keep = false;
            }
        }
        EndSignRun(*info, keep);
        if (panel && !alive.expired()) panel->DoSelectedRecordSafe(this);
    };
    // Each file answers once; the last answer ends the run.
    const auto answered = [info, processAfterSign] {
        if (--info->FilesToSignCount == 0) processAfterSign();
    };
    info->SignedFilesCount = 0;
    info->FilesToSignCount = int32_t(info->FilesToSign.size());
    size_t started = 0;
    try {
        for (const TRef<TDataRecord>& document : info->DocumentsEdited)
            document->Edit();
        for (const TRef<TDataRecord>& document : info->DocumentsCheckedOut)
            document->CheckOut();
        for (; started < info->FilesToSign.size(); ++started) {
            const TRef<TDocumentFile> file = info->FilesToSign[started];
            file->Sign(
                certificate,
                [info, answered] {
                    ++info->SignedFilesCount;
                    answered();
                },
                [info, file, answered](TErrorData* AError) {
                    if (AError) AError->_handled = true;
                    info->Failed(file.get(), ErrorText(AError));
                    answered();
                });
        }
    } catch (const Exception& e) {
        // The files not started fail with the error, so the run still ends and puts back what it
        // changed.
        const QString& text = e.Message();
        for (size_t i = started; i < info->FilesToSign.size(); ++i) {
            info->Failed(info->FilesToSign[i].get(), text);
            answered();
        }
    }
}
