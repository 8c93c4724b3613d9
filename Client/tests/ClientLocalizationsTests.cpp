// Translations over the recording session: the set of one language, the per-object dictionaries it
// builds, the report of a missing text, new translation records, and class labels translated.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientTestScriptBinding.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Localizations.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassDefinition.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientModelTests;

namespace {

// Feeds translation rows through the two ways a set gets its data and checks what lookups answer.
// Loaded fills a set straight from canned rows, while the tests from the session's side queue
// tables in RecordsAnswers, which GetLocalizations uses up in order, so an answer has to be queued
// before the call that reads it. Either way the rows end up in one dictionary per object, reached
// through ForObject, and class labels are translated from the same dictionaries. Calls and
// LastCondition of the recording server show how often it was asked and for which language.
const QStringList SColumns{"ID", "LANG", "TEXTOBJ", "TEXTID", "TEXT", "VALID"};

// Writes its values in the order of SColumns, so the two must change together. Each row gets an ID
// of its own, the language de-AT and VALID "T"; only object, text ID and text vary.
TVariantArray Row(const char* AObject, const char* AId, const char* AText) {
    return TVariantArray{NewGuid(), QStringLiteral("de-AT"), QString::fromUtf8(AObject), QString::fromUtf8(AId),
                         QString::fromUtf8(AText), QStringLiteral("T")};
}

// The session starts with a logged user but no language, so a test decides itself when
// translations are read. The server is declared before the session and so outlives it.
struct LocalizationFixture : ::testing::Test {
    TRef<TRecordingSession> server{new TRecordingSession()};
    std::unique_ptr<TSession> session;

    void SetUp() override {
        session = std::make_unique<TSession>(server.get());
        // This name is what a new translation later reports as its modifier.
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann")));
    }
    // Sets held in a test's local variables are already released when this runs, so they go before
    // the session they were built on.
    void TearDown() override { session.reset(); }
    // Takes its rows from the caller instead of a session read, so neither a language nor a queued
    // answer is needed.
    TRef<TLocalizations> Loaded(const QList<TVariantArray>& ARows) {
        TRef<TLocalizations> set(new TLocalizations(session.get(), nullptr));
        set->Load(ClientDataTests::Table(SColumns, ARows).get());
        return set;
    }
};

TEST_F(LocalizationFixture, RowsJoinTheirObjectAndTheFirstTranslationStays) {
    // The order of the rows matters: a repeated ID, then a neighbour whose object differs only in
    // case, then another object, then CONTACT again. The load must both continue the current
    // object and find an earlier one back.
    TRef<TLocalizations> set = Loaded({Row("CONTACT", "Name", "Name (de)"), Row("CONTACT", "Name", "second"),
                                       Row("contact", "City", "Ort"), Row("LETTER", "Title", "Titel"),
                                       Row("CONTACT", "Street", "Strasse")});
    TObjectLocalization* contact = set->ForObject(QStringLiteral("CONTACT"));
    EXPECT_EQ(contact->Get(QStringLiteral("Name")), QStringLiteral("Name (de)"));
    EXPECT_EQ(contact->Get(QStringLiteral("City")), QStringLiteral("Ort")) << "an adjacent row differing in case";
    EXPECT_EQ(contact->Get(QStringLiteral("Street")), QStringLiteral("Strasse")) << "a row after another object";
    // Five rows leave three texts here: Name, City and Street. The second Name is dropped and
    // Title belongs to LETTER.
    EXPECT_EQ(contact->Count(), 3);
    // The lookup of an object is exact in case although the joining of neighbouring rows is not,
    // so this spelling gets an empty dictionary.
    EXPECT_EQ(set->ForObject(QStringLiteral("contact"))->Count(), 0) << "kept under the object as first written";
    EXPECT_EQ(set->ForObject(QStringLiteral("LETTER"))->Get(QStringLiteral("Title")), QStringLiteral("Titel"));
    EXPECT_EQ(set->Get(QStringLiteral("CONTACT"), QStringLiteral("Name"))->GetText(), QStringLiteral("Name (de)"));
    // The lookup of a record answers null for an unknown ID, whereas the dictionary's Get falls
    // back to the ID itself.
    EXPECT_EQ(set->Get(QStringLiteral("CONTACT"), QStringLiteral("None")), nullptr);
    EXPECT_TRUE(set->Get(0)->GetTextIsValid());
}

TEST_F(LocalizationFixture, AMissingTextIsItsIdAndAnUnknownObjectIsOneEmptyLocalization) {
    TRef<TLocalizations> set = Loaded({});
    TObjectLocalization* none = set->ForObject(QStringLiteral("NOWHERE"));
    // The same pointer comes back for the same name, so the entries added below stay within reach
    // of a later request.
    EXPECT_EQ(none, set->ForObject(QStringLiteral("NOWHERE")));
    EXPECT_EQ(none->Count(), 0);
    EXPECT_EQ(none->Get(QStringLiteral("Some text")), QStringLiteral("Some text"));
    none->Add(QStringLiteral("a"), QStringLiteral("1"));
    // Add leaves an existing entry alone, the same rule that lets the first of two loaded rows
    // win; Set below replaces it.
    none->Add(QStringLiteral("a"), QStringLiteral("2"));
    EXPECT_EQ(none->Get(QStringLiteral("a")), QStringLiteral("1"));
    none->Set(QStringLiteral("a"), QStringLiteral("3"));
    EXPECT_EQ(none->Get(QStringLiteral("a")), QStringLiteral("3"));
    none->Remove(QStringLiteral("a"));
    // The second call shows that removing an absent ID is accepted silently.
    none->Remove(QStringLiteral("a"));
    EXPECT_FALSE(none->Exists(QStringLiteral("a")));
}

// A report needs the log flag, a script context and a text not yet reported for its object. The
// test switches these on one after the other and counts what reaches the binding.
TEST_F(LocalizationFixture, AMissingTextIsReportedOncePerObjectAlsoWhenTheEvaluationFails) {
    // Each evaluation of the action fails.
    TTestScriptBinding binding;
    binding.EvalRefusal = QStringLiteral("cannot evaluate");
    TRef<TLocalizations> set = Loaded({});
    TObjectLocalization* contact = set->ForObject(QStringLiteral("CONTACT"));
    // Off, or without a context: nothing is reported.
    EXPECT_EQ(contact->Get(QStringLiteral("Name")), QStringLiteral("Name"));
    session->fLogLocalizations = true;
    EXPECT_EQ(contact->Get(QStringLiteral("Name")), QStringLiteral("Name"));
    EXPECT_TRUE(binding.Reports.isEmpty());
    // A non-null pointer is enough as the context here. The two silent lookups before it have not
    // used up the report, since this text is still reported for CONTACT below.
    session->_js_context = session.get();
    EXPECT_EQ(contact->Get(QStringLiteral("Name")), QStringLiteral("Name"));
    EXPECT_EQ(contact->Get(QStringLiteral("Name")), QStringLiteral("Name"));
    set->ForObject(QStringLiteral("LETTER"))->Get(QStringLiteral("Name"));
    session->_js_context = nullptr;
    const QString text = QStringLiteral("resource string 'Name' does not have translation. Double-click to add "
                                        "localization. Use Localization app to translate it.");
    // Three lookups with a context give two reports: the second one for CONTACT is suppressed,
    // while LETTER counts for itself.
    EXPECT_EQ(binding.Reports, (QStringList{QStringLiteral("1|CONTACT %1|0").arg(text),
                                            QStringLiteral("1|LETTER %1|0").arg(text)}))
        << "a warning without action (empty), once per text and object";
    // One evaluation for each report, not for each lookup: the failed one is not tried again when
    // the same text is asked for a second time.
    EXPECT_EQ(binding.Evaluations(), 2);
}

TEST_F(LocalizationFixture, ANewTranslationIsNotValidAndItsModifierIsNoChange) {
    TRef<TLocalizations> set = Loaded({});
    // The cast relies on a translation set creating TLocalization records in Add.
    auto* record = static_cast<TLocalization*>(set->Add());
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("VALID"))), QStringLiteral("F"));
    EXPECT_FALSE(record->GetTextIsValid());
    EXPECT_EQ(record->GetTextModifierID(), QStringLiteral("ann"));
    // Dates count in days, so the tolerance of 1/24/60, about 0.0007, is one minute.
    EXPECT_NEAR(record->GetTextModificationDate(), NowUTC(), 1.0 / 24 / 60);
    // Modifier and date are filled in without a change mark, while the initial VALID does count as
    // a change.
    EXPECT_FALSE(record->GetValueIsChangedByName(QStringLiteral("MUSR")));
    EXPECT_FALSE(record->GetValueIsChangedByName(QStringLiteral("MDAT")));
    EXPECT_TRUE(record->GetValueIsChangedByName(QStringLiteral("VALID")));
    record->SetTextIsValid(true);
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("VALID"))), QStringLiteral("T"));
    EXPECT_EQ(record->Localizations(), set.get());
}

TEST_F(LocalizationFixture, TheSessionReadsOneLanguageTryingTheCommandLinesWhenTheUserHasNone) {
    // The null answer is not remembered: once languages are given, the same call reads them.
    EXPECT_EQ(session->GetLocalizations(), nullptr) << "no language, no translations";
    EXPECT_TRUE(server->Calls.isEmpty());
    session->fLanguages = QStringList{QStringLiteral("fr"), QStringLiteral("de-AT")};
    // The empty answer belongs to "fr" and the next one to "de-AT". A language without rows is
    // passed over, and the first that has some becomes the session's language.
    server->RecordsAnswers.push_back({});
    server->RecordsAnswers.push_back({ClientDataTests::Table(SColumns, {Row("CONTACT", "Name", "Name (de)")})});
    TLocalizations* set = session->GetLocalizations();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(session->fLanguage, QStringLiteral("de-AT"));
    EXPECT_EQ(server->Calls.size(), 2);
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("de-AT"))) << server->LastCondition.toStdString();
    EXPECT_EQ(set->ForObject(QStringLiteral("CONTACT"))->Get(QStringLiteral("Name")), QStringLiteral("Name (de)"));
    EXPECT_EQ(session->GetLocalizations(), set) << "kept for the login";
    EXPECT_EQ(server->Calls.size(), 2);
}

TEST_F(LocalizationFixture, ALanguageWithoutRegionMatchesItsRegions) {
    // The bare "de" is widened to the pattern "de-%", which a row in de-AT matches. No rows are
    // queued because only the condition matters here.
    session->fLanguage = QStringLiteral("de");
    ASSERT_NE(session->GetLocalizations(), nullptr);
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("de-%"))) << server->LastCondition.toStdString();
}

TEST_F(LocalizationFixture, AClassTranslatesItsFieldLabelsAndStaticItemsWithItsObject) {
    QTemporaryDir folder;
    session->fClassRootDir = folder.path() + u'/';
    session->fIsDeveloperMode = true;
    session->fLanguage = QStringLiteral("de-AT");
    // Queued before the class is built, because the session reads its translations on first use.
    server->RecordsAnswers.push_back(
        {ClientDataTests::Table(SColumns, {Row("CONTACT", "Name", "Name (de)"), Row("CONTACT", "Kind", "Art"),
                                           Row("CONTACT", "Person", "Mensch")})});
    TDataClass* meta = session->GetChickenEggDataClass();
    TRef<TDataClass> contact(new TDataClass(session.get(), meta, nullptr));
    contact->SetValueQuietly(meta->fidx_ID, QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0"));
    // The name has to equal the object of the translation rows, as the class finds its dictionary
    // by it.
    contact->SetValueQuietly(meta->fidx_Name, QStringLiteral("CONTACT"));
    contact->SetValueQuietly(meta->fidx_Label, QStringLiteral("Contacts"));
    TClassMetadata metadata;
    // The original label serves as the text ID, not the field name or the item's value: KIND is
    // labelled "Kind" and becomes "Art", and the item P is labelled "Person" and becomes "Mensch".
    metadata._definition = QStringLiteral(
        "<object version=\"4.0\" className=\"TClassDefinition\"><name>CONTACT</name><fields>"
        "<field0><name>NAME</name><label>Name</label><type>VarString</type><size>64</size></field0>"
        "<field1><name>KIND</name><label>Kind</label><kind>StaticLookUp</kind><type>VarString</type><size>8</size>"
        "<staticLookUp><values><value0><value>P</value><label>Person</label></value0>"
        "<value1><value>F</value><label>Firm</label></value1></values></staticLookUp></field1>"
        "</fields></object>");
    contact->LoadClassMeta(&metadata);
    TClassFields* fields = contact->GetDefinition()->GetFields();
    EXPECT_EQ(fields->Get(0)->GetLabel(), QStringLiteral("Name (de)"));
    EXPECT_EQ(fields->Get(1)->GetLabel(), QStringLiteral("Art"));
    ASSERT_TRUE(fields->Get(1)->IsStaticLookup());
    TClassFieldStaticLookupItems* items = fields->Get(1)->GetStaticLookUp()->GetValues();
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Get(0)->GetLabel(), QStringLiteral("Mensch"));
    EXPECT_EQ(items->Get(1)->GetLabel(), QStringLiteral("Firm")) << "untranslated, the text itself";
    // The class shares the dictionary of the session's set rather than holding a copy.
    EXPECT_EQ(contact->Localization(), session->GetLocalizations()->ForObject(QStringLiteral("CONTACT")));
}

TEST_F(LocalizationFixture, AUsersClassListShowsTheTranslatedLabelOfTheSessionsClass) {
    QTemporaryDir folder;
    session->fClassRootDir = folder.path() + u'/';
    const QStringList columns{"ID", "NAME", "JSNAME", "LABEL", "FLAGS"};
    const TVariantArray contactRow{QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0"), QStringLiteral("CONTACT"),
                                   QStringLiteral("Contact"), QStringLiteral("Contacts"), 0};
    server->RecordsAnswers.push_back({ClientDataTests::Table(columns, {contactRow})});
    // Read while no language is set, so the first queued answer goes to the class list and the
    // second, queued later, to the translations.
    TDataClasses* all = session->GetDataClasses();
    session->fLanguage = QStringLiteral("de-AT");
    server->RecordsAnswers.push_back({ClientDataTests::Table(SColumns, {Row("CONTACT", "Contacts", "Kontakte")})});
    ASSERT_NE(session->GetLocalizations(), nullptr);
    TRef<TDataClasses> mine(new TDataClasses(session.get(), false, false));
    // The same row loaded into a second list makes no second class object. The entry is the
    // session's own, and the row's "Contacts" shows as "Kontakte".
    mine->Load(ClientDataTests::Table(columns, {contactRow}).get());
    ASSERT_EQ(mine->Count(), 1);
    EXPECT_EQ(mine->ClassAt(0), all->ClassByName(QStringLiteral("CONTACT"))) << "the session's class object";
    EXPECT_EQ(mine->ClassAt(0)->GetLabel(), QStringLiteral("Kontakte"));
    // A translated label must not look like an edit, or the class would appear to have something
    // to save.
    EXPECT_EQ(mine->ClassAt(0)->Status(), usUnmodified) << "translated without a change";
}

} // namespace
