// Tests of the logged-user statistics: the text form and its reading, damaged texts that keep the
// entries, assign.
#include "Common/Common.UserStatistics.h"

#include <gtest/gtest.h>

#include <ostream>

// Fills logged-user entries with known values, writes the list as JSON text, reads it back and
// checks that failed reads and assigns leave the expected state. Fill sets the members through the
// interface and ExpectSame compares two entries getter by getter, so a member added to one helper
// belongs in the other as well. The tests create their own objects and share no state. PrintTo
// makes gtest show a QString as quoted text when a comparison fails.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

void Fill(ILoggedUserStatistics* u, int64_t sid, const QString& name, uint32_t sent, uint32_t received) {
    u->SetSID(sid);
    u->SetID(QStringLiteral("id-") + name);
    u->SetUserName(name);
    u->SetLabel(name.toUpper());
    u->SetComputer(QStringLiteral("pc1"));
    u->SetIPAddress(QStringLiteral("10.0.0.1"));
    // Minutes that are left out count as zero, so this time appears in the text as
    // 2024-01-31T12:00:00.000Z.
    u->SetLastLoginAt(EncodeDateTime(2024, 1, 31, 12));
    u->SetLastRequestAt(EncodeDateTime(2024, 1, 31, 12, 5));
    u->SetBytesSent(sent);
    u->SetBytesReceived(received);
    u->SetApplicationType(QStringLiteral("desktop"));
}

void ExpectSame(ILoggedUserStatistics* a, ILoggedUserStatistics* b) {
    EXPECT_EQ(a->GetSID(), b->GetSID());
    EXPECT_EQ(a->GetID(), b->GetID());
    EXPECT_EQ(a->GetUserName(), b->GetUserName());
    EXPECT_EQ(a->GetLabel(), b->GetLabel());
    EXPECT_EQ(a->GetComputer(), b->GetComputer());
    EXPECT_EQ(a->GetIPAddress(), b->GetIPAddress());
    EXPECT_EQ(a->GetLastLoginAt(), b->GetLastLoginAt());
    EXPECT_EQ(a->GetLastRequestAt(), b->GetLastRequestAt());
    EXPECT_EQ(a->GetBytesSent(), b->GetBytesSent());
    EXPECT_EQ(a->GetBytesReceived(), b->GetBytesReceived());
    EXPECT_EQ(a->GetApplicationType(), b->GetApplicationType());
}

TEST(LoggedUsers, TextLeavesOutEmptyMembersAndReadsBack) {
    TRef<TLoggedUsers> users(new TLoggedUsers);
    // Both byte counts are zero, so this entry's text must hold neither bytesSent nor
    // bytesReceived.
    Fill(users->Add(), 7, QStringLiteral("ann"), 0, 0);
    // 4294967295 is the largest uint32_t; a signed 32-bit step on the way to the text would turn
    // it into -1.
    Fill(users->Add(), 8, QStringLiteral("bob"), 1024, 4294967295u);
    users->Get(1)->SetLabel(QString());
    const QString text = users->ToString();
    EXPECT_EQ(
        text,
        QStringLiteral(
            R"([{"sid":7,"id":"id-ann","userName":"ann","label":"ANN","computer":"pc1","ipAddress":"10.0.0.1",)"
            R"("lastLoginAt":"2024-01-31T12:00:00.000Z","lastRequestAt":"2024-01-31T12:05:00.000Z",)"
            R"("applicationType":"desktop"},)"
            R"({"sid":8,"id":"id-bob","userName":"bob","computer":"pc1","ipAddress":"10.0.0.1",)"
            R"("lastLoginAt":"2024-01-31T12:00:00.000Z","lastRequestAt":"2024-01-31T12:05:00.000Z",)"
            R"("bytesSent":1024,"bytesReceived":4294967295,"applicationType":"desktop"}])"));

    // Reading replaces what the list held.
    TRef<TLoggedUsers> back(new TLoggedUsers);
    // If this entry survived the read, the count below would be 3 instead of 2.
    Fill(back->Add(), 1, QStringLiteral("stale"), 5, 5);
    back->FromString(text);
    ASSERT_EQ(back->Count(), 2);
    ExpectSame(users->Get(0), back->Get(0));
    ExpectSame(users->Get(1), back->Get(1));
    // A count that is missing from the text has to read as zero.
    EXPECT_EQ(back->Get(0)->GetBytesSent(), 0u);

    // An empty list is the empty object, and reads back as no entries.
    TRef<TLoggedUsers> none(new TLoggedUsers);
    EXPECT_EQ(none->ToString(), QStringLiteral("{}"));
    back->FromString(none->ToString());
    EXPECT_EQ(back->Count(), 0);
}

TEST(LoggedUsers, DamagedTextKeepsTheEntries) {
    TRef<TLoggedUsers> users(new TLoggedUsers);
    Fill(users->Add(), 7, QStringLiteral("ann"), 1, 2);
    // The first text breaks off after a complete entry, the second is valid JSON with a sid of the
    // wrong type, the third is no JSON. A reader that cleared or refilled the list before it had
    // checked the whole text would lose ann.
    for (const char* bad : {R"([{"sid":7},)", R"([{"sid":"seven"}])", "not json"}) {
        EXPECT_THROW(users->FromString(QString::fromLatin1(bad)), Exception) << bad;
        ASSERT_EQ(users->Count(), 1) << bad;
        EXPECT_EQ(users->Get(0)->GetUserName(), QStringLiteral("ann"));
    }
    EXPECT_THROW(users->Get(1), EListError);
}

TEST(LoggedUsers, Assign) {
    TLoggedUser a;
    Fill(&a, 9, QStringLiteral("cy"), 3, 4);
    TLoggedUser b;
    b.Assign(&a);
    ExpectSame(&a, &b);
    // Assigning null resets the entry to its defaults. The sid goes back to -1, not to 0 like the
    // other numbers.
    b.Assign(nullptr);
    EXPECT_EQ(b.GetSID(), -1);
    EXPECT_TRUE(b.GetUserName().isEmpty());
    EXPECT_TRUE(b.GetApplicationType().isEmpty());
    EXPECT_EQ(b.GetLastLoginAt(), 0.0);
    EXPECT_EQ(b.GetBytesReceived(), 0u);
}

} // namespace
