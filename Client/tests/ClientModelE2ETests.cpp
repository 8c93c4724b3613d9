// The record model's main road through the real server program: the session's class list opens
// SYS$CLASS and writes the class cache; a CONTACT set adds, edits and deletes a record, and a second
// session sees each step.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientModelE2ESupport.h"
#include "Common/tests/TestDataClasses.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Crypto.h"

#include <QTemporaryDir>

using namespace e2e;

namespace {

// Adds to the login fixture a reader that goes straight through a client session, so the checks
// compare what the server returns to another login, not the state held by the record model under
// test.
class ClientModelE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    // CONTACT's NAME values as the other session reads them.
    static QStringList Names(TClientSession* ASession) {
        const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
        QStringList names;
        // The answer is a list of tables, so the names of all of them are gathered; no tables or
        // no rows give an empty list.
        for (const TRef<IData>& table :
             ASession->RecordsRead(nullptr, contact.get(), nullptr, false, nullptr, nullptr, 0, false))
            for (int32_t r = 0; r < table->GetRecordsCount(); ++r)
                names << V2Str(table->GetValueByName(r, QStringLiteral("NAME")));
        // Sorted so that two readings compare equal whatever order the rows came in.
        names.sort();
        return names;
    }
};

TEST_F(ClientModelE2ETest, ClassesAreCachedAndAContactIsAddedEditedAndDeletedForAnotherSessionToSee) {
    QTemporaryDir cache;
    const TRef<TClientSession> server = Login(QStringLiteral("pc-model"));
    const TRef<TClientSession> other = Login(QStringLiteral("pc-other"));
    // Model finds the login answer by the session pointer, so Login must come first.
    const std::unique_ptr<TSession> session = Model(server.get(), cache.path() + QStringLiteral("/Classes/"));
    TSession& model = *session;

    TDataClasses* classes = model.GetDataClasses();
    TDataClass* contact = classes->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);
    // The folder is new for this run, so a file found here was written by this session.
    EXPECT_TRUE(QFile::exists(model.fClassRootDir + QStringLiteral("$cache")));
    EXPECT_TRUE(QFile::exists(contact->CacheDir() + QStringLiteral("class.xml")));
    EXPECT_EQ(contact->GetDefinition()->GetName(), QStringLiteral("CONTACT"));
    ASSERT_FALSE(model.GetSystemEncryptionKey().isEmpty()) << "the server hands the system key at login";

    TRef<TDataRecords> set(new TDataRecords(&model, contact));
    set->Open();
    // Taken before the add, so contacts already there do not disturb the last comparison.
    const QStringList before = Names(other.get());

    TRecord* record = set->Add();
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Road"));
    record->SetValueByName(QStringLiteral("AMOUNT"), TVariant(7));
    record->Save();
    EXPECT_TRUE(Names(other.get()).contains(QStringLiteral("Road")));

    record->Edit();
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Road 2"));
    record->Save();
    QStringList names = Names(other.get());
    EXPECT_TRUE(names.contains(QStringLiteral("Road 2")));
    // The list matches whole strings, so "Road 2" does not count as "Road": the edit must have
    // replaced the name, not added a second row.
    EXPECT_FALSE(names.contains(QStringLiteral("Road")));

    record->Delete();
    EXPECT_EQ(Names(other.get()), before);
}

} // namespace
