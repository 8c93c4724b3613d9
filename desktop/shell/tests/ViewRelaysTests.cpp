// The view host's page activation and the button's drop-down part without a server: the window's
// caption and tool bar follow a page switch, a page control without a visible or active page
// activates its first, and the drop-down part is found and painted by its rules.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/shell/Calvenor.MainWindow.View.Button.h"
#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"

#include "desktop/ui/framework/UI.Style.h"

#include <QCursor>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTest>

namespace {

using namespace CalvenorView;
using namespace UITests;

// What the host asks of its window, recorded.
class TRecordingOwner : public IMainViewHostOwner {
public:
    TMessagesView* Messages() const override { return nullptr; }
    TIconsImageList* Icons() const override { return nullptr; }
    TIconsImageList* IconsSmall() const override { return nullptr; }
    void CaptionUpdate(TApplication* AApp, TUIView* AView) override {
        Calls << QStringLiteral("caption %1 %2").arg(AApp ? "app" : "none", AView ? "view" : "none");
    }
    void QueueAppToolbarInit(int32_t ADelay) override { Calls << QStringLiteral("toolbar %1").arg(ADelay); }
    bool StartedForApp() const override { return false; }
    void QueueClose() override {}
    void UILock() override { ++Locks; }
    void UIUnlock() override { --Locks; }
    bool UILocked() const override { return Locks > 0; }
    IApplication* StartApplication() const override { return nullptr; }

    QStringList Calls;
    int Locks = 0;
};

TEST(ViewHostPages, ASwitchUpdatesTheCaptionAndTheToolBarAndAControlWithoutActivePageTakesItsFirst) {
    TRecordingOwner owner;
    TMainViewHost host(nullptr, &owner);
    host.resize(400, 300);
    TPageControlEx* pages = host.PageControl();
    QList<TPageView*> views;
    for (int i = 0; i < 3; ++i) {
        views << new TPageView(pages->PagesRect().size());
        views.last()->SetParent(pages);
    }
    pages->SetActivePageIndex(0);
    owner.Calls.clear();
    pages->SetActivePageIndex(2);
    EXPECT_EQ(owner.Calls, (QStringList{QStringLiteral("caption none none"), QStringLiteral("toolbar 100")}));

    // No tab visible and none active: the first page becomes active, which raises the change again.
    for (TPageView* view : views)
        view->SetTabVisible(false);
    owner.Calls.clear();
    pages->SetActivePage(nullptr);
    EXPECT_EQ(pages->ActivePageIndex(), 0);
    EXPECT_EQ(owner.Calls, (QStringList{QStringLiteral("caption none none"), QStringLiteral("toolbar 100")}));

    // Without an active app there is nothing to close and nothing is locked.
    host.CloseActive();
    EXPECT_EQ(owner.Locks, 0);
}

// The button without its drop-down part, with the part's line and arrow drawn over it by the rules.
QImage ExpectedDropDown(QImage ABase, const QRect& APart, int AArrow) {
    QPainter painter(&ABase);
    painter.setPen(TStyleColors::ToQColor(TStyleColors::BtnShadow));
    painter.drawLine(APart.left(), APart.top() + 3, APart.left(), APart.bottom() - 3);
    // A downward triangle of the arrow's size, its top edge centred in the part.
    const QPoint top(APart.left() + APart.width() / 2 - AArrow, APart.top() + APart.height() / 2 - AArrow / 2);
    painter.setPen(TStyleColors::ToQColor(TStyleColors::BtnText));
    painter.drawPolygon(QPolygon({top, top + QPoint(2 * AArrow, 0), top + QPoint(AArrow, AArrow)}));
    return ABase;
}

TEST(ViewHostButton, TheDropDownPartIsTheRightmost24UnitsAndPaintsItsLineAndArrow) {
    for (const int scale : {100, 150}) {
        TButton button;
        button.Scale = [scale](int32_t AValue) { return ScaleInteger(AValue, float(scale) / 100); };
        button.resize(120, 30);
        const int width = ScaleInteger(24, float(scale) / 100);
        EXPECT_EQ(button.GetDropDownRect(), QRect(120 - width, 0, width, 30)) << scale;
        EXPECT_FALSE(button.IsInDropDownArea(QPoint(115, 10))) << "off";
        const QImage plain = button.grab().toImage();
        button.SetEnableDropDown(true);
        EXPECT_TRUE(button.IsInDropDownArea(QPoint(115, 10)));
        EXPECT_FALSE(button.IsInDropDownArea(QPoint(120 - width - 1, 10)));
        EXPECT_TRUE(SameImage(button.grab().toImage(),
                              ExpectedDropDown(plain, button.GetDropDownRect(), ScaleInteger(4, float(scale) / 100)),
                              QStringLiteral("button-dropdown-%1").arg(scale)));
    }
    // A button no wider than the part is the part.
    TButton narrow;
    narrow.resize(20, 20);
    EXPECT_EQ(narrow.GetDropDownRect(), QRect(0, 0, 20, 20));

    // Asked for its commands; an empty answer opens no menu.
    TButton button;
    button.resize(120, 30);
    button.SetEnableDropDown(true);
    int asked = 0;
    button.OnDropDownMenu = [&](TButton*, const TRef<IAsyncHandler<TCommandArray>>& AHandler) {
        ++asked;
        AHandler->Initialize();
        AHandler->Process({});
    };
    button.ShowDropDown();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(button.DropDownMenu(), nullptr);
    // An unsupported icon value raises and keeps the stored one.
    button.SetIcon(TVariant(QStringLiteral("save")));
    EXPECT_THROW(button.SetIcon(TVariant(3)), Exception);
    EXPECT_EQ(button.GetIcon().AsString(), QStringLiteral("save"));
}

// The bounding box of the pixels of one colour in a picture.
QRect PixelsOf(const QImage& AImage, const QColor& AColor) {
    QRect box;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if (AImage.pixelColor(x, y) == AColor) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(ViewHostButton, AnOpaqueButtonDrawsItsIconOnTheSideTheScriptSets) {
    // A red square of 16 and a caption: the icon's box against the caption's middle line.
    QPixmap red(16, 16);
    red.fill(QColor(255, 0, 0));
    TButton button;
    button.resize(120, 60);
    button.setText(QStringLiteral("Caption"));
    button.setIcon(QIcon(red));
    button.setIconSize(QSize(16, 16));
    button.show();
    const struct {
        int32_t Alignment;
        bool Above, Below, LeftOfMiddle;
    } rows[] = {{0, false, false, true}, {1, false, false, false}, {2, true, false, false}, {3, false, true, false}};
    for (const auto& row : rows) {
        button.SetIconAlignment(row.Alignment);
        const QRect glyph = PixelsOf(button.grab().toImage(), QColor(255, 0, 0));
        ASSERT_EQ(glyph.size(), QSize(16, 16)) << row.Alignment;
        EXPECT_EQ(glyph.bottom() < 30, row.Above) << row.Alignment;
        EXPECT_EQ(glyph.top() >= 30, row.Below) << row.Alignment;
        EXPECT_EQ(glyph.right() < 60, row.LeftOfMiddle) << row.Alignment;
        if (row.Above || row.Below) {
            EXPECT_EQ(glyph.left(), 52) << "centred across: " << row.Alignment;
        }
    }
    // Pressed, the icon moves with the style's shift; the layout stays.
    button.SetIconAlignment(3);
    button.setDown(true);
    EXPECT_GE(PixelsOf(button.grab().toImage(), QColor(255, 0, 0)).top(), 30);
}

TEST(ViewHostButton, ATransparentButtonShowsNoFaceUntilTheMouseIsOverItAndLaysOutItsGlyphAndText) {
    // The glyph's side of the text, centred across, spaced 4 apart; no spacing without text.
    const struct {
        int32_t Alignment;
        QSize Text;
        QRect Glyph, TextRect;
    } rows[] = {
        {0, QSize(40, 12), QRect(30, 7, 16, 16), QRect(50, 9, 40, 12)},
        {1, QSize(40, 12), QRect(74, 7, 16, 16), QRect(30, 9, 40, 12)},
        {2, QSize(40, 12), QRect(52, 0, 16, 16), QRect(40, 20, 40, 12)},
        {0, QSize(), QRect(52, 7, 16, 16), QRect()},
    };
    TButton button;
    for (const auto& row : rows) {
        button.SetIconAlignment(row.Alignment);
        QRect glyph, text;
        button.TransparentLayout(QSize(120, 30), QSize(16, 16), row.Text, glyph, text);
        EXPECT_EQ(glyph, row.Glyph) << row.Alignment;
        EXPECT_EQ(text, row.TextRect) << row.Alignment;
    }

    // Painted over its parent: no face while the mouse is elsewhere, the face once it is over it.
    QWidget parent;
    parent.resize(200, 60);
    QPalette colors = parent.palette();
    colors.setColor(QPalette::Window, QColor(10, 200, 30));
    parent.setPalette(colors);
    parent.setAutoFillBackground(true);
    auto* transparent = new TButton(&parent);
    transparent->setGeometry(10, 10, 120, 30);
    transparent->SetTransparent(true);
    parent.show();
    QCursor::setPos(parent.mapToGlobal(QPoint(190, 55)));
    const QImage away = parent.grab().toImage();
    EXPECT_EQ(away.pixelColor(14, 14), QColor(10, 200, 30)) << "no face";
    QCursor::setPos(transparent->mapToGlobal(QPoint(60, 15)));
    const QImage over = parent.grab().toImage();
    EXPECT_NE(over.pixelColor(14, 14), QColor(10, 200, 30)) << "the face while the mouse is over it";
    transparent->SetTransparent(false);
    QCursor::setPos(parent.mapToGlobal(QPoint(190, 55)));
    EXPECT_NE(parent.grab().toImage().pixelColor(14, 14), QColor(10, 200, 30)) << "an opaque button's face";
}

// With word wrap a button's, a check box's, a radio button's and a radio group's item's caption is
// drawn on more lines than one in its room; without it on one.
TEST(ViewHostCaptions, WordWrapBreaksTheCaptionIntoLines) {
    const QString caption = QStringLiteral("alpha beta gamma delta epsilon");
    // The rows of the widget's picture where the caption's ink lies, in the caption's colour.
    const auto inkedRows = [](QWidget& AWidget, const QColor& AInk) {
        const QImage shown = AWidget.grab().toImage();
        int first = -1, last = -1;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixelColor(x, y) == AInk) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    TButton button;
    TCheckBox check;
    TRadioButton radio;
    TRadioGroupView group;
    group.SetItems({caption});
    for (QAbstractButton* shown : {static_cast<QAbstractButton*>(&button), static_cast<QAbstractButton*>(&check),
                                   static_cast<QAbstractButton*>(&radio)})
        shown->setText(caption);
    const struct {
        const char* Name;
        QWidget* Widget;
        std::function<void(bool)> Wrap;
    } rows[] = {
        {"button", &button, [&](bool AOn) { button.WordWrap = AOn; }},
        {"check box", &check, [&](bool AOn) { check.WordWrap = AOn; }},
        {"radio button", &radio, [&](bool AOn) { radio.WordWrap = AOn; }},
        {"radio group", &group, [&](bool AOn) { group.SetWordWrap(AOn); }},
    };
    for (const auto& row : rows) {
        // Black text on white, so that only the caption has the text's colour.
        QPalette colors = row.Widget->palette();
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            colors.setColor(role, Qt::black);
        row.Widget->setPalette(colors);
        row.Widget->resize(110, 90);
        row.Widget->show();
        const int line = row.Widget->fontMetrics().height();
        row.Wrap(false);
        QCoreApplication::processEvents();
        EXPECT_LE(inkedRows(*row.Widget, Qt::black), line) << row.Name << ": one line";
        row.Wrap(true);
        // A window's layout held it as wide as the one-line caption; it shrinks again.
        QCoreApplication::processEvents();
        row.Widget->resize(110, 90);
        QCoreApplication::processEvents();
        EXPECT_GT(inkedRows(*row.Widget, Qt::black), line * 3 / 2) << row.Name << ": lines";
        row.Widget->hide();
    }
}

// A slider's thumb is as long as its thumb length says, in the geometry its style paints with.
TEST(ViewHostCaptions, ASlidersThumbIsAsLongAsItsThumbLength) {
    TSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.resize(240, 30);
    slider.show();
    for (const int length : {12, 20, 60}) {
        slider.ThumbLength = length;
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = slider.value();
        option.subControls = QStyle::SC_All;
        const QRect thumb = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
        EXPECT_EQ(thumb.width(), length);
    }
}

// A calendar shows as many week rows as asked, a run that holds the selected date: keys move it
// across the hidden weeks and into the next month, and the rows follow; a click picks a shown day.
TEST(ViewHostCaptions, ACalendarShowsItsWeekRowsAndTheSelectedDateStaysInSight) {
    TCalendarView calendar;
    calendar.setFirstDayOfWeek(Qt::Sunday);
    calendar.resize(320, 260);
    calendar.show();
    auto* days = calendar.findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    // January 2027 from Sunday: week 0 holds the 1st (a Friday), week 2 the 13th.
    calendar.setSelectedDate(QDate(2027, 1, 13));
    const auto shown = [&] {
        QString weeks;
        for (int32_t week = 0; week < 6; ++week)
            weeks += calendar.WeekRowShown(week) ? u'x' : u'-';
        return weeks;
    };
    // The selected day's cell lies in the view's picture, not in a hidden row.
    const auto inSight = [&] {
        const QRect cell = days->visualRect(days->currentIndex());
        return !days->isRowHidden(days->currentIndex().row()) &&
               days->viewport()->rect().contains(cell.center());
    };
    EXPECT_EQ(shown(), QStringLiteral("xxxxxx")) << "six by default";
    calendar.SetWeeksShown(3);
    EXPECT_EQ(calendar.WeeksShown(), 3);
    EXPECT_EQ(shown(), QStringLiteral("xxx---"));
    QCoreApplication::processEvents();
    // The three rows share the room of six.
    const int32_t header = days->model()->rowCount() - 6;
    EXPECT_GE(days->rowHeight(header + 1) * 3, (days->viewport()->height() - days->rowHeight(0)) * 9 / 10);

    const struct {
        Qt::Key Key;
        QDate Selected;
        const char* Weeks;
    } steps[] = {
        {Qt::Key_Down, QDate(2027, 1, 20), "-xxx--"},
        {Qt::Key_Down, QDate(2027, 1, 27), "--xxx-"},
        {Qt::Key_Up, QDate(2027, 1, 20), "--xxx-"},
        {Qt::Key_Down, QDate(2027, 1, 27), "--xxx-"},
        // February's page starts at its first week, which holds the 3rd.
        {Qt::Key_Down, QDate(2027, 2, 3), "xxx---"},
        {Qt::Key_Up, QDate(2027, 1, 27), "--xxx-"},
        {Qt::Key_PageUp, QDate(2026, 12, 27), "--xxx-"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(days, step.Key);
        EXPECT_EQ(calendar.selectedDate(), step.Selected) << step.Weeks;
        EXPECT_EQ(shown(), QLatin1String(step.Weeks)) << step.Selected.toString().toStdString();
        QCoreApplication::processEvents();
        EXPECT_TRUE(inSight()) << step.Selected.toString().toStdString();
    }

    // A click on a shown cell picks its day.
    calendar.setSelectedDate(QDate(2027, 1, 13));
    EXPECT_EQ(shown(), QStringLiteral("xxx---"));
    QCoreApplication::processEvents();
    const QPoint thirteenth = days->visualRect(days->currentIndex()).center();
    const QModelIndex tenth = days->indexAt(thirteenth - QPoint(days->columnWidth(1) * 3, 0));
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(tenth).center());
    EXPECT_EQ(calendar.selectedDate(), QDate(2027, 1, 10));

    // Numbers outside 1 to 6 keep the rows; one row and six.
    for (const int32_t wrong : {0, 7, -1})
        calendar.SetWeeksShown(wrong);
    EXPECT_EQ(calendar.WeeksShown(), 3);
    calendar.SetWeeksShown(1);
    EXPECT_EQ(shown(), QStringLiteral("--x---"));
    calendar.SetWeeksShown(6);
    EXPECT_EQ(shown(), QStringLiteral("xxxxxx"));
}

} // namespace
