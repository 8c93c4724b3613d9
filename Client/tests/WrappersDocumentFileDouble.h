// A document file as the ZIP wrapper reaches it, over the record model's file list: a folder holds
// its contents in a list of its own whose cache folder is the folder's path; a file is one entry of
// its folder's list. Retrieve calls are written into the folder's Calls.
#pragma once

#include "v8.wrappers.part1.Zip.h"

#include "Client.DocumentFiles.h"

#include <QDir>
#include <QStringList>

#include <memory>
#include <vector>

namespace WrappersTests {

class TDocumentFileDouble : public Tv8Object, public IZipDocumentFile {
    Q_GADGET
    QV_OBJECT(TDocumentFileDouble)
public:
    // A folder at the path.
    TDocumentFileDouble(TSession* ASession, const QString& AFolder, bool AMayWrite)
        : fContents(std::make_unique<TDocumentFiles>(ASession, nullptr, QDir(AFolder).absolutePath() + u'/')),
          fMayWrite(AMayWrite), fCalls(&fOwnCalls) {
        _js_track = true;
    }
    // A file of a folder.
    TDocumentFileDouble(TDocumentFile* AFile, bool AMayWrite, QStringList* ACalls)
        : fFile(AFile), fMayWrite(AMayWrite), fCalls(ACalls) {}

    QString Path() override {
        return fFile ? fFile->Path() : fContents->CacheDir().chopped(1);
    }
    bool IsFolder() override { return !fFile; }
    void Retrieve() override { *fCalls << QStringLiteral("Retrieve ") + QFileInfo(Path()).fileName(); }
    bool MayWrite() override { return fMayWrite; }
    QString AddFile(const QString& AName) override {
        *fCalls << QStringLiteral("Add ") + AName;
        return fContents->Add(AName, QString())->Path();
    }
    std::vector<IZipDocumentFile*> Children() override {
        std::vector<IZipDocumentFile*> result;
        if (!fContents) return result;
        fChildren.clear();
        for (int32_t i = 0; i < fContents->Count(); ++i) {
            fChildren.push_back(std::make_unique<TDocumentFileDouble>(fContents->Get(i), fMayWrite, fCalls));
            result.push_back(fChildren.back().get());
        }
        return result;
    }
    TDocumentFiles* Contents() const { return fContents.get(); }
    const QStringList& Calls() const { return *fCalls; }

private:
    TDocumentFile* fFile = nullptr;
    std::unique_ptr<TDocumentFiles> fContents;
    bool fMayWrite;
    QStringList fOwnCalls;
    QStringList* fCalls;
    std::vector<std::unique_ptr<TDocumentFileDouble>> fChildren;
};

} // namespace WrappersTests
