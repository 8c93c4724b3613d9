// What the relation tests share: CUSTOMER (master, with ORDERS as its detail through the server's
// dependency rows) and ORDERS (a lookup of CUSTOMER with two copied fields), made over a recording
// session whose transactions make empty queries, and a fixture that loads sets of both.
#pragma once

#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Query.h"

#include <gtest/gtest.h>

#include <memory>

namespace ClientRelationsTests {

using namespace ClientModelTests;
using ClientDataTests::Table;

const QString SCustomerID = QStringLiteral("c0000000000000000000000000000001");
const QString SOrdersID = QStringLiteral("c0000000000000000000000000000002");

inline QString Definition(const QString& AName, const QString& AJSName, const QString& AFields) {
    return QStringLiteral(
               "<object version=\"4.0\" className=\"TClassDefinition\"><name>%1</name><jsName>%2</jsName>"
               "<fields>%3</fields></object>")
        .arg(AName, AJSName, AFields);
}

// CUSTOMER: NAME and CITY (texts), RANK (a number); the fixture makes NAME and RANK search fields.
const QString SCustomerFields = QStringLiteral(
    "<field0><name>NAME</name><label>Name</label><type>VarString</type><size>64</size></field0>"
    "<field1><name>CITY</name><label>City</label><type>VarString</type><size>64</size></field1>"
    "<field2><name>RANK</name><label>Rank</label><type>Int</type></field2>");
// ORDERS: a lookup of CUSTOMER with its name and city copied, an amount, a period and a date.
inline QString OrdersFields(const QString& ALookupType, bool AByReference, const QString& ADefault) {
    return QStringLiteral(
               "<field0><name>CUSTOMER</name><label>Customer</label><kind>LookUp</kind><type>FixString</type>"
               "<size>32</size>%3<lookUp><dataClass>CUSTOMER</dataClass><type>%1</type><byRef>%2</byRef>"
               "<keyField>ID</keyField><fields>"
               "<field0><name>NAME</name><type>VarString</type><size>64</size></field0>"
               "<field1><name>CITY</name><type>VarString</type><size>64</size></field1>"
               "</fields></lookUp></field0>"
               "<field1><name>AMOUNT</name><label>Amount</label><type>Int</type></field1>"
               "<field2><name>PERIOD</name><label>Period</label><type>Int</type></field2>"
               "<field3><name>DUE</name><label>Due</label><type>Date</type></field3>")
        .arg(ALookupType, AByReference ? QStringLiteral("true") : QStringLiteral("false"),
             ADefault.isEmpty()
                 ? QString()
                 : QStringLiteral("<defaultValue type=\"string\">%1</defaultValue>").arg(ADefault));
}

// The rows of SYS$DEPENDENCY that name the class as the referenced one, as the server turns them
// for the class's list of dependants (CLASS_NAME first); every other list is empty.
inline TRef<IData> DependencyTable(const QList<TVariantArray>& ARows, IDataClass* ADataClass,
                                   TDataClassTypes::DependencyRelation ARelation) {
    QList<TVariantArray> rows;
    for (const TVariantArray& row : ARows)
        if (ARelation == TDataClassTypes::ClassesDependOnMe && row[0].AsString() == ADataClass->GetName())
            rows << row;
    return Table({QStringLiteral("CLASS_NAME"), QStringLiteral("FIELD_NAME"), QStringLiteral("REF_CLASS_NAME"),
                  QStringLiteral("REF_FIELD_NAME"), QStringLiteral("LABEL"), QStringLiteral("JS"),
                  QStringLiteral("REF_TYPE"), QStringLiteral("POS")},
                 rows);
}

// Queries that the transactions of the relations' lookups make: empty queries the test reads back.
class TQueryTransaction : public TRecordingTransaction {
public:
    using TRecordingTransaction::TRecordingTransaction;
    TRef<IQuery> Query(const TStorageArray&, IDataClass* ADataClass, const QString&, bool) override {
        Made << (ADataClass ? ADataClass->GetName() : QStringLiteral("-"));
        return TRef<IQuery>(new TQuery());
    }
    QStringList Made;
};

class TQuerySession : public TRecordingSession {
public:
    TRef<ITransaction> AcquireTransaction() override {
        Calls << QStringLiteral("AcquireTransaction");
        return TRef<ITransaction>(new TQueryTransaction(&Calls, 7));
    }
    // The rows of SYS$DEPENDENCY that name the class as the referenced one, as the server turns
    // them for the class's list of dependants; every other list is empty.
    QList<TVariantArray> DependantRows;
    TRef<IData> DataClassDependencysRead(ITransaction*, IDataClass* ADataClass,
                                         TDataClassTypes::DependencyRelation ARelation) override {
        Calls << QStringLiteral("DataClassDependencysRead %1 %2").arg(ADataClass->GetName()).arg(int(ARelation));
        return DependencyTable(DependantRows, ADataClass, ARelation);
    }
};

struct RelationFixture : ::testing::Test {
    TRef<TQuerySession> server{new TQuerySession()};
    std::unique_ptr<TSession> session;
    TRef<TDataClass> customer;
    TRef<TDataClass> orders;
    QStringList errors;

    void SetUp() override {
        session = std::make_unique<TSession>(server.get());
        // The rights checks are not what these tests are about: the user holds every right.
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
        session->OnError = [this](int32_t ALevel, const QString& AText) {
            errors << QString::number(ALevel) + u' ' + AText;
        };
        // ORDERS is CUSTOMER's detail, as the server's dependency rows say.
        server->DependantRows << TVariantArray{QStringLiteral("CUSTOMER"), QStringLiteral("ID"),
                                               QStringLiteral("ORDERS"), QStringLiteral("CUSTOMER"),
                                               QStringLiteral("Orders"), QStringLiteral("Orders"),
                                               int32_t(TDataClassTypes::MasterDetailDependency), int32_t(0)};
        MakeClasses(QStringLiteral("list"), true, QString());
    }
    void TearDown() override {
        SetScriptDataClassResolver({});
        orders = nullptr;
        customer = nullptr;
        session.reset();
    }
    void MakeClasses(const QString& ALookupType, bool AByReference, const QString& ADefault) {
        TDataClasses* classes = session->GetDataClasses();
        if (customer) classes->Remove(customer.get());
        if (orders) classes->Remove(orders.get());
        orders = nullptr;
        customer = nullptr;
        TDataClass* meta = session->GetChickenEggDataClass();
        customer = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        Describe(customer.get(), SCustomerID, QStringLiteral("CUSTOMER"), 0x8000,
                 Definition(QStringLiteral("CUSTOMER"), QStringLiteral("Customer"), SCustomerFields));
        orders = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        Describe(orders.get(), SOrdersID, QStringLiteral("ORDERS"), 0,
                 Definition(QStringLiteral("ORDERS"), QStringLiteral("Orders"),
                            OrdersFields(ALookupType, AByReference, ADefault)));
        TClassFields* searched = customer->GetNormalizedFields();
        for (const char* name : {"NAME", "RANK"})
            searched->ByName(QLatin1String(name))
                ->SetVisibilityFlags(TDataClassField::VisibilityBit::inSearch);
        // The lookup names its class as the class list would have it.
        LookupDefinition()->SetDataClassObject(static_cast<IDataClass*>(customer.get()));
        // Both are classes of the session's list, where the dependency rows find them.
        classes->Append(customer.get(), false, false, false);
        classes->Append(orders.get(), false, false, false);
        customer->GetClassesDependOnMe();
        server->Calls.clear();
    }
    static void Describe(TDataClass* ACls, const QString& AID, const QString& AName, int32_t AFlags,
                         const QString& ADefinition) {
        TDataClass* meta = ACls->DataClass();
        ACls->SetValueQuietly(meta->fidx_ID, AID);
        ACls->SetValueQuietly(meta->fidx_Name, AName);
        ACls->SetValueQuietly(meta->fidx_JSName, AName.at(0) + AName.mid(1).toLower());
        ACls->SetValueQuietly(meta->fidx_Label, AName.at(0) + AName.mid(1).toLower());
        ACls->SetValueQuietly(meta->fidx_Flags, TVariant(AFlags));
        auto definition = std::make_unique<TClassDefinition>();
        definition->FromString(ADefinition);
        ACls->SetBootstrapDefinition(std::move(definition));
        ACls->SetStatus(usUnmodified);
    }
    // The definition of ORDERS.CUSTOMER that records of ORDERS share.
    TClassFieldLookupDefinition* LookupDefinition() {
        TClassFields* fields = orders->GetNormalizedFields();
        return fields->Get(fields->IndexOfName(QStringLiteral("CUSTOMER")))->GetLookUp();
    }
    // A set of the class loaded with the rows.
    TRef<TDataRecords> Loaded(TDataClass* ACls, const QStringList& AFields,
                              const QList<TVariantArray>& ARows) {
        TRef<TDataRecords> set(new TDataRecords(session.get(), ACls));
        set->Load(Table(AFields, ARows).get());
        return set;
    }
    TRef<TDataRecords> Customers(const QList<TVariantArray>& ARows) {
        return Loaded(customer.get(), {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("CITY")},
                      ARows);
    }
    TRef<TDataRecords> Orders(const QList<TVariantArray>& ARows) {
        return Loaded(orders.get(),
                      {QStringLiteral("ID"), QStringLiteral("CUSTOMER"), QStringLiteral("AMOUNT")}, ARows);
    }
    QStringList Reads() const { return server->Calls.filter(QStringLiteral("RecordsRead")); }
};

} // namespace ClientRelationsTests
