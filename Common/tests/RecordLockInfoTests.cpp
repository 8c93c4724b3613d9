// Tests of the record lock descriptions: their texts, round trips, lookups and removal by record
// id, assign, damaged texts.
#include "Common/Common.RecordLockInfo.h"

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

IRecordLockInfo* AddFull(IRecordLockInfos* list, const QString& id, int64_t session) {
    IRecordLockInfo* info = list->Add();
    info->SetSessionID(session);
    info->SetCls(QStringLiteral("Orders"));
    info->SetID(id);
    info->SetUser(QStringLiteral("anna"));
    info->SetComp(QStringLiteral("desk-7"));
    info->SetIPAddress(QStringLiteral("10.0.0.7"));
    info->SetLockDate(EncodeDateTime(2026, 3, 4, 5, 6, 7));
    info->SetStatus(QStringLiteral("granted"));
    return info;
}

void ExpectSamePublished(IRecordLockInfo* a, IRecordLockInfo* b) {
    EXPECT_EQ(a->GetCls(), b->GetCls());
    EXPECT_EQ(a->GetID(), b->GetID());
    EXPECT_EQ(a->GetUser(), b->GetUser());
    EXPECT_EQ(a->GetComp(), b->GetComp());
    EXPECT_EQ(a->GetIPAddress(), b->GetIPAddress());
    EXPECT_DOUBLE_EQ(a->GetLockDate(), b->GetLockDate());
    EXPECT_EQ(a->GetStatus(), b->GetStatus());
}

TEST(RecordLockInfos, EmptyListTexts) {
    const TRef<TRecordLockInfos> list(new TRecordLockInfos);
    EXPECT_EQ(list->ToString(), QStringLiteral("{}"));
    for (const char* text : {"{}", "[]"}) {
        SCOPED_TRACE(text);
        AddFull(list.get(), QStringLiteral("r1"), 3);
        list->FromString(QString::fromLatin1(text));
        EXPECT_EQ(list->Count(), 0);
    }
}

TEST(RecordLockInfos, TextLeavesOutEmptyMembersAndTheSession) {
    struct Row {
        const char* name;
        bool full;
        TDateTime date;
        const char* expected;
    };
    const Row rows[] = {
        {"class and id only", false, 0, R"([{"cls":"Orders","id":"r1"}])"},
        {"no-date value", false, NoDate, R"([{"cls":"Orders","id":"r1"}])"},
        {"every member", true, EncodeDateTime(2026, 3, 4, 5, 6, 7),
         R"([{"cls":"Orders","id":"r1","user":"anna","comp":"desk-7","ipAddress":"10.0.0.7",)"
         R"("lockDate":"2026-03-04T05:06:07.000Z","status":"granted"}])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TRef<TRecordLockInfos> list(new TRecordLockInfos);
        IRecordLockInfo* info = row.full ? AddFull(list.get(), QStringLiteral("r1"), 42) : list->Add();
        info->SetSessionID(42);
        info->SetCls(QStringLiteral("Orders"));
        info->SetID(QStringLiteral("r1"));
        info->SetLockDate(row.date);
        const QString text = list->ToString();
        EXPECT_EQ(text, QString::fromLatin1(row.expected));

        const TRef<TRecordLockInfos> read(new TRecordLockInfos);
        read->FromString(text);
        ASSERT_EQ(read->Count(), 1);
        EXPECT_EQ(read->Get(0)->GetSessionID(), 0);
        EXPECT_DOUBLE_EQ(read->Get(0)->GetLockDate(), row.full ? row.date : 0);
        if (row.full) ExpectSamePublished(read->Get(0), info);
    }
}

TEST(RecordLockInfos, RoundTripKeepsOrderAndEveryPublishedMember) {
    const TRef<TRecordLockInfos> list(new TRecordLockInfos);
    AddFull(list.get(), QStringLiteral("r1"), 1);
    AddFull(list.get(), QStringLiteral("r2"), 2)->SetUser(QStringLiteral("Zoë \"quoted\""));
    const TRef<TRecordLockInfos> read(new TRecordLockInfos);
    read->FromString(list->ToString());
    ASSERT_EQ(read->Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ExpectSamePublished(read->Get(i), list->Get(i));
        EXPECT_EQ(read->Get(i)->GetSessionID(), 0);
    }
}

TEST(RecordLockInfos, LookupAndRemovalByRecordId) {
    const TRef<TRecordLockInfos> list(new TRecordLockInfos);
    IRecordLockInfo* first = AddFull(list.get(), QStringLiteral("r1"), 1);
    AddFull(list.get(), QStringLiteral("R1"), 2);
    AddFull(list.get(), QStringLiteral("r1"), 3)->SetCls(QStringLiteral("Other"));
    EXPECT_EQ(list->Get(QStringLiteral("r1")), first);
    EXPECT_EQ(list->Get(QStringLiteral("missing")), nullptr);
    list->Delete(QStringLiteral("missing"));
    EXPECT_EQ(list->Count(), 3);
    list->Delete(QStringLiteral("r1"));
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Get(0)->GetID(), QStringLiteral("R1"));
    EXPECT_THROW(list->Get(1), EListError);
    EXPECT_THROW(list->Delete(-1), EListError);
    list->Delete(0);
    EXPECT_EQ(list->Count(), 0);
}

TEST(RecordLockInfos, AssignCopiesDeeplyAndNilEmpties) {
    const TRef<TRecordLockInfos> source(new TRecordLockInfos);
    for (int i = 1; i <= 3; ++i)
        AddFull(source.get(), QStringLiteral("r%1").arg(i), i * 10);
    const TRef<TRecordLockInfos> copy(new TRecordLockInfos);
    AddFull(copy.get(), QStringLiteral("old"), 99);
    copy->Assign(source.get());
    ASSERT_EQ(copy->Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(copy->Get(i), source->Get(i));
        ExpectSamePublished(copy->Get(i), source->Get(i));
        EXPECT_EQ(copy->Get(i)->GetSessionID(), source->Get(i)->GetSessionID());
    }
    copy->Get(0)->SetUser(QStringLiteral("changed"));
    EXPECT_EQ(source->Get(0)->GetUser(), QStringLiteral("anna"));

    copy->Get(1)->Assign(nullptr);
    EXPECT_EQ(copy->Get(1)->GetID(), QString());
    EXPECT_EQ(copy->Get(1)->GetSessionID(), 0);
    EXPECT_DOUBLE_EQ(copy->Get(1)->GetLockDate(), 0);

    copy->Assign(nullptr);
    EXPECT_EQ(copy->Count(), 0);
}

TEST(RecordLockInfos, TextThatIsNotAListRaisesAndLeavesTheListEmpty) {
    const TRef<TRecordLockInfos> list(new TRecordLockInfos);
    for (const char* text : {"not json", R"([{"lockDate":"yesterday"}])", R"([{"cls":["x"]}])"}) {
        SCOPED_TRACE(text);
        AddFull(list.get(), QStringLiteral("r1"), 1);
        EXPECT_ANY_THROW(list->FromString(QString::fromUtf8(text)));
        EXPECT_EQ(list->Count(), 0);
    }
}

} // namespace
