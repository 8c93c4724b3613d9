// What the record model's tests share: a subscriber that implements every event interface and
// writes each notification it gets into a journal.
#pragma once

#include "Client.DataRecord.EventDispatcher.h"

#include "Common.Classes.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ClientDataTests {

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
    TJournal(QStringList& AJournal, QString AName, QStringList AIgnored = {QStringLiteral("CalcFields")})
        : fJournal(AJournal), fName(std::move(AName)), fIgnored(std::move(AIgnored)) {}

    // Runs when the named event arrives here.
    QString ActOn;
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
    void OnRecordAfterChange(TRecord*, int32_t AFieldIdx, const QString& AFieldName) override {
        Note(QStringLiteral("AfterChange %1 %2").arg(AFieldIdx).arg(AFieldName));
    }
    void OnRecordCalcFields(TRecord*) override { Note(QStringLiteral("CalcFields")); }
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
    void Note(const QString& AEvent) {
        if (fIgnored.contains(AEvent)) return;
        fJournal << fName + u' ' + AEvent;
        if (Action && AEvent == ActOn) Action();
    }
    QStringList& fJournal;
    QString fName;
    QStringList fIgnored;
};

} // namespace ClientDataTests
