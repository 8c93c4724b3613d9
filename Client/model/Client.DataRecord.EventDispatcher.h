// The events that only records of data classes send: the server add, change and delete around
// their requests, check-out and check-in, the user's access state, and the document-file list.
// A data record sends them through its own dispatcher whatever its class: the sending operations
// use nothing but the subscriber list.
#pragma once

#include "Client/model/Client.Data.EventDispatcher.h"

#include <cstdint>

class TDataRecord;
class TDocumentFiles;
class TDocumentFile;

class IOnRecordBeforePermanentAdd : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(20, "{ED000000-D0C1-0000-0000-000000000002}")
    virtual void OnRecordBeforePermanentAdd(TDataRecord* ARecord) = 0;
};
class IOnRecordAfterPermanentAdd : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(21, "{FD919FA0-7E94-4C14-AF9E-CE29BCD700C4}")
    virtual void OnRecordAfterPermanentAdd(TDataRecord* ARecord) = 0;
};
class IOnRecordBeforePermanentChange : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(22, "{ED000000-D0C1-0000-0000-000000000001}")
    virtual void OnRecordBeforePermanentChange(TDataRecord* ARecord) = 0;
};
class IOnRecordAfterPermanentChange : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(23, "{ABA4D479-B9E3-4565-BA94-0123FFABE0DF}")
    virtual void OnRecordAfterPermanentChange(TDataRecord* ARecord) = 0;
};
class IOnRecordBeforePermanentDelete : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(24, "{ED000000-D0C1-0000-0000-000000000003}")
    virtual void OnRecordBeforePermanentDelete(TDataRecord* ARecord) = 0;
};
class IOnRecordAfterPermanentDelete : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(25, "{D9FA7C68-11A1-4A41-AE68-DFE8BF62B495}")
    virtual void OnRecordAfterPermanentDelete(TDataRecord* ARecord) = 0;
};
class IOnDocumentBeforeCheckOut : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(26, "{ED000000-D0C1-0000-0000-000000000020}")
    virtual void OnDocumentBeforeCheckOut(TDataRecord* ARecord, uint16_t AOperation) = 0;
};
class IOnDocumentAfterCheckOut : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(27, "{043EC3F8-34BB-4364-B81E-058A2277EBCB}")
    virtual void OnDocumentAfterCheckOut(TDataRecord* ARecord, uint16_t AOperation) = 0;
};
class IOnRecordUserAccessChanged : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(28, "{ED000000-D0C1-0000-0000-000000000014}")
    virtual void OnRecordUserAccessChanged(TDataRecord* ARecord, uint16_t APrevState, uint16_t ANewState) = 0;
};
class IOnFilesAdd : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(29, "{ED000000-D0C1-0000-F11E-000000000010}")
    virtual void OnFilesAdd(TDataRecord* ARecord, TDocumentFiles* AFiles, TDocumentFile* AFile) = 0;
};
class IOnFilesDelete : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(30, "{ED000000-D0C1-0000-F11E-000000000012}")
    virtual void OnFilesDelete(TDataRecord* ARecord, TDocumentFiles* AFiles, TDocumentFile* AFile) = 0;
};
class IOnFilesClear : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(31, "{ED000000-D0C1-0000-F11E-000000000013}")
    virtual void OnFilesClear(TDataRecord* ARecord, TDocumentFiles* AFiles) = 0;
};
class IOnFilesOpen : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(32, "{ED000000-D0C1-0000-F11E-000000000014}")
    virtual void OnFilesOpen(TDataRecord* ARecord, TDocumentFiles* AFiles) = 0;
};
class IOnFilesChange : public virtual IUnknown {
public:
    QV_EVENT_INTERFACE(33, "{ED000000-D0C1-0000-F11E-000000000015}")
    virtual void OnFilesChange(TDataRecord* ARecord, TDocumentFiles* AFiles, TDocumentFile* AFile) = 0;
};

class TDataRecordEventDispatcher : public TRecordEventDispatcher {
public:
    using TRecordEventDispatcher::TRecordEventDispatcher;

    void DoOnBeforePermanentAdd(TDataRecord* ARecord);
    void DoOnAfterPermanentAdd(TDataRecord* ARecord);
    void DoOnBeforePermanentChange(TDataRecord* ARecord);
    void DoOnAfterPermanentChange(TDataRecord* ARecord);
    void DoOnBeforePermanentDelete(TDataRecord* ARecord);
    void DoOnAfterPermanentDelete(TDataRecord* ARecord);
    void DoOnBeforeCheckOut(TDataRecord* ARecord, uint16_t AOperation);
    void DoOnAfterCheckOut(TDataRecord* ARecord, uint16_t AOperation);
    void OnUserAccessChanged(TDataRecord* ARecord, uint16_t APrevState, uint16_t ANewState);
    void DoOnFilesAdd(TDataRecord* ARecord, TDocumentFiles* AFiles, TDocumentFile* AFile);
    void DoOnFilesDelete(TDataRecord* ARecord, TDocumentFiles* AFiles, TDocumentFile* AFile);
    void DoOnFilesClear(TDataRecord* ARecord, TDocumentFiles* AFiles);
    void DoOnFilesOpen(TDataRecord* ARecord, TDocumentFiles* AFiles);
    void DoOnFilesChange(TDataRecord* ARecord, TDocumentFiles* AFiles, TDocumentFile* AFile);
};
