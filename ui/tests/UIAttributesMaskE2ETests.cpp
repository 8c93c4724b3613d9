// The record form fed by a records view (a record source of the test's own) on a client logged in
// to the real server program: a stored COUNTRY record read from the server is bound, its rows are
// laid out one under the other at the form's row height, show the stored values and answer the
// hit test; the next record of the class keeps the rows and shows its values.
#include "ui/tests/UITestSupport.h"

#include "ui/tests/UIE2EClient.h"

#include "ui/tests/UIAttributesMaskTestSupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"

#include <gtest/gtest.h>

namespace {

using AttributesMaskTests::TTestRecordsView;

using namespace UITests;

class AttributesMaskE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        fClient = LoggedInClient(*Server);
        ASSERT_FALSE(HasFailure()) << "the login";
        fClient->Session()->GetAppDataClass()->SetJSName(QStringLiteral("App"));
        fClient->JSEngineCreate();
        fClient->JSContextCreate(false);
    }
    void TearDown() override {
        fForm.reset();
        fRecords = nullptr;
        fClient.reset();
        TServerTest::TearDown();
    }

    std::unique_ptr<TYRClient> fClient;
    TRef<TDataRecords> fRecords;
    std::unique_ptr<TAttributesMask> fForm;
};

TEST_F(AttributesMaskE2ETest, ARecordsViewHandsOverAStoredRecordWhoseRowsAreLaidOut) {
    TSession* session = fClient->Session();
    TDataClass* country = session->GetDataClasses()->ClassByName(QStringLiteral("COUNTRY"));
    ASSERT_NE(country, nullptr);
    fRecords = TRef<TDataRecords>(new TDataRecords(session, country));
    fRecords->Open();
    ASSERT_EQ(fRecords->Count(), 2);

    fForm = std::make_unique<TAttributesMask>();
    fForm->SetClient(fClient.get());
    fForm->SetShowAllFields(true);
    fForm->resize(600, 400);
    fForm->show();
    TTestRecordsView grid;
    const TRef<TUIView> view(new TUIView(nullptr, nullptr, session->GetUI()));
    view->Implementation(&grid);
    fForm->SetSource(UIScript::VariantOf(view.get()));
    ASSERT_EQ(grid.Targets.size(), 1u);
    EXPECT_EQ(fForm->Root()->ViewCount(), 0) << "nothing until the view hands a record over";

    TRecord* first = fRecords->First();
    grid.Focus(first);
    ASSERT_EQ(fForm->Record(), first);
    TAttributesMask_BaseView* root = fForm->Root();
    const int32_t height = fForm->View()->ViewHeight();
    ASSERT_GT(height, 0) << "laid out";
    TAttributesMask_BaseView* name = root->Find(QStringLiteral("NAME"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->GetVisible());
    // The visible rows stand one under the other at the row height across the form.
    int32_t top = root->Bounds().Top;
    int32_t rows = 0;
    for (int32_t i = 0; i < root->ViewCount(); ++i) {
        TAttributesMask_BaseView* row = root->GetView(i);
        if (!row->GetVisible()) continue;
        EXPECT_EQ(row->ExtBounds(), TAttributesMaskRect(0, top, fForm->ClientBounds().Right, top + height))
            << row->AsFieldView()->FieldName().toStdString();
        top += height;
        ++rows;
    }
    EXPECT_GT(rows, 1);
    TAttributesMaskHitTestInfo hit;
    fForm->View()->GetHitTestInfo({}, TAttributesMaskRect::At(100, name->Bounds().Top + height / 2), true, hit);
    EXPECT_EQ(hit.View, name);
    // The row shows the stored value the server sent, laid out right of its label, and focusing
    // it gives a focus rectangle on the value.
    auto* nameRow = name->AsFieldView();
    const QString stored = V2Str(first->GetValueByName(QStringLiteral("NAME")));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(nameRow->ValueText(), stored);
    ASSERT_NE(nameRow->ValueViewInfo(), nullptr);
    EXPECT_EQ(nameRow->ValueViewInfo()->Text(), stored);
    EXPECT_GT(nameRow->ValueBounds().Left, nameRow->FieldBounds().Right);
    fForm->View()->GetHitTestInfo(
        {}, TAttributesMaskRect::At(nameRow->ValueBounds().Left + 3, nameRow->ValueBounds().Top + 3), true, hit);
    EXPECT_EQ(hit.HitTest, htFieldValue);
    // The root covers the visible area and reaches as far as its rows, wherever the form has
    // scrolled it.
    const TAttributesMaskRect extent = root->ExtBounds();
    EXPECT_EQ(extent.Left, 0);
    EXPECT_LE(extent.Top, 0);
    EXPECT_EQ(extent.Right, fForm->InnerClientBounds().Right);
    EXPECT_EQ(extent.Bottom - extent.Top, std::max(top, fForm->InnerClientBounds().Bottom));
    fForm->FocusView(name, htFieldValue, true);
    EXPECT_FALSE(fForm->View()->FocusRect().IsEmpty());

    // The next record of the class keeps the rows and shows its own value.
    grid.Focus(fRecords->Get<TRecord>(1));
    EXPECT_EQ(fForm->Record(), fRecords->Get<TRecord>(1));
    EXPECT_EQ(root->Find(QStringLiteral("NAME")), name);
    EXPECT_EQ(nameRow->ValueText(), V2Str(fRecords->Get<TRecord>(1)->GetValueByName(QStringLiteral("NAME"))));
    EXPECT_NE(nameRow->ValueText(), stored);
    grid.Focus(nullptr);
    EXPECT_EQ(fForm->Record(), nullptr);
    view->Implementation(nullptr);
}

} // namespace
