// The grouping of a list of records: the fields the record views group by, in order. One of the
// setting lists of Common.Sorting; it travels as its JSON text through streams.
#pragma once

#include "Common/Common.Sorting.h"

class IGroupingItem : public virtual IBaseInterface {
public:
    virtual QString GetDataClass() = 0;
    virtual void SetDataClass(const QString& Value) = 0;
    virtual void SetFieldName(const QString& Value) = 0;
    virtual QString GetFieldName() = 0;
    // Copies the field name only; nullptr clears it.
    virtual void Assign(IGroupingItem* ASource) = 0;
};

class IGrouping : public virtual IBaseInterface {
public:
    // Sets the field name on the item of that name (compared exactly), appended when missing, and
    // raises the modified flag even when nothing changed.
    virtual TRef<IGroupingItem> Add(const QString& AFieldName) = 0;
    // Empties the list, adds every field name of the source and takes over its modified flag.
    virtual void Assign(IGrouping* ASource) = 0;
    // No notification.
    virtual void Clear() = 0;
    virtual int32_t Count() = 0;
    virtual TRef<IGroupingItem> Get(int32_t AIndex) = 0;
    virtual TRef<IGroupingItem> Get(QStringView AName) = 0;
    virtual bool Exists(const QString& AName) = 0;
    virtual bool IsModified() = 0;
    virtual void IsModified(bool Value) = 0;
    // Reads the text from the stream's position to its end.
    virtual void LoadFromStream(TStream& AStream) = 0;
    virtual void SaveToStream(TStream& AStream) = 0;
};

class TGroupingItem : public TViewSettingItem, public virtual IGroupingItem {
    Q_GADGET
    QV_OBJECT(TGroupingItem)
    Q_PROPERTY(QString dataClass READ GetDataClass WRITE SetDataClass)
    Q_PROPERTY(QString field READ GetFieldName WRITE SetFieldName)
public:
    explicit TGroupingItem(TViewSettingListBase* AParent = nullptr) : TViewSettingItem(AParent) {}

    QString GetDataClass() override { return fDataClass; }
    void SetDataClass(const QString& Value) override { Change(fDataClass, Value); }
    void SetFieldName(const QString& Value) override { Change(fFieldName, Value); }
    QString GetFieldName() override { return fFieldName; }
    void Assign(IGroupingItem* ASource) override;

    const QString& GetFieldKey() const { return fFieldName; }

private:
    QString fDataClass;
    QString fFieldName;
};

class TGrouping : public TViewSettingList<TGroupingItem, IGrouping, IGroupingItem, false> {
    Q_GADGET
    QV_OBJECT(TGrouping)
public:
    TGrouping() = default;

    TRef<IGroupingItem> Add(const QString& AFieldName) override;
    void Assign(IGrouping* ASource) override;
    void LoadFromStream(TStream& AStream) override;
    void SaveToStream(TStream& AStream) override;
};
