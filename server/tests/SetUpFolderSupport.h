// What the tests of the set-up, the export and the import share: data files and data classes of a
// set-up folder written by the test, and rows as text.
#pragma once

#include "Common/Common.Data.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Interfaces.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <vector>

// Every file below AFrom into the same place below ATo (with or without "/"), folders made as
// needed and files there replaced: a set-up folder holds the built-in apps' files in subfolders.
// False when a file could not be copied.
inline bool CopySetUpFiles(const QString& AFrom, const QString& ATo) {
    const QDir from(AFrom);
    const QString to = ATo.endsWith(u'/') ? ATo : ATo + u'/';
    for (QDirIterator files(AFrom, QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
        const QString file = files.next();
        const QString target = to + from.relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        if (!QFile::copy(file, target)) return false;
    }
    return true;
}

// Rows added to a data file (made when missing); a field the file lacks is added to it.
inline void AppendRows(const QString& APath, const QStringList& AFields,
                       const std::vector<std::vector<TVariant>>& ARows) {
    const TRef<TData> data(new TData());
    if (QFileInfo::exists(APath)) {
        TFileStream in(APath, fmOpenRead);
        data->LoadFromStream(in, dsfXML);
    }
    for (const QString& field : AFields)
        if (data->IndexOfField(field) < 0) data->Fields() << field;
    for (const auto& row : ARows) {
        const int32_t r = data->RecordsCount();
        for (int32_t f = 0; f < int32_t(row.size()); ++f)
            data->SetValue(r, data->IndexOfField(AFields[f]), row[f]);
    }
    QDir().mkpath(QFileInfo(APath).absolutePath());
    TFileStream out(APath, fmCreate);
    data->SaveToStream(out, dsfXML);
}

// A data class of the set-up folder (with "/") with an ID and a NAME column, attached to the system
// storage; ABase names its base class, AFlags its options.
inline void AddSetUpClass(const QString& AFolder, const QString& AID, const QString& AName,
                          const QString& ABase = QString(), int32_t AFlags = 0) {
    const auto path = [&](const char* file) { return AFolder + QLatin1String(file); };
    AppendRows(path("SYS$DATA.xml"), {QStringLiteral("ID"), QStringLiteral("CLS")},
               {{AID, QStringLiteral("00000000000000000000000000000000")}});
    AppendRows(
        path("SYS$CLASS.xml"),
        {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("BASE"), QStringLiteral("JSNAME"),
         QStringLiteral("LABEL"), QStringLiteral("FLAGS")},
        {{AID, AName, ABase.isEmpty() ? TVariant() : TVariant(ABase), AName.toLower(), AName, AFlags}});
    AppendRows(
        path("SYS$BINARIES.xml"), {QStringLiteral("ID"), QStringLiteral("TYP"), QStringLiteral("BIN")},
        {{AID, 0,
          QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>%1</name><fields>"
                         "<field0><source>%1</source><name>ID</name><type>FixString</type>"
                         "<size>32</size><must>True</must><unique>True</unique></field0>"
                         "<field1><source>%1</source><name>NAME</name><type>VarString</type>"
                         "<size>100</size></field1></fields></object>")
              .arg(AName)}});
    AppendRows(path("SYS$CLASS_STORAGE.xml"),
               {QStringLiteral("CLS"), QStringLiteral("STORAGE"), QStringLiteral("ACTV")},
               {{AID, QString::fromUtf16(SSystemStorageID), QStringLiteral("T")}});
}

// The rows as "A|B|C" lines, each value trimmed.
inline QStringList RowTexts(IData* ARows) {
    QStringList result;
    for (int32_t r = 0; ARows && r < ARows->GetRecordsCount(); ++r) {
        QStringList values;
        for (int32_t f = 0; f < ARows->GetFieldsCount(); ++f)
            values << V2Str(ARows->GetValue(r, f)).trimmed();
        result << values.join(u'|');
    }
    return result;
}
