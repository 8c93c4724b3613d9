// The view host's relays of the records view: the level select, the focused and selected record,
// an activation, an insert and a change by the common path; the detail records and the deletion,
// whose answers go back through the view's answer handlers; the script's commands in the view's
// own menu.
#include "desktop/shell/Calvenor.MainWindow.View.Relays.h"

#include "desktop/shell/Calvenor.ViewEvents.h"

void TMainViewHost::OnRecordsView_LevelSelect(QObject* ASender, int32_t ADetail, const TVariant& ARecords,
                                              const TVariant& ARecord) {
    TViewRelays::Fire<Tv8JsRecordsViewViewSelectEvent>(*this, ASender, "viewSelect", gNone,
                                                       [&](Tv8JsRecordsViewViewSelectEvent& AEvent) {
                                                           AEvent.Detail(ADetail);
                                                           AEvent.Records(ARecords);
                                                           AEvent.Record(ARecord);
                                                       });
}

void TMainViewHost::OnRecordsView_GetDetailRecords(QObject* ASender, const TVariant& ARecord, int32_t ADetail,
                                                   const TRef<IAsyncHandler<TVariant>>& AHandler,
                                                   bool& AHaveHandlers) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    if (!view || !TViewRelays::Passes(view, gNone)) return;
    TViewRelays::Guarded(*this, [&] {
        AHaveHandlers = view->EventExists(QStringLiteral("subrecords"));
        if (!AHaveHandlers) return;
        if (AHandler) AHandler->Initialize();
        // The handler's result as it settles: the records, or what its promise gave.
        TViewRelays::FireOn<Tv8JsRecordsViewSubrecordsEvent>(
            *this, view, "subrecords",
            [&](Tv8JsRecordsViewSubrecordsEvent& AEvent) {
                AEvent.Record(ARecord);
                AEvent.Detail(ADetail);
            },
            [AHandler](Tv8JsRecordsViewSubrecordsEvent&, const TVariant& AResult) {
                if (AHandler) AHandler->Process(AResult);
            });
    });
}

void TMainViewHost::OnRecordsView_RecordActivate(QObject* ASender) {
    OnView_DoubleClick(ASender);
}

void TMainViewHost::OnRecordsView_RecordInsert(QObject* ASender, const TVariant& ARecord) {
    TViewRelays::Fire<Tv8JsRecordsViewRecordEvent>(*this, ASender, "insert", gNone,
                                                   [&](Tv8JsRecordsViewRecordEvent& AEvent) { AEvent.Record(ARecord); });
}

void TMainViewHost::OnRecordsView_RecordChange(QObject* ASender, const TVariant& ARecord, const QString& AName,
                                               const TVariant& AValue) {
    TViewRelays::Fire<Tv8JsRecordsViewChangeEvent>(*this, ASender, "change", gNone,
                                                   [&](Tv8JsRecordsViewChangeEvent& AEvent) {
                                                       AEvent.Record(ARecord);
                                                       AEvent.Name(AName);
                                                       AEvent.Value(AValue);
                                                   });
}

void TMainViewHost::OnRecordsView_RecordDelete(QObject* ASender, const TVariant& ARecords,
                                               const TRef<IAsyncHandler<bool>>& AHandler) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    if (!view || !TViewRelays::Passes(view, gNone)) return;
    // Started before looking for a script handler.
    TViewRelays::Verdict<Tv8JsRecordsViewDeleteEvent>(
        *this, view, "delete", AHandler, [&](Tv8JsRecordsViewDeleteEvent& AEvent) { AEvent.Records(ARecords); });
}

void TMainViewHost::OnRecordsView_RecordFocus(QObject* ASender, const TVariant& ARecord) {
    TViewRelays::Fire<Tv8JsRecordsViewRecordEvent>(*this, ASender, "focusRecord", gNone,
                                                   [&](Tv8JsRecordsViewRecordEvent& AEvent) { AEvent.Record(ARecord); });
}

void TMainViewHost::OnRecordsView_RecordSelect(QObject* ASender, const TVariant& ARecord) {
    TViewRelays::Fire<Tv8JsRecordsViewRecordEvent>(*this, ASender, "select", gNone,
                                                   [&](Tv8JsRecordsViewRecordEvent& AEvent) { AEvent.Record(ARecord); });
}

void TMainViewHost::OnRecordsView_ContextMenu(QObject* ASender, QMenu* AMenu) {
    // The records and the record the view passes are not used.
    OnView_ContextMenu(TViewRelays::ViewOf(ASender), AMenu);
}
