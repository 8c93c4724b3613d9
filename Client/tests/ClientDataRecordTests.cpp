// Data records and their sets over a recording session: the defaults of a new record, the
// requests a save and a delete send, the set's apply order and transaction, the options and the
// records array.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientTestStorages.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Condition.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientModelTests;

namespace {

const QString SContactDefinition = QStringLiteral(
    "<object version=\"4.0\" className=\"TClassDefinition\"><name>CONTACT</name><jsName>Contact</jsName>"
    "<fields>"
    "<field0><name>NAME</name><type>VarString</type><size>64</size></field0>"
    "<field1><name>CITY</name><type>VarString</type><size>64</size></field1>"
    "<field2><name>SEEN</name><type>DateTime</type><defaultValue type=\"string\">now</defaultValue></field2>"
    "</fields></object>");

struct RecordFixture : ::testing::Test {
    TRef<TRecordingSession> server{new TRecordingSession()};
    std::unique_ptr<TSession> session;
    TRef<TDataClass> contact;

    void SetUp() override {
        session = std::make_unique<TSession>(server.get());
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann")));
        contact = MakeClass(0);
    }
    void TearDown() override {
        contact = nullptr;
        session.reset();
    }
    TRef<TDataClass> MakeClass(int32_t AFlags, const QString& ADefinition = SContactDefinition) {
        TDataClass* meta = session->GetChickenEggDataClass();
        TRef<TDataClass> cls(new TDataClass(session.get(), meta, nullptr));
        cls->SetValueQuietly(meta->fidx_ID, QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0"));
        cls->SetValueQuietly(meta->fidx_Name, QStringLiteral("CONTACT"));
        cls->SetValueQuietly(meta->fidx_Flags, TVariant(AFlags));
        auto definition = std::make_unique<TClassDefinition>();
        definition->FromString(ADefinition);
        cls->SetBootstrapDefinition(std::move(definition));
        return cls;
    }
    // The journal with the record's ID, dates and hash made readable.
    QStringList Journal(const QString& AID) {
        QStringList lines;
        for (QString line : server->Calls) {
            line.replace(AID, QStringLiteral("<id>"));
            line.replace(QRegularExpression(QStringLiteral("RHASH=[0-9A-F]{64}")), QStringLiteral("RHASH=<hash>"));
            line.replace(QRegularExpression(QStringLiteral("(CDAT|MDAT|SEEN)=.*?(?= [A-Za-z]+=|$)")), QStringLiteral("\\1=<t>"));
            lines << line;
        }
        return lines;
    }
};

TEST_F(RecordFixture, ANewRecordGetsItsDefaultsFromOneTime) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    auto* record = static_cast<TDataRecord*>(set->Add());
    const QString id = record->GetIDText();
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("CLS"))), QStringLiteral("CONTACT"));
    for (const char* user : {"CUSR", "MUSR", "OUSR"})
        EXPECT_EQ(V2Str(record->GetValueByName(QLatin1String(user))), QStringLiteral("ann")) << user;
    const TVariant cdat = record->GetValueByName(QStringLiteral("CDAT"));
    EXPECT_TRUE(cdat.SameValue(record->GetValueByName(QStringLiteral("MDAT"))));
    EXPECT_TRUE(cdat.SameValue(record->GetValueByName(QStringLiteral("SEEN")))) << "\"now\" is that same time";
    EXPECT_EQ(record->GetValueByName(QStringLiteral("STATUS")).AsInteger(), 0);
    EXPECT_TRUE(server->Calls.isEmpty());
}

// A new record holds what its form shows: an unticked Yes/No is No, a default says otherwise.
TEST_F(RecordFixture, ANewYesNoIsNoUnlessItsDefaultSaysOtherwise) {
    contact = MakeClass(0, QStringLiteral(
        "<object version=\"4.0\" className=\"TClassDefinition\"><name>CONTACT</name><jsName>Contact</jsName><fields>"
        "<field0><name>ACTIVE</name><type>Boolean</type></field0>"
        "<field1><name>VIP</name><type>Boolean</type><defaultValue type=\"string\">T</defaultValue></field1>"
        "<field2><name>NAME</name><type>VarString</type><size>64</size></field2>"
        "</fields></object>"));
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    auto* record = static_cast<TDataRecord*>(set->Add());
    const TVariant active = record->GetValueByName(QStringLiteral("ACTIVE"));
    ASSERT_FALSE(VarIsNullOrEmptyOrClear(active));
    EXPECT_EQ(V2Str(active), QStringLiteral("F")) << "the text the storages keep";
    EXPECT_TRUE(V2Bool(record->GetValueByName(QStringLiteral("VIP"))));
    EXPECT_TRUE(VarIsNullOrEmptyOrClear(record->GetValueByName(QStringLiteral("NAME")))) << "only a Yes/No";
}

TEST_F(RecordFixture, ADocumentRecordStartsAtVersionOneWithItsIDAsVersion) {
    contact = MakeClass(0x200 | 0x400);
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    auto* record = static_cast<TDataRecord*>(set->Add());
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("VER"))), record->GetIDText());
    EXPECT_EQ(record->GetValueByName(QStringLiteral("MAJOR")).AsInteger(), 1);
    EXPECT_EQ(record->GetValueByName(QStringLiteral("MINOR")).AsInteger(), 0);
    EXPECT_EQ(record->Acl(), QByteArray("ann:Full")) << "a class with security gives the creator full rights";
}

TEST_F(RecordFixture, SaveSendsAnAddThenAnEditOfTheChangedFieldsAndDeleteSendsTheDelete) {
    contact = MakeClass(0x800);
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    auto* record = static_cast<TDataRecord*>(set->Add());
    const QString id = record->GetIDText();
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Ann"));
    record->SetValueByName(QStringLiteral("CITY"), QString());
    record->Save();
    record->Edit();
    record->SetValueByName(QStringLiteral("CITY"), QStringLiteral("Graz"));
    record->Save();
    record->Delete();
    const QStringList journal = Journal(id);
    ASSERT_EQ(journal.size(), 3) << journal.join(u'\n').toStdString();
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("RecordAdd tr=- CONTACT <id> NAME=Ann CITY= SEEN=<t>")))
        << journal[0].toStdString();
    EXPECT_TRUE(journal[0].contains(QStringLiteral("RHASH=<hash>"))) << journal[0].toStdString();
    // A record added here holds its own lock: the edit keeps it, the delete gives it back.
    EXPECT_EQ(journal[1].toStdString(), "RecordEdit tr=- CONTACT <id> OUSR=ann MUSR=ann MDAT=<t> RHASH=<hash> "
                                        "CITY=Graz unlock=false");
    EXPECT_EQ(journal[2].toStdString(), "RecordDelete tr=- CONTACT <id> unlock=true");
}

TEST_F(RecordFixture, ANewRecordIsDeletedWithoutARequest) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    set->Add()->Delete();
    EXPECT_TRUE(server->Calls.isEmpty());
}

TEST_F(RecordFixture, AMemoryClassSendsNothing) {
    contact = MakeClass(0x4000);
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    TRecord* record = set->Add();
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("x"));
    record->Save();
    record->Delete();
    EXPECT_TRUE(server->Calls.isEmpty());
}

TEST_F(RecordFixture, ApplyChangesSavesEachChangedRecordAndAllFieldsWhenForced) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    set->Load(ClientDataTests::Table({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("CITY")},
                                     {TVariantArray{QStringLiteral("a1"), QStringLiteral("A"), QStringLiteral("X")},
                                      TVariantArray{QStringLiteral("b2"), QStringLiteral("B"), QStringLiteral("Y")}})
                  .get());
    set->Options()->ForceAllFieldsUpdate = true;
    set->StartTransaction();
    set->StartTransaction();
    set->Get(1)->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Bee"));
    set->ApplyChanges();
    set->CommitTransaction();
    const QStringList calls = server->Calls;
    ASSERT_EQ(calls.size(), 4) << calls.join(u'\n').toStdString();
    EXPECT_EQ(calls[0], QStringLiteral("AcquireTransaction 1"));
    EXPECT_EQ(calls[1], QStringLiteral("Start 1")) << "a second start does nothing";
    EXPECT_TRUE(calls[2].startsWith(QStringLiteral("RecordEdit tr=1 CONTACT b2 OUSR=")));
    EXPECT_TRUE(calls[2].contains(QStringLiteral(" NAME=Bee CITY=Y "))) << calls[2].toStdString();
    EXPECT_EQ(calls[3], QStringLiteral("Commit 1"));
}

TEST(DataRecordsOptions, NewOptionsDisableOnlyAutoGeneratedFields) {
    TDataRecordsOptions o;
    EXPECT_TRUE(o.DisableAutoGeneratedFields);
    EXPECT_FALSE(o.DisableLookupInitilization || o.DisableDefaultValueInitilization || o.DisableMonitoredUserAccess ||
                 o.DisableAutoOpenLookupRecords || o.ForceAllFieldsUpdate);
    EXPECT_EQ(o.MaxRecordCount, 0);
}

TEST_F(RecordFixture, TheRecordsArrayHoldsCountedRecordsAndIgnoresIndicesOutside) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    auto* a = static_cast<TDataRecord*>(set->Add());
    auto* b = static_cast<TDataRecord*>(set->Add());
    TRef<TDataRecordsArray> array(new TDataRecordsArray(1));
    EXPECT_EQ(array->Count(), 1);
    EXPECT_EQ(array->Get(0), nullptr);
    array->Set(-1, a);
    array->Set(5, a);
    EXPECT_EQ(array->Count(), 1) << "an index below 0 or above Count does nothing";
    array->Set(1, a);
    array->Set(0, b);
    array->Append(a);
    EXPECT_EQ(array->Count(), 3);
    array->Remove(a);
    EXPECT_EQ(array->Count(), 1);
    EXPECT_EQ(array->Get(0), b);
    array->Delete(7);
    EXPECT_EQ(array->Count(), 1);
    EXPECT_EQ(array->Get(-1), nullptr);
}

} // namespace

namespace {

// Counts the permanent-delete notices of data records.
class TDeleteNotices : public TInterfacedObject,
                       public virtual IOnRecordBeforePermanentDelete,
                       public virtual IOnRecordAfterPermanentDelete,
                       public virtual IOnRecordsOpen {
public:
    int32_t Before = 0, After = 0, Opened = 0;
    void OnRecordBeforePermanentDelete(TDataRecord*) override { ++Before; }
    void OnRecordAfterPermanentDelete(TDataRecord*) override { ++After; }
    void OnRecordsOpen(TRecords*) override { ++Opened; }
};

TEST_F(RecordFixture, ADirectDeleteSendsEachNoticeTwiceAndRemovesOnlyTheRecordsFolder) {
    QTemporaryDir cache;
    session->fCacheRootDir = cache.path() + u'/';
    contact = MakeClass(0x200);
    TDataClass* meta = session->GetChickenEggDataClass();
    contact->SetValueQuietly(meta->fidx_Label, QStringLiteral("Contacts"));
    const QString classFolder = session->fCacheRootDir + QStringLiteral("Contacts/");
    ASSERT_TRUE(QDir().mkpath(classFolder));
    QFile beside(classFolder + QStringLiteral("keep.txt"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();

    for (const QString& caption : {QStringLiteral(".."), QStringLiteral("a/../.."), QStringLiteral("x\\..\\..")}) {
        TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
        set->Load(ClientDataTests::Table({QStringLiteral("ID"), QStringLiteral("NAME")},
                                         {TVariantArray{QStringLiteral("d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0"), caption}})
                      .get());
        TRecord* record = set->Get(0);
        const QString folder = record->CacheDir();
        EXPECT_TRUE(folder.startsWith(classFolder)) << folder.toStdString();
        EXPECT_NE(folder, classFolder) << caption.toStdString();
        ASSERT_TRUE(QDir().mkpath(folder));
        const TRef<TDeleteNotices> notices = MakeRef<TDeleteNotices>();
        record->Subscribe(notices.get(), false);
        record->Delete();
        EXPECT_EQ(notices->Before, 2) << caption.toStdString();
        EXPECT_EQ(notices->After, 2) << caption.toStdString();
        EXPECT_FALSE(QDir(folder).exists()) << folder.toStdString();
        EXPECT_TRUE(QFile::exists(beside.fileName())) << caption.toStdString();
    }
    EXPECT_EQ(server->Calls.filter(QStringLiteral("DocumentDelete")).size(), 3);
}

TEST_F(RecordFixture, AMemoryClassSetOpensWithoutARequestOrANotice) {
    contact = MakeClass(0x4000);
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    const TRef<TDeleteNotices> notices = MakeRef<TDeleteNotices>();
    set->Subscribe(notices.get(), false);
    set->Open();
    EXPECT_TRUE(set->IsOpened());
    EXPECT_EQ(notices->Opened, 0);
    EXPECT_TRUE(server->Calls.isEmpty());
}

TEST_F(RecordFixture, ASetOpensByOneReadAndAnnouncesItOnce) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
        ClientDataTests::Table({QStringLiteral("ID"), QStringLiteral("NAME")},
                               {TVariantArray{QStringLiteral("a1"), QStringLiteral("A")}})
            .get())});
    const TRef<TDeleteNotices> notices = MakeRef<TDeleteNotices>();
    set->Subscribe(notices.get(), false);
    set->Open();
    EXPECT_EQ(set->Count(), 1);
    EXPECT_EQ(notices->Opened, 1);
    EXPECT_EQ(server->Calls, QStringList{QStringLiteral("RecordsRead tr=- cls=CONTACT storage=- archive=false max=0 "
                                                        "security=true")});
}

} // namespace

namespace {

TEST_F(RecordFixture, DocumentsAreSentInsideTheFileTransferAndAHeldLockIsKeptBySaveAndReleasedByDelete) {
    contact = MakeClass(0x200);
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    auto* record = static_cast<TDataRecord*>(set->Add());
    const QString id = record->GetIDText();
    record->Files()->GetByNameOrAdd(QStringLiteral("a.txt"))->SetChanged(true);
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Doc"));
    record->Save();
    ASSERT_EQ(server->Transfers.size(), 1u);
    ASSERT_EQ(server->Transfers[0]->Count(), 1);
    EXPECT_EQ(server->Transfers[0]->Get(0)->fileName, QStringLiteral("a.txt"));
    EXPECT_EQ(server->Transfers[0]->Get(0)->action, QStringLiteral("insert"));
    record->SetExclusivelyLocked(true);
    record->Edit();
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Doc 2"));
    record->Save();
    record->Delete();
    const QStringList journal = Journal(id);
    ASSERT_EQ(journal.size(), 3) << journal.join(u'\n').toStdString();
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("DocumentAdd tr=- CONTACT <id> "))) << journal[0].toStdString();
    EXPECT_TRUE(journal[0].endsWith(QStringLiteral(" checkin=true"))) << journal[0].toStdString();
    EXPECT_TRUE(journal[1].startsWith(QStringLiteral("DocumentEdit tr=- CONTACT <id> OUSR=ann MUSR=ann MDAT=<t> "
                                                     "MAJOR=1 MINOR=0 NAME=Doc 2 ver=<id>")))
        << journal[1].toStdString();
    EXPECT_TRUE(journal[1].endsWith(QStringLiteral(" unlock=false"))) << "a lock the user holds stays";
    EXPECT_EQ(journal[2].toStdString(), "DocumentDelete tr=- CONTACT <id> unlock=true");
}

} // namespace

namespace {

TEST_F(RecordFixture, AReadBracketsTheSetsConditionAndSendsTheLoggedUserWithoutTouchingTheSetsOwn) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    set->Condition()->Where(QStringLiteral("OUSR"), coLoggedUser, TVariant());
    set->Open();
    const QString sent = server->LastCondition;
    EXPECT_TRUE(sent.contains(QStringLiteral("ann"))) << sent.toStdString();
    TRef<ICondition> request(new TCondition());
    request->FromString(sent);
    ASSERT_EQ(request->Count(), 1);
    EXPECT_EQ(request->Get(0)->GetOperator(), coOpenBracket);
    EXPECT_FALSE(set->Condition()->ToString().contains(QStringLiteral("ann"))) << "the set's own condition stays";
}

} // namespace

namespace {

TEST_F(RecordFixture, LoadedRowsGetTheStorageOfTheirTableAndTheClassFindsStoragesByName) {
    TRef<IStorage> work(new TTestStorage(QStringLiteral("WORK"), TStorageType(u'W')));
    TRef<IStorage> old(new TTestStorage(QStringLiteral("ARCH2020"), TStorageType(u'A')));
    TRef<TTestStorages> working(new TTestStorages());
    working->Items = {work};
    TRef<TTestStorages> archive(new TTestStorages());
    archive->Items = {old};
    contact->SetStorages(work.get(), working.get(), archive.get());

    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    const QStringList columns{QStringLiteral("ID"), QStringLiteral("NAME")};
    for (const QString& source : {QStringLiteral(""), QStringLiteral("work"), QStringLiteral("arch2020")})
        set->Load(ClientDataTests::Table(columns, {TVariantArray{source + QStringLiteral("-id"), source}}, source).get());
    ASSERT_EQ(set->Count(), 3);
    EXPECT_EQ(set->Get<TDataRecord>(0)->GetStorage(), work.get()) << "an empty source is the primary storage";
    EXPECT_EQ(set->Get<TDataRecord>(1)->GetStorage(), work.get());
    EXPECT_EQ(set->Get<TDataRecord>(2)->GetStorage(), old.get());

    EXPECT_EQ(contact->GetStorageByName(QStringLiteral("Arch2020")).get(), old.get());
    EXPECT_FALSE(contact->GetStorageByName(QStringLiteral("NONE")));
    TRef<IStorages> named = contact->GetStoragesByNames({QStringLiteral("work"), QStringLiteral("none")});
    ASSERT_TRUE(named);
    EXPECT_EQ(named->Count(), 1);
}

} // namespace

namespace {

TEST_F(RecordFixture, ATakenIDOfANewDocumentCountsUpInHexAndItsVersionsFollow) {
    contact = MakeClass(0x200);
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    auto* record = static_cast<TDataRecord*>(set->Add());
    const int32_t id = record->IndexOfField(QStringLiteral("ID"));
    record->SetValueQuietly(id, QStringLiteral("000000000000000000000000000000fe"));
    record->SetValueQuietly(record->IndexOfField(QStringLiteral("VER")), QStringLiteral("000000000000000000000000000000fe"));
    record->SetValueQuietly(record->IndexOfField(QStringLiteral("WVER")), QStringLiteral("000000000000000000000000000000fe"));
    server->TakenIDs = {QStringLiteral("000000000000000000000000000000fe"), QStringLiteral("000000000000000000000000000000ff")};
    record->EnsureUniqueID();
    const QString expected = QStringLiteral("00000000000000000000000000000100");
    EXPECT_EQ(record->GetIDText(), expected);
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("VER"))), expected);
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("WVER"))), expected);
    EXPECT_EQ(server->Calls.size(), 3);

    server->Calls.clear();
    record->Save();
    server->Calls.clear();
    record->EnsureUniqueID();
    EXPECT_TRUE(server->Calls.isEmpty()) << "a stored record is left alone";
}

} // namespace
