// The view host's natives without a server: the link parsing, the automatic sizes of the label and
// the link view, the tab view's active tab by number, the combo box over attribute values, and the
// splitter's design-mode outline against the image drawn from its rule.
#include "ui/tests/UITestSupport.h"

#include "shell/Calvenor.MainWindow.View.h"

#include "Client/model/Client.Attributes.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

namespace {

using namespace CalvenorView;
using namespace UITests;

// Each row pairs a caption with the text that must remain. A tag goes only when it is complete. An
// opening tag without its ">" stays as typed, and so does a "</a>" that no opening tag came
// before. The rows also fix that the tag name matches in either case, that both kinds of quotes
// are accepted and that a lone "<", even as the last character, is plain text.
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

// Three alignments are tried on one label, so each block starts from the size and wrapping the
// block before it left behind.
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
    // The expected height is measured apart from the label, with the same font and the same width
    // of 120. The 10000 is only room to grow, so the width alone decides where the words wrap.
    const int lines = label->fontMetrics()
                          .boundingRect(QRect(0, 0, 120, 10000), Qt::TextWordWrap | Qt::TextExpandTabs, text)
                          .height();
    EXPECT_EQ(label->width(), 120) << "aligned top the width stays";
    EXPECT_EQ(label->height(), lines);
    // Guards the test itself: with a text that fitted on one line, the height check above would
    // say nothing about wrapping.
    EXPECT_GT(lines, 2 * label->fontMetrics().height()) << "the text wrapped";
    // A narrower label aligned top wraps again and grows.
    label->resize(50, label->height());
    // Nobody calls AdjustBounds here, so the resize alone must make the label measure itself
    // again.
    EXPECT_GT(label->height(), lines);

    label->setWordWrap(false);
    label->SetAlign(alLeft);
    // 33 is a height the text would not give by itself, so finding it unchanged shows that only
    // the width was computed.
    label->resize(label->width(), 33);
    label->AdjustBounds();
    EXPECT_EQ(label->height(), 33) << "aligned left the height stays";
    EXPECT_EQ(label->width(),
              label->fontMetrics().boundingRect(QRect(0, 0, 100000, 1000), Qt::TextExpandTabs, text).width());

    // With the client alignment both sides are fixed from outside, so even an explicit
    // AdjustBounds must leave 50 by 50 alone.
    label->SetAlign(alClient);
    label->resize(50, 50);
    label->AdjustBounds();
    EXPECT_EQ(label->size(), QSize(50, 50)) << "aligned to the client nothing changes";
}

TEST(ViewHostNatives, ALinkViewMeasuresItsTextWithoutTheTagsAndFourBorders) {
    QWidget parent;
    auto* link = new TLinkView(&parent);
    link->setGeometry(0, 0, 300, 40);
    link->SetAutoSize(true);
    // The caption comes after the automatic size was switched on, so setting it has to resize the
    // view without another call.
    link->SetCaption(QStringLiteral("Go <a href=\"x\">here</a> now"));
    const QSize text = link->fontMetrics().size(0, QStringLiteral("Go here now"));
    // Both directions get 4 pixels on top of the bare text: a text of 70 by 15 would give a view
    // of 74 by 19.
    EXPECT_EQ(link->size(), text + QSize(4, 4));
    link->SetAlign(alTop);
    // Aligned to the top, the width of 300 must survive while the height of 40 shrinks to the
    // text's height plus 4.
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
    // Three sheets exist now, but the active tab is still empty because none of them carries a
    // view.
    EXPECT_TRUE(tabs.GetActiveTab().IsEmpty()) << "a page without a view";
    // The order of the rows matters, since the tab view keeps its page from one row to the next.
    // Fractions are cut off, so 1.9 gives page 1 and 0.5 gives page 0. The string "0" is not taken
    // as a number, and the 2 expected there is the page that the row before it selected. NaN leads
    // to page 0 although the row before it ended on page 2.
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
    TComboBoxEx combo;
    QList<TRef<IUIAttributeValue>> values;
    for (const auto& [value, label] : {std::pair{1, "one"}, {2, "two"}, {3, "three"}})
        values << TRef<IUIAttributeValue>(
            new TUIAttributeValue(TVariant(value), QString::fromUtf8(label), QString()));
    combo.SetValues(values);
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(2), QStringLiteral("three"));
    EXPECT_FALSE(combo.HasItemImages());
    EXPECT_EQ(combo.iconSize(), QSize(0, 0));
    // A plain QComboBox selects its first item when an empty list is filled, so SetValues has to
    // leave the box without a selection.
    EXPECT_EQ(combo.GetValue(), nullptr) << "nothing selected";

    // A separate object with the same value 2 but another label: the match must go by the value,
    // not by the pointer or the text.
    const TRef<IUIAttributeValue> two(
        new TUIAttributeValue(TVariant(2), QStringLiteral("other label"), QString()));
    combo.SetValue(two.get());
    EXPECT_EQ(combo.currentIndex(), 1);
    // The box hands back the object from its own list, not the one passed to SetValue.
    EXPECT_EQ(combo.GetValue(), values[1].get());
    const TRef<IUIAttributeValue> nine(new TUIAttributeValue(TVariant(9), QStringLiteral("nine"), QString()));
    // Item 1 was selected before, so -1 shows that an unmatched value clears the selection instead
    // of keeping the old one.
    combo.SetValue(nine.get());
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.GetValue(), nullptr);
    // Selects an item again first, as otherwise the null below would have nothing to clear.
    combo.SetValue(two.get());
    combo.SetValue(nullptr);
    EXPECT_EQ(combo.currentIndex(), -1);

    // A value that names an icon gives the items image space, even when the list lacks the icon.
    values << TRef<IUIAttributeValue>(
        new TUIAttributeValue(TVariant(4), QStringLiteral("four"), QStringLiteral("x")));
    combo.SetValues(values);
    EXPECT_TRUE(combo.HasItemImages());
}

// The splitter as its rule draws it: its background, and in design mode grey dots on every other
// pixel of its two long edges.
QImage ExpectedSplitter(QSize ASize, const QColor& ABackground, bool ADesign) {
    QImage image(ASize, QImage::Format_RGB32);
    image.fill(ABackground);
    if (!ADesign) return image;
    // For 6 by 41 the long edges are the columns 0 and 5, with dots at the rows 0, 2 up to 40. For
    // 40 by 5 they are the rows 0 and 4, with dots at the columns 0, 2 up to 38. A square counts
    // as wide.
    const bool tall = ASize.height() > ASize.width();
    const int length = tall ? ASize.height() : ASize.width();
    const int far = (tall ? ASize.width() : ASize.height()) - 1;
    for (int i = 0; i < length; i += 2)
        for (const int edge : {0, far})
            image.setPixelColor(tall ? edge : i, tall ? i : edge, QColor(128, 128, 128));
    return image;
}

TEST(ViewHostNatives, ASplitterInDesignModeDrawsItsDottedOutlineAlongItsLongEdges) {
    // One upright and one lying splitter. The odd length 41 puts a dot on the very last pixel,
    // while the even length 40 ends one pixel after its last dot.
    for (const QSize size : {QSize(6, 41), QSize(40, 5)}) {
        TSplitter splitter;
        splitter.resize(size);
        // The colour is read from the splitter's own palette, so the comparison holds under
        // whichever style is active.
        const QColor background = splitter.palette().color(QPalette::Window);
        // The plain look is compared before design mode is switched on, which shows that the dots
        // come from the mode alone.
        EXPECT_TRUE(SameImage(splitter.grab().toImage(), ExpectedSplitter(size, background, false),
                              QStringLiteral("splitter-%1x%2").arg(size.width()).arg(size.height())));
        EXPECT_FALSE(splitter.IsDesignMode());
        splitter.SetDesignMode(true);
        EXPECT_TRUE(splitter.IsDesignMode());
        EXPECT_TRUE(SameImage(splitter.grab().toImage(), ExpectedSplitter(size, background, true),
                              QStringLiteral("splitter-design-%1x%2").arg(size.width()).arg(size.height())));
    }
}

// Checks nothing by itself: it puts the views on one page and saves a picture of them in the light
// and in the dark style.
TEST(ViewHostGallery, TheNatives) {
    for (const bool dark : {false, true}) {
        // The style is chosen before the widgets exist, so they are built under it from the start.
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
        // Only a position was given, because the automatic size supplies the width and height once
        // the caption is set.
        link->SetAutoSize(true);
        link->SetCaption(QStringLiteral("See <a href=\"orders\">the orders</a> of today"));
        auto* toggle = new TToggleSwitchView(page);
        toggle->setText(QStringLiteral("Paid"));
        toggle->setChecked(true);
        toggle->setGeometry(12, 70, 120, 22);
        auto* combo = new TComboBoxEx(page);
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
        tabs.show();
        // Lets the event loop run for a moment, so that pending layout and paint events are
        // handled before the picture is taken.
        QTest::qWait(20);
        SaveGallery(QStringLiteral("view-host-natives"), dark, tabs);
    }
    // The last pass of the loop left the dark style on, so it is switched back for the tests that
    // run afterwards.
    UseGalleryStyle(false);
}

} // namespace
