// Saved searches: records of SYS$SEARCH (name, label, description, category, icon, monitoring
// time, flags) whose query tree the server keeps as a definition of its own, sent with every add
// and edit and read back on first use. Main thread only.
#pragma once

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.SearchQueries.h"

#include <memory>

class TSearch : public TDataRecord, public ISearchQueriesOwner {
    Q_GADGET
    QV_OBJECT(TSearch)
public:
    template <class C>
    TSearch(TSession* ASession, C* ADataClass, TRecords* ARecords)
        : TSearch(ASession, ADataClass, static_cast<IDataClass*>(ADataClass), ARecords) {}
    TSearch(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, TRecords* ARecords);
    ~TSearch() override;

    TRef<TRecord> CreateRecord() override;
    // Keeps FLAGS bit 11 for a search of more than one query, then saves as any data record.
    void BeforeSave(bool& AContinue) override;
    void AfterCancel() override;
    // A stored search whose query tree alone changed reads its tree again too.
    void Cancel() override;
    QString ObjectType() override { return QStringLiteral("SEARCH"); }
    void Assign(TRecord* ASource) override;
    bool IsModified() override;
    void ServerRecordAdd(IParameters* AAttributes, ILogAttributes* AChangeLog) override;
    void ServerRecordEdit(IParameters* AAttributes, bool AUnlockRecord, bool ACheckIn,
                          ILogAttributes* AChangeLog) override;
    void ServerRecordDelete(ILogAttributes* AChangeLog) override;

    QString GetName() const { return Text(fNameIdx); }
    void SetName(const QString& AValue) { SetText(fNameIdx, AValue); }
    QString GetLabel() const { return Text(fLabelIdx); }
    void SetLabel(const QString& AValue) { SetText(fLabelIdx, AValue); }
    QString GetDescription() const { return Text(fDescriptionIdx); }
    void SetDescription(const QString& AValue) { SetText(fDescriptionIdx, AValue); }
    QString GetCategory() const { return Text(fCategoryIdx); }
    void SetCategory(const QString& AValue) { SetText(fCategoryIdx, AValue); }
    int32_t GetMonitorTime() const;
    void SetMonitorTime(int32_t AValue);
    // The cached icon; without one, the session's icon that ICON names, kept when found (none is
    // looked up again on the next call).
    IIcon* GetIcon();
    void SetIcon(IIcon* AIcon);
    // Not kept on the client: both raise.
    [[noreturn]] TDateTime GetLastAccessTime();
    [[noreturn]] void SetLastAccessTime(TDateTime AValue);
    void SetDataRecordsClass(const TDataRecordsClass* AValue) { fDataRecordsClass = AValue; }
    // The query tree: made on first use and filled from the server.
    TSearchQueries* Queries();
    void RetriveQueries();
    bool MustConditionNeedsValue();
    bool ConditionNeedsValue();
    bool VisibleConditionNeedsValue();

    // ----- ISearchQueriesOwner -----
    QString SearchLabel() override { return GetLabel(); }
    void SetSearchLabel(const QString& ALabel) override { SetLabel(ALabel); }
    bool SearchIsEditing() override { return IsEditing(); }
    const TDataRecordsClass* SearchDataRecordsClass() override { return fDataRecordsClass; }

private:
    friend class TSearches;
    QString Text(int32_t AIndex) const { return V2Str(ValueAt(AIndex)); }
    void SetText(int32_t AIndex, const QString& AValue) {
        if (AIndex >= 0) SetValueByIndex(AIndex, AValue);
    }
    template <class F> bool AnyQuery(F&& ATest);

    std::unique_ptr<TSearchQueries> fQueries;
    const TDataRecordsClass* fDataRecordsClass = nullptr;
    TRef<IIcon> fIcon;
    int32_t fNameIdx = -1, fLabelIdx = -1, fDescriptionIdx = -1, fCategoryIdx = -1, fIconIdx = -1,
            fMonIdx = -1, fFlagsIdx = -1;
};

class TSearches : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TSearches)
public:
    // Over the session's class SYS$SEARCH.
    explicit TSearches(TSession* ASession);

    TSearch* Get(int32_t AIndex) const { return TRecords::Get<TSearch>(AIndex); }
    TSearch* GetByID(const QString& AID) const {
        return Cast<TSearch>(Find(QStringLiteral("ID"), AID, false));
    }
    TSearch* GetByName(const QString& AName) const {
        return Cast<TSearch>(Find(QStringLiteral("NAME"), AName, false));
    }
    // The new search's NAME is the UTC time "d-m-yy:h:n:s", its LABEL the label with " (copy)".
    void AfterAdd(TRecord* ARecord) override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("SEARCH"); }
    void Assign(TRecords* ASource) override;
};

// The session's class SYS$SEARCH; raises EAssertionFailed when its class list has none.
TDataClass* SearchDataClass(TSession* ASession);

// The UTC time as a new saved search's name: day, month, two-digit year, hour, minute, second.
QString SearchNameOfTime(const QDateTime& AUtc);
