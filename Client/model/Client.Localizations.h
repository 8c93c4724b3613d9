// Translations of the texts the system shows: records of the localization class, one per text of
// one object in one language. The session reads those of its language into one TLocalizations set
// when they are first needed; the set groups them per text object into TObjectLocalization
// dictionaries. A look-up gives the translation, or the text id itself when there is none; in
// developer mode a missing one is reported once per text and object, with an action that adds the
// missing entries. Main thread only; nothing here is locked.
#pragma once

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"

#include "Common/Common.Interfaces.h"

#include <QHash>
#include <QSet>
#include <QString>

class TDataClass;
class TLocalizations;
class TSession;
class TUser;

// The translations of one text object.
class TObjectLocalization : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TObjectLocalization)
public:
    TObjectLocalization(TSession* ASession, const QString& ATextObject);

    const QString& TextObject() const { return fTextObject; }
    // Adds the translation unless the text id has one already: the first one stays.
    void Add(const QString& ATextId, const QString& AText);
    // Adds or replaces.
    void Set(const QString& ATextId, const QString& AText);
    void Remove(const QString& ATextId) { fData.remove(ATextId); }
    bool Exists(const QString& ATextId) const { return fData.contains(ATextId); }
    int32_t Count() const { return int32_t(fData.size()); }
    // The translation, or the text id itself. With the session's logging of missing translations on
    // and a script context, a missing text id is reported once as a warning whose action adds it.
    QString Get(const QString& ATextId);

private:
    void ReportMissing(const QString& ATextId);

    TSession* fSession = nullptr;
    QString fTextObject;
    QHash<QString, QString> fData;
    QSet<QString> fAlreadyReported;
};

// One translation record; it always belongs to a TLocalizations set, whose positions it reads.
class TLocalization : public TDataRecord {
    Q_GADGET
    QV_OBJECT(TLocalization)
public:
    TLocalization(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, TLocalizations* ARecords);

    TRef<TRecord> CreateRecord() override;
    // The data record's defaults, MUSR and MDAT without marking them changed, VALID "F" as a change.
    void InitDefaultValues() override;

    TLocalizations* Localizations() const;
    QString GetTextLanguage() const;
    void SetTextLanguage(const QString& AValue);
    QString GetTextObject() const;
    void SetTextObject(const QString& AValue);
    QString GetTextId() const;
    void SetTextId(const QString& AValue);
    QString GetText() const;
    void SetText(const QString& AValue);
    // "T" is true; "F", an empty value and anything else false.
    bool GetTextIsValid() const;
    void SetTextIsValid(bool AValue);
    // MUSR as an ID text, empty without a value.
    QString GetTextModifierID() const;
    // The user of MUSR in the session's user set, kept once found; none while it has none.
    TUser* GetTextModifier();
    TDateTime GetTextModificationDate() const;

private:
    TRef<IGrantee> fModifier;
    QString TextAt(int32_t TLocalizations::* APosition) const;
    void SetTextAt(int32_t TLocalizations::* APosition, const QString& AValue);
    TLocalizations* fLocalizations = nullptr;
};

class TLocalizations : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TLocalizations)
public:
    // Over the data class, or over the bootstrap localization class when none is given. AFlag has no
    // effect: the set never searches archives.
    TLocalizations(TSession* ASession, TDataClass* ADataClass, bool AFlag = false);
    ~TLocalizations() override;

    TRef<TRecord> CreateRecord() override;
    TRef<TRecords> CreateRecords() override;
    // Loads the rows, then adds each to the localization of its text object: a row joins the one of
    // the row before it when their objects differ only in letter case, otherwise the localization
    // ForObject holds for its object.
    void Load(IData* AData) override;

    TLocalization* Get(int32_t AIndex) const { return TRecords::Get<TLocalization>(AIndex); }
    // The first record of that object and text id; none when there is none.
    TLocalization* Get(const QString& ATextObject, const QString& ATextId) const;
    // The object's localization; a new empty one (kept) when it has none. Never none.
    TObjectLocalization* ForObject(const QString& ATextObject);

    int32_t fidx_TextLanguage = -1, fidx_TextObject = -1, fidx_TextId = -1, fidx_Text = -1, fidx_TextIsValid = -1,
            fidx_TextModifierID = -1, fidx_TextModificationDate = -1;

private:
    QHash<QString, TRef<TObjectLocalization>> fClasses;
};

// The script that the add-localization action is made of: evaluated, it gives a function of
// (text object, text id) that returns the action.
extern const char* const AddLocalizationScript;
