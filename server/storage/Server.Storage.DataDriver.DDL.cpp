// The pieces of table DDL that the schema operations share, filled from the driver's syntax
// templates.
#include "server/storage/Server.Storage.DataDriver.DDL.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QDateTime>

using namespace DriverIntf;

namespace {

// Builds the text of column definitions, index statements and constraint statements by filling the
// ${...} marks in the templates of a dialect's syntax record. GetTableFieldSql joins the quoted
// name, the type and the default of one column; the index and constraint builders check their
// names first and then fill one template each. Templates are reached through DDLSyntax, so a
// dialect without a syntax record raises. No state is kept between calls and no statement is run
// here: the caller gets the text back.
const TDriverSyntax& DDLSyntax(const TSQLDialect& dialect) {
    return dialect.RequireSyntax(QStringLiteral("DDL statements"));
}

// The date-time pattern serves as the fallback, so a column that is neither a date nor a time also
// gets a usable pattern.
PDriverWideStr FormatOf(const TDriverFormats& formats, TDataClassField::DataType type) {
    switch (type) {
    case TDataClassField::dtDate:
        return formats.Date;
    case TDataClassField::dtTime:
        return formats.Time;
    default:
        return formats.DateTime;
    }
}

// Zeros are added on the left, but a longer number is never cut: 7 at width 2 gives "07", while
// 2024 at width 2 stays "2024". A two-digit year therefore has to be reduced before the call.
QString Padded(int value, qsizetype width) {
    return QString::number(value).rightJustified(width, u'0');
}

} // namespace

QString QuoteDDLName(const TSQLDialect& ADialect, const QString& AName) {
    // An empty name leaves before the syntax record is asked for, so it gives neither an empty
    // pair of quotes nor an exception.
    if (AName.isEmpty()) return AName;
    // Quoted here, so the name itself is one plain word: no quote character, no point.
    CheckPlainName(AName);
    const QChar quote = DDLSyntax(ADialect).QuotedChar;
    return quote.isNull() ? AName : quote + AName + quote;
}

// Spaces around a name are dropped for the check only. The callers write the list as it came, so
// "A, B" keeps its space in the statement.
void CheckNameList(const QString& ANames) {
    for (const QString& name : ANames.split(u','))
        CheckPlainName(name.trimmed());
}

QString QuoteLiteral(const QString& AText) {
    QString quoted = AText;
    // The inner quotes are doubled before the outer ones are put on, or the delimiters would be
    // doubled too: O'Neil becomes 'O''Neil'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// Reads the pattern as runs of one repeated letter, in either case, and writes one number for each
// run. For 5 March 2024, "yyyy-mm-dd" gives "2024-03-05" and "m/d/yy" gives "3/5/24". The month is
// m and the minute is n wherever they stand.
QString FormatDateTimePattern(const QString& APattern, TDateTime AValue) {
    const QDateTime at = DateTimeToQDateTime(AValue);
    const QDate date = at.date();
    const QTime time = at.time();
    QString out;
    for (qsizetype i = 0; i < APattern.size();) {
        const QChar c = APattern[i].toLower();
        qsizetype run = 1;
        while (i + run < APattern.size() && APattern[i + run].toLower() == c)
            ++run;
        // A single letter writes the number without padding, a longer run pads it to two digits.
        // "mmm" is still a number, not a month name.
        const qsizetype width = run > 1 ? 2 : 1;
        switch (c.unicode()) {
        case u'y':
            out += run <= 2 ? Padded(date.year() % 100, 2) : Padded(date.year(), 4);
            break;
        case u'm':
            out += Padded(date.month(), width);
            break;
        case u'd':
            out += Padded(date.day(), width);
            break;
        case u'h':
            out += Padded(time.hour(), width);
            break;
        case u'n':
            out += Padded(time.minute(), width);
            break;
        case u's':
            out += Padded(time.second(), width);
            break;
        case u'z':
            out += run >= 3 ? Padded(time.msec(), 3) : QString::number(time.msec());
            break;
        default:
            // Copied from the pattern itself, not from the lowered character, so the case of a
            // letter such as T survives.
            out += APattern.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}

QString GetTableFieldTypeSql(const TSQLDialect& ADialect, ISchemaFieldReader* AField) {
    const TDriverTypes& types = DDLSyntax(ADialect).Types;
    const QString size = QString::number(AField->Size());
    switch (AField->DataType()) {
    case TDataClassField::dtBoolean:
        return DriverText(types.Boolean);
    case TDataClassField::dtInteger:
        return DriverText(types.Integer);
    case TDataClassField::dtLargeint:
        return DriverText(types.Largeint);
    case TDataClassField::dtNumeric:
        // The marks are replaced in a fresh string, so the driver's template stays unchanged for
        // the next column. A template without one of the marks simply ignores that number.
        return DriverText(types.Numeric)
            .replace(QLatin1String("${SIZE}"), size)
            .replace(QLatin1String("${SCALE}"), QString::number(AField->Scale()));
    case TDataClassField::dtCurrency:
        return DriverText(types.Currency);
    case TDataClassField::dtFloat:
        return DriverText(types.Float);
    case TDataClassField::dtDouble:
        return DriverText(types.Double);
    case TDataClassField::dtDate:
        return DriverText(types.Date);
    case TDataClassField::dtTime:
        return DriverText(types.Time);
    case TDataClassField::dtDateTime:
        return DriverText(types.DateTime);
    case TDataClassField::dtFixString:
        return DriverText(types.FixString).replace(QLatin1String("${SIZE}"), size);
    case TDataClassField::dtVarString:
    case TDataClassField::dtPassword:
    case TDataClassField::dtHyperLink:
        return DriverText(types.VarString).replace(QLatin1String("${SIZE}"), size);
    case TDataClassField::dtMemo:
    case TDataClassField::dtRichText:
        return DriverText(types.Clob);
    case TDataClassField::dtBlob:
    case TDataClassField::dtImage:
        return DriverText(types.Blob);
    default:
        // Raising here keeps a column without a type from reaching the statement.
        throw Exception(
            Format(QStringLiteral("Data Driver: field %s data type is not supported."), AField->Name()));
    }
}

QString GetTableFieldDefaultValue(const TSQLDialect& ADialect, ISchemaFieldReader* AField) {
    const TVariant value = AField->Default();
    if (VarIsNullOrEmpty(value)) return QString();
    const TDataClassField::DataType type = AField->DataType();
    // The column's type decides here, not the kind of the value, so the stored form is 'T' or 'F'
    // whatever the variant holds.
    if (type == TDataClassField::dtBoolean)
        return value.AsBoolean() ? QStringLiteral("'T'") : QStringLiteral("'F'");
    const TDriverFormats& formats = DDLSyntax(ADialect).Formats;
    if (value.IsString()) {
        const QString text = V2Str(value);
        // NOW, in any case, is resolved while the statement is built: the column gets that UTC
        // moment as a fixed literal, not a call the database evaluates for each row. The column's
        // type only selects the pattern.
        if (text.compare(QLatin1String("NOW"), Qt::CaseInsensitive) == 0)
            return QuoteLiteral(FormatDateTimePattern(DriverText(FormatOf(formats, type)), NowUTC()));
        return QuoteLiteral(text);
    }
    const TVarType vt = value.VType();
    if (VarTypeIsOrdinal(vt)) return QString::number(V2Int64(value));
    // Fifteen significant digits keep a value such as 0.1 from being written as
    // 0.10000000000000001, and QString::number uses a decimal point in any locale.
    if (VarTypeIsFloat(vt)) return QString::number(V2Float(value), 'g', 15);
    if (VarIsDate(value)) {
        const TDateTime at = value.RawDouble();
        if (type == TDataClassField::dtDate || type == TDataClassField::dtTime ||
            type == TDataClassField::dtDateTime)
            return QuoteLiteral(FormatDateTimePattern(DriverText(FormatOf(formats, type)), at));
        return QuoteLiteral(DateToISO8601(at));
    }
    return QString();
}

// With the quote character ", the name AGE, the type text INTEGER and the default 5, a required
// column becomes "AGE", a tab, then INTEGER DEFAULT 5 NOT NULL. The default goes before NOT NULL
// because some databases, Firebird among them, accept the clauses only in that order.
QString GetTableFieldSql(const TSQLDialect& ADialect, ISchemaFieldReader* AField) {
    QString sql = QuoteDDLName(ADialect, AField->Name()) + u'\t' + GetTableFieldTypeSql(ADialect, AField);
    if (!VarIsNullOrEmpty(AField->Default()))
        sql += QStringLiteral(" DEFAULT ") + GetTableFieldDefaultValue(ADialect, AField);
    if (AField->IsMust()) sql += QStringLiteral(" NOT NULL");
    return sql;
}

QString GetTableIndexAlter(const TSQLDialect& ADialect, const QString& ATableName,
                           ISchemaIndexReader* AIndex) {
    const TDriverTable& table = DDLSyntax(ADialect).Table;
    const QString name = AIndex->Name();
    // These names are written without quote characters, unlike those of a column definition, so
    // they must be plain words.
    CheckPlainName(name);
    CheckPlainName(ATableName);
    QString columns;
    for (const QString& field : AIndex->Fields()) {
        CheckPlainName(field);
        if (!columns.isEmpty()) columns += u',';
        columns += field;
    }
    // A checked name can hold no brace, so a later replacement cannot find a mark inside a name
    // that was put in earlier.
    return DriverText(AIndex->IsUnique() ? table.CreateUniqueIndex : table.CreateIndex)
        .replace(QLatin1String("${DATABASE}"), ADialect.Database)
        .replace(QLatin1String("${INDEX}"), name)
        .replace(QLatin1String("${TABLE}"), ATableName)
        .replace(QLatin1String("${COLUMNS}"), columns);
}

QString GetTableConstrainAlterSql(const TSQLDialect& ADialect, ISchemaConstraintReader* AConstraint) {
    const TDriverTable& table = DDLSyntax(ADialect).Table;
    const QString name = AConstraint->Name(), tableName = AConstraint->TableName();
    const QString columns = AConstraint->FieldName();
    CheckPlainName(name);
    CheckPlainName(tableName);
    CheckNameList(columns);
    QString sql;
    // The kinds are tested in this order and the first that applies selects the template.
    if (AConstraint->IsPrimaryKey()) {
        sql = DriverText(table.AddPrimaryKeyConstraint);
    } else if (AConstraint->IsForeignKey()) {
        const QString refTable = AConstraint->RefTableName(), refColumns = AConstraint->RefFieldName();
        CheckPlainName(refTable);
        CheckNameList(refColumns);
        // The two reference marks are filled here; the marks common to the three kinds are filled
        // after the branches.
        sql = DriverText(table.AddForeignKeyConstraint)
                  .replace(QLatin1String("${REFTABLE}"), refTable)
                  .replace(QLatin1String("${REFCOLUMNS}"), refColumns);
    } else if (AConstraint->IsUniqueKey()) {
        sql = DriverText(table.AddUniqueConstraint);
    } else {
        throw Exception(Format(QStringLiteral("Constraint %s is of unsupported type"), name));
    }
    sql.replace(QLatin1String("${TABLE}"), tableName)
        .replace(QLatin1String("${DATABASE}"), ADialect.Database)
        .replace(QLatin1String("${CONSTRAINT}"), name)
        .replace(QLatin1String("${COLUMNS}"), columns);
    // The rules are appended behind the filled template, so a template used with them must end
    // where an ON clause can follow. Any other rule adds nothing and leaves the choice to the
    // database.
    switch (AConstraint->UpdateRule()) {
    case scrUpdateCascade:
        sql += QStringLiteral(" ON UPDATE CASCADE");
        break;
    case scrUpdateSetNull:
        sql += QStringLiteral(" ON UPDATE SET NULL");
        break;
    case scrUpdateSetDefault:
        sql += QStringLiteral(" ON UPDATE SET DEFAULT");
        break;
    default:
        break;
    }
    switch (AConstraint->DeleteRule()) {
    case scrDeleteCascade:
        sql += QStringLiteral(" ON DELETE CASCADE");
        break;
    case scrDeleteSetNull:
        sql += QStringLiteral(" ON DELETE SET NULL");
        break;
    case scrDeleteSetDefault:
        sql += QStringLiteral(" ON DELETE SET DEFAULT");
        break;
    default:
        break;
    }
    return sql;
}
