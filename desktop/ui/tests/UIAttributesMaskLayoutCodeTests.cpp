// The record form's layout code: a form built from a layout copies that layout's own code, any
// other form the code derived from its views, compared with golden texts in desktop/ui/tests/golden
// (QUORVANE_WRITE_GOLDEN=1 writes them anew); the design menu's item puts it on the clipboard.
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"

#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.UIFont.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace AttributesMaskTests;

// Compares the text with its golden copy, or writes the copy when asked.
void Golden(const QString& AText, const char* AFile) {
    const QString path =
        QStringLiteral(QUORVANE_SOURCE_DIR "/desktop/ui/tests/golden/") + QLatin1String(AFile);
    QFile file(path);
    if (qEnvironmentVariableIsSet("QUORVANE_WRITE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(AText.toUtf8());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(AText, QString::fromUtf8(file.readAll())) << AFile;
}

struct AttributesMaskLayoutCode : ::testing::Test, TPlainForm {
    void SetUp() override { MakeForm(false); }
    void TearDown() override { Form.reset(); }
    static TRef<TUIAttribute> Typed(const QString& AName, TDataClassField::DataType AType) {
        TRef<TUIAttribute> field = MakeRef<TUIAttribute>(AName, TVariant(), AType);
        field->SetLabel(AName.at(0) + AName.mid(1).toLower());
        return field;
    }
};

TEST_F(AttributesMaskLayoutCode, AnEmptyFormCopiesNothingAndTheMenuItemFillsTheClipboard) {
    EXPECT_EQ(Form->GetLayoutCode(), QString());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    Form->DoButtonPopupMenuClick(amaCopyLayoutCode);
    EXPECT_EQ(QApplication::clipboard()->text(), QString()) << "an empty form copies an empty text";
}

TEST_F(AttributesMaskLayoutCode, ALayoutBuiltFormCopiesTheLayoutsOwnCode) {
    const TRef<TUIAttribute> name = Typed(QStringLiteral("NAME"), dtVarString);
    const TRef<TUIAttributePanel> panel = Panel(QStringLiteral("Contact"), {name.get()});
    const TRef<TUIAttributes> layout = List({panel.get()});
    Form->SetLayout(UIScript::VariantOf(layout.get()));
    const TRef<TUIAttributes> data = List({Typed(QStringLiteral("NAME"), dtVarString).get()});
    Form->SetAttributes(data.get());
    // The views change; the code is the layout's.
    Root()->GetView(0)->AsPanelView()->SetCaption(QStringLiteral("Changed"));
    EXPECT_EQ(Form->GetLayoutCode(), layout->JavascriptCode());
    Golden(Form->GetLayoutCode(), "layout-own.js");
}

TEST_F(AttributesMaskLayoutCode, AFormOfViewsCopiesTheirDerivedAttributesLeavingOutDefaults) {
    // A panel in the default colours, one in its own; a field with its name hidden; a margin side
    // holding the text "0"; a lookup row expanded with its sub-rows; a split and a space.
    const TRef<TUIAttribute> city = Typed(QStringLiteral("CITY"), dtVarString);
    const TRef<TUIAttribute> rank = Typed(QStringLiteral("RANK"), dtInteger);
    rank->SetAlignment(1);
    const TRef<TUIAttributePanel> plain = Panel(QStringLiteral("Contact"), {city.get(), rank.get()});
    const TRef<TUIAttribute> note = Typed(QStringLiteral("NOTE"), dtVarString);
    const TRef<TUIMargins> margins = MakeRef<TUIMargins>(nullptr);
    margins->SetSide(TUISide::Top, TVariant(QStringLiteral("0")));
    note->SetMargins(margins.get());
    const TRef<TUIAttributePanel> coloured = Panel(QStringLiteral("Notes"), {note.get()});
    coloured->SetBorderColor(QStringLiteral("Red"));
    coloured->SetHeaderBackground(QStringLiteral("Yellow"));
    note->SetBackground(QStringLiteral("Aqua"));
    const TRef<TUIAttribute> owner = Typed(QStringLiteral("OWNER"), dtVarString);
    owner->SetSubAttributes(List({Typed(QStringLiteral("OWNER_NAME"), dtVarString).get()}).get());
    const TRef<TUIAttributeHorizontalSplit> split =
        Split({Typed(QStringLiteral("LEFT"), dtVarString).get(), Typed(QStringLiteral("RIGHT"), dtVarString).get()});
    Show({plain.get(), coloured.get(), owner.get(), split.get(), Space().get()});
    Root()->Find(QStringLiteral("OWNER"))->SetExpanded(true);
    Root()->Find(QStringLiteral("CITY"))->AsFieldView()->SetShowFieldName(false);
    const QString code = Form->GetLayoutCode();
    Golden(code, "layout-derived.js");
    EXPECT_FALSE(code.contains(QLatin1String("BtnShadow"))) << "the default border colour is left out";
    EXPECT_FALSE(code.contains(QLatin1String("BtnFace"))) << "the default header colour is left out";
    EXPECT_TRUE(code.contains(QLatin1String("label: false"))) << "a hidden field name";
    EXPECT_TRUE(code.contains(QLatin1String("Alignment.Right"))) << "an alignment of its own";
    EXPECT_TRUE(code.contains(QLatin1String("Alignment.Left"))) << "every attribute carries one";
    EXPECT_TRUE(code.contains(QLatin1String("expanded: true")));
    EXPECT_TRUE(code.contains(QLatin1String("borderColor: 'Red'"))) << "a colour of its own by its name";
    EXPECT_EQ(code.count(QLatin1String("background:")), 1) << "only the row with a colour of its own";

    // Collapsed, nothing is said about expansion.
    Root()->Find(QStringLiteral("OWNER"))->SetExpanded(false);
    EXPECT_FALSE(Form->GetLayoutCode().contains(QLatin1String("expanded")));
}

} // namespace
