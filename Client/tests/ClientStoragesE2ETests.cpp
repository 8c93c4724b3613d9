// Storages of the record model on the road to the real server program: a storage added through
// the model and attached to a class, seen by a second session as a storage and as one of the
// class's storages, its passwords travelling and kept only encrypted.
#include "Client/tests/ClientModelE2ESupport.h"
#include "server/tests/e2e/E2ESetUp.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Utils.h"

using namespace e2e;

namespace {

using StoragesE2ETest = ClientModelTests::TClientModelE2ETest;

// The writer model saves a storage and its attachment through one login. The reader model is built
// after both saves, so it can learn of them only from the server. The class, its name and the id
// read at the end of the first part are the sole links between the two halves.
TEST_F(StoragesE2ETest, AStorageAddedAndAttachedThroughTheModelIsSeenByASecondSessionWithItsPasswordHidden) {
    const QString dbPassword = QStringLiteral("road-db-Secret-8841");
    const QString fsPassword = QStringLiteral("road-fs-Secret-5512");
    const TRef<TClientSession> first = Login(QStringLiteral("pc-first"));
    const std::unique_ptr<TSession> writer = CachedModel(first.get(), QStringLiteral("first"));

    TDataClassStorages* storages = writer->GetStorages();
    TRef<IStorage> system = storages->GetByName(QStringLiteral("SYSTEM"));
    // Asserted, not expected, because the next lines dereference it and later borrow its user
    // name, charset and driver for the new database.
    ASSERT_TRUE(system);
    EXPECT_TRUE(system->GetIsSystem());
    EXPECT_FALSE(system->GetDataStorage()->GetPassword().isEmpty()) << "root manages storages";

    TRef<IStorage> added = storages->Add();
    added->SetName(QStringLiteral("ROADSTORE"));
    added->SetLabel(QStringLiteral("Road store"));
    added->SetDescripiton(QStringLiteral("a storage of the road"));
    added->SetOptions(QStringLiteral("road"));
    TRef<IDataStorage> data = added->GetDataStorage();
    data->SetName(Server->DataFolder() + QStringLiteral("ROADSTORE.fdb"));
    data->SetUserName(system->GetDataStorage()->GetUserName());
    data->SetCharset(system->GetDataStorage()->GetCharset());
    data->SetDriver(system->GetDataStorage()->GetDriver());
    data->SetPassword(dbPassword);
    added->GetFileStorage()->SetPassword(fsPassword);
    added->Save();
    // The id is what both searches below go by: the attachment keeps the id of the storage it was
    // copied from.
    const QString id = added->GetID();

    // Attached to the contacts inactive, so that the server reads the class's records from the
    // system storage alone.
    TDataClass* contact = writer->GetDataClasses()->ClassByID(SContactID);
    ASSERT_NE(contact, nullptr);
    // From here on the attachment is changed through the returned copy. SetActive on the
    // stand-alone record would have no effect.
    TRef<IStorage> attached = contact->GetWorkingStorages()->Append(added.get());
    ASSERT_NE(attached.get(), added.get()) << "a copy joins the class";
    attached->SetActive(false);
    attached->Save();

    const TRef<TClientSession> second = Login(QStringLiteral("pc-second"));
    const std::unique_ptr<TSession> reader = CachedModel(second.get(), QStringLiteral("second"));
    TRef<IStorage> seen = reader->GetStorages()->GetByID(id);
    ASSERT_TRUE(seen) << id.toStdString();
    EXPECT_EQ(seen->GetName().trimmed(), QStringLiteral("ROADSTORE"));
    EXPECT_EQ(seen->GetLabel(), QStringLiteral("Road store"));
    EXPECT_EQ(seen->GetDescripiton(), QStringLiteral("a storage of the road"));
    // The text given was "road"; options read back with one closing comma, hence "road,".
    EXPECT_EQ(seen->GetOptions(), QStringLiteral("road,"));
    EXPECT_EQ(seen->GetDataStorage()->GetPassword(), dbPassword);
    EXPECT_EQ(seen->GetFileStorage()->GetPassword(), fsPassword);
    auto* record = dynamic_cast<TDataClassStorage*>(seen->_obj());
    // GetPassword decrypts, so the raw column is read here. Comparing it this way relies on
    // CryptPassword giving the same text for the same password.
    EXPECT_EQ(record->Text("DSPWD"), CryptPassword(dbPassword)) << "kept encrypted on the server";

    TDataClassStorage* attachment = nullptr;
    // TRecords:: is spelled out because the list has a ToArray of its own that yields storages as
    // interfaces; this one yields the records of the wanted type.
    for (TDataClassStorage* s : reader->GetDataClassStorages()->TRecords::ToArray<TDataClassStorage>())
        if (s->GetID() == id) attachment = s;
    ASSERT_NE(attachment, nullptr) << "the attachment is one of the class storages";
    // Both sides are raised to upper case, so the check does not depend on the letter case in
    // which the id comes back.
    EXPECT_EQ(attachment->GetDataClassID().toUpper(), SContactID.toUpper());
    EXPECT_FALSE(attachment->GetActive());
    EXPECT_EQ(attachment->GetStructureVerifyState().trimmed(), QStringLiteral("-"));
    EXPECT_EQ(reader->GetDataClasses()->ClassByID(SContactID)->GetWorkingStorages()->Count(), 1)
        << "an inactive attachment is not among the class's working storages";

    // A change of the name alone keeps the passwords: the held texts go back as they are.
    seen->SetName(QStringLiteral("ROADSTORE2"));
    seen->Save();
    // A fresh model is needed: the reader holds the very record that was renamed and could not
    // tell what the server kept.
    const std::unique_ptr<TSession> later = CachedModel(second.get(), QStringLiteral("later"));
    TRef<IStorage> renamed = later->GetStorages()->GetByID(id);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->GetDataStorage()->GetPassword(), dbPassword);

    // Taken after the last request, so that adding, attaching, reading and renaming are all
    // covered by the search.
    const QByteArray logs = AllLogs(*Server);
    for (const QString& secret : {dbPassword, fsPassword}) {
        EXPECT_FALSE(logs.contains(secret.toUtf8()))
            << "a storage password in the clear in the server's logs";
        EXPECT_FALSE(logs.contains(CryptPassword(secret).toUtf8()))
            << "an encrypted storage password in the logs";
    }
}

} // namespace
