// File-transfer descriptions: when a client adds or edits a document (or a data class with attached
// files) it tells the server which files change and how, one item per file. The description travels
// as the serializer's JSON text, a bare array of objects whose empty members are left out; the file
// contents travel beside it as attached streams of the request (largeDataIndex) or inline as Base64
// text (data).
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Types.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TFileTransferItem : public TObject {
    Q_GADGET
    QV_OBJECT(TFileTransferItem)
    Q_CLASSINFO("QV:DateTime", "signTime,lastWriteTime")
    Q_CLASSINFO("QV:Default:largeDataIndex", "-1")
    Q_PROPERTY(QString fileID MEMBER fileID)
    Q_PROPERTY(QString fileName MEMBER fileName)
    Q_PROPERTY(QString linkClass MEMBER linkClass)
    Q_PROPERTY(QString linkID MEMBER linkID)
    Q_PROPERTY(quint32 size MEMBER size)
    Q_PROPERTY(QString archiveID MEMBER archiveID)
    Q_PROPERTY(qint32 build MEMBER build)
    Q_PROPERTY(QString hash MEMBER hash)
    Q_PROPERTY(QString signedHash MEMBER signedHash)
    Q_PROPERTY(double signTime MEMBER signTime)
    Q_PROPERTY(double lastWriteTime MEMBER lastWriteTime)
    Q_PROPERTY(QString action MEMBER action)
    Q_PROPERTY(CommonTypes::TDocumentFileFlags flags MEMBER flags)
    Q_PROPERTY(qint32 largeDataIndex MEMBER largeDataIndex)
    Q_PROPERTY(QString data MEMBER data)
public:
    QString fileID;
    QString fileName;
    // For a link: the data class and the id of the linked record.
    QString linkClass;
    QString linkID;
    // Of the content, in bytes.
    uint32_t size = 0;
    // Where the file storage keeps the content.
    QString archiveID;
    // The version build of the file.
    int32_t build = 0;
    QString hash;
    // Of the signed content, when signed.
    QString signedHash;
    TDateTime signTime = NoDate;
    TDateTime lastWriteTime = NoDate;
    // "insert", "update" or "delete".
    QString action;
    TDocumentFileFlags flags;
    // The request's attached stream that carries the content; -1 for none.
    int32_t largeDataIndex = -1;
    // The content inline as Base64 text, when it is not attached.
    QString data;
    // Set by the server once it has checked a link's record and archive id: only then does a
    // link without content of its own keep the archive id it came with. Never read from a client.
    bool linkChecked = false;

    // Not serialized: the local file of the content (the client's source file; on the server the
    // file into which the attached or inline content was taken).
    QString FilePath;
};

class IFileTransfer : public virtual IUnknown {
public:
    virtual int32_t Count() = 0;
    // The item at the position, owned by the list; EListError for a position outside it.
    virtual TFileTransferItem* Get(int32_t idx) = 0;
    // The first item whose fileID is the text (case-sensitive); nullptr when there is none.
    virtual TFileTransferItem* GetByFileID(const QString& file_id) = 0;
    // Replaces the items by those of the text; a text that does not read raises and leaves them.
    virtual void FromString(const QString& s) = 0;
    virtual QString ToString() = 0;
    // Appends an item with these values and no attached stream.
    virtual TFileTransferItem* AddFile(const QString& AID, const QString& AName, const QString& AHash,
                                       const QString& ASignedHash, TDateTime ALastWriteTime,
                                       TDateTime ASignTime, const QString& AArchiveID, uint32_t ASize,
                                       int32_t ABuild, const QString& AAction, const QString& AFilePath,
                                       TDocumentFileFlags AFlags, const QString& ALinkClass,
                                       const QString& ALinkID) = 0;
};

class TFileTransfer : public TInterfacedObject,
                      public virtual IListSerialization,
                      public virtual IFileTransfer {
    Q_GADGET
    QV_OBJECT(TFileTransfer)
public:
    // IListSerialization: the description is nothing but its items.
    TObject* _Add() override;
    TObject* _Items(int32_t index) override { return Get(index); }
    int32_t _Count() override { return Count(); }
    void _Clear() override { fList.clear(); }
    bool _IsSimpleList() override { return true; }

    int32_t Count() override { return int32_t(fList.size()); }
    TFileTransferItem* Get(int32_t idx) override;
    TFileTransferItem* GetByFileID(const QString& file_id) override;
    void FromString(const QString& s) override;
    QString ToString() override;
    TFileTransferItem* AddFile(const QString& AID, const QString& AName, const QString& AHash,
                               const QString& ASignedHash, TDateTime ALastWriteTime, TDateTime ASignTime,
                               const QString& AArchiveID, uint32_t ASize, int32_t ABuild,
                               const QString& AAction, const QString& AFilePath, TDocumentFileFlags AFlags,
                               const QString& ALinkClass, const QString& ALinkID) override;

private:
    std::vector<std::unique_ptr<TFileTransferItem>> fList;
};
