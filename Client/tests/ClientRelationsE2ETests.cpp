// A lookup through the real server program: CONTACT's COUNTRY lookup finds the country its value
// names and lists the countries a user may pick from.
#include "Client/tests/ClientDataTestSupport.h"
#include "server/tests/e2e/E2ESupport.h"
#include "Client/session/Session.Socket.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Crypto.h"

#include <QTemporaryDir>

using namespace e2e;

namespace {

class ClientRelationsE2ETest : public TServerTest {
protected:
    void SetUp() override {
        SetUpKind = TSetUp::Classes;
        TServerTest::SetUp();
    }
};

TEST_F(ClientRelationsE2ETest, AContactsCountryIsReadAndTheCountriesAreListed) {
    QTemporaryDir cache;
    TRef<TClientSession> server = MakeRef<TClientSession>();
    const TDataArray answer = server->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort),
                                                   QStringLiteral("root"), CryptPassword(Server->RootPassword),
                                                   QStringLiteral("pc-lookup"), QStringLiteral("pc-lookup-uid"),
                                                   QStringLiteral("quor.vane.command"));
    ASSERT_FALSE(answer.empty());
    TSession model(server.get());
    model.SetLoggedUser(answer);
    model.fClassRootDir = cache.path() + QStringLiteral("/Classes/");
    TDataClass* contact = model.GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);

    TRef<TDataRecords> set(new TDataRecords(&model, contact));
    auto* record = static_cast<TDataRecord*>(set->Add());
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Lookup road"));
    record->SetValueByName(QStringLiteral("COUNTRY"), QStringLiteral("SI"));
    record->Save();

    TRef<TDataRecords> read(new TDataRecords(&model, contact));
    read->Open();
    auto* stored = read->GetByID<TDataRecord>(record->GetID());
    ASSERT_NE(stored, nullptr);
    TDataRecord* country = stored->GetLookupValue(QStringLiteral("COUNTRY"));
    ASSERT_NE(country, nullptr) << "read by the lookup's key";
    EXPECT_EQ(V2Str(country->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Slovenia"));
    EXPECT_EQ(country->GetDataClass()->GetName(), QStringLiteral("COUNTRY"));

    TDataRecords* countries = stored->GetLookupData(QStringLiteral("COUNTRY"));
    QStringList ids = ClientDataTests::IDs(countries);
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("AT"), QStringLiteral("SI")}));
    EXPECT_EQ(countries->Name(), record->GetIDText() + QStringLiteral("_Lookup_COUNTRY"));

    // Another country: the field takes its key.
    stored->SetLookupValue(QStringLiteral("COUNTRY"), countries->GetByID<TDataRecord>(QStringLiteral("AT")));
    EXPECT_EQ(V2Str(stored->GetValueByName(QStringLiteral("COUNTRY"))), QStringLiteral("AT"));
    stored->Save();
    stored->Delete();
}

} // namespace
