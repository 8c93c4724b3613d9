// The record form's value editor on a bound record and its lookup commands, with the real engine:
// CUSTOMER's module answers "search" and its records "edit" through functions the test puts on the
// script's global object; INVOICES has a search lookup of CUSTOMER beside the list lookup of ORDERS.
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/tests/UIAttributesMaskRecordFixture.h"

#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.DataRecords.h"

#include "Common/Common.Query.h"

#include <QPushButton>
#include <QTimer>

namespace {

using AttributesMaskTests::AttributesMask;
using namespace UITests;

// CUSTOMER is looked up by reference through the key ID, and the lookup carries one field, NAME,
// so a chosen record shows as its name. TOTAL is a plain Int row that gives a test somewhere else
// to put the focus.
const QString SInvoicesFormFields = QStringLiteral(
    "<field0><name>CUSTOMER</name><jsName>customer</jsName><label>Customer</label><kind>LookUp</kind>"
    "<type>FixString</type><size>32</size><visibility>[attribute]</visibility><lookUp><dataClass>CUSTOMER</dataClass>"
    "<type>search</type><byRef>true</byRef><keyField>ID</keyField><fields>"
    "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>64</size>"
    "<visibility>[attribute]</visibility></field0></fields></lookUp></field0>"
    "<field1><name>TOTAL</name><jsName>total</jsName><label>Total</label><type>Int</type>"
    "<visibility>[attribute]</visibility></field1>");

// Fixture of these tests: it adds an invoice class to the base fixture's classes and logs the
// form's change events and unanswered messages, so that a test can check both what was written and
// that nothing else was reported.
struct AttributesMaskLookup : AttributesMask {
    TRef<TDataClass> Invoices;
    // One entry for each change event, as name=value, so 42 written to AMOUNT adds "AMOUNT=42". An
    // unchanged size shows that no further event came.
    QStringList Changes;
    QStringList Messages;
    QTimer Unanswered;
    // While true, the timer leaves an open message to the test; it has to be set before the key
    // that brings the question up.
    bool Answering = false;

    void PrepareClasses() override {
        // Both functions look up their global at the moment of the call, so a test can install or
        // replace the behaviour after the class is imported. With no global set, search answers
        // null and edit answers false.
        Customer->SetScript(QStringLiteral(
            "  static async search(query) { return globalThis.__search ? globalThis.__search(query) : null; }\n"
            "  async edit() { return globalThis.__edit ? globalThis.__edit(this) : false; }\n"));
        Invoices = Class(QStringLiteral("a0000000000000000000000000000077"), QStringLiteral("INVOICES"), SInvoicesFormFields);
        // The query is read at each call as well: it is undefined until a test publishes __query,
        // which gives the case of a lookup without a query.
        Invoices->SetScript(QStringLiteral("  lookupQuery(field) { return globalThis.__query; }\n"));
        LookUpCustomer(Invoices.get());
    }
    void SetUp() override {
        AttributesMask::SetUp();
        Eval("(async () => { globalThis.Invoices = (await import('class:Invoices')).Invoices; })()");
        LogIn(true);
        Form->OnRecordValueChange = [this](TAttributesMask*, TRecord*, IUIAttribute*, const QString& AName,
                                           const TVariant& AValue) { Changes << AName + u'=' + V2Str(AValue); };
        // A message the test does not answer is kept and closed, so that no test waits on it.
        Unanswered.setInterval(20);
        // A modal message runs its own event loop inside the key press that opened it, so the
        // test's next line is not reached until it closes. The timer still fires in that loop and
        // can reject the message. The cast gives null for any other modal widget or none, and
        // those are left alone.
        QObject::connect(&Unanswered, &QTimer::timeout, [this] {
            auto* message = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
            if (!message || !message->isVisible() || Answering) return;
            Messages << message->MessageLabel()->text();
            message->reject();
        });
        Unanswered.start();
        Form->show();
        Form->activateWindow();
        // The key and focus steps need the form to be the active window, because Qt gives keyboard
        // focus only to widgets there.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    void TearDown() override {
        // The globals go first, while scripts can still be evaluated: __chosen and __query refer
        // to host objects, and a function left behind would answer for a later user of the same
        // global object.
        Eval("delete globalThis.__search; delete globalThis.__edit; delete globalThis.__chosen; delete globalThis.__query;");
        Invoices = nullptr;
        AttributesMask::TearDown();
    }
    // The script's global of that name becomes the host object.
    void Publish(const char* AName, Tv8Object* AObject) {
        // The evaluated arrow function is invoked through its own "call" method, whose first
        // argument is the receiver. Hence the null ahead of the name and the object.
        const TVariant set = Eval("(n, o) => { globalThis[n] = o; }");
        ScriptBinding()->Call(dynamic_cast<Tv8Object*>(set.RawInterface()), QStringLiteral("call"),
                              {TVariant::Null(), TVariant(QString::fromLatin1(AName)), UIScript::VariantOf(AObject)}, {}, {});
    }
    // The name must be a row of the present layout, since the result is used without a check.
    TAttributesMask_FieldView* Find(const char* AName) { return Root()->Find(QString::fromLatin1(AName))->AsFieldView(); }
    void FocusValue(const char* AName) {
        Form->setFocus();
        Form->FocusView(Find(AName), htFieldValue, true);
    }
    // Processes events until the check holds, for at most five seconds; the result is false if it
    // still fails then.
    static bool Wait(const std::function<bool()>& ADone) { return QTest::qWaitFor(ADone, 5000); }
};

TEST_F(AttributesMaskLookup, AValueTypedIntoARecordIsWrittenOnceAndTheSameValueNotAgain) {
    const TRef<TDataRecord> order = Record(Orders.get());
    Form->SetRecord(order.get());
    FocusValue("AMOUNT");
    QWidget* editor = Form->ActiveValueEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("42"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(order->GetValueByName(QStringLiteral("AMOUNT")).AsInteger(), 42);
    EXPECT_EQ(Changes, QStringList{QStringLiteral("AMOUNT=42")});
    // The editor is opened again on the stored 42 and left with Enter without typing, so a second
    // entry could come only from rewriting an equal value.
    Form->ActivateEditor();
    ASSERT_TRUE(Form->ActiveValueEditor());
    QTest::keyClick(Form->ActiveValueEditor(), Qt::Key_Return);
    EXPECT_EQ(Changes.size(), 1) << "the same value writes nothing";
}

TEST_F(AttributesMaskLookup, AScriptSettersCompletionRefreshesAndReportsTheSettledValue) {
    const TRef<TDataRecord> order = Record(Orders.get());
    const TRef<TUIAttribute> doubled = Attribute(QStringLiteral("AMOUNT"));
    doubled->SetType(dtInteger);
    doubled->SetValueGetter(TUIScriptFunction(Eval("(function (record) { return record.amount; })")));
    // The setter is async and changes the value: 21 typed becomes 42 in the record and in the
    // promise's result. An event carrying 21 would mean the typed text was reported instead of the
    // settled value.
    doubled->SetValueSetter(TUIScriptFunction(Eval("(async function (record, v) { record.amount = v * 2; return v * 2; })")));
    Form->SetLayout(Variant(List({doubled.get()}).get()));
    Form->SetRecord(order.get());
    FocusValue("AMOUNT");
    QWidget* editor = Form->ActiveValueEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("21"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The setter completes after the key press has returned, so the event has to be awaited before
    // anything is compared.
    ASSERT_TRUE(Wait([&] { return !Changes.isEmpty(); })) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(Changes, QStringList{QStringLiteral("AMOUNT=42")}) << "the value the setter settled with";
    EXPECT_EQ(order->GetValueByName(QStringLiteral("AMOUNT")).AsInteger(), 42);
    EXPECT_EQ(Find("AMOUNT")->ValueText(), QStringLiteral("42")) << "the completion refreshed the row";
}

TEST_F(AttributesMaskLookup, SpaceOnASearchLookupSearchesItsQueryAndTheChosenRecordFillsTheField) {
    const TRef<TDataRecord> ann = Record(Customer.get());
    ann->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Ann"));
    // The script hands back this very host object, which is why the field's record can later be
    // compared with it by pointer.
    Publish("__chosen", ann.get());
    Eval("globalThis.__search = async (query) => { globalThis.__asked = query; return globalThis.__chosen; };");
    Customer->GetDefinition()->SetSearchApp(QStringLiteral("CustomerSearch"));
    const TRef<TDataRecord> invoice = Record(Invoices.get());
    Form->SetRecord(invoice.get());
    FocusValue("CUSTOMER");
    EXPECT_FALSE(Form->ActiveValueEditor()) << "a search lookup opens no editor on focus";
    // Without a lookup query nothing is searched and the state is normal again.
    QTest::keyClick(Form.get(), Qt::Key_Space);
    EXPECT_EQ(Form->State(), TAttributesMaskControlState::fcsNormal);
    EXPECT_EQ(invoice->GetLookupValue(QStringLiteral("CUSTOMER")), nullptr);

    const TRef<TQuery> query(new TQuery());
    Publish("__query", query.get());
    // Focus leaves for TOTAL and returns, so the row is entered afresh now that a query exists.
    Form->FocusView(Find("TOTAL"), htFieldValue, true);
    FocusValue("CUSTOMER");
    QTest::keyClick(Form.get(), Qt::Key_Space);
    ASSERT_TRUE(Wait([&] { return invoice->GetLookupValue(QStringLiteral("CUSTOMER")) != nullptr; }))
        << Messages.join(u'\n').toStdString();
    EXPECT_EQ(Form->State(), TAttributesMaskControlState::fcsNormal);
    // Strict equality compares identity: the module received the published query object itself,
    // not a copy of it.
    EXPECT_TRUE(Eval("globalThis.__asked === globalThis.__query").AsBoolean()) << "the search got the lookup query";
    EXPECT_EQ(invoice->GetLookupValue(QStringLiteral("CUSTOMER")), ann.get());
    EXPECT_EQ(Find("CUSTOMER")->ValueText(), QStringLiteral("Ann"));
    EXPECT_EQ(Changes.size(), 1) << "one change event";
    EXPECT_FALSE(Form->ActiveValueEditor());
    EXPECT_EQ(Form->FocusedHitTest(), htFieldValue);
}

TEST_F(AttributesMaskLookup, UnmatchedTypedTextAsksAddSearchOrCancelAndCancelRestoresTheValue) {
    Customer->GetDefinition()->SetSearchApp(QStringLiteral("CustomerSearch"));
    const TRef<TDataRecord> invoice = Record(Invoices.get());
    Form->SetRecord(invoice.get());
    FocusValue("CUSTOMER");
    // The first letter goes to the form and opens the editor; the rest must go to that editor,
    // together giving "Zed".
    QTest::keyClicks(Form.get(), QStringLiteral("Z"));
    QWidget* editor = Form->ActiveValueEditor();
    ASSERT_TRUE(editor) << "typing on a search lookup opens a text editor";
    QTest::keyClicks(editor, QStringLiteral("ed"));
    // Without this the fixture's timer could reject the question before its text and buttons are
    // read.
    Answering = true;
    QString asked;
    QStringList buttons;
    int defaultButton = -1;
    WithModal<bool>(
        [&] {
            QTest::keyClick(editor, Qt::Key_Return);
            return true;
        },
        [&](QDialog& ADialog) {
            auto* message = qobject_cast<TMessageDialog*>(&ADialog);
            ASSERT_TRUE(message);
            asked = message->MessageLabel()->text();
            for (int i = 0; i < message->Buttons().size(); ++i) {
                buttons << message->Buttons().at(i)->text();
                if (message->Buttons().at(i)->isDefault()) defaultButton = i;
            }
            message->Buttons().value(2)->click();
        });
    EXPECT_EQ(asked, QStringLiteral("Customer 'Zed' is not found in 'Customer'!"));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("&Add"), QStringLiteral("&Search"), QStringLiteral("&Cancel")}));
    EXPECT_EQ(defaultButton, 1) << "Search is the default";
    EXPECT_FALSE(Form->ActiveValueEditor()) << "Cancel closes the editor";
    EXPECT_TRUE(Find("CUSTOMER")->ValueText().isEmpty()) << "the shown value stays";
    EXPECT_TRUE(Changes.isEmpty());
    EXPECT_EQ(Form->State(), TAttributesMaskControlState::fcsNormal);
}

TEST_F(AttributesMaskLookup, InsertAddsALookupRecordOnlyWithAnEditorAppAndCtrlF2NeedsAValue) {
    const TRef<TDataRecord> order = Record(Orders.get());
    // The edit function is in place from the start, so the first Insert can be stopped only by the
    // missing editor app. Returning true accepts the record, and the name set here is read back
    // below as NAME.
    Eval("globalThis.__edit = async (record) => { record.name = 'Bea'; globalThis.__edited = true; return true; };");
    Form->SetRecord(order.get());
    FocusValue("CUSTOMER");
    // With the value editor closed, the command keys that follow are sent to the form itself.
    Form->ValueEditorHide(false);
    Form->SetSmartFocus();
    // Without an editor app nothing happens.
    QTest::keyClick(Form.get(), Qt::Key_Insert);
    EXPECT_EQ(Form->State(), TAttributesMaskControlState::fcsNormal);
    EXPECT_EQ(order->GetLookupValue(QStringLiteral("CUSTOMER")), nullptr);
    // Ctrl+F2 on an empty lookup does nothing.
    Customer->GetDefinition()->SetEditorApp(QStringLiteral("CustomerEditor"));
    // The editor app is already set here, which leaves the empty lookup as the reason that nothing
    // opens.
    QTest::keyClick(Form.get(), Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(Form->State(), TAttributesMaskControlState::fcsNormal);

    QTest::keyClick(Form.get(), Qt::Key_Insert);
    ASSERT_TRUE(Wait([&] { return order->GetLookupValue(QStringLiteral("CUSTOMER")) != nullptr; }))
        << Messages.join(u'\n').toStdString();
    EXPECT_EQ(Form->State(), TAttributesMaskControlState::fcsNormal);
    TDataRecord* added = order->GetLookupValue(QStringLiteral("CUSTOMER"));
    EXPECT_EQ(added->GetValueByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Bea"));
    EXPECT_EQ(Changes.size(), 1);
    EXPECT_FALSE(Form->ActiveValueEditor());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

} // namespace
