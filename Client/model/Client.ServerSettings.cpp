// The server's system-wide settings as a settings store: reads come from one cached copy of the
// server's settings table, writes and deletes go straight to the server and drop the copy.
#include "Client/model/Client.ServerSettings.h"

#include "Client/model/Client.Session.h"

#include "Common/Common.Utils.h"
#include "Common/Common.Variant.h"

namespace {

const QString SBoolean = QStringLiteral("#B:");
const QString SInteger = QStringLiteral("#N:");
const QString SFloat = QStringLiteral("#F:");
const QString SDate = QStringLiteral("#D:");

// Accepts "True" and "False" in any case, else a number, where anything but zero is true: "0"
// gives false, "-1" gives true. When it returns false, AValue is left untouched.
bool TextToBool(const QString& AText, bool& AValue) {
    if (AText.compare(u"True", Qt::CaseInsensitive) == 0 ||
        AText.compare(u"False", Qt::CaseInsensitive) == 0) {
        AValue = AText.compare(u"True", Qt::CaseInsensitive) == 0;
        return true;
    }
    double number = 0;
    if (!SettingsStrToFloat(AText, number)) return false;
    AValue = number != 0;
    return true;
}

} // namespace

void TServerSettings::Clear() {
    throw Exception(QStringLiteral("ServerSettings.Clear() method is not supported"));
}

// The order of the tests matters: strings go out unprefixed before any type is looked at, and a
// type that no branch takes ends as the empty text.
QString TServerSettings::ValueToText(const TVariant& AValue) {
    const TVarType type = AValue.VType();
    if (AValue.IsString()) return AValue.AsString();
    if (type == varBoolean)
        return SBoolean + (AValue.RawBool() ? QStringLiteral("True") : QStringLiteral("False"));
    // Has a branch of its own ahead of the other ordinals, because values above
    // 9223372036854775807 do not fit the signed AsInt64 used there.
    if (type == varUInt64) return SInteger + QString::number(AValue.RawUInt64());
    if (VarTypeIsOrdinal(type)) return SInteger + QString::number(AValue.AsInt64());
    if (VarTypeIsFloat(type) || type == varCurrency) return SFloat + SettingsFloatToStr(AValue.AsDouble());
    if (type == varDate) return SDate + SettingsDateTimeToStr(AValue.RawDouble());
    return QString();
}

TVariant TServerSettings::TextToValue(const QString& AText, const TVariant& ADefault) {
    // Prefixes are matched with their exact case. "#N:42" gives 42, while "#N:abc" with a default
    // of 7 gives 7.
    if (AText.startsWith(SInteger)) {
        bool ok = false;
        const int32_t value = AText.mid(SInteger.size()).toInt(&ok);
        return TVariant(ok ? value : V2Int(ADefault, 0));
    }
    if (AText.startsWith(SFloat)) {
        double value = 0;
        return TVariant(SettingsStrToFloat(AText.mid(SFloat.size()), value) ? value : V2Float(ADefault, 0));
    }
    if (AText.startsWith(SBoolean)) {
        bool value = false;
        return TVariant(TextToBool(AText.mid(SBoolean.size()), value) ? value : V2Bool(ADefault, false));
    }
    if (AText.startsWith(SDate)) {
        TDateTime value = NoDate;
        if (SettingsStrToDateTime(AText.mid(SDate.size()), value)) return TVariant::FromDate(value);
        // The default is tested before it is converted, so a missing default yields NoDate as a
        // date value and not an unassigned one.
        return TVariant::FromDate(VarIsNullOrEmptyOrClear(ADefault) ? NoDate : V2DateTime(ADefault));
    }
    // Text without a known prefix is a plain string, the empty text included; the default plays no
    // part here.
    return TVariant(AText);
}

IData* TServerSettings::Data() {
    // Filled on first need and again after each write or delete has dropped it. A null answer is
    // not remembered, so the next call asks the server again.
    if (!fData) fData = fSession->SettingsRead();
    return fData.get();
}

int32_t TServerSettings::RowOf(const QString& AIdent) {
    IData* data = Data();
    // Column 0 holds the name and column 1 the stored text. Without a table the loop does not
    // start and the result is -1, as for an unknown name.
    for (int32_t row = 0; data && row < data->GetRecordsCount(); ++row)
        if (V2Str(data->GetValue(row, 0)).compare(AIdent, Qt::CaseInsensitive) == 0) return row;
    return -1;
}

void TServerSettings::SetValue(const QString& AIdent, const TVariant& Value) {
    // The copy is dropped only after the request returns; if the request throws, the old copy
    // stays in use.
    fSession->SettingsUpdate(AIdent, ValueToText(Value));
    fData = nullptr;
}

void TServerSettings::DeleteValue(const QString& AIdent) {
    fSession->SettingsDelete(AIdent);
    fData = nullptr;
}

QStringList TServerSettings::Identifiers() {
    QStringList names;
    IData* data = Data();
    for (int32_t row = 0; data && row < data->GetRecordsCount(); ++row)
        names << V2Str(data->GetValue(row, 0));
    return names;
}

bool TServerSettings::ValueExists(const QString& AIdent) {
    return RowOf(AIdent) >= 0;
}

TVariant TServerSettings::ValueDefault(const QString& AIdent, const TVariant& ADefault) {
    const int32_t row = RowOf(AIdent);
    // A missing setting returns the default exactly as given; only a stored text that fails to
    // parse has it converted to the type of the prefix.
    if (row < 0) return ADefault;
    // fData can be used directly because RowOf has just gone through Data(), and a row of 0 or
    // more proves that the table is there.
    return TextToValue(V2Str(fData->GetValue(row, 1)), ADefault);
}

// ---------------------------------------------------------------------------------------------
// The session's settings. The session's unit stays below this one, so the operation that makes
// the object lives here.

ISettingsStorage* TSession::GetServerSettings() {
    // Made once and held by the session, so all callers share one store and its cached table. The
    // pointer handed out is not a reference of the caller's own.
    if (!fServerSettingsRef)
        fServerSettingsRef = TRef<IBaseInterface>(static_cast<ISettingsStorage*>(new TServerSettings(this)));
    return dynamic_cast<ISettingsStorage*>(fServerSettingsRef.get());
}
