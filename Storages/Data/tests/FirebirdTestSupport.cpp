// The Firebird driver library as the server loads it.
#include "Storages/Data/tests/FirebirdTestSupport.h"

#include "Common/tests/TestPorts.h"
#include "Common/tests/TestProcess.h"

#include <QFile>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The fields are padded with zeros so that the texts compare exactly: 2024, 3, 7 gives
// "2024-03-07".
QString StampText(int year, int month, int day) {
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

// The milliseconds take three digits, so 5 ms reads ".005" and cannot be confused with ".5".
QString ClockText(int hour, int minute, int second, int ms) {
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(ms, 3, 10, QLatin1Char('0'));
}

} // namespace

bool RunServerScript(const QString& script, const QStringList& arguments, const QString& passwordVariable,
                     const QString& password, QString& output) {
    TToolOptions options;
    // The password goes to the script in an environment variable, so it does not appear among the
    // arguments.
    options.Environment = {{passwordVariable, password}};
    // The error stream is merged so that a failing test can print the script's messages. The
    // output is filled in whether or not the run succeeded.
    options.MergeErrors = true;
    options.TimeoutMs = 120000;
    const TToolResult run = RunTool(script, arguments, options);
    output = QString::fromLocal8Bit(run.Output);
    return run.Succeeded();
}

int LoopbackPort() { return TestPorts::FreeLoopbackPort(); }

QStringList ConstraintTexts(const TDriverTableConstraint* constraints, int32_t count) {
    QStringList texts;
    for (int32_t i = 0; i < count; ++i) {
        const TDriverTableConstraint& c = constraints[i];
        // Each flag adds its own letter, so a constraint with two flags set would show both. A key
        // that refers to no table leaves its reference parts empty, as in "P CHILD_PK (ID)  ()
        // 0/0".
        texts << QStringLiteral("%1%2%3 %4 (%5) %6 (%7) %8/%9")
                     .arg(c.IsPrimaryKey ? "P" : "", c.IsUniqueKey ? "U" : "", c.IsForeignKey ? "F" : "")
                     .arg(Inline(c.Name, MAX_CONSTRAINT_LEN), Inline(c.FieldName, MAX_CONSTRAINT_FIELDS_LEN),
                          Inline(c.RefTableName, MAX_TABLE_LEN),
                          Inline(c.RefFieldName, MAX_CONSTRAINT_FIELDS_LEN))
                     .arg(c.UpdateRule)
                     .arg(c.DeleteRule);
    }
    return texts;
}

QString ValueText(const TValue& v) {
    // The type stands in front of the value, so an int32 and an int64 that both hold 1 give
    // different texts and a wrong column type fails a comparison.
    switch (v.Type) {
    case vtEmpty:
        return QStringLiteral("empty");
    case vtNull:
        return QStringLiteral("null");
    case vtInt8:
        return QStringLiteral("int8:%1").arg(v.AsInt8);
    case vtInt16:
        return QStringLiteral("int16:%1").arg(v.AsInt16);
    case vtInt32:
        return QStringLiteral("int32:%1").arg(v.AsInt32);
    case vtInt64:
        return QStringLiteral("int64:%1").arg(qint64(v.AsInt64));
    case vtCurrency:
        return QStringLiteral("currency:%1").arg(qint64(v.AsCurrency));
    case vtBool:
        return QStringLiteral("bool:%1").arg(v.AsBool ? 1 : 0);
    case vtFloat:
        return QStringLiteral("float:%1").arg(double(v.AsFloat));
    case vtDouble:
        return QStringLiteral("double:%1").arg(double(v.AsDouble));
    case vtDate: {
        const TDateStamp d = v.AsDate;
        return QStringLiteral("date:") + StampText(d.Year, d.Month, d.Day);
    }
    case vtTime: {
        const TTimeStamp t = v.AsTime;
        return QStringLiteral("time:") + ClockText(t.Hour, t.Minute, t.Second, t.Milliseconds);
    }
    case vtDateTime: {
        const TDateTimeStamp s = v.AsDateTime;
        return QStringLiteral("datetime:") + StampText(s.Year, s.Month, s.Day) + u' ' +
               ClockText(s.Hour, s.Minute, s.Second, s.Milliseconds);
    }
    case vtAnsiString: {
        const TAnsiString s = v.AsAnsiString;
        // The length comes from the value and counts bytes; no terminator is looked for. For wide
        // strings below it counts UTF-16 units.
        return QStringLiteral("ansi:") + QString::fromUtf8(s.Data, qsizetype(s.Size));
    }
    case vtWideString: {
        const TWideString s = v.AsWideString;
        return QStringLiteral("wide:") + QString::fromUtf16(s.Data, qsizetype(s.Size));
    }
    case vtBytes: {
        const DriverIntf::TBytes b = v.AsBytes;
        // Bytes are shown as lower-case hex, two digits each: 0A FF gives "bytes:0aff".
        return QStringLiteral("bytes:") +
               QString::fromLatin1(
                   QByteArray(reinterpret_cast<const char*>(b.Data), qsizetype(b.Size)).toHex());
    }
    default:
        // A type not listed above shows its number, so an unexpected one appears in the failed
        // comparison.
        return QStringLiteral("type %1").arg(v.Type);
    }
}

TDriverTransaction::TResult
TDriverTransaction::Run(const QString& sql, std::vector<TDriverParameter> parameters, bool procedure) {
    TResult result;
    // Both exports take the same arguments; for a procedure the text is its bare name, not a
    // statement.
    const auto run = procedure ? fDriver.DataDriverExecuteProcedure : fDriver.DataDriverExecuteSQL;
    TDriverResult info{};
    result.Handle = run(fHandle, W(sql), parameters.data(), int32_t(parameters.size()), &info);
    result.Info.FieldCount = info.FieldCount;
    result.Info.Fields = info.Fields;
    result.Info.Fetched = info.Fetched;
    result.Info.Error = info.Error;
    // Without a handle there is nothing to read or free. The caller finds the reason in
    // Info.Error.
    if (!result.Handle) return result;
    const int32_t columns = result.Info.FieldCount;
    for (int32_t i = 0; i < columns; ++i) {
        TFieldInfo field;
        // The descriptions are copied out one by one at steps of the record's size, so the array
        // need not be aligned for TFieldInfo.
        std::memcpy(&field, reinterpret_cast<const char*>(result.Info.Fields) + i * sizeof field,
                    sizeof field);
        const PDriverWideStr name = field.Name;
        const uint16_t type = field.Type;
        result.Columns << QStringLiteral("%1:%2").arg(Text(name)).arg(type);
    }
    // At least one cell is kept, so the read gets a valid buffer even for a result without
    // columns.
    std::vector<TValue> row(size_t(std::max(columns, 1)));
    // The count grows while the cursor hands out further windows, never past the rows there are;
    // a negative one ends the read as failed.
    int32_t known = result.Info.Fetched;
    for (int32_t r = 0; r < known; ++r) {
        // The start value of -1 makes an export that writes no count look like a failed read. If 2
        // rows are known and the second read reports 4, the loop goes on to the fourth; if it
        // still reports 2, the loop ends there.
        int32_t fetched = -1;
        fDriver.DataDriverReadSQLResult(result.Handle, row.data(), &fetched);
        EXPECT_TRUE(fetched < 0 || fetched >= known) << fetched << " after " << known;
        known = fetched;
        result.ReadFailed = fetched < 0;
        if (result.ReadFailed) break;
        QStringList texts;
        for (int32_t i = 0; i < columns; ++i)
            texts << ValueText(row[size_t(i)]);
        result.Rows.push_back(texts);
    }
    if (procedure) {
        // Output values point into the result; they are read before it is freed.
        for (TDriverParameter& p : parameters)
            if (p.Kind != DRIVER_PARAM_IN)
                result.Columns << QStringLiteral("%1=%2").arg(Text(p.Name), ValueText(p.Value));
    }
    // Handle and Info.Fields keep their old values in the returned result. Callers may compare
    // them with null but must not follow them; Columns and Rows are copies and stay usable.
    fDriver.DataDriverFreeSQLResult(result.Handle);
    return result;
}

TDriverParameter Param(const char16_t* name, TValue value, uint8_t kind) {
    TDriverParameter p{};
    // Only the pointer is stored, so the name has to outlive the parameter. The string literals
    // used in the tests do.
    p.Name = name;
    p.Kind = kind;
    std::memcpy(&p.Value, &value, sizeof value);
    return p;
}

TValue IntValue(int32_t value) {
    TValue v{};
    v.Type = vtInt32;
    v.AsInt32 = value;
    return v;
}

TValue WideValue(const char16_t* text) {
    TValue v{};
    v.Type = vtWideString;
    // The size counts UTF-16 units without the terminator. The text is not copied and has to
    // outlive the value.
    v.AsWideString = TWideString{uint32_t(std::char_traits<char16_t>::length(text)), text};
    return v;
}

TValue NullValue() {
    TValue v{};
    v.Type = vtNull;
    return v;
}

// A word is accepted only if it works unquoted in every place tried: CREATE TABLE, INSERT, UPDATE,
// WHERE, the select list and ORDER BY. The refused words come back in the order given. The tables
// are named by position, RW0, RW1 and so on, so a word appears only as a column name.
QStringList RefusedColumnNames(TDataDriver& driver, const QStringList& words) {
    QStringList refused;
    std::vector<bool> made(size_t(words.size()), false);
    TDriverTransaction t(driver);
    // The tables first, each by a schema statement of its own: an engine may take none inside an
    // open transaction.
    for (qsizetype i = 0; i < words.size(); ++i)
        made[size_t(i)] = t.DDL(QStringLiteral("CREATE TABLE RW%1 (QV_KEY INTEGER, %2 INTEGER)").arg(i).arg(words[i])).empty();
    EXPECT_NE(t.Start(), 0) << t.Error().toStdString();
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString table = QStringLiteral("RW%1").arg(i), word = words[i];
        if (made[size_t(i)]) {
            // The insert stores 2, the update turns it into 3 and the select looks for 3. The
            // results of the first two are not checked, since a failure in either leaves no row
            // with 3 to find.
            t.Run(QStringLiteral("INSERT INTO %1 (QV_KEY, %2) VALUES (1, 2)").arg(table, word));
            t.Run(QStringLiteral("UPDATE %1 SET %2 = 3 WHERE %2 = 2").arg(table, word));
            const auto read = t.Run(QStringLiteral("SELECT %2 FROM %1 WHERE %2 = 3 ORDER BY %2").arg(table, word));
            // Only the end of the text is compared, so the integer type in which an engine returns
            // the column does not matter.
            if (read.Rows.size() == 1 && read.Rows[0].size() == 1 && read.Rows[0][0].endsWith(QLatin1String(":3")))
                continue;
        }
        refused << word;
    }
    // This drops the rows only. Where schema statements commit on their own, the RW tables stay,
    // so a second call on the same database would find their names taken.
    t.Rollback();
    return refused;
}

QStringList KeywordFile(const QString& path, const QString& section) {
    QFile file(path);
    // A file that cannot be opened is recorded as a test failure, and the function goes on to
    // return an empty list.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    QStringList words;
    QString current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Everything from the first "#" is dropped, so "WORD  # note" gives "WORD" and a line with
        // only a note counts as empty.
        const QString text = line.section(u'#', 0, 0).trimmed();
        if (text.isEmpty()) continue;
        if (text.startsWith(u'[') && text.endsWith(u']')) {
            current = text.mid(1, text.size() - 2);
            continue;
        }
        // An empty section name collects the words of the whole file. Words ahead of the first
        // heading belong to no section and are returned only in that case.
        if (section.isEmpty() || current == section) words << text;
    }
    return words;
}
