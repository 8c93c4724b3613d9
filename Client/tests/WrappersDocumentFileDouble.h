// A document file as the ZIP wrapper reaches it, over the record model's file list: a folder holds
// its contents in a list of its own whose cache folder is the folder's path; a file is one entry of
// its folder's list. Adds and fetches are written into the folder's Calls.
#pragma once

#include "v8.wrappers.part1.Zip.h"

#include "Client.DocumentFiles.h"

#include <QDir>
#include <QStringList>

#include <memory>
#include <vector>

namespace WrappersTests {

// One file of a folder's list.
class TDocumentFileEntryDouble final : public IZipDocumentFile {
public:
    TDocumentFileEntryDouble(TDocumentFile* AFile, bool AMayWrite, QStringList* ACalls)
        : fFile(AFile), fMayWrite(AMayWrite), fCalls(ACalls) {}
    QString Path() override { return fFile->Path(); }
    bool IsFolder() override { return false; }
    void Retrieve() override { *fCalls << QStringLiteral("Retrieve ") + fFile->GetName(); }
    bool MayWrite() override { return fMayWrite; }
    QString AddFile(const QString&) override { throw Exception(QStringLiteral("a file has no contents")); }
    std::vector<std::unique_ptr<IZipDocumentFile>> Children() override { return {}; }

private:
    TDocumentFile* fFile;
    bool fMayWrite;
    QStringList* fCalls;
};

// A folder at a path, its contents in a list of its own; the host object scripts hold.
class TDocumentFileDouble : public Tv8Object, public IZipDocumentFile {
    Q_GADGET
    QV_OBJECT(TDocumentFileDouble)
public:
    TDocumentFileDouble(TSession* ASession, const QString& AFolder, bool AMayWrite)
        : fContents(std::make_unique<TDocumentFiles>(ASession, nullptr, QDir(AFolder).absolutePath() + u'/')),
          fMayWrite(AMayWrite) {
        _js_track = true;
    }

    QString Path() override { return fContents->CacheDir().chopped(1); }
    bool IsFolder() override { return true; }
    void Retrieve() override { fCalls << QStringLiteral("Retrieve ") + QFileInfo(Path()).fileName(); }
    bool MayWrite() override { return fMayWrite; }
    QString AddFile(const QString& AName) override {
        fCalls << QStringLiteral("Add ") + AName;
        return fContents->Add(AName, QString())->Path();
    }
    std::vector<std::unique_ptr<IZipDocumentFile>> Children() override {
        std::vector<std::unique_ptr<IZipDocumentFile>> result;
        for (int32_t i = 0; i < fContents->Count(); ++i)
            result.push_back(
                std::make_unique<TDocumentFileEntryDouble>(fContents->Get(i), fMayWrite, &fCalls));
        return result;
    }
    TDocumentFiles* Contents() const { return fContents.get(); }
    const QStringList& Calls() const { return fCalls; }

private:
    std::unique_ptr<TDocumentFiles> fContents;
    bool fMayWrite;
    QStringList fCalls;
};

} // namespace WrappersTests
