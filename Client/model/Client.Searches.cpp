// Saved searches: records of SYS$SEARCH whose query tree the server keeps as a definition of its
// own, sent with every add and edit and read back on first use.
#include "Client/model/Client.Searches.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QDateTime>

namespace {

// Ties a search record to its query tree: the record's values live in the data record, while the
// tree is a separate definition fetched by the first call of Queries() and kept in fQueries.
// Adding or editing writes both in one request, with the tree serialized into a memory stream by
// the session methods at the end. Cancelling drops local tree changes and fetches the definition
// again. Code that must not cause a server request tests fQueries directly instead of calling
// Queries().
const QString SSearchClass = QStringLiteral("SYS$SEARCH");
// FLAGS bit 11: the search holds more than one query.
constexpr int32_t SManyQueries = 0x800;

} // namespace

TDataClass* SearchDataClass(TSession* ASession) {
    TDataClass* cls = ASession->GetDataClasses()->ClassByName(SSearchClass);
    // Raised while TSearches is being constructed, so no record set comes to exist without its
    // data class.
    if (!cls)
        throw EAssertionFailed(QStringLiteral("The data class SYS$SEARCH of saved searches is not loaded"));
    return cls;
}

// ---------------------------------------------------------------------------------------------
// TSearch

TSearch::TSearch(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, TRecords* ARecords)
    : TDataRecord(ASession, ADataClass, AClass, ARecords), fNameIdx(Pos("NAME")), fLabelIdx(Pos("LABEL")),
      fDescriptionIdx(Pos("DESCRIPTION")), fCategoryIdx(Pos("CAT")), fIconIdx(Pos("ICON")),
      fMonIdx(Pos("MON")), fFlagsIdx(ADataClass->fidx_Flags) {}

TSearch::~TSearch() = default;

// The new record shares this one's session, class and record list, and takes over its options.
TRef<TRecord> TSearch::CreateRecord() {
    TRef<TSearch> search(new TSearch(fClientSession, fDataClass, fClass, fRecords));
    search->SetOptions(fOptions.get());
    return search;
}

int32_t TSearch::GetMonitorTime() const {
    return V2Int(ValueAt(fMonIdx), 0);
}

void TSearch::SetMonitorTime(int32_t AValue) {
    // A negative index means the class has no such attribute; the call then does nothing.
    if (fMonIdx >= 0) SetValueByIndex(fMonIdx, TVariant(AValue));
}

IIcon* TSearch::GetIcon() {
    const QString name = Text(fIconIdx);
    // Looked up by name once and then kept. A lookup that finds nothing is not remembered, so the
    // next call tries again, for instance once the session has its icons.
    if (!fIcon && !name.isEmpty())
        if (TIcons* icons = fClientSession->GetIcons()) fIcon = static_cast<IIcon*>(icons->GetByName(name));
    return fIcon.get();
}

void TSearch::SetIcon(IIcon* AIcon) {
    // The object is kept even when the class has no ICON attribute; the record itself stores only
    // the icon's name, or null for none.
    fIcon = AIcon;
    if (fIconIdx >= 0) SetValueByIndex(fIconIdx, AIcon ? TVariant(AIcon->Name()) : TVariant());
}

TDateTime TSearch::GetLastAccessTime() {
    throw EAssertionFailed(QStringLiteral("DO NOT use TSearch.GetLastAccessTime"));
}

void TSearch::SetLastAccessTime(TDateTime) {
    throw EAssertionFailed(QStringLiteral("DO NOT use TSearch.SetLastAccessTime"));
}

TSearchQueries* TSearch::Queries() {
    if (!fQueries) {
        // The list must be in fQueries before the definition is read, because RetriveQueries()
        // calls Queries() itself and would otherwise recurse without end.
        fQueries = std::make_unique<TSearchQueries>(fClientSession, this);
        RetriveQueries();
    }
    return fQueries.get();
}

void TSearch::RetriveQueries() {
    // A record not yet on the server has no definition there, so its list stays as it is.
    if (IsNew() || IsNewDeleted()) return;
    fClientSession->SearchGetDefinition(GetIDText(), Queries());
}

// Stops at the first query that passes and gives false for an empty list. It walks the root list
// only, and loads the tree if that has not happened yet.
template <class F> bool TSearch::AnyQuery(F&& ATest) {
    for (TSearchQuery* query : *Queries())
        if (ATest(query)) return true;
    return false;
}

bool TSearch::MustConditionNeedsValue() {
    return AnyQuery([](TSearchQuery* Q) { return Q->GetMustConditionNeedsValue(); });
}

bool TSearch::ConditionNeedsValue() {
    return AnyQuery([](TSearchQuery* Q) { return Q->GetConditionNeedsValue(); });
}

bool TSearch::VisibleConditionNeedsValue() {
    return AnyQuery([](TSearchQuery* Q) { return Q->GetVisibleConditionNeedsValue(); });
}

bool TSearch::IsModified() {
    // A tree that was never loaded cannot have been changed, so asking does not fetch it.
    return TDataRecord::IsModified() || (fQueries && fQueries->IsModified());
}

void TSearch::BeforeSave(bool& AContinue) {
    if (AContinue && fFlagsIdx >= 0) {
        // Only bit 11 is this record's to say; the other bits stay as the server gave them.
        const int32_t flags = V2Int(ValueAt(fFlagsIdx), 0);
        // With flags 0x001, two queries give 0x801; with flags 0x801, a single query gives 0x001.
        const int32_t wanted = Queries()->Count() > 1 ? (flags | SManyQueries) : (flags & ~SManyQueries);
        // An empty value reads as 0, so with one query wanted equals flags; the second test still
        // writes the 0, so that the attribute is not left null.
        if (wanted != flags || VarIsNullOrEmpty(ValueAt(fFlagsIdx)))
            SetValueByIndex(fFlagsIdx, TVariant(wanted));
    }
    TDataRecord::BeforeSave(AContinue);
}

void TSearch::ServerRecordAdd(IParameters* AAttributes, ILogAttributes*) {
    // The modified mark is cleared only after the request has returned; if it raises, the tree
    // still counts as changed.
    fClientSession->SearchAdd(GetIDText(), AAttributes, Queries());
    Queries()->SetModified(false);
}

void TSearch::ServerRecordEdit(IParameters* AAttributes, bool, bool, ILogAttributes*) {
    // Queries() loads the definition first if needed, so an edit of the label alone still sends
    // the full tree and not an empty one.
    fClientSession->SearchEdit(GetIDText(), AAttributes, Queries());
    Queries()->SetModified(false);
}

// The data record's delete sends this once; no second request follows it.
void TSearch::ServerRecordDelete(ILogAttributes*) {
    fClientSession->SearchDelete(GetIDText());
}

void TSearch::AfterCancel() {
    TDataRecord::AfterCancel();
    // A new record keeps its tree, as the server has nothing to restore it from, and a tree never
    // loaded needs no reset.
    if (IsNew() || IsNewDeleted() || !fQueries) return;
    fQueries->Clear();
    RetriveQueries();
}

void TSearch::Cancel() {
    // The record's cancel stops at once for unchanged values and would leave a changed tree.
    const bool treeOnly = Status() == usUnmodified && fQueries && fQueries->IsModified();
    // treeOnly is taken before this call, since cancelling can alter the status it depends on.
    // When values were changed too, the reload is left to AfterCancel().
    TDataRecord::Cancel();
    if (!treeOnly) return;
    fQueries->Clear();
    RetriveQueries();
}

// A null source changes nothing; a record of another type raises before anything is copied.
void TSearch::Assign(TRecord* ASource) {
    auto* source = dynamic_cast<TSearch*>(ASource);
    if (ASource && !source)
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TSearch"));
    if (!source) return;
    fDataRecordsClass = source->fDataRecordsClass;
    TDataRecord::Assign(ASource);
    if (source->fQueries) {
        // The copy is built aside and moved in when complete, so an error while copying leaves the
        // old tree in place. The new list has this search as its owner, not the source.
        auto list = std::make_unique<TSearchQueries>(fClientSession, this);
        list->Assign(source->fQueries.get());
        fQueries = std::move(list);
    } else {
        fQueries.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// TSearches

TSearches::TSearches(TSession* ASession) : TDataRecords(ASession, SearchDataClass(ASession)) {}

void TSearches::AfterAdd(TRecord* ARecord) {
    TDataRecords::AfterAdd(ARecord);
    // The cast relies on CreateRecord() below making TSearch objects.
    auto* search = static_cast<TSearch*>(ARecord);
    search->SetName(SearchNameOfTime(QDateTime::currentDateTimeUtc()));
    search->SetLabel(search->GetLabel() + QStringLiteral(" (copy)"));
}

TRef<TRecords> TSearches::CreateRecords() {
    return TRef<TRecords>(new TSearches(fClientSession));
}

TRef<TRecord> TSearches::CreateRecord() {
    TRef<TSearch> search(new TSearch(fClientSession, fDataClass, fClass.get(), this));
    search->SetOptions(fOptions.get());
    return search;
}

void TSearches::Assign(TRecords* ASource) {
    if (ASource && !dynamic_cast<TSearches*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TSearches"));
    TDataRecords::Assign(ASource);
}

// Only the year is padded, to two digits: 5 March 2024, 09:07:03 gives "5-3-24:9:7:3".
QString SearchNameOfTime(const QDateTime& AUtc) {
    const QDate d = AUtc.date();
    const QTime t = AUtc.time();
    return QStringLiteral("%1-%2-%3:%4:%5:%6")
        .arg(d.day())
        .arg(d.month())
        .arg(d.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

// ---------------------------------------------------------------------------------------------
// The session's search requests. The session's unit stays below this one, so the operations that
// write and read a query tree live here.

namespace {
void SendSearch(ISession* AServer, bool AAdd, const QString& AID, IParameters* AAttributes,
                TSearchQueries* AQueries) {
    TMemoryStream stream;
    if (AQueries) AQueries->SaveToStream(stream);
    // Writing leaves the position at the end, so it is set back for the definition to be read from
    // its start. Without a list the stream stays empty.
    stream.SetPosition(0);
    if (AAdd)
        AServer->SearchAdd(AID, AAttributes, &stream);
    else
        AServer->SearchEdit(AID, AAttributes, &stream);
}
} // namespace

void TSession::SearchAdd(const QString& ASearchID, IParameters* AAttributes, TSearchQueries* AQueries) {
    SendSearch(fServer.get(), true, ASearchID, AAttributes, AQueries);
}

void TSession::SearchEdit(const QString& ASearchID, IParameters* AAttributes, TSearchQueries* AQueries) {
    SendSearch(fServer.get(), false, ASearchID, AAttributes, AQueries);
}

void TSession::SearchGetDefinition(const QString& ASearchID, TSearchQueries* AQueries) {
    TMemoryStream stream;
    fServer->SearchGetDefinition(ASearchID, &stream);
    // An empty stream stands for a search without queries; there is no JSON text to parse, so the
    // list is just emptied.
    if (stream.Size() == 0) {
        AQueries->Clear();
        return;
    }
    stream.SetPosition(0);
    AQueries->LoadFromStream(stream);
}
