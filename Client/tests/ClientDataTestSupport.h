// What the record model's tests share: a record and a set class over a field list made in the
// test (key "ID"), and a subscriber that implements every event interface and writes each
// notification it gets into a journal.
#pragma once

#include "Client/model/Client.Data.h"
#include "Client/model/Client.DataRecord.EventDispatcher.h"

#include "Common/Common.Classes.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Data.h"
#include "Common/Common.Utils.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ClientDataTests {

// A counted field list: ID (text), NAME (text), AGE (integer), NOTE (text, no attributes), then
// whatever the test adds.
inline TClassFields* NewFields() {
    // No reference is taken here, so the caller must hold one before passing the list on, as
    // NewSet does.
    auto* fields = new TClassFields(QStringLiteral("TEST"), true);
    // The order of the Add calls fixes the positions the tests use as numbers: ID 0, NAME 1, AGE
    // 2, NOTE 3. A field put between them would shift the tests' constants.
    fields->Add(QStringLiteral("ID"), QStringLiteral("id"), QStringLiteral("ID"), TDataClassField::Data,
                TDataClassField::dtFixString, TVariant(), 32, 0, false, true);
    fields->Add(QStringLiteral("NAME"), QStringLiteral("name"), QStringLiteral("Name"), TDataClassField::Data,
                TDataClassField::dtVarString, TVariant(), 100, 0, false, false);
    fields->Add(QStringLiteral("AGE"), QStringLiteral("age"), QStringLiteral("Age"), TDataClassField::Data,
                TDataClassField::dtInteger, TVariant(), 0, 0, false, false);
    // The empty second argument leaves NOTE without a script name, which keeps it out of script
    // streams. Add returns the new field, so its attributes can be cleared in the same statement.
    fields
        ->Add(QStringLiteral("NOTE"), QString(), QStringLiteral("Note"), TDataClassField::Data,
              TDataClassField::dtVarString, TVariant(), 100, 0, false, false)
        ->SetAttributesFlags({});
    return fields;
}

// Turns the record's virtual hooks into functions a test can set on a single record. An unset hook
// does nothing: the overrides do not call the base class, and flags passed by reference keep the
// caller's values.
class TTestRecord : public TRecord {
public:
    using TRecord::TRecord;
    // The new record shares session and field list but belongs to no set, and the hooks set on
    // this one are not carried over.
    TRef<TRecord> CreateRecord() override {
        return TRef<TRecord>(new TTestRecord(fSession, fFields, nullptr));
    }
    QString ObjectType() override { return QStringLiteral("test"); }
    QString KeyField() override { return QStringLiteral("ID"); }

    // Hooks a test may set.
    std::function<void(bool&)> OnBeforeSave;
    // The first flag lets the delete go on, the second asks for the record to be kept in its set's
    // deleted list.
    std::function<void(bool&, bool&)> OnBeforeDelete;
    std::function<void(TRecord*)> OnInitDefaultValues;
    std::function<void(TRecord*)> OnCalcFields;
    // Starts at a value no save is expected to show, so a BeforeSave that never ran cannot pass
    // for one that saw usModified.
    TRecordStatus StatusSeenInBeforeSave = usDeleted;
    void BeforeSave(bool& AContinue) override {
        // Taken before the test's hook runs, so nothing the hook does to the record can change
        // what is noted.
        StatusSeenInBeforeSave = Status();
        // Calling an empty std::function throws, so each hook is tested before it is called.
        if (OnBeforeSave) OnBeforeSave(AContinue);
    }
    void BeforeDelete(bool& AContinue, bool& AKeepDeleted) override {
        if (OnBeforeDelete) OnBeforeDelete(AContinue, AKeepDeleted);
    }
    void CalcFields() override {
        if (OnCalcFields) OnCalcFields(this);
    }
    void InitDefaultValues() override {
        if (OnInitDefaultValues) OnInitDefaultValues(this);
    }
};

// A set whose records are all made by the CreateRecord below, which is why tests may cast them to
// TTestRecord. Its own hooks filter records during loading and saving.
class TTestRecords : public TRecords {
public:
    using TRecords::TRecords;
    // Only session and field list pass to the new set; Folder, DefaultValues and the hooks stay
    // behind.
    TRef<TRecords> CreateRecords() override { return TRef<TRecords>(new TTestRecords(fSession, fFields)); }
    TRef<TRecord> CreateRecord() override {
        auto* record = new TTestRecord(fSession, fFields, this);
        // The function is copied at this moment. Changing DefaultValues later affects only records
        // made after that.
        record->OnInitDefaultValues = DefaultValues;
        return TRef<TRecord>(record);
    }
    QString ObjectType() override { return QStringLiteral("tests"); }
    QString KeyField() override { return QStringLiteral("ID"); }
    // Empty until a test sets Folder; a record in the set builds its own folder beneath it.
    QString CacheDir() override { return Folder; }

    QString Folder;
    // Handed to each record the set creates and run from that record's InitDefaultValues.
    std::function<void(TRecord*)> DefaultValues;
    std::function<void(const QString&, int32_t, bool&)> OnLoading;
    // Gets the record's index, the record and a flag; setting the flag to false leaves the record
    // out of the stream.
    std::function<void(int32_t, TRecord*, bool&)> OnSaving;
    // One "source:index:ID" entry per loaded record, for example "ARCHIVE:0:T". Nothing here
    // empties it between loads.
    QStringList Loaded;
    void OnLoadingRecord(const QString& ASource, int32_t AIndex, bool& AAccept) override {
        if (OnLoading) OnLoading(ASource, AIndex, AAccept);
    }
    void OnLoadedRecord(const QString& ASource, int32_t AIndex, TRecord* ARecord) override {
        Loaded << QStringLiteral("%1:%2:%3").arg(ASource).arg(AIndex).arg(V2Str(ARecord->GetID()));
    }
    void OnSavingRecord(int32_t AIndex, TRecord* ARecord, bool& AAccept) override {
        if (OnSaving) OnSaving(AIndex, ARecord, AAccept);
    }
};

// A set over a fresh field list; the set holds the list's only reference afterwards.
inline TRef<TTestRecords> NewSet() {
    TClassFields* fields = NewFields();
    // This reference keeps the list alive until the set has taken its own; the release after the
    // construction gives it back.
    fields->__AddRef();
    TRef<TTestRecords> set(new TTestRecords(nullptr, fields));
    fields->__Release();
    return set;
}

// A data table as the server returns one.
inline TRef<TData> Table(const QStringList& AFields, const QList<TVariantArray>& ARows,
                         const QString& ASource = QStringLiteral("WORK")) {
    // The column names go in first, then each cell by row and column position. A row shorter than
    // AFields leaves its last cells unset, and without rows the table has only names and source.
    TRef<TData> data = MakeRef<TData>();
    data->GetFields() = AFields;
    data->SetSource(ASource);
    for (qsizetype r = 0; r < ARows.size(); ++r)
        for (qsizetype f = 0; f < ARows[r].size(); ++f)
            data->SetValue(int32_t(r), int32_t(f), ARows[r][f]);
    return data;
}

// A document's files as the server's files read returns them: one stored entry per name ("f" and
// the position as ID), in version AVersion, with LWT when given.
inline TRef<IData> FileRows(const QStringList& ANames, const QString& AVersion = QStringLiteral("v1"),
                            TDateTime ALastWrite = NoDate) {
    // Each row follows the column order given to Table below, so the two must change together. The
    // second name, for instance, becomes ID "f1" with BUILD 1, FLAG 0 and, when no date is given,
    // a Null LWT.
    QList<TVariantArray> rows;
    for (qsizetype i = 0; i < ANames.size(); ++i)
        rows << TVariantArray{QStringLiteral("f%1").arg(i), AVersion, ANames[i], int32_t(1), int32_t(0),
                              IsNoDate(ALastWrite) ? TVariant::Null() : TVariant::FromDate(ALastWrite)};
    // The temporary table reference lives to the end of the full expression, so the returned
    // reference is taken before the first one goes.
    return TRef<IData>(Table({QStringLiteral("ID"), QStringLiteral("VER"), QStringLiteral("NAME"),
                              QStringLiteral("BUILD"), QStringLiteral("FLAG"), QStringLiteral("LWT")},
                             rows)
                           .get());
}

// A set loaded with unmodified records of the given IDs (NAME "n" + ID, AGE the position).
inline TRef<TTestRecords> LoadedSet(const QStringList& AIDs) {
    // For A and B the rows are (A, nA, 0) and (B, nB, 1). NOTE has no column in the table, so no
    // value is loaded for it.
    TRef<TTestRecords> set = NewSet();
    QList<TVariantArray> rows;
    for (qsizetype i = 0; i < AIDs.size(); ++i)
        rows << TVariantArray{AIDs[i], QStringLiteral("n") + AIDs[i], int32_t(i)};
    set->Load(Table({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("AGE")}, rows).get());
    return set;
}

// Follows the set's current order and covers only its live records; those kept in the deleted list
// are not part of Count.
inline QStringList IDs(TRecords* ARecords) {
    QStringList ids;
    for (int32_t i = 0; i < ARecords->Count(); ++i)
        ids << V2Str(ARecords->Get(i)->GetID());
    return ids;
}

// The status is used directly as the index, so the names must stay in the order of the enum's
// values, and a status added there needs an entry here.
inline QString StatusName(TRecordStatus AStatus) {
    static const char* const names[] = {"usUnmodified", "usModified", "usNew", "usDeleted", "usNewDeleted"};
    return QString::fromLatin1(names[AStatus]);
}

// Writes "<name> <event>" for every notification into the journal it shares with other
// subscribers; an action may run inside a chosen event.
class TJournal : public TInterfacedObject,
                 public virtual IOnRecordBeforeSave,
                 public virtual IOnRecordAfterSave,
                 public virtual IOnRecordBeforeDelete,
                 public virtual IOnRecordAfterDelete,
                 public virtual IOnRecordBeforeEdit,
                 public virtual IOnRecordAfterEdit,
                 public virtual IOnRecordBeforeCancel,
                 public virtual IOnRecordAfterCancel,
                 public virtual IOnRecordBeforeChange,
                 public virtual IOnRecordAfterChange,
                 public virtual IOnRecordCalcFields,
                 public virtual IOnRecordUpdateStatusChanged,
                 public virtual IOnRecordDestroy,
                 public virtual IOnRecordsDestroy,
                 public virtual IOnRecordsOpen,
                 public virtual IOnRecordsClose,
                 public virtual IOnRecordsClear,
                 public virtual IOnRecordsBeforeInsert,
                 public virtual IOnRecordsAfterInsert,
                 public virtual IOnRecordsSort {
public:
    // The journal list is held by reference and must outlive this object, destruction notices
    // included. AName goes in front of each entry, which tells several subscribers of one list
    // apart. CalcFields is left out by default.
    TJournal(QStringList& AJournal, QString AName, QStringList AIgnored = {QStringLiteral("CalcFields")})
        : fJournal(AJournal), fName(std::move(AName)), fIgnored(std::move(AIgnored)) {}

    // Runs when the named event arrives here.
    QString ActOn;
    // Runs only when the event's full text equals ActOn, arguments included: "BeforeChange 1
    // NAME", not "BeforeChange".
    std::function<void()> Action;

    void OnRecordBeforeSave(TRecord*) override { Note(QStringLiteral("BeforeSave")); }
    void OnRecordAfterSave(TRecord*) override { Note(QStringLiteral("AfterSave")); }
    void OnRecordBeforeDelete(TRecord*) override { Note(QStringLiteral("BeforeDelete")); }
    void OnRecordAfterDelete(TRecord*) override { Note(QStringLiteral("AfterDelete")); }
    void OnRecordBeforeEdit(TRecord*) override { Note(QStringLiteral("BeforeEdit")); }
    void OnRecordAfterEdit(TRecord*) override { Note(QStringLiteral("AfterEdit")); }
    void OnRecordBeforeCancel(TRecord*) override { Note(QStringLiteral("BeforeCancel")); }
    void OnRecordAfterCancel(TRecord*) override { Note(QStringLiteral("AfterCancel")); }
    void OnRecordBeforeChange(TRecord*, int32_t AFieldIdx, const QString& AFieldName) override {
        Note(QStringLiteral("BeforeChange %1 %2").arg(AFieldIdx).arg(AFieldName));
    }
    // A change of the whole record comes with index -1 and no name, which gives "AfterChange -1 "
    // with a blank at the end.
    void OnRecordAfterChange(TRecord*, int32_t AFieldIdx, const QString& AFieldName) override {
        Note(QStringLiteral("AfterChange %1 %2").arg(AFieldIdx).arg(AFieldName));
    }
    void OnRecordCalcFields(TRecord*) override { Note(QStringLiteral("CalcFields")); }
    // Gives, for example, "Status usUnmodified usModified": the previous status first, then the
    // new one.
    void OnRecordUpdateStatusChanged(TRecord*, TRecordStatus APrev, TRecordStatus ANew) override {
        Note(QStringLiteral("Status %1 %2").arg(StatusName(APrev), StatusName(ANew)));
    }
    void OnRecordDestroy(TRecord*) override { Note(QStringLiteral("RecordDestroy")); }
    void OnRecordsDestroy(TRecords*) override { Note(QStringLiteral("RecordsDestroy")); }
    void OnRecordsOpen(TRecords*) override { Note(QStringLiteral("Open")); }
    void OnRecordsClose(TRecords*) override { Note(QStringLiteral("Close")); }
    void OnRecordsClear(TRecords*) override { Note(QStringLiteral("Clear")); }
    void OnRecordsBeforeInsert(TRecords*) override { Note(QStringLiteral("BeforeInsert")); }
    void OnRecordsAfterInsert(TRecords*, TRecord*) override { Note(QStringLiteral("AfterInsert")); }
    void OnRecordsBeforeSort(TRecords*) override { Note(QStringLiteral("BeforeSort")); }
    void OnRecordsAfterSort(TRecords*) override { Note(QStringLiteral("AfterSort")); }

private:
    // All notifications pass through here. The ignore list is compared with the full text, as
    // ActOn is, and an ignored event neither appears nor starts the action.
    void Note(const QString& AEvent) {
        if (fIgnored.contains(AEvent)) return;
        // Written before the action runs, so whatever the action sets off appears after the event
        // that caused it.
        fJournal << fName + u' ' + AEvent;
        if (Action && AEvent == ActOn) Action();
    }
    QStringList& fJournal;
    QString fName;
    QStringList fIgnored;
};

} // namespace ClientDataTests
