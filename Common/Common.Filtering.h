// One field filter of a record view: a field, a condition operator and a value. Its setters store
// what they are given without check or notification.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Types.h"

class IFiltering : public virtual IBaseInterface {
public:
    virtual void SetField(const QString& Value) = 0;
    virtual void SetOperator(TConditionOperator Value) = 0;
    virtual void SetValue(const TVariant& Value) = 0;
    virtual QString GetField() = 0;
    virtual TConditionOperator GetOperator() = 0;
    virtual TVariant GetValue() = 0;
};

class TFiltering : public Tv8Object, public virtual IFiltering {
    Q_GADGET
    QV_OBJECT(TFiltering)
    Q_PROPERTY(QString field READ GetField WRITE SetField)
    Q_PROPERTY(CommonTypes::TConditionOperator operator READ GetOperator WRITE SetOperator)
    Q_PROPERTY(TVariant value READ GetValue WRITE SetValue)
public:
    TFiltering() = default;

    void SetField(const QString& Value) override { fField = Value; }
    void SetOperator(TConditionOperator Value) override { fOperator = Value; }
    void SetValue(const TVariant& Value) override { fValue = Value; }
    QString GetField() override { return fField; }
    TConditionOperator GetOperator() override { return fOperator; }
    TVariant GetValue() override { return fValue; }

private:
    TConditionOperator fOperator = coEqual;
    QString fField;
    TVariant fValue;
};
