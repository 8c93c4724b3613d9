// A data class's road through the real server program: root adds a class with its definition and
// script (its cache folder written), gives it a new label (the folder moves), fills it with a
// record once a storage is attached, and deletes it (the folder goes); a second session sees each
// step.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientModelE2ESupport.h"
#include "Client/tests/ClientTestStorages.h"
#include "server/tests/e2e/E2ESetUp.h"
#include "Common/tests/TestDataClasses.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Query.Schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

using namespace e2e;

namespace {

class ClassOperationsE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    // The metadata of the class as another session reads it; empty when the server has none.
    static QString ScriptOf(TClientSession* ASession, const QString& AID) {
        const TRef<IClassMetadatas> metas = ASession->DataClassGetMetadata(nullptr, nullptr, 0.0);
        for (int32_t i = 0; metas && i < metas->Count(); ++i)
            if (metas->Get(i)->_id == AID) return metas->Get(i)->_script;
        return QStringLiteral("(none)");
    }
    // One field's values in the stored records of a class, as another session reads them.
    static QStringList Stored(TClientSession* ASession, const QString& AClass, const QString& AField) {
        const TRef<TTestDataClass> stored = MakeRef<TTestDataClass>(AClass);
        QStringList values;
        for (const TRef<IData>& table :
             ASession->RecordsRead(nullptr, stored.get(), nullptr, false, nullptr, nullptr, 0, false))
            for (int32_t r = 0; r < table->GetRecordsCount(); ++r)
                values << V2Str(table->GetValueByName(r, AField));
        return values;
    }
    static QStringList Codes(TClientSession* ASession) {
        return Stored(ASession, QStringLiteral("PARTS"), QStringLiteral("CODE"));
    }
    // Attaches the class to the system storage and makes its table there.
    static void AttachToSystem(TClientSession* ASession, TDataClass* AClass) {
        const TRef<ClientModelTests::TTestStorage> system = MakeRef<ClientModelTests::TTestStorage>(QStringLiteral("SYSTEM"));
        TStringDynArray messages;
        ASession->DataClassStorageAttach(AClass, system.get(), true, true, &messages);
        ASession->DataClassStorageCreate(AClass, system.get(),
                                         CommonInterfaces::TSchemaKindBit::sdkTable |
                                             CommonInterfaces::TSchemaKindBit::sdkIndices,
                                         nullptr);
    }
};

TEST_F(ClassOperationsE2ETest, RootAddsRelabelsFillsAndDeletesAClass) {
    QTemporaryDir cache;
    const TRef<TClientSession> server = Login(QStringLiteral("pc-classes"));
    const TRef<TClientSession> other = Login(QStringLiteral("pc-other"));
    const std::unique_ptr<TSession> session = Model(server.get(), cache.path() + QStringLiteral("/Classes/"));
    TSession& model = *session;
    TDataClasses* classes = model.GetDataClasses();

    // Added: definition, script and the cache folder.
    TRef<TDataClass> parts(static_cast<TDataClass*>(classes->Add()));
    parts->GetDefinition()->FromString(
        ClassDefinition(QStringLiteral("PARTS"), Field(0, QStringLiteral("CODE"), "VarString", 20)));
    parts->SetJSName(QStringLiteral("parts"));
    parts->SetName(QStringLiteral("PARTS"));
    parts->SetLabel(QStringLiteral("Parts"));
    parts->SetBase(QStringLiteral("SYS$DATA"));
    const QString script = QStringLiteral("export class parts {}");
    parts->SetScript(script);
    parts->Save();
    const QString id = parts->GetID();
    EXPECT_EQ(ScriptOf(other.get(), id), script);
    const QString folder = model.fClassRootDir + QStringLiteral("Parts/");
    EXPECT_EQ(parts->CacheDir(), folder);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("class.xml")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("script.js")));
    EXPECT_EQ(classes->ClassByName(QStringLiteral("PARTS")), parts.get());
    // Listed once in the user's list too, which owns it now.
    ASSERT_NE(model.LoggedUser(), nullptr);
    TDataClasses* own = model.LoggedUser()->GetDataClasses();
    const std::vector<TDataClass*> owned = own->ToArray<TDataClass>();
    EXPECT_EQ(std::count(owned.begin(), owned.end(), parts.get()), 1);
    EXPECT_EQ(parts->Records(), own);

    // Relabelled: the folder moves with the label, the server keeps the new label.
    parts->Edit();
    parts->SetLabel(QStringLiteral("Spare parts"));
    const QString moved = model.fClassRootDir + QStringLiteral("Spare parts/");
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_TRUE(QFile::exists(moved + QStringLiteral("class.xml")));
    parts->Save();
    {
        const std::unique_ptr<TSession> second = Model(other.get(), cache.path() + QStringLiteral("/Other/"));
        TDataClass* seen = second->GetDataClasses()->ClassByID(id);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->GetLabel(), QStringLiteral("Spare parts"));
        EXPECT_EQ(seen->GetScript(), script);
    }

    // Filled: a record once the class has a storage.
    AttachToSystem(server.get(), parts.get());
    {
        TRef<TDataRecords> set(new TDataRecords(&model, parts.get()));
        set->Open();
        TRecord* record = set->Add();
        record->SetValueByName(QStringLiteral("CODE"), QStringLiteral("P-1"));
        record->Save();
    }
    EXPECT_EQ(Codes(other.get()), QStringList{QStringLiteral("P-1")});

    // Deleted: gone from the server, from the list and from the disk.
    const TRef<ClientModelTests::TTestStorage> system = MakeRef<ClientModelTests::TTestStorage>(QStringLiteral("SYSTEM"));
    TStringDynArray messages;
    server->DataClassStorageDetach(parts.get(), system.get(), true, &messages);
    classes->Delete(classes->IndexOf(parts.get()));
    EXPECT_EQ(classes->ClassByName(QStringLiteral("PARTS")), nullptr);
    EXPECT_FALSE(QDir(moved).exists());
    EXPECT_EQ(ScriptOf(other.get(), id), QStringLiteral("(none)"));
}

// A class of its own, made with no base class, has a table with its key and its fields only: its
// first record is saved, the values the table has no column for left out, and reads back; a
// change is saved alike.
TEST_F(ClassOperationsE2ETest, AClassWithNoBaseClassTakesItsFirstRecord) {
    QTemporaryDir cache;
    const TRef<TClientSession> server = Login(QStringLiteral("pc-nobase"));
    const std::unique_ptr<TSession> session = Model(server.get(), cache.path() + QStringLiteral("/Classes/"));
    TDataClasses* classes = session->GetDataClasses();
    TRef<TDataClass> invoice(static_cast<TDataClass*>(classes->Add()));
    invoice->GetDefinition()->FromString(ClassDefinition(
        QStringLiteral("INVOICE"), Field(0, QStringLiteral("ID"), "FixString", 32) +
                                       Field(1, QStringLiteral("NUM"), "VarString", 20)));
    invoice->SetJSName(QStringLiteral("invoice"));
    invoice->SetName(QStringLiteral("INVOICE"));
    invoice->SetLabel(QStringLiteral("Invoice"));
    invoice->Save();
    ASSERT_TRUE(invoice->GetBaseClassName().isEmpty());

    AttachToSystem(server.get(), invoice.get());
    {
        TRef<TDataRecords> set(new TDataRecords(session.get(), invoice.get()));
        set->Open();
        TRecord* record = set->Add();
        record->SetValueByName(QStringLiteral("NUM"), QStringLiteral("2026-1"));
        EXPECT_NO_THROW(record->Save());
        EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("ID"))).size(), 32);
        record->SetValueByName(QStringLiteral("NUM"), QStringLiteral("2026-2"));
        EXPECT_NO_THROW(record->Save());
    }
    EXPECT_EQ(Stored(server.get(), QStringLiteral("INVOICE"), QStringLiteral("NUM")), QStringList{QStringLiteral("2026-2")});
}

} // namespace
