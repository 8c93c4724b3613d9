// The record form fed by a records view (a record source of the test's own) on a client logged in
// to the real server program: a stored COUNTRY record read from the server is bound, its rows are
// laid out one under the other at the form's row height, show the stored values and answer the
// hit test; the next record of the class keeps the rows and shows its values.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ButtonView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/tests/UIE2EClient.h"

#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"

#include "desktop/ui/framework/UI.IconsImageList.h"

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

TEST_F(AttributesMaskE2ETest, AButtonViewShowsItsIconLeftOfItsTextOrCentredWithoutText) {
    TIconsImageList icons(nullptr, QSize(16, 16));
    icons.InitForClient(fClient.get());
    fForm = std::make_unique<TAttributesMask>();
    fForm->SetClient(fClient.get());
    fForm->SetIcons(&icons);
    fForm->resize(400, 300);
    fForm->show();
    const auto button = [](const QString& AIcon, const QString& ALabel) {
        TRef<TUIAttributeButton> made = MakeRef<TUIAttributeButton>(AIcon);
        made->SetLabel(ALabel);
        made->SetShowLabel(!ALabel.isEmpty());
        return made;
    };
    const TRef<TUIAttributeButton> save = button(QStringLiteral("file.png"), QStringLiteral("Save"));
    const TRef<TUIAttributeButton> bare = button(QStringLiteral("file.png"), QString());
    const TRef<TUIAttributeButton> plain = button(QStringLiteral("no such icon"), QStringLiteral("Plain"));
    fForm->SetAttributes(AttributesMaskTests::List({save.get(), bare.get(), plain.get()}).get());
    fForm->UpdateDisplay();
    ASSERT_EQ(fForm->Root()->ViewCount(), 3);
    const int32_t iconWidth = 16 + fForm->S(4);

    auto* first = fForm->Root()->GetView(0)->AsButtonView();
    ASSERT_NE(first, nullptr);
    ASSERT_GE(first->IconIndex(), 0);
    EXPECT_EQ(first->ButtonBounds(), first->Bounds());
    EXPECT_EQ(first->IconBounds().Left, first->Bounds().Left + fForm->S(2));
    EXPECT_EQ(first->IconBounds().Width(), iconWidth);
    EXPECT_EQ(first->IconBounds().Height(), first->Bounds().Height());

    auto* second = fForm->Root()->GetView(1)->AsButtonView();
    EXPECT_EQ(second->IconBounds().Left, second->Bounds().Left + (second->Bounds().Width() - iconWidth) / 2)
        << "centred without text";

    auto* third = fForm->Root()->GetView(2)->AsButtonView();
    EXPECT_EQ(third->IconIndex(), -1);
    EXPECT_TRUE(third->IconBounds().IsEmpty());

    // The face: the icon's pixels where the icon bounds are, the text right of them.
    const QImage grab = fForm->viewport()->grab().toImage();
    const QRect face = first->ButtonBounds().ToQRect();
    const QColor faceColor = grab.pixelColor(face.right() - 3, face.center().y());
    bool icon = false;
    const QRect iconArea = first->IconBounds().ToQRect();
    for (int x = iconArea.left(); x <= iconArea.right() && !icon; ++x)
        icon = grab.pixelColor(x, iconArea.center().y()) != faceColor;
    EXPECT_TRUE(icon);
    bool text = false;
    for (int x = iconArea.right() + 1; x < face.right() - 3 && !text; ++x)
        for (int y = face.top() + 3; y < face.bottom() - 3 && !text; ++y)
            text = grab.pixelColor(x, y) != faceColor;
    EXPECT_TRUE(text) << "\"Save\" is written right of the icon";
    fForm.reset();
    icons.InitForClient(nullptr);
}

} // namespace
