// What the report library's units share: the generator's face toward its data sets
// (IReportGenerator), the type codes of the app's fields, and the readers of the values that app
// scripts hand over (arrays of texts, callables).
#pragma once

#include "desktop/plugins/reports/Report.Engine.h"

#include "Common/Common.Classes.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Variant.h"

#include <QList>
#include <QStringList>

namespace QuorvaneReports {

// The generator as its data sets see it: each operation calls the app's callable of the same name
// with the data-source object the app answered for the name, and fails when the app gave none.
class IReportGenerator : public virtual IUnknown {
public:
    virtual TRef<IUnknown> GetDataSource(const QString& AName) = 0;
    virtual QStringList GetFieldNames(const TRef<IUnknown>& ADataSource) = 0;
    virtual QList<int32_t> GetFieldTypes(const TRef<IUnknown>& ADataSource) = 0;
    virtual void GotoFirst(const TRef<IUnknown>& ADataSource) = 0;
    virtual void GotoNext(const TRef<IUnknown>& ADataSource) = 0;
    virtual void GotoPrior(const TRef<IUnknown>& ADataSource) = 0;
    virtual int32_t GetLength(const TRef<IUnknown>& ADataSource) = 0;
    virtual TVariant GetValue(const TRef<IUnknown>& ADataSource, const QString& AName) = 0;
};

// The type codes of the script API's attribute values.
enum TAttributeValueType : int32_t {
    avtUnknown,
    avtBoolean,
    avtInteger,
    avtLargeint,
    avtNumeric,
    avtCurrency,
    avtFloat,
    avtDouble,
    avtBcd,
    avtDate,
    avtTime,
    avtDateTime,
    avtFixString,
    avtString,
    avtPassword,
    avtHyperLink,
    avtMemo,
    avtRichText,
    avtBlob,
    avtImage,
    avtObject
};

// The field type a report sees for a type code: 1 Boolean; 2, 5, 7 numbers; 9, 10, 11 date and
// time; every other code text (Largeint, Numeric, Float and Bcd as well).
TReportFieldType FieldTypeOfCode(int32_t ACode);
// Blob and Image.
bool IsBlobCode(int32_t ACode);

// "Report generator requires `<callable>` callback!"
[[noreturn]] void RequiresCallback(const char* ACallable);

// An array of the value's elements as texts; the empty and the null value give none, another
// value one.
QStringList TextsOf(const TVariant& AValue);
// The value's elements as whole numbers.
QList<int32_t> IntegersOf(const TVariant& AValue);
// The value's callable; none when it is no interface or offers no ICallable.
TRef<ICallable> CallableOf(const TVariant& AValue);
// The value as an interface reference, by the variant conversion (nil for the empty value).
TRef<IUnknown> InterfaceOf(const TVariant& AValue);

} // namespace QuorvaneReports
