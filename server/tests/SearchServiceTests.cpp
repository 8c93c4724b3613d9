// The saved-search service on a copy of the set-up's system database: a search is a record of
// SYS$SEARCH (below SYS$DATA) with its definition in SYS$BINARIES (kind 10); the creator who is not
// the root administrator gets full rights; calls by identifier take only saved searches.
#include "server/tests/RecordsTestSupport.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Stream.h"
#include "server/services/Server.SearchService.h"

namespace {

// The two IDs differ in their last character alone. Tests that need two creators give the first to
// the root administrator and the second to alice, and Add also uses the ID as the search's NAME.
const QString SSearch1 = QStringLiteral("5EA0000000000000000000000000000A");
const QString SSearch2 = QStringLiteral("5EA0000000000000000000000000000B");

// A test writes through the service and then looks at the result from two sides: Definition reads
// it back through the service, while Binaries and Column read the tables by SQL. Each call to
// Service makes a new session and service, so what one call leaves for the next is in the database
// and the class list, not in a service object.
class SearchServiceTest : public TRecordsTest {
protected:
    TRecordClass* Searches = nullptr;

    void SetUp() override {
        TRecordsTest::SetUp();
        // SYS$DATA comes first because its class object is passed as the parent of SYS$SEARCH.
        // SYS$SEARCH has to stay the last class added: the test without the search class takes the
        // last entry off the list.
        TRecordClass* data =
            AddRecordClass(QStringLiteral("00000000000000000000000000000002"), QStringLiteral("SYS$DATA"));
        Searches = AddRecordClass(QString::fromUtf16(SSearchClassID), QStringLiteral("SYS$SEARCH"), data);
        // The set-up made the class's table; the test's class list names its field.
        Searches->AddField(QStringLiteral("NAME"), dtVarString, 128);
        // The ID must equal the one Service builds, "U_" plus the user name, here "U_alice". With
        // another ID alice's session would name a grantee that the database does not hold.
        AddGrantee(QStringLiteral("U_alice"), QStringLiteral("alice"));
    }

    // The built-in administrator is the set-up's grantee; alice is added by the fixture.
    TRef<TSearchService> Service(const QString& AUser = QString::fromLatin1(RootUserName)) {
        TRef<TTestSession> session = SessionOf(AUser, {}, false);
        TServerSession::TGranteeFacts facts;
        facts.Name = AUser;
        // The root administrator has a fixed ID of 31 zeros and a 1; another user's ID follows
        // from the name, so "alice" gives "U_alice". A test that passes a new user name needs a
        // matching AddGrantee first.
        facts.ID = AUser == QLatin1String(RootUserName) ? QStringLiteral("00000000000000000000000000000001")
                                                        : QStringLiteral("U_") + AUser;
        session->SetGrantee(facts);
        return MakeRef<TSearchService>(Server.get(), session.get());
    }
    // The caller must keep the returned reference while the raw pointer from get() is in use. In a
    // call such as Named(AID).get() the temporary lives to the end of the full expression, so it
    // outlasts the service call.
    static TRef<TParameters> Named(const QString& AName) {
        TRef<TParameters> list = MakeRef<TParameters>();
        list->Add(QStringLiteral("NAME"), AName);
        return list;
    }
    void Add(const QString& AID, const QString& ADefinition,
             const QString& AUser = QString::fromLatin1(RootUserName)) {
        TStringStream queries(ADefinition);
        Service(AUser)->SearchAdd(AID, Named(AID).get(), &queries);
    }
    QString Definition(const QString& AID) {
        // The stream starts with text on purpose: a call that finds no definition and leaves the
        // stream alone would return "left over" instead of an empty string.
        TStringStream queries(QStringLiteral("left over"));
        Service()->SearchGetDefinition(AID, &queries);
        return queries.DataString();
    }
    QString Binaries(const QString& AID) {
        // A row comes out as kind, colon, content, and Column joins the rows with commas, so kinds
        // 1 and 10 give "1:layout,10:[second]". The order by keeps that text stable; no rows give
        // an empty string.
        return Column(
            QStringLiteral("select TYP || ':' || BIN from SYS$BINARIES where ID = '%1' order by TYP")
                .arg(AID));
    }
};

} // namespace

TEST_F(SearchServiceTest, AnAddWritesRecordAndDefinitionAndGrantsOnlyOtherUsers) {
    Add(SSearch1, QStringLiteral("[root query]"));
    Add(SSearch2, QStringLiteral("[alice query]"), QStringLiteral("alice"));
    EXPECT_EQ(Binaries(SSearch1), QStringLiteral("10:[root query]"));
    // An empty column means that root's own search got no access list at all, whereas alice's
    // search below has one entry with her name.
    EXPECT_EQ(Column(QStringLiteral("select ID from SYS$ACL where ID = '%1'").arg(SSearch1)), QString());
    EXPECT_EQ(Column(QStringLiteral("select ACL from SYS$ACL where ID = '%1'").arg(SSearch2)),
              QStringLiteral("alice:Full"));
    EXPECT_EQ(Column(QStringLiteral("select CLS from SYS$DATA where ID = '%1'").arg(SSearch2)),
              QStringLiteral("SYS$SEARCH"));
    // The argument names neither creator, and still both searches are counted.
    const TRef<IData> listed = Service()->SearchesRead(QStringLiteral("anyone"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->GetRecordsCount(), 2);
    // Definition runs as the root administrator, so this reads a search that another user created.
    EXPECT_EQ(Definition(SSearch2), QStringLiteral("[alice query]"));
}

TEST_F(SearchServiceTest, WithoutADefinitionRowTheStreamComesBackEmpty) {
    Add(SSearch1, QStringLiteral("[query]"));
    // The search's record stays, so the ID still counts as a saved search and the read gets as far
    // as the absent definition.
    Run(QStringLiteral("delete from SYS$BINARIES where ID = '%1'").arg(SSearch1));
    EXPECT_EQ(Definition(SSearch1), QString());
}

TEST_F(SearchServiceTest, SetDefinitionReplacesOnlyItsRowAndEditWritesOnlyWhereOneExists) {
    Add(SSearch1, QStringLiteral("[first]"));
    // A row of another kind under the same ID shows whether a write picks its row by ID and TYP
    // together; a write by ID alone would overwrite 'layout' as well.
    Run(QStringLiteral("insert into SYS$BINARIES (ID, TYP, BIN) values ('%1', 1, 'layout')").arg(SSearch1));
    TStringStream second(QStringLiteral("[second]"));
    Service()->SearchSetDefinition(SSearch1, &second);
    EXPECT_EQ(Binaries(SSearch1), QStringLiteral("1:layout,10:[second]"));

    // With the kind 10 row gone but the record kept, the two writing calls differ: SearchEdit
    // renames the search and adds no definition row, while SearchSetDefinition below creates it.
    Run(QStringLiteral("delete from SYS$BINARIES where ID = '%1' and TYP = 10").arg(SSearch1));
    TStringStream third(QStringLiteral("[third]"));
    Service()->SearchEdit(SSearch1, Named(QStringLiteral("renamed")).get(), &third);
    EXPECT_EQ(Binaries(SSearch1), QStringLiteral("1:layout"));
    EXPECT_EQ(Column(QStringLiteral("select NAME from SYS$SEARCH where ID = '%1'").arg(SSearch1)),
              QStringLiteral("renamed"));
    // The same stream has already been handed to SearchEdit, and its whole text is still expected
    // in the new row.
    Service()->SearchSetDefinition(SSearch1, &third);
    EXPECT_EQ(Definition(SSearch1), QStringLiteral("[third]"));
}

TEST_F(SearchServiceTest, CallsByIdentifierTakeOnlySavedSearches) {
    // A data class's record with its definition row: no search call may reach it.
    const QString classID = QStringLiteral("0000000000000000000000000000C001");
    Run(QStringLiteral("insert into SYS$DATA (ID, CLS) values ('%1', 'SYS$CLASS')").arg(classID));
    Run(QStringLiteral("insert into SYS$BINARIES (ID, TYP, BIN) values ('%1', 0, 'class definition')")
            .arg(classID));
    // The set and get calls share this stream, and the lambdas hold it and classID by reference,
    // so both must outlive the loop.
    TStringStream queries(QStringLiteral("[hijack]"));
    const struct {
        const char* Call;
        std::function<void()> Run;
    } calls[] = {
        {"set", [&] { Service()->SearchSetDefinition(classID, &queries); }},
        {"get", [&] { Service()->SearchGetDefinition(classID, &queries); }},
        {"delete", [&] { Service()->SearchDelete(classID); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.Call);
        EXPECT_EQ(RaisedMessage<EServerError>(call.Run), classID + QStringLiteral(" is not a saved search"));
    }
    // The refused calls must leave no trace: the definition row keeps its text after "set", and
    // the record in SYS$DATA is still there after "delete".
    EXPECT_EQ(Binaries(classID), QStringLiteral("0:class definition"));
    EXPECT_EQ(Column(QStringLiteral("select CLS from SYS$DATA where ID = '%1'").arg(classID)),
              QStringLiteral("SYS$CLASS"));
    // A real search goes with its definition.
    Add(SSearch1, QStringLiteral("[query]"));
    Service()->SearchDelete(SSearch1);
    EXPECT_EQ(Binaries(SSearch1), QString());
}

TEST_F(SearchServiceTest, WithoutTheSearchClassACallFailsAndWritesNothing) {
    // This drops SYS$SEARCH, the class SetUp added last, from the list; its table remains in the
    // database.
    RecordClasses->List.pop_back();
    TStringStream queries(QStringLiteral("[query]"));
    EXPECT_THROW(Service()->SearchAdd(SSearch1, Named(SSearch1).get(), &queries), EServerError);
    // Both tables are checked because an add writes to both; a failure between the two writes
    // would show up as a row in one of them.
    EXPECT_EQ(Binaries(SSearch1), QString());
    EXPECT_EQ(Column(QStringLiteral("select ID from SYS$DATA where ID = '%1'").arg(SSearch1)), QString());
}
