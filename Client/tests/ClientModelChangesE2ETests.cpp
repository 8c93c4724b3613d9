// The change log through the real server program: a logging class's add, edit and delete each send
// their log, the server writes the rows into the change-log class, and the record's change set
// reads them back.
#include "Client/tests/ClientModelE2ESupport.h"
#include "Common/tests/TestDataClasses.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.LogChanges.h"
#include "Client/model/Client.Session.h"

#include <QTemporaryDir>

namespace {

using ClientModelChangesE2ETest = ClientModelTests::TClientModelE2ETest;

TEST_F(ClientModelChangesE2ETest, EachChangeOfALoggingClassIsLoggedAndReadBackNewestFirst) {
    QTemporaryDir cache;
    const TRef<TClientSession> server = Login(QStringLiteral("pc-log"));
    const std::unique_ptr<TSession> session = Model(server.get(), cache.path() + QStringLiteral("/Classes/"));
    TSession& model = *session;
    TDataClasses* classes = model.GetDataClasses();
    TDataClass* contact = classes->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);
    ASSERT_NE(classes->ClassByName(QStringLiteral("LOG$DEFAULT")), nullptr);
    // The client decides by the class's flags whether it logs; the server writes what it is sent.
    // (The position comes from the class's own fields: the bootstrap class's may lie elsewhere.)
    contact->SetValueQuietly(contact->IndexOfField(QStringLiteral("FLAGS")),
                             TVariant(contact->GetFlags() | DataClassFlags::LoggingChanges));

    TRef<TDataRecords> set(new TDataRecords(&model, contact));
    auto* record = static_cast<TDataRecord*>(set->Add());
    const TRef<TRecord> keep(record);
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Logged"));
    record->Save();
    const QString added = record->LogChangeID();
    record->Edit();
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Logged 2"));
    record->Save();
    const QString edited = record->LogChangeID();

    TLogChanges* changes = record->GetLogChanges();
    ASSERT_NE(changes, nullptr);
    ASSERT_EQ(changes->Count(), 2);
    QStringList ids{changes->Get(0)->GetIDText(), changes->Get(1)->GetIDText()};
    ids.sort();
    QStringList expected{added, edited};
    expected.sort();
    EXPECT_EQ(ids, expected) << "each entry has the ID the client gave it";
    TLogChange* edit = changes->Get(0)->GetIDText() == edited ? changes->Get(0) : changes->Get(1);
    EXPECT_EQ(edit->ChangeAction(), QStringLiteral("M"));
    EXPECT_EQ(edit->DataID(), record->GetIDText());
    EXPECT_EQ(edit->DataDataClass(), QStringLiteral("CONTACT"));
    ILogAttributes* attributes = edit->ChangedAttributes();
    ASSERT_NE(attributes, nullptr);
    TRef<IAttribute> name = attributes->Get(QStringLiteral("NAME"));
    ASSERT_TRUE(name) << edit->GetValueByName(QStringLiteral("RATTRS")).AsString().toStdString();
    EXPECT_EQ(name->GetValue().AsString(), QStringLiteral("Logged 2"));
    EXPECT_EQ(name->GetOldValue().AsString(), QStringLiteral("Logged"));

    record->Delete();
    const QString deleted = record->LogChangeID();
    EXPECT_NE(deleted, edited);
    record->ResetLogChanges();
    changes = record->GetLogChanges();
    ASSERT_EQ(changes->Count(), 3);
    for (int32_t i = 1; i < changes->Count(); ++i)
        EXPECT_GE(changes->Get(i - 1)->ChangeTime(), changes->Get(i)->ChangeTime()) << "newest first";
    bool found = false;
    for (int32_t i = 0; i < changes->Count(); ++i)
        if (changes->Get(i)->GetIDText() == deleted) {
            found = true;
            EXPECT_EQ(changes->Get(i)->ChangeAction(), QStringLiteral("D"));
        }
    EXPECT_TRUE(found);
}

} // namespace
