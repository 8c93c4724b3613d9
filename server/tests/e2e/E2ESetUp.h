// The set-up folder of the end-to-end tests' model: the program's own set-up with a few data classes,
// a log class and a second user added, imported by the program's "-import" switch.
#pragma once

#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace e2e {

inline const QString SClassListID = QStringLiteral("00000000000000000000000000000000");
inline const QString SCountryID = QStringLiteral("E2E0000000000000000000000000C001");
inline const QString SContactID = QStringLiteral("E2E0000000000000000000000000C002");
inline const QString SSecretID = QStringLiteral("E2E0000000000000000000000000C003");
inline const QString SLogID = QStringLiteral("E2E0000000000000000000000000C004");
inline const QString SLetterID = QStringLiteral("E2E0000000000000000000000000C005");
// The object id that stands for the class itself in the rights requests.
inline const QString SClassObjectID = QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
inline const QString SClerkID = QStringLiteral("E2E0000000000000000000000000A001");
inline const QString SClerk = QStringLiteral("clerk");
inline const QString SClerkPassword = QStringLiteral("E2e-clerk-Pw-2291");

// Loads the table file (a new table when there is none), lets AChange edit it and writes it back.
inline void EditTableFile(const QString& APath, const std::function<void(TData&)>& AChange) {
    const TRef<TData> data(new TData());
    if (QFileInfo::exists(APath)) {
        TFileStream in(APath, fmOpenRead);
        data->LoadFromStream(in, dsfXML);
    }
    AChange(*data);
    TFileStream out(APath, fmCreate);
    data->SaveToStream(out, dsfXML);
}

inline void AppendRows(const QString& APath, const QStringList& AFields,
                       const std::vector<std::vector<TVariant>>& ARows) {
    EditTableFile(APath, [&](TData& AData) {
        for (const QString& field : AFields)
            if (AData.IndexOfField(field) < 0) AData.Fields() << field;
        for (const auto& row : ARows) {
            const int32_t r = AData.RecordsCount();
            for (int32_t f = 0; f < int32_t(row.size()); ++f)
                AData.SetValue(r, AData.IndexOfField(AFields[f]), row[f]);
        }
    });
}

// The stored form of a class definition with the fields' XML.
inline QString ClassDefinition(const QString& AName, const QString& AFields) {
    return QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>%1</name>"
                          "<fields>%2</fields></object>")
        .arg(AName, AFields);
}

// The XML of a field of the class definition.
inline QString Field(int AIndex, const QString& AName, const char* AType, int ASize = 0,
                     const QString& AExtra = {}) {
    return QStringLiteral("<field%1><name>%2</name><type>%3</type>%4%5</field%1>")
        .arg(AIndex)
        .arg(AName, QLatin1String(AType), ASize ? QStringLiteral("<size>%1</size>").arg(ASize) : QString(),
             AExtra);
}

// The classes of the model, each with its fields' XML.
inline QString CountryFieldsXml() {
    return Field(0, QStringLiteral("NAME"), "VarString", 100);
}
// CONTACT: a text, a number, a date and a lookup of COUNTRY.
inline QString ContactFieldsXml() {
    return Field(0, QStringLiteral("NAME"), "VarString", 100) + Field(1, QStringLiteral("AMOUNT"), "Int") +
           Field(2, QStringLiteral("BORN"), "Date") +
           Field(3, QStringLiteral("COUNTRY"), "FixString", 32,
                 QStringLiteral("<kind>LookUp</kind><lookUp><dataClass>COUNTRY</dataClass>"
                                "<keyField>ID</keyField></lookUp>"));
}
// The change log every class writes to when it names none of its own: a table of its own, with no
// base, as its rows are written directly.
inline QString LogFieldsXml() {
    return Field(0, QStringLiteral("ID"), "FixString", 32,
                 QStringLiteral("<must>True</must><unique>True</unique>")) +
           Field(1, QStringLiteral("ACTION"), "VarString", 10) + Field(2, QStringLiteral("DAT"), "DateTime") +
           Field(3, QStringLiteral("USR"), "VarString", 100) +
           Field(4, QStringLiteral("LABEL"), "VarString", 200) +
           Field(5, QStringLiteral("RCLS"), "VarString", 100) +
           Field(6, QStringLiteral("RID"), "VarString", 100) +
           Field(7, QStringLiteral("MID"), "VarString", 100) + Field(8, QStringLiteral("RATTRS"), "Memo");
}

// The rows of a table file whose AColumn holds AValue taken out.
inline void DropRows(const QString& APath, const QString& AColumn, const QString& AValue) {
    const TRef<TData> data(new TData());
    {
        TFileStream in(APath, fmOpenRead);
        data->LoadFromStream(in, dsfXML);
    }
    const TRef<TData> kept(new TData());
    kept->Fields() = data->Fields();
    const int32_t column = data->IndexOfField(AColumn);
    for (int32_t r = 0; r < data->RecordsCount(); ++r) {
        if (column >= 0 && V2Str(data->GetValue(r, column)).trimmed() == AValue) continue;
        const int32_t at = kept->RecordsCount();
        for (int32_t f = 0; f < int32_t(data->Fields().size()); ++f)
            kept->SetValue(at, f, data->GetValue(r, f));
    }
    TFileStream out(APath, fmCreate);
    kept->SaveToStream(out, dsfXML);
}

// The set-up's own class of that name taken out of the set-up folder, so that a class of the model
// takes its place: a system made before the set-up shipped it.
inline void DropShippedClass(const QString& ADir, const QString& AName) {
    QString id;
    EditTableFile(ADir + QStringLiteral("SYS$CLASS.xml"), [&](TData& AData) {
        for (int32_t r = 0; r < AData.RecordsCount(); ++r)
            if (V2Str(AData.GetValueByName(r, QStringLiteral("NAME"))) == AName)
                id = V2Str(AData.GetValueByName(r, QStringLiteral("ID")));
    });
    if (id.isEmpty()) return;
    for (const auto& [table, column] :
         {std::pair("SYS$DATA", "ID"), std::pair("SYS$CLASS", "ID"), std::pair("SYS$BINARIES", "ID"),
          std::pair("SYS$CLASS_STORAGE", "CLS"), std::pair("SYS$GRANTEE_RIGHTS", "ID")})
        DropRows(ADir + QLatin1String(table) + QStringLiteral(".xml"), QLatin1String(column), id);
}

// One class on the system storage: its row, its definition from the fields' XML and its flags
// (1024: each record carries its own access list).
inline void AddClass(const QString& ADir, const QString& AID, const QString& AName, const QString& ALabel,
                     const QString& AFields, int AFlags = 0,
                     const QString& ABase = QStringLiteral("SYS$DATA")) {
    AppendRows(ADir + QStringLiteral("SYS$DATA.xml"), {QStringLiteral("ID"), QStringLiteral("CLS")},
               {{AID, SClassListID}});
    AppendRows(
        ADir + QStringLiteral("SYS$CLASS.xml"),
        {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("BASE"), QStringLiteral("JSNAME"),
         QStringLiteral("LABEL"), QStringLiteral("FLAGS")},
        {{AID, AName, ABase.isEmpty() ? TVariant() : TVariant(ABase), AName.toLower(), ALabel, AFlags}});
    AppendRows(ADir + QStringLiteral("SYS$BINARIES.xml"),
               {QStringLiteral("ID"), QStringLiteral("TYP"), QStringLiteral("BIN")},
               {{AID, 0, ClassDefinition(AName, AFields)}});
    AppendRows(ADir + QStringLiteral("SYS$CLASS_STORAGE.xml"),
               {QStringLiteral("CLS"), QStringLiteral("STORAGE"), QStringLiteral("ACTV")},
               {{AID, SClassListID, QStringLiteral("T")}});
}

// The program's set-up in ASource copied to ADir with the model's classes and users; the
// administrator gets ARootPassword.
inline bool WriteClassSetUp(const QString& ASource, const QString& ADir, const QString& ARootPassword) {
    QDir().mkpath(ADir);
    // Every file, the built-in apps' below their folders too.
    const QDir source(ASource);
    for (QDirIterator files(ASource, QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
        const QString file = files.next();
        const QString target = ADir + source.relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target)) return false;
    }
    // The model's COUNTRY is a class of its own, as a system set up before the built-in one has.
    DropShippedClass(ADir, QStringLiteral("COUNTRY"));
    AddClass(ADir, SCountryID, QStringLiteral("COUNTRY"), QStringLiteral("Countries"), CountryFieldsXml());
    AddClass(ADir, SContactID, QStringLiteral("CONTACT"), QStringLiteral("Contacts"), ContactFieldsXml());
    AddClass(ADir, SSecretID, QStringLiteral("SECRET"), QStringLiteral("Secrets"),
             Field(0, QStringLiteral("NAME"), "VarString", 100), 1024);
    AddClass(ADir, SLogID, QStringLiteral("LOG$DEFAULT"), QStringLiteral("Change log"), LogFieldsXml(), 0,
             QString());
    // A document class (flag 512): its records have versions and files.
    AddClass(ADir, SLetterID, QStringLiteral("LETTER"), QStringLiteral("Letters"),
             Field(0, QStringLiteral("TITLE"), "VarString", 100), 512);
    // A record of a class on SYS$DATA has its row there too.
    AppendRows(ADir + QStringLiteral("SYS$DATA.xml"), {QStringLiteral("ID"), QStringLiteral("CLS")},
               {{QStringLiteral("AT"), QStringLiteral("COUNTRY")},
                {QStringLiteral("SI"), QStringLiteral("COUNTRY")}});
    AppendRows(ADir + QStringLiteral("COUNTRY.xml"), {QStringLiteral("ID"), QStringLiteral("NAME")},
               {{QStringLiteral("AT"), QStringLiteral("Austria")},
                {QStringLiteral("SI"), QStringLiteral("Slovenia")}});
    EditTableFile(ADir + QStringLiteral("SYS$GRANTEE.xml"), [&](TData& AData) {
        if (AData.IndexOfField(QStringLiteral("PWD")) < 0) AData.Fields() << QStringLiteral("PWD");
        for (int32_t r = 0; r < AData.RecordsCount(); ++r)
            if (V2Str(AData.GetValueByName(r, QStringLiteral("NAME"))) == QLatin1String("root"))
                AData.SetValueByName(r, QStringLiteral("PWD"), HashPassword(ARootPassword));
    });
    AppendRows(
        ADir + QStringLiteral("SYS$GRANTEE.xml"),
        {QStringLiteral("ID"), QStringLiteral("TYP"), QStringLiteral("NAME"), QStringLiteral("LABEL"),
         QStringLiteral("ENABLED"), QStringLiteral("PWD")},
        {{SClerkID, 1, SClerk, QStringLiteral("Clerk"), QStringLiteral("T"), HashPassword(SClerkPassword)}});
    QFile list(ADir + QStringLiteral("table.list"));
    if (!list.open(QIODevice::Append)) return false;
    list.write("COUNTRY\n");
    return true;
}

} // namespace e2e
