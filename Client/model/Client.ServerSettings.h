// The server's system-wide settings as a settings store: reads come from one cached copy of the
// server's settings table, writes and deletes go straight to the server and drop the copy. Values
// travel as typed texts ("#B:", "#N:", "#F:", "#D:", or the text itself) in one fixed format that
// no regional setting changes. Main thread only.
#pragma once

#include "Common/Common.Data.h"
#include "Common/Common.Settings.h"

class TSession;

class TServerSettings : public TInterfacedObject, public ISettingsStorage {
    Q_GADGET
    QV_OBJECT(TServerSettings)
public:
    explicit TServerSettings(TSession* ASession) : fSession(ASession) {}

    // Always refused: the server's settings are never emptied wholesale.
    void Clear() override;
    TVariant GetValue(const QString& AIdent) override { return ValueDefault(AIdent, TVariant()); }
    void SetValue(const QString& AIdent, const TVariant& Value) override;
    void DeleteValue(const QString& AIdent) override;
    // The names of all settings, in the server's order.
    QStringList Identifiers() override;
    bool ValueExists(const QString& AIdent) override;
    TVariant ValueDefault(const QString& AIdent, const TVariant& ADefault) override;
    TObject* _obj() override { return this; }

    // The typed text a value is stored as; the empty text for a value of no stored kind.
    static QString ValueToText(const TVariant& AValue);
    // The value a stored text stands for; a text that does not parse for its prefix gives the
    // default converted to the prefix's type.
    static TVariant TextToValue(const QString& AText, const TVariant& ADefault);

private:
    IData* Data();
    // The row whose name equals the name ignoring case; -1 when none.
    int32_t RowOf(const QString& AIdent);

    TSession* fSession;
    TRef<IData> fData;
};
