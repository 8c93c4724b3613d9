// The record form's field descriptor: one class field of the shown class as the views, commands
// and designer ask about it, read from the class field at the moment of the call.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.Types.h"

#include "Client/model/Client.Attributes.h"

#include <QString>

// One class field of the shown class, as the form's views, commands and designer ask about it.
// Owned by the form's design field list; everything but the lookup key and the lookup class label
// is read from the class field at the moment of the call.
class TAttributesMask_Field : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TAttributesMask_Field)
public:
    // Appends itself to the form's design field list.
    TAttributesMask_Field(TAttributesMask* AControl, TClassField* AField);

    TAttributesMask* Control() const { return fControl; }
    TClassField* Field() const { return fField; }
    const QString& LookupKeyField() const { return fLookupKeyField; }

    // The same class field name, case-sensitively; false for anything else.
    bool Equals(const TAttributesMask_Field* AOther) const;

    QString Name() const;
    QString Label() const;
    QString Hint() const;
    QString JSName() const;
    int32_t Index() const;
    TDataClassField::Kind Kind() const;
    TDataClassField::Visibility Visibility() const;
    int32_t Size() const;
    TVariant DisplayHeight() const;
    QString FormatDisplay() const;
    // The edit format, or for a numeric field "#" × (size − scale − 1), "0." and "0" × scale.
    QString FormatEdit() const;
    // Text for a lookup shown through more than one field.
    TDataClassField::DataType DataType() const;
    TClassFieldLookupDefinition* LookUp() const;
    TClassFieldStaticLookupDefinition* StaticLookUp() const;
    // The bound data record's relation for the field; none without one or when no lookup.
    TDataRecordLookupRelation* LookupInfo() const;
    // Kept once found.
    QString LookupClassLabel();

    // Level 0, kind LookUp and faValue: a lookup the form offers as one.
    bool IsLookup() const;
    bool IsListLookup() const;
    bool IsSearchLookup() const;
    bool IsMasterLookup() const;
    // By kind and class name alone.
    bool IsDataLinkLookup() const;
    bool IsReferenceLookup() const;
    bool CanLookupAdd() const;
    bool CanLookupEdit() const;
    bool CanLookupRefresh() const;
    bool CanLookupSearch() const;
    bool IsStaticLookup() const;
    bool IsCalculated() const;
    bool IsOverridden() const;
    bool IsMust() const;
    bool IsReadOnly() const;

private:
    bool LookupTypeIs(const char* AType) const;

    QString fLookupClassLabel;
    TAttributesMask* fControl;
    TClassField* fField;
    QString fLookupKeyField;
};
