// The record form's fixture over a client of the recording session with the real engine and
// bootstrap: CUSTOMER (NAME and CITY for forms, RANK not) and ORDERS (a list lookup of CUSTOMER with
// NAME and CITY, an AMOUNT) with their generated modules imported; a derived fixture adds classes
// and scripts before the engine starts.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/tests/ClientAppsTestSession.h"
#include "Client/tests/ClientRelationsTestSupport.h"
#include "Client/tests/ScriptEngineTestSupport.h"

#include "Client/script/Client.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace AttributesMaskTests {

using ClientRelationsTests::Definition;
using ClientRelationsTests::RelationFixture;

// Sets up a logged-in-less client whose session holds two related data classes, starts the script
// engine on it and gives a form that client. The class definitions below become classes through
// Class, LookUpCustomer ties them together, and a derived fixture can add its own before the
// engine and context are created. The form comes last, when the imported modules are available.
// Tests then make records, run script with Eval and read the form's rows, and TearDown releases
// everything from the form back to the client.
const QString SCustomerFormFields = QStringLiteral(
    "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>64</size>"
    "<visibility>[result,attribute]</visibility><must>true</must></field0>"
    "<field1><name>CITY</name><jsName>city</jsName><label>City</label><type>VarString</type><size>64</size>"
    "<visibility>[attribute]</visibility></field1>"
    "<field2><name>RANK</name><jsName>rank</jsName><label>Rank</label><type>Int</type>"
    "<visibility>[result]</visibility></field2>");
// The lookup names its class only by text; LookUpCustomer attaches the class object later. Its own
// field list repeats NAME and CITY and leaves out RANK.
const QString SOrdersFormFields = QStringLiteral(
    "<field0><name>CUSTOMER</name><jsName>customer</jsName><label>Customer</label><kind>LookUp</kind>"
    "<type>FixString</type><size>32</size><visibility>[attribute]</visibility><lookUp><dataClass>CUSTOMER</dataClass>"
    "<type>list</type><byRef>true</byRef><keyField>ID</keyField><fields>"
    "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>64</size></field0>"
    "<field1><name>CITY</name><jsName>city</jsName><label>City</label><type>VarString</type><size>64</size></field1>"
    "</fields></lookUp></field0>"
    "<field1><name>AMOUNT</name><jsName>amount</jsName><label>Amount</label><type>Int</type>"
    "<visibility>[attribute]</visibility></field1>");

// The recording server of the script tests, without server events.
class TFormServer : public WrappersTests::TWrappersServer {
public:
    TRef<ISessionEventDispatcher> GetEventDispatcher() override { return {}; }
};

// A field row that counts its refreshes.
class TCountingFieldView : public TAttributesMask_FieldView {
public:
    using TAttributesMask_FieldView::TAttributesMask_FieldView;
    int32_t Refreshes = 0;
    // The count goes up before the inherited call, so a refresh that throws is counted too. It is
    // not reset here, so a test interested in one action compares the values before and after.
    void RefreshData(bool AInvalidate) override {
        ++Refreshes;
        TAttributesMask_FieldView::RefreshData(AInvalidate);
    }
};

struct AttributesMask : ::testing::Test {
    QTemporaryDir Home;
    TRef<WrappersTests::TWrappersServer> Server{new TFormServer()};
    std::unique_ptr<TYRClient> Client;
    // Orders refers to Customer through its lookup, and both were created with a pointer to the
    // client's session, so TearDown lets go of them while the client still exists.
    TRef<TDataClass> Customer, Orders;
    std::unique_ptr<TAttributesMask> Form;

    void SetUp() override {
        ASSERT_TRUE(Home.isValid());
        // The factory returns the fixture's one server each time it is called, so a test can
        // inspect through Server what the client's session did.
        Client = std::make_unique<TYRClient>([this] { return TRef<ISession>(Server.get()); }, TErrorCallback());
        TSession& session = *Client->Session();
        ClientAppsTests::PrepareAppsSession(session, Server.get(), QDir(Home.path()).canonicalPath());
        ScriptEngineTests::LayOutForContexts(session);
        QDir().mkpath(session.fAppsRootDir);
        // Customer has to exist before LookUpCustomer runs, as that call stores its object in the
        // lookup of Orders.
        Customer = Class(ClientRelationsTests::SCustomerID, QStringLiteral("CUSTOMER"), SCustomerFormFields);
        Orders = Class(ClientRelationsTests::SOrdersID, QStringLiteral("ORDERS"), SOrdersFormFields);
        LookUpCustomer(Orders.get());
        // Both base classes are registered by now, so an override can refer to Customer and
        // Orders, for instance by calling LookUpCustomer for a class of its own.
        PrepareClasses();
        Client->JSEngineCreate();
        ScriptEngineTests::StoreContainer(*Server);
        Client->JSContextCreate(false);
        // The import below needs a context, so setup stops here if none was created.
        ASSERT_TRUE(TSessionScripts::Of(session).JSContextCreated());
        // Each module's export of the same name is put on the global object, so later script can
        // write Customer and Orders without importing them.
        TSessionScripts::Of(session).Context()->Eval<TVoid>(
            session.fAppsRootDir + QStringLiteral("import.js"),
            QStringLiteral("(async () => { for (const n of ['Customer', 'Orders']) { const m = await import('class:' + n); "
                           "globalThis[n] = m[n]; } })()"));
        Form = std::make_unique<TAttributesMask>();
        Form->SetClient(Client.get());
        Form->resize(600, 800);
    }
    // The form goes first because it works on the client, then the kept script values while the
    // session is still up. After the logout the class references are dropped, and the client last.
    // The test for a client matters because TearDown also runs when SetUp stopped at its first
    // assertion.
    void TearDown() override {
        Form.reset();
        Kept.clear();
        if (Client) Client->Session()->Logout();
        Orders = Customer = nullptr;
        Client.reset();
    }
    // Classes and scripts of a derived fixture, before the engine starts.
    virtual void PrepareClasses() {}
    // The class's CUSTOMER lookup finds the fixture's CUSTOMER class.
    void LookUpCustomer(TDataClass* AOwner) {
        // The owner must have a field named CUSTOMER that is a lookup, since the result of the
        // search is used directly.
        TClassFields* fields = AOwner->GetNormalizedFields();
        fields->Get(fields->IndexOfName(QStringLiteral("CUSTOMER")))
            ->GetLookUp()
            ->SetDataClassObject(static_cast<IDataClass*>(Customer.get()));
    }
    TRef<TDataClass> Class(const QString& AID, const QString& AName, const QString& AFields) {
        TSession& session = *Client->Session();
        TRef<TDataClass> cls(new TDataClass(&session, session.GetChickenEggDataClass(), nullptr));
        // The script name is the first letter as given and the rest in lower case: CUSTOMER
        // becomes Customer, ORDER_ITEMS would become Order_items. The name must not be empty.
        RelationFixture::Describe(cls.get(), AID, AName, 0, Definition(AName, AName.at(0) + AName.mid(1).toLower(), AFields));
        session.GetDataClasses()->Append(cls.get(), false, false, false);
        return cls;
    }
    TVariant Eval(const char* ACode) {
        TVariant value = TSessionScripts::Of(*Client->Session())
                             .Context()
                             ->Eval<TVariant>(Client->Session()->fAppsRootDir + QStringLiteral("form.js"),
                                              QString::fromUtf8(ACode));
        // Keeping a copy of the result holds on to a returned script object, so a test may go on
        // using it until TearDown clears the list.
        Kept.push_back(value);
        return value;
    }
    // A stored record of the class (a new one when asked).
    TRef<TDataRecord> Record(TDataClass* AClass, bool ANew = false) {
        // Stored and new records are created the same way; a stored one merely has its status set
        // to unmodified afterwards.
        TRef<TDataRecord> record = Client->NewDataRecord(static_cast<IDataClass*>(AClass), nullptr);
        if (!ANew) record->SetStatus(usUnmodified);
        return record;
    }
    void LogIn(bool AAdministrator) {
        // The user is placed straight into the session, without a login call. The name is ann in
        // both cases and only the administrator flag varies.
        Client->Session()->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, AAdministrator));
    }
    TAttributesMask_BaseView* Root() { return Form->Root(); }
    TAttributesMask_FieldView* Row(int32_t AIndex) { return Root()->GetView(AIndex)->AsFieldView(); }
    // The names of the visible rows.
    QStringList RowNames() {
        QStringList names;
        // Each direct child of the root is taken as a field row, so this suits forms without
        // panels, sheets or splits at the top level.
        for (int32_t i = 0; i < Root()->ViewCount(); ++i)
            if (Row(i)->GetVisible()) names << Row(i)->FieldName();
        return names;
    }
    static TRef<TUIAttribute> Attribute(const QString& AName, const QString& ALabel = QString()) {
        TRef<TUIAttribute> attribute = MakeRef<TUIAttribute>(AName, TVariant(), dtVarString);
        // An empty label falls back to the field name.
        attribute->SetLabel(ALabel.isEmpty() ? AName : ALabel);
        return attribute;
    }
    static TRef<TUIAttributes> List(std::initializer_list<TUIAttribute*> AItems) {
        TRef<TUIAttributes> list = MakeRef<TUIAttributes>();
        for (TUIAttribute* item : AItems)
            list->Add(static_cast<IAttribute*>(item));
        return list;
    }
    static TVariant Variant(Tv8Object* AObject) { return UIScript::VariantOf(AObject); }
    static QString Thrown(const std::function<void()>& ACall) {
        // Only Exception is turned into text; another type passes through to the test. A call that
        // does not throw gives the word none, so tests can compare one string in both cases.
        try {
            ACall();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("none");
    }

    std::vector<TVariant> Kept;
};

} // namespace AttributesMaskTests
