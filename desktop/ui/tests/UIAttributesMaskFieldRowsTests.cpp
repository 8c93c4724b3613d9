// The record form's field rows over forms of plain attributes (example measures: bold "0" 7, "Üq"
// 13, edit height 21, so rows of 25 pixels): the label column, the status marker, the value and
// the buttons from the right, a memo's fixed height, a row that grows, hit codes, the focus
// rectangle and hot places; the painting of a row in the light and the dark style.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace UITests;
using namespace AttributesMaskTests;

// Lays out small lists of attributes on a light form and compares the rows' pixel rectangles with
// numbers worked out by hand. A test sets the options, hands its attributes to Show and then reads
// the rows through Row. Text widths are measured with the form's own font on its own viewport, so
// the expected numbers follow whatever font the machine has. The form is made anew for a test and
// freed after it, so options and the read-only state do not carry over.
struct AttributesMaskFieldRows : ::testing::Test, TPlainForm {
    void SetUp() override { MakeForm(false); }
    void TearDown() override { Form.reset(); }
    TAttributesMask_FieldView* Row(int32_t AIndex) { return View(AIndex)->AsFieldView(); }
    // The width of a text in the bold font the form measures its label column with.
    int32_t BoldWidth(const QString& AText) {
        // Works on a copy of the form's font, so the form stays unchanged. The column is sized
        // with this bold width, while the label is drawn in the plain font that Width measures.
        QFont bold = Form->font();
        bold.setBold(true);
        return QFontMetrics(bold, Form->viewport()).horizontalAdvance(AText);
    }
    int32_t Width(const QString& AText) { return QFontMetrics(Form->font(), Form->viewport()).horizontalAdvance(AText); }
    static TRef<TUIAttribute> Typed(const QString& AName, TDataClassField::DataType AType, const TVariant& AValue) {
        TRef<TUIAttribute> field = MakeRef<TUIAttribute>(AName, AValue, AType);
        field->SetLabel(AName);
        return field;
    }
};

TEST_F(AttributesMaskFieldRows, TheLabelColumnIsAutomaticSetInPixelsOrOwnPercentAndOffWithoutLabels) {
    // "Longer" is the wider of the two labels, so it sets the column for both rows; the colon is
    // the suffix and counts towards the width.
    const int32_t widest = BoldWidth(QStringLiteral("Longer:"));
    // With labels the value begins 6 pixels (2 + 4) after the column: 150 gives 156, and 30% of
    // 500 is 150, plus 1 is 151, which gives 157. Without labels it begins at 2, and a status
    // marker 3 pixels wide then adds twice its width: 2 + 6 = 8.
    const struct {
        const char* Name;
        TVariant MaxWidth;
        TVariant OwnWidth;
        bool Labels, Status;
        int32_t LabelRight, ValueLeft;
    } cases[] = {
        {"blank", TVariant(), TVariant(), true, false, widest + 2, widest + 2 + 2 + 4},
        {"AUTO", TVariant(QStringLiteral("AUTO")), TVariant(), true, false, widest + 2, widest + 8},
        {"150", TVariant(150), TVariant(), true, false, 150, 156},
        {"own 30%", TVariant(), TVariant(QStringLiteral("30%")), true, false, 1 + 150, 157},
        {"labels off", TVariant(), TVariant(), false, false, 0, 2},
        {"labels off, status", TVariant(), TVariant(), false, true, 0, 2 + 2 * 3},
    };
    for (const auto& c : cases) {
        // The form and its options live through the whole loop, so each case sets all three; one
        // left out would keep the value of the case before.
        Form->Options().SetLabelMaxWidth(c.MaxWidth);
        Form->Options().SetShowLabels(c.Labels);
        Form->Options().SetStatus(c.Status);
        const TRef<TUIAttribute> a = Field(QStringLiteral("A"));
        a->SetLabelWidth(c.OwnWidth);
        Show({a.get(), Field(QStringLiteral("Longer")).get()});
        // The row checked is the one labelled "A", so an automatic width seen here comes from the
        // other row's label.
        TAttributesMask_FieldView* row = Row(0);
        EXPECT_EQ(row->FieldBounds().Right, c.LabelRight) << c.Name;
        EXPECT_EQ(row->ValueBounds().Left, c.ValueLeft) << c.Name;
        EXPECT_EQ(row->ValueBounds().Right, 500 - 2) << c.Name;
        EXPECT_EQ(row->FieldBounds().Width() == 0, !c.Labels) << c.Name;
        // For a value at 8 this is TRect(4, 6, 7, 19): 3 wide and 13 high, which leaves 6 pixels
        // above and below in the row of 25.
        EXPECT_EQ(row->StatusBounds(), c.Status ? TRect(c.ValueLeft - 4, 6, c.ValueLeft - 1, 19) : TRect()) << c.Name;
    }
}

TEST_F(AttributesMaskFieldRows, TheLabelsTextsStandInARowAndAReadOnlyFormReservesNoStatus) {
    Form->Options().SetStatus(true);
    Form->Options().SetLabelSuffix(QStringLiteral(":"));
    Show({Field(QStringLiteral("City")).get()});
    TAttributesMask_FieldView* row = Row(0);
    // Plain width, not bold: the suffix follows directly on the drawn text and not on the right
    // edge of the column.
    const int32_t l = Width(QStringLiteral("City"));
    EXPECT_EQ(row->FieldTextBounds(), TRect(1, 1, 1 + l, 23)) << "S(1) in, centred in the row of 25";
    EXPECT_EQ(row->FieldRequiredMarkBounds().Width(), 0) << "no mandatory field, no required mark";
    EXPECT_EQ(row->FieldTextSuffixBounds(), TRect(1 + l, 1, 1 + l + Width(QStringLiteral(":")), 23));
    // The gap is the same 2 + 4 as without a status: beside a label the marker fits into it, and
    // the value does not move.
    const int32_t valueLeft = row->FieldBounds().Right + 2 + 4;
    EXPECT_EQ(row->StatusBounds(), TRect(valueLeft - 4, 6, valueLeft - 1, 19)) << "one and a half widths left";
    Form->SetReadOnly(true);
    EXPECT_TRUE(row->StatusBounds().IsEmpty());
}

TEST_F(AttributesMaskFieldRows, CommandButtonsLineUpFromTheRightAndClickOnlyOnesLeaveWhileReadOnly) {
    const TRef<TUIAttribute> field = Field(QStringLiteral("A"));
    field->SetCommands({TRef<IUIAttributeCommand>(new TUIAttributeCommand()),
                        TRef<IUIAttributeCommand>(new TUIAttributeCommand()),
                        TRef<IUIAttributeCommand>(new TUIAttributeCommand())});
    Show({field.get()});
    TAttributesMask_FieldView* row = Row(0);
    ASSERT_EQ(row->Bounds().Height(), 25);
    ASSERT_EQ(row->Buttons().size(), 8u);
    // Buttons are 23 wide with 3 between them, placed from the right edge: 475 to 498, then 449 to
    // 472, then 423 to 446. The value ends one pixel before the leftmost, at 422.
    EXPECT_EQ(row->Buttons()[7]->Bounds(), TRect(475, 1, 498, 24));
    EXPECT_EQ(row->Buttons()[6]->Bounds(), TRect(449, 1, 472, 24));
    EXPECT_EQ(row->Buttons()[5]->Bounds(), TRect(423, 1, 446, 24));
    EXPECT_EQ(row->ValueBounds().Right, 422);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(row->Buttons()[size_t(i)]->Bounds().IsEmpty()) << "the lookup buttons of a plain row";

    const struct {
        int32_t X;
        // The low part of a code names the kind of place and each step of 256 the next button,
        // counted from the left: 480 lies in the third button, so 256 * 2.
        int32_t Code;
    } hits[] = {{480, htButtonFirst + 256 * 2}, {450, htButtonFirst + 256}, {430, htButtonFirst}, {300, htFieldValue},
                {2, htFieldLabel}};
    for (const auto& h : hits)
        EXPECT_EQ(Hit(h.X, 12).HitTest, h.Code) << h.X;
    // The bound grows with the buttons too, 256 for each of the three, counted from the value's
    // code.
    EXPECT_EQ(row->MaxFocusableHitTest(), htFieldValue + 256 * 3);

    Show({Field(QStringLiteral("B")).get()});
    row = Row(0);
    // A button with a click handler but an empty command. It is pushed straight into the row's
    // list, so it has no place until the layout below runs.
    row->Buttons().push_back(std::make_unique<TAttributesMask_ButtonInfo>(
        Form.get(), row, QStringLiteral("go"), QString(), TRect(), std::function<bool()>(), -1,
        TRef<IUIAttributeCommand>(), [] {}, 0, std::function<bool()>()));
    Form->UpdateDisplay();
    EXPECT_EQ(row->Buttons().back()->Bounds(), TRect(475, 1, 498, 24));
    // Without a command the button gives up its place, and the value takes the room up to the
    // margin at 498.
    Form->SetReadOnly(true);
    EXPECT_TRUE(row->Buttons().back()->Bounds().IsEmpty());
    EXPECT_EQ(row->ValueBounds().Right, 498);
}

TEST_F(AttributesMaskFieldRows, AMemoOfFiveCharactersReservesTheirLinesLessTwoPixels) {
    // A font whose "Üq" is 13 pixels high, as in the example.
    QFont font = Form->font();
    // The height is measured before the first change, so a form font that is 13 high already is
    // kept. The last size set is 19, which only the check after the loop measures.
    for (int size = 8; size < 20 && QFontMetrics(font, Form->viewport()).height() != 13; ++size)
        font.setPixelSize(size);
    if (QFontMetrics(font, Form->viewport()).height() != 13) GTEST_SKIP() << "no size of the font is 13 high";
    Form->setFont(font);
    const TRef<TUIAttribute> memo = Typed(QStringLiteral("Notes"), dtMemo, QStringLiteral("one"));
    memo->SetHeight(QStringLiteral("5ch"));
    Show({memo.get(), Field(QStringLiteral("Next")).get()});
    TAttributesMask_FieldView* row = Row(0);
    ASSERT_NE(row->ValueViewInfo(), nullptr);
    EXPECT_EQ(row->ValueViewInfo()->MaxLineCount, 5);
    // Five lines of 13 pixels are 65, less 2 is 63, although the text has a single line.
    EXPECT_EQ(row->ValueBounds().Height(), 63);
    EXPECT_EQ(Row(1)->Bounds().Top, row->ExtBounds().Bottom);
}

TEST_F(AttributesMaskFieldRows, AValueThatMakesItsRowTallerMovesTheRowsBelow) {
    const TRef<TUIAttribute> memo = Typed(QStringLiteral("Notes"), dtMemo, QStringLiteral("one"));
    Show({memo.get(), Field(QStringLiteral("Next")).get()});
    const int32_t top = Row(1)->Bounds().Top;
    ASSERT_EQ(top, Row(0)->ExtBounds().Bottom);
    // Only the attribute is changed, with no Show or UpdateDisplay after it: the new value alone
    // has to bring about the layout. The rows are asked for again below instead of being kept from
    // before.
    memo->SetValue(QStringLiteral("one\ntwo\nthree\nfour"));
    EXPECT_EQ(Row(0)->ValueViewInfo()->Text(), QStringLiteral("one\ntwo\nthree\nfour"));
    EXPECT_GT(Row(1)->Bounds().Top, top) << "a full layout ran";
    EXPECT_EQ(Row(1)->Bounds().Top, Row(0)->ExtBounds().Bottom);
}

TEST_F(AttributesMaskFieldRows, AFocusedValueHasAFocusRectangleAndALinkIsAHotPlaceOnlyWithAValue) {
    Show({Field(QStringLiteral("A")).get(), Field(QStringLiteral("B")).get()});
    Form->FocusView(Row(1), htFieldValue, true);
    TRect expected = Row(1)->ValueExtBounds();
    // The rectangle reaches one pixel further right than the value's outer bounds.
    ++expected.Right;
    EXPECT_EQ(Form->View()->FocusRect(), expected);
    // The point (2, 12) lies in the label column of the first row, halfway down its 25 pixels.
    EXPECT_FALSE(Hit(2, 12).CanFocus) << "the label outside the designer";
    Form->SetIsDesigner(true);
    Form->FocusView(Row(1), htFieldLabel, true);
    TRect label = Row(1)->ExtFieldBounds();
    label.Right -= 6;
    label.Inflate(1, 1);
    EXPECT_EQ(Form->View()->FocusRect(), label);
    EXPECT_TRUE(Hit(2, 12).CanFocus);
    // Back to the normal mode, so that the links below are not judged by the designer's rules.
    Form->SetIsDesigner(false);

    for (const char* link : {"x", ""}) {
        Show({Typed(QStringLiteral("Home"), dtHyperLink, QString::fromUtf8(link)).get()});
        EXPECT_EQ(Row(0)->GetIsHotPlace(htFieldValue), *link != 0) << link;
        // The hot place is set by hand, so no mouse has to move.
        Form->HotTrack.View = Row(0);
        Form->HotTrack.HitTest = htFieldValue;
        // This holds for the empty link as well: CanBeHot goes by the place under the mouse, while
        // GetIsHotPlace also asks for a value.
        EXPECT_TRUE(Row(0)->CanBeHot());
        Form->HotTrack.HitTest = htFieldLabel;
        EXPECT_FALSE(Row(0)->CanBeHot()) << "only the value of a link";
        // The next round shows a new list, so the hot place must not keep pointing at a view of
        // this one.
        Form->HotTrack.Clear();
    }
}

TEST_F(AttributesMaskFieldRows, ANullValueShowsTheNullStringOrInTheDesignerTheFieldsName) {
    Form->Options().SetNullString(QStringLiteral("(none)"));
    Show({Typed(QStringLiteral("CITY"), dtVarString, TVariant::Null()).get()});
    EXPECT_EQ(Row(0)->ValueViewInfo()->Text(), QStringLiteral("(none)"));
    Form->SetIsDesigner(true);
    // The null string is still set here, so this also shows that the designer's name in braces
    // goes before it.
    Show({Typed(QStringLiteral("CITY"), dtVarString, TVariant::Null()).get()});
    EXPECT_EQ(Row(0)->ValueViewInfo()->Text(), QStringLiteral("{CITY}"));
}

TEST_F(AttributesMaskFieldRows, AClosedEditorIsFreedOnALaterCallNoSoonerThanItsDelay) {
    // A QPointer does not own its object and turns null when the object is deleted, so it can
    // watch what the form does with an object it was given.
    QPointer<QObject> first = new QObject();
    Form->Garbage(std::unique_ptr<QObject>(first.data()), 100);
    Form->GarbageCollect(false);
    EXPECT_FALSE(first.isNull()) << "not within its delay";
    // 120 milliseconds take the first object past its delay of 100. Nothing is freed by the wait
    // itself that the test relies on; the next call to Garbage does it.
    QTest::qWait(120);
    QPointer<QObject> second = new QObject();
    Form->Garbage(std::unique_ptr<QObject>(second.data()), 100);
    EXPECT_TRUE(first.isNull()) << "due, freed by the next hand-over";
    EXPECT_FALSE(second.isNull());
    // The second object's delay has hardly begun, so its end here comes from the form's
    // destruction and not from its age.
    Form.reset();
    EXPECT_TRUE(second.isNull()) << "the form frees the rest with itself";
}

// ----- painting -----

struct AttributesMaskFieldRowsPaint : ::testing::TestWithParam<bool>, TPlainForm {
    void SetUp() override { MakeForm(GetParam()); }
    // The form goes before the style is set back, and the style is set back after both parameters,
    // so a dark run does not colour the tests that follow.
    void TearDown() override {
        Form.reset();
        UseGalleryStyle(false);
    }
    // RGB32 has no alpha, the same format as the expected image, so pixels compare directly.
    QImage Grab() { return Form->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QString Name(const char* AName) const { return QString::fromUtf8(AName) + (GetParam() ? "-dark" : "-light"); }
    // Neither the form nor a value editor it opened has the focus.
    void Unfocus() {
        // The editor goes first: hiding a widget that has the focus can pass the focus on to the
        // form, which the next line then takes away.
        Form->ValueEditorHide(false);
        Form->clearFocus();
    }
    static QColor Colour(TColor AColor) { return TStyleColors::ToQColor(AColor); }
    TAttributesMask_FieldView* Row(int32_t AIndex) { return View(AIndex)->AsFieldView(); }
};

// The row drawn by its rules: background, label and suffix in the control font's colour, the value
// in the view's foreground, nothing else.
TEST_P(AttributesMaskFieldRowsPaint, ARowShowsItsLabelSuffixAndValue) {
    const TRef<TUIAttribute> city = MakeRef<TUIAttribute>(QStringLiteral("CITY"), QStringLiteral("Harbour Town"), dtVarString);
    city->SetLabel(QStringLiteral("City"));
    Show({city.get()});
    // A focused value would be painted in the selection colours or covered by its editor.
    Unfocus();
    TAttributesMask_FieldView* row = Row(0);
    QImage expected(Form->viewport()->size(), QImage::Format_RGB32);
    expected.fill(Colour(Form->Color()));
    QPainter painter(&expected);
    painter.fillRect(row->BorderBounds().ToQRect(), Colour(row->EffectiveBgColor()));
    painter.setFont(Form->font());
    painter.setPen(Colour(Form->FontColor()));
    painter.drawText(row->FieldBounds().ToQRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("City"));
    painter.drawText(row->FieldTextSuffixBounds().ToQRect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral(":"));
    const QRect value = row->ValueBounds().ToQRect();
    // The value's background is filled after the label is drawn, in the same order as a row
    // paints, so a label that ran over would be cut off here.
    painter.fillRect(value, Colour(row->EffectiveBgColor()));
    painter.setPen(Colour(row->EffectiveFgColor()));
    // The text keeps 2 pixels free on either side of the value.
    painter.drawText(value.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("Harbour Town"));
    // The painter must let go of the image before it is compared.
    painter.end();
    EXPECT_TRUE(SameImage(Grab(), expected, Name("field-row")));
}

TEST_P(AttributesMaskFieldRowsPaint, SelectionHotLinksAndCommandlessButtonsFollowFocusAndHotTracking) {
    const TRef<TUIAttribute> link = MakeRef<TUIAttribute>(QStringLiteral("HOME"), QStringLiteral("x"), dtHyperLink);
    link->SetLabel(QStringLiteral("Home"));
    const TRef<TUIAttribute> other = Field(QStringLiteral("Other"));
    Show({link.get(), other.get()});
    TAttributesMask_FieldView* row = Row(0);
    row->Buttons().push_back(std::make_unique<TAttributesMask_ButtonInfo>(
        Form.get(), row, QStringLiteral("go"), QString(), TRect(), std::function<bool()>(), -1,
        TRef<IUIAttributeCommand>(), [] {}, 0, std::function<bool()>()));
    // The focus goes to the other row, so the first is neither focused nor hot. UpdateDisplay then
    // gives the button added by hand its place.
    Form->FocusView(Row(1), htFieldValue, true);
    Unfocus();
    Form->UpdateDisplay();
    const TRect button = row->Buttons().back()->Bounds();
    const TRect value = row->ValueBounds();
    // One pixel in from the corner lies before the text, which begins 2 pixels in, so this point
    // shows the bare background.
    const QPoint inside(value.Left + 1, value.Top + 1);
    const QRgb background = Colour(row->EffectiveBgColor()).rgb();
    const QRgb selection = Form->palette().color(QPalette::Highlight).rgb();
    // Counts pixels of pure red only. Smoothed edges of the letters have mixed colours and drop
    // out, so the checks ask for more than 3 and not for an exact number.
    const auto redPixels = [&](const QImage& AImage) {
        int red = 0;
        for (int y = value.Top; y < value.Bottom; ++y)
            for (int x = value.Left; x < value.Right; ++x)
                red += AImage.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
        return red;
    };
    QImage grab = Grab();
    EXPECT_EQ(grab.pixel(inside), background) << "not focused";
    EXPECT_EQ(grab.pixel(button.Left + button.Width() / 2, button.Top + button.Height() / 2), background)
        << "a button without command stays hidden on a row neither focused nor hot";
    EXPECT_EQ(redPixels(grab), 0);

    // The selection colours need real keyboard focus, which a widget gets only in an active
    // window.
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->setFocus();
    Form->FocusView(row, htFieldValue, true);
    ASSERT_TRUE(Form->HasFocus());
    grab = Grab();
    EXPECT_EQ(grab.pixel(inside), selection) << "the focused value in the selection colours";
    EXPECT_NE(grab.pixel(button.Left + button.Width() / 2, button.Top + 2), background) << "the focused row's button";

    Form->HotTrack.View = row;
    Form->HotTrack.HitTest = htFieldValue;
    Form->viewport()->update();
    EXPECT_GT(redPixels(Grab()), 3) << "a hot link turns red while selected";
    Unfocus();
    Form->FocusView(Row(1), htFieldValue, true);
    // Set again after the focus has moved, so the result does not hang on what a change of focus
    // does to the hot place.
    Form->HotTrack.View = row;
    Form->HotTrack.HitTest = htFieldValue;
    grab = Grab();
    EXPECT_GT(redPixels(grab), 3) << "and while not";
    EXPECT_EQ(grab.pixel(inside), background);
}

// The parameter is the dark flag; the names make the runs end in "Light" and "Dark".
INSTANTIATE_TEST_SUITE_P(Styles, AttributesMaskFieldRowsPaint, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& AInfo) { return AInfo.param ? "Dark" : "Light"; });

} // namespace
