// A record's history over a recording session: who made, owns and changed it, who made each logged
// change and which fifteen changes a reading shows, and a document's versions with their cache
// folders and the revert to one of them.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientLockSession.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.LogChanges.h"
#include "Client/model/Client.Resources.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Sorting.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ClientModelTests;
using ClientDataTests::Table;

namespace {

// Ids shared by the fixture and the tests. SAnnID, SBobID and SCrewID have rows in server->Users;
// SGoneID has none, so Stored() can put it into MUSR as a modifier the session cannot find.
const QString SAnnID = QStringLiteral("a0000000000000000000000000000001");
const QString SBobID = QStringLiteral("b0000000000000000000000000000002");
const QString SCrewID = QStringLiteral("c0000000000000000000000000000003");
const QString SGoneID = QStringLiteral("d0000000000000000000000000000004");
const QString SDocID = QStringLiteral("d0c0d0c0d0c0d0c0d0c0d0c0d0c0d0c0");

// Flag bits for MakeClass. LETTER gets both bits, while NOTE and the classes from
// AddSessionClass() are made with 0, which is how the tests get a record whose Versions() is null.
constexpr int32_t Document = 0x200;
constexpr int32_t LoggingChanges = 0x80000;

// Builds the XML text that MakeClass() gives to TClassDefinition::FromString(). Elements are
// numbered by position and the first field alone is marked as the caption: {"TITLE"} gives one
// element field0 with captionField. Names go in unescaped, so they must be free of XML markup
// characters.
QString Definition(const QString& AName, const QStringList& AFields) {
    QString fields;
    for (int32_t i = 0; i < AFields.size(); ++i)
        fields += QStringLiteral("<field%1><name>%2</name><type>VarString</type><size>250</size>%3</field%1>")
                      .arg(i)
                      .arg(AFields[i], i == 0 ? QStringLiteral("<captionField>true</captionField>") : QString());
    // Both texts go into one arg() call, which substitutes in a single pass, so a percent marker
    // inside the class name is not taken for the place of the fields.
    return QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>%1</name><fields>%2</fields>"
                          "</object>")
        .arg(AName, fields);
}

// Answers the reads of the change-log class as a server would: the rows of the asked record, in
// the asked order, no more than asked for.
class THistorySession : public TLockSession {
public:
    // ID, DAT (days), USR, RID of each logged change.
    QList<TVariantArray> Changes;

    // The base class is asked first on every read, so whatever it does for a read still happens
    // for the change log; its answer is then replaced for LOG$DEFAULT and returned unchanged for
    // other classes.
    TDataArray RecordsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage, bool AArchive,
                           ICondition* ACondition, ISorting* ASorting, int32_t AMax, bool ASecurity) override {
        TDataArray answer =
            TLockSession::RecordsRead(ATransaction, ADataClass, AStorage, AArchive, ACondition, ASorting, AMax, ASecurity);
        // A null class also gets the base answer, which keeps the GetName() call from running on
        // null.
        if (!ADataClass || ADataClass->GetName() != QLatin1String("LOG$DEFAULT")) return answer;
        QList<TVariantArray> rows;
        // The record is recognised by text: a row is taken when the condition's text contains its
        // RID. Without a condition the text is empty, no RID of these tests is found in it, and
        // the answer has no rows.
        const QString condition = ACondition ? ACondition->ToString() : QString();
        for (const TVariantArray& row : Changes)
            if (condition.contains(V2Str(row[3]))) rows << row;
        // Sorting must come before the cut below, or the cut would keep the rows written first
        // instead of the newest. The search for "desc" is case-sensitive; with any other sorting
        // the rows stay in the order of Changes.
        if (ASorting && ASorting->ToString().contains(QStringLiteral("desc")))
            std::sort(rows.begin(), rows.end(),
                      [](const TVariantArray& A, const TVariantArray& B) { return A[1].AsDouble() > B[1].AsDouble(); });
        // Zero or a negative maximum means no limit. With twenty rows and a maximum of 15, rows 0
        // to 14 stay.
        if (AMax > 0 && rows.size() > AMax) rows = rows.mid(0, AMax);
        return TDataArray{TRef<IData>(Table({"ID", "DAT", "USR", "RID"}, rows).get())};
    }
};

// One fake server, session, document class and record set for each test. The server is declared
// first and so destroyed last, because the session is built on a plain pointer to it.
struct HistoryFixture : ::testing::Test {
    TRef<THistorySession> server{new THistorySession()};
    std::unique_ptr<TSession> session;
    TRef<TDataClass> letter;
    TRef<TDataRecords> set;
    QTemporaryDir cache;

    void SetUp() override {
        ClientResources::Reset();
        // Each row starts with id, name and label: the tests find Ann by GetName() as "ann" and
        // Bob by GetLabel() as "Bob Brown". The crew is reached as an IGrantee, since an owner may
        // be a group.
        server->Users = {TVariantArray{SAnnID, QStringLiteral("ann"), QStringLiteral("Ann Arbor")},
                         TVariantArray{SBobID, QStringLiteral("bob"), QStringLiteral("Bob Brown")},
                         TVariantArray{SCrewID, QStringLiteral("crew"), QStringLiteral("The crew"), int32_t(2)}};
        session = std::make_unique<TSession>(server.get());
        // QTemporaryDir gives its path without a closing slash, so one is added. The folder is
        // removed together with the fixture.
        session->fCacheRootDir = cache.path() + u'/';
        // Ann is the current user. Stored(SAnnID) is therefore a check-out of one's own, and
        // Stored(SBobID) one by somebody else.
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(SAnnID, {}, true));
        letter = MakeClass(QStringLiteral("LETTER"), Document | LoggingChanges, {QStringLiteral("TITLE")},
                           QStringLiteral("1e771e771e771e771e771e771e771e77"));
        set = TRef<TDataRecords>(new TDataRecords(session.get(), letter.get()));
    }
    // Releases what was built on something else first: the set was given the class and the
    // session, the class was given the session, so the session goes last.
    void TearDown() override {
        set = nullptr;
        letter = nullptr;
        session.reset();
    }
    // Builds a class from code. A class is itself a record of the class that
    // GetChickenEggDataClass() returns, so its id, name, label and flags are written through that
    // class's field indexes. The result belongs to the caller and is not in the session's list;
    // AddSessionClass() puts it there.
    TRef<TDataClass> MakeClass(const QString& AName, int32_t AFlags, const QStringList& AFields, const QString& AID) {
        TDataClass* meta = session->GetChickenEggDataClass();
        TRef<TDataClass> cls(new TDataClass(session.get(), meta, nullptr));
        cls->SetValueQuietly(meta->fidx_ID, AID);
        cls->SetValueQuietly(meta->fidx_Name, AName);
        cls->SetValueQuietly(meta->fidx_Label, AName);
        cls->SetValueQuietly(meta->fidx_Flags, TVariant(AFlags));
        auto definition = std::make_unique<TClassDefinition>();
        definition->FromString(Definition(AName, AFields));
        // The class takes over the definition; the local pointer is null afterwards.
        cls->SetBootstrapDefinition(std::move(definition));
        return cls;
    }
    // A class in the session's list of all classes.
    TDataClass* AddSessionClass(const QString& AName, const QStringList& AFields, const QString& AID) {
        TRef<TDataClass> cls = MakeClass(AName, 0, AFields, AID);
        session->GetDataClasses()->Append(cls.get(), false, false, true);
        // The local reference ends here, so the returned plain pointer relies on the one held by
        // the session's list.
        return cls.get();
    }
    // The stored document: committed version v2 at 2.0, checked out by the named user (working
    // version w3) or by nobody.
    TDataRecord* Stored(const QString& ACheckedOutBy = {}, int32_t AStatus = 0) {
        // An empty name means nobody has it checked out. STATUS, WVER and WVERC must agree: SBobID
        // with status 0 gives STATUS 1, "w3" and Bob's id, while no name with status 8 gives
        // STATUS 8 and two nulls.
        const bool out = !ACheckedOutBy.isEmpty();
        set->Load(Table({"ID", "TITLE", "CUSR", "OUSR", "MUSR", "VER", "MAJOR", "MINOR", "STATUS", "WVER", "WVERC"},
                        {TVariantArray{SDocID, QStringLiteral("Dear"), SAnnID, SCrewID, SGoneID, QStringLiteral("v2"),
                                       int32_t(2), int32_t(0), int32_t(AStatus | (out ? 1 : 0)),
                                       out ? TVariant(QStringLiteral("w3")) : TVariant::Null(),
                                       out ? TVariant(ACheckedOutBy) : TVariant::Null()}})
                      .get());
        // The last record is the one just loaded; the set may already hold another, as in the test
        // that adds a new document first. The pointer belongs to the set, so tests that call
        // Clear() take a new one from here.
        return set->Last<TDataRecord>();
    }
    // SYS$VERSION in the session's list, and the two versions the server holds of the document.
    void VersionsOnServer() {
        // Registered with flags 0, so that a test can see the class turn into a document class
        // once a document's versions are asked for.
        AddSessionClass(QStringLiteral("SYS$VERSION"), {QStringLiteral("CMNT")},
                        QStringLiteral("00000000000000000000000000000099"));
        // A null table comes before the real one, to show that it is skipped. Index 1 (v2) is the
        // stored document's own version and index 0 (v1) the other one. MAJOR of v1 is 3 although
        // the document stands at 2.0, so the numbers tell which of the two a result was made from.
        server->Versions = {TRef<IData>(),
                            TRef<IData>(Table({"ID", "VER", "MAJOR", "MINOR", "CMNT", "VERD"},
                                              {TVariantArray{"r1", "v1", int32_t(3), int32_t(0), "first",
                                                             TVariant::FromDate(45000.5)},
                                               TVariantArray{"r2", "v2", int32_t(2), int32_t(0), "second",
                                                             TVariant::FromDate(45001.5)}})
                                            .get())};
        // Forgets what the setup caused, so that tests compare just the calls that follow.
        server->Calls.clear();
    }
};

TEST_F(HistoryFixture, CreatorOwnerAndModifierComeFromTheSessionsUsersAndGroups) {
    TDataRecord* record = Stored();
    TUser* creator = record->GetCreator();
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(creator->GetName(), QStringLiteral("ann"));
    // The same pointer twice shows that the second call gives the object found by the first.
    EXPECT_EQ(record->GetCreator(), creator) << "kept";
    IGrantee* owner = record->GetOwner();
    ASSERT_NE(owner, nullptr) << "a group owns it";
    EXPECT_EQ(owner->GetName(), QStringLiteral("crew"));
    EXPECT_EQ(record->GetModifier(), nullptr) << "a user the session does not know";
    // The id stays readable although no user was found for it, so a null modifier does not mean
    // that MUSR is empty.
    EXPECT_EQ(record->GetModifierID(), SGoneID);

    // A new owner goes into OUSR as a change of the record.
    TGrantee* bob = session->GetUsers()->GetByName(QStringLiteral("bob"));
    record->Edit();
    record->SetOwner(bob);
    EXPECT_EQ(record->GetOwnerID(), SBobID);
    EXPECT_TRUE(record->GetValueIsChangedByName(QStringLiteral("OUSR")));
    // The owner was already read above as the crew, so this fails if SetOwner() leaves the
    // formerly found owner in place.
    EXPECT_EQ(record->GetOwner()->GetName(), QStringLiteral("bob"));

    // An assigned record takes the caches.
    TRef<TDataRecords> other(new TDataRecords(session.get(), letter.get()));
    auto* copy = static_cast<TDataRecord*>(other->Add());
    copy->Assign(record);
    EXPECT_EQ(copy->GetCreator(), creator);
    EXPECT_EQ(copy->GetOwner()->GetName(), QStringLiteral("bob"));
}

TEST_F(HistoryFixture, AReadingShowsTheFifteenNewestChangesAndWhoMadeEach) {
    // The name must be the one that THistorySession::RecordsRead() looks for. The fake server
    // fills four of these nine fields: ID, DAT, USR and RID.
    AddSessionClass(QStringLiteral("LOG$DEFAULT"),
                    {QStringLiteral("ID"), QStringLiteral("ACTION"), QStringLiteral("DAT"), QStringLiteral("USR"),
                     QStringLiteral("LABEL"), QStringLiteral("RCLS"), QStringLiteral("RID"), QStringLiteral("MID"),
                     QStringLiteral("RATTRS")},
                    QStringLiteral("10101010101010101010101010101010"));
    // Twenty changes of the letter, written in no order, and one of another record.
    for (int32_t i = 0; i < 20; ++i) {
        // 7 and 20 have no common factor, so each day from 0 to 19 comes up once, in mixed order:
        // 0, 7, 14, 1, 8 and so on.
        const int32_t day = (i * 7) % 20;
        // Odd days are Bob's and even days are by the unknown "zed", so the two newest changes,
        // e19 and e18, cover both outcomes of ChangedBy().
        server->Changes << TVariantArray{QStringLiteral("e%1").arg(day), TVariant::FromDate(45000.0 + day),
                                         day % 2 ? QStringLiteral("bob") : QStringLiteral("zed"), SDocID};
    }
    // Newer than all the others, so it would head the list if changes were not limited to the
    // asked record.
    server->Changes << TVariantArray{QStringLiteral("x"), TVariant::FromDate(46000.0), QStringLiteral("bob"), SBobID};
    TDataRecord* record = Stored();

    TLogChanges* changes = record->GetLogChanges();
    ASSERT_NE(changes, nullptr);
    QStringList ids;
    for (int32_t i = 0; i < changes->Count(); ++i)
        ids << changes->Get(i)->GetIDText();
    QStringList newest;
    // Days 19 down to 5 are fifteen entries; e4 to e0 are the ones left out. Comparing whole lists
    // checks the order as well as the choice.
    for (int32_t day = 19; day >= 5; --day)
        newest << QStringLiteral("e%1").arg(day);
    EXPECT_EQ(ids, newest);
    // USR of a logged change holds the user's name, not an id as CUSR or OUSR do, so the user is
    // found by name.
    TUser* by = changes->Get(0)->ChangedBy();
    ASSERT_NE(by, nullptr);
    EXPECT_EQ(by->GetLabel(), QStringLiteral("Bob Brown"));
    EXPECT_EQ(changes->Get(1)->ChangedBy(), nullptr) << "no user is named zed";
}

TEST_F(HistoryFixture, ADocumentReadsItsVersionsOnceIntoTheTemporaryFolder) {
    VersionsOnServer();
    TDataRecord* record = Stored();
    // Asking VersionsCreated() must not create the list itself; the first Versions() call below
    // does that.
    EXPECT_FALSE(record->VersionsCreated());
    TDataRecordVersions* versions = record->Versions();
    ASSERT_NE(versions, nullptr);
    EXPECT_EQ(record->Versions(), versions) << "kept";
    // Compares the whole call list after two Versions() calls: one read, and nothing else.
    EXPECT_EQ(server->Calls, QStringList{QStringLiteral("DocumentVersionsRead LETTER ") + SDocID});
    EXPECT_TRUE(versions->GetDataClass()->IsDocumentClass()) << "the version class carries files from now on";
    ASSERT_EQ(versions->Count(), 2) << "an empty table is passed over";
    TDataRecordVersion* first = versions->Get(0);
    EXPECT_EQ(first->Document(), record);
    EXPECT_EQ(first->ObjectType(), QStringLiteral("VERSION"));
    EXPECT_EQ(first->GetVersionComment(), QStringLiteral("first"));
    EXPECT_DOUBLE_EQ(first->GetVersionCompletitionDate(), 45000.5);
    // The versions lie under the temporary folder in a folder named by the document's id, not
    // under the session's fCacheRootDir set in SetUp().
    EXPECT_EQ(versions->CacheDir(), Environment().fTempDir + SDocID + u'/');
    // The folder name comes from MAJOR and MINOR, here 3 and 0, not from the version's VER, which
    // is "v1".
    EXPECT_EQ(first->CacheDir(), Environment().fTempDir + SDocID + QStringLiteral("/VER3.0/"));
    // A record made through CreateRecord() is not read from the server, yet it must know its
    // document too.
    TRef<TRecord> made = first->CreateRecord();
    EXPECT_EQ(static_cast<TDataRecordVersion*>(made.get())->Document(), record);

    // Versions are neither added, edited nor deleted here; nothing reaches the server.
    server->Calls.clear();
    EXPECT_THROW(versions->Add(), EAbort);
    EXPECT_THROW(first->Edit(), EAbort);
    EXPECT_THROW(first->Delete(), EAbort);
    // Still two: the refused Add() left no half-made record behind and the refused Delete()
    // removed none.
    EXPECT_EQ(versions->Count(), 2);
    EXPECT_TRUE(server->Calls.isEmpty());

    // Other records have none.
    TRef<TDataClass> plain = MakeClass(QStringLiteral("NOTE"), 0, {QStringLiteral("TEXT")},
                                       QStringLiteral("2e772e772e772e772e772e772e772e77"));
    TRef<TDataRecords> notes(new TDataRecords(session.get(), plain.get()));
    // NOTE lacks the Document flag. The result is null and not an empty list, so callers must
    // check it before use.
    EXPECT_EQ(static_cast<TDataRecord*>(notes->Add())->Versions(), nullptr);
}

TEST_F(HistoryFixture, ANewDocumentOrOneWithoutVersionsStaysUnreadAndIsReadAgain) {
    VersionsOnServer();
    auto* fresh = static_cast<TDataRecord*>(set->Add());
    // Unlike a record of a plain class, a new document does get a list; it is just not opened.
    EXPECT_FALSE(fresh->Versions()->IsOpened());
    EXPECT_TRUE(server->Calls.isEmpty()) << "a new document has no versions on the server";

    // Replaces the answers from VersionsOnServer() with a single null table, so the read happens
    // but brings nothing.
    server->Versions = {TRef<IData>()};
    TDataRecord* record = Stored();
    TDataRecordVersions* versions = record->Versions();
    EXPECT_FALSE(versions->IsOpened());
    versions->Open();
    // One read comes from Versions() and one from Open(): a read without a table leaves the list
    // closed, so opening it asks the server again.
    EXPECT_EQ(server->Calls.filter(QStringLiteral("DocumentVersionsRead")).size(), 2);
}

TEST_F(HistoryFixture, RevertingRefusesTheCurrentVersionAFinalizedDocumentAndAnotherUsersCheckOut) {
    VersionsOnServer();
    // Version is an index into the server's rows: 1 is v2, the document's own version, and 0 is
    // v1. Cases two and three use 0, so that the refusal for the current version cannot hide the
    // one being tested.
    struct TCase {
        const char* Name;
        QString CheckedOutBy;
        int32_t Status;
        int32_t Version;
        QString Expected;
    };
    const QList<TCase> cases{
        {"the current version", {}, 0, 1, ClientResources::SCannotRevertToLast},
        {"a finalized document", {}, 8, 0, ClientResources::SCannotRevertFinalized},
        {"checked out by another user", SBobID, 0, 0, ClientResources::SCannotRevertCheckedOut},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        set->Clear();
        TDataRecord* record = Stored(c.CheckedOutBy, c.Status);
        TDataRecordVersion* version = record->Versions()->Get(c.Version);
        // Getting the version above has read the list, so that call is dropped before the revert
        // is tried.
        server->Calls.clear();
        try {
            version->RevertToThisVersion();
            // Reached when nothing was thrown. The macro records the failure without throwing, so
            // the remaining cases still run.
            ADD_FAILURE() << "no refusal";
        } catch (const EClientError& e) {
            EXPECT_EQ(e.Description(), c.Expected);
            // The error names RevertToVersion, although the method called here is
            // RevertToThisVersion().
            EXPECT_EQ(e.Method(), QStringLiteral("RevertToVersion"));
            EXPECT_EQ(e.Class_(), QStringLiteral("TDataRecordVersion"));
            EXPECT_EQ(e.Severity(), esWarning);
        }
        // The refusal must come before the check-out, so that a refused revert changes nothing on
        // the server.
        EXPECT_TRUE(server->Calls.isEmpty());
    }
}

TEST_F(HistoryFixture, RevertingChecksOutSavesAndChecksInUnlessTheUserHadItCheckedOut) {
    VersionsOnServer();
    TDataRecord* record = Stored();
    TDataRecordVersion* version = record->Versions()->Get(0);
    // One table with one file row. Both uses give the same VER, so the files differ by id and name
    // alone.
    const auto files = [](const char* AID, const char* AName) {
        return TRef<IData>(ClientDataTests::Table({"ID", "VER", "NAME", "BUILD", "FLAG"},
                                                  {TVariantArray{TVariant(QString::fromLatin1(AID)), TVariant(QStringLiteral("v0")),
                                                                 TVariant(QString::fromLatin1(AName)), TVariant(int32_t(1)),
                                                                 TVariant(int32_t(0))}})
                               .get());
    };
    // Each answer is queued right before the Open() that takes it: the version gets f1, a.txt, and
    // the document f0, old.txt.
    server->FilesAnswers.push_back(files("f1", "a.txt"));
    version->Files()->Open();
    // The document's own files are opened beforehand, so the revert has a loaded list to replace;
    // a count of 1 further down shows that old.txt is gone and not merely joined by a.txt.
    server->FilesAnswers.push_back(files("f0", "old.txt"));
    record->Files()->Open();
    server->Calls.clear();
    version->RevertToThisVersion();
    const QStringList calls = server->Calls.filter(QRegularExpression(QStringLiteral("^(Document|Record)")));
    // The version list follows the check-out and the check-in.
    ASSERT_EQ(calls.size(), 5) << server->Calls.join(u'\n').toStdString();
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("DocumentCheckOut tr=- LETTER ") + SDocID));
    EXPECT_EQ(calls[1], QStringLiteral("DocumentVersionsRead LETTER ") + SDocID);
    EXPECT_TRUE(calls[2].startsWith(QStringLiteral("DocumentEdit tr=- LETTER ") + SDocID));
    EXPECT_TRUE(calls[3].startsWith(QStringLiteral("DocumentCheckIn tr=- LETTER ") + SDocID));
    // The document stood at 2.0, so the check-in makes 2.1, although the version gone back to is
    // numbered 3.0. The comment is empty.
    EXPECT_TRUE(calls[3].endsWith(QStringLiteral(" 2.1 comment="))) << calls[3].toStdString();
    EXPECT_EQ(calls[4], QStringLiteral("DocumentVersionsRead LETTER ") + SDocID);
    ASSERT_EQ(record->Files()->Count(), 1);
    EXPECT_EQ(record->Files()->Get(0)->GetName(), QStringLiteral("a.txt"));
    EXPECT_EQ(record->Files()->Get(0)->GetID(), QStringLiteral("f1"));
    // The revert made the check-out itself, so it must also end it.
    EXPECT_FALSE(record->IsCheckedOut());

    // Checked out by the user: saved, and still checked out.
    set->Clear();
    record = Stored(SAnnID);
    version = record->Versions()->Get(0);
    server->Calls.clear();
    version->RevertToThisVersion();
    // This pattern leaves out DocumentVersionsRead, unlike the one above, so the single entry left
    // is the save: no check-out before it and no check-in after it.
    const QStringList mine = server->Calls.filter(QRegularExpression(QStringLiteral("^Document(CheckOut|Edit|CheckIn)")));
    ASSERT_EQ(mine.size(), 1) << server->Calls.join(u'\n').toStdString();
    EXPECT_TRUE(mine[0].startsWith(QStringLiteral("DocumentEdit tr=- LETTER ") + SDocID));
    EXPECT_TRUE(record->IsCheckedOutByMe());
}

TEST_F(HistoryFixture, AFileInAFolderOfAnOlderVersionLeadsToItsDocumentAndIsNotTheLatest) {
    VersionsOnServer();
    TDataRecord* record = Stored();
    TDataRecordVersion* older = record->Versions()->Get(0);
    // The rows carry the id of the older version. The path has a folder in it, which puts the file
    // one level below the version's file list.
    server->FilesAnswers.push_back(ClientDataTests::FileRows({QStringLiteral("old/inner.txt")}, older->VersionID()));
    older->Files()->Open();
    ASSERT_EQ(older->Files()->Count(), 1);
    TDocumentFile* inner = older->Files()->GetByName(QStringLiteral("old/inner.txt"));
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->Parent(), nullptr) << "inside the folder old";
    EXPECT_EQ(inner->Document(), record);
    // This line states the rule, and the next one makes sure that the ids really differ here (v1
    // against v2), so the rule is not met by two equal ids.
    EXPECT_EQ(inner->IsLatestVersion(), older->VersionID() == record->VersionID());
    EXPECT_FALSE(inner->IsLatestVersion());
    // Adding a file to a version throws EClientError, whereas adding a version to the list throws
    // EAbort.
    EXPECT_THROW(older->Files()->Add(QStringLiteral("x.txt"), QString()), EClientError);
    try {
        inner->SetName(QStringLiteral("x.txt"));
        ADD_FAILURE() << "a version's file was renamed";
    } catch (const EClientError& e) {
        EXPECT_EQ(e.Description(), QStringLiteral("Cannot rename read-only file!"));
    }
    // The refused rename must leave the old name in place.
    EXPECT_EQ(inner->GetName(), QStringLiteral("old/inner.txt"));
}

} // namespace
