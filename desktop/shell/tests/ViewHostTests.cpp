// The view host's natives without a server: the link parsing, the automatic sizes of the label and
// the link view, the tab view's active tab by number, the combo box over attribute values, the
// splitter's design-mode outline against the image drawn from its rule, the alignment of children
// with a splitter dragged, the dialog view's buttons, loop and references, and the bitmap capture.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"

#include "Client/model/Client.Attributes.h"

#include "Common/Common.Classes.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

using namespace CalvenorView;
using namespace UITests;

// A tag goes only as part of a complete pair, matched without regard to case: an opening tag that
// lacks its closing bracket and a closing tag with no opening one both stay in the text. A lone
// less-than sign is ordinary text, in the middle or at the end.
TEST(ViewHostNatives, ParseLinksDropsTheLinkTagsAndKeepsEverythingElse) {
    const struct {
        const char* Caption;
        const char* Text;
    } cases[] = {
        {"Go <a href=\"x\">here</a> now", "Go here now"},
        {"<A HREF='y'>all</A>", "all"},
        {"plain", "plain"},
        {"a < b", "a < b"},
        {"ends with <", "ends with <"},
        {"open <a href=\"x\" and more", "open <a href=\"x\" and more"},
        {"no link </a> closes", "no link </a> closes"},
        {"<a>one</a> and <a>two</a>", "one and two"},
        {"", ""},
    };
    for (const auto& row : cases)
        EXPECT_EQ(TLinkView::ParseLinks(QString::fromUtf8(row.Caption)), QString::fromUtf8(row.Text))
            << row.Caption;
}

// The alignment decides which dimension automatic sizing may change: the height for alTop, the
// width for alLeft, neither for alClient. The steps share one label, so each starts from the size
// and flags the step before left behind.
TEST(ViewHostNatives, ALabelAlignedToAnEdgeSizesOnlyAcrossIt) {
    QWidget parent;
    parent.resize(400, 300);
    auto* label = new TLabel(&parent);
    parent.show();
    label->setWordWrap(true);
    label->setGeometry(0, 0, 120, 17);
    const QString text = QStringLiteral("a label whose words wrap over several lines of its width");
    label->SetCaption(text);
    label->SetAlign(alTop);
    label->SetAutoSize(true);
    // The expected height comes from the label's own font, wrapped at the 120 pixels of its width,
    // so the test holds on machines with other fonts. The 10000 is just room enough for all the
    // lines.
    const int lines = label->fontMetrics()
                          .boundingRect(QRect(0, 0, 120, 10000), Qt::TextWordWrap | Qt::TextExpandTabs, text)
                          .height();
    EXPECT_EQ(label->width(), 120) << "aligned top the width stays";
    EXPECT_EQ(label->height(), lines);
    // Guards the comparison above: if the text fitted on one line, a label that ignored wrapping
    // would pass as well.
    EXPECT_GT(lines, 2 * label->fontMetrics().height()) << "the text wrapped";
    // A narrower label aligned top wraps again and grows.
    label->resize(50, label->height());
    // No AdjustBounds call comes before this check, so the resize itself has to make the label
    // measure again.
    EXPECT_GT(label->height(), lines);

    label->setWordWrap(false);
    label->SetAlign(alLeft);
    // 33 is a height the text would not give by itself, so a label that wrongly set its height in
    // AdjustBounds would be noticed.
    label->resize(label->width(), 33);
    label->AdjustBounds();
    EXPECT_EQ(label->height(), 33) << "aligned left the height stays";
    // Without word wrap the text is one line, and the label must be as wide as that line, however
    // wide the parent is.
    EXPECT_EQ(label->width(),
              label->fontMetrics().boundingRect(QRect(0, 0, 100000, 1000), Qt::TextExpandTabs, text).width());

    label->SetAlign(alClient);
    label->resize(50, 50);
    label->AdjustBounds();
    EXPECT_EQ(label->size(), QSize(50, 50)) << "aligned to the client nothing changes";
}

// The size follows the visible text: the tags count for nothing, and 4 pixels are added to the
// width and to the height. Automatic sizing is on before the caption is set, so setting the
// caption must resize the view.
TEST(ViewHostNatives, ALinkViewMeasuresItsTextWithoutTheTagsAndFourBorders) {
    QWidget parent;
    auto* link = new TLinkView(&parent);
    link->setGeometry(0, 0, 300, 40);
    link->SetAutoSize(true);
    link->SetCaption(QStringLiteral("Go <a href=\"x\">here</a> now"));
    const QSize text = link->fontMetrics().size(0, QStringLiteral("Go here now"));
    EXPECT_EQ(link->size(), text + QSize(4, 4));
    link->SetAlign(alTop);
    // The height of 40 is wrong on purpose: AdjustBounds has to bring it back to the text height
    // plus 4 while the width of 300 stays, since alTop leaves the width to the parent.
    link->resize(300, 40);
    link->AdjustBounds();
    EXPECT_EQ(link->size(), QSize(300, text.height() + 4));
}

TEST(ViewHostNatives, ATabViewSelectsItsPageByANumberAndHasNoActiveTabWithoutPages) {
    TTabView tabs;
    tabs.resize(200, 100);
    EXPECT_TRUE(tabs.GetActiveTab().IsEmpty()) << "no pages";
    for (int i = 0; i < 3; ++i)
        (new TTabSheetEx())->SetParent(&tabs);
    // Pages exist now, but they hold no view, and GetActiveTab answers empty for that just as it
    // does for no pages.
    EXPECT_TRUE(tabs.GetActiveTab().IsEmpty()) << "a page without a view";
    // The rows run in order on one tab view, so some depend on the row before. Fractions are cut
    // off, so 1.9 selects page 1 and 0.5 page 0. The string "0" is not taken as a number: the
    // selection stays at the 2 of the previous row. The int64 row moves back to 2 so that the 0
    // after NaN is a real change.
    const struct {
        TVariant Value;
        int Index;
    } cases[] = {
        {TVariant(1.9), 1},        {TVariant(int32_t(2)), 2}, {TVariant(QStringLiteral("0")), 2},
        {TVariant(float(0.5)), 0}, {TVariant(int64_t(2)), 2}, {TVariant(std::nan("")), 0},
        {TVariant(), 0},
    };
    for (const auto& row : cases) {
        tabs.SetActiveTab(row.Value);
        EXPECT_EQ(tabs.ActivePageIndex(), row.Index) << row.Index;
    }
}

TEST(ViewHostNatives, AttributeValuesWithoutIconsTakeNoImageSpaceAndAnUnmatchedValueSelectsNothing) {
    CalvenorView::TComboBoxEx combo;
    // The list keeps its own references, which lets the checks below compare what the combo box
    // returns with the very objects passed in.
    QList<TRef<IUIAttributeValue>> values;
    for (const auto& [value, label] : {std::pair{1, "one"}, {2, "two"}, {3, "three"}})
        values << TRef<IUIAttributeValue>(
            new TUIAttributeValue(TVariant(value), QString::fromUtf8(label), QString()));
    combo.SetValues(values);
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(2), QStringLiteral("three"));
    EXPECT_FALSE(combo.HasItemImages());
    EXPECT_EQ(combo.iconSize(), QSize(0, 0));
    EXPECT_EQ(combo.GetValue(), nullptr) << "nothing selected";

    // A separate object with the same value 2 and a different label. It must still select the
    // second item, which shows that the match goes by value and not by pointer or label.
    const TRef<IUIAttributeValue> two(
        new TUIAttributeValue(TVariant(2), QStringLiteral("other label"), QString()));
    combo.SetValue(two.get());
    EXPECT_EQ(combo.currentIndex(), 1);
    // GetValue answers the list's own object, not the one given to SetValue.
    EXPECT_EQ(combo.GetValue(), values[1].get());
    const TRef<IUIAttributeValue> nine(new TUIAttributeValue(TVariant(9), QStringLiteral("nine"), QString()));
    // A value missing from the list clears the selection of "two" instead of leaving it, so
    // GetValue cannot answer a stale item.
    combo.SetValue(nine.get());
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.GetValue(), nullptr);
    // Selects an item again first, so that the null after it has a selection to clear.
    combo.SetValue(two.get());
    combo.SetValue(nullptr);
    EXPECT_EQ(combo.currentIndex(), -1);

    // A value that names an icon gives the items image space, even when the list lacks the icon.
    values << TRef<IUIAttributeValue>(
        new TUIAttributeValue(TVariant(4), QStringLiteral("four"), QStringLiteral("x")));
    // Setting the values again has to work out the image space anew; it was zero for the first
    // three values.
    combo.SetValues(values);
    EXPECT_TRUE(combo.HasItemImages());
}

// The splitter as its rule draws it: its background, and in design mode grey dots on every other
// pixel of its two long edges.
QImage ExpectedSplitter(QSize ASize, const QColor& ABackground, bool ADesign) {
    QImage image(ASize, QImage::Format_RGB32);
    image.fill(ABackground);
    if (!ADesign) return image;
    // A square counts as wide, as the comparison is strict; then the dots run along the top and
    // bottom.
    const bool tall = ASize.height() > ASize.width();
    const int length = tall ? ASize.height() : ASize.width();
    // The index of the last pixel across the splitter, for example 5 for a width of 6. The dots
    // lie on pixel 0 and on this one.
    const int far = (tall ? ASize.width() : ASize.height()) - 1;
    // For 6 by 41 this sets y = 0, 2, ... 40 on the columns 0 and 5, so both ends have a dot. For
    // 40 by 5 it sets x = 0, 2, ... 38 on the rows 0 and 4, and the last column stays plain.
    for (int i = 0; i < length; i += 2)
        for (const int edge : {0, far})
            image.setPixelColor(tall ? edge : i, tall ? i : edge, QColor(128, 128, 128));
    return image;
}

TEST(ViewHostNatives, ASplitterInDesignModeDrawsItsDottedOutlineAlongItsLongEdges) {
    // One tall and one wide splitter, with an odd and an even length, cover both directions and
    // both ways the dots can end.
    for (const QSize size : {QSize(6, 41), QSize(40, 5)}) {
        TSplitter splitter;
        splitter.resize(size);
        // Taken from the splitter's palette, so the expected image follows whatever style the
        // tests run under.
        const QColor background = splitter.palette().color(QPalette::Window);
        EXPECT_TRUE(SameImage(splitter.grab().toImage(), ExpectedSplitter(size, background, false),
                              QStringLiteral("splitter-%1x%2").arg(size.width()).arg(size.height())));
        EXPECT_FALSE(splitter.IsDesignMode());
        // The same splitter is grabbed before and after this call, so the design mode alone
        // accounts for the dots.
        splitter.SetDesignMode(true);
        EXPECT_TRUE(splitter.IsDesignMode());
        EXPECT_TRUE(SameImage(splitter.grab().toImage(), ExpectedSplitter(size, background, true),
                              QStringLiteral("splitter-design-%1x%2").arg(size.width()).arg(size.height())));
    }
}

// Draws a page with the native controls once per style and hands it to SaveGallery. Nothing is
// asserted here; the result is the pictures.
TEST(ViewHostGallery, TheNatives) {
    for (const bool dark : {false, true}) {
        // The style comes before the widgets are created, so they are built and measured under the
        // one they are drawn in.
        UseGalleryStyle(dark);
        TTabView tabs;
        tabs.resize(420, 170);
        auto* page = new TTabContainerView();
        page->SetCaption(QStringLiteral("Order"));
        page->SetParent(&tabs);
        auto* other = new TTabContainerView();
        other->SetCaption(QStringLiteral("Lines"));
        other->SetParent(&tabs);
        auto* label = new TLabel(page);
        label->setGeometry(12, 12, 180, 20);
        label->SetEndEllipsis(true);
        label->SetCaption(QStringLiteral("A text view whose text is longer than its width"));
        auto* link = new TLinkView(page);
        link->move(12, 40);
        link->SetAutoSize(true);
        link->SetCaption(QStringLiteral("See <a href=\"orders\">the orders</a> of today"));
        auto* toggle = new TToggleSwitchView(page);
        toggle->setText(QStringLiteral("Paid"));
        toggle->setChecked(true);
        toggle->setGeometry(12, 70, 120, 22);
        auto* combo = new CalvenorView::TComboBoxEx(page);
        combo->setGeometry(12, 100, 180, 24);
        QList<TRef<IUIAttributeValue>> values;
        values << TRef<IUIAttributeValue>(new TUIAttributeValue(TVariant(1), QStringLiteral("Open"), QString()));
        combo->SetValues(values);
        combo->SetValue(values[0].get());
        auto* splitter = new TSplitter(page);
        splitter->setGeometry(210, 8, 6, 120);
        splitter->SetDesignMode(true);
        auto* box = new TContainerView(page);
        box->setGeometry(230, 8, 170, 120);
        box->SetDesignMode(true);
        // An image view with its picture, and one in design mode.
        QImage gradient(64, 40, QImage::Format_RGB32);
        // The factors keep each channel within a byte: red runs from 40 to 40 + 63 * 3 = 229 and
        // green from 90 to 90 + 39 * 3 = 207.
        for (int y = 0; y < gradient.height(); ++y)
            for (int x = 0; x < gradient.width(); ++x)
                gradient.setPixel(x, y, qRgb(40 + x * 3, 90 + y * 3, 200));
        QByteArray png;
        // The picture is encoded to PNG in memory, because the binary kind takes the bytes of an
        // image file and not raw pixels.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        gradient.save(&buffer, "PNG");
        auto* picture = new TImage(box);
        picture->setGeometry(8, 60, 70, 50);
        // The kind has to be set before the source, since a change of kind does not reread a
        // source already set.
        picture->SetImageKind(TImage::ikBinary);
        picture->SetSource(TVarUtils::BytesToVariantArray(png));
        auto* placeholder = new TImage(box);
        placeholder->setGeometry(88, 60, 74, 50);
        placeholder->SetDesignMode(true);
        tabs.show();
        // Runs the event loop briefly so that pending layout and paint events are handled before
        // the picture is taken.
        QTest::qWait(20);
        SaveGallery(QStringLiteral("view-host-natives"), dark, tabs);
    }
    // The style outlives the test, so the light one is put back for the tests that follow.
    UseGalleryStyle(false);
}

// A child of the parent's layout with that alignment, size and margins.
TContainerView* Aligned(QWidget& AParent, TUIAlign AAlign, QSize ASize, QMargins AMargins = {}) {
    auto* view = new TContainerView(&AParent);
    view->resize(ASize);
    // Margins and their flag are set before the alignment, so the first layout with SetAlign
    // already sees them. With null margins the flag is off and the view fills its edge completely.
    // The parent owns the view.
    view->Margins = AMargins;
    view->AlignWithMargins = !AMargins.isNull();
    view->SetAlign(AAlign);
    return view;
}

// Views on the top and bottom edges take the full width first, in child order; left and right ones
// share the height that remains, even when created earlier, as "left" is here before "top2". The
// client gets what is left, while alNone and alCustom views keep their own place.
TEST(ViewHostAlignment, EdgesStackInChildOrderWithTheirMarginsAndTheClientTakesTheRest) {
    QWidget parent;
    parent.resize(400, 300);
    TAlignLayout::Of(&parent);
    auto* none = Aligned(parent, alNone, QSize(10, 10));
    none->move(7, 9);
    auto* top1 = Aligned(parent, alTop, QSize(1, 20), QMargins(1, 2, 3, 4));
    auto* left = Aligned(parent, alLeft, QSize(50, 1));
    auto* top2 = Aligned(parent, alTop, QSize(1, 30));
    auto* bottom = Aligned(parent, alBottom, QSize(1, 25), QMargins(0, 0, 0, 5));
    auto* right = Aligned(parent, alRight, QSize(40, 1), QMargins(2, 0, 2, 0));
    auto* client = Aligned(parent, alClient, QSize(1, 1));
    auto* custom = Aligned(parent, alCustom, QSize(11, 12));
    custom->move(300, 200);
    parent.show();
    const auto expect = [&](int AWidth, int AHeight) {
        // The height left between the edges: 26 for top1 (2 + 20 + 4 with its margins), 30 for
        // top2 and 30 for bottom (25 + 5). At a height of 300 that is 214, at 260 it is 174.
        const int middle = AHeight - 26 - 30 - 30;
        const struct {
            QWidget* View;
            QRect Rect;
        } rows[] = {
            {top1, QRect(1, 2, AWidth - 4, 20)},
            {top2, QRect(0, 26, AWidth, 30)},
            {bottom, QRect(0, AHeight - 30, AWidth, 25)},
            {left, QRect(0, 56, 50, middle)},
            {right, QRect(AWidth - 42, 56, 40, middle)},
            {client, QRect(50, 56, AWidth - 50 - 44, middle)},
            {none, QRect(7, 9, 10, 10)},
            {custom, QRect(300, 200, 11, 12)},
        };
        for (const auto& row : rows)
            EXPECT_EQ(row.View->geometry(), row.Rect) << row.View->geometry().x() << "," << row.View->geometry().y();
    };
    expect(400, 300);
    // The geometry is read straight after the resize, without running the event loop, so the
    // layout has to follow at once.
    parent.resize(500, 260);
    expect(500, 260);
    // A hidden child takes no room; a wider left one moves the client.
    top2->hide();
    left->resize(80, left->height());
    // With top2 hidden the client starts at 26, right under top1, and is 260 - 26 - 30 = 204 high.
    // With left at 80 it is 500 - 80 - 44 = 376 wide.
    EXPECT_EQ(client->geometry(), QRect(80, 26, 500 - 80 - 44, 260 - 26 - 30));
}

TEST(ViewHostAlignment, DraggingASplitterResizesTheViewBeforeItOnItsEdgeWithinTheClientArea) {
    QWidget parent;
    parent.resize(400, 200);
    TAlignLayout::Of(&parent);
    auto* left = Aligned(parent, alLeft, QSize(100, 1));
    auto* splitter = new TSplitter(&parent);
    splitter->resize(3, 1);
    // The splitter is created after "left" and aligned to the same edge, so it lands directly
    // behind it at x = 100. This order is what makes "left" its neighbour.
    splitter->SetAlign(alLeft);
    auto* client = Aligned(parent, alClient, QSize(1, 1));
    parent.show();
    // Simulated mouse input needs a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(splitter->Neighbour(), left);
    EXPECT_EQ(splitter->geometry(), QRect(100, 0, 3, 200));
    // The splitter moves under the mouse: the release is where the press was on it.
    const auto drag = [splitter](int ADistance) {
        QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(1, 50));
        // Positions are relative to the splitter as it stands at the time of the event. For 40 the
        // pointer goes from 1 to 41, the splitter follows by 40, and the pointer is then over its
        // pixel 1 again.
        QTest::mouseMove(splitter, QPoint(1 + ADistance, 50));
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(1, 50));
    };
    drag(40);
    EXPECT_EQ(left->width(), 140);
    EXPECT_EQ(splitter->x(), 140);
    // The client gives up what "left" gains: it starts at 140 + 3 = 143 and is 400 - 143 = 257
    // wide.
    EXPECT_EQ(client->geometry(), QRect(143, 0, 257, 200));
    // Beyond the client's room the drag stops at its edge.
    drag(999);
    // 397 is the parent's width of 400 less the 3 of the splitter, which stays visible at the
    // right edge.
    EXPECT_EQ(left->width(), 397);
    EXPECT_EQ(client->width(), 0);
}

// The exact halves are the telling rows: 3 x 1.5 = 4.5 gives 5 and 2 x 1.25 = 2.5 gives 3, where
// rounding to even would give 4 and 2. The row for -4.5 expects -5, where adding a half and
// rounding down would give -4.
TEST(ViewHostScaling, TheIntegerScalingRoundsHalvesAwayFromZero) {
    const struct {
        int32_t Value;
        float Scale;
        int32_t Scaled;
    } rows[] = {{3, 1.5f, 5}, {-3, 1.5f, -5}, {100, 1.5f, 150}, {1, 1.25f, 1}, {2, 1.25f, 3}, {7, 1.0f, 7}, {5, 0.5f, 3}};
    for (const auto& row : rows)
        EXPECT_EQ(ScaleInteger(row.Value, row.Scale), row.Scaled) << row.Value << " x " << row.Scale;
}

TEST(ViewHostDialog, ButtonsTakeTheWidestCaptionAndAreFoundByCaptionOrIndex) {
    auto* dialog = new TDialogView();
    // The test holds one reference by hand, and the QPointer tells later whether the object still
    // exists without keeping it alive.
    dialog->_AddRef();
    const QPointer<TDialogView> alive(dialog);
    dialog->Buttons({QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("C"), QStringLiteral("D"),
                     QStringLiteral("A caption wider than the least width"), QStringLiteral("sixth")});
    EXPECT_EQ(dialog->ButtonCount(), 5) << "a sixth caption is ignored";
    // A second call replaces the first set completely: three buttons go back into hiding, and the
    // wide caption of the first call must not influence the new widths.
    dialog->Buttons({QStringLiteral("Yes"), QStringLiteral("No")});
    EXPECT_EQ(dialog->ButtonCount(), 2);
    EXPECT_EQ(dialog->Button1->text(), QStringLiteral("Yes"));
    EXPECT_EQ(dialog->Button2->text(), QStringLiteral("No"));
    // The dialog has not been shown, so isVisible would be false for all the buttons; isHidden
    // tells whether a button itself was hidden.
    EXPECT_FALSE(dialog->Button1->isHidden() || dialog->Button2->isHidden());
    EXPECT_TRUE(dialog->Button3->isHidden() && dialog->Button5->isHidden());
    // The scaled 75 is the least width, and a wider caption would raise it. Both buttons get this
    // same width plus the 15 of the margins.
    const int least = std::max(dialog->ScaleValue(75), dialog->fontMetrics().horizontalAdvance(QStringLiteral("Yes")));
    EXPECT_EQ(dialog->Button1->width(), least + 0 + 5 + 10) << "margins 0 and 5, no padding";
    EXPECT_EQ(dialog->Button2->width(), dialog->Button1->width());
    EXPECT_LT(dialog->Button1->x(), dialog->Button2->x()) << "in their order from the left";

    // A string is tried as a caption and also as an index from zero, so "3" finds the fourth
    // button, even though just two are in use and that one is hidden. 2.9 is cut to 2. An index
    // out of range, other text, an empty value and a boolean find nothing; true is not read as 1.
    const struct {
        TVariant Key;
        QPushButton* Button;
    } rows[] = {
        {TVariant(QStringLiteral("No")), dialog->Button2}, {TVariant(int32_t(0)), dialog->Button1},
        {TVariant(QStringLiteral("3")), dialog->Button4},  {TVariant(int32_t(7)), nullptr},
        {TVariant(int32_t(-1)), nullptr},                  {TVariant(2.9), dialog->Button3},
        {TVariant(QStringLiteral("x")), nullptr},          {TVariant(), nullptr},
        {TVariant(true), nullptr},
    };
    for (const auto& row : rows)
        EXPECT_EQ(dialog->Button(row.Key), row.Button) << row.Key.AsString().toStdString();

    // The last reference lets it go with the event loop.
    EXPECT_EQ(dialog->_Release(), 0);
    EXPECT_FALSE(alive.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(ViewHostDialog, TheButtonPanelSpansTheBottomFromTheFirstShowAndAClickEndsTheDialog) {
    auto* dialog = new TDialogView();
    dialog->_AddRef();
    EXPECT_EQ(dialog->ButtonsPanel->geometry(), QRect(0, 511, 400, 34)) << "as designed";
    dialog->Buttons({QStringLiteral("Ok")});
    dialog->show();
    // Showing the dialog fits the panel to the real size: it keeps its height of 34 and moves from
    // its designed place to the bottom, across the full width.
    EXPECT_EQ(dialog->ButtonsPanel->geometry(), QRect(0, dialog->height() - 34, dialog->width(), 34));
    // Not modal: the caption is the result and the dialog closes after the click.
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    EXPECT_EQ(dialog->Result().AsString(), QStringLiteral("Ok"));
    // The result is there right after the click, but the closing comes later through the event
    // loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 2000));

    // Modal: the click ends the loop with the caption.
    dialog->Buttons({QStringLiteral("Yes"), QStringLiteral("No")});
    // ShowModal blocks, so the click is queued beforehand and runs inside its loop.
    QTimer::singleShot(0, dialog, [dialog] { QTest::mouseClick(dialog->Button2, Qt::LeftButton); });
    EXPECT_EQ(dialog->ShowModal(), int(QDialog::Accepted));
    EXPECT_EQ(dialog->Result().AsString(), QStringLiteral("No"));

    // Close ends a loop whose close query refuses, with its result.
    dialog->OnCloseQuery = [] { return false; };
    bool refused = false;
    QTimer::singleShot(0, dialog, [&] {
        dialog->close();
        // Noted inside the loop, between the refused close and the Close that ends it; after
        // ShowModal returns it would be too late to tell.
        refused = dialog->isVisible();
        dialog->Close(TVariant(42));
    });
    dialog->ShowModal();
    EXPECT_TRUE(refused) << "the close query kept it open";
    EXPECT_EQ(dialog->Result().AsInteger(), 42);
    // The modal state must be reset once the loop is over, as the same dialog can be shown again.
    EXPECT_FALSE(dialog->Modal());
    dialog->_Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ViewHostGallery, TheDialogView) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        auto* dialog = new TDialogView();
        dialog->_AddRef();
        dialog->resize(360, 160);
        auto* text = new TLabel(dialog);
        text->setGeometry(16, 16, 320, 40);
        text->SetCaption(QStringLiteral("Save the changes of this order?"));
        dialog->Buttons({QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")});
        dialog->show();
        QTest::qWait(20);
        SaveGallery(QStringLiteral("view-host-dialog"), dark, *dialog);
        dialog->_Release();
        // Deletes the dialog before the next turn changes the style, so that no dialog of the
        // light turn lives on into the dark one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    UseGalleryStyle(false);
}

TEST(ViewHostCapture, AControlsCaptureIsA32BitBitmapOfItsSize) {
    QWidget parent;
    parent.resize(500, 400);
    auto* control = new TContainerView(&parent);
    // Smaller than the parent and away from its corner, so a capture of the whole window would
    // show up in the size.
    control->setGeometry(10, 10, 300, 200);
    parent.show();
    const QByteArray bytes = TVarUtils::VariantArrayToBytes(TMainViewHost::_CaptureWindow(control));
    // A BMP file begins with a 14-byte file header and a 40-byte info header, so more than 54
    // bytes means there are pixels too. This check also covers the access to byte 28 below.
    ASSERT_GT(bytes.size(), 54);
    EXPECT_TRUE(bytes.startsWith("BM"));
    EXPECT_EQ(uint8_t(bytes[28]), 32) << "bits per pixel";
    QBuffer buffer;
    buffer.setData(bytes);
    // The bytes are read back by Qt's own decoder, which proves the headers and the pixel data
    // agree.
    const QImage image = QImageReader(&buffer, "bmp").read();
    EXPECT_EQ(image.size(), QSize(300, 200));
    EXPECT_EQ(image.pixelColor(150, 100), control->palette().color(QPalette::Window));
}

TEST(ViewHostBrowse, TheOptionsChooseTheDialogsKindTypesAndPreselection) {
    TBrowseOptions options;
    // Each entry is a title and a mask separated by a bar. The second has no bar and must not
    // become a type.
    options.Filter = {QStringLiteral("Texts|*.txt"), QStringLiteral("no mask"), QStringLiteral("Documents|*.PDF"),
                      QStringLiteral("Images|*.png")};
    // The preselection may be an extension, with or without leading dots, or a whole entry, and
    // case does not matter. An empty one leaves the first type selected.
    const struct {
        const char* Select;
        const char* Expected;
    } rows[] = {
        {"pdf", "Documents (*.PDF)"},
        {"..pdf", "Documents (*.PDF)"},
        {"images|*.PNG", "Images (*.png)"},
        {"", "Texts (*.txt)"},
    };
    for (const auto& row : rows) {
        QFileDialog dialog;
        options.SelectFilter = QLatin1String(row.Select);
        TBrowseDialog::Prepare(dialog, options);
        EXPECT_EQ(dialog.nameFilters().size(), 3) << "the entry without a mask is skipped";
        EXPECT_EQ(dialog.selectedNameFilter(), QLatin1String(row.Expected)) << row.Select;
    }
    // Folders are always opened.
    QFileDialog folders;
    // Saving is asked for together with picking folders, and the folders win: the dialog opens and
    // does not save.
    options.IsSave = true;
    options.PickFolders = true;
    TBrowseDialog::Prepare(folders, options);
    EXPECT_EQ(folders.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(folders.fileMode(), QFileDialog::Directory);
    QFileDialog save;
    // IsSave is still set from above, so with the folders switched off the same options now give a
    // save dialog.
    options.PickFolders = false;
    options.PromptOverwrite = true;
    TBrowseDialog::Prepare(save, options);
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    // The Qt option is the negative of PromptOverwrite, so asking for the prompt means it must be
    // off.
    EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite));
}

TEST(ViewHostBrowse, ARunAnswersTheChosenFilesAsAnArrayAndACancelAsUnassigned) {
    QTemporaryDir dir;
    // The files have to exist, because the options below set FileMustExist.
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Runs the dialog, answering it with the names (none cancels).
    const auto run = [](TBrowseOptions& AOptions, const QStringList& ANames) {
        return UITests::WithModal<TVariant>([&] { return TBrowseDialog::Call(nullptr, &AOptions); },
                                            [&](QDialog& ADialog) {
                                                if (ANames.isEmpty()) {
                                                    ADialog.reject();
                                                    return;
                                                }
                                                // Several names go into the one edit each in quotes
                                                // and separated by spaces, as in "a.txt" "b.txt",
                                                // which is how Qt's file dialog tells them apart.
                                                QStringList quoted;
                                                for (const QString& name : ANames)
                                                    quoted << u'"' + name + u'"';
                                                // Typed as a user types them: the dialog's own
                                                // selection waits for its folder's listing.
                                                auto* edit = ADialog.findChild<QLineEdit*>(
                                                    QStringLiteral("fileNameEdit"));
                                                ASSERT_NE(edit, nullptr);
                                                edit->setText(ANames.size() == 1 ? ANames.first()
                                                                                 : quoted.join(u' '));
                                                QMetaObject::invokeMethod(&ADialog, "accept");
                                            });
    };
    TBrowseOptions options;
    options.Directory = dir.path();
    options.FileMustExist = true;
    options.Filter = {QStringLiteral("Texts|*.txt")};

    const TVariant one = run(options, {QStringLiteral("a.txt")});
    ASSERT_TRUE(one.IsArray());
    // Without multiple selection the answer is still an array, with one element, so a caller reads
    // both cases the same way.
    ASSERT_EQ(one.ArrayCount(), 1);
    EXPECT_EQ(V2Str(one.GetElement(0)), dir.filePath(QStringLiteral("a.txt")));

    // The other options carry over from the first run, with the same directory and filter.
    options.IsMultiselect = true;
    const TVariant two = run(options, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    ASSERT_EQ(two.ArrayCount(), 2);

    EXPECT_TRUE(run(options, {}).IsEmpty()) << "cancelled";
}

TEST(ViewHostBrowse, ReadOnlyFilesAreLeftOutWhereAskedAndTheChoiceJoinsTheRecentList) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // The recent list lies under this directory, so the test works on a list of its own that does
    // not exist yet, and the user's list stays untouched.
    qputenv("XDG_DATA_HOME", data.toUtf8());
    const auto write = [&](const QString& AName, const QByteArray& AText) {
        QFile file(dir.filePath(AName));
        // A non-fatal check, since a gtest ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
        return file.fileName();
    };
    const QString plain = write(QStringLiteral("plain.txt"), "text");
    // The space and the umlaut have to be percent-encoded in the list's addresses, which a plain
    // name would not test.
    const QString locked = write(QStringLiteral("locked ä.txt"), "text");
    // Leaves no write permission, and that is what makes the file read-only for HideReadOnly.
    QFile(locked).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const QString list = data + QStringLiteral("/recently-used.xbel");
    // Reads the file anew on each call, and gives an empty string while there is none.
    const auto listed = [&] {
        QFile file(list);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    TBrowseOptions options;
    options.HideReadOnly = true;
    EXPECT_EQ(TBrowseDialog::Returned({plain, locked}, options), QStringList{plain});
    EXPECT_FALSE(QFileInfo::exists(list)) << "not asked to add to the recent list";
    options.HideReadOnly = false;
    options.AddToRecent = true;
    EXPECT_EQ(TBrowseDialog::Returned({plain, locked}, options), (QStringList{plain, locked}));
    // The encoded form, in which the space is %20 and the umlaut %C3%A4.
    const QString href = QString::fromUtf8(QUrl::fromLocalFile(locked).toEncoded());
    EXPECT_TRUE(listed().contains(QUrl::fromLocalFile(plain).toString())) << listed().toStdString();
    EXPECT_TRUE(listed().contains(href)) << listed().toStdString();
    EXPECT_TRUE(listed().contains(QStringLiteral("text/plain")));

    // A file chosen again is listed once, at its latest use; another program's entries stay.
    QString text = listed();
    // The foreign entry is put last, behind both files. When plain.txt is chosen again it must
    // therefore move from before this entry to after it, which the order check below relies on.
    text.replace(QStringLiteral("</xbel>"),
                 QStringLiteral("<bookmark href=\"file:///elsewhere\" added=\"2020-01-01T00:00:00Z\"/></xbel>"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    ASSERT_TRUE(TBrowseDialog::AddToRecentFiles(plain));
    const QString again = listed();
    EXPECT_EQ(again.count(QUrl::fromLocalFile(plain).toString()), 1) << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("file:///elsewhere")));
    EXPECT_GT(again.indexOf(QUrl::fromLocalFile(plain).toString()), again.indexOf(QStringLiteral("elsewhere")));

    // A list that does not read as one is left as it was.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<xbel><bookmark");
    file.close();
    // The truncated XML cannot be parsed, so the call reports failure and writes nothing. Writing
    // a fresh list would lose whatever the file held.
    EXPECT_FALSE(TBrowseDialog::AddToRecentFiles(plain));
    EXPECT_EQ(listed(), QStringLiteral("<xbel><bookmark"));
    qputenv("XDG_DATA_HOME", oldData);
}

} // namespace
