// The query editor's fixture: client data classes made in memory over the client model's recording
// session (CONTACT with text, numbers, dates, a calculated field and a list lookup of PERSON) and an
// editor shown over them.
#pragma once

#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/records/UI.QueryEditor.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.SearchQueries.h"
#include "Client/script/Client.h"
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Resources.h"
#include "Common/Common.Utils.h"
#include "Common/tests/TestDataClasses.h"

#include <QFontMetrics>
#include <QTemporaryDir>

namespace QueryEditorTests {

// The recording session as a program-level client's session: it has no server pushes to dispatch.
class TRecordingSession : public ClientModelTests::TRecordingSession {
public:
    TRef<ISessionEventDispatcher> GetEventDispatcher() override { return {}; }
};

// AIndex goes into both the opening and the closing tag, since arg() replaces every %1. The three
// strings are passed in one arg() call, so a percent sign in one of them is not taken for a place
// marker. FieldXml(1, "AMOUNT", "Int") gives field1 with the name AMOUNT, the label "AMOUNT label"
// and the type Int. AExtra is put in as it stands, so it must be well-formed XML.
inline QString FieldXml(int AIndex, const char* AName, const char* AType, const char* AExtra = "") {
    return QStringLiteral("<field%1><name>%2</name><label>%2 label</label><type>%3</type>%4</field%1>")
        .arg(AIndex)
        .arg(QLatin1String(AName), QLatin1String(AType), QLatin1String(AExtra));
}

// CONTACT: text, numbers, dates, a calculated field and a list lookup of PERSON whose record
// carries the display texts as OWNER_FIRST and OWNER_LAST.
inline const QString SContactFields =
    FieldXml(0, "NAME", "VarString", "<size>100</size>") + FieldXml(1, "AMOUNT", "Int") +
    FieldXml(2, "BORN", "Date") + FieldXml(3, "SEEN", "DateTime", "<formatDisplay>dd.MM.yyyy HH:mm</formatDisplay>") +
    FieldXml(4, "OWNER", "FixString",
             "<size>32</size><kind>LookUp</kind><lookUp><dataClass>PERSON</dataClass><type>list</type>"
             "<keyField>ID</keyField><fields><field0><name>FIRST</name><type>VarString</type></field0>"
             "<field1><name>LAST</name><type>VarString</type></field1></fields></lookUp>") +
    FieldXml(5, "TOTAL", "Int", "<kind>Calculated</kind>") + FieldXml(6, "CODE", "FixString", "<size>8</size>");
// The text columns carry the name of the lookup field in front, OWNER plus FIRST, although the
// lookUp element of CONTACT lists them as FIRST and LAST. A renamed OWNER would need these two
// renamed with it.
inline const QString SPersonFields = FieldXml(0, "ID", "FixString", "<size>32</size>") +
                              FieldXml(1, "OWNER_FIRST", "VarString", "<size>50</size>") +
                              FieldXml(2, "OWNER_LAST", "VarString", "<size>50</size>");

// SetUp gives every test its own client, classes and editor, so a test may change a field or an
// option without touching the next one. A test usually calls Load, then LayoutChanged() before it
// reads rectangles, and compares the returned condition after AcceptChanges().
class QueryEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A static that outlives the fixture, so it is set before each test instead of trusting
        // what ran earlier.
        TStyleUtils::IsThemeLight = true;
        // The callback hands out the fixture's own fServer, so the calls and answers a test reads
        // or queues there belong to the very session the client talks to.
        fClient = std::make_unique<TYRClient>([this] { return TRef<ISession>(fServer.get()); }, TErrorCallback());
        TSession* session = fClient->Session();
        // QTemporaryDir::path() ends without a slash, so one is added here. The directory is
        // removed when fCache is destroyed.
        session->fCacheRootDir = fCache.path() + u'/';
        session->fClassRootDir = fCache.path() + QStringLiteral("/Classes/");
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, false));
        fClasses = session->GetDataClasses();
        // PERSON's pointer is not kept: the OWNER field refers to the class by its name.
        Define("PERSON", "People", SPersonFields);
        fContact = Define("CONTACT", "Contacts", SContactFields);
        fEditor = std::make_unique<TQueryEditor>();
        fEditor->SetClient(fClient.get());
        fEditor->SetDataClasses(fClasses);
        fEditor->resize(900, 300);
        fEditor->show();
    }
    void TearDown() override {
        // The editor goes first because it was given plain pointers to the client and to the
        // classes of the client's session.
        fEditor.reset();
        fClient.reset();
    }
    TDataClass* Define(const char* AName, const char* ALabel, const QString& AFields) {
        auto* cls = static_cast<TDataClass*>(fClasses->Add());
        TDataClass* meta = fClient->Session()->GetChickenEggDataClass();
        // The ID is the lower-case name filled up with zeros to 32 characters: CONTACT becomes
        // "contact" and 25 zeros. Names must therefore differ by more than their case.
        cls->SetValueQuietly(meta->fidx_ID, QString::fromLatin1(AName).toLower().leftJustified(32, u'0'));
        cls->SetValueQuietly(meta->fidx_Name, QString::fromLatin1(AName));
        cls->SetValueQuietly(meta->fidx_Label, QString::fromLatin1(ALabel));
        auto definition = std::make_unique<TClassDefinition>();
        definition->FromString(QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>%1</name>"
                                              "<fields>%2</fields></object>")
                                   .arg(QLatin1String(AName), AFields));
        // The definition is handed over here, and the class owns it from now on.
        cls->SetBootstrapDefinition(std::move(definition));
        return cls;
    }
    TClassField* Field(const char* AName) { return fContact->GetNormalizedFields()->ByName(QLatin1String(AName)); }
    // Works before anything is loaded too: when the editor has no info for CONTACT yet, one is
    // added first.
    TQueryEditor_FieldInfo* Info(const char* AName) {
        TQueryEditor_DataClassInfo* infos = fEditor->DataClassInfos()->GetByName(QStringLiteral("CONTACT"));
        if (!infos) infos = fEditor->DataClassInfos()->Add(QStringLiteral("CONTACT"));
        return infos->FieldInfoByField(Field(AName)->FullName());
    }
    // A condition over CONTACT given in the editor's designer or value form.
    TRef<TCondition> Load(const std::function<void(TCondition&)>& ABuild, bool ADesigner = true) {
        // The form is chosen before the class and the condition are set, so that the rows are
        // built for the form under test.
        fEditor->Options().SetShowDesigner(ADesigner);
        fEditor->SetDataClass(fContact);
        TRef<TCondition> condition = MakeRef<TCondition>();
        ABuild(*condition);
        fEditor->SetCondition(condition.get());
        return condition;
    }
    // AIndex counts the root's direct children. A row inside a bracket is reached through GetRow()
    // of its group, and a group at AIndex makes the conversion throw.
    TQueryEditor_ConditionItemViewInfo* ItemRow(int32_t AIndex) {
        return fEditor->Root()->GetRow(AIndex)->AsConditionItemViewInfo();
    }
    QString FullName(const char* AName) { return Field(AName)->FullName(); }
    // An empty value is listed as "-", which keeps a row with one empty value apart from a row
    // with none.
    static QStringList Values(TQueryEditor_ConditionItemViewInfo* ARow) {
        QStringList out;
        for (int32_t i = 0; i < ARow->Values()->GetCount(); ++i)
            out << V2Str(ARow->Values()->GetValue(i)->Value(), QStringLiteral("-"));
        return out;
    }
    // Parameters are joined in their stored order, so a Between from 5 to 10 reads "5,10".
    static QString ParamText(IConditionItem* AItem) {
        QStringList out;
        const TRef<IParameters> params = AItem->GetParams();
        for (int32_t i = 0; i < params->Count(); ++i)
            out << V2Str(params->Value(i));
        return out.join(u',');
    }

    // Declared before fClient and so destroyed after it, as the client's session callback reaches
    // for it.
    TRef<TRecordingSession> fServer{new TRecordingSession()};
    QTemporaryDir fCache;
    std::unique_ptr<TYRClient> fClient;
    TDataClasses* fClasses = nullptr;
    TDataClass* fContact = nullptr;
    std::unique_ptr<TQueryEditor> fEditor;
};

} // namespace QueryEditorTests
