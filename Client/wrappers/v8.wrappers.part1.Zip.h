// Script ZIP archives: `Zip` adds and extracts the entries of one archive (plain, or protected by a
// password), extracts a whole archive and packs a whole folder, and deflates and inflates buffers.
// An archive, a source or a target may be a local path or a document file. Every extracted path is
// resolved under its target folder: an entry leading out of it raises EPathOutsideRoot and nothing
// is written. Main thread; the asynchronous members run on Qt's pool, or at once when a document
// file takes part (the record model is main thread only).
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include "Common/Common.ZipProtected.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDocumentFile;

// What Zip needs of a document file.
class IZipDocumentFile {
public:
    virtual ~IZipDocumentFile() = default;
    // The local copy's path (not fetched).
    virtual QString Path() = 0;
    virtual bool IsFolder() = 0;
    // Fetches the content into the local cache.
    virtual void Retrieve() = 0;
    // Its record is new, or its document is checked out by the current user.
    virtual bool MayWrite() = 0;
    // A new entry of that name (made unique) in the contents list; the path of its local copy.
    virtual QString AddFile(const QString& name) = 0;
    // The entries of a folder, in collection order.
    virtual std::vector<std::unique_ptr<IZipDocumentFile>> Children() = 0;
};

// The document file a script value carries, or none: an entry of a document's file tree, or any
// other host object implementing IZipDocumentFile.
std::unique_ptr<IZipDocumentFile> ZipDocumentFile(const TVariant& value);
// What Zip needs of an entry of a document's file tree (none for none): the local copy, fetched by
// Retrieve; writable when the entry is new or its document is checked out by the current user; a
// folder's contents are its list's entries, and AddFile adds to that list.
std::unique_ptr<IZipDocumentFile> ZipDocumentFile(TDocumentFile* file);

class TZipJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TZipJS)
public:
    // Keeps the path (a document file's local path, not fetched) and the password; opens nothing.
    TZipJS(Tv8Context* context, const TVariant& zipPathOrFile, const QString& password);
    // Closes the archive, saving what was added.
    ~TZipJS() override;

    void open(bool write);
    void close();
    void add(const QString& fileName, const TVariant& pathDataOrFile);
    void extract(const QString& fileName, const TVariant& targetPathOrFile);
    QStringList fileNames();

    static void _extract_all(const TVariant& zipPathOrFile, const TVariant& targetPathOrFile);
    static void _zip_dir(const TVariant& sourcePathOrFileOrDir, const TVariant& zipPathOrFile);
    // The buffer's bytes (Wrappers::ScriptBytesArgument, raising in the name of function) compressed
    // or decompressed.
    static QByteArray deflate(const TVariant& buffer, const QString& function);
    static QByteArray inflate(const TVariant& buffer, const QString& function);

    std::unique_ptr<TZipFile> _ZipFile;
    QString _path;
    QString _password;
    // The object's asynchronous calls, one at a time in call order.
    Wrappers::TSerialWork _serial;

private:
    // An archive object of the right kind, opened in the mode; read-write needs an existing file.
    void OpenArchive(TZipMode mode);
};
