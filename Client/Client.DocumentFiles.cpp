#include "Client.DocumentFiles.h"

TDocumentFiles::TDocumentFiles(TSession* ASession, TRecord* AOwner, const QString& ACacheDir)
    : fSession(ASession), fOwner(AOwner), fCacheDir(ACacheDir) {}

TDocumentFile* TDocumentFiles::GetByName(const QString& AName) const {
    for (const auto& file : fFiles)
        if (file->GetName() == AName) return file.get();
    return nullptr;
}

TDocumentFile* TDocumentFiles::GetByNameOrAdd(const QString& AName) {
    if (TDocumentFile* file = GetByName(AName)) return file;
    fFiles.push_back(std::make_unique<TDocumentFile>(AName));
    return fFiles.back().get();
}

bool TDocumentFiles::HasChanges() const {
    for (const auto& file : fFiles)
        if (file->IsChanged()) return true;
    return false;
}

TRef<IFileTransfer> TDocumentFiles::BeginFilesUpdate() {
    Calls << QStringLiteral("BeginFilesUpdate");
    if (!HasChanges()) return {};
    TRef<TFileTransfer> transfer(new TFileTransfer());
    for (const auto& file : fFiles)
        if (file->IsChanged())
            transfer->AddFile(QString(), file->GetName(), QString(), QString(), 0, 0, QString(), 0, 0,
                              QStringLiteral("A"), fCacheDir + file->GetName(), {}, QString(), QString());
    return transfer;
}

void TDocumentFiles::EndFilesUpdate(IFileTransfer* AFileTransfer) {
    (void)AFileTransfer;
    Calls << QStringLiteral("EndFilesUpdate");
    for (const auto& file : fFiles)
        file->SetChanged(false);
}

void TDocumentFiles::Assign(const TDocumentFiles& ASource) {
    fFiles.clear();
    for (const auto& file : ASource.fFiles) {
        fFiles.push_back(std::make_unique<TDocumentFile>(file->GetName()));
        fFiles.back()->SetChanged(file->IsChanged());
    }
}

void TDocumentFiles::Copy(const TDocumentFiles& ASource) {
    if (&ASource == this) return;
    for (const auto& file : ASource.fFiles)
        GetByNameOrAdd(file->GetName())->SetChanged(file->IsChanged());
}
