// The record form's lookup commands on records of the real server program. The test stores new
// definitions of the fixture's classes first: CONTACT's COUNTRY becomes a search lookup showing the
// country's name, COUNTRY's NAME is searched, and COUNTRY's module answers "search" and its records
// "edit" through functions the test puts on the script's global object. A country added through
// Insert and one edited through Ctrl+F2 are saved on the server, which another client reads; text
// typed into the row is resolved through the records of the lookup query the server answers.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/tests/UIE2EClient.h"

#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Query.Schema.h"
#include "Client/script/Script.Engine.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace UITests;

const QString SCountryFields = QStringLiteral(
    "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>100</size>"
    "<visibility>[search,attribute]</visibility></field0>");
const QString SContactFields = QStringLiteral(
    "<field0><name>NAME</name><label>Name</label><type>VarString</type><size>100</size>"
    "<visibility>[attribute]</visibility></field0>"
    "<field1><name>AMOUNT</name><label>Amount</label><type>Int</type></field1>"
    "<field2><name>BORN</name><label>Born</label><type>Date</type></field2>"
    "<field3><name>COUNTRY</name><label>Country</label><kind>LookUp</kind><type>FixString</type><size>32</size>"
    "<visibility>[attribute]</visibility><lookUp><dataClass>COUNTRY</dataClass><type>search</type>"
    "<byRef>true</byRef><keyField>ID</keyField><fields><field0><name>NAME</name><label>Name</label>"
    "<type>VarString</type><size>100</size><visibility>[attribute]</visibility></field0></fields></lookUp></field3>");

class AttributesMaskLookupE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        fClient = LoggedInClient(*Server);
        fOther = LoggedInClient(*Server);
        ASSERT_FALSE(HasFailure()) << "the logins";
        TSession* session = fClient->Session();
        session->GetAppDataClass()->SetJSName(QStringLiteral("App"));
        fCountry = session->GetDataClasses()->ClassByName(QStringLiteral("COUNTRY"));
        fContact = session->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
        ASSERT_TRUE(fCountry && fContact);
        Redefine(fCountry, CountryFields(),
                 QStringLiteral("  static async search(query) { return globalThis.__search ? globalThis.__search(query) : null; }\n"
                                "  async edit() { return globalThis.__edit ? globalThis.__edit(this) : false; }\n"));
        Redefine(fContact, SContactFields, ContactScript());
        ASSERT_FALSE(HasFailure());
        fClient->JSEngineCreate();
        fClient->JSContextCreate(false);
        ASSERT_TRUE(TSessionScripts::Of(*session).JSContextCreated());
        Eval("(async () => { for (const n of ['country', 'contact']) globalThis[n] = (await import('class:' + n))[n]; "
             "globalThis.__imported = 'yes'; })().catch((e) => { globalThis.__imported = String(e.stack); }); ''");
        ASSERT_TRUE(Wait([this] { return !V2Str(Eval("globalThis.__imported ?? ''")).isEmpty(); }));
        ASSERT_EQ(V2Str(Eval("globalThis.__imported")).toStdString(), "yes") << "the classes' modules are imported";
        // The root of the classes names an editor and a search app, for which the module's functions
        // stand.
        TDataClass* root = session->GetDataClasses()->ClassByName(QStringLiteral("SYS$DATA"));
        ASSERT_TRUE(root);
        root->GetDefinition()->SetEditorApp(QStringLiteral("DataEditor"));
        root->GetDefinition()->SetSearchApp(QStringLiteral("DataSearch"));

        fForm = std::make_unique<TAttributesMask>();
        fForm->SetClient(fClient.get());
        fForm->resize(600, 400);
        fForm->OnRecordValueChange = [this](TAttributesMask*, TRecord*, IUIAttribute*, const QString& AName,
                                            const TVariant& AValue) { fChanges << AName + u'=' + V2Str(AValue).trimmed(); };
        // A message the test does not answer is kept and closed, so that no test waits on it.
        fUnanswered.setInterval(20);
        QObject::connect(&fUnanswered, &QTimer::timeout, [this] {
            auto* message = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
            if (!message || !message->isVisible() || fAnswering) return;
            fMessages << message->MessageLabel()->text();
            message->reject();
        });
        fUnanswered.start();
        fForm->show();
        fForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fForm.get()));
    }
    virtual QString CountryFields() const { return SCountryFields; }
    // The lookup query: every country but the one named "Hidden".
    virtual QString ContactScript() const {
        return QStringLiteral("  lookupQuery(field) { return globalThis.country.dataClass.where('NAME', 1, 'Hidden'); }\n");
    }
    void TearDown() override {
        fUnanswered.stop();
        fForm.reset();
        fRecords = nullptr;
        fOther.reset();
        fClient.reset();
        TServerTest::TearDown();
    }
    // The class's definition and script replaced and stored on the server.
    void Redefine(TDataClass* AClass, const QString& AFields, const QString& AScript) {
        AClass->Edit();
        AClass->GetDefinition()->FromString(e2e::ClassDefinition(AClass->GetName(), AFields));
        if (!AScript.isEmpty()) AClass->SetScript(AScript);
        ASSERT_NO_THROW(AClass->Save());
        // Read back as a login reads it, its lookups pointing to their classes.
        AClass->ReloadDefinition();
    }
    TVariant Eval(const char* ACode) { return fClient->JSEval<TVariant>(QString::fromUtf8(ACode), QStringLiteral("lookup.js")); }
    // The class's records as the other client reads them from the server.
    QStringList Stored(const char* AClass, const char* AField) {
        TDataClass* cls = fOther->Session()->GetDataClasses()->ClassByName(QLatin1String(AClass));
        TRef<TDataRecords> set(new TDataRecords(fOther->Session(), cls));
        set->Open();
        QStringList rows;
        for (int32_t i = 0; i < set->Count(); ++i)
            rows << V2Str(set->Get(i)->GetValueByName(QStringLiteral("ID"))).trimmed() + u'=' +
                        V2Str(set->Get(i)->GetValueByName(QLatin1String(AField))).trimmed();
        rows.sort();
        return rows;
    }
    // A contact read from the server, bound to the form.
    TDataRecord* BindStoredContact(const QString& AName, const TVariant& ACountry) {
        {
            TRef<TDataRecords> writing(new TDataRecords(fClient->Session(), fContact));
            writing->Open();
            TRecord* made = writing->Add();
            made->SetValueByName(QStringLiteral("NAME"), AName);
            made->SetValueByName(QStringLiteral("COUNTRY"), ACountry);
            made->Save();
        }
        fRecords = TRef<TDataRecords>(new TDataRecords(fClient->Session(), fContact));
        fRecords->Open();
        for (int32_t i = 0; i < fRecords->Count(); ++i) {
            auto* record = dynamic_cast<TDataRecord*>(fRecords->Get(i));
            if (V2Str(record->GetValueByName(QStringLiteral("NAME"))) != AName) continue;
            fForm->SetRecord(record);
            return record;
        }
        ADD_FAILURE() << "the stored contact is not read back";
        return nullptr;
    }
    TAttributesMask_FieldView* Country() {
        TAttributesMask_BaseView* row = fForm->Root()->Find(QStringLiteral("COUNTRY"));
        return row ? row->AsFieldView() : nullptr;
    }
    void FocusCountry() {
        fForm->setFocus();
        fForm->FocusView(Country(), htFieldValue, true);
    }
    // Types the text into the row's editor and leaves it with Enter; the texts of the questions
    // asked meanwhile come back, each answered by the button of that caption.
    QStringList TypeIntoCountry(const QString& AText, const QString& AAnswer = QStringLiteral("&Cancel")) {
        FocusCountry();
        QTest::keyClicks(fForm.get(), AText.left(1));
        QWidget* editor = fForm->ActiveValueEditor();
        EXPECT_TRUE(editor) << "typing opens the row's text editor";
        if (!editor) return {};
        QTest::keyClicks(editor, AText.mid(1));
        QStringList asked;
        fAnswering = true;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* message = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
            if (!message || !message->isVisible()) return;
            asked << message->MessageLabel()->text();
            for (QPushButton* button : message->Buttons())
                if (button->text() == AAnswer) button->click();
        });
        answer.start();
        QTest::keyClick(editor, Qt::Key_Return);
        // What the key left queued (Enter on the last row) runs as after a real key.
        QCoreApplication::processEvents();
        answer.stop();
        fAnswering = false;
        return asked;
    }
    // Runs the event loop and the script pump until the check holds or a while has passed.
    bool Wait(const std::function<bool()>& ADone) {
        QElapsedTimer clock;
        clock.start();
        while (!ADone() && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            fClient->JSContextProcessMessages(false);
        }
        return ADone();
    }

    std::unique_ptr<TYRClient> fClient, fOther;
    TDataClass* fCountry = nullptr;
    TDataClass* fContact = nullptr;
    TRef<TDataRecords> fRecords;
    std::unique_ptr<TAttributesMask> fForm;
    QStringList fChanges;
    QStringList fMessages;
    QTimer fUnanswered;
    bool fAnswering = false;
};

TEST_F(AttributesMaskLookupE2ETest, InsertSavesANewCountryOnTheServerAndCtrlF2SavesTheEditedOne) {
    TDataRecord* contact = BindStoredContact(QStringLiteral("Eve"), TVariant());
    ASSERT_TRUE(contact);
    ASSERT_TRUE(Country());
    Eval("globalThis.__edit = async (record) => { record.name = record.name ? record.name + ' (edited)' : 'Croatia'; return true; }; ''");
    FocusCountry();
    fForm->ValueEditorHide(false);
    fForm->SetSmartFocus();
    QTest::keyClick(fForm.get(), Qt::Key_Insert);
    ASSERT_TRUE(Wait([&] { return contact->GetLookupValue(QStringLiteral("COUNTRY")) != nullptr; }))
        << fMessages.join(u'\n').toStdString();
    EXPECT_EQ(fForm->State(), TAttributesMaskControlState::fcsNormal);
    TDataRecord* added = contact->GetLookupValue(QStringLiteral("COUNTRY"));
    EXPECT_FALSE(added->IsNew()) << "saved by the form";
    const QString id = V2Str(added->GetValueByName(QStringLiteral("ID"))).trimmed();
    EXPECT_TRUE(Stored("COUNTRY", "NAME").contains(id + QStringLiteral("=Croatia")))
        << Stored("COUNTRY", "NAME").join(u',').toStdString();
    EXPECT_EQ(Country()->ValueText(), QStringLiteral("Croatia"));
    EXPECT_EQ(fChanges.size(), 1);
    EXPECT_FALSE(fForm->ActiveValueEditor());
    contact->Save();
    EXPECT_TRUE(Stored("CONTACT", "COUNTRY").contains(V2Str(contact->GetValueByName(QStringLiteral("ID"))).trimmed() + u'=' + id));

    // The looked-up record's editor: its save reaches the server and the row shows the new name.
    QTest::keyClick(fForm.get(), Qt::Key_F2, Qt::ControlModifier);
    ASSERT_TRUE(Wait([&] { return Country()->ValueText() == QLatin1String("Croatia (edited)"); }))
        << Country()->ValueText().toStdString() << fMessages.join(u'\n').toStdString();
    EXPECT_EQ(fForm->State(), TAttributesMaskControlState::fcsNormal);
    EXPECT_TRUE(Stored("COUNTRY", "NAME").contains(id + QStringLiteral("=Croatia (edited)")));
    EXPECT_EQ(fChanges.size(), 2);
    EXPECT_TRUE(fMessages.isEmpty()) << fMessages.join(u'\n').toStdString();
}

TEST_F(AttributesMaskLookupE2ETest, CtrlF2EditsTheCountryAStoredContactPointsTo) {
    TDataRecord* contact = BindStoredContact(QStringLiteral("Ann"), QStringLiteral("AT"));
    ASSERT_TRUE(contact);
    EXPECT_EQ(Country()->ValueText(), QStringLiteral("Austria")) << "the server's read brings the country's name";
    Eval("globalThis.__edit = async (record) => { record.name = 'Republic of Austria'; return true; }; ''");
    FocusCountry();
    fForm->ValueEditorHide(false);
    fForm->SetSmartFocus();
    QTest::keyClick(fForm.get(), Qt::Key_F2, Qt::ControlModifier);
    ASSERT_TRUE(Wait([&] { return Country()->ValueText() == QLatin1String("Republic of Austria"); }))
        << Country()->ValueText().toStdString() << fMessages.join(u'\n').toStdString();
    EXPECT_TRUE(Stored("COUNTRY", "NAME").contains(QStringLiteral("AT=Republic of Austria")));
    EXPECT_EQ(fChanges, QStringList{QStringLiteral("COUNTRY=AT")});
    // An editor that keeps the record unsaved changes nothing.
    Eval("globalThis.__edit = async (record) => false; ''");
    QTest::keyClick(fForm.get(), Qt::Key_F2, Qt::ControlModifier);
    ASSERT_TRUE(Wait([&] { return fForm->State() == TAttributesMaskControlState::fcsNormal; }));
    EXPECT_EQ(fChanges.size(), 1);
    EXPECT_TRUE(fMessages.isEmpty()) << fMessages.join(u'\n').toStdString();
}

TEST_F(AttributesMaskLookupE2ETest, TypedTextTakesTheOneCountryOfTheLookupQueryShowingIt) {
    TDataRecord* contact = BindStoredContact(QStringLiteral("Bob"), TVariant());
    ASSERT_TRUE(contact);
    // A country the lookup query leaves out is no candidate, nor one whose name only contains the
    // text: the question comes.
    {
        TRef<TDataRecords> countries(new TDataRecords(fClient->Session(), fCountry));
        countries->Open();
        TRecord* hidden = countries->Add();
        hidden->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Hidden"));
        hidden->Save();
    }
    EXPECT_EQ(TypeIntoCountry(QStringLiteral("hidden")).join(u'|').toStdString(), "Country 'hidden' is not found in 'Countries'!");
    EXPECT_EQ(TypeIntoCountry(QStringLiteral("Sloven")).join(u'|').toStdString(), "Country 'Sloven' is not found in 'Countries'!");
    EXPECT_EQ(contact->GetLookupValue(QStringLiteral("COUNTRY")), nullptr);
    EXPECT_TRUE(fChanges.isEmpty());

    // Two countries showing the text: nothing is taken and nothing asked.
    {
        TRef<TDataRecords> countries(new TDataRecords(fClient->Session(), fCountry));
        countries->Open();
        TRecord* twin = countries->Add();
        twin->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Austria"));
        twin->Save();
    }
    EXPECT_EQ(TypeIntoCountry(QStringLiteral("austria")).join(u'|').toStdString(), "");
    EXPECT_EQ(contact->GetLookupValue(QStringLiteral("COUNTRY")), nullptr);
    EXPECT_TRUE(fChanges.isEmpty());

    // The one country of that name, letter case aside, is taken and shown.
    EXPECT_EQ(TypeIntoCountry(QStringLiteral("sLOVENIA")).join(u'|').toStdString(), "");
    ASSERT_NE(contact->GetLookupValue(QStringLiteral("COUNTRY")), nullptr);
    EXPECT_EQ(V2Str(contact->GetValueByName(QStringLiteral("COUNTRY"))).trimmed(), QStringLiteral("SI"));
    EXPECT_EQ(Country()->ValueText(), QStringLiteral("Slovenia"));
    EXPECT_EQ(fChanges, QStringList{QStringLiteral("COUNTRY=SI")});
    EXPECT_FALSE(fForm->ActiveValueEditor());
    EXPECT_EQ(fForm->State(), TAttributesMaskControlState::fcsNormal);
    EXPECT_TRUE(fMessages.isEmpty()) << fMessages.join(u'\n').toStdString();
}

// A class that follows reading shows each record with the user's read mark, which a client's save
// sends along: the server leaves the mark to itself and stores the record, added and edited. The
// class is flagged once its tables are there (its line's read marks are the system's own table).
TEST_F(AttributesMaskLookupE2ETest, ARecordOfAClassFollowingReadingIsAddedAndEdited) {
    TSession* session = fClient->Session();
    TRef<TDataClass> reads(static_cast<TDataClass*>(session->GetDataClasses()->Add()));
    reads->GetDefinition()->FromString(
        e2e::ClassDefinition(QStringLiteral("READS"), e2e::Field(0, QStringLiteral("TITLE"), "VarString", 20)));
    reads->SetJSName(QStringLiteral("reads"));
    reads->SetName(QStringLiteral("READS"));
    reads->SetLabel(QStringLiteral("Reads"));
    reads->SetBase(QStringLiteral("SYS$DATA"));
    ASSERT_NO_THROW(reads->Save());
    const TRef<IStorage> system = session->GetStorages()->GetByName(QStringLiteral("SYSTEM"));
    ASSERT_TRUE(system);
    TStringDynArray messages;
    ASSERT_NO_THROW(session->Server()->DataClassStorageAttach(reads.get(), system.get(), true, true, &messages));
    reads->Edit();
    reads->SetFlags(DataClassFlags::MonitoredUserAccess);
    ASSERT_NO_THROW(reads->Save());
    reads->ReloadNormalizedFields();
    ASSERT_TRUE(reads->GetNormalizedFields()->ByName(QStringLiteral("ACSUSR"))) << "the records show the read mark";
    {
        TRef<TDataRecords> set(new TDataRecords(session, reads.get()));
        set->Open();
        TRecord* record = set->Add();
        record->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("First"));
        try {
            record->Save();
        } catch (const Exception& e) {
            FAIL() << e.Message().toStdString();
        }
    }
    TRef<TDataRecords> again(new TDataRecords(session, reads.get()));
    again->Open();
    ASSERT_EQ(again->Count(), 1);
    EXPECT_EQ(V2Str(again->Get(0)->GetValueByName(QStringLiteral("TITLE"))), QStringLiteral("First"));
    // An edit goes the same way.
    auto* stored = static_cast<TDataRecord*>(again->Get(0));
    stored->Edit();
    stored->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("Second"));
    try {
        stored->Save();
    } catch (const Exception& e) {
        FAIL() << e.Message().toStdString();
    }
    TRef<TDataRecords> edited(new TDataRecords(session, reads.get()));
    edited->Open();
    ASSERT_EQ(edited->Count(), 1);
    EXPECT_EQ(V2Str(edited->Get(0)->GetValueByName(QStringLiteral("TITLE"))), QStringLiteral("Second"));
}

// The lookup query the client builds itself (the class has no lookupQuery of its own) over a
// country class whose caption field, not searched, is its name.
class AttributesMaskDefaultLookupE2ETest : public AttributesMaskLookupE2ETest {
protected:
    QString CountryFields() const override {
        return QStringLiteral(
            "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>100</size>"
            "<visibility>[attribute]</visibility><captionField>true</captionField></field0>");
    }
    QString ContactScript() const override { return QStringLiteral("  // the client's own lookup query\n"); }
};

TEST_F(AttributesMaskDefaultLookupE2ETest, TypedTextIsTheCaptionAndSeveralOrF4OpenTheChooser) {
    TDataRecord* contact = BindStoredContact(QStringLiteral("Dan"), TVariant());
    ASSERT_TRUE(contact);
    {
        TRef<TDataRecords> countries(new TDataRecords(fClient->Session(), fCountry));
        countries->Open();
        for (const char* name : {"Costa Rica", "Austria"}) {
            TRecord* made = countries->Add();
            made->SetValueByName(QStringLiteral("NAME"), QString::fromLatin1(name));
            made->Save();
        }
    }
    // Words and the space between them, as typed; the one country of that caption is taken.
    EXPECT_EQ(TypeIntoCountry(QStringLiteral("costa rica")).join(u'|').toStdString(), "");
    ASSERT_NE(contact->GetLookupValue(QStringLiteral("COUNTRY")), nullptr) << fMessages.join(u'\n').toStdString();
    EXPECT_EQ(Country()->ValueText(), QStringLiteral("Costa Rica"));
    EXPECT_TRUE(fMessages.isEmpty()) << fMessages.join(u'\n').toStdString();

    // Two countries of that caption: the class's search chooses, from the query for the text.
    Eval("globalThis.__search = async (query) => { const found = await query.selectAsync(); "
         "globalThis.__offered = found.map((r) => r.name).join(','); return found[found.length - 1]; }; ''");
    FocusCountry();
    fForm->ValueEditorHide(false);
    QTest::keyClick(fForm.get(), Qt::Key_Delete);
    ASSERT_EQ(Country()->ValueText(), QString()) << "Delete clears the row";
    EXPECT_EQ(TypeIntoCountry(QStringLiteral("Austria")).join(u'|').toStdString(), "");
    ASSERT_TRUE(Wait([&] { return Country()->ValueText() == QLatin1String("Austria"); }))
        << fMessages.join(u'\n').toStdString();
    EXPECT_EQ(V2Str(Eval("globalThis.__offered ?? ''")), QStringLiteral("Austria,Austria"));

    // F4 on the row opens the search without a text: every country is offered.
    Eval("globalThis.__offered = ''; ''");
    FocusCountry();
    fForm->ValueEditorHide(false);
    fForm->SetSmartFocus();
    QTest::keyClick(fForm.get(), Qt::Key_F4);
    ASSERT_TRUE(Wait([&] { return !V2Str(Eval("globalThis.__offered ?? ''")).isEmpty(); }))
        << fMessages.join(u'\n').toStdString();
    EXPECT_GE(V2Str(Eval("globalThis.__offered")).split(u',').size(), 4) << V2Str(Eval("globalThis.__offered")).toStdString();
    ASSERT_TRUE(Wait([&] { return fForm->State() == TAttributesMaskControlState::fcsNormal; }));
    EXPECT_TRUE(fMessages.isEmpty()) << fMessages.join(u'\n').toStdString();
}

} // namespace
