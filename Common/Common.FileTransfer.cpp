// File-transfer descriptions: when a client adds or edits a document (or a data class with attached
// files) it tells the server which files change and how, one item per file.
#include "Common/Common.FileTransfer.h"

#include "Common/Common.Utils.h"

TObject* TFileTransfer::_Add() {
    fList.push_back(std::make_unique<TFileTransferItem>());
    return fList.back().get();
}

TFileTransferItem* TFileTransfer::Get(int32_t idx) {
    if (idx < 0 || size_t(idx) >= fList.size())
        throw EListError(Format("List index out of bounds (%d)", idx));
    return fList[size_t(idx)].get();
}

TFileTransferItem* TFileTransfer::GetByFileID(const QString& file_id) {
    for (const auto& item : fList)
        if (item->fileID == file_id) return item.get();
    return nullptr;
}

void TFileTransfer::FromString(const QString& s) {
    // Read into a list of its own first: a text that does not read must not cost the items held.
    TFileTransfer read;
    StringToObject(s, &read, SerializeReadOptions);
    fList.swap(read.fList);
}

QString TFileTransfer::ToString() {
    return ObjectToString(this, SerializeWriteOptions);
}

TFileTransferItem* TFileTransfer::AddFile(const QString& AID, const QString& AName, const QString& AHash,
                                          const QString& ASignedHash, TDateTime ALastWriteTime,
                                          TDateTime ASignTime, const QString& AArchiveID, uint32_t ASize,
                                          int32_t ABuild, const QString& AAction, const QString& AFilePath,
                                          TDocumentFileFlags AFlags, const QString& ALinkClass,
                                          const QString& ALinkID) {
    auto* item = static_cast<TFileTransferItem*>(_Add());
    item->fileID = AID;
    item->fileName = AName;
    item->hash = AHash;
    item->signedHash = ASignedHash;
    item->lastWriteTime = ALastWriteTime;
    item->signTime = ASignTime;
    item->archiveID = AArchiveID;
    item->size = ASize;
    item->build = ABuild;
    item->action = AAction;
    item->FilePath = AFilePath;
    item->flags = AFlags;
    item->linkClass = ALinkClass;
    item->linkID = ALinkID;
    item->largeDataIndex = -1;
    return item;
}

#include "moc_Common.FileTransfer.cpp"
