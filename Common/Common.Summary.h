// The summaries of a list of records: which aggregate of which field the record views show, and
// where. One of the setting lists of Common.Sorting.
#pragma once

#include "Common/Common.Sorting.h"

class ISummaryItem : public virtual IBaseInterface {
public:
    virtual QString GetDataClass() = 0;
    virtual void SetDataClass(const QString& Value) = 0;
    virtual QString GetField() = 0;
    // An empty field, kind or position leaves the old one.
    virtual void SetField(const QString& Value) = 0;
    // "sum", "min", "max", "count" or "avg" to the record views.
    virtual QString GetKind() = 0;
    virtual void SetKind(const QString& Value) = 0;
    // "footer", "group" or "groupfooter" to the record views.
    virtual QString GetPosition() = 0;
    virtual void SetPosition(const QString& Value) = 0;
    virtual QString GetFormat() = 0;
    virtual void SetFormat(const QString& Value) = 0;
    // Copies field, kind, position and format, not the data class; nullptr empties field, kind and
    // format and sets the position "footer".
    virtual void Assign(ISummaryItem* ASource) = 0;
};

class ISummary : public virtual IBaseInterface {
public:
    // Updates the item of that field (compared exactly), appended when missing.
    virtual TRef<ISummaryItem> Add(const QString& ADataClass, const QString& AField, const QString& AKind,
                                   const QString& APosition, const QString& AFormat) = 0;
    virtual TRef<ISummaryItem> Add(const QString& AField, const QString& AKind, const QString& APosition,
                                   const QString& AFormat) = 0;
    // No notification.
    virtual void Clear() = 0;
    // Empties the list and adds every item of the source without its data class; the modified
    // flag stays.
    virtual void Assign(ISummary* ASource) = 0;
    virtual int32_t Count() = 0;
    virtual TRef<ISummaryItem> Get(int32_t AIndex) = 0;
    virtual TRef<ISummaryItem> Get(QStringView AName) = 0;
    virtual bool Exists(const QString& AName) = 0;
    virtual bool IsModified() = 0;
    virtual void IsModified(bool Value) = 0;
    virtual void FromString(const QString& Value) = 0;
    virtual QString ToString() = 0;
};

class TSummaryItem : public TViewSettingItem, public virtual ISummaryItem {
    Q_GADGET
    QV_OBJECT(TSummaryItem)
    Q_PROPERTY(QString dataClass READ GetDataClass WRITE SetDataClass)
    Q_PROPERTY(QString field READ GetField WRITE SetField)
    Q_PROPERTY(QString kind READ GetKind WRITE SetKind)
    Q_PROPERTY(QString position READ GetPosition WRITE SetPosition)
    Q_PROPERTY(QString format READ GetFormat WRITE SetFormat)
public:
    explicit TSummaryItem(TViewSettingListBase* AParent = nullptr) : TViewSettingItem(AParent) {}

    QString GetDataClass() override { return fDataClass; }
    void SetDataClass(const QString& Value) override { Change(fDataClass, Value); }
    QString GetField() override { return fField; }
    void SetField(const QString& Value) override { ChangeUnlessEmpty(fField, Value); }
    QString GetKind() override { return fKind; }
    void SetKind(const QString& Value) override { ChangeUnlessEmpty(fKind, Value); }
    QString GetPosition() override { return fPosition; }
    void SetPosition(const QString& Value) override { ChangeUnlessEmpty(fPosition, Value); }
    QString GetFormat() override { return fFormat; }
    void SetFormat(const QString& Value) override { Change(fFormat, Value); }
    void Assign(ISummaryItem* ASource) override;

    const QString& GetFieldKey() const { return fField; }

private:
    void ChangeUnlessEmpty(QString& field, const QString& value) {
        if (!value.isEmpty()) Change(field, value);
    }

    QString fDataClass;
    QString fField;
    QString fKind = QStringLiteral("sum");
    QString fPosition = QStringLiteral("footer");
    QString fFormat;
};

class TSummary : public TViewSettingList<TSummaryItem, ISummary, ISummaryItem, false> {
    Q_GADGET
    QV_OBJECT(TSummary)
public:
    TSummary() = default;

    TRef<ISummaryItem> Add(const QString& ADataClass, const QString& AField, const QString& AKind,
                           const QString& APosition, const QString& AFormat) override;
    TRef<ISummaryItem> Add(const QString& AField, const QString& AKind, const QString& APosition,
                           const QString& AFormat) override {
        return Add(QString(), AField, AKind, APosition, AFormat);
    }
    void Assign(ISummary* ASource) override;
    void FromString(const QString& Value) override;
    QString ToString() override { return TextOf(); }
};
