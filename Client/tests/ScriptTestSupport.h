// What the script API's class tests share: COUNTRY (NAME, CODE) and CONTACT (NAME, AMOUNT, a lookup
// COUNTRY by reference, a lookup HOME of COUNTRY not by reference, classes with details) over a
// recording server whose queries keep their texts and answer canned rows; the session's script side
// as a session starts it (the registration pass, a context with the real bootstrap) and the two
// classes' modules imported through the module loader and made global.
#pragma once

#include "Client/tests/ScriptEngineTestSupport.h"
#include "Client/tests/WrappersQueryTestSupport.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <map>

namespace ScriptTests {

using namespace WrappersTests;

const QString SCountryID = QStringLiteral("c0000000000000000000000000000011");
const QString SContactID = QStringLiteral("c0000000000000000000000000000012");

inline const QString SCountryFields = QStringLiteral(
    "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>64</size></field0>"
    "<field1><name>CODE</name><jsName>code</jsName><label>Code</label><type>FixString</type><size>2</size></field1>");

inline QString LookupOfCountry(const QString& AName, const QString& AJSName, bool AByReference) {
    return QStringLiteral("<name>%1</name><jsName>%2</jsName><label>%1</label><kind>LookUp</kind><type>FixString</type>"
                          "<size>32</size><lookUp><dataClass>COUNTRY</dataClass><type>list</type><byRef>%3</byRef>"
                          "<keyField>ID</keyField><fields><field0><name>NAME</name><jsName>name</jsName>"
                          "<type>VarString</type><size>64</size></field0></fields></lookUp>")
        .arg(AName, AJSName, AByReference ? QStringLiteral("true") : QStringLiteral("false"));
}

inline const QString SContactFields =
    QStringLiteral("<field0><name>NAME</name><jsName>name</jsName><label>Name</label><hint>Full name</hint>"
                   "<type>VarString</type><size>64</size></field0>"
                   "<field1><name>AMOUNT</name><jsName>amount</jsName><label>Amount</label><type>Int</type>"
                   "<must>true</must></field1>") +
    QStringLiteral("<field2>") + LookupOfCountry(QStringLiteral("COUNTRY"), QStringLiteral("country"), true) +
    QStringLiteral("</field2><field3>") + LookupOfCountry(QStringLiteral("HOME"), QStringLiteral("home"), false) +
    QStringLiteral("</field3>");

// The wrappers' server (app files, logins) whose transactions make the canned queries; it counts
// the transactions it hands out, answers the generator list and draws 7, and journals the storages
// and generators it is asked to add.
class TScriptSession : public TWrappersServer {
public:
    TQueryJournal Journal;
    int32_t Acquired = 0;
    TRef<IData> GeneratorRows;
    TRef<ITransaction> AcquireTransaction() override {
        ++Acquired;
        return TRef<ITransaction>(new TCannedTransaction(&Calls, &Journal));
    }
    // No class names another as its master or lookup.
    TRef<IData> DataClassDependencysRead(ITransaction*, IDataClass* ADataClass,
                                         TDataClassTypes::DependencyRelation ARelation) override {
        return DependencyTable({}, ADataClass, ARelation);
    }
    TRef<IData> GeneratorsRead() override { return GeneratorRows ? GeneratorRows : TRef<IData>(new TData()); }
    TVariant GeneratorNextValue(const QString&) override { return TVariant(int32_t(7)); }
    void GeneratorAdd(const QString&, const QString& AName, const QString&, int32_t, int32_t) override {
        Calls << QStringLiteral("GeneratorAdd ") + AName;
    }
    void GeneratorEdit(const QString&, const QString& AName, const QString&, int32_t, int32_t, bool) override {
        Calls << QStringLiteral("GeneratorEdit ") + AName;
    }
    // The rows of the read of one record by ID; none: not found.
    std::map<QString, TRef<IData>> Records;
    TRef<IData> RecordRead(ITransaction*, IDataClass* ADataClass, IStorage*, const QString& AID) override {
        Calls << QStringLiteral("RecordRead %1 %2").arg(ADataClass ? ADataClass->GetName() : QString(), AID);
        const auto found = Records.find(AID);
        return found != Records.end() ? found->second : TRef<IData>(new TData());
    }
    // The AI requests; they run on the pool.
    std::function<QString(const QString&)> OnAIAsk = [](const QString&) { return QString(); };
    std::function<bool(const QString&, bool, QString&)> OnAIAnswer = [](const QString&, bool, QString&) { return true; };
    QString AIAsk(const QString& AInput) override { return OnAIAsk(AInput); }
    bool AIAnswer(const QString& ARequest, bool AFull, QString& AOutput) override {
        return OnAIAnswer(ARequest, AFull, AOutput);
    }
    void StorageAdd(const QString&, TStorageType, const QString& AName, const QString&, const QString&, bool, bool,
                    const QString&, const QString&, const QString&, const QString&, const QString& ADSPassword,
                    const QString&, bool, const QString&, int32_t, const QString&, const QString&, const QString&,
                    const QString& AFSPassword, const QString&, int32_t) override {
        Calls << QStringLiteral("StorageAdd %1|%2|%3|").arg(AName, ADSPassword, AFSPassword);
    }
};

struct ScriptFixture : ScriptEngineTests::ScriptEngineFixture {
    // The fixture's server, typed.
    TScriptSession* server = new TScriptSession();
    TRef<TDataClass> country;
    TRef<TDataClass> contact;

    ScriptFixture() { Server = TRef<TWrappersServer>(server); }
    void SetUp() override {
        ScriptEngineFixture::SetUp();
        if (HasFatalFailure()) return;
        MakeClasses();
        StartContext();
        ASSERT_TRUE(Scripts().JSContextCreated()) << Reports.join(u'|').toStdString();
        // The classes' modules as scripts import them, their exports made global.
        ASSERT_EQ(ScriptEngineFixture::Eval(QStringLiteral("Promise.all([import('class:Country'), import('class:Contact')])"
                                               ".then(ms => { for (const m of ms) Object.assign(globalThis, m); "
                                               "return typeof Contact + typeof Country; })")),
                  QStringLiteral("functionfunction"))
            << Reports.join(u'|').toStdString();
        // The bootstrap and the imports report nothing but the class that has no script name.
        EXPECT_EQ(Reports, QStringList{QStringLiteral("1 Data class doesn't have JSName defined: SYS$ICON")});
        Reports.clear();
        server->Calls.clear();
        server->Journal.Texts.clear();
    }
    void TearDown() override {
        fKeep = TVariant();
        if (Session) Scripts().JSContextDestroy();
        ScriptEngineFixture::TearDown();
        contact = nullptr;
        country = nullptr;
    }

    void MakeClasses() {
        TDataClasses* classes = Session->GetDataClasses();
        TDataClass* meta = Session->GetChickenEggDataClass();
        country = TRef<TDataClass>(new TDataClass(Session.get(), meta, nullptr));
        RelationFixture::Describe(country.get(), SCountryID, QStringLiteral("COUNTRY"), 0,
                                  Definition(QStringLiteral("COUNTRY"), QStringLiteral("Country"), SCountryFields));
        contact = TRef<TDataClass>(new TDataClass(Session.get(), meta, nullptr));
        // Files (bit 9) and details (bit 15).
        RelationFixture::Describe(contact.get(), SContactID, QStringLiteral("CONTACT"), 0x8200,
                                  Definition(QStringLiteral("CONTACT"), QStringLiteral("Contact"), SContactFields));
        TClassFields* fields = contact->GetNormalizedFields();
        for (TClassFields* list : {fields, contact->GetFields()})
            for (const char* lookup : {"COUNTRY", "HOME"})
                list->ByName(QLatin1String(lookup))->GetLookUp()->SetDataClassObject(static_cast<IDataClass*>(country.get()));
        fields->ByName(QStringLiteral("NAME"))
            ->SetVisibilityFlags(TDataClassField::VisibilityBit::inSearch | TDataClassField::VisibilityBit::inAttribute);
        classes->Append(country.get(), false, false, false);
        classes->Append(contact.get(), false, false, false);
        server->Calls.clear();
    }

    // The code runs in a block of its own: its declarations stay there.
    QString Eval(const QString& ACode) { return ScriptEngineFixture::Eval(u'{' + ACode + QStringLiteral("\n}")); }
    // The failure text of a script, empty when it ran.
    QString Failure(const QString& ACode) {
        const QString message = Message(ACode);
        return message == QLatin1String("no error") ? QString() : message;
    }
    TVariant Value(const QString& ACode) {
        fKeep = Session->JSEval(QStringLiteral("value.js"), ACode);
        return fKeep;
    }
    template <class T> T* Host(const QString& ACode) { return TTypeHelper::VariantAsObject<T>(Value(ACode)); }
    // Runs the main thread's queues and the context until the script expression is not empty.
    QString Settled(const QString& AExpression, int32_t ATimeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        QString value = Eval(AExpression);
        while (value.isEmpty() && timer.elapsed() < ATimeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            TMainThread::CheckSynchronize(10);
            Scripts().Context()->ProcessMessages(true);
            value = Eval(AExpression);
        }
        return value;
    }
    // A set of rows as the server answers a select.
    void Answer(const QStringList& AFields, const QList<TVariantArray>& ARows) {
        server->Journal.Rows.clear();
        if (!ARows.isEmpty()) server->Journal.Rows.push_back(TRef<IData>(Table(AFields, ARows).get()));
    }
    // The text of the last query the session ran.
    QString LastQuery() const { return server->Journal.Texts.isEmpty() ? QString() : server->Journal.Texts.last(); }

    TVariant fKeep;
};

} // namespace ScriptTests
