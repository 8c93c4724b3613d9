// The versions of a document record: the rows the server keeps for each committed version in the
// system class SYS$VERSION, read as a list per document. A version cannot be added, edited or
// deleted here; it can be made the document's current content again.
#pragma once

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"

class TDataRecordVersions;

// One version of a document: its file list, its numbers ("MAJOR", "MINOR"), "CMNT" and "VERD".
class TDataRecordVersion : public TDataRecord {
    Q_GADGET
    QV_OBJECT(TDataRecordVersion)
public:
    TDataRecordVersion(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, TRecords* ARecords,
                       TDataRecord* ADocument)
        : TDataRecord(ASession, ADataClass, AClass, ARecords), fDocument(ADocument) {}

    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("VERSION"); }
    // The list's cache folder and "VER<major>.<minor>".
    QString CacheDir() override;
    // A version is never edited or deleted: both end silently.
    void BeforeEdit() override;
    void BeforeDelete(bool& AContinue, bool& AKeepDeleted) override;

    // The document the version belongs to (not counted).
    TDataRecord* Document() const { return fDocument; }
    QString GetVersionComment() const;
    TDateTime GetVersionCompletitionDate() const;
    // Makes the version's files the document's current ones: checks the document out when it is
    // not, saves it and checks it in again (a document the user had checked out stays so).
    void RevertToThisVersion();

private:
    TDataRecord* fDocument = nullptr;
};

class TDataRecordVersions : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TDataRecordVersions)
public:
    // The versions of the document, over the session's SYS$VERSION, which from then on counts as a
    // document class (its records carry files).
    TDataRecordVersions(TSession* ASession, TDataRecord* ADocument);

    // Reads the versions of a stored document once; a document without versions stays unread.
    void Open() override;
    // Versions are never added here: ends silently.
    void BeforeAdd() override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("VERSION"); }
    // The program's temporary folder and the document's ID.
    QString CacheDir() override;
    TDataRecordVersion* Get(int32_t AIndex) const { return TRecords::Get<TDataRecordVersion>(AIndex); }
    TDataRecord* Document() const { return fDocument; }

private:
    TDataRecord* fDocument = nullptr;
};
