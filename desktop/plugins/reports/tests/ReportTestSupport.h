// What the report library's tests share: callables of the test's own standing for an app's script
// functions, an app of tables (customers and their orders) answering the generator's nine
// callables with a log of its calls, the example template of docs/REPORTS.md and pdftotext.
#pragma once

#include "desktop/plugins/reports/ReportGen.h"

#include "Common/Common.Classes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>

namespace ReportTests {

using namespace QuorvaneReports;

using TCallFunction = std::function<TVariant(const TVariantArray&)>;

class TTestCallable : public TInterfacedObject, public ICallable {
public:
    explicit TTestCallable(TCallFunction ACall) : fCall(std::move(ACall)) {}
    TVariant Call(const TVariantArray& AArguments) override { return fCall(AArguments); }

private:
    TCallFunction fCall;
};

// An interface value offering ICallable, as the host hands a script function over.
inline TVariant Callable(TCallFunction ACall) {
    return TVariant(static_cast<IUnknown*>(static_cast<ICallable*>(new TTestCallable(std::move(ACall)))));
}

// An interface value that offers no ICallable.
class TPlainObject : public TInterfacedObject {};
inline TVariant NotCallable() {
    return TVariant(static_cast<IUnknown*>(static_cast<IBaseInterface*>(new TPlainObject)));
}

inline TVariant Text(const QString& AText) {
    return TVariant::FromOleStr(AText);
}

inline TVariant Texts(const QStringList& ATexts) {
    TVariant array = TVariant::CreateArray(varVariant, 0, int32_t(ATexts.size()) - 1);
    for (int32_t i = 0; i < ATexts.size(); ++i)
        array.PutElement(i, TVariant::FromOleStr(ATexts[i]));
    return array;
}

inline TVariant Integers(const QList<int32_t>& ANumbers) {
    TVariant array = TVariant::CreateArray(varVariant, 0, int32_t(ANumbers.size()) - 1);
    for (int32_t i = 0; i < ANumbers.size(); ++i)
        array.PutElement(i, TVariant(ANumbers[i]));
    return array;
}

// The app's object for one data source.
class TTestSource : public TInterfacedObject {
public:
    explicit TTestSource(const QString& AName) : Name(AName) {}
    QString Name;
};

struct TTestTable {
    QStringList Fields;
    QList<int32_t> Types;
    QList<QList<TVariant>> Rows;
    // A detail table: its rows whose field DetailField equals the master's current MasterField.
    QString Master, MasterField, DetailField;
};

// An app of tables behind the nine callables. Every call is logged as "name(source)" or
// "name(source, field)"; its cursors are the app's own.
class TTestApp {
public:
    std::map<QString, TTestTable> Tables;
    std::map<QString, TVariant> Globals;
    QStringList Log;

    // The callables; the names in AOmit are left out (empty values).
    TReportCallables Callables(const QStringList& AOmit = {}) {
        TReportCallables callables;
        const auto make = [&](const char* AName, TCallFunction ACall) {
            return AOmit.contains(QLatin1String(AName)) ? TVariant() : Callable(std::move(ACall));
        };
        callables.getGlobalValue = make("getGlobalValue", [this](const TVariantArray& A) {
            Log << QStringLiteral("getGlobalValue(%1)").arg(A.value(0).AsString());
            const auto found = Globals.find(A.value(0).AsString());
            return found == Globals.end() ? TVariant() : found->second;
        });
        callables.getDataSource = make("getDataSource", [this](const TVariantArray& A) {
            const QString name = A.value(0).AsString();
            Log << QStringLiteral("getDataSource(%1)").arg(name);
            TRef<TTestSource>& source = fSources[name];
            if (!source) source = MakeRef<TTestSource>(name);
            return TVariant(static_cast<IUnknown*>(static_cast<IBaseInterface*>(source.get())));
        });
        callables.getFieldNames = make("getFieldNames", [this](const TVariantArray& A) {
            return Texts(Table(A, "getFieldNames").Fields);
        });
        callables.getFieldTypes = make("getFieldTypes", [this](const TVariantArray& A) {
            return Integers(Table(A, "getFieldTypes").Types);
        });
        callables.gotoFirst = make("gotoFirst", [this](const TVariantArray& A) {
            const QString name = Source(A, "gotoFirst");
            fCursor[name] = 0;
            fVisible[name] = VisibleRows(name);
            return TVariant();
        });
        callables.gotoNext = make("gotoNext", [this](const TVariantArray& A) {
            ++fCursor[Source(A, "gotoNext")];
            return TVariant();
        });
        callables.gotoPrior = make("gotoPrior", [this](const TVariantArray& A) {
            --fCursor[Source(A, "gotoPrior")];
            return TVariant();
        });
        callables.getLength = make("getLength", [this](const TVariantArray& A) {
            return TVariant(int32_t(fVisible[Source(A, "getLength")].size()));
        });
        callables.getValue = make("getValue", [this](const TVariantArray& A) {
            const QString name = Source(A, "getValue"), field = A.value(1).AsString();
            return Value(name, field);
        });
        return callables;
    }

    // The field's value in the source's current record; empty off the records or for an unknown
    // field.
    TVariant Value(const QString& ASource, const QString& AField) {
        const TTestTable& table = Tables[ASource];
        const QList<int>& rows = fVisible[ASource];
        const int cursor = fCursor[ASource];
        const qsizetype column = table.Fields.indexOf(AField);
        if (cursor < 0 || cursor >= rows.size() || column < 0) return {};
        return table.Rows[rows[cursor]].value(column);
    }

    QStringList LogOf(const QString& APrefix) const {
        QStringList lines;
        for (const QString& line : Log)
            if (line.startsWith(APrefix)) lines << line;
        return lines;
    }

private:
    QString Source(const TVariantArray& A, const char* ACall) {
        auto* source = A.isEmpty() ? nullptr : dynamic_cast<TTestSource*>(A[0].RawInterface());
        QString name = source ? source->Name : QStringLiteral("?");
        if (QLatin1String(ACall) != QLatin1String("getLength") && QLatin1String(ACall) != QLatin1String("getValue"))
            Log << QStringLiteral("%1(%2)").arg(QLatin1String(ACall), name);
        else
            Log << QStringLiteral("%1(%2%3)").arg(QLatin1String(ACall), name,
                                                  A.size() > 1 ? QStringLiteral(", ") + A[1].AsString() : QString());
        return name;
    }
    const TTestTable& Table(const TVariantArray& A, const char* ACall) { return Tables[Source(A, ACall)]; }

    QList<int> VisibleRows(const QString& AName) {
        const TTestTable& table = Tables[AName];
        QList<int> rows;
        const TVariant key = table.Master.isEmpty() ? TVariant() : Value(table.Master, table.MasterField);
        const qsizetype column = table.Fields.indexOf(table.DetailField);
        for (int i = 0; i < table.Rows.size(); ++i)
            if (table.Master.isEmpty() || (column >= 0 && table.Rows[i].value(column).SameValue(key))) rows << i;
        return rows;
    }

    std::map<QString, TRef<TTestSource>> fSources;
    std::map<QString, int> fCursor;
    std::map<QString, QList<int>> fVisible;
};

// Three customers and their orders: Alpha (Oslo) 10, 20.5, 30; Beta (Bergen) 5, 7; Gamma
// (Tromsø) 1, 2, 3, 4.
inline void AddCustomersAndOrders(TTestApp& AApp) {
    TTestTable customers;
    customers.Fields = {QStringLiteral("Name"), QStringLiteral("City")};
    customers.Types = {13, 13};
    customers.Rows = {{Text("Alpha"), Text("Oslo")}, {Text("Beta"), Text("Bergen")}, {Text("Gamma"), Text(u"Tromsø"_qs)}};
    TTestTable orders;
    orders.Fields = {QStringLiteral("Customer"), QStringLiteral("Number"), QStringLiteral("Amount")};
    orders.Types = {13, 13, 5};
    const struct {
        const char* Customer;
        const char* Number;
        double Amount;
    } rows[] = {{"Alpha", "A-1", 10},  {"Alpha", "A-2", 20.5}, {"Alpha", "A-3", 30}, {"Beta", "B-1", 5},
                {"Beta", "B-2", 7},    {"Gamma", "G-1", 1},    {"Gamma", "G-2", 2},  {"Gamma", "G-3", 3},
                {"Gamma", "G-4", 4}};
    for (const auto& row : rows)
        orders.Rows << QList<TVariant>{Text(QString::fromUtf8(row.Customer)), Text(QString::fromUtf8(row.Number)),
                                       TVariant(row.Amount)};
    orders.Master = QStringLiteral("Customers");
    orders.MasterField = QStringLiteral("Name");
    orders.DetailField = QStringLiteral("Customer");
    AApp.Tables[QStringLiteral("Customers")] = customers;
    AApp.Tables[QStringLiteral("Orders")] = orders;
    AApp.Globals[QStringLiteral("Title")] = Text("Orders by customer");
}

// The example template of docs/REPORTS.md (kept beside the tests).
inline QString ExampleTemplate() {
    return QStringLiteral(QUORVANE_SOURCE_DIR "/desktop/plugins/reports/tests/data/orders.json");
}

// The message of the failure that the action raises; a text saying so when it raises none.
inline QString ThrownMessage(const std::function<void()>& AAction) {
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    } catch (...) {
        return QStringLiteral("(a failure without message)");
    }
    return QStringLiteral("(nothing raised)");
}

#define EXPECT_THROW_MESSAGE(statement, message) \
    EXPECT_EQ(ReportTests::ThrownMessage([&] { (void)(statement); }), QString::fromUtf8(message))

// The text pdftotext reads from the file (pages separated by form feeds); empty when it fails.
inline QString PdfText(const QString& APath) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), APath, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace ReportTests
