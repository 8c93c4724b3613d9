// The record form's layout and hit tests: the form's metrics from the example measures (bold "0" 7,
// "Üq" 13, edit height 21), margins from size texts, the header of a panel, the tabs of a sheet,
// the columns of a split, spaces, the root and the focus rectangle; tables of cases over forms of
// plain attributes, shown offscreen without a frame.
#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"

#include "Client/model/Client.UIFont.h"
#include "Client/model/Client.UISize.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace UITests;
using namespace AttributesMaskTests;

// GoogleTest builds a new fixture for each test and SetUp gives it a new form, so a size, scale,
// option or designer flag set in one test does not reach the next. Inside a test the form is
// reused from case to case, which is why the loops below set again whatever their cases vary.
struct AttributesMaskLayout : ::testing::Test, TPlainForm {
    void SetUp() override { MakeForm(false); }
    void TearDown() override { Form.reset(); }
};

// ----- rectangles, areas and codes -----

TEST_F(AttributesMaskLayout, RectanglesOverlapStrictlyAndDropSitesTakeTheOuterTenthsAndHalves) {
    // The box is 100 by 40, so the outer tenths are 10 wide and the halves meet at y = 20. x = 5
    // falls in the left tenth and x = 95 in the right one; at x = 50 neither side applies and the
    // vertical half decides, y = 10 giving the top and y = 30 the bottom. The last three points
    // lie on edges and so belong to no area.
    const TRect box(0, 0, 100, 40);
    const struct {
        int32_t X, Y;
        TAttributesMask_ViewArea Area;
        bool Inside;
    } cases[] = {{5, 20, vaLeft, true},   {95, 20, vaRight, true},  {50, 10, vaTop, true}, {50, 30, vaBottom, true},
                 {50, 20, vaNone, true},  {0, 20, vaNone, false},   {100, 20, vaNone, false}, {50, 40, vaNone, false}};
    for (const auto& c : cases) {
        // (50, 20) lies on the line between the halves: neither half holds it.
        EXPECT_EQ(GetRectArea(box, QPoint(c.X, c.Y), true, true), c.Area) << c.X << "," << c.Y;
        EXPECT_EQ(box.Intersects(TRect::At(c.X, c.Y)), c.Inside) << "a point on an edge is outside";
    }
    // The first rectangle lies within the second's span but starts and ends at x = 10, so an
    // overlap test on the edges alone could accept it.
    EXPECT_FALSE(IntersectRectWithWidth(TRect(10, 0, 10, 40), TRect(0, 0, 100, 40))) << "no width, no hit";
    // Button codes go up in steps of 256: the panel test below finds its second button at
    // htButtonFirst + 256. The index is therefore counted in whole steps, and this code belongs to
    // the third button, index 2.
    EXPECT_EQ(ButtonIndexFromHitTest(0x30600), 2);
    // The four numbers are insets in the order left, top, right, bottom: the right edge becomes
    // 100 - 3 = 97 and the bottom 40 - 4 = 36.
    EXPECT_EQ(CalcClientRect(box, 1, 2, 3, 4), TRect(1, 2, 97, 36));
}

// ----- the form's metrics -----

TEST_F(AttributesMaskLayout, TheExampleMeasuresGiveTheRowHeightTheIndentAndTheInfoPane) {
    // The info pane is two rows high, 2 × 25 = 50, and the form must still have one row above it.
    // Rows is therefore 3 with the pane and 1 without, and the border changes only the
    // BorderSize() part of the minimum height.
    const struct {
        bool InfoPane, Border;
        int32_t PaneHeight, Rows;
    } cases[] = {{false, false, 0, 1}, {true, false, 50, 3}, {true, true, 50, 3}, {false, true, 0, 1}};
    for (const auto& c : cases) {
        Form->SetShowBorder(c.Border);
        Form->Options().SetInfoPane(c.InfoPane);
        TAttributesMask_View* view = Form->View();
        // The expected numbers follow from the measures: the row is the edit height 21 plus 4, the
        // indent two widths of the bold "0" (2 × 7) and the smallest value column twenty of them
        // (20 × 7).
        EXPECT_EQ(view->ViewHeight(), 25);
        EXPECT_EQ(view->LevelIndent(), 14);
        EXPECT_EQ(view->MinValueWidth(), 140);
        EXPECT_EQ(view->InfoPanelHeight(), c.PaneHeight);
        EXPECT_EQ(Form->minimumHeight(), 2 * Form->BorderSize() + c.Rows * 25 + 1) << c.InfoPane << c.Border;
        const TRect client = Form->ClientBounds();
        // The pane takes the full client width and the lowest 50 pixels. Without a pane the bounds
        // must be the empty rectangle, not a strip of no height at the bottom.
        EXPECT_EQ(view->InfoPanelBounds(),
                  c.InfoPane ? TRect(0, client.Bottom - 50, client.Right, client.Bottom) : TRect());
        // The root spans the inner width and reaches the inner bottom, above the pane.
        EXPECT_EQ(Root()->ExtBounds(), Form->InnerClientBounds());
        EXPECT_EQ(Form->InnerClientBounds().Bottom, client.Bottom - c.PaneHeight);
    }
}

// Pixel sizes follow the form's scale, percentages do not: 10px at 3/2 gives 15, while 10% of a
// 600 wide form stays 60 at the same scale. A bare number counts as pixels, and 2ch is two
// character widths, 2 × 7 = 14.
TEST_F(AttributesMaskLayout, MarginsAreSizeTextsAgainstTheInnerAreaAtTheFormsScale) {
    const struct {
        int32_t Numerator, Denominator, Width;
        TUISide Side;
        const char* Value;
        int32_t Margin;
    } cases[] = {{1, 1, 500, TUISide::Left, "10%", 50}, {1, 1, 500, TUISide::Left, "2ch", 14},
                 {1, 1, 500, TUISide::Left, "10", 10},  {1, 1, 500, TUISide::Left, "10px", 10},
                 {3, 2, 500, TUISide::Left, "10px", 15}, {3, 2, 600, TUISide::Left, "10%", 60},
                 {1, 1, 500, TUISide::Right, "10%", 50}, {1, 1, 500, TUISide::Top, "8", 8}};
    for (const auto& c : cases) {
        // The width and the scale are set before Show, since the margins are worked out against
        // both when the rows are laid out.
        Form->resize(c.Width, 400);
        Form->SetScaleFactor(c.Numerator, c.Denominator);
        const TRef<TUIAttributeSpace> space = Space();
        space->GetMargins()->SetSide(c.Side, TVariant(QString::fromUtf8(c.Value)));
        Show({space.get()});
        TAttributesMask_BaseView* view = View(0);
        // The row height is read back after the scale is set, so the expected rectangle holds at
        // 3/2 as well as at 1/1.
        const int32_t row = Form->View()->ViewHeight();
        const TRect b = view->Bounds();
        const int32_t left = c.Side == TUISide::Left ? c.Margin : 0;
        const int32_t right = c.Side == TUISide::Right ? c.Margin : 0;
        const int32_t top = c.Side == TUISide::Top ? c.Margin : 0;
        // A left or right margin narrows the content while a top margin shifts it. 10% on the
        // right of 500 leaves a right edge of 450; 8 on top gives a row from 8 to 8 + row.
        EXPECT_EQ(b, TRect(left, top, c.Width - right, top + row)) << c.Value << " at " << c.Numerator;
        // The top margin moves the content down without shortening it.
        EXPECT_EQ(view->ExtBounds(), TRect(0, 0, c.Width, b.Bottom));
        EXPECT_EQ(view->ExtBoundsWithoutMargins(), b);
    }
    // The extended bounds reach the top and the bottom margin below the given row.
    Form->SetScaleFactor(1, 1);
    const TRef<TUIAttributeSpace> space = Space();
    // One side is given as an integer and the other as a text with a unit; both forms are
    // accepted, and the extended bottom is 25 + 8 + 3 = 36.
    space->GetMargins()->SetSide(TUISide::Top, TVariant(8));
    space->GetMargins()->SetSide(TUISide::Bottom, TVariant(QStringLiteral("3px")));
    Show({space.get()});
    EXPECT_EQ(View(0)->Bounds().Top, 8);
    EXPECT_EQ(View(0)->ExtBounds().Bottom, 25 + 8 + 3);
}

// A height is checked when the rows are laid out, not when it is set: SetHeight takes the bad text
// quietly and UpdateDisplay throws.
TEST_F(AttributesMaskLayout, AHeightOrWidthThatIsNoSizeStopsThePassWithTheSizeMessage) {
    const TRef<TUIAttributeSpace> tall = Space();
    tall->SetHeight(TVariant(QStringLiteral("39px")));
    const TRef<TUIAttributeSpace> below = Space();
    Show({tall.get(), below.get()});
    EXPECT_EQ(View(0)->Bounds().Height(), 39);
    EXPECT_EQ(View(1)->Bounds().Top, 39);
    // The message is compared as a whole, so its wording and spelling must match the thrown text
    // character for character.
    const QString message = QStringLiteral("Warning: ViewSize value is invalid! Value must be like: 10 or 10px ot 10ch or 10%.");
    tall->SetHeight(TVariant(QStringLiteral("10pt")));
    EXPECT_EQ(Thrown([&] { Form->UpdateDisplay(); }), message);
    // 39 is the position from the earlier, valid pass. Had the pass gone on with some fallback
    // height for the first row, the second row would have moved.
    EXPECT_EQ(View(1)->Bounds().Top, 39) << "the pass stopped before the next row";
    // The exception leaves from the middle of a display pass, so any lock held there has to be
    // released on the way out; a form left locked would fail here.
    EXPECT_FALSE(Form->Locked());

    const TRef<TUIAttributeSpace> column = Space(TVariant(QStringLiteral("10pt")));
    // A column's width goes through the same check as a row's height, and here the error already
    // comes out of Show, because the split is laid out there.
    EXPECT_EQ(Thrown([&] { Show({Split({column.get()}).get()}); }), message);
    EXPECT_FALSE(Form->Locked());
}

// ----- panels -----

TEST_F(AttributesMaskLayout, APanelsHeaderTabAndButtonsStandInItsFirstRow) {
    // Row height 24: buttons of side 22, right-aligned S(2) from the edge and touching.
    Form->View()->SetMeasures(TAttributesMaskMeasures{7, 13, 20});
    // The caption gives the panel a header row, and the one field below it shows where the rows
    // begin.
    const TRef<TUIAttributePanel> panel = Panel(QStringLiteral("Address"), {Field(QStringLiteral("City")).get()});
    // Each command becomes a button in the header. They keep their order from left to right, so
    // the last one stands at the right edge.
    panel->SetCommands({TRef<IUIAttributeCommand>(new TUIAttributeCommand()),
                        TRef<IUIAttributeCommand>(new TUIAttributeCommand())});
    Show({panel.get()});
    auto* view = View(0)->AsPanelView();
    const TRect b = view->Bounds();
    ASSERT_EQ(view->Buttons().size(), 2u);
    // The side is the row height less 2, with one pixel free above and below: from b.Right - 24 to
    // b.Right - 2 is 22 wide, and so is b.Top + 1 to b.Top + 23. The first button ends exactly
    // where this one starts.
    EXPECT_EQ(view->Buttons()[1]->Bounds(), TRect(b.Right - 24, b.Top + 1, b.Right - 2, b.Top + 23));
    EXPECT_EQ(view->Buttons()[0]->Bounds(), TRect(b.Right - 46, b.Top + 1, b.Right - 24, b.Top + 23));
    // The outline has five points: bottom left, top left, top right, bottom right, and the first
    // again to close it. The top runs 23 past the caption's right edge, which is the row height
    // less 1, so the slant falls at 45 degrees.
    const TAttributesMask_Polygon& tab = view->CaptionPoligon();
    const TRect caption = view->CaptionBounds();
    EXPECT_EQ(caption.Left, b.Left + 2);
    EXPECT_EQ(tab[0], QPoint(b.Left, b.Top + 23));
    EXPECT_EQ(tab[1], QPoint(b.Left, b.Top)) << "a vertical left edge";
    EXPECT_EQ(tab[2], QPoint(caption.Right + 23, b.Top)) << "a right edge slanting down to the left";
    EXPECT_EQ(tab[3], QPoint(caption.Right, b.Top + 23));
    EXPECT_EQ(tab[4], tab[0]);
    EXPECT_EQ(view->GetView(0)->Bounds().Top, b.Top + 24) << "the rows start under the header";

    const struct {
        int32_t X, Y, Code;
        bool CanFocus;
    } cases[] = {{b.Right - 10, b.Top + 10, htButtonFirst + 256, true},
                 {b.Right - 30, b.Top + 10, htButtonFirst, true},
                 {caption.Left + 3, b.Top + 12, htPanelCaption, false},
                 {b.Right - 100, b.Top + 12, htPanelStrip, false}};
    // The points run from right to left across the header: the second button, the first button,
    // the caption, and the free strip between the tab and the buttons. In this form the buttons
    // can take the focus, the caption and the strip cannot.
    for (const auto& c : cases) {
        const TAttributesMaskHitTestInfo hit = Hit(c.X, c.Y);
        EXPECT_EQ(hit.View, view) << c.X;
        EXPECT_EQ(hit.HitTest, c.Code) << c.X;
        EXPECT_EQ(hit.CanFocus, c.CanFocus) << c.X;
    }
    // The strip's area begins at the tab's upper right corner, not at the foot of its slant, and
    // is as high as the whole header row.
    EXPECT_EQ(Hit(b.Right - 100, b.Top + 12).HitArea, TRect(tab[2].x(), b.Top, b.Right, b.Top + 24));
}

TEST_F(AttributesMaskLayout, AButtonWithoutHandlerOrCommandHasNoBoundsAndIsNeverHit) {
    const TRef<TUIAttributePanel> panel = Panel(QStringLiteral("Address"), {});
    Show({panel.get()});
    TAttributesMask_BaseView* view = View(0);
    // The button is put straight into the view's list with empty functions and a null command, so
    // nothing could run on a click. Its bounds are settled by the UpdateDisplay that follows.
    view->Buttons().push_back(std::make_unique<TAttributesMask_ButtonInfo>(
        Form.get(), view, QStringLiteral("idle"), QString(), TRect(), std::function<bool()>(), -1,
        TRef<IUIAttributeCommand>(), std::function<void()>(), 0, std::function<bool()>()));
    Form->UpdateDisplay();
    EXPECT_TRUE(view->Buttons()[0]->Bounds().IsEmpty());
    const TRect b = view->Bounds();
    // The scan covers the right end of the header, where a lone button would stand. A button is
    // nearly as wide as the row is high, so steps of 3 cannot jump over it.
    for (int32_t x = b.Right - 30; x < b.Right; x += 3)
        EXPECT_NE(Hit(x, b.Top + 12).HitTest, htButtonFirst) << x;
}

TEST_F(AttributesMaskLayout, APointInAPanelOnNoneOfItsRowsAnswersThePanelWithNoCode) {
    const TRef<TUIAttributePanel> panel = Panel(QString(), {Field(QStringLiteral("City")).get()});
    // The row ends at y = 25 and the margin adds 40 below it. The point at y = 40 is thus inside
    // the panel's extended bounds but under its only row, while y = 12 is on the row.
    panel->GetMargins()->SetSide(TUISide::Bottom, TVariant(40));
    Show({panel.get()});
    TAttributesMask_BaseView* view = View(0);
    ASSERT_EQ(view->GetView(0)->Bounds().Top, 0) << "no caption, no header row";
    const TAttributesMaskHitTestInfo below = Hit(100, 40);
    EXPECT_EQ(below.View, view);
    EXPECT_EQ(below.HitTest, 0);
    EXPECT_EQ(below.Mouse, QPoint(100, 40));
    EXPECT_EQ(Hit(100, 12).View, view->GetView(0)) << "the row itself";
}

// Each colour channel is multiplied and rounded by itself. The first two colours are picked for
// their exact halves: rounding halves up would give 179 and 11 where 178 and 10 are expected.
TEST_F(AttributesMaskLayout, TheHeaderColourIsSeventyPercentOfTheBackgroundHalvesToEven) {
    const TRef<TUIAttributePanel> panel = Panel(QStringLiteral("Address"), {});
    Show({panel.get()});
    auto* view = View(0)->AsPanelView();
    view->SetBgColor(RGBToColor(0xFFFFFF));
    EXPECT_EQ(view->HeaderColor(), RGBToColor(0xB2B2B2)) << "255 × 0.7 = 178.5 gives 178";
    view->SetBgColor(RGBToColor(0x050A0F));
    EXPECT_EQ(view->HeaderColor(), RGBToColor(0x04070A)) << "3.5 gives 4, 7 stays, 10.5 gives 10";
    // A transparent panel has no colour of its own to darken, so the form's colour is used: the
    // channels 100, 150 and 200 become 70, 105 and 140, which is 0x46698C.
    Form->SetColor(RGBToColor(0x6496C8));
    view->SetBgColor(clTransparent);
    EXPECT_EQ(view->HeaderColor(), RGBToColor(0x46698C)) << "of the parent's effective background";
}

TEST_F(AttributesMaskLayout, ACaptionWiderThanItsPanelIsPulledBackAndTheStripKeepsItsCorner) {
    // At a width of 120 the caption cannot fit, which forces the tab to be shifted left.
    Form->resize(120, 400);
    const TRef<TUIAttributePanel> panel = Panel(QStringLiteral("A caption far wider than its narrow form"), {});
    Show({panel.get()});
    auto* view = View(0)->AsPanelView();
    const TAttributesMask_Polygon& tab = view->CaptionPoligon();
    EXPECT_LE(view->CaptionBounds().Right, view->ExtBounds().Right);
    EXPECT_EQ(tab[2].x(), view->Bounds().Right - 1) << "pulled back to S(1) inside";
    // Both right-hand corners move together. The row is 25 high here, so the slant is again the
    // row height less 1; moving the top corner alone would have bent the edge.
    EXPECT_EQ(tab[2].x() - tab[3].x(), 24) << "the slant stays";
    EXPECT_GT(view->RemainingPoligon()[1].x(), view->ExtBounds().Right) << "the strip's old corner";
}

// ----- sheets -----

TEST_F(AttributesMaskLayout, InactiveTabsAreLowerAndEachTabBeginsWhereThePreviousTopEnds) {
    // A scale other than 1 shows that the drop of the inactive tabs is a scaled distance: S(2) is
    // 3 at 3/2, so a fixed 2 would fail.
    Form->SetScaleFactor(3, 2);
    Show({Sheet({Panel(QStringLiteral("One"), {}).get(), Panel(QStringLiteral("Two"), {}).get(),
                 Panel(QStringLiteral("Three"), {}).get()},
                1)
              .get()});
    auto* sheet = View(0)->AsSheetView();
    const TRect strip = sheet->Bounds();
    const int32_t d = Form->S(2);
    ASSERT_EQ(d, 3);
    const TAttributesMask_Polygon& one = sheet->Pages(0)->CaptionPoligon();
    const TAttributesMask_Polygon& two = sheet->Pages(1)->CaptionPoligon();
    const TAttributesMask_Polygon& three = sheet->Pages(2)->CaptionPoligon();
    EXPECT_EQ(one[0].x(), one[1].x()) << "the first tab's left edge is vertical";
    EXPECT_EQ(one[1].y(), strip.Top + d);
    EXPECT_EQ(two[1].y(), strip.Top) << "the active tab stands up";
    EXPECT_EQ(three[1].y(), strip.Top + d);
    // Neighbouring tabs share one slanted edge: the top left corner of a tab is where the previous
    // top ends, and its bottom left corner is the previous bottom right one. This holds although
    // the two tops stand at different heights.
    EXPECT_EQ(two[1].x(), sheet->Pages(0)->CaptionBounds().Right) << "where the first tab's top ends";
    EXPECT_EQ(two[0].x(), one[3].x()) << "the slanted edges meet";
    EXPECT_EQ(three[0].x(), two[3].x());
    // The pages lie over each other under the strip, as tall as the tallest.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(sheet->Pages(i)->ExtBounds(), sheet->Pages(0)->ExtBounds());
    // The point lies just inside the top right corner of the last tab. The hit names the page
    // under the mouse, index 2, although page 1 is the active one, and its area is the caption's
    // rectangle, not the slanted outline.
    const TAttributesMaskHitTestInfo tab = Hit(three[2].x() - 2, strip.Top + 15);
    EXPECT_EQ(tab.HitTest, htSheetTab);
    EXPECT_EQ(tab.ActivePageIndex, 2);
    EXPECT_EQ(tab.PageCount, 3);
    EXPECT_EQ(tab.HitArea, sheet->Pages(2)->CaptionBounds());
    EXPECT_EQ(Hit(strip.Right - 3, strip.Top + 15).HitTest, htSheetStrip);
}

TEST_F(AttributesMaskLayout, AFarRightActiveTabScrollsInOrIsTrimmedAndTheFirstNeverScrolls) {
    const QString wide = QStringLiteral("A rather long caption of a page");
    // Three situations: the wide first tab is active and runs out of a 160 wide form; the fourth
    // tab fits into 380 once the tabs have scrolled; at 100 the form is too narrow even after
    // scrolling, so the tab is cut.
    const struct {
        int32_t Width, Active;
        bool Trimmed;
    } cases[] = {{160, 0, false}, {380, 3, false}, {100, 3, true}};
    for (const auto& c : cases) {
        Form->resize(c.Width, 400);
        Show({Sheet({Panel(wide, {}).get(), Panel(QStringLiteral("Two"), {}).get(),
                     Panel(QStringLiteral("Three"), {}).get(), Panel(QStringLiteral("Four"), {}).get(),
                     Panel(QStringLiteral("Five"), {}).get()},
                    c.Active)
                  .get()});
        auto* sheet = View(0)->AsSheetView();
        const TRect strip = sheet->Bounds();
        const TAttributesMask_Polygon& active = sheet->Pages(c.Active)->CaptionPoligon();
        if (c.Active == 0) {
            // Scrolling would push the start of the first caption out of sight, so the tab stays
            // at the left edge and its right side runs past the strip.
            EXPECT_EQ(active[1].x(), strip.Left) << "nothing scrolls";
            EXPECT_GT(active[3].x(), strip.Right);
            continue;
        }
        if (!c.Trimmed) {
            EXPECT_EQ(active[3].x(), strip.Right - 2) << "its bottom-right corner S(2) inside";
            continue;
        }
        // Scrolling stops when the active tab's left corner reaches this limit. What still sticks
        // out on the right is taken off the tab's width, and the tabs after it are placed from the
        // shortened edge.
        EXPECT_EQ(active[1].x(), strip.Height() + 1) << "its top-left corner at the limit";
        EXPECT_EQ(active[3].x(), strip.Right - 3);
        EXPECT_EQ(sheet->Pages(4)->CaptionPoligon()[0].x(), active[3].x()) << "the next tab follows";
    }
}

TEST_F(AttributesMaskLayout, HidingTheActivePageActivatesTheNearestVisibleOneInBothAttributes) {
    // A layout and a data sheet over the same pages.
    const TRef<TUIAttributeSheet> layout = MakeRef<TUIAttributeSheet>();
    // Both attributes start on page 1, so a change that reached only one of them would show as a
    // difference in the loop below.
    const TRef<TUIAttributeSheet> data = MakeRef<TUIAttributeSheet>();
    layout->SetActivePage(1);
    data->SetActivePage(1);
    // The views are built by hand because the sheet needs both a layout and a data attribute. The
    // pages get a layout attribute only, with null for the data.
    auto* sheet = new TAttributesMask_SheetView(Form.get(), Root(), false, layout.get(), data.get());
    std::vector<TRef<TUIAttributePanel>> pages;
    for (const char* caption : {"One", "Two", "Three"}) {
        pages.push_back(MakeRef<TUIAttributePanel>(QString::fromUtf8(caption)));
        new TAttributesMask_PanelView(Form.get(), sheet, false, pages.back().get(), nullptr);
    }
    // The cases build on each other, so their order matters. Hiding page 1 leaves 0 and 2 equally
    // near, and the earlier one wins; hiding page 0 then leaves only page 2, since page 1 is still
    // hidden.
    const struct {
        int32_t Hide, Active;
    } cases[] = {{1, 0}, {0, 2}};
    for (const auto& c : cases) {
        pages[size_t(c.Hide)]->SetVisible(false);
        // Hiding only marks the attribute; the new active page is checked after this pass.
        Form->UpdateDisplay();
        EXPECT_EQ(sheet->ActivePageIndex(), c.Active);
        EXPECT_EQ(layout->GetActivePage(), c.Active);
        EXPECT_EQ(data->GetActivePage(), c.Active);
    }
    // With one page left, the search from the front and the search from the back must meet on it.
    EXPECT_EQ(sheet->GetFirstVisiblePage(), 2);
    EXPECT_EQ(sheet->GetLastVisiblePage(), 2);
    sheet->SetActivePageIndex(7);
    EXPECT_EQ(sheet->ActivePageIndex(), 2) << "out of range: nothing";
}

// ----- splits and spaces -----

TEST_F(AttributesMaskLayout, ASplitSharesItsRowByTheWidthSettings) {
    // The form is 500 wide. A fixed 100px leaves 400, which the two columns without a width share
    // equally as 200 each. Percentages are taken of the whole 500, and when they add up to more
    // than 100 the last column gets what is left: 60% is 300, so the second has 200 instead of
    // 300.
    const struct {
        std::vector<TVariant> Widths;
        std::vector<int32_t> Expected;
    } cases[] = {{{TVariant(), TVariant(QStringLiteral("100px")), TVariant()}, {200, 100, 200}},
                 {{TVariant(QStringLiteral("20%")), TVariant(QStringLiteral("30%")), TVariant(QStringLiteral("50%"))},
                  {100, 150, 250}},
                 {{TVariant(QStringLiteral("60%")), TVariant(QStringLiteral("60%"))}, {300, 200}}};
    for (const auto& c : cases) {
        const TRef<TUIAttributeHorizontalSplit> split = Split({});
        std::vector<TRef<TUIAttributeSpace>> columns;
        for (const TVariant& width : c.Widths) {
            columns.push_back(Space(width));
            split->GetAttributes()->Add(static_cast<IAttribute*>(columns.back().get()));
        }
        Show({split.get()});
        TAttributesMask_BaseView* view = View(0);
        // x carries the right edge of one column to the next, so a gap or an overlap between them
        // fails even when the widths are right.
        int32_t x = 0;
        for (size_t i = 0; i < c.Expected.size(); ++i) {
            const TRect b = view->GetView(int32_t(i))->Bounds();
            EXPECT_EQ(b.Left, x) << i;
            EXPECT_EQ(b.Width(), c.Expected[i]) << i;
            x = b.Right;
        }
    }
}

// The grip lies at a column's right edge and resizes that column against the next, so the last
// column has none. It answers only a hit made by mouse; the same point asked for otherwise gives
// the space's own code.
TEST_F(AttributesMaskLayout, InTheDesignerASplitsGripAnswersForEveryColumnButTheLast) {
    Form->SetIsDesigner(true);
    Show({Split({Space().get(), Space().get(), Space().get()}).get()});
    TAttributesMask_BaseView* split = View(0);
    const int32_t y = split->GetView(0)->Bounds().Top + 5;
    const struct {
        int32_t Column;
        bool ByMouse;
        int32_t Code;
    } cases[] = {{0, true, htSplitSizing}, {1, true, htSplitSizing}, {2, true, htSpace}, {0, false, htSpace}};
    for (const auto& c : cases) {
        TAttributesMask_BaseView* column = split->GetView(c.Column);
        // Two pixels inside the right edge is within the grip. The view and the split index name
        // the column left of the edge, the one being sized.
        const TAttributesMaskHitTestInfo hit = Hit(column->ExtBounds().Right - 2, y, c.ByMouse);
        EXPECT_EQ(hit.HitTest, c.Code) << c.Column << c.ByMouse;
        EXPECT_EQ(hit.View, column);
        EXPECT_EQ(hit.ActiveSplitIndex, c.Column);
        EXPECT_EQ(hit.SplitCount, 3);
    }
    // Rows of the designer stand a character width lower in their split.
    EXPECT_EQ(split->GetView(0)->Bounds().Top, split->Bounds().Top + 7);
}

TEST_F(AttributesMaskLayout, ASpaceAnswersItsCodeFocusableInTheDesignerElseWhenExpandable) {
    // The two spaces differ only in sub-attributes: the one that has them can be expanded, which
    // gives it something to focus outside the designer.
    const TRef<TUIAttributeSpace> plain = Space();
    const TRef<TUIAttributeSpace> parent = Space();
    parent->SetSubAttributes(List({Field(QStringLiteral("Sub")).get()}).get());
    const struct {
        bool Designer;
        TUIAttributeSpace* Space;
        // CanFocus is about the view as a whole, HitFocusable about the point that was hit. An
        // expandable space can hold the focus, but outside the designer a click on its body does
        // not give it.
        bool CanFocus, HitFocusable;
    } cases[] = {{true, plain.get(), true, true}, {false, plain.get(), false, false}, {false, parent.get(), true, false}};
    for (const auto& c : cases) {
        Form->SetIsDesigner(c.Designer);
        Show({c.Space});
        TAttributesMask_BaseView* view = View(0);
        EXPECT_EQ(view->CanFocus(), c.CanFocus) << c.Designer;
        const TAttributesMaskHitTestInfo hit = Hit(200, view->Bounds().Top + 5);
        EXPECT_EQ(hit.HitTest, htSpace);
        EXPECT_EQ(hit.CanFocus, c.HitFocusable);
        // In the designer the space's own code is the lowest that can be focused; outside it the
        // answer is 0 for both spaces, expandable or not.
        EXPECT_EQ(view->MinFocusableHitTest(), c.Designer ? htSpace : 0);
    }
}

// ----- focus -----

TEST_F(AttributesMaskLayout, TheFocusRectangleIsClampedToItsViewAndNeedsTwoFieldRows) {
    const TRef<TUIAttributeSpace> space = Space();
    space->SetSubAttributes(List({Field(QStringLiteral("Sub")).get()}).get());
    // The rectangle stands 3 inside the row, from 3 to 22 of its 25. A right margin of 490 leaves
    // a view 10 wide, so the right edge is cut from 11 to 10; a margin of 500 leaves no width and
    // the rectangle becomes empty.
    const struct {
        int32_t RightMargin;
        TRect Focus;
    } cases[] = {{0, TRect(3, 3, 11, 22)}, {490, TRect(3, 3, 10, 22)}, {500, TRect()}};
    for (const auto& c : cases) {
        space->GetMargins()->SetSide(TUISide::Right, TVariant(c.RightMargin));
        Show({space.get(), Field(QStringLiteral("A")).get(), Field(QStringLiteral("B")).get()});
        Form->FocusView(View(0), htExpandButton, true);
        EXPECT_EQ(Form->View()->FocusRect(), c.Focus) << c.RightMargin;
    }
    Form->Options().SetTabNavigation(false);
    // The last case left a margin of 500, which would empty the rectangle and hide what is tested
    // next.
    space->GetMargins()->SetSide(TUISide::Right, TVariant(0));
    Show({space.get(), Field(QStringLiteral("A")).get(), Field(QStringLiteral("B")).get()});
    Form->FocusView(View(0), htExpandButton, true);
    EXPECT_TRUE(Form->View()->FocusRectVisible());
    // With B gone one field row is left; the space's own sub-attribute does not count as a second.
    // The rectangle is still worked out, so its emptiness cannot stand in for the visibility
    // check.
    Show({space.get(), Field(QStringLiteral("A")).get()});
    Form->FocusView(View(0), htExpandButton, true);
    EXPECT_FALSE(Form->View()->FocusRect().IsEmpty());
    EXPECT_FALSE(Form->View()->FocusRectVisible()) << "a single field row never shows it";
}

TEST_F(AttributesMaskLayout, EscapeInTheDesignerClimbsOneContainerAndNeverSelectsTheRoot) {
    Form->SetIsDesigner(true);
    Show({Panel(QStringLiteral("Address"), {Field(QStringLiteral("City")).get()}).get()});
    TAttributesMask_BaseView* panel = View(0);
    // The focus starts on the field inside the panel, so there is exactly one container to climb
    // to before the root.
    Form->FocusView(panel->GetView(0), htFieldValue, true);
    Form->setFocus();
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_EQ(Form->GetFocusedView(), panel);
    EXPECT_EQ(Form->FocusedInfo.HitTest, htPanelCaption) << "its lowest focusable code";
    // The panel's parent is the root, which must not be selected, so the second Escape leaves the
    // focus where it is rather than clearing it.
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_EQ(Form->GetFocusedView(), panel);
}

} // namespace
