// What the report library's units share.
#include "desktop/plugins/reports/ReportCommon.h"

namespace QuorvaneReports {

// The default also takes the blob codes and any number outside the enumeration, so an unexpected
// code from the app shows as text and does not fail.
TReportFieldType FieldTypeOfCode(int32_t ACode) {
    switch (ACode) {
    case avtBoolean:
        return TReportFieldType::Boolean;
    case avtInteger:
    case avtCurrency:
    case avtDouble:
        return TReportFieldType::Number;
    case avtDate:
    case avtTime:
    case avtDateTime:
        return TReportFieldType::DateTime;
    default:
        return TReportFieldType::Text;
    }
}

bool IsBlobCode(int32_t ACode) {
    return ACode == avtBlob || ACode == avtImage;
}

void RequiresCallback(const char* ACallable) {
    throw Exception(QStringLiteral("Report generator requires `%1` callback!").arg(QLatin1String(ACallable)));
}

QStringList TextsOf(const TVariant& AValue) {
    if (AValue.IsEmpty() || AValue.IsNull()) return {};
    if (!AValue.IsArray()) return {AValue.AsString()};
    QStringList texts;
    // Runs from the array's own low bound to its high bound, both included, so the array need not
    // start at 0. An array whose high bound is below its low one gives no texts.
    for (int32_t i = AValue.ArrayLowBound(); i <= AValue.ArrayHighBound(); ++i)
        texts << AValue.GetElement(i).AsString();
    return texts;
}

QList<int32_t> IntegersOf(const TVariant& AValue) {
    if (AValue.IsEmpty() || AValue.IsNull()) return {};
    if (!AValue.IsArray()) return {AValue.AsInteger()};
    QList<int32_t> numbers;
    for (int32_t i = AValue.ArrayLowBound(); i <= AValue.ArrayHighBound(); ++i)
        numbers << AValue.GetElement(i).AsInteger();
    return numbers;
}

// Asks for ICallable only after the value is known to hold an interface; callers test the returned
// reference before they call it.
TRef<ICallable> CallableOf(const TVariant& AValue) {
    if (!AValue.IsInterface()) return {};
    return Supports<ICallable>(AValue.RawInterface());
}

TRef<IUnknown> InterfaceOf(const TVariant& AValue) {
    return TRef<IUnknown>(AValue.AsType(varUnknown).RawInterface());
}

} // namespace QuorvaneReports
