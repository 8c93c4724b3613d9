// The users a record names, found in the session's user set: who holds a checked-out document, who
// made its version, who last changed a translation; and the logged-in user's language as the one
// the session's translations are read in.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientGranteeSession.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Localizations.h"
#include "Client/model/Client.Session.h"

#include <gtest/gtest.h>

using namespace ClientModelTests;
using ClientDataTests::Table;

namespace {

// Canned rows are loaded into records and translations, and the tests check which user object each
// user ID column resolves to. The fixture queues one user table with ann, bob and carl, which the
// session fetches when a user is first needed; the count of those fetches shows whether lookups
// share the loaded set. The last test leaves records aside, logs users in with different languages
// and reads the chosen language back from the condition of the translation read. Answers have to
// be queued before the call that consumes them.
const QString SAnnID = QStringLiteral("a0000000000000000000000000000001");
const QString SBobID = QStringLiteral("b0000000000000000000000000000002");
const QString SCarlID = QStringLiteral("c0000000000000000000000000000003");
// No row of the user set carries this ID, so looking it up must give null.
const QString SGoneID = QStringLiteral("d0000000000000000000000000000004");

const QString SLetterDefinition = QStringLiteral(
    "<object version=\"4.0\" className=\"TClassDefinition\"><name>LETTER</name><jsName>Letter</jsName>"
    "<fields><field0><name>TITLE</name><type>VarString</type><size>64</size></field0></fields></object>");

// The order of values follows the columns ID, TYP, NAME, LABEL, ENABLED; the name doubles as
// label. The language test appends a sixth value for its LANG column.
TVariantArray UserRow(const QString& AID, const char* AName) {
    return {AID, int32_t(GranteeTypeUser), QString::fromLatin1(AName), QString::fromLatin1(AName),
            QStringLiteral("T")};
}

struct RecordUsersFixture : ::testing::Test {
    // Declared before the session, which is built from the raw pointer, so that the server is
    // destroyed after it.
    TRef<TGranteeRecordingSession> server{new TGranteeRecordingSession()};
    std::unique_ptr<TSession> session;

    void SetUp() override {
        session = std::make_unique<TSession>(server.get());
        // Set directly, without a login, so no language is touched. Ann's ID here is what later
        // makes a checked-out document the logged-in user's own.
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(SAnnID));
        // The user set the session reads on first use.
        server->GranteeAnswers.push_back(
            TRef<IData>(Table({"ID", "TYP", "NAME", "LABEL", "ENABLED"},
                              {UserRow(SAnnID, "ann"), UserRow(SBobID, "bob"), UserRow(SCarlID, "carl")})
                            .get()));
    }
    void TearDown() override { session.reset(); }

    // A class LETTER, a document class when AFlags has 0x200.
    TRef<TDataClass> Letter(int32_t AFlags) {
        // The metaclass supplies the field indices under which a class record stores its own ID,
        // name and flags.
        TDataClass* meta = session->GetChickenEggDataClass();
        TRef<TDataClass> letter(new TDataClass(session.get(), meta, nullptr));
        letter->SetValueQuietly(meta->fidx_ID, QStringLiteral("1e771e771e771e771e771e771e771e77"));
        letter->SetValueQuietly(meta->fidx_Name, QStringLiteral("LETTER"));
        letter->SetValueQuietly(meta->fidx_Flags, TVariant(AFlags));
        auto definition = std::make_unique<TClassDefinition>();
        definition->FromString(SLetterDefinition);
        letter->SetBootstrapDefinition(std::move(definition));
        return letter;
    }
    // Counts journal lines containing the text, so it tells how often the server was asked, not
    // how many users were looked up.
    qsizetype UserReads() const { return server->Calls.filter(QStringLiteral("GranteesRead")).size(); }
};

TEST_F(RecordUsersFixture, ADocumentNamesItsHolderAndItsVersionsCreatorFromTheUserSet) {
    TRef<TDataClass> letter = Letter(0x200);
    TRef<TDataRecords> set(new TDataRecords(session.get(), letter.get()));
    // STATUS 1 marks the document as checked out and WVERC names bob as holder. Ann is logged in,
    // so the creator comes from VERC, which is carl, and not from WVERC.
    set->Load(Table({"ID", "TITLE", "VER", "VERC", "MAJOR", "MINOR", "STATUS", "WVER", "WVERC"},
                    {TVariantArray{QStringLiteral("d1"), QStringLiteral("Dear"), QStringLiteral("v1"),
                                   SCarlID, 1, 2, int32_t(1), QStringLiteral("w1"), SBobID}})
                  .get());
    auto* record = set->First<TDataRecord>();

    TUser* holder = record->CheckoutUser();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetName(), QStringLiteral("bob"));
    // Compares pointers, not names: the record must hand out the object of the user set itself.
    EXPECT_EQ(holder, session->GetUsers()->GetByName(QStringLiteral("bob"))) << "the session's own user";
    TUser* creator = record->VersionCreator();
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(creator->GetName(), QStringLiteral("carl"))
        << "checked out by another: the committed version's";
    EXPECT_EQ(record->CheckoutUser(), holder);
    EXPECT_EQ(UserReads(), 1) << "the user set is read once";

    // Checked out by the logged-in user: the working version is hers, and so is its creator.
    record->Edit();
    // Changing WVERC from bob to ann moves both answers: she becomes the holder, and because she
    // is also logged in, the creator switches from VERC (carl) to WVERC (ann). A result kept
    // without its ID would still say bob.
    record->SetValueByName(QStringLiteral("WVERC"), SAnnID);
    EXPECT_EQ(record->CheckoutUser()->GetName(), QStringLiteral("ann"));
    EXPECT_EQ(record->VersionCreator()->GetName(), QStringLiteral("ann")) << "a kept user follows the ID";

    // Not checked out: nobody holds it.
    record->SetValueByName(QStringLiteral("STATUS"), int32_t(0));
    // WVERC still holds ann here; STATUS 0 alone makes the holder null and sends the creator back
    // to VERC.
    EXPECT_EQ(record->CheckoutUser(), nullptr);
    EXPECT_EQ(record->VersionCreator()->GetName(), QStringLiteral("carl"));

    // A user the set lacks is none, asked again each time.
    record->SetValueByName(QStringLiteral("VERC"), SGoneID);
    EXPECT_EQ(record->VersionCreator(), nullptr);
    // The repeat shows that a miss stays a miss, and the count below that it does not make the
    // session load the user set again.
    EXPECT_EQ(record->VersionCreator(), nullptr);
    EXPECT_EQ(UserReads(), 1);
}

TEST_F(RecordUsersFixture, ARecordThatIsNoDocumentHasNoVersionCreator) {
    // Without the 0x200 flag the class holds plain records, and the table below has no version
    // columns at all.
    TRef<TDataClass> letter = Letter(0);
    TRef<TDataRecords> set(new TDataRecords(session.get(), letter.get()));
    set->Load(Table({"ID", "TITLE"}, {TVariantArray{QStringLiteral("r1"), QStringLiteral("Dear")}}).get());
    auto* record = set->First<TDataRecord>();
    EXPECT_EQ(record->VersionCreator(), nullptr);
    EXPECT_EQ(record->CheckoutUser(), nullptr);
    EXPECT_EQ(UserReads(), 0) << "nothing is looked up";
}

TEST_F(RecordUsersFixture, ATranslationNamesItsLastModifier) {
    TRef<TLocalizations> set(new TLocalizations(session.get(), nullptr));
    // Two rows that differ in what matters here, MUSR: bob is in the user set, the other ID is
    // not.
    set->Load(
        Table(
            {"ID", "LANG", "TEXTOBJ", "TEXTID", "TEXT", "VALID", "MUSR"},
            {TVariantArray{NewGuid(), QStringLiteral("de-AT"), QStringLiteral("CONTACT"),
                           QStringLiteral("Name"), QStringLiteral("Name (de)"), QStringLiteral("T"), SBobID},
             TVariantArray{NewGuid(), QStringLiteral("de-AT"), QStringLiteral("CONTACT"),
                           QStringLiteral("City"), QStringLiteral("Ort"), QStringLiteral("T"), SGoneID}})
            .get());
    TUser* modifier = set->Get(0)->GetTextModifier();
    ASSERT_NE(modifier, nullptr);
    EXPECT_EQ(modifier->GetName(), QStringLiteral("bob"));
    EXPECT_EQ(set->Get(0)->GetTextModifier(), modifier);
    EXPECT_EQ(set->Get(1)->GetTextModifier(), nullptr) << "a user the session does not know";
    EXPECT_EQ(UserReads(), 1);
}

TEST_F(RecordUsersFixture, TheLoggedUsersLanguageIsTheOneTheTranslationsAreReadIn) {
    const QStringList columns{"ID", "TYP", "NAME", "LABEL", "ENABLED", "LANG"};
    // Logs ann in through a one-row table; an empty argument leaves her LANG value empty.
    const auto login = [&](const char* ALanguage) {
        session->SetLoggedUser({TRef<IData>(
            Table(columns, {UserRow(SAnnID, "ann") + TVariantArray{QString::fromLatin1(ALanguage)}}).get())});
    };
    // The fallback list, set to a language other than the user's so that the condition reveals
    // which of the two was used.
    session->fLanguages = QStringList{QStringLiteral("fr")};
    login("de-AT");
    EXPECT_EQ(session->fUserLanguage, QStringLiteral("de-AT"));
    EXPECT_EQ(session->fLanguage, QStringLiteral("de-AT"));
    // A table with columns but no rows. For the user's own language that is still a result, so the
    // set below is not null.
    server->RecordsAnswers.push_back({Table({"ID", "LANG", "TEXTOBJ", "TEXTID", "TEXT"}, {}).get()});
    ASSERT_NE(session->GetLocalizations(), nullptr) << "read even with no rows";
    EXPECT_EQ(server->Calls.filter(QStringLiteral("RecordsRead")).size(), 1) << "the \"langs\" are not tried";
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("de-AT")))
        << server->LastCondition.toStdString();
    // Drops the translations just read; otherwise the next part could be answered without asking
    // the server.
    session->Clear();

    // Without a language of the user's own the "langs" are tried; the session's language stays.
    session->fLanguage.clear();
    // The session language had to be cleared by hand first: a login without a language leaves it
    // alone, and "de-AT" would have survived.
    login("");
    EXPECT_TRUE(session->fUserLanguage.isEmpty());
    EXPECT_TRUE(session->fLanguage.isEmpty());
    server->RecordsAnswers.push_back({Table({"ID", "LANG", "TEXTOBJ", "TEXTID", "TEXT"}, {}).get()});
    // The same empty table that gave a set above gives null here, since a fallback language counts
    // only if it has rows. The pattern "fr-%" takes in regional forms such as "fr-CA".
    EXPECT_EQ(session->GetLocalizations(), nullptr);
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("fr-%")))
        << server->LastCondition.toStdString();
    session->Clear();

    // Developer mode reads "en-US" whatever the user's language.
    session->fIsDeveloperMode = true;
    // The mode is set before the login because the login picks the session language; the user's
    // own language is still kept beside it.
    login("de-AT");
    EXPECT_EQ(session->fUserLanguage, QStringLiteral("de-AT"));
    EXPECT_EQ(session->fLanguage, QStringLiteral("en-US"));

    session->SetLoggedUser({});
    EXPECT_TRUE(session->fUserLanguage.isEmpty()) << "no user, no user language";
}

} // namespace
