// A document folder as the ZIP wrapper reaches it, for the script-side tests: a folder at a path
// whose contents are the names added to it, each a file under the folder. Adds and fetches are
// written into the folder's Calls. The adapter over the record model's real file entries is tested
// on its own (WrappersZipTests.cpp).
#pragma once

#include "Client/wrappers/v8.wrappers.part1.Zip.h"

#include <QDir>
#include <QStringList>

#include <memory>
#include <vector>

namespace WrappersTests {

// One file of a folder.
class TDocumentFileEntryDouble final : public IZipDocumentFile {
public:
    TDocumentFileEntryDouble(QString AName, QString APath, bool AMayWrite, QStringList* ACalls)
        : fName(std::move(AName)), fPath(std::move(APath)), fMayWrite(AMayWrite), fCalls(ACalls) {}
    QString Path() override { return fPath; }
    bool IsFolder() override { return false; }
    void Retrieve() override { *fCalls << QStringLiteral("Retrieve ") + fName; }
    bool MayWrite() override { return fMayWrite; }
    QString AddFile(const QString&) override { throw Exception(QStringLiteral("a file has no contents")); }
    std::vector<std::unique_ptr<IZipDocumentFile>> Children() override { return {}; }

private:
    QString fName;
    QString fPath;
    bool fMayWrite;
    QStringList* fCalls;
};

// A folder at a path; the host object scripts hold.
class TDocumentFileDouble : public Tv8Object, public IZipDocumentFile {
    Q_GADGET
    QV_OBJECT(TDocumentFileDouble)
public:
    TDocumentFileDouble(const QString& AFolder, bool AMayWrite)
        : fFolder(QDir(AFolder).absolutePath()), fMayWrite(AMayWrite) {
        _js_track = true;
    }

    QString Path() override { return fFolder; }
    bool IsFolder() override { return true; }
    void Retrieve() override { fCalls << QStringLiteral("Retrieve ") + QFileInfo(Path()).fileName(); }
    bool MayWrite() override { return fMayWrite; }
    QString AddFile(const QString& AName) override {
        fCalls << QStringLiteral("Add ") + AName;
        fNames << AName;
        return fFolder + u'/' + AName;
    }
    std::vector<std::unique_ptr<IZipDocumentFile>> Children() override {
        std::vector<std::unique_ptr<IZipDocumentFile>> result;
        for (const QString& name : fNames)
            result.push_back(std::make_unique<TDocumentFileEntryDouble>(name, fFolder + u'/' + name, fMayWrite, &fCalls));
        return result;
    }
    // The names added, in order.
    const QStringList& Names() const { return fNames; }
    const QStringList& Calls() const { return fCalls; }

private:
    QString fFolder;
    bool fMayWrite;
    QStringList fNames;
    QStringList fCalls;
};

} // namespace WrappersTests
