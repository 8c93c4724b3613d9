// Check-in, check-out and versions of document records over the recording session: the requests
// each step sends, the version fields after it, the before and after notices, and what a refusal
// leaves.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientDocumentSession.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Resources.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace ClientModelTests;

namespace {

// The only field of the class's own is TITLE. The version fields (VER, MAJOR, MINOR, STATUS, WVER
// and the rest) are not named here; a record gets them from the table that Stored loads or from
// the steps under test.
const QString SLetterDefinition = QStringLiteral(
    "<object version=\"4.0\" className=\"TClassDefinition\"><name>LETTER</name><jsName>Letter</jsName>"
    "<fields><field0><name>TITLE</name><type>VarString</type><size>64</size></field0></fields></object>");

// Writes "before <code>" and "after <code>" for the check-out notices.
class TCheckOutNotices : public TInterfacedObject,
                         public virtual IOnDocumentBeforeCheckOut,
                         public virtual IOnDocumentAfterCheckOut {
public:
    // Both kinds of notice go into one list, so it also proves their order. A "before" with no
    // "after" following it marks a step that began and did not complete.
    QStringList Seen;
    void OnDocumentBeforeCheckOut(TDataRecord*, uint16_t AOperation) override {
        Seen << QStringLiteral("before %1").arg(AOperation);
    }
    void OnDocumentAfterCheckOut(TDataRecord*, uint16_t AOperation) override {
        Seen << QStringLiteral("after %1").arg(AOperation);
    }
};

// The server, the notices and the cache folder last for the whole test, while LogIn replaces the
// session, the class and the record set. A test can therefore change the user midway and still
// read one journal of requests.
struct DocumentFixture : ::testing::Test {
    TRef<TDocumentSession> server{new TDocumentSession()};
    std::unique_ptr<TSession> session;
    TRef<TDataClass> letter;
    TRef<TDataRecords> set;
    TRef<TCheckOutNotices> notices{new TCheckOutNotices()};
    QTemporaryDir cache;

    void SetUp() override { LogIn(QStringLiteral("ann"), false); }
    // Taken down in the reverse order of building: the set was made over the class and the
    // session, and the class over the session, each by plain pointer.
    void TearDown() override {
        set = nullptr;
        letter = nullptr;
        session.reset();
    }
    // Starts over as another user. The old set and class are let go before the session they were
    // made over is replaced, so a record pointer taken before this call must not be used after it.
    void LogIn(const QString& AUser, bool AAdministrator) {
        set = nullptr;
        letter = nullptr;
        session = std::make_unique<TSession>(server.get());
        session->fCacheRootDir = cache.path() + u'/';
        // The name serves as the user's ID too: a record whose WVERC is "ann" counts as checked
        // out by the user logged in here as "ann".
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(AUser, {}, AAdministrator));
        TDataClass* meta = session->GetChickenEggDataClass();
        // The class is itself a record of the meta class, so its ID, name, label and flags are set
        // as field values through the meta class's field indices, with no request to a server.
        letter = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        letter->SetValueQuietly(meta->fidx_ID, QStringLiteral("1e771e771e771e771e771e771e771e77"));
        letter->SetValueQuietly(meta->fidx_Name, QStringLiteral("LETTER"));
        letter->SetValueQuietly(meta->fidx_Label, QStringLiteral("Letters"));
        // With this value the steps send Document requests.
        // ARecordOfAnotherClassIsFinalizedAsARecord sets it to 0, and the same Finalize then sends
        // RecordFinalize.
        letter->SetValueQuietly(meta->fidx_Flags, TVariant(int32_t(0x200)));
        auto definition = std::make_unique<TClassDefinition>();
        definition->FromString(SLetterDefinition);
        letter->SetBootstrapDefinition(std::move(definition));
        set = TRef<TDataRecords>(new TDataRecords(session.get(), letter.get()));
    }
    // A stored document d1 at MAJOR.MINOR as version v1; checked out by the user named (working
    // version w1) or by nobody.
    // The stored file a.txt of the record, its local copy written since its last save.
    TDocumentFile* TouchedFile(TDataRecord* ARecord) {
        // The answer must be queued before the file list is opened. It gives the file the version
        // w1, the working version of a checked-out Stored record, and a time in 2024, so the copy
        // written below is newer than its entry and counts as changed.
        server->FilesAnswers.push_back(
            ClientDataTests::FileRows({QStringLiteral("a.txt")}, QStringLiteral("w1"), EncodeDateTime(2024, 5, 6)));
        ARecord->Files()->Open();
        TDocumentFile* file = ARecord->Files()->Get(0);
        // QFile does not create missing folders, so the folder of the local copy has to exist
        // before the open.
        QDir().mkpath(QFileInfo(file->Path()).absolutePath());
        QFile f(file->Path());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content");
        // The QFile closes as the function returns, so the content is on disk before the caller
        // checks in.
        return file;
    }
    // The record is loaded from a table, so nothing reaches the journal. STATUS, WVER and WVERC go
    // together: Stored(1, 3, "ann") reads as "v1 1.3 1 w1", while Stored(1, 2) has STATUS 0 and
    // null for the other two.
    TDataRecord* Stored(int32_t AMajor, int32_t AMinor, const QString& ACheckedOutBy = QString()) {
        const bool out = !ACheckedOutBy.isEmpty();
        set->Load(ClientDataTests::Table(
                      {"ID", "OUSR", "TITLE", "VER", "VERC", "MAJOR", "MINOR", "STATUS", "WVER", "WVERC"},
                      {TVariantArray{QStringLiteral("d1"), QStringLiteral("bob"), QStringLiteral("Dear"), QStringLiteral("v1"),
                                     QStringLiteral("bob"), AMajor, AMinor, int32_t(out ? 1 : 0),
                                     out ? TVariant(QStringLiteral("w1")) : TVariant::Null(),
                                     out ? TVariant(ACheckedOutBy) : TVariant::Null()}})
                      .get());
        auto* record = set->Last<TDataRecord>();
        // Subscribed after the load, so that what is seen comes from the step under test.
        record->Subscribe(notices.get(), false);
        return record;
    }
    static QString Text(TDataRecord* R, const char* AName) { return V2Str(R->GetValueByName(QLatin1String(AName))); }
    // "VER MAJOR.MINOR STATUS WVER" of the record.
    static QString Versions(TDataRecord* R) {
        // A null field gives empty text, so a record with no working version ends in a blank, as
        // in "v1 1.2 0 ". The expected texts must keep that blank.
        return QStringLiteral("%1 %2.%3 %4 %5")
            .arg(Text(R, "VER"), Text(R, "MAJOR"), Text(R, "MINOR"), Text(R, "STATUS"), Text(R, "WVER"));
    }
    // The journal as one text, with what differs from run to run masked. The given ID is replaced
    // first: as 32 hex digits it would otherwise be turned into <guid> by the last step and could
    // not be told from other IDs.
    QString Calls(const QString& AID = QString()) const {
        QString all = server->Calls.join(u'\n');
        if (!AID.isEmpty()) all.replace(AID, QStringLiteral("<new>"));
        // A time may itself hold blanks, so the match runs on to the next " NAME=" or to the end
        // of the text: "MDAT=2024-05-06 10:00:00 TITLE=x" becomes "MDAT=<t> TITLE=x".
        all.replace(QRegularExpression(QStringLiteral("(MDAT|VERD|WVERD|CDAT)=.*?(?= [A-Za-z]+=|$)")),
                    QStringLiteral("\\1=<t>"));
        // Masks the generated IDs only; short ones made up by the tests, such as d1, v1 and w1,
        // stay readable.
        all.replace(QRegularExpression(QStringLiteral("\\b[0-9a-f]{32}\\b")), QStringLiteral("<guid>"));
        return all;
    }
};

// Turns a refusal into text that can be compared, and lets the test go on to check what the
// refusal left. "(none)" tells a step that threw nothing from one that threw an empty message.
// Exceptions not derived from Exception pass through and fail the test.
QString ErrorText(const std::function<void()>& AStep) {
    try {
        AStep();
    } catch (const Exception& E) {
        return E.Message();
    }
    return QStringLiteral("(none)");
}

TEST_F(DocumentFixture, CheckInAsATable) {
    struct Case {
        const char* Name;
        int32_t Major, Minor;          // stored version
        const char* CheckedOutBy;      // "" for nobody
        const char* User;              // the logged-in user
        // Makes the server refuse a request that reaches it, unlike the cases the client turns
        // down itself, which have an empty Sent.
        bool Refuse;                   // the server refuses the request
        std::function<void(TDataRecord*)> Step;
        // "wrong" and "checked out" are keys that the loop maps to resource texts; other values
        // are compared as the message itself.
        const char* Error;             // nullptr: none
        // Compared as a whole, so an empty text demands that no request was sent.
        const char* Sent;              // the journal
        const char* After;             // Versions() afterwards
        const char* Notices;
    };
    // The inner lambda copies both numbers because it runs after this call has returned. -1, -1
    // asks for the proposed version, the current major with the next minor: 1.3 held by the user
    // goes in as 1.4.
    const auto checkIn = [](int32_t AMajor, int32_t AMinor) {
        return [=](TDataRecord* R) { R->CheckIn(AMajor, AMinor, QStringLiteral("first")); };
    };
    const QString wrong = ClientResources::SWrongVersion;
    // Notices show how far a step came. A check-in below the proposed version and a refused
    // request both stop after "before 2", while a check-out held by another user stops a step
    // before any notice. After a check-in the working version w1 has become VER and WVER is empty;
    // after an undo VER is still v1.
    const Case cases[] = {
        {"-1, -1 from 1.0 commits 1.1", 1, 0, "ann", "ann", false, checkIn(-1, -1), nullptr,
         "DocumentCheckIn tr=- LETTER d1 wver=w1 1.1 comment=first", "w1 1.1 0 ", "before 2,after 2"},
        {"2, 0 commits 2.0", 1, 0, "ann", "ann", false, checkIn(2, 0), nullptr,
         "DocumentCheckIn tr=- LETTER d1 wver=w1 2.0 comment=first", "w1 2.0 0 ", "before 2,after 2"},
        {"1, 0 is below the proposed 1.1", 1, 0, "ann", "ann", false, checkIn(1, 0), "wrong", "", "v1 1.0 1 w1",
         "before 2"},
        {"a refused check-in leaves every version field", 1, 3, "ann", "ann", true, checkIn(-1, -1), "refused",
         "DocumentCheckIn tr=- LETTER d1 wver=w1 1.4 comment=first", "v1 1.3 1 w1", "before 2"},
        {"another user's check-out is not checked in", 1, 0, "bob", "ann", false, checkIn(-1, -1), nullptr, "",
         "v1 1.0 1 w1", ""},
        {"check-out sends the version, a new working version and the (empty) caption", 1, 2, "", "ann", false,
         [](TDataRecord* R) { R->CheckOut(); }, nullptr,
         "DocumentCheckOut tr=- LETTER d1 ver=v1 wver=<guid> label=", "v1 1.2 1 <guid>", "before 1,after 1"},
        {"a refused check-out changes nothing", 1, 2, "", "ann", true, [](TDataRecord* R) { R->CheckOut(); },
         "refused", "DocumentCheckOut tr=- LETTER d1 ver=v1 wver=<guid> label=", "v1 1.2 0 ", "before 1"},
        {"another user's check-out refuses a check-out", 1, 0, "bob", "ann", false,
         [](TDataRecord* R) { R->CheckOut(); }, "checked out", "", "v1 1.0 1 w1", ""},
        {"undo sends the working version, 4 before and 3 after", 1, 2, "ann", "ann", false,
         [](TDataRecord* R) { R->UndoCheckOut(); }, nullptr, "DocumentUndoCheckOut tr=- LETTER d1 wver=w1",
         "v1 1.2 0 ", "before 4,after 3"},
        {"an administrator undoes another user's check-out", 1, 2, "bob", "root", false,
         [](TDataRecord* R) { R->UndoCheckOut(); }, nullptr, "DocumentUndoCheckOut tr=- LETTER d1 wver=w1",
         "v1 1.2 0 ", "before 4,after 3"},
        {"undo at 1.0 checked out by another: nothing, even for an administrator", 1, 0, "bob", "root", false,
         [](TDataRecord* R) { R->UndoCheckOut(); }, nullptr, "", "v1 1.0 1 w1", ""},
        {"pack of a checked-out document names that first", 1, 2, "ann", "root", false,
         [](TDataRecord* R) { R->Pack({}); }, "Cannot Pack a checked-out document", "", "v1 1.2 1 w1", ""},
        {"pack without versions", 1, 2, "", "root", false, [](TDataRecord* R) { R->Pack({}); },
         "Please select version you would like to Pack", "", "v1 1.2 0 ", ""},
        {"pack needs an administrator", 1, 2, "", "ann", false, [](TDataRecord* R) { R->Pack({"v0"}); },
         "Insufficient rights to Pack document", "", "v1 1.2 0 ", ""},
        {"pack sends the versions", 1, 2, "", "root", false, [](TDataRecord* R) { R->Pack({"v0", "v1"}); },
         nullptr, "DocumentPack tr=- LETTER d1 versions=v0,v1", "v1 1.2 0 ", ""},
        {"finalize of a checked-out document", 1, 2, "ann", "ann", false, [](TDataRecord* R) { R->Finalize(); },
         "checked out", "", "v1 1.2 1 w1", ""},
        {"finalize sends the current version", 1, 2, "", "ann", false, [](TDataRecord* R) { R->Finalize(); },
         nullptr, "DocumentFinalize tr=- LETTER d1 versions=v1", "v1 1.2 8 ", ""},
    };
    // Each case gets a new login and a new record, so the outcome of one cannot leak into the
    // next.
    for (const Case& c : cases) {
        LogIn(QLatin1String(c.User), QLatin1String(c.User) == QLatin1String("root"));
        server->Calls.clear();
        // Set on each pass, also to empty, or a refusal would stay in force for the cases after
        // it.
        server->DocumentRefusal = c.Refuse ? QStringLiteral("refused") : QString();
        notices->Seen.clear();
        TDataRecord* record = Stored(c.Major, c.Minor, QLatin1String(c.CheckedOutBy));
        const QString error = ErrorText([&] { c.Step(record); });
        // The "checked out" key accepts either of two resource texts, since a check-out and a
        // finalize word the same refusal differently.
        if (!c.Error)
            EXPECT_EQ(error.toStdString(), "(none)") << c.Name;
        else if (QLatin1String(c.Error) == QLatin1String("wrong"))
            EXPECT_EQ(error, wrong) << c.Name;
        else if (QLatin1String(c.Error) == QLatin1String("checked out"))
            EXPECT_TRUE(error == ClientResources::SAlreadyCheckedOut || error == ClientResources::SCannotFinalizeCheckedOut)
                << c.Name << ": " << error.toStdString();
        else
            EXPECT_EQ(error.toStdString(), c.Error) << c.Name;
        EXPECT_EQ(Calls().toStdString(), c.Sent) << c.Name;
        QString versions = Versions(record);
        // A check-out makes a new working version ID each time, so it is masked here just as
        // Calls() masks it in the request.
        versions.replace(QRegularExpression(QStringLiteral("\\b[0-9a-f]{32}\\b")), QStringLiteral("<guid>"));
        EXPECT_EQ(versions.toStdString(), c.After) << c.Name;
        EXPECT_EQ(notices->Seen.join(u',').toStdString(), c.Notices) << c.Name;
    }
}

TEST_F(DocumentFixture, TheNextMinorIsTheHoldersOnly) {
    TDataRecord* mine = Stored(1, 3, QStringLiteral("ann"));
    // The stored minor is 3; the holder sees 3 + 1, the version a check-in would commit. Bob and a
    // record checked out by nobody see 3 below.
    EXPECT_EQ(mine->VersionMinor(), 4);
    EXPECT_EQ(mine->VersionID(), QStringLiteral("w1")) << "the holder works on the working version";
    // This lets go of the set that mine belongs to, so mine is not touched from here on.
    LogIn(QStringLiteral("bob"), false);
    TDataRecord* theirs = Stored(1, 3, QStringLiteral("ann"));
    EXPECT_EQ(theirs->VersionMinor(), 3);
    EXPECT_EQ(theirs->VersionID(), QStringLiteral("v1"));
    EXPECT_TRUE(theirs->IsCheckedOutNOTByMe());
    EXPECT_FALSE(theirs->CanCheckOut());
    EXPECT_FALSE(theirs->CanCheckIn());
    TDataRecord* nobodys = Stored(1, 3);
    EXPECT_EQ(nobodys->VersionMinor(), 3);
    EXPECT_EQ(nobodys->CheckedOutUserID(), QStringLiteral("00000000000000000000000000000000"));
}

TEST_F(DocumentFixture, TheServersCheckOutAnswerNamesTheWorkingVersionAndFillsUnchangedFields) {
    TDataRecord* record = Stored(1, 2);
    record->Edit();
    // TITLE becomes the one field changed locally, which sets it apart when the server's answer is
    // merged in.
    record->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("Mine"));
    // The answer differs from the record in every field but the ID and MAJOR. It has no STATUS or
    // WVERC, so the values checked for these afterwards were set by the check-out itself.
    server->CheckOutAnswer = ClientDataTests::Table(
        {"ID", "TITLE", "VER", "MAJOR", "MINOR", "WVER"},
        {TVariantArray{QStringLiteral("d1"), QStringLiteral("Theirs"), QStringLiteral("v2"), 1, 5,
                       QStringLiteral("srv")}});
    record->CheckOut();
    EXPECT_EQ(Versions(record).toStdString(), "v2 1.5 1 srv");
    EXPECT_EQ(Text(record, "TITLE"), QStringLiteral("Mine")) << "a field changed here keeps its value";
    EXPECT_EQ(Text(record, "WVERC"), QStringLiteral("ann"));
    EXPECT_TRUE(record->IsCheckedOutByMe());
}

TEST_F(DocumentFixture, FilesChangedOutsideAnEditAreCheckedInByAnEditAndASaveWithTheComment) {
    TDataRecord* record = Stored(1, 0, QStringLiteral("ann"));
    TDocumentFile* file = TouchedFile(record);
    // The record is not being edited but has a changed file, so CheckIn opens an edit and saves
    // it. The request is then a DocumentEdit with checkin=true that carries the file, not a
    // DocumentCheckIn.
    record->CheckIn(-1, -1, QStringLiteral("with the files"));
    const QString calls = Calls();
    EXPECT_FALSE(calls.contains(QStringLiteral("DocumentCheckIn"))) << calls.toStdString();
    EXPECT_TRUE(calls.contains(QStringLiteral(" CMNT=with the files "))) << calls.toStdString();
    EXPECT_TRUE(calls.startsWith(QStringLiteral("DocumentEdit tr=- LETTER d1 "))) << calls.toStdString();
    // The save already carries the version to be committed, 1.1 from 1.0, among the field values.
    EXPECT_TRUE(calls.contains(QStringLiteral(" MAJOR=1 MINOR=1 "))) << calls.toStdString();
    EXPECT_TRUE(calls.endsWith(QStringLiteral(" ver=w1 checkin=true unlock=true"))) << calls.toStdString();
    ASSERT_EQ(server->Transfers.size(), 1u);
    EXPECT_EQ(server->Transfers[0]->Get(0)->fileName, QStringLiteral("a.txt"));
    const TDateTime recorded = file->LastWriteTime();
    EXPECT_FALSE(IsNoDate(recorded)) << "the save stamps the entry with its copy's time";
    EXPECT_EQ(Versions(record).toStdString(), "w1 1.1 0 ");
    EXPECT_EQ(record->Status(), usUnmodified);
    // The local copy carries the recorded time and is read-only.
    int64_t written = 0;
    ASSERT_TRUE(FileLastWriteTime(file->Path(), written));
    // The entry and the copy must agree to the millisecond: a file is told to be changed by its
    // copy's time, as TouchedFile relies on.
    EXPECT_EQ(written, DateTimeToUnixMilliseconds(recorded));
    EXPECT_FALSE(QFileInfo(file->Path()).permissions() & QFile::WriteOwner);
    // A check-out makes it writable again.
    record->CheckOut();
    EXPECT_TRUE(QFileInfo(file->Path()).permissions() & QFile::WriteOwner);
    // The file follows the record to the new working version, which this second check-out
    // generated.
    EXPECT_EQ(file->GetVersionID(), Text(record, "WVER"));
}

TEST_F(DocumentFixture, ARefusedCheckInThroughTheSaveLeavesTheRecordAsItWas) {
    TDataRecord* record = Stored(1, 0, QStringLiteral("ann"));
    TouchedFile(record);
    // This check-in travels as a save, so the test sets Refusal and not the DocumentRefusal used
    // for the plain requests in the table.
    server->Refusal = QStringLiteral("refused");
    EXPECT_EQ(ErrorText([&] { record->CheckIn(-1, -1, QString()); }), QStringLiteral("refused"));
    EXPECT_EQ(Versions(record).toStdString(), "v1 1.0 1 w1");
    // The edit that CheckIn opened by itself must be closed again when the save fails, or the
    // record would be left editing without the user having asked for it.
    EXPECT_FALSE(record->IsEditing());
    EXPECT_TRUE(record->Files()->HasChanges()) << "the files wait for the next check-in";
    EXPECT_EQ(notices->Seen, QStringList{"before 2"});
}

TEST_F(DocumentFixture, ANewDocumentChecksOutOnItsIDSendingNothing) {
    auto* record = static_cast<TDataRecord*>(set->Add());
    const QString id = record->GetIDText();
    record->Subscribe(notices.get(), false);
    // The server does not know this record yet, so there is nothing to ask it: the record's own ID
    // becomes the working version.
    record->CheckOut();
    EXPECT_EQ(Text(record, "WVER"), id);
    EXPECT_TRUE(record->IsCheckedOutByMe());
    EXPECT_EQ(record->VersionMinor(), 0) << "a new document proposes no next minor";
    EXPECT_TRUE(server->Calls.isEmpty()) << Calls().toStdString();
    EXPECT_EQ(notices->Seen, (QStringList{"before 1", "after 1"}));
    record->Save();
    EXPECT_TRUE(Calls(id).startsWith(QStringLiteral("DocumentAdd tr=- LETTER <new> "))) << Calls(id).toStdString();
    // The record is still checked out when it is first saved, so the add says that it is not a
    // check-in.
    EXPECT_TRUE(Calls(id).endsWith(QStringLiteral(" checkin=false"))) << Calls(id).toStdString();
}

TEST_F(DocumentFixture, AnEditingRecordCarriesTheCheckInToItsNextSave) {
    TDataRecord* record = Stored(1, 0, QStringLiteral("ann"));
    record->Edit();
    // During an edit the check-in is only noted on the record. The request goes out with the Save
    // below, as one edit that also checks in and unlocks.
    record->CheckIn(-1, -1, QString());
    EXPECT_TRUE(server->Calls.isEmpty()) << Calls().toStdString();
    EXPECT_TRUE(record->WasCheckedOutByMe());
    record->Save();
    EXPECT_TRUE(Calls().endsWith(QStringLiteral(" ver=w1 checkin=true unlock=true"))) << Calls().toStdString();
}

TEST_F(DocumentFixture, NewAndFinalizedDocumentsRefuseWhatTheyCannotDo) {
    auto* fresh = static_cast<TDataRecord*>(set->Add());
    EXPECT_EQ(ErrorText([&] { fresh->Finalize(); }), ClientResources::SCannotFinalizeNew);
    EXPECT_EQ(ErrorText([&] { fresh->Pack({QStringLiteral("v0")}); }), QStringLiteral("Cannot Pack just created document"));
    TDataRecord* stored = Stored(1, 2);
    // Versions given by the caller are sent as they are; with none given, the table's case shows
    // the current version v1 sent.
    stored->Finalize({QStringLiteral("v0"), QStringLiteral("v1")});
    EXPECT_TRUE(stored->IsFinalized());
    EXPECT_FALSE(stored->CanCheckOut());
    EXPECT_EQ(ErrorText([&] { stored->CheckOut(); }), QStringLiteral("Finalized data can not be changed!"));
    stored->Finalize();
    // Ann is no administrator, yet this neither throws nor sends: a finalized document returns
    // before the check of rights that refuses her in the table's case.
    stored->Pack({QStringLiteral("v0")});
    EXPECT_EQ(Calls().toStdString(), "DocumentFinalize tr=- LETTER d1 versions=v0,v1")
        << "a finalized document is finalized and packed no more";
}

TEST_F(DocumentFixture, ARecordOfAnotherClassIsFinalizedAsARecord) {
    // Changed before the new set is made below, so that the set and its record are built over a
    // class that no longer holds documents.
    letter->SetValueQuietly(session->GetChickenEggDataClass()->fidx_Flags, TVariant(int32_t(0)));
    TRef<TDataClass> plain = letter;
    set = TRef<TDataRecords>(new TDataRecords(session.get(), plain.get()));
    set->Load(ClientDataTests::Table({"ID", "TITLE"}, {TVariantArray{QStringLiteral("r1"), QStringLiteral("x")}}).get());
    auto* record = set->First<TDataRecord>();
    record->Finalize();
    // The second call must add nothing to the journal, which is compared as a whole.
    record->Finalize();
    EXPECT_EQ(Calls().toStdString(), "RecordFinalize tr=- LETTER r1");
    EXPECT_TRUE(record->IsFinalized());
}

TEST_F(DocumentFixture, AStoredDocumentsLocalCopiesAreStampedAndReadOnlyAfterItsAdd) {
    auto* record = static_cast<TDataRecord*>(set->Add());
    record->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("Stamped"));
    const QString source = cache.filePath(QStringLiteral("source.txt"));
    {
        // The inner block closes the file, so its content is written out before Files()->Add is
        // given the path.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The document's file is b.txt although the source is source.txt; the checks below look at the
    // local copy at file->Path().
    TDocumentFile* file = record->Files()->Add(QStringLiteral("b.txt"), source);
    record->Save();
    const TDateTime recorded = file->LastWriteTime();
    int64_t written = 0;
    ASSERT_TRUE(FileLastWriteTime(file->Path(), written));
    EXPECT_EQ(written, DateTimeToUnixMilliseconds(recorded));
    // The document was added without being checked out, so its copy is locked against writing, as
    // it is after a check-in.
    EXPECT_FALSE(QFileInfo(file->Path()).permissions() & QFile::WriteOwner);
}

} // namespace
