// The events of records and record sets: one interface per event (the sort interface carries two),
// which a subscriber implements for the events it wants, and TRecordEventDispatcher, one sending
// operation per event. Events about a record go to the record's own subscribers and then to its
// set's; the record and the set call the dispatcher of each in turn.
#pragma once

#include "Client/model/Client.EventDispatcher.h"

#include <QString>

#include <cstdint>

// Forward declarations are enough because the events pass records and sets only as pointers. A
// subscriber that looks inside them has to include their header itself.
class TRecord;
class TRecords;
// The update status of a record (Client.Data); its change is an event.
enum TRecordStatus : uint8_t { usUnmodified = 0, usModified = 1, usNew = 2, usDeleted = 3, usNewDeleted = 4 };

// Gives an interface its slot and its IID as compile-time constants. The slots below run from 0 to
// 19 without a gap or a repeat; a new event needs a number and an IID of its own. The macro brings
// its own semicolons, so its uses have none, and it must stand in the public part for the
// constants to be readable from outside.
#define QV_EVENT_INTERFACE(Slot, Guid)                                                                       \
    static constexpr int32_t EventSlot = Slot;                                                               \
    static constexpr const char* IID = Guid;

// The event interfaces derive virtually from IUnknown, so a class that implements several of them
// has a single IUnknown base and one set of its methods.
class IOnRecordBeforeSave : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(0, "{5D43EAC0-2C05-41BC-AC4E-8669575ECF4E}")
    virtual void OnRecordBeforeSave(TRecord* ARecord) = 0;
};
class IOnRecordAfterSave : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(1, "{73B5922E-8C91-41B2-A9AD-648643FF7509}")
    virtual void OnRecordAfterSave(TRecord* ARecord) = 0;
};
class IOnRecordBeforeDelete : public virtual IUnknown {
public:
    // Several IIDs in this header differ by a digit or two, so compare the whole text when adding
    // or copying one.
    QV_EVENT_INTERFACE(2, "{73B5922E-8C91-C1B2-AADD-000043FF7509}")
    virtual void OnRecordBeforeDelete(TRecord* ARecord) = 0;
};
class IOnRecordAfterDelete : public virtual IUnknown {
public:
    // Differs from the IID of the before-delete event only in the last digit of the first group.
    QV_EVENT_INTERFACE(3, "{73B59223-8C91-C1B2-AADD-000043FF7509}")
    virtual void OnRecordAfterDelete(TRecord* ARecord) = 0;
};
class IOnRecordBeforeEdit : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(4, "{FFA29516-A8A6-464F-BCD3-3B18382AD4AF}")
    virtual void OnRecordBeforeEdit(TRecord* ARecord) = 0;
};
class IOnRecordAfterEdit : public virtual IUnknown {
public:
    // Differs from the IID of the before-edit event only in its final digit.
    QV_EVENT_INTERFACE(5, "{FFA29516-A8A6-464F-BCD3-3B18382AD4AE}")
    virtual void OnRecordAfterEdit(TRecord* ARecord) = 0;
};
class IOnRecordBeforeCancel : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(6, "{1235922E-8C91-C1B2-AD0D-120043FF7509}")
    virtual void OnRecordBeforeCancel(TRecord* ARecord) = 0;
};
class IOnRecordAfterCancel : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(7, "{1235922E-8C91-C1B2-AD0D-121143FF7509}")
    virtual void OnRecordAfterCancel(TRecord* ARecord) = 0;
};
// Gets the field both as index and as name, so a subscriber can compare whichever it holds without
// a lookup.
class IOnRecordBeforeChange : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(8, "{DACC88EF-772A-4177-A78B-8F8121D811D4}")
    virtual void OnRecordBeforeChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName) = 0;
};
class IOnRecordAfterChange : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(9, "{73B5922E-8C91-C1B2-AD0D-000043FF7509}")
    virtual void OnRecordAfterChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName) = 0;
};
class IOnRecordCalcFields : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(10, "{9EBBEA70-6941-48C9-8170-3DC7EB365D39}")
    virtual void OnRecordCalcFields(TRecord* ARecord) = 0;
};
class IOnRecordUpdateStatusChanged : public virtual IUnknown {
public:
    // Differs from the after-change IID only inside the last group, 0085 against 0000.
    QV_EVENT_INTERFACE(11, "{73B5922E-8C91-C1B2-AD0D-008543FF7509}")
    virtual void OnRecordUpdateStatusChanged(TRecord* ARecord, TRecordStatus APrevStatus,
                                             TRecordStatus ANewStatus) = 0;
};
// Concerns one record; the next interface, one letter longer in name, concerns a set. They have
// separate slots, 12 and 13, though both dispatcher operations are called DoDestroy.
class IOnRecordDestroy : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(12, "{73B5922E-8C91-C1B2-ADDD-000043FF4859}")
    virtual void OnRecordDestroy(TRecord* ARecord) = 0;
};
class IOnRecordsDestroy : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(13, "{73B5922E-8C91-C1B2-ADDD-000043FF7509}")
    virtual void OnRecordsDestroy(TRecords* ARecords) = 0;
};
class IOnRecordsOpen : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(14, "{73B5922E-8C91-C1B2-AADD-000043FF7519}")
    virtual void OnRecordsOpen(TRecords* ARecords) = 0;
};
class IOnRecordsClose : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(15, "{1231232E-8C91-C1B2-AADD-000043FF7519}")
    virtual void OnRecordsClose(TRecords* ARecords) = 0;
};
class IOnRecordsClear : public virtual IUnknown {
public:
    // Follows the close IID with only the last two digits changed, 20 after 19.
    QV_EVENT_INTERFACE(16, "{1231232E-8C91-C1B2-AADD-000043FF7520}")
    virtual void OnRecordsClear(TRecords* ARecords) = 0;
};
class IOnRecordsBeforeInsert : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(17, "{73B5922E-8C91-1234-AD0D-120043FF7509}")
    virtual void OnRecordsBeforeInsert(TRecords* ARecords) = 0;
};
class IOnRecordsAfterInsert : public virtual IUnknown {
public:
    // Shares all but its third group with the before-insert IID.
    QV_EVENT_INTERFACE(18, "{73B5922E-8C91-C1B2-AD0D-120043FF7509}")
    virtual void OnRecordsAfterInsert(TRecords* ARecords, TRecord* ARecord) = 0;
};
// The one interface here with two methods under a single slot. Both are pure virtual, so a
// subscriber has to implement both, if only with an empty body.
class IOnRecordsSort : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(19, "{A74F8032-B3E8-4480-B211-023C1E90E29C}")
    virtual void OnRecordsBeforeSort(TRecords* ARecords) = 0;
    virtual void OnRecordsAfterSort(TRecords* ARecords) = 0;
};

// One sending operation per event of records and record sets. Every one delivers to GetCount
// positions (nothing while disabled or locked) except the status change, which reaches every
// registered subscriber, and close and clear when forced.
class TRecordEventDispatcher : public TEventDispatcher {
public:
    using TEventDispatcher::TEventDispatcher;

    // This operation and the next carry "On" in their names, unlike the rest; keep that in mind
    // when searching for a sender.
    void DoOnBeforeSave(TRecord* ARecord);
    void DoOnAfterSave(TRecord* ARecord);
    void DoBeforeDelete(TRecord* ARecord);
    void DoAfterDelete(TRecord* ARecord);
    void DoBeforeEdit(TRecord* ARecord);
    void DoAfterEdit(TRecord* ARecord);
    void DoBeforeCancel(TRecord* ARecord);
    void DoAfterCancel(TRecord* ARecord);
    void DoBeforeChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName);
    void DoAfterChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName);
    void DoCalcFields(TRecord* ARecord);
    // The caller supplies both states; the dispatcher neither compares them nor skips a call in
    // which they are equal.
    void DoUpdateStatusChanged(TRecord* ARecord, TRecordStatus APrevStatus, TRecordStatus ANewStatus);
    // From the last subscriber to the first.
    void DoDestroy(TRecord* ARecord);
    void DoDestroy(TRecords* ARecords);
    void DoOpen(TRecords* ARecords);
    // Unforced, a close goes unseen while events are off, so a subscriber that builds up state on
    // open cannot count on a matching close.
    void DoClose(TRecords* ARecords, bool AForceEvent);
    void DoClear(TRecords* ARecords, bool AForceEvent);
    void DoBeforeInsert(TRecords* ARecords);
    void DoAfterInsert(TRecords* ARecords, TRecord* ARecord);
    // The dispatcher does not pair the two sort calls. Code that sorts has to send both, or
    // subscribers that suspend work in the first never resume it.
    void DoBeforeSort(TRecords* ARecords);
    void DoAfterSort(TRecords* ARecords);
};
