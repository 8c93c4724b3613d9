// Remarks and new-file templates of the record model on the road to the real server program: a
// remark written by one session (text outside ASCII) is read back by a second one and deleted by
// its author; templates saved in one order are listed by the server sorted by their label.
#include "Client/tests/ClientModelE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.FileTemplates.h"
#include "Client/model/Client.Remarks.h"
#include "Client/model/Client.Session.h"

#include <QTemporaryDir>

using namespace e2e;

namespace {

// Adds nothing to its base; the separate type gives these tests a suite name of their own.
class RemarksE2ETest : public ClientModelTests::TClientModelE2ETest {};

TEST_F(RemarksE2ETest, ARemarkIsReadBackByASecondSessionAndDeletedByItsAuthor) {
    const TRef<TClientSession> first = Login(QStringLiteral("pc-first"));
    const TRef<TClientSession> second = Login(QStringLiteral("pc-second"));
    // Both models are built on raw session pointers, so the two session references are declared
    // first and, being destroyed in reverse order, outlive them.
    const std::unique_ptr<TSession> writer = CachedModel(first.get(), QStringLiteral("writer"));
    const std::unique_ptr<TSession> reader = CachedModel(second.get(), QStringLiteral("reader"));

    TRef<TDataRecords> contacts(
        new TDataRecords(writer.get(), writer->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"))));
    contacts->Open();
    TRecord* contact = contacts->Add();
    contact->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Remarked"));
    contact->Save();
    // This text is all the second session is given to find the record by.
    const QString id = static_cast<TDataRecord*>(contact)->GetIDText();

    const QString text = QStringLiteral("Grüße – 日本語 ✓");
    TRemark* remark = static_cast<TDataRecord*>(contact)->GetRemarks()->Add();
    remark->SetRemarkAsText(text);
    remark->Save();
    // Nothing is edited between the two saves, so the second must not store another remark; the
    // other session's count of 1 checks it.
    remark->Save();

    TRef<TDataRecords> seen(
        new TDataRecords(reader.get(), reader->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"))));
    // The list is opened after both saves, so what it finds came by way of the server and not from
    // the writer's objects.
    seen->Open();
    auto* same = seen->GetByID<TDataRecord>(id);
    ASSERT_NE(same, nullptr);
    TRemarks* remarks = same->GetRemarks();
    remarks->Open();
    ASSERT_EQ(remarks->Count(), 1) << "saved twice, stored once";
    EXPECT_EQ(remarks->Get(0)->GetRemarkAsText(), text);
    EXPECT_EQ(remarks->Get(0)->GetCreatorID(), writer->LoggedUserID());
    // Dates count in days, so 1.0 / 86400 allows a difference of one second.
    EXPECT_NEAR(remarks->Get(0)->GetRemarkDate(), remark->GetRemarkDate(), 1.0 / 86400);

    // The rule about authors goes by user and not by session: the remark was made through the
    // writer and is deleted through the reader.
    remarks->Delete(0);
    // A new list is read because the contact's own list still holds the remark added above and
    // would not show the deletion.
    TRef<TRemarks> after(new TRemarks(writer.get(), static_cast<TDataRecord*>(contact)));
    after->Open();
    EXPECT_EQ(after->Count(), 0) << "the server deleted the remark of that record and date";
}

TEST_F(RemarksE2ETest, TemplatesAreListedByTheirLabel) {
    const TRef<TClientSession> first = Login(QStringLiteral("pc-first"));
    const std::unique_ptr<TSession> writer = CachedModel(first.get(), QStringLiteral("writer"));
    TNewFileTemplates* templates = writer->GetNewFileTemplates();
    ASSERT_NE(templates, nullptr) << "the server's class list holds SYS$NEWFILE";
    // The saving order is the reverse of the sorted one, so a list that merely kept the order of
    // saving would fail below.
    for (const char* label : {"Text", "Drawing"}) {
        auto* entry = static_cast<TNewFileTemplate*>(templates->Add());
        entry->SetName(QStringLiteral("New ") + QLatin1String(label));
        entry->SetFileTypeLabel(QLatin1String(label));
        entry->Save();
    }
    const std::unique_ptr<TSession> reader =
        CachedModel(Login(QStringLiteral("pc-second")).get(), QStringLiteral("reader"));
    TNewFileTemplates* listed = reader->GetNewFileTemplates();
    ASSERT_NE(listed, nullptr);
    QStringList labels;
    for (int32_t i = 0; i < listed->Count(); ++i)
        labels << listed->Get(i)->GetFileTypeLabel();
    // The whole list is compared, so the test also needs a server that holds no other templates.
    // The inner parentheses keep the commas of the braces from splitting the macro's arguments.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Drawing"), QStringLiteral("Text")}));
}

} // namespace
