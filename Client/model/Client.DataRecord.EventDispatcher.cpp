// The events that only records of data classes send: the server add, change and delete around their
// requests, check-out and check-in, the user's access state, and the document-file list.
#include "Client/model/Client.DataRecord.EventDispatcher.h"

void TDataRecordEventDispatcher::DoOnBeforePermanentAdd(TDataRecord* ARecord) {
    Deliver<IOnRecordBeforePermanentAdd>(
        GetCount(), [&](IOnRecordBeforePermanentAdd* s) { s->OnRecordBeforePermanentAdd(ARecord); });
}

void TDataRecordEventDispatcher::DoOnAfterPermanentAdd(TDataRecord* ARecord) {
    Deliver<IOnRecordAfterPermanentAdd>(
        GetCount(), [&](IOnRecordAfterPermanentAdd* s) { s->OnRecordAfterPermanentAdd(ARecord); });
}

void TDataRecordEventDispatcher::DoOnBeforePermanentChange(TDataRecord* ARecord) {
    Deliver<IOnRecordBeforePermanentChange>(
        GetCount(), [&](IOnRecordBeforePermanentChange* s) { s->OnRecordBeforePermanentChange(ARecord); });
}

void TDataRecordEventDispatcher::DoOnAfterPermanentChange(TDataRecord* ARecord) {
    Deliver<IOnRecordAfterPermanentChange>(
        GetCount(), [&](IOnRecordAfterPermanentChange* s) { s->OnRecordAfterPermanentChange(ARecord); });
}

void TDataRecordEventDispatcher::DoOnBeforePermanentDelete(TDataRecord* ARecord) {
    Deliver<IOnRecordBeforePermanentDelete>(
        GetCount(), [&](IOnRecordBeforePermanentDelete* s) { s->OnRecordBeforePermanentDelete(ARecord); });
}

void TDataRecordEventDispatcher::DoOnAfterPermanentDelete(TDataRecord* ARecord) {
    Deliver<IOnRecordAfterPermanentDelete>(
        GetCount(), [&](IOnRecordAfterPermanentDelete* s) { s->OnRecordAfterPermanentDelete(ARecord); });
}

void TDataRecordEventDispatcher::DoOnBeforeCheckOut(TDataRecord* ARecord, uint16_t AOperation) {
    Deliver<IOnDocumentBeforeCheckOut>(
        GetCount(), [&](IOnDocumentBeforeCheckOut* s) { s->OnDocumentBeforeCheckOut(ARecord, AOperation); });
}

void TDataRecordEventDispatcher::DoOnAfterCheckOut(TDataRecord* ARecord, uint16_t AOperation) {
    Deliver<IOnDocumentAfterCheckOut>(
        GetCount(), [&](IOnDocumentAfterCheckOut* s) { s->OnDocumentAfterCheckOut(ARecord, AOperation); });
}

void TDataRecordEventDispatcher::OnUserAccessChanged(TDataRecord* ARecord, uint16_t APrevState,
                                                     uint16_t ANewState) {
    Deliver<IOnRecordUserAccessChanged>(GetCount(), [&](IOnRecordUserAccessChanged* s) {
        s->OnRecordUserAccessChanged(ARecord, APrevState, ANewState);
    });
}

void TDataRecordEventDispatcher::DoOnFilesAdd(TDataRecord* ARecord, TDocumentFiles* AFiles,
                                              TDocumentFile* AFile) {
    Deliver<IOnFilesAdd>(GetCount(), [&](IOnFilesAdd* s) { s->OnFilesAdd(ARecord, AFiles, AFile); });
}

void TDataRecordEventDispatcher::DoOnFilesDelete(TDataRecord* ARecord, TDocumentFiles* AFiles,
                                                 TDocumentFile* AFile) {
    Deliver<IOnFilesDelete>(GetCount(), [&](IOnFilesDelete* s) { s->OnFilesDelete(ARecord, AFiles, AFile); });
}

void TDataRecordEventDispatcher::DoOnFilesClear(TDataRecord* ARecord, TDocumentFiles* AFiles) {
    Deliver<IOnFilesClear>(GetCount(), [&](IOnFilesClear* s) { s->OnFilesClear(ARecord, AFiles); });
}

void TDataRecordEventDispatcher::DoOnFilesOpen(TDataRecord* ARecord, TDocumentFiles* AFiles) {
    Deliver<IOnFilesOpen>(GetCount(), [&](IOnFilesOpen* s) { s->OnFilesOpen(ARecord, AFiles); });
}

void TDataRecordEventDispatcher::DoOnFilesChange(TDataRecord* ARecord, TDocumentFiles* AFiles,
                                                 TDocumentFile* AFile) {
    Deliver<IOnFilesChange>(GetCount(), [&](IOnFilesChange* s) { s->OnFilesChange(ARecord, AFiles, AFile); });
}
