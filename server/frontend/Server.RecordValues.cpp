// The values of a record change checked against the fields of its data class before any statement
// is built, and the caller's text of a database error of a record change.
#include "server/frontend/Server.RecordValues.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Exception.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Types.h"
#include "Common/Common.Utils.h"
#include "Common/Common.Variant.h"
#include "server/storage/Server.Service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

const QString SRecordValuesClass = QStringLiteral("TRecordValues");
const QString SCheckMethod = QStringLiteral("Check");
const QString SNotAList = QStringLiteral("%s must be a list of name/value pairs");

// Cuts the value to 40 characters for error messages, so a huge value does not fill the text; the
// dots are added only when something was cut.
QString Shown(const TVariant& AValue) {
    const QString text = V2Str(AValue);
    return text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
}

// The value as a whole number; false when it is none.
bool WholeNumber(const TVariant& AValue, long double& ANumber) {
    if (AValue.IsString()) {
        bool ok = false;
        const QString text = V2Str(AValue).trimmed();
        // The text is read as a 64-bit integer first, because a double cannot hold every large
        // whole number: 9007199254740993 would lose its last digit. Only then is it tried as a
        // double, which takes "1e3" as 1000 and "5.0" as 5 but leaves "5.5" refused.
        ANumber = (long double)text.toLongLong(&ok);
        if (ok) return true;
        const double d = text.toDouble(&ok);
        ANumber = d;
        return ok && std::isfinite(d) && std::floor(d) == d;
    }
    try {
        const double d = AValue.AsDouble();
        ANumber = d;
        // The double serves the test for wholeness; a 64-bit value is read again as an integer, so
        // the range check gets the number without that rounding.
        if (AValue.VType() == varInt64) ANumber = (long double)AValue.AsInt64();
        return std::isfinite(d) && std::floor(d) == d;
    } catch (const Exception&) {
        return false;
    }
}

// Both bounds are allowed values. WholeNumber fills number only as a by-product of its test, so
// the range is compared after that test has passed.
void CheckInteger(const QString& AWhere, const TVariant& AValue, long double AMin, long double AMax) {
    long double number = 0;
    if (!WholeNumber(AValue, number))
        RaiseServiceError(SRecordValuesClass, SCheckMethod,
                          Format("Value of %s is not a whole number: '%s'", AWhere, Shown(AValue)));
    if (number < AMin || number > AMax)
        RaiseServiceError(SRecordValuesClass, SCheckMethod,
                          Format("Value of %s is out of range (%s to %s): %s", AWhere,
                                 QString::number((qint64)AMin), QString::number((qint64)AMax),
                                 Shown(AValue)));
}

void CheckNumber(const QString& AWhere, const TVariant& AValue) {
    bool ok = false;
    if (AValue.IsString()) {
        const double d = V2Str(AValue).trimmed().toDouble(&ok);
        // The conversion of text accepts "inf" and "nan" too, so finiteness is asked for
        // separately.
        ok = ok && std::isfinite(d);
    } else {
        // A value that does not convert throws and leaves ok false, so it ends in the same message
        // as a bad text.
        try {
            ok = std::isfinite(AValue.AsDouble());
        } catch (const Exception&) {
        }
    }
    if (!ok)
        RaiseServiceError(SRecordValuesClass, SCheckMethod,
                          Format("Value of %s is not a number: '%s'", AWhere, Shown(AValue)));
}

[[noreturn]] void RaiseNotADate(const QString& AWhere, const QString& AShown) {
    RaiseServiceError(
        SRecordValuesClass, SCheckMethod,
        Format("Value of %s is not a date in ISO 8601 form (1990-05-01 or 1990-05-01T00:00:00.000Z, or "
               "{\"type\":\"date\",\"value\":\"1990-05-01T00:00:00.000Z\"}): '%s'",
               AWhere, AShown));
}

// A date travels as a date value (or its day number); a text is taken only in ISO 8601 form, never
// in a form whose day and month order depends on where the server runs.
void CheckDate(const QString& AWhere, const TVariant& AValue) {
    if (!AValue.IsString()) {
        // A boolean is refused before the conversion to a number is even tried, so true does not
        // pass as a day number.
        if (AValue.VType() != varBoolean) {
            try {
                (void)AValue.AsDouble();
                return;
            } catch (const Exception&) {
            }
        }
    } else {
        TDateTime value;
        if (TryISO8601ToDate(V2Str(AValue).trimmed(), value)) {
            return;
        }
    }
    RaiseNotADate(AWhere, Shown(AValue));
}

bool IsDateField(const TClassField* AField) {
    return AField && (AField->DataType() == TDataClassField::dtDate ||
                      AField->DataType() == TDataClassField::dtDateTime);
}

// The list's text did not convert: the first element that does not convert alone is the one named.
[[noreturn]] void RaiseUnreadable(IDataClass* AClass, const QString& AName, const QString& AText,
                                  const std::exception& AError) {
    // A text that is no JSON array gives an empty one here; the loop then finds nothing and the
    // general message at the end is raised.
    const QJsonArray elements = QJsonDocument::fromJson(AText.toUtf8()).array();
    for (const QJsonValue element : elements) {
        TParameters one;
        try {
            // Each element is wrapped as a list of one and given to the same reader that failed on
            // the whole, so the element found is one that this reader really rejects.
            one.FromString(
                QString::fromUtf8(QJsonDocument(QJsonArray{element}).toJson(QJsonDocument::Compact)));
            continue;
        } catch (const std::exception&) {
        }
        const QString field = element.toObject().value(QStringLiteral("name")).toString();
        // Without a name there is no field to point at, so the general message about the list's
        // form is used.
        if (field.isEmpty()) break;
        const QJsonValue value = element.toObject().value(QStringLiteral("value"));
        // For a typed value such as {"type":"date","value":"x"} the message shows the inner x, not
        // the object around it.
        const QString shown = value.isObject()
                                  ? value.toObject().value(QStringLiteral("value")).toVariant().toString()
                                  : value.toVariant().toString();
        TClassFields* fields = AClass ? AClass->GetNormalizedFields() : nullptr;
        const TClassField* known = fields ? fields->ByName(field) : nullptr;
        const QString where =
            AClass ? Format("%s in %s", known ? known->GetName() : field, AClass->GetName()) : field;
        const QString type = value.toObject().value(QStringLiteral("type")).toString();
        // The date message is used when the class says the field is a date or when the element
        // itself claims to be one, so it also appears for a name the class does not know.
        if (IsDateField(known) || type == QLatin1String("date") || type == QLatin1String("datetime"))
            RaiseNotADate(where, shown);
        RaiseServiceError(SRecordValuesClass, SCheckMethod,
                          Format("Value of %s does not convert: %s", where, RequestErrorText(AError)));
    }
    RaiseServiceError(SRecordValuesClass, SCheckMethod, Format(SNotAList, AName));
}

} // namespace

namespace RecordValues {

// Reads the named parameter into a list of its own. A missing or blank parameter gives an empty
// list and not null; text in any other form than a list raises, so a caller does not mistake a
// malformed change for one without values.
TSmartPointer<TParameters> Read(IDataClass* AClass, const TParameters& AParams, const QString& AName) {
    TSmartPointer<TParameters> values = TSmartPointer<TParameters>::Make();
    if (!AParams.Exists(AName)) return values;
    const QString text = V2Str(AParams.Value(AName));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return values;
    // The list reader takes an object for a list of no values: it is refused here instead.
    if (!trimmed.startsWith(u'['))
        RaiseServiceError(SRecordValuesClass, SCheckMethod, Format(SNotAList, AName));
    try {
        values->FromString(text);
    } catch (const std::exception& e) {
        RaiseUnreadable(AClass, AName, text, e);
    }
    // A value without a name is refused here, because Check finds the field by that name.
    for (int32_t i = 0; i < values->Count(); ++i)
        if (const TRef<IParameter> value = values->Get(i); !value || value->GetName().isEmpty())
            RaiseServiceError(SRecordValuesClass, SCheckMethod, Format(SNotAList, AName));
    return values;
}

// Only tests the values and converts none; the first bad one raises. Without a class or its field
// list nothing is tested, and a name not among the fields is passed over.
void Check(IDataClass* AClass, TParameters& AFields) {
    if (!AClass) return;
    TClassFields* fields = AClass->GetNormalizedFields();
    if (!fields) return;
    for (int32_t i = 0; i < AFields.Count(); ++i) {
        const TRef<IParameter> param = AFields.Get(i);
        if (!param) continue;
        const TClassField* field = fields->ByName(param->GetName());
        const TVariant& value = param->GetValue();
        // Empty and null values pass for every type; whether a field may be without a value is not
        // decided here.
        if (!field || value.IsEmpty() || value.IsNull()) continue;
        const QString where = Format("%s in %s", field->GetName(), AClass->GetName());
        switch (field->DataType()) {
        case TDataClassField::dtFixString:
        case TDataClassField::dtVarString:
        case TDataClassField::dtHyperLink: {
            const int32_t size = field->GetSize();
            // A size of zero or less means no limit. With size 10 a text of 10 passes and one of
            // 11 raises; the count is in QString's UTF-16 units, so a character outside the basic
            // plane counts as two.
            if (size > 0 && !value.IsArray() && V2Str(value).size() > size)
                RaiseServiceError(SRecordValuesClass, SCheckMethod,
                                  Format("Value of %s is longer than %d characters", where, size));
            break;
        }
        case TDataClassField::dtInteger:
            // 2147483647 still passes here, while 2147483648 is out of range and needs a
            // dtLargeint field.
            CheckInteger(where, value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
            break;
        case TDataClassField::dtLargeint:
            CheckInteger(where, value, (long double)std::numeric_limits<int64_t>::min(),
                         (long double)std::numeric_limits<int64_t>::max());
            break;
        case TDataClassField::dtNumeric:
        case TDataClassField::dtCurrency:
        case TDataClassField::dtFloat:
        case TDataClassField::dtDouble:
        case TDataClassField::dtFMTBcd:
            CheckNumber(where, value);
            break;
        case TDataClassField::dtDate:
        case TDataClassField::dtDateTime:
            CheckDate(where, value);
            break;
        default:
            break;
        }
    }
}

// Turns a database error into text for the caller. A null class is allowed and leaves the name in
// the message empty.
QString ChangeErrorText(IDataClass* AClass, const QString& ARecordID, const std::exception& AError) {
    const QString text = RequestErrorText(AError);
    const QString lower = text.toLower();
    const QString name = AClass ? AClass->GetName() : QString();
    // Drivers word a repeated key differently, so three phrases are looked for, in lower case to
    // ignore their capitals. Any of them gives the same message with the record's ID.
    if (lower.contains(QLatin1String("violation of primary or unique key")) ||
        lower.contains(QLatin1String("duplicate entry")) || lower.contains(QLatin1String("unique constraint")))
        return Format("A record with ID %s already exists in %s", ARecordID, name);
    // A driver's text names the statement after its first line; the caller gets the reason.
    const QString first = text.section(u'\n', 0, 0).trimmed();
    // When the first line is blank the whole text is returned, so the reason is not lost.
    return first.isEmpty() ? text : first;
}

} // namespace RecordValues
