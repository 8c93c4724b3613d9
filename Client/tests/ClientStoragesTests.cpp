// Storages over a recording session: the values a storage record reads and the rules of its
// setters, the session's stand-alone list and its list of all class storages, a data class's
// working and archive lists with appended copies and records, the requests a save and a delete
// send (passwords only encrypted), and the right "s" that an ordinary user does not hold.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Security.h"
#include "Common/Common.SysUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientModelTests;
using ClientDataTests::Table;

namespace {

// The id that ties the class made by MakeClass to the class-storage rows: a row belongs to the
// contact class when its CLS holds this text.
const QString SContactID = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0");
const QString SOtherClassID = QStringLiteral("d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0");
const QString SSystemID = QString::fromLatin1(ClientStorages::SystemStorageID);
// The letter in this id matters: its upper-case form is a different text, which the case-sensitive
// lookup by id is tested with.
const QString SWorkID = QStringLiteral("5a000000000000000000000000000001");
const QString SArchiveID = QStringLiteral("5a000000000000000000000000000002");
const QString SSecret = QStringLiteral("db-secret-4711");
// The smallest class the lists need, with one text field; MakeClass parses it into the contact's
// definition.
const QString SContactDefinition = QStringLiteral(
    "<object version=\"4.0\" className=\"TClassDefinition\"><name>CONTACT</name><jsName>Contact</jsName>"
    "<fields><field0><name>NAME</name><type>VarString</type><size>64</size></field0></fields></object>");

// The order is binding: StorageRow gives its twenty values by position, so a column added or moved
// here must be added or moved there too.
const QStringList SStorageColumns{"ID",     "TYP",      "NAME",      "LABEL",  "DESCRIPTION",
                                  "REPLG",  "READONLY", "OPT",       "DSNAME", "DSHOST",
                                  "DSUSER", "DSPWD",    "DSCHARSET", "DSUTC",  "DSDRIVER",
                                  "FSNAME", "FSHOST",   "FSUSER",    "FSPWD",  "FSDRIVER"};
// Built from the list above, which therefore has to be defined first in this file. ClassStorageRow
// appends its four values in the same order.
const QStringList SClassStorageColumns = SStorageColumns + QStringList{"CLS", "STATE", "VERIFY", "ACTV"};

// One storage row; the attachment's four values follow for a class storage.
TVariantArray StorageRow(const QString& AID, const char* AType, const char* AName,
                         const char* AReadonly = "F", const char* AOptions = "") {
    // Most values derive from the name, so that a test can tell which record it reads: "SECOND"
    // gets the label "second", the description "about SECOND" and the database "db-SECOND". Both
    // passwords are put in encrypted, as the record holds them, and REPLG is F throughout, which
    // shows where a getter answers otherwise.
    return {AID,
            QString::fromLatin1(AType),
            QString::fromLatin1(AName),
            QString::fromLatin1(AName).toLower(),
            QStringLiteral("about ") + QString::fromLatin1(AName),
            QStringLiteral("F"),
            QString::fromLatin1(AReadonly),
            QString::fromLatin1(AOptions),
            QStringLiteral("db-") + QString::fromLatin1(AName),
            QStringLiteral("dbhost"),
            QStringLiteral("dbuser"),
            CryptPassword(SSecret),
            QStringLiteral("UTF8"),
            false,
            QStringLiteral("firebird"),
            QStringLiteral("fs-") + QString::fromLatin1(AName),
            QStringLiteral("fshost"),
            QStringLiteral("fsuser"),
            CryptPassword(SSecret),
            QStringLiteral("local")};
}
TVariantArray ClassStorageRow(const QString& AID, const char* AType, const char* AName,
                              const QString& AClassID, const char* AState, const char* AActive) {
    // Adds CLS, STATE, VERIFY and ACTV to a plain storage row. Read-only and options keep
    // StorageRow's defaults, so the class's SYSTEM row is not read-only by its column, unlike the
    // stand-alone one.
    return StorageRow(AID, AType, AName) + TVariantArray{AClassID, QString::fromLatin1(AState),
                                                         QStringLiteral("checked"),
                                                         QString::fromLatin1(AActive)};
}

// The recording session with the storage and class-storage requests journalled.
class TStorageSession : public TRecordingSession {
public:
    // Writes the whole request into the journal as one line of 22 values in parameter order. Tests
    // compare that line as text, so the order here is part of what they check.
    void StorageAdd(const QString& AID, TStorageType AType, const QString& AName, const QString& ALabel,
                    const QString& ADescription, bool AReplicateGrantees, bool AReadonly,
                    const QString& AOptions, const QString& ADSName, const QString& ADSHost,
                    const QString& ADSUser, const QString& ADSPassword, const QString& ADSCharset,
                    bool ADSUTC, const QString& ADSDriver, int32_t ADSLicenseCount, const QString& AFSName,
                    const QString& AFSHost, const QString& AFSUser, const QString& AFSPassword,
                    const QString& AFSDriver, int32_t AFSLicenseCount) override {
        Calls << QStringLiteral("StorageAdd ") +
                     Description(AID, AType, AName, ALabel, ADescription, AReplicateGrantees, AReadonly,
                                 AOptions, ADSName, ADSHost, ADSUser, ADSPassword, ADSCharset, ADSUTC,
                                 ADSDriver, ADSLicenseCount, AFSName, AFSHost, AFSUser, AFSPassword,
                                 AFSDriver, AFSLicenseCount);
    }
    // Has the same layout as StorageAdd under another first word, which is how a test tells a new
    // storage from a changed one.
    void StorageEdit(const QString& AID, TStorageType AType, const QString& AName, const QString& ALabel,
                     const QString& ADescription, bool AReplicateGrantees, bool AReadonly,
                     const QString& AOptions, const QString& ADSName, const QString& ADSHost,
                     const QString& ADSUser, const QString& ADSPassword, const QString& ADSCharset,
                     bool ADSUTC, const QString& ADSDriver, int32_t ADSLicenseCount, const QString& AFSName,
                     const QString& AFSHost, const QString& AFSUser, const QString& AFSPassword,
                     const QString& AFSDriver, int32_t AFSLicenseCount) override {
        Calls << QStringLiteral("StorageEdit ") +
                     Description(AID, AType, AName, ALabel, ADescription, AReplicateGrantees, AReadonly,
                                 AOptions, ADSName, ADSHost, ADSUser, ADSPassword, ADSCharset, ADSUTC,
                                 ADSDriver, ADSLicenseCount, AFSName, AFSHost, AFSUser, AFSPassword,
                                 AFSDriver, AFSLicenseCount);
    }
    void StorageDelete(const QString& AID) override { Calls << QStringLiteral("StorageDelete ") + AID; }
    // The logged-in user holds no right on the grantee class.
    QString RightsOnObjectRead(IDataClass*, const QString&) override { return QString(); }
    // Answers true so that a test can see the answer come back through the model as well as the id
    // go out.
    bool StorageTestDataStorageConnection(const QString& AID) override {
        Calls << QStringLiteral("TestDB ") + AID;
        return true;
    }
    bool StorageBackupFileStorage(const QString& AID, const QString& APath) override {
        Calls << QStringLiteral("BackupFiles %1 %2").arg(AID, APath);
        return true;
    }
    // The request is journalled by names and flags and answered with an empty reference, so a
    // caller gets no verification result from this session.
    TRef<ISchemaVerifies> DataClassStorageAttach(IDataClass* ADataClass, IStorage* AStorage,
                                                 bool ACreateSchema, bool AActive,
                                                 TStringDynArray* AMessages) override {
        // A pointer passed to Flag becomes a bool: messages=true means that the caller supplied an
        // array to fill, whatever is in it.
        Calls << QStringLiteral("Attach %1 create=%2 active=%3 messages=%4")
                     .arg(Pair(ADataClass, AStorage), Flag(ACreateSchema), Flag(AActive), Flag(AMessages));
        return {};
    }
    void DataClassStorageUpdate(IDataClass* ADataClass, IStorage* AStorage, bool AActive) override {
        Calls << QStringLiteral("Update %1 active=%2").arg(Pair(ADataClass, AStorage), Flag(AActive));
    }
    // Reports success, so that the model carries on with removing the record from its list.
    bool DataClassStorageDetach(IDataClass* ADataClass, IStorage* AStorage, bool ADeleteSchema,
                                TStringDynArray* AMessages) override {
        Calls << QStringLiteral("Detach %1 delete=%2 messages=%3")
                     .arg(Pair(ADataClass, AStorage), Flag(ADeleteSchema), Flag(AMessages));
        return true;
    }
    TRef<ISchemaVerifies> DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage) override {
        Calls << QStringLiteral("Verify ") + Pair(ADataClass, AStorage);
        return {};
    }
    QString DataClassStorageCreateDDL(IDataClass* ADataClass, IStorage* AStorage,
                                      TSchemaKinds AKinds) override {
        // The set of kinds is written as its integer value, so a test can compare it with a plain
        // number.
        Calls << QStringLiteral("CreateDDL %1 kinds=%2").arg(Pair(ADataClass, AStorage)).arg(AKinds.toInt());
        return QStringLiteral("CREATE TABLE");
    }
    TRef<ISchemaVerifies> DataClassStorageCreate(IDataClass* ADataClass, IStorage* AStorage,
                                                 TSchemaKinds AKinds, TStringDynArray* AMessages) override {
        Calls << QStringLiteral("Create %1 kinds=%2 messages=%3")
                     .arg(Pair(ADataClass, AStorage))
                     .arg(AKinds.toInt())
                     .arg(Flag(AMessages));
        return {};
    }
    // The messages pointer is left unnamed and out of the journal, so a test cannot tell from the
    // line whether one was passed.
    TRef<ISchemaVerifies> DataClassSchemaDrop(IDataClass* ADataClass, IStorage* AStorage,
                                              const TStringDynArray& AFields, const TStringDynArray& AIndices,
                                              TStringDynArray*) override {
        // Names are joined with commas in the order given; an empty array leaves nothing after the
        // equals sign.
        Calls << QStringLiteral("Drop %1 fields=%2 indices=%3")
                     .arg(Pair(ADataClass, AStorage), QStringList(AFields.begin(), AFields.end()).join(u','),
                          QStringList(AIndices.begin(), AIndices.end()).join(u','));
        return {};
    }

private:
    static QString Flag(bool V) { return V ? QStringLiteral("true") : QStringLiteral("false"); }
    // Names rather than ids go into the journal to keep expectations readable. Both pointers are
    // dereferenced, so neither may be null.
    static QString Pair(IDataClass* ADataClass, IStorage* AStorage) {
        return ADataClass->GetName() + u' ' + AStorage->GetName();
    }
    // Takes any number of values and turns them into text one after another, from left to right,
    // through the fold over the lambda below.
    template <class... T> static QString Description(const T&... AValues) {
        QStringList parts;
        // The value arrives as a const reference, so its type is decayed first; without that none
        // of the comparisons below would match.
        const auto add = [&](const auto& V) {
            using V_t = std::decay_t<decltype(V)>;
            // The branch is chosen at compile time for the exact type. An ordinary if would not
            // compile, as ToString would then be demanded of strings and numbers too. A type not
            // named here has to be one that a QStringList accepts.
            if constexpr (std::is_same_v<V_t, bool>)
                parts << (V ? QStringLiteral("T") : QStringLiteral("F"));
            else if constexpr (std::is_same_v<V_t, TStorageType>)
                parts << V.ToString();
            else if constexpr (std::is_same_v<V_t, int32_t>)
                parts << QString::number(V);
            else
                parts << V;
        };
        (add(AValues), ...);
        // Empty values keep their place as adjoining separators: "a", "" and "b" give "a||b".
        // Expected lines can therefore be counted off by position.
        return parts.join(u'|');
    }
};

// Turns a refusal into a text that can be compared. When the action throws nothing, the answer is
// "(no error)", which differs from every expected message, so the test fails with both texts
// shown. An exception not derived from Exception passes through.
QString Error(const std::function<void()>& AAction) {
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

// The order of the members counts: they are destroyed in reverse, so the recording session
// outlives the model session built on it, and the temporary folder with the cache goes last.
struct StoragesFixture : ::testing::Test {
    QTemporaryDir home;
    TRef<TStorageSession> server{new TStorageSession()};
    std::unique_ptr<TSession> session;
    TRef<TDataClass> contact;

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        session = std::make_unique<TSession>(server.get());
        // The closing slash is needed, since the storage's cache folder is formed by appending to
        // this text directly.
        session->fCacheRootDir = home.path() + QStringLiteral("/Cache/");
        // The two rows are chosen to disagree with the getters: SYSTEM is marked read-only, which
        // a system storage never reports, and its options "a" lack the closing comma that SECOND's
        // "a,b," already has.
        server->Storages = Table(SStorageColumns, {StorageRow(SSystemID, "W", "SYSTEM", "T", "a"),
                                                   StorageRow(SWorkID, "W", "SECOND", "F", "a,b,")});
        // Four attachments cover the cases of a class's lists: an active working storage, an
        // active archive, an inactive working storage, and that same storage active for another
        // class. Both tables must be filled before the login below.
        server->ClassStorages[QString()] =
            Table(SClassStorageColumns, {ClassStorageRow(SSystemID, "W", "SYSTEM", SContactID, "V", "T"),
                                         ClassStorageRow(SArchiveID, "A", "ARCH2020", SContactID, "O", "T"),
                                         ClassStorageRow(SWorkID, "W", "SECOND", SContactID, "-", "F"),
                                         ClassStorageRow(SWorkID, "W", "SECOND", SOtherClassID, "I", "T")});
        // The login reads the user's groups, whose class builds its storage lists.
        LogIn(true);
        contact = MakeClass();
    }
    void TearDown() override {
        // The class was made over the session's raw pointer, so it is let go first and the session
        // after it.
        contact = nullptr;
        session.reset();
    }
    // An administrator (a member of the administrators group) or an ordinary user, from the login
    // answer as the session gets it.
    void LogIn(bool AAdministrator) {
        // The answer has the user in its first row and, for an administrator, the administrators
        // group as a second one. It is this group's id that turns IsAdministrator true. A test may
        // call LogIn again to change the user while it goes on holding records read before.
        const QStringList columns{"ID", "TYP", "NAME", "LABEL", "ENABLED"};
        TDataArray answer{
            TRef<IData>(Table(columns, {{QStringLiteral("a0000000000000000000000000000001"), 1,
                                         QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("T")}})
                            .get())};
        if (AAdministrator)
            answer.push_back(TRef<IData>(
                Table(columns,
                      {{QString::fromLatin1(AdministratorsGroupID), 2, QStringLiteral("Administrators"),
                        QStringLiteral("Administrators"), QStringLiteral("T")}})
                    .get()));
        session->SetLoggedUser(answer);
        // A failed ASSERT leaves just this helper, and the calling test goes on.
        ASSERT_EQ(session->LoggedUser()->IsAdministrator(), AAdministrator);
    }
    // Builds the contact class by hand instead of reading it from the server: a record of the
    // session's basic class, whose field indices place the id and the name, with a parsed
    // definition attached.
    TRef<TDataClass> MakeClass() {
        TDataClass* meta = session->GetChickenEggDataClass();
        TRef<TDataClass> cls(new TDataClass(session.get(), meta, nullptr));
        // Must equal the CLS value of the rows in SetUp; with another id the class's lists would
        // come out empty.
        cls->SetValueQuietly(meta->fidx_ID, SContactID);
        // This name appears in the journalled requests, as in "Attach CONTACT SECOND".
        cls->SetValueQuietly(meta->fidx_Name, QStringLiteral("CONTACT"));
        auto definition = std::make_unique<TClassDefinition>();
        definition->FromString(SContactDefinition);
        // The definition is moved into the class, so the local pointer is empty afterwards.
        cls->SetBootstrapDefinition(std::move(definition));
        return cls;
    }
    TDataClassStorages* Storages() { return session->GetStorages(); }
    // Finds the record behind the interface. The pointer returned owns nothing: it stays good as
    // long as the list holds the record. It is null when the name is not found, so callers assert
    // it where they must.
    TDataClassStorage* Stored(IStorages* AList, const QString& AName) {
        TRef<IStorage> found = AList->GetByName(AName);
        return found ? dynamic_cast<TDataClassStorage*>(found->_obj()) : nullptr;
    }
    // The concrete list is needed for Delete and for comparing it with a record's Records(); the
    // class hands out the interface.
    TDataClassStorages* Working() {
        return dynamic_cast<TDataClassStorages*>(contact->GetWorkingStorages()->_obj());
    }
};

// ---------------------------------------------------------------------------------------------
// Values

TEST_F(StoragesFixture, OptionsReadWithOneTrailingCommaAndTheSystemStorageIsNeverReadOnly) {
    TDataClassStorage* system = Stored(Storages(), QStringLiteral("SYSTEM"));
    TDataClassStorage* second = Stored(Storages(), QStringLiteral("SECOND"));
    ASSERT_TRUE(system && second);
    // One comma is added where it is missing and none where it is present: "a" reads "a,", and
    // "a,b," stays as it is.
    EXPECT_EQ(system->GetOptions(), QStringLiteral("a,"));
    EXPECT_EQ(second->GetOptions(), QStringLiteral("a,b,"));
    // Empty options stay empty; no lone comma appears.
    second->SetOptions(QString());
    EXPECT_EQ(second->GetOptions(), QString());
    EXPECT_EQ(second->Text("OPT"), QString());
    second->SetOptions(QStringLiteral("x"));
    EXPECT_EQ(second->Text("OPT"), QStringLiteral("x")) << "stored as given";

    EXPECT_TRUE(system->GetIsSystem());
    // The column says T and the getter says false: the rule sits in the getter, whatever the
    // server sent.
    EXPECT_EQ(system->Text("READONLY"), QStringLiteral("T"));
    EXPECT_FALSE(system->GetReadonly());
    EXPECT_TRUE(system->GetReplicateGrantees()) << "REPLG is F, but the system storage replicates";
    EXPECT_EQ(Error([&] { system->SetReadonly(true); }),
              QStringLiteral("System storage cannot be read-only!"));
    EXPECT_EQ(
        Error([&] { system->SetReplicateGrantees(false); }),
        QStringLiteral("It is not allowed to disable grantees replication (record's security support) on the "
                       "system storage!"));
    // Only switching read-only on is refused for the system storage. Switching it off is accepted
    // and does reach the column, which turns from T to F.
    system->SetReadonly(false);
    EXPECT_EQ(system->Text("READONLY"), QStringLiteral("F"));

    EXPECT_FALSE(second->GetIsSystem());
    // The steps below build on each other: replication is switched on, clearing read-only leaves
    // it T, setting read-only turns it to F, and after that switching it on again is refused.
    second->SetReplicateGrantees(true);
    EXPECT_TRUE(second->GetReplicateGrantees());
    second->SetReadonly(false);
    EXPECT_EQ(second->Text("REPLG"), QStringLiteral("T")) << "clearing read-only leaves replication alone";
    second->SetReadonly(true);
    EXPECT_EQ(second->Text("REPLG"), QStringLiteral("F"));
    EXPECT_FALSE(second->GetReplicateGrantees());
    EXPECT_EQ(Error([&] { second->SetReplicateGrantees(true); }),
              QStringLiteral("We cannot replicate grantees on a read-only storage!"));
}

// SECOND was read from the server and is of type W, so it is refused on both counts: its type is
// fixed, and it has no archive period. The second half repeats the calls on a record that is still
// new.
TEST_F(StoragesFixture, TheTypeIsSetOnlyWhileNewAndTheArchivePeriodOnlyOnArchives) {
    TDataClassStorage* second = Stored(Storages(), QStringLiteral("SECOND"));
    EXPECT_EQ(Error([&] { second->SetType(TStorageType(u'A')); }),
              QStringLiteral("It is not allowed to change existing Storage's type!"));
    EXPECT_EQ(Error([&] { second->SetArchivalPeriodStart(EncodeDateTime(2020, 1, 1, 0, 0, 0, 0)); }),
              QStringLiteral("Archive Period is valid only for 'Archive' storage type!"));
    EXPECT_EQ(Error([&] { second->SetArchivalPeriodEnd(EncodeDateTime(2020, 1, 1, 0, 0, 0, 0)); }),
              QStringLiteral("Archive Period is valid only for 'Archive' storage type!"));

    TRef<IStorage> added = Storages()->Add();
    // Has to come before the period: a new storage starts as type W, for which the period would be
    // refused.
    added->SetType(TStorageType(u'A'));
    EXPECT_EQ(added->GetType(), TStorageType(u'A'));
    const TDateTime start = EncodeDateTime(2020, 1, 1, 0, 0, 0, 0);
    added->SetArchivalPeriodStart(start);
    EXPECT_EQ(added->GetArchivalPeriodStart(), start);
    // The record was never saved, so dropping it needs no request to the server.
    added->Delete();
}

TEST_F(StoragesFixture, TheStateTellsValidAndOperationalAndFindsAreCaseSensitive) {
    struct Case {
        const char* state;
        bool valid, operational;
    };
    const Case cases[] = {{"-", false, false}, {"V", true, true}, {"O", false, true}, {"I", false, false}};
    TDataClassStorage* record = Stored(session->GetDataClassStorages(), QStringLiteral("SYSTEM"));
    ASSERT_NE(record, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Writes the state straight into its column, found by name, so that one record can go
        // through all the cases.
        record->InternalSetValueByIndex(record->IndexOfField(QStringLiteral("STATE")),
                                        TVariant(QString::fromLatin1(c.state)), false);
        EXPECT_EQ(record->GetIsValid(), c.valid);
        EXPECT_EQ(record->GetIsOperational(), c.operational);
        EXPECT_EQ(record->GetStructureVerifyState(), QString::fromLatin1(c.state));
    }
    // For a class storage this is the CLS column; a stand-alone one, checked further down, answers
    // with its own id instead.
    EXPECT_EQ(record->GetDataClassID(), SContactID);
    EXPECT_EQ(record->GetDescripiton(), QString()) << "a class storage has no description";
    EXPECT_EQ(record->GetStructureVerifyDescription(), QStringLiteral("checked"));

    TDataClassStorage* standAlone = Stored(Storages(), QStringLiteral("SYSTEM"));
    EXPECT_EQ(standAlone->GetDescripiton(), QStringLiteral("about SYSTEM"));
    EXPECT_EQ(standAlone->GetDataClassID(), SSystemID);
    // The stand-alone table has no STATE column; the getter answers with an empty text and does
    // not throw.
    EXPECT_EQ(standAlone->GetStructureVerifyState(), QString());
    EXPECT_TRUE(standAlone->GetActive());
    // The call is ignored without an error, so a caller gets no sign that nothing changed.
    standAlone->SetActive(false);
    EXPECT_TRUE(standAlone->GetActive()) << "a stand-alone storage is always active";

    EXPECT_TRUE(Storages()->GetByID(SWorkID));
    // "5a…" becomes "5A…", which is enough for the lookup to miss.
    EXPECT_FALSE(Storages()->GetByID(SWorkID.toUpper()));
    EXPECT_FALSE(Storages()->GetByName(QStringLiteral("second")));
    // One read is for the stand-alone list and one for the list of all class storages. The login
    // and the many lookups above add none.
    EXPECT_EQ(server->StorageReads, 2) << "each session list is read once";
    EXPECT_EQ(Storages(), session->GetStorages());
}

TEST_F(StoragesFixture, AStorageIsAssignedOnlyFromAStorageAndItsFileArchiveStaysOnTheServer) {
    TDataClassStorage* second = Stored(Storages(), QStringLiteral("SECOND"));
    // A record of the contact class, so it has the right session but the wrong type. The refusal
    // names both types, the source first.
    TRef<TDataRecord> other(new TDataRecord(session.get(), contact.get(), nullptr));
    EXPECT_EQ(Error([&] { second->Assign(other.get()); }),
              QStringLiteral("TDataRecord cannot be assigned to TDataClassStorage"));
    // The same rule holds for whole lists: a plain record set is no source for a storage list.
    TRef<TDataRecords> set(new TDataRecords(session.get(), contact.get()));
    EXPECT_EQ(Error([&] { Storages()->Assign(set.get()); }),
              QStringLiteral("TDataRecords cannot be assigned to TDataClassStorages"));

    // The storage hands out the same file object every time, so a reference kept by a caller stays
    // the current one.
    TRef<IFileStorage> files = second->GetFileStorage();
    EXPECT_EQ(files.get(), second->GetFileStorage().get()) << "made once";
    QString text;
    EXPECT_EQ(Error([&] { files->FileArchive(QStringLiteral("a"), text); }),
              QStringLiteral("FileStorage.FileArchive cannot be used on the client side!"));
    EXPECT_EQ(Error([&] { files->FileRetrieve(QStringLiteral("a"), text); }),
              QStringLiteral("FileStorage.FileRetrieve cannot be used on the client side!"));
    EXPECT_EQ(Error([&] { files->FileDelete(QStringLiteral("a")); }),
              QStringLiteral("FileStorage.FileDelete cannot be used on the client side!"));
    server->Calls.clear();
    // Neither object does the work itself: both pass the storage's id on to the session, and the
    // backup adds its path.
    EXPECT_TRUE(second->GetDataStorage()->TestConnection());
    EXPECT_TRUE(files->Backup(QStringLiteral("/tmp/x")));
    EXPECT_EQ(server->Calls, (QStringList{QStringLiteral("TestDB ") + SWorkID,
                                          QStringLiteral("BackupFiles %1 /tmp/x").arg(SWorkID)}));
    // The folder is the cache root, then "Storages/", then the storage's name and a slash.
    EXPECT_EQ(second->CacheDir(), session->fCacheRootDir + QStringLiteral("Storages/SECOND/"));
    second->SetName(QStringLiteral("../../etc"));
    EXPECT_TRUE(second->CacheDir().startsWith(session->fCacheRootDir + QStringLiteral("Storages/")))
        << second->CacheDir().toStdString();
}

// ---------------------------------------------------------------------------------------------
// Adding, saving and deleting stand-alone storages

TEST_F(StoragesFixture, ANewStorageIsSentWithItsPasswordsEncryptedAndAnUnchangedOneSendsNothing) {
    // Add gives a record with a ready id and working defaults before anything is sent; the checks
    // below pin those defaults.
    TRef<IStorage> added = Storages()->Add();
    auto* record = dynamic_cast<TDataClassStorage*>(added->_obj());
    EXPECT_EQ(record->GetID().size(), 32);
    EXPECT_EQ(added->GetName(), QStringLiteral("STORAGE"));
    EXPECT_EQ(added->GetLabel(), QStringLiteral("Storage"));
    EXPECT_EQ(added->GetType(), TStorageType(u'W'));
    EXPECT_EQ(record->Text("DSPWD"), CryptPassword(QString())) << "an empty password is held encrypted too";

    added->SetName(QStringLiteral("THIRD"));
    // The data and file storage objects are views on the same record: what is set through them
    // shows up in its columns, as the check on DSPWD proves.
    TRef<IDataStorage> data = added->GetDataStorage();
    data->SetName(QStringLiteral("third.fdb"));
    data->SetPassword(SSecret);
    added->GetFileStorage()->SetPassword(SSecret);
    EXPECT_EQ(record->Text("DSPWD"), CryptPassword(SSecret));
    EXPECT_EQ(data->GetPassword(), SSecret) << "an administrator reads it";
    added->SetOptions(QStringLiteral("a"));
    // Clears the journal just before the save, so that the count of one covers the save alone.
    server->Calls.clear();
    added->Save();
    ASSERT_EQ(server->Calls.size(), 1);
    const QString id = record->GetID();
    const QString sent = server->Calls[0];
    // Counted off: id, type, name, label, an empty description, two F flags, and options sent as
    // "a," though set as "a". Then come the database name, empty host and user, the encrypted
    // password, an empty charset, F for UTC, an empty driver and 0. The file storage follows with
    // three empty values, its password, an empty driver and 0.
    EXPECT_EQ(sent, QStringLiteral("StorageAdd %1|W|THIRD|Storage||F|F|a,|third.fdb|||%2||F||0||||%2||0")
                        .arg(id, CryptPassword(SSecret)));
    EXPECT_FALSE(sent.contains(SSecret)) << "never in the clear";

    server->Calls.clear();
    // The first save left the record unmodified, so the second has nothing to send.
    added->Save();
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();

    // The record is no longer new, so the same Save now goes out as an edit, and it carries the
    // whole record rather than the changed label alone.
    added->SetLabel(QStringLiteral("Third"));
    added->Save();
    ASSERT_EQ(server->Calls.size(), 1);
    EXPECT_TRUE(server->Calls[0].startsWith(QStringLiteral("StorageEdit %1|W|THIRD|Third|").arg(id)));
    // Two, because the database and the file storage were given the same password.
    EXPECT_EQ(server->Calls[0].count(CryptPassword(SSecret)), 2) << "the held texts, not decrypted";
}

TEST_F(StoragesFixture, DeletingSendsTheStoragesIDOnlyWhenItWasSaved) {
    // A new record exists in the list alone, so deleting it just takes it out and the journal
    // stays empty.
    TRef<IStorage> added = Storages()->Add();
    server->Calls.clear();
    Storages()->Delete(added.get());
    EXPECT_TRUE(server->Calls.isEmpty());
    EXPECT_FALSE(Storages()->GetByName(QStringLiteral("STORAGE")));
    // A null storage is accepted and ignored.
    Storages()->Delete(nullptr);

    // The temporary reference from GetByName lives until the end of the statement, so the raw
    // pointer is valid throughout the call.
    Storages()->Delete(Storages()->GetByName(QStringLiteral("SECOND")).get());
    // The journal was not cleared since the first delete, so this equality also shows that the
    // null one sent nothing.
    EXPECT_EQ(server->Calls, QStringList{QStringLiteral("StorageDelete ") + SWorkID});
    EXPECT_FALSE(Storages()->GetByName(QStringLiteral("SECOND")));
}

TEST_F(StoragesFixture, TheListOfAllClassStoragesAddsStoragesRatherThanAttachingThem) {
    // The session's list spans all classes and has no class of its own. A record added here has
    // the columns of a class storage but a null DataClass, which is why saving it sends StorageAdd
    // and not an attach.
    TDataClassStorages* all = session->GetDataClassStorages();
    TRef<IStorage> added = all->Add();
    auto* record = dynamic_cast<TDataClassStorage*>(added->_obj());
    EXPECT_TRUE(record->IsClassStorage());
    EXPECT_EQ(record->DataClass(), nullptr);
    EXPECT_EQ(record->Text("ACTV"), QStringLiteral("T"));
    EXPECT_EQ(record->Text("STATE"), QStringLiteral("-"));
    // The attachment's class is a required field of a class storage.
    EXPECT_TRUE(Error([&] { added->Save(); }).contains(QStringLiteral("Field CLS is missing a value")));
    // Nothing fills the class in on this list, so it is set by hand; the refused save above left
    // the record new and ready to be saved again.
    record->SetText("CLS", SContactID);
    server->Calls.clear();
    added->Save();
    ASSERT_EQ(server->Calls.size(), 1);
    EXPECT_TRUE(server->Calls[0].startsWith(QStringLiteral("StorageAdd ")));
}

// ---------------------------------------------------------------------------------------------
// A data class's lists

TEST_F(StoragesFixture, AClassListsItsOwnActiveStoragesOfEachTypeAndHidesTheirConnections) {
    // A row gets in when its CLS is this class, ACTV is T and the type is W. Of the four rows in
    // SetUp, SYSTEM alone passes; ARCH2020 fails on its type and goes to the archive list.
    TRef<IStorages> working = contact->GetWorkingStorages();
    ASSERT_EQ(working->Count(), 1) << "the inactive SECOND and the other class's are left out";
    EXPECT_EQ(working->Get(0)->GetName(), QStringLiteral("SYSTEM"));
    EXPECT_EQ(contact->GetWorkingStorages().get(), working.get()) << "built once";
    // The primary storage is the first of the working ones, the same object and not a copy.
    EXPECT_EQ(contact->GetPrimaryStorage().get(), working->Get(0).get());
    TRef<IStorages> archive = contact->GetArchiveStorages();
    ASSERT_EQ(archive->Count(), 1);
    // The lookup by name covers the archive list as well as the working one, but not inactive
    // attachments, as SECOND shows.
    EXPECT_EQ(contact->GetStorageByName(QStringLiteral("ARCH2020")).get(), archive->Get(0).get());
    EXPECT_FALSE(contact->GetStorageByName(QStringLiteral("SECOND")));
    // The answer follows the order of the names asked for, and an unknown name is left out without
    // an error: three names give two storages, with the archive first.
    TRef<IStorages> named = contact->GetStoragesByNames(
        {QStringLiteral("ARCH2020"), QStringLiteral("NONE"), QStringLiteral("SYSTEM")});
    ASSERT_EQ(named->Count(), 2);
    EXPECT_EQ(named->Get(0)->GetName(), QStringLiteral("ARCH2020"));

    TRef<IStorage> system = working->Get(0);
    auto* record = dynamic_cast<TDataClassStorage*>(system->_obj());
    EXPECT_EQ(record->DataClass(), contact.get());
    // Since the class's list and the session's list share the record, a change made through one is
    // seen through the other.
    EXPECT_EQ(Stored(session->GetDataClassStorages(), QStringLiteral("SYSTEM")), record)
        << "the very record of the session's list";
    TRef<IDataStorage> data = system->GetDataStorage();
    // Of the connection, the name is shown; host and driver read as empty although the row has
    // both, and UTC reads true although the row holds false.
    EXPECT_EQ(data->GetName(), QStringLiteral("db-SYSTEM"));
    EXPECT_EQ(data->GetHostName(), QString());
    EXPECT_EQ(data->GetDriver(), QString());
    EXPECT_TRUE(data->GetUTC());
    EXPECT_EQ(data->GetPassword(), QString()) << "not even for an administrator";
    // Setters on a class storage's connection are ignored without an error: the columns keep the
    // values from the row.
    data->SetHostName(QStringLiteral("elsewhere"));
    data->SetPassword(QStringLiteral("new"));
    EXPECT_EQ(record->Text("DSHOST"), QStringLiteral("dbhost"));
    EXPECT_EQ(record->Text("DSPWD"), CryptPassword(SSecret));
    EXPECT_EQ(system->GetFileStorage()->GetName(), QStringLiteral("fs-SYSTEM"));
    EXPECT_EQ(system->GetFileStorage()->GetUserName(), QString());

    EXPECT_EQ(Error([&] { working->Add(); }),
              QStringLiteral("Cannot call DataClass.Storages.Add(). Use DataClass.Storages.Append( storage ) "
                             "intead! To add storage use management.Storages.Add(). "));
}

TEST_F(StoragesFixture, AStandAloneStorageJoinsAClassAsANewCopyThatAttachesOnSave) {
    // The source is the stand-alone record, which belongs to no class; that is what makes Append
    // copy it rather than take it in.
    TDataClassStorage* second = Stored(Storages(), QStringLiteral("SECOND"));
    TRef<IStorage> appended = contact->GetWorkingStorages()->Append(second);
    auto* copy = dynamic_cast<TDataClassStorage*>(appended->_obj());
    ASSERT_NE(copy, second);
    EXPECT_TRUE(copy->IsNew());
    // The copy keeps the storage's id, so storage and attachment share one. The attachment's own
    // values start afresh: this class, active, state "-" and no verification text.
    EXPECT_EQ(copy->GetID(), SWorkID);
    EXPECT_EQ(copy->Text("CLS"), SContactID);
    EXPECT_EQ(copy->Text("ACTV"), QStringLiteral("T"));
    EXPECT_EQ(copy->Text("STATE"), QStringLiteral("-"));
    EXPECT_EQ(copy->Text("VERIFY"), QString());
    EXPECT_EQ(copy->DataClass(), contact.get());
    EXPECT_EQ(Working()->Count(), 2);

    server->Calls.clear();
    appended->Save();
    // Saving a new copy attaches the storage and does not add it again. The whole journal is
    // compared as one text, so an extra request would show as well.
    EXPECT_EQ(server->Calls.join(u'\n').toStdString(),
              "Attach CONTACT SECOND create=false active=true messages=false");
    // Joining a class must leave the source untouched: it is unmodified, in the same list and
    // without a class.
    EXPECT_EQ(second->Status(), usUnmodified);
    EXPECT_EQ(second->Records(), Storages()) << "the stand-alone record stays where it was";
    EXPECT_EQ(second->Text("CLS"), QString());

    server->Calls.clear();
    appended->Save();
    EXPECT_TRUE(server->Calls.isEmpty());
    // After the attach the copy counts as saved, so a change of its active flag goes out as an
    // update of the attachment.
    appended->SetActive(false);
    appended->Save();
    EXPECT_EQ(server->Calls, QStringList{QStringLiteral("Update CONTACT SECOND active=false")});
    server->Calls.clear();
    // Deleting from the class's list detaches the storage instead of deleting it, and asks for its
    // schema to be deleted too.
    Working()->Delete(appended.get());
    EXPECT_EQ(server->Calls, QStringList{QStringLiteral("Detach CONTACT SECOND delete=true messages=false")});

    // A copy never saved leaves without a word.
    TRef<IStorage> again = contact->GetWorkingStorages()->Append(second);
    // Cleared after Append and before Delete, so that the check concerns the delete alone.
    server->Calls.clear();
    again->Delete();
    EXPECT_TRUE(server->Calls.isEmpty());
}

TEST_F(StoragesFixture, AClassStorageRecordIsAppendedItselfAndOnlyAClassListAppends) {
    // This record already is a class storage, so Append returns it unchanged in identity, where a
    // stand-alone one would be copied.
    TDataClassStorage* archive = Stored(session->GetDataClassStorages(), QStringLiteral("ARCH2020"));
    TRef<IStorage> appended = contact->GetWorkingStorages()->Append(archive);
    // Compared as TObject pointers, the type that _obj() returns.
    EXPECT_EQ(appended->_obj(), static_cast<TObject*>(archive));
    // The list does not check the type here: an archive can sit in the working list, which the
    // count by type below relies on.
    EXPECT_EQ(archive->Records(), Working()) << "the class's list owns it now";
    EXPECT_EQ(archive->DataClass(), contact.get());
    EXPECT_EQ(Stored(session->GetDataClassStorages(), QStringLiteral("ARCH2020")), archive)
        << "and it stays there";

    const QString refusal = QStringLiteral("TDataClassStorages.Append(const AStorage: TDataClassStorage) is "
                                           "only available on DataClass.Storages "
                                           "collection");
    EXPECT_EQ(Error([&] { Storages()->Append(archive); }), refusal);
    // No stand-alone storage has type A, so the answer is an empty list and no refusal, unlike the
    // next call.
    EXPECT_EQ(Storages()->GetByType(TStorageType(u'A'))->Count(), 0)
        << "no archive among the stand-alone ones";
    // The list of all class storages holds an archive, and asking for it ends in the same refusal
    // as Append.
    EXPECT_EQ(Error([&] { session->GetDataClassStorages()->GetByType(TStorageType(u'A')); }), refusal);
    // On a class's list the same question is answered: it finds the archive appended above.
    EXPECT_EQ(contact->GetWorkingStorages()->GetByType(TStorageType(u'A'))->Count(), 1);

    // The filtered list refers to the records without taking them over: SYSTEM still names the
    // stand-alone list as its own, and that list keeps both storages.
    TRef<IStorages> kept = Storages()->Filter([](const TRef<IStorage>& S) { return S->GetIsSystem(); });
    ASSERT_EQ(kept->Count(), 1);
    EXPECT_EQ(dynamic_cast<TRecord*>(kept->Get(0)->_obj())->Records(), Storages())
        << "a filter moves nothing";
    EXPECT_EQ(Storages()->ToArray().size(), 2u);
}

TEST_F(StoragesFixture, StructureOperationsNeedAClassListAndTheRightToChange) {
    TDataClassStorage* standAlone = Stored(Storages(), QStringLiteral("SYSTEM"));
    // The text is the start of the expected message, which for the two DDL calls is shorter than
    // the method's name.
    struct Case {
        const char* text;
        std::function<void(TDataClassStorage*)> run;
    };
    const Case cases[] = {
        {"StructureVerify()", [](TDataClassStorage* S) { S->StructureVerify(); }},
        {"StructureDocumentSupport()", [](TDataClassStorage* S) { S->StructureDocumentSupport(); }},
        {"StructureAccessSupport()", [](TDataClassStorage* S) { S->StructureAccessSupport(); }},
        {"CreateDDL()", [](TDataClassStorage* S) { S->StructureCreateDDL(); }},
        {"AlterDDL()", [](TDataClassStorage* S) { S->StructureAlterDDL(); }},
        {"StructureCreate()", [](TDataClassStorage* S) { S->StructureCreate({}, nullptr); }},
        {"StructureAlter()", [](TDataClassStorage* S) { S->StructureAlter({}, {}, nullptr); }},
        {"StructureDrop()", [](TDataClassStorage* S) { S->StructureDrop({}, {}, nullptr); }},
        {"StructureRebuild()", [](TDataClassStorage* S) { S->StructureRebuild({}, {}, nullptr); }},
    };
    // Run as an ordinary user on purpose: the class list has to be checked before the right. Were
    // it the other way round, an access refusal would come first, and the handler below would not
    // catch it.
    LogIn(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            c.run(standAlone);
            // Reached when the call returns normally; without it a missing check would pass
            // unnoticed.
            ADD_FAILURE() << "no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(
                e.Message(),
                QString::fromLatin1(c.text) +
                    QStringLiteral(" is available only via DataClass.WorkingStorages/ArchiveStorages!"));
        }
    }
    // The right to change is needed from here on, for creating and dropping the structure.
    LogIn(true);
    auto* system = dynamic_cast<TDataClassStorage*>(contact->GetWorkingStorages()->Get(0)->_obj());
    // The journal then holds exactly the four calls below, in their order.
    server->Calls.clear();
    // Called without kinds, this sends 63, while sdkTable alone goes out as 1 in the create
    // request below.
    EXPECT_EQ(system->StructureCreateDDL(), QStringLiteral("CREATE TABLE"));
    system->StructureVerify();
    TStringDynArray messages;
    // The array is passed by address, which the journal shows as messages=true.
    system->StructureCreate(CommonInterfaces::TSchemaKindBit::sdkTable, &messages);
    system->StructureDrop({QStringLiteral("CODE")}, {QStringLiteral("IX1")}, nullptr);
    EXPECT_EQ(server->Calls, (QStringList{QStringLiteral("CreateDDL CONTACT SYSTEM kinds=63"),
                                          QStringLiteral("Verify CONTACT SYSTEM"),
                                          QStringLiteral("Create CONTACT SYSTEM kinds=1 messages=true"),
                                          QStringLiteral("Drop CONTACT SYSTEM fields=CODE indices=IX1")}));
}

// ---------------------------------------------------------------------------------------------
// The right "s"

TEST_F(StoragesFixture, AUserWithoutTheStorageRightChangesNothingAndSeesNoPassword) {
    // The list and the records are fetched while still an administrator, so that the refusals
    // below come from the actions themselves and not from getting hold of the storages.
    TRef<IStorages> working = contact->GetWorkingStorages();
    TDataClassStorage* second = Stored(Storages(), QStringLiteral("SECOND"));
    LogIn(false);
    // Reading a password without the right gives an empty text and no exception, unlike the
    // changes below.
    EXPECT_EQ(second->GetDataStorage()->GetPassword(), QString());
    EXPECT_EQ(second->GetFileStorage()->GetPassword(), QString());
    EXPECT_FALSE(ClientStorages::HoldsStorageRight(session.get()));
    auto* system = dynamic_cast<TDataClassStorage*>(working->Get(0)->_obj());
    // Each pair is the name shown when a case fails and the call to try. The lambdas refer to
    // local records, so they are run within this test.
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"Add", [&] { Storages()->Add(); }},
        {"Edit", [&] { second->Edit(); }},
        {"Save",
         [&] {
             // The refusal already comes from this setter, since changing a value starts an edit;
             // the label therefore keeps its old value.
             second->SetLabel(QStringLiteral("changed"));
             second->Save();
         }},
        {"Delete", [&] { second->Delete(); }},
        {"Delete of a new copy", [&] { working->Append(second)->Delete(); }},
        {"StructureCreate", [&] { system->StructureCreate({}, nullptr); }},
        {"StructureAlter", [&] { system->StructureAlter({}, {}, nullptr); }},
        {"StructureDrop", [&] { system->StructureDrop({}, {}, nullptr); }},
        {"StructureRebuild", [&] { system->StructureRebuild({}, {}, nullptr); }},
    };
    // Cleared once for the whole loop: one request sent by any action would be seen after it.
    server->Calls.clear();
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        try {
            action();
            ADD_FAILURE() << "not refused";
        } catch (const EAccessDenied& e) {
            // The grantee class offers "s", so the check refuses it by its label.
            EXPECT_TRUE(
                e.Message().startsWith(QStringLiteral("You do not have 'Manage storages' right granted on")))
                << e.Message().toStdString();
        }
    }
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();
    // Still the two from SetUp: the refused Add left no record behind, and the refused Delete
    // removed none.
    EXPECT_EQ(Storages()->Count(), 2);
    EXPECT_EQ(second->Text("LABEL"), QStringLiteral("second")) << "a change starts an edit, which is refused";

    LogIn(true);
    // The same record now gives the password, so the right is asked for at the time of reading and
    // not kept from when the record was made.
    EXPECT_EQ(second->GetDataStorage()->GetPassword(), SSecret);
    second->SetLabel(QStringLiteral("changed"));
    second->Save();
    // The refused attempts left nothing waiting to be sent: the one request is the edit made now.
    ASSERT_EQ(server->Calls.size(), 1);
    EXPECT_TRUE(server->Calls[0].startsWith(QStringLiteral("StorageEdit ")));
}

TEST_F(StoragesFixture, AUserWhoseClassDoesNotDefineTheStorageRightIsRefusedItAsUndefined) {
    // Fetched before the second login, as an administrator, so that only the right differs when
    // the record is used.
    TDataClassStorage* second = Stored(Storages(), QStringLiteral("SECOND"));
    LogIn(false);
    // The user's class lists its rights itself, and "s" is not among them.
    session->LoggedUser()->DataClass()->GetDefinition()->Rights()->Add(QStringLiteral("Create"),
                                                                       QStringLiteral("c"));
    // An undefined right acts like one not held when the password is read: the text is empty and
    // nothing is thrown.
    EXPECT_EQ(second->GetDataStorage()->GetPassword(), QString());
    server->Calls.clear();
    // The element type is written out because each lambda has a type of its own and the list needs
    // a common one.
    for (const auto& action : std::initializer_list<std::function<void()>>{
             [&] { Storages()->Add(); }, [&] { second->Edit(); }, [&] { second->Delete(); }}) {
        try {
            action();
            ADD_FAILURE() << "not refused";
        } catch (const EAccessDenied& e) {
            // The message differs from that for a right that is defined but not granted, so the
            // two cases can be told apart by the text though the exception type is the same.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Right 's' is not defined for ")))
                << e.Message().toStdString();
        }
    }
    // All three refusals come before any request is made.
    EXPECT_TRUE(server->Calls.isEmpty());
}

} // namespace
