// The session's record, remark, lock, SQL and app requests against the real server program on its
// model with classes: what one session writes another reads, a lock held by one user is refused to
// another, and the server's refusals arrive as it words them.
#include "Client/tests/ClientE2ESupport.h"
#include "Client/session/Session.Socket.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.RecordLockInfo.h"

using namespace e2e;
using namespace ClientTests;

namespace {

class ClientRequestsE2ETest : public TClientE2ETest {};

} // namespace

// The steps depend on their order: R1 and R2 are added first, R2 is deleted near the end and R1 is
// kept for the closing finalize. Every read goes through the second session, so a value held only
// on the writer's side would not pass.
TEST_F(ClientRequestsE2ETest, WhatOneSessionWritesAnotherReadsInEveryFormAndRemarksComeAndGo) {
    const TRef<TClientSession> writer = Root();
    const TRef<TClientSession> reader = Root();
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    // The apostrophe would end a quoted SQL literal early if the name were pasted into a statement
    // as it stands; the read of R1 below expects it back whole.
    writer->RecordAdd(nullptr, contact.get(), QStringLiteral("R1"), Fields(QStringLiteral("O'Neil")).get(), nullptr);
    writer->RecordAdd(nullptr, contact.get(), QStringLiteral("R2"), Fields(QStringLiteral("Anna")).get(), nullptr);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The comparison covers order too, so R1 must come before R2.
    EXPECT_EQ(IDs(*reader, contact.get()), (QStringList{QStringLiteral("R1"), QStringLiteral("R2")}));

    const TRef<IData> one = reader->RecordRead(nullptr, contact.get(), false, QStringLiteral("R1"));
    ASSERT_EQ(one->GetRecordsCount(), 1);
    EXPECT_EQ(V2Str(one->GetValueByName(0, QStringLiteral("NAME"))).trimmed(), QStringLiteral("O'Neil"));

    writer->RecordEdit(nullptr, contact.get(), QStringLiteral("R1"), Fields(QStringLiteral("Bert")).get(), true,
                       nullptr);
    // Reads the record again, because the earlier answer was fetched before the edit.
    EXPECT_EQ(V2Str(reader->RecordRead(nullptr, contact.get(), false, QStringLiteral("R1"))
                        ->GetValueByName(0, QStringLiteral("NAME")))
                  .trimmed(),
              QStringLiteral("Bert"));

    // The test compares no result of this call and the two after it: they pass by not raising,
    // since an exception that leaves the test body fails it.
    writer->RecordReplace(nullptr, contact.get(), QStringLiteral("R2"), QStringLiteral("R1"), false);
    writer->RecordMarkAsRead(nullptr, contact.get(), QStringLiteral("R1"), 45000.0);
    writer->RecordMarkAsRead(nullptr, contact.get(), QStringLiteral("R1"), 0.0);

    // The delete below finds the remark by this same number, so the two must agree; 45000.5 is
    // exact as a double.
    writer->RemarkAdd(nullptr, contact.get(), QStringLiteral("R1"), 45000.5, QStringLiteral("call back"));
    const TRef<IData> remarks = reader->RemarksRead(nullptr, contact.get(), nullptr, QStringLiteral("R1"));
    // Without this check, an add that stored nothing would also satisfy the zero expected after
    // the delete.
    ASSERT_EQ(remarks->GetRecordsCount(), 1);
    writer->RemarkDelete(nullptr, contact.get(), QStringLiteral("R1"), 45000.5);
    EXPECT_EQ(reader->RemarksRead(nullptr, contact.get(), nullptr, QStringLiteral("R1"))->GetRecordsCount(), 0);

    writer->RecordDelete(nullptr, contact.get(), QStringLiteral("R2"), false, nullptr);
    EXPECT_EQ(IDs(*reader, contact.get()), QStringList{QStringLiteral("R1")});
    writer->RecordFinalize(nullptr, contact.get(), QStringLiteral("R1"));
}

// Root's lock on C1 stays in place until the unlock near the end. Two refusals are told apart: a
// user without the right gets an exception, while one who has the right but comes second gets
// false and a list that names the holder.
TEST_F(ClientRequestsE2ETest, ALockHeldByOneUserIsRefusedToAnotherWhoHearsWhoHoldsIt) {
    const TRef<TClientSession> root = Root();
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    root->RecordAdd(nullptr, contact.get(), QStringLiteral("C1"), Fields(QStringLiteral("Anna")).get(), nullptr);
    // Builds a new list with the single entry C1 for each call. The conflict is read out of the
    // list that was passed in, so a shared one could carry one call's answer into the next.
    const auto list = [](const QString& ACls = SContactID) {
        TRef<IRecordLockInfos> locks(MakeRef<TRecordLockInfos>().get());
        IRecordLockInfo* entry = locks->Add();
        entry->SetCls(ACls);
        entry->SetID(QStringLiteral("C1"));
        return locks;
    };
    TRef<IRecordLockInfos> held = list();
    EXPECT_TRUE(root->RecordsLock(held));

    // Without the right to change the class no lock is taken, whether the entry names the class by
    // its id or by its name, and a class that does not exist is no way round the check.
    {
        // This login comes before the grant. The later checks use a new one, so they do not depend
        // on a running session noticing a changed right.
        const TRef<TClientSession> early = LoggedIn(SClerk, SClerkPassword);
        for (const QString& cls : {SContactID, QStringLiteral("CONTACT")}) {
            SCOPED_TRACE(cls.toStdString());
            TRef<IRecordLockInfos> refused = list(cls);
            // Root already holds C1 here, but a mere conflict returns false and would give "(no
            // error)". An error text therefore shows that the refusal has another reason than the
            // lock.
            EXPECT_NE(ErrorText([&] { early->RecordsLock(refused); }), QStringLiteral("(no error)"));
        }
        TRef<IRecordLockInfos> unknown = list(QStringLiteral("NO_SUCH_CLASS"));
        EXPECT_EQ(ErrorText([&] { early->RecordsLock(unknown); }),
                  QStringLiteral("Data class NO_SUCH_CLASS does not exist!"));
    }

    const THttpAnswer granted = Http(RootCredentials())
                                    ->Post("/right/grant", Form({{"CLASS", QStringLiteral("CONTACT")},
                                                                 {"ID", SClassObjectID},
                                                                 {"GRANTEE", SClerkID},
                                                                 {"ACL", SClerk + QStringLiteral(":Full")}}));
    ASSERT_EQ(granted.Status, 200) << granted.Body.toStdString();
    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    TRef<IRecordLockInfos> asked = list();
    EXPECT_FALSE(clerk->RecordsLock(asked));
    IRecordLockInfo* conflict = asked->Get(QStringLiteral("C1"));
    // Stops the test when the list has no entry for C1, since the next line reads the holder
    // through this pointer.
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->GetUser(), QStringLiteral("root"));

    TRef<IRecordLockInfos> released = list();
    EXPECT_TRUE(root->RecordsUnlock(false, released));
    TRef<IRecordLockInfos> again = list();
    EXPECT_TRUE(clerk->RecordsLock(again));
}

TEST_F(ClientRequestsE2ETest, SQLGivesItsTableAndTheServersRefusalsArriveUnchanged) {
    const TRef<TClientSession> root = Root();
    const TRef<TNamedStorage> system = MakeRef<TNamedStorage>(QStringLiteral("SYSTEM"));
    const TRef<IData> table = root->ExecuteSQL(
        nullptr, {system}, QStringLiteral("select NAME from SYS$META where NAME = 'encryption-key'"), nullptr);
    EXPECT_EQ(table->GetRecordsCount(), 1);

    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    const QString refused = ErrorText([&] { clerk->ExecuteSQL(nullptr, {system}, QStringLiteral("select 1"), nullptr); });
    EXPECT_NE(refused, QStringLiteral("(no error)"));
    // Any error text passes the line above; this one rules out a refusal worded by the client
    // itself.
    EXPECT_FALSE(refused.contains(QStringLiteral("not available in this client")));

    EXPECT_EQ(ErrorText([&] {
                  root->AppRun(QStringLiteral("A1"), QStringLiteral("app"), QString(), QString(), true, nullptr,
                               nullptr);
              }),
              QStringLiteral("Cannot run app A1 because it does not exist."));
}

// The rollback round has to come first: it leaves nothing behind, so the commit round can add T1
// and T2 again and still find the reader's list empty before its commit. In the other order the
// second round would start with both records present.
TEST_F(ClientRequestsE2ETest, AddsInATransactionAreSeenByOthersOnlyAfterTheCommit) {
    const TRef<TClientSession> writer = Root();
    const TRef<TClientSession> reader = Root();
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        const TRef<ITransaction> transaction = writer->AcquireTransaction();
        transaction->Start();
        for (const QString& id : {QStringLiteral("T1"), QStringLiteral("T2")})
            writer->RecordAdd(transaction.get(), contact.get(), id, Fields(id).get(), nullptr);
        EXPECT_EQ(IDs(*reader, contact.get()), QStringList{});
        commit ? transaction->Commit() : transaction->Rollback();
        EXPECT_EQ(IDs(*reader, contact.get()),
                  commit ? (QStringList{QStringLiteral("T1"), QStringLiteral("T2")}) : QStringList{});
    }

    // A nested rollback: the outermost commit rolls back, raises, and nothing was written.
    const TRef<ITransaction> transaction = writer->AcquireTransaction();
    transaction->Start();
    // Two starts need two ends: the Rollback below answers this inner one and the Commit answers
    // the outer one.
    transaction->Start();
    writer->RecordAdd(transaction.get(), contact.get(), QStringLiteral("T3"), Fields(QStringLiteral("x")).get(),
                      nullptr);
    transaction->Rollback();
    EXPECT_EQ(ErrorText([&] { transaction->Commit(); }),
              QStringLiteral("The transaction was rolled back by a nested Rollback"));
    // T1 and T2 remain from the commit round, so this unchanged list means that T3 is absent.
    EXPECT_EQ(IDs(*reader, contact.get()), (QStringList{QStringLiteral("T1"), QStringLiteral("T2")}));
}
