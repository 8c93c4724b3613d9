// Exclusive locks, finalization checks and read tracking of data records over a recording session:
// the entries a lock or unlock request names, what a granted or refused answer does to the records,
// and the access status a monitoring class keeps.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientLockSession.h"
#include "Client/tests/ClientRelationsTestSupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.Resources.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.RecordLockInfo.h"

#include <gtest/gtest.h>

using namespace ClientModelTests;
using ClientDataTests::Table;

namespace {

// Drives record locking and read tracking against a session double that journals each request and
// answers as the test decides. Dependency rows link the classes CUSTOMER, ORDERS and ITEMS, and
// Chain loads one record of each, so a request can be followed up to the masters and down to the
// details. The tests compare the journal with the flags on the records, as a request sent and a
// state kept are separate results. The access tests reuse CUSTOMER with monitoring switched on and
// derive the read status from its access and modification dates.
constexpr int32_t HasDetails = 0x8000;
constexpr int32_t Monitored = 0x1000;
// Goes into the STATUS column, where a record with this bit counts as finalized. The canned rows
// start with 0.
constexpr int32_t FinalizedBit = 8;

// The first field is the caption, the text by which messages name a record: "Kay" for a customer,
// "No 1" for an order. The second holds the master's ID and is left out when empty, as for
// CUSTOMER, which has no master here.
QString Fields(const QString& AFirst, const QString& ASecond = {}) {
    QString fields = QStringLiteral("<field0><name>%1</name><type>VarString</type><size>64</size>"
                                    "<captionField>true</captionField></field0>")
                         .arg(AFirst);
    if (!ASecond.isEmpty())
        fields += QStringLiteral("<field1><name>%1</name><type>VarString</type><size>32</size></field1>").arg(ASecond);
    return fields;
}

// A refusal entry as the server hands it back.
struct TRefused {
    QString ID, User, Status;
};

// The lock session that also answers the dependency rows of the fixture's classes.
class TLockDependencySession : public TLockSession {
public:
    QList<TVariantArray> DependantRows;
    // Answers from the rows above, so these must be filled in before a class is first asked for
    // its relations.
    TRef<IData> DataClassDependencysRead(ITransaction*, IDataClass* ADataClass,
                                         TDataClassTypes::DependencyRelation ARelation) override {
        return ClientRelationsTests::DependencyTable(DependantRows, ADataClass, ARelation);
    }
};

// Builds three linked classes on one session, with "ann" as the logged user and two users known to
// the session. The members are declared so that the classes would go before the session and the
// session before the server.
struct LockFixture : ::testing::Test {
    TRef<TLockDependencySession> server{new TLockDependencySession()};
    std::unique_ptr<TSession> session;
    // CUSTOMER has ORDERS as master-dependent details, and ORDERS has ITEMS.
    TRef<TDataClass> customer, orders, items;

    void SetUp() override {
        // The expected messages are formatted from the same resource texts, so each test starts
        // with them reset.
        ClientResources::Reset();
        // The rows carry no type, so the session double counts them as type 1. The user "zed" of a
        // later refusal is absent, which makes him the unknown holder.
        server->Users = {TVariantArray{QStringLiteral("u1"), QStringLiteral("ann"), QStringLiteral("Ann Arbor")},
                         TVariantArray{QStringLiteral("u2"), QStringLiteral("bob"), QStringLiteral("Bob Brown")}};
        // Each row leads from the key of a master to the field that points back at it:
        // ORDERS.CUSTOMER holds the customer's ID, as "k1" in Chain, and ITEMS.ORDERNO that of the
        // order, as "o1".
        server->DependantRows
            << TVariantArray{QStringLiteral("CUSTOMER"), QStringLiteral("ID"),     QStringLiteral("ORDERS"),
                             QStringLiteral("CUSTOMER"), QStringLiteral("Orders"), QStringLiteral("Orders"),
                             int32_t(TDataClassTypes::MasterDetailDependency), int32_t(0)}
            << TVariantArray{QStringLiteral("ORDERS"),  QStringLiteral("ID"),    QStringLiteral("ITEMS"),
                             QStringLiteral("ORDERNO"), QStringLiteral("Items"), QStringLiteral("Items"),
                             int32_t(TDataClassTypes::MasterDetailDependency), int32_t(0)};
        session = std::make_unique<TSession>(server.get());
        // Lock entries are sent in this user's name, hence the "/ann" in the journal.
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
        TDataClass* meta = session->GetChickenEggDataClass();
        customer = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        orders = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        items = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        Describe(customer.get(), "c1", "CUSTOMER", "Customers", HasDetails, Fields(QStringLiteral("NAME")));
        Describe(orders.get(), "c2", "ORDERS", "Orders", HasDetails,
                 Fields(QStringLiteral("NO"), QStringLiteral("CUSTOMER")));
        // Without the HasDetails flag, ITEMS is the last link of the chain.
        Describe(items.get(), "c3", "ITEMS", "Items", 0, Fields(QStringLiteral("TEXT"), QStringLiteral("ORDERNO")));
        // The classes of the session's list, where the dependency rows find them.
        TDataClasses* classes = session->GetDataClasses();
        for (TDataClass* cls : {customer.get(), orders.get(), items.get()})
            classes->Append(cls, false, false, false);
    }
    // Releases the classes, the innermost detail first, before the session they were created on.
    void TearDown() override {
        items = nullptr;
        orders = nullptr;
        customer = nullptr;
        session.reset();
    }
    // Pads the short ID with zeros on the right to 32 characters, so "c1" is followed by thirty
    // zeros. The label is set separately, as the shared helper takes none; messages print it in
    // parentheses after the caption.
    static void Describe(TDataClass* ACls, const char* AID, const char* AName, const char* ALabel, int32_t AFlags,
                         const QString& AFields) {
        const QString name = QLatin1String(AName);
        ClientRelationsTests::RelationFixture::Describe(
            ACls, QString(QLatin1String(AID)).leftJustified(32, u'0'), name, AFlags,
            ClientRelationsTests::Definition(name, name.toLower(), AFields));
        ACls->SetValueQuietly(ACls->DataClass()->fidx_Label, QString::fromLatin1(ALabel));
    }
    // The records are reached through bare pointers, so the caller keeps the returned reference
    // for as long as it uses them.
    TRef<TDataRecords> Loaded(TDataClass* ACls, const QStringList& AFields, const QList<TVariantArray>& ARows) {
        TRef<TDataRecords> set(new TDataRecords(session.get(), ACls));
        set->Load(Table(AFields, ARows).get());
        return set;
    }
    // The first detail set of the record, loaded with the rows (the server's read answers nothing).
    static TDataRecords* Details(TDataRecord* AMaster, const QStringList& AFields, const QList<TVariantArray>& ARows) {
        // Index 0 is enough, since CUSTOMER and ORDERS each have a single dependency row.
        TDataRecords* set = AMaster->GetDetailRelations()->Get(0)->Records();
        set->Load(Table(AFields, ARows).get());
        return set;
    }
    // Customer k1 "Kay" with order o1 "No 1", which has item i1 "Screw".
    struct TChain {
        // The only counted reference in the chain. The order and the item sit in detail sets below
        // the customer, so the pointers are good only while this set is held.
        TRef<TDataRecords> Customers;
        TDataRecord *Customer, *Order, *Item;
    };
    // Loads from the top down, because each detail set is reached through the record of its
    // master.
    TChain Chain() {
        TChain chain;
        chain.Customers = Loaded(customer.get(), {"ID", "NAME", "STATUS"}, {TVariantArray{"k1", "Kay", int32_t(0)}});
        chain.Customer = chain.Customers->First<TDataRecord>();
        chain.Order = Details(chain.Customer, {"ID", "NO", "CUSTOMER", "STATUS"},
                              {TVariantArray{"o1", "No 1", "k1", int32_t(0)}})
                          ->First<TDataRecord>();
        chain.Item = Details(chain.Order, {"ID", "TEXT", "ORDERNO", "STATUS"},
                             {TVariantArray{"i1", "Screw", "o1", int32_t(0)}})
                         ->First<TDataRecord>();
        // Reaching the detail sets may leave reads in the journal; clearing it makes the test's
        // own requests come first.
        server->Calls.clear();
        return chain;
    }
    // Matches RecordsLock and RecordsUnlock. RecordFinalize and RecordMarkAsRead have no "s" after
    // "Record" and drop out.
    QStringList LockCalls() const { return server->Calls.filter(QStringLiteral("Records")); }
    // A refusal answer that hands back the entries given.
    void Refuse(const QList<TRefused>& AEntries) {
        // The entries are copied into the answer, because it runs later, when the caller's list is
        // gone.
        server->LockAnswer = [AEntries](IRecordLockInfos* ALocks) {
            // The refusal travels back in the list of the request itself, so the entries that were
            // sent are replaced by those of the holder.
            ALocks->Clear();
            for (const TRefused& refused : AEntries) {
                IRecordLockInfo* e = ALocks->Add();
                // Only the ID names the refused record, as no class is set on the entry. The
                // records of a chain therefore need IDs that differ.
                e->SetID(refused.ID);
                e->SetUser(refused.User);
                e->SetStatus(refused.Status);
                e->SetLockDate(EncodeDateTime(2026, 3, 4, 10, 20, 30));
            }
            return false;
        };
    }
    // Turns the outcome into text that can be compared: the description of an EBaseError, or "(no
    // error)" when the call returns, so an error that fails to come shows up as a different text.
    // Exceptions of other kinds pass through.
    static QString ErrorOf(const std::function<void()>& ACall, QString* AMethod = nullptr,
                           QString* AClass = nullptr) {
        try {
            ACall();
        } catch (const EBaseError& e) {
            if (AMethod) *AMethod = e.Method();
            if (AClass) *AClass = QString::fromLatin1(e.ClassName());
            return e.Description();
        }
        return QStringLiteral("(no error)");
    }
};

TEST_F(LockFixture, ANewRecordSendsAnEmptyListAndTheAnswerDecidesWithoutMarkingIt) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), customer.get()));
    auto* record = static_cast<TDataRecord*>(set->Add());
    EXPECT_TRUE(record->IsExclusivelyLocked()) << "a record added here is nobody else's";
    // A record already marked as locked is not asked for again, so the mark is taken off to have
    // the call depend on the answer.
    record->SetExclusivelyLocked(false);
    server->Calls.clear();
    EXPECT_TRUE(record->ExclusiveLock(false));
    // Granted, yet not marked: the request named no record, so there is none to set the flag on.
    EXPECT_FALSE(record->IsExclusivelyLocked());
    server->LockAnswer = [](IRecordLockInfos*) { return false; };
    EXPECT_FALSE(record->ExclusiveLock(false)) << "a refusal without entries is no error";
    // Both entries are the bare word without " class/id/user": a new record is left out of the
    // list, but the request is still sent.
    EXPECT_EQ(LockCalls(), (QStringList{QStringLiteral("RecordsLock"), QStringLiteral("RecordsLock")}));
}

TEST_F(LockFixture, ADetailLocksItsChainOfMastersEachUnderItsOwnClassAndUnlocksOnlyItself) {
    TChain chain = Chain();
    // One request names the item, its order and the customer, in this order, and one grant marks
    // all three.
    EXPECT_TRUE(chain.Item->ExclusiveLock(false));
    for (TDataRecord* record : {chain.Item, chain.Order, chain.Customer})
        EXPECT_TRUE(record->IsExclusivelyLocked()) << record->GetIDText().toStdString();
    chain.Item->ExclusiveUnlock();
    EXPECT_FALSE(chain.Item->IsExclusivelyLocked());
    EXPECT_TRUE(chain.Order->IsExclusivelyLocked());
    EXPECT_TRUE(chain.Customer->IsExclusivelyLocked());
    EXPECT_EQ(LockCalls(), (QStringList{QStringLiteral("RecordsLock ITEMS/i1/ann ORDERS/o1/ann CUSTOMER/k1/ann"),
                                        QStringLiteral("RecordsUnlock force=false ITEMS/i1/ann")}));

    // Locked records are not asked for again; the details come along when asked for.
    server->Calls.clear();
    // Order and customer are still locked from the first call, so only i1 goes into the request
    // although the customer was asked.
    EXPECT_TRUE(chain.Customer->ExclusiveLock(true));
    EXPECT_TRUE(chain.Item->IsExclusivelyLocked());
    // Unlocking works downwards through the details and never up to the masters. The item unlocked
    // earlier has none and went alone; the customer takes order and item with it.
    chain.Customer->ExclusiveUnlock();
    EXPECT_EQ(LockCalls(), (QStringList{QStringLiteral("RecordsLock ITEMS/i1/ann"),
                                        QStringLiteral("RecordsUnlock force=false CUSTOMER/k1/ann ORDERS/o1/ann "
                                                       "ITEMS/i1/ann")}));
    for (TDataRecord* record : {chain.Item, chain.Order, chain.Customer})
        EXPECT_FALSE(record->IsExclusivelyLocked()) << record->GetIDText().toStdString();
}

TEST_F(LockFixture, AModifiedRecordStaysOutOfAnUnlockAndKeepsItsLock) {
    TChain chain = Chain();
    // With the details included all three records are locked, so the flags checked below depend on
    // the unlock alone.
    EXPECT_TRUE(chain.Customer->ExclusiveLock(true));
    chain.Order->Edit();
    chain.Order->SetValueByName(QStringLiteral("NO"), QStringLiteral("No 2"));
    ASSERT_TRUE(chain.Order->IsModified());
    server->Calls.clear();
    // The walk skips the modified order but still goes on to its details: k1 and i1 are released
    // while o1 keeps its lock.
    chain.Customer->ExclusiveUnlock();
    EXPECT_EQ(LockCalls(), (QStringList{QStringLiteral("RecordsUnlock force=false CUSTOMER/k1/ann ITEMS/i1/ann")}));
    EXPECT_TRUE(chain.Order->IsExclusivelyLocked());
    EXPECT_FALSE(chain.Item->IsExclusivelyLocked());
}

TEST_F(LockFixture, AFinalizedRecordMasterOrDetailRaisesBeforeAnythingIsSent) {
    struct TCase {
        const char* Name;
        // A pointer to member, so that the case list can name a record before a chain exists; each
        // case then builds a fresh one.
        TDataRecord* TChain::* Finalized;
        std::function<void(TChain&)> Call;
        const char* Caption;
        const char* Label;
    };
    // Locking checks the record and its masters, and the details only when they are asked for;
    // unlocking checks the details too. Caption and label are those of the finalized record, not
    // of the one called: in the second case the order is to be locked and the error names "Kay"
    // (Customers).
    const QList<TCase> cases{
        {"the record itself", &TChain::Item, [](TChain& C) { C.Item->ExclusiveLock(false); }, "Screw", "Items"},
        {"a master, when locking", &TChain::Customer, [](TChain& C) { C.Order->ExclusiveLock(false); }, "Kay",
         "Customers"},
        {"a detail, with details", &TChain::Item, [](TChain& C) { C.Customer->ExclusiveLock(true); }, "Screw",
         "Items"},
        {"a detail, when unlocking", &TChain::Item, [](TChain& C) { C.Order->ExclusiveUnlock(); }, "Screw", "Items"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TChain chain = Chain();
        TDataRecord* finalized = chain.*c.Finalized;
        // Set quietly, so the record is finalized without being modified. A modified record is
        // left out of an unlock, which would change what the last case tests.
        finalized->SetValueQuietly(finalized->IndexOfField(QStringLiteral("STATUS")), TVariant(FinalizedBit));
        QString method, cls;
        const QString text = ErrorOf([&] { c.Call(chain); }, &method, &cls);
        EXPECT_EQ(text, Format(ClientResources::SFinalizedCannotLock, QLatin1String(c.Caption), QLatin1String(c.Label)));
        EXPECT_EQ(method, QStringLiteral("InternalProtect"));
        EXPECT_EQ(cls, QStringLiteral("EClientError"));
        // One finalized record stops the whole request, so not even the entries of the others are
        // sent.
        EXPECT_TRUE(LockCalls().isEmpty());
    }
}

TEST_F(LockFixture, ARefusalNamesTheHolderByItsStatus) {
    const QString date = QStringLiteral("2026-03-04 10:20:30");
    struct TCase {
        const char* Name;
        TRefused Entry;
        QString Expected;
    };
    // With the status "locked" the user decides the text: "ann" is the logged user and so holds it
    // in another session. A holder is printed as "name (label)" if the session knows him and by
    // bare name otherwise, as "zed". Where the entry is k1, the order was asked for but the
    // message names its master, "Kay" (Customers).
    const QList<TCase> cases{
        {"the same user in another session", {"o1", "ann", "locked"},
         Format(ClientResources::SLockedInAnotherSession, QStringLiteral("No 1"), QStringLiteral("Orders"),
                QStringLiteral("ann (Ann Arbor)"), date)},
        {"another user", {"o1", "bob", "locked"},
         Format(ClientResources::SLockedBy, QStringLiteral("No 1"), QStringLiteral("Orders"),
                QStringLiteral("bob (Bob Brown)"), date)},
        {"a user the session does not know", {"k1", "zed", "locked"},
         Format(ClientResources::SLockedBy, QStringLiteral("Kay"), QStringLiteral("Customers"), QStringLiteral("zed"),
                date)},
        {"changed", {"o1", "bob", "modified"},
         Format(ClientResources::SChangedBy, QStringLiteral("No 1"), QStringLiteral("Orders"),
                QStringLiteral("bob (Bob Brown)"))},
        {"checked out", {"k1", "bob", "checked-out"},
         Format(ClientResources::SCheckedOutCannotLock, QStringLiteral("Kay"), QStringLiteral("Customers"),
                QStringLiteral("bob (Bob Brown)"))},
        {"finalized", {"o1", "bob", "finalized"},
         Format(ClientResources::SFinalizedCannotLock, QStringLiteral("No 1"), QStringLiteral("Orders"))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TChain chain = Chain();
        // An entry of no known status comes first and is passed over.
        Refuse({{QStringLiteral("o1"), QStringLiteral("bob"), QStringLiteral("granted")}, c.Entry});
        QString method, cls;
        // The passed-over first entry names o1 with "bob" as well, so taking it instead of the
        // second would give a wrong text in several cases.
        EXPECT_EQ(ErrorOf([&] { chain.Order->ExclusiveLock(false); }, &method, &cls), c.Expected);
        EXPECT_EQ(method, QStringLiteral("ExclusivelyLock"));
        EXPECT_EQ(cls, QStringLiteral("EExclusivelyLockError"));
        EXPECT_FALSE(chain.Order->IsExclusivelyLocked()) << "a refusal leaves the flags";
        EXPECT_FALSE(chain.Customer->IsExclusivelyLocked());
    }
    // The locking text names the holder's date and the way to free the record on its second line.
    EXPECT_TRUE(cases[1].Expected.startsWith(
        QStringLiteral("Record 'No 1' (Orders) is locked by bob (Bob Brown) on 2026-03-04 10:20:30\n")));
    // Second-line hints follow both variants of the locked message, the one for the user's own
    // other session included.
    EXPECT_TRUE(cases[0].Expected.contains(QStringLiteral(" in another session!\n")));
}

TEST_F(LockFixture, ARefusalOfAnotherStatusAnswersFalse) {
    TChain chain = Chain();
    Refuse({{QStringLiteral("o1"), QStringLiteral("bob"), QStringLiteral("granted")}});
    // Only the statuses with a message of their own raise an error. With none of them among the
    // entries the refusal comes back as plain false, as it does for an empty list.
    EXPECT_FALSE(chain.Order->ExclusiveLock(false));
    EXPECT_FALSE(chain.Order->IsExclusivelyLocked());
}

TEST_F(LockFixture, FinalizingTakesTheRightAndSetsTheBit) {
    TChain chain = Chain();
    EXPECT_TRUE(chain.Customer->CanFinalize());
    // Sends the request without a transaction, hence "tr=-" in the journal, and sets the bit on
    // the record here as well. From then on CanFinalize is false, so it depends on the state too.
    chain.Customer->Finalize();
    EXPECT_TRUE(chain.Customer->IsFinalized());
    EXPECT_FALSE(chain.Customer->CanFinalize());
    EXPECT_EQ(server->Calls.filter(QStringLiteral("Finalize")),
              QStringList{QStringLiteral("RecordFinalize tr=- CUSTOMER k1")});
    EXPECT_THROW(chain.Customer->CheckFinalized(), EAccessDenied);
    // A finalized record refuses the edit and the delete.
    EXPECT_THROW(chain.Customer->Edit(), EAccessDenied);
    EXPECT_THROW(chain.Customer->Delete(), EAccessDenied);
    // The refused delete leaves the record in its set.
    EXPECT_EQ(chain.Customers->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// Read tracking

struct AccessFixture : LockFixture {
    // Makes CUSTOMER a monitoring class and loads one contact with the given dates. The period
    // belongs to the shared class definition, so each call sets it anew, with 0 for no limit.
    TRef<TDataRecords> Contacts(const TVariant& AAccessDate, TDateTime AModified, int32_t APeriod = 0) {
        // Replaces the whole flag value, so HasDetails is gone and the customers of these tests
        // stand alone.
        customer->SetValueQuietly(customer->DataClass()->fidx_Flags, TVariant(Monitored));
        // The flags change on a class already described, so its fields are reloaded before rows
        // with MDAT and ACSDAT are loaded.
        customer->ReloadNormalizedFields();
        customer->GetDefinition()->SetAccessMonitoringPeriod(APeriod);
        return Loaded(customer.get(), {"ID", "NAME", "MDAT", "ACSDAT"},
                      {TVariantArray{"k1", "Kay", TVariant::FromDate(AModified), AAccessDate}});
    }
};

// Keeps each change of status as "old>new", so "2>1" is a changed record becoming read.
class TAccessEvents : public TInterfacedObject, public virtual IOnRecordUserAccessChanged {
public:
    QStringList Seen;
    void OnRecordUserAccessChanged(TDataRecord*, uint16_t APrev, uint16_t ANew) override {
        Seen << QStringLiteral("%1>%2").arg(APrev).arg(ANew);
    }
};

TEST_F(AccessFixture, TheStatusFollowsTheAccessAndModificationDates) {
    // Three days back lies outside a monitoring period of 2 days and inside one of 5, which the
    // last two cases rely on.
    const TDateTime modified = NowUTC() - 3;
    struct TCase {
        const char* Name;
        TVariant Accessed;
        int32_t Period;
        int32_t Expected;
    };
    // Without an access date the status is 0. An access at or after the change gives 1, and an
    // earlier one gives 2. A change older than the period counts as read whatever the access date:
    // 3 days against a period of 2 gives 1 even for a null date, while against 5 the dates are
    // compared as usual and give 2.
    const QList<TCase> cases{
        {"never read", TVariant::Null(), 0, 0},
        {"read after the change", TVariant::FromDate(modified + 1), 0, 1},
        {"read at the change", TVariant::FromDate(modified), 0, 1},
        {"read before the change", TVariant::FromDate(modified - 1), 0, 2},
        {"changed before the monitoring period", TVariant::Null(), 2, 1},
        {"changed within the monitoring period", TVariant::FromDate(modified - 1), 5, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRef<TDataRecords> set = Contacts(c.Accessed, modified, c.Period);
        EXPECT_EQ(set->First<TDataRecord>()->AccessStatus(), c.Expected);
    }
    // A class that does not monitor: read, and nothing calculated.
    TRef<TDataRecords> plain = Loaded(items.get(), {"ID", "TEXT"}, {TVariantArray{"i1", "Screw"}});
    EXPECT_EQ(plain->First<TDataRecord>()->AccessStatus(), 1);
    // A new record counts as read.
    TRef<TDataRecords> set = Contacts(TVariant::Null(), modified);
    auto* fresh = static_cast<TDataRecord*>(set->Add());
    fresh->SetValueByName(QStringLiteral("NAME"), QStringLiteral("May"));
    EXPECT_EQ(fresh->AccessStatus(), 1);
}

TEST_F(AccessFixture, MarkingReadSendsNowOnceAndTellsTheRecordsSubscribers) {
    const TDateTime modified = NowUTC() - 3;
    // Last read one day before the change, so the record starts with status 2.
    TRef<TDataRecords> set = Contacts(TVariant::FromDate(modified - 1), modified);
    auto* record = set->First<TDataRecord>();
    TRef<TAccessEvents> events(new TAccessEvents());
    record->Subscribe(events.get(), false);
    server->Calls.clear();
    // Taken before the call, so the stored access date can be checked as not earlier without
    // knowing the exact moment.
    const TDateTime before = NowUTC();
    record->MarkAsRead();
    EXPECT_EQ(record->AccessStatus(), 1);
    EXPECT_GE(record->GetValueByName(QStringLiteral("ACSDAT")).AsDateTime(), before);
    EXPECT_EQ(events->Seen, QStringList{QStringLiteral("2>1")});
    ASSERT_EQ(server->Calls.size(), 1);
    EXPECT_TRUE(server->Calls[0].startsWith(QStringLiteral("RecordMarkAsRead CUSTOMER k1 at=")));
    record->MarkAsRead();
    EXPECT_EQ(server->Calls.size(), 1) << "a record already read sends nothing";

    // Unread: one day before the change, sent and stored; no access event.
    record->MarkAsUnRead();
    // The journal writes dates with six decimals, so the expected date is formatted the same way.
    EXPECT_EQ(server->Calls.last(), QStringLiteral("RecordMarkAsRead CUSTOMER k1 at=%1").arg(modified - 1, 0, 'f', 6));
    EXPECT_DOUBLE_EQ(record->GetValueByName(QStringLiteral("ACSDAT")).AsDateTime(), modified - 1);
    EXPECT_EQ(record->AccessStatus(), 2);
    EXPECT_EQ(events->Seen.size(), 1);
    record->MarkAsUnRead();
    EXPECT_EQ(server->Calls.size(), 2) << "only a read record is marked unread";
}

TEST_F(AccessFixture, NothingIsSentForANewAReadOnlyOrAnUnmonitoredRecord) {
    TRef<TDataRecords> set = Contacts(TVariant::Null(), NowUTC() - 3);
    // With no access date this record has status 0, so read-only is the only thing that keeps the
    // request back.
    auto* stored = set->First<TDataRecord>();
    stored->SetReadOnly(true);
    stored->MarkAsRead();
    // A new record already counts as read, and the server has no row of it yet.
    static_cast<TDataRecord*>(set->Add())->MarkAsRead();
    TRef<TDataRecords> plain = Loaded(items.get(), {"ID", "TEXT"}, {TVariantArray{"i1", "Screw"}});
    plain->First<TDataRecord>()->MarkAsRead();
    plain->First<TDataRecord>()->MarkAsUnRead();
    // This also covers MarkAsUnRead, which sends its date through the same RecordMarkAsRead
    // request.
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("MarkAsRead")).isEmpty());
}

} // namespace
