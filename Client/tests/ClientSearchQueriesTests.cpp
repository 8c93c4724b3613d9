// The query tree of saved searches and the saved searches themselves over a recording session
// whose class list holds CONTACT and SYS$SEARCH: names, types and the default condition of new
// queries, the JSON round trip of a tree, the required-condition check before anything is read,
// and the add, edit, delete and definition requests of a saved search with its FLAGS.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientTestIconClass.h"
#include "Client/tests/ClientTestText.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Searches.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

using namespace ClientModelTests;

namespace {

const QString SContactDefinition =
    QStringLiteral("<object version=\"4.0\" "
                   "className=\"TClassDefinition\"><name>CONTACT</name><jsName>Contact</jsName><fields>"
                   "<field0><name>NAME</name><label>Name</label><type>VarString</type><size>64</size>"
                   "<visibility>search,result</visibility></field0>"
                   "<field1><name>CODE</name><label>Code</label><type>FixString</type><size>8</size>"
                   "<visibility>search</visibility></field1>"
                   "<field2><name>AGE</name><label>Age</label><type>Int</type><visibility>search,result</"
                   "visibility></field2>"
                   "<field3><name>NOTE</name><label>Note</label><type>VarString</type><size>64</size>"
                   "<visibility>result</visibility></field3>"
                   "</fields></object>");
const QString SCityDefinition = QStringLiteral(
    "<object version=\"4.0\" className=\"TClassDefinition\"><name>CITY</name><jsName>City</jsName><fields>"
    "<field0><name>TITLE</name><label>Title</label><type>VarString</type><size>64</size>"
    "<visibility>search,result</visibility></field0></fields></object>");

const QString SContactID = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0");
const QString SCityID = QStringLiteral("c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1");
const QString SSearchClassID = QStringLiteral("00000000000000000000000000000019");

QString ProgramFile(const QString& AName) {
    QFile file(Environment().fAppDir + AName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AName.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The recording session with the search requests: each definition sent is kept under its ID and
// handed back by the definition read.
class TSearchSession : public TRecordingSession {
public:
    std::map<QString, QByteArray> Definitions;

    void SearchAdd(const QString& AID, IParameters* AAttributes, TStream* AQueries) override {
        Keep(QStringLiteral("SearchAdd"), AID, AAttributes, AQueries);
    }
    void SearchEdit(const QString& AID, IParameters* AAttributes, TStream* AQueries) override {
        Keep(QStringLiteral("SearchEdit"), AID, AAttributes, AQueries);
    }
    void SearchDelete(const QString& AID) override { Calls << QStringLiteral("SearchDelete %1").arg(AID); }
    void SearchGetDefinition(const QString& AID, TStream* AQueries) override {
        Calls << QStringLiteral("SearchGetDefinition %1").arg(AID);
        const QByteArray& text = Definitions[AID];
        if (!text.isEmpty()) AQueries->Write(text.constData(), text.size());
    }

private:
    void Keep(const QString& AOperation, const QString& AID, IParameters* AAttributes, TStream* AQueries) {
        QByteArray text(qsizetype(AQueries->Size()), '\0');
        AQueries->SetPosition(0);
        AQueries->Read(text.data(), text.size());
        Definitions[AID] = text;
        Calls << QStringLiteral("%1 %2 %3").arg(AOperation, AID, Parameters(AAttributes));
    }
};

struct QueriesFixture : ::testing::Test {
    QTemporaryDir home;
    TRef<TSearchSession> server{new TSearchSession()};
    std::unique_ptr<TSession> session;
    TDataClass* contact = nullptr;
    TDataClass* city = nullptr;

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        server->Info->Add(QStringLiteral("EncryptionKey"),
                          QString::fromLatin1(QByteArray(32, '\x21').toBase64()), QString());
        session = std::make_unique<TSession>(server.get());
        // The rights checks are not what these tests are about: the user holds every right.
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
        session->fClassRootDir = home.path() + QStringLiteral("/Classes/");
        session->fCacheRootDir = home.path() + QStringLiteral("/Cache/");
        const TDateTime mdat = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);
        server->RecordsAnswers.push_back(TDataArray{
            TRef<IData>(ClientDataTests::Table(
                            {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("JSNAME"),
                             QStringLiteral("LABEL"), QStringLiteral("FLAGS"), QStringLiteral("MDAT")},
                            {TVariantArray{SContactID, QStringLiteral("CONTACT"), QStringLiteral("Contact"),
                                           QStringLiteral("Contacts"), 0, mdat},
                             TVariantArray{SCityID, QStringLiteral("CITY"), QStringLiteral("City"),
                                           QStringLiteral("Cities"), 0, mdat},
                             TVariantArray{SSearchClassID, QStringLiteral("SYS$SEARCH"), QString(),
                                           QStringLiteral("Search"), 0, mdat}})
                            .get())});
        TRef<IClassMetadatas> metas(new TClassMetadatas());
        for (const auto& [id, definition] :
             {std::pair{SContactID, SContactDefinition}, std::pair{SCityID, SCityDefinition},
              std::pair{SSearchClassID, ProgramFile(QStringLiteral("$search.def"))}}) {
            TClassMetadata* meta = metas->Add();
            meta->_id = id;
            meta->_definition = definition;
        }
        server->MetadataAnswers.push_back(metas);
        contact = session->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
        city = session->GetDataClasses()->ClassByName(QStringLiteral("CITY"));
        ASSERT_NE(contact, nullptr);
        server->Calls.clear();
    }
    void TearDown() override { session.reset(); }

    std::unique_ptr<TSearchQueries> NewList() {
        return std::make_unique<TSearchQueries>(session.get(), nullptr);
    }
    static QString Json(TSearchQueries* AList) {
        TStringStream stream;
        AList->SaveToStream(stream);
        return stream.DataString();
    }
};

// ---------------------------------------------------------------------------------------------
// Search queries

TEST_F(QueriesFixture, ANewQueryIsNamedByItsPositionAndThenAfterItsClassWithADefaultCondition) {
    auto list = NewList();
    TSearchQuery* blank = static_cast<TSearchQuery*>(list->TYRCollection::Add());
    EXPECT_EQ(blank->GetName(), QStringLiteral("Query0"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(blank->GetID()).hasMatch())
        << blank->GetID().toStdString();
    EXPECT_EQ(blank->GetLimit(), 0);
    EXPECT_EQ(blank->GetType(), qtNormal);
    EXPECT_TRUE(blank->GetReadOnly());

    TSearchQuery* query = list->Add(QStringLiteral("CONTACT"));
    EXPECT_EQ(query->GetName(), QStringLiteral("CONTACT"));
    EXPECT_EQ(query->GetLabel(), QStringLiteral("Contacts"));
    EXPECT_EQ(query->GetLimit(), 5000) << "setting the class clears the query";
    EXPECT_TRUE(list->IsModified());
    struct Item {
        const char* field;
        const char* label;
        TConditionOperator op;
    };
    const Item expected[] = {
        {"NAME", "Name", coContaining}, {"CODE", "Code", coContaining}, {"AGE", "Age", coEqual}};
    ICondition* condition = query->GetQueryCondition();
    ASSERT_EQ(condition->Count(), 3) << "one item per searchable field that is not a system field";
    for (int32_t i = 0; i < 3; ++i) {
        TRef<IConditionItem> item = condition->Get(i);
        EXPECT_EQ(item->GetFieldName(), QLatin1String(expected[i].field));
        EXPECT_EQ(item->GetLabel(), QLatin1String(expected[i].label));
        EXPECT_EQ(item->GetOperator(), expected[i].op) << expected[i].field;
        EXPECT_EQ(item->GetBind(), i == 0 ? QString() : QStringLiteral("and"));
        ASSERT_EQ(item->GetParams()->Count(), 1);
        EXPECT_EQ(item->GetParams()->Get(0)->GetName(), QLatin1String(expected[i].field));
        EXPECT_TRUE(item->GetParams()->Get(0)->GetValue().IsNull());
    }
    EXPECT_EQ(query->GetQueryFields()->Count(), 4) << "the fields shown in results or searches";

    condition->Get(0)->GetParams()->Get(0)->SetValue(QStringLiteral("Ann"));
    query->SetDataClass(contact);
    EXPECT_EQ(V2Str(query->GetQueryCondition()->Get(0)->Value()), QStringLiteral("Ann"))
        << "the same class keeps it";
    query->SetDataClass(city);
    ASSERT_EQ(query->GetQueryCondition()->Count(), 1);
    EXPECT_EQ(query->GetQueryCondition()->Get(0)->GetFieldName(), QStringLiteral("TITLE"));
    query->Clear();
    EXPECT_EQ(query->GetLimit(), 5000);
    EXPECT_EQ(query->GetQueryCondition()->Count(), 0);
}

TEST_F(QueriesFixture, ASubQueryIsOfItsOwnTypeAndCannotRunAlone) {
    auto list = NewList();
    TSearchQuery* root = list->Add(contact);
    TSearchQuery* sub = root->GetSubQueries()->Add(city);
    EXPECT_EQ(sub->GetType(), qtSubqry);
    EXPECT_EQ(sub->GetParentQuery(), root);
    EXPECT_EQ(sub->GetDisplayPath(), QStringLiteral("Contacts/Cities"));
    EXPECT_EQ(Raised([&] { sub->GetRecords(); }),
              QStringLiteral(
                  "TSearchQuery.Records on sub or detail queries are initialized only after calling Execute "
                  "method!!!"));
    EXPECT_EQ(Raised([&] { sub->Execute(); }),
              QStringLiteral("TSearchQuery.Execute must NOT be called on sub or detail queries!!!"));
    EXPECT_EQ(root->GetRecords(), nullptr);
    EXPECT_EQ(Raised([&] { list->Add(static_cast<IDataClass*>(nullptr)); }),
              QStringLiteral("Data class is not set to a query in (Queries.Add...)!"));
    EXPECT_EQ(Raised([&] { list->Add(QStringLiteral("NOSUCH")); }),
              QStringLiteral("Data class is not set to a query in (Queries.Add...)!"));
}

TEST_F(QueriesFixture, FindsMatchNamesWithoutCaseAndClassNamesWithIt) {
    auto list = NewList();
    TSearchQuery* query = list->Add(contact);
    EXPECT_EQ(list->GetByName(QStringLiteral("contact")), query);
    EXPECT_EQ(list->GetByID(query->GetID().toUpper()), query);
    EXPECT_EQ(list->GetByDataClassName(QStringLiteral("CONTACT")), query);
    EXPECT_EQ(list->GetByDataClassName(QStringLiteral("contact")), nullptr);
    EXPECT_EQ(list->GetByDataClassName(static_cast<IDataClass*>(contact)), query);
}

TEST_F(QueriesFixture, ATreeComesBackFromItsJsonUnchangedAndUnmodified) {
    auto list = NewList();
    TSearchQuery* root = list->Add(contact);
    root->SetOffset(10);
    root->SetDistinct(true);
    root->SetHavingCondition(QStringLiteral("COUNT(*) > 1"));
    root->GetSorting()->Add(QStringLiteral("NAME"), QStringLiteral("desc"));
    root->GetGrouping()->Add(QStringLiteral("CODE"));
    root->GetQueryCondition()->Get(2)->GetParams()->Get(0)->SetValue(TVariant(33));
    TSearchQuery* sub = root->GetSubQueries()->Add(city);
    sub->SetLabel(QStringLiteral("Where they live"));
    const QString json = Json(list.get());
    EXPECT_TRUE(json.contains(QStringLiteral("\"SubQueries\""))) << json.toStdString();

    auto loaded = NewList();
    TStringStream stream(json);
    loaded->LoadFromStream(stream);
    EXPECT_FALSE(loaded->IsModified());
    ASSERT_EQ(loaded->Count(), 1);
    TSearchQuery* again = loaded->Get(0);
    EXPECT_EQ(again->GetID(), root->GetID());
    EXPECT_EQ(again->GetOffset(), 10);
    EXPECT_EQ(again->GetLimit(), 5000);
    EXPECT_TRUE(again->GetDistinct());
    EXPECT_EQ(again->GetSorting()->Get(0)->GetSort(), QStringLiteral("desc"));
    EXPECT_EQ(again->GetQueryCondition()->Count(), 3);
    EXPECT_EQ(V2Int(again->GetQueryCondition()->Get(2)->Value()), 33);
    ASSERT_TRUE(again->GetHasSubQueries());
    EXPECT_EQ(again->GetSubQueries()->Get(0)->GetType(), qtSubqry);
    EXPECT_EQ(again->GetSubQueries()->Get(0)->GetLabel(), QStringLiteral("Where they live"));
    EXPECT_FALSE(again->IsModified());
    EXPECT_EQ(Json(loaded.get()), json);

    again->GetSubQueries()->Get(0)->GetQueryCondition()->Get(0)->SetMust(true);
    EXPECT_TRUE(loaded->IsModified()) << "a change deep in the tree marks the root list";

    auto broken = NewList();
    broken->Add(contact);
    broken->SetModified(true);
    TStringStream bad(QStringLiteral("{not json"));
    EXPECT_ANY_THROW(broken->LoadFromStream(bad));
    EXPECT_FALSE(broken->IsModified()) << "also a failed load leaves the list unmodified";
    EXPECT_EQ(broken->Count(), 1) << "and keeps what it had";
}

TEST_F(QueriesFixture, AssigningCopiesTheTreeButNotTheArchiveFlagAndRefusesOtherObjects) {
    auto list = NewList();
    TSearchQuery* root = list->Add(contact);
    root->SetSearchArchive(true);
    root->GetSubQueries()->Add(city);
    auto copy = NewList();
    copy->Add(city);
    copy->Assign(list.get());
    ASSERT_EQ(copy->Count(), 1);
    TSearchQuery* again = copy->Get(0);
    EXPECT_EQ(again->GetID(), root->GetID());
    EXPECT_EQ(again->GetQueryCondition()->Count(), 3);
    EXPECT_FALSE(again->GetSearchArchive()) << "the archive flag is not copied";
    ASSERT_TRUE(again->GetHasSubQueries());
    EXPECT_EQ(again->GetSubQueries()->Get(0)->GetDataClassName(), QStringLiteral("CITY"));
    again->Assign(list->Add(city));
    EXPECT_FALSE(again->GetHasSubQueries()) << "a source without sub-queries leaves none";
    EXPECT_EQ(Raised([&] { again->Assign(list.get()); }),
              QStringLiteral("Cannot assign a TSearchQueries to a TSearchQuery"));
}

TEST_F(QueriesFixture, ARequiredConditionWithoutValueStopsTheRunBeforeAnyRead) {
    auto list = NewList();
    TSearchQuery* query = list->Add(contact);
    query->GetQueryCondition()->Get(0)->SetMust(true);
    try {
        list->Execute();
        FAIL() << "nothing raised";
    } catch (const EClientError& e) {
        EXPECT_EQ(e.Description(),
                  QStringLiteral("A required field in the view condition is missing (Contacts)!"));
        EXPECT_EQ(e.Method(), QStringLiteral("CheckMustConditionNeedsValue"));
        EXPECT_EQ(e.Severity(), esWarning);
    }
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();

    query->GetQueryCondition()->Get(0)->GetParams()->Get(0)->SetValue(QStringLiteral("Ann"));
    query->SetLimit(20);
    QStringList seen;
    list->OnBeforeQueryExecute = [&](TSearchQuery* Q) { seen << QStringLiteral("before ") + Q->GetName(); };
    list->OnAfterQueryExecute = [&](TSearchQuery* Q) { seen << QStringLiteral("after ") + Q->GetName(); };
    list->Execute();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("before CONTACT"), QStringLiteral("after CONTACT")}));
    ASSERT_EQ(server->Calls.size(), 1);
    EXPECT_TRUE(server->Calls[0].startsWith(
        QStringLiteral("RecordsRead tr=- cls=CONTACT storage=- archive=false max=20")))
        << server->Calls[0].toStdString();
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("Ann"))) << server->LastCondition.toStdString();
    ASSERT_NE(query->GetRecords(), nullptr);
    EXPECT_TRUE(query->GetRecords()->IsOpened());
}

TEST_F(QueriesFixture, AQueryWithoutAKnownClassOnlyChecksItsRequiredConditions) {
    auto list = NewList();
    TSearchQuery* query = list->Add(contact);
    query->SetDataClassName(QStringLiteral("GONE"));
    EXPECT_EQ(query->GetQueryCondition()->Count(), 3) << "a new name keeps the condition";
    EXPECT_NO_THROW(query->Execute());
    EXPECT_EQ(query->GetRecords(), nullptr);
    EXPECT_TRUE(server->Calls.isEmpty());
    query->GetQueryCondition()->Get(1)->SetMust(true);
    EXPECT_EQ(Raised([&] { query->Execute(); }),
              QStringLiteral("A required field in the view condition is missing (Contacts)!"));
}

// ---------------------------------------------------------------------------------------------
// Saved searches

struct SearchesFixture : QueriesFixture {
    TRef<TSearches> searches;
    void SetUp() override {
        QueriesFixture::SetUp();
        searches = TRef<TSearches>(new TSearches(session.get()));
    }
    void TearDown() override {
        searches = nullptr;
        QueriesFixture::TearDown();
    }
    // The FLAGS value of the last add or edit.
    int32_t SentFlags() {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(" FLAGS=(\\d+)")).match(server->Calls.last());
        EXPECT_TRUE(m.hasMatch()) << server->Calls.last().toStdString();
        return m.captured(1).toInt();
    }
};

TEST(SearchNames, ANewSearchIsNamedAfterTheTimeWithoutLeadingZeros) {
    struct Case {
        QDateTime at;
        const char* name;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC), "4-3-26:5:6:7"},
        {QDateTime(QDate(2009, 12, 31), QTime(23, 59, 58), Qt::UTC), "31-12-09:23:59:58"},
        {QDateTime(QDate(2100, 1, 1), QTime(0, 0, 0), Qt::UTC), "1-1-00:0:0:0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchNameOfTime(c.at), QLatin1String(c.name));
}

TEST_F(SearchesFixture, AddingNamesTheSearchAfterTheTimeAndMarksItsLabelAsACopy) {
    TSearch* search = static_cast<TSearch*>(searches->Add());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}-\\d{1,2}-\\d{2}:\\d{1,2}:\\d{1,2}:\\d{1,2}$"))
                    .match(search->GetName())
                    .hasMatch())
        << search->GetName().toStdString();
    EXPECT_EQ(search->GetLabel(), QStringLiteral(" (copy)"));
    EXPECT_EQ(search->ObjectType(), QStringLiteral("SEARCH"));
    EXPECT_EQ(searches->GetByName(search->GetName()), search);
    EXPECT_EQ(Raised([&] { search->GetLastAccessTime(); }),
              QStringLiteral("DO NOT use TSearch.GetLastAccessTime"));
    EXPECT_EQ(Raised([&] { search->SetLastAccessTime(0); }),
              QStringLiteral("DO NOT use TSearch.SetLastAccessTime"));
    EXPECT_EQ(search->Queries()->Count(), 0);
    EXPECT_TRUE(server->Calls.isEmpty()) << "a new search has no definition to read";
}

TEST_F(SearchesFixture, SavesSendTheTreeAndSetOrClearOnlyBitElevenOfTheFlags) {
    TSearch* search = static_cast<TSearch*>(searches->Add());
    search->SetLabel(QStringLiteral("New Search"));
    search->SetValueByName(QStringLiteral("FLAGS"), TVariant(0x1005));
    search->Queries()->Add(contact);
    EXPECT_EQ(search->GetLabel(), QStringLiteral("New Search on Contacts"))
        << "the first query names a new search";
    search->Queries()->Add(city);
    search->Save();
    const QString id = search->GetIDText();
    ASSERT_EQ(server->Calls.size(), 1);
    EXPECT_TRUE(server->Calls[0].startsWith(QStringLiteral("SearchAdd ") + id))
        << server->Calls[0].toStdString();
    EXPECT_EQ(SentFlags(), 0x1805) << "more than one query sets bit 11 and keeps the rest";
    EXPECT_FALSE(search->Queries()->IsModified());
    EXPECT_TRUE(QString::fromUtf8(server->Definitions[id]).contains(QStringLiteral("\"CITY\"")));

    search->Edit();
    search->Queries()->Delete(1);
    search->Save();
    ASSERT_EQ(server->Calls.size(), 2);
    EXPECT_TRUE(server->Calls[1].startsWith(QStringLiteral("SearchEdit ") + id))
        << server->Calls[1].toStdString();
    EXPECT_EQ(SentFlags(), 0x1005) << "one query clears bit 11 alone";
    EXPECT_FALSE(QString::fromUtf8(server->Definitions[id]).contains(QStringLiteral("\"CITY\"")));

    TRef<TSearch> held(search);
    search->Delete();
    EXPECT_EQ(server->Calls.filter(QStringLiteral("SearchDelete")),
              QStringList{QStringLiteral("SearchDelete ") + id})
        << "the delete goes out once";
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("RecordDelete")).isEmpty());
}

TEST_F(SearchesFixture, AStoredSearchReadsItsTreeOnFirstUseAndAgainAfterACancel) {
    const QString id = QStringLiteral("5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e");
    {
        auto list = NewList();
        list->Add(contact);
        server->Definitions[id] = Json(list.get()).toUtf8();
    }
    searches->Load(
        ClientDataTests::Table({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("FLAGS")},
                               {TVariantArray{id, QStringLiteral("mine"), 0}})
            .get());
    TSearch* search = searches->GetByID(id);
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->Queries()->Count(), 1);
    EXPECT_FALSE(search->IsModified());
    EXPECT_EQ(server->Calls, QStringList{QStringLiteral("SearchGetDefinition ") + id});

    search->Edit();
    search->Queries()->Add(city);
    EXPECT_TRUE(search->IsModified());
    search->Cancel();
    EXPECT_EQ(search->Queries()->Count(), 1) << "the tree is read again";
    EXPECT_EQ(server->Calls.filter(QStringLiteral("SearchGetDefinition")).size(), 2);

    server->Definitions[id].clear();
    search->RetriveQueries();
    EXPECT_EQ(search->Queries()->Count(), 0) << "an empty definition empties the tree";

    TRef<TSearch> fresh(static_cast<TSearch*>(searches->Add()));
    fresh->Queries()->Add(contact);
    fresh->Cancel();
    EXPECT_EQ(fresh->Queries()->Count(), 1) << "a new search keeps its tree";
}

TEST_F(SearchesFixture, AssignCopiesTheTreeAndTakesOnlySearches) {
    TSearch* source = static_cast<TSearch*>(searches->Add());
    source->Queries()->Add(contact);
    TSearch* target = static_cast<TSearch*>(searches->Add());
    target->Assign(source);
    ASSERT_EQ(target->Queries()->Count(), 1);
    EXPECT_NE(target->Queries(), source->Queries());
    EXPECT_EQ(target->Queries()->Get(0)->GetID(), source->Queries()->Get(0)->GetID());
    TRef<ClientDataTests::TTestRecords> other = ClientDataTests::NewSet();
    EXPECT_EQ(Raised([&] { target->Assign(other->Add()); }),
              QStringLiteral("TRecord cannot be assigned to TSearch"));
    EXPECT_EQ(Raised([&] { searches->Assign(other.get()); }),
              QStringLiteral("TRecords cannot be assigned to TSearches"));
}

} // namespace

TEST_F(SearchesFixture, AGranteeKeepsItsSearchListAndMakesNewSearchesOfTheClass) {
    TRef<TUser> user(new TUser(session.get()));
    server->RecordsAnswers.push_back({ClientDataTests::Table({QStringLiteral("ID"), QStringLiteral("NAME")},
                                                             {TVariantArray{QStringLiteral("5e"), QStringLiteral("Mine")}})
                                          .get()});
    TSearches* list = user->GetSearches();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsOpened());
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(user->GetSearches(), list) << "kept";
    EXPECT_EQ(server->Calls.filter(QStringLiteral("RecordsRead")).size(), 1);

    TRef<TSearch> fresh = user->CreateSearch();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GetDataClass()->GetName(), QStringLiteral("SYS$SEARCH"));
    EXPECT_EQ(fresh->Records(), nullptr) << "in no set";
    EXPECT_NE(fresh.get(), user->CreateSearch().get());
}

TEST_F(SearchesFixture, ASearchsIconIsTheSessionsIconOfItsName) {
    TSearch* search = static_cast<TSearch*>(searches->Add());
    EXPECT_EQ(search->GetIcon(), nullptr) << "no name";
    search->SetValueByName(QStringLiteral("ICON"), QStringLiteral("star"));
    EXPECT_EQ(search->GetIcon(), nullptr) << "a class list without SYS$ICON has no icons";

    TRef<TDataClass> iconClass = ClientModelTests::NewIconClass(session.get());
    session->GetDataClasses()->Append(iconClass.get(), false, true, false);
    server->Calls.clear();
    server->RecordsAnswers.push_back({ClientDataTests::Table({QStringLiteral("ID"), QStringLiteral("NAME")},
                                                             {TVariantArray{QStringLiteral("i1"), QStringLiteral("Star")}})
                                          .get()});
    IIcon* icon = search->GetIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Name(), QStringLiteral("Star")) << "names match in any case";
    search->SetValueByName(QStringLiteral("ICON"), QStringLiteral("other"));
    EXPECT_EQ(search->GetIcon(), icon) << "kept once found";
    EXPECT_EQ(server->Calls.filter(QStringLiteral("RecordsRead")).size(), 1);

    TSearch* second = static_cast<TSearch*>(searches->Add());
    second->SetValueByName(QStringLiteral("ICON"), QStringLiteral("moon"));
    EXPECT_EQ(second->GetIcon(), nullptr) << "no icon of the name";
}
