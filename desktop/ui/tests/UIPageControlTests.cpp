// The page control: activation, removal, hidden tabs, the strip hidden for one tab, the events and
// the close mark (one table); the strip's grabs against images drawn from its painting rules, light
// and dark; the shift with many tabs; the refused tab positions and parents.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Common/Common.SysUtils.h"

#include <QLineEdit>
#include <QScreen>
#include <QTest>

namespace {

using namespace UITests;

// A control with a log of its events ("changing:<page>", "change", "close").
struct TLoggedControl {
    TPageControlEx Control;
    QStringList Log;
    // What OnChanging answers through its reference argument. While it is false, a page switch is
    // asked for and logged but must not happen.
    bool Allow = true;

    TLoggedControl() {
        Control.resize(400, 200);
        Control.OnChanging = [this](QObject*, QWidget* ANext, bool& AAllow) {
            Log << QStringLiteral("changing:") + Name(ANext);
            AAllow = Allow;
        };
        Control.OnChange = [this](QObject*) { Log << QStringLiteral("change"); };
        Control.OnCloseButton = [this](QObject*) { Log << QStringLiteral("close"); };
    }
    TTabSheetEx* Add(const QString& ACaption) {
        // The control becomes the page's Qt parent and owner, so a row can leave its pages behind.
        // A row that deletes a page itself relies on Qt taking a destroyed child out of its
        // parent.
        auto* page = new TTabSheetEx(&Control);
        page->SetCaption(ACaption);
        return page;
    }
    static QString Name(QWidget* APage) {
        // Both kinds of sheet are reached through their shared interface. A null page makes the
        // cast null too, so "no active page" reads as "none" instead of crashing.
        if (auto* sheet = dynamic_cast<ITabSheetEx*>(APage)) return sheet->Text();
        return QStringLiteral("none");
    }
    // The active page's caption and the events since the last call.
    QString State() {
        // The form is "<caption> <event>,<event>": C active after one switch gives "C
        // changing:C,change". With an empty log the space after the caption is left over, and
        // trimmed() drops it so that the row can expect plain "A".
        const QString state = Name(Control.ActivePage()) + u' ' + Log.join(u',');
        Log.clear();
        return state.trimmed();
    }
};

// One row: Run drives a new control and returns what it saw as text, which must equal Expected to
// the letter, so the order and the number of events count as well.
struct TBehaviour {
    const char* Name;
    std::function<QString(TLoggedControl&)> Run;
    const char* Expected;
};

TEST(PageControl, Behaviour) {
    SetUpStyleDefault();
    const TBehaviour cases[] = {
        {"the first page added is active, without events",
         [](TLoggedControl& c) {
             c.Add(QStringLiteral("A"));
             c.Add(QStringLiteral("B"));
             return c.State();
         },
         "A"},
        {"removing an inactive page after the active one activates the nearest visible one before it",
         [](TLoggedControl& c) {
             c.Add(QStringLiteral("A"));
             // With B active, D at index 3 is a page the user is not on. Deleting it still moves
             // the activity, from B to C, because C at index 2 is the nearest visible page before
             // the removed one.
             c.Control.SetActivePage(c.Add(QStringLiteral("B")));
             c.Add(QStringLiteral("C"));
             TTabSheetEx* d = c.Add(QStringLiteral("D"));
             // Activating B has already logged its own events; without this they would stand
             // before those of the removal.
             c.Log.clear();
             delete d;
             return c.State();
         },
         "C changing:C,change"},
        {"a hidden tab is skipped by the arrows, by Ctrl+Tab and by removal",
         [](TLoggedControl& c) {
             c.Add(QStringLiteral("A"));
             c.Add(QStringLiteral("B"))->SetTabVisible(false);
             TTabSheetEx* cc = c.Add(QStringLiteral("C"));
             c.Control.show();
             c.Control.activateWindow();
             c.Control.setFocus();
             QStringList seen;
             // From A the first Right passes the hidden B and lands on C, the second stays on C.
             // The two Lefts then give A and A, so the arrows stop at the ends and do not wrap.
             QTest::keyClick(&c.Control, Qt::Key_Right);
             seen << TLoggedControl::Name(c.Control.ActivePage());
             QTest::keyClick(&c.Control, Qt::Key_Right);
             seen << TLoggedControl::Name(c.Control.ActivePage());
             QTest::keyClick(&c.Control, Qt::Key_Left);
             seen << TLoggedControl::Name(c.Control.ActivePage());
             QTest::keyClick(&c.Control, Qt::Key_Left);
             seen << TLoggedControl::Name(c.Control.ActivePage());
             // Qt reports Shift+Tab as Key_Backtab. Unlike the arrows, this pair wraps: from A
             // back to C, and Ctrl+Tab from C on to A.
             QTest::keyClick(&c.Control, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
             seen << TLoggedControl::Name(c.Control.ActivePage());
             QTest::keyClick(&c.Control, Qt::Key_Tab, Qt::ControlModifier);
             seen << TLoggedControl::Name(c.Control.ActivePage());
             // C must be active before it is deleted. B is its direct neighbour but hidden, so the
             // last entry is A.
             c.Control.SetActivePage(cc);
             delete cc;
             seen << TLoggedControl::Name(c.Control.ActivePage());
             return seen.join(u' ');
         },
         "C C A A C A A"},
        {"OnChanging answering false keeps the page and fires no OnChange",
         [](TLoggedControl& c) {
             TTabSheetEx* a = c.Add(QStringLiteral("A"));
             TTabSheetEx* b = c.Add(QStringLiteral("B"));
             c.Allow = false;
             c.Control.SetActivePage(b);
             // The control is never shown in this row, so isVisible() would be false for both
             // pages. isVisibleTo() tells which page would appear if the control were shown.
             return c.State() + (a->isVisibleTo(&c.Control) && !b->isVisibleTo(&c.Control)
                                     ? QStringLiteral(" A shown")
                                     : QStringLiteral(" B shown"));
         },
         "A changing:B A shown"},
        {"removing a scrollable page fires nothing",
         [](TLoggedControl& c) {
             c.Add(QStringLiteral("A"));
             // Made by hand because Add() creates only TTabSheetEx pages. The active page falls
             // back to A here as well, but with an empty log.
             auto* scrollable = new TScrollableTabSheetEx(&c.Control);
             scrollable->SetCaption(QStringLiteral("S"));
             c.Control.SetActivePage(scrollable);
             c.Log.clear();
             delete scrollable;
             return c.State();
         },
         "A"},
        {"a click on the close mark fires OnCloseButton and frees the active page",
         [](TLoggedControl& c) {
             c.Add(QStringLiteral("A"));
             // The QPointer turns null when the page is destroyed, which is how the result below
             // can ask about b after the click.
             QPointer<TTabSheetEx> b = c.Add(QStringLiteral("B"));
             c.Control.SetShowCloseButton(true);
             c.Control.SetActivePage(b);
             c.Log.clear();
             // Nothing has been shown or painted in this row, so the layout is calculated
             // explicitly before the mark's rectangle is read and clicked.
             c.Control.Calc();
             QTest::mouseClick(&c.Control, Qt::LeftButton, {}, c.Control.CloseButtonRect().center());
             // The expected log has "close" first, then "changing:A" and two "change" entries; the
             // row pins that count, so a change in how often OnChange fires shows up here.
             return c.State() + (b ? QStringLiteral(" B kept") : QStringLiteral(" B freed"));
         },
         "A close,changing:A,change,change B freed"},
        {"Ctrl+Tab in a page's edit selects the next page and focuses its first control",
         [](TLoggedControl& c) {
             auto* first = new QLineEdit(c.Add(QStringLiteral("A")));
             auto* second = new QLineEdit(c.Add(QStringLiteral("B")));
             c.Control.show();
             c.Control.activateWindow();
             // Keyboard focus needs an active window. The ASSERT macros cannot be used in a lambda
             // that returns a value, so a window that never becomes active is reported as text
             // that fails the comparison.
             if (!QTest::qWaitForWindowActive(&c.Control)) return QStringLiteral("not active");
             first->setFocus();
             c.Log.clear();
             // The key goes to the edit, not to the control, so the page control has to pick it up
             // from a child of its page.
             QTest::keyClick(first, Qt::Key_Tab, Qt::ControlModifier);
             return c.State() +
                    (second->hasFocus() ? QStringLiteral(" focus in B") : QStringLiteral(" focus lost"));
         },
         "B changing:B,change focus in B"},
        {"detached tabs activate nothing and let pages go without bookkeeping",
         [](TLoggedControl& c) {
             c.Add(QStringLiteral("A"));
             TTabSheetEx* b = c.Add(QStringLiteral("B"));
             c.Control.DetachTabs();
             // After DetachTabs this call must neither change the active page nor log anything.
             c.Control.SetActivePage(b);
             {
                 // The block ends the life of the second control before the state is read, so the
                 // expected "A 1" covers both the page leaving and its new control going away.
                 TPageControlEx other;
                 b->SetParent(&other);
             }
             return c.State() + u' ' + QString::number(c.Control.PageCount());
         },
         "A 1"},
        {"a click on a tab activates its page",
         [](TLoggedControl& c) {
             c.Add(QStringLiteral("A"));
             TTabSheetEx* b = c.Add(QStringLiteral("B"));
             c.Control.Calc();
             // Rect() does not include the strip's shift; the test with many tabs adds Offset() to
             // it. Its centre is the right place to click only while the shift is 0, as with two
             // short tabs in 400 pixels.
             QTest::mouseClick(&c.Control, Qt::LeftButton, {}, b->Rect().center());
             return c.State();
         },
         "B changing:B,change"},
    };
    for (const TBehaviour& row : cases) {
        // A new control for each row keeps pages, log and Allow from leaking into the next. EXPECT
        // rather than ASSERT lets the remaining rows run after a failure.
        TLoggedControl control;
        EXPECT_EQ(row.Run(control), QString::fromUtf8(row.Expected)) << row.Name;
    }
}

TEST(PageControl, AutoHideTabsGivesTheStripToTheOnlyPageUntilASecondComes) {
    TPageControlEx control;
    control.resize(300, 200);
    control.SetAutoHideTabs(true);
    auto* first = new TTabSheetEx(&control);
    first->SetCaption(QStringLiteral("One"));
    EXPECT_EQ(control.PagesRect(), control.contentsRect());
    EXPECT_EQ(first->geometry(), control.contentsRect());
    // With no strip and an empty page the grab must be the bare window colour, so any leftover tab
    // outline counts as a difference.
    QImage empty(control.size(), QImage::Format_RGB32);
    empty.fill(control.palette().color(QPalette::Window));
    EXPECT_TRUE(SameImage(control.grab().toImage(), empty, QStringLiteral("no-strip")));

    auto* second = new TTabSheetEx(&control);
    second->SetCaption(QStringLiteral("Two"));
    // The second page alone brings the strip back, and the first page is laid out again at once,
    // without show(). If the strip were 20 high, the page would start at 20 and be 180 high.
    EXPECT_EQ(first->geometry().top(), control.TabsHeight());
    EXPECT_EQ(first->geometry().height(), 200 - control.TabsHeight());
    EXPECT_EQ(control.TabsHeight(),
              control.fontMetrics().size(Qt::TextSingleLine, QStringLiteral("Üq")).height() + 5);
    delete second;
    EXPECT_EQ(first->geometry(), control.contentsRect()) << "one tab again";
}

// The strip drawn from the painting rules: a tab is its caption's width + 7 (+ 16 with an icon),
// inactive tabs start 2 pixels lower, the fill is the highlight for the active default tab, the
// face for the inactive ones and the tab's own colour otherwise, three sides outlined, the caption
// centred, the icon 1 pixel in, and " × " at the right end.
struct TExpectedTab {
    QString Caption;
    bool Active;
    // SystemColor(15) stands for "no colour of its own"; ExpectedStrip compares against exactly
    // this value.
    TColor Color;
    bool Icon;
    // Has a default so that lists for enabled pages can stop after the icon flag.
    bool Disabled = false;
};

// Draws only the strip, on an image as large as the control, so callers must cut both images down
// to the strip. It assumes tabs at the top and a shift of 0, since x starts at the left edge.
QImage ExpectedStrip(const TPageControlEx& AControl, const QPixmap& AIcon, const QVector<TExpectedTab>& ATabs,
                     bool ACloseMark, bool AFocused) {
    const QFontMetrics metrics = AControl.fontMetrics();
    const int height = AControl.TabsHeight();
    QImage image(AControl.size(), QImage::Format_RGB32);
    image.fill(AControl.palette().color(QPalette::Window));
    QPainter painter(&image);
    int x = 0;
    for (const TExpectedTab& tab : ATabs) {
        // A caption 30 wide gives a tab of 37, or 53 with an icon.
        const int width = metrics.horizontalAdvance(tab.Caption) + 7 + (tab.Icon ? 16 : 0);
        const int top = tab.Active ? 0 : 2;
        // The height shrinks by the same 2 pixels as the top moves down, so all tabs end on the
        // same bottom line.
        const QRect rect(x, top, width, height - top);
        // A tab's own colour wins whether it is active or not; only default tabs change their fill
        // with activation.
        const TColor fill = tab.Color == SystemColor(15)
                                ? (tab.Active ? TStyleColors::BtnHighlight : TStyleColors::BtnFace)
                                : tab.Color;
        painter.fillRect(rect, TStyleColors::ToQColor(fill));
        painter.setPen(TStyleColors::ToQColor(TStyleColors::ControlBorderColor));
        painter.drawLine(x, top, x, height - 1);
        // drawLine paints its end point too, hence the -1: a tab of width 37 at x = 0 covers
        // pixels 0 to 36. The bottom side stays open.
        painter.drawLine(x + width - 1, top, x + width - 1, height - 1);
        painter.drawLine(x, top, x + width - 1, top);
        QRect text = rect;
        if (tab.Icon) {
            painter.drawPixmap(x + 1, top + 1, AIcon);
            // The caption is centred in what remains right of the icon, not in the whole tab.
            text.setLeft(text.left() + 16);
        }
        painter.setPen(
            TStyleColors::ToQColor(tab.Disabled ? TStyleColors::GrayText : TStyleColors::WindowText));
        painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, tab.Caption);
        if (AFocused && tab.Active) {
            painter.setPen(QPen(painter.pen().color(), 1, Qt::DotLine));
            // With a 1-pixel pen drawRect paints one pixel beyond the rectangle's width and
            // height. Taking 2 off right and bottom but adding 1 at left and top leaves an even
            // 1-pixel margin: 1 to 35 in a tab covering 0 to 36.
            painter.drawRect(text.adjusted(1, 1, -2, -2));
        }
        x += width;
    }
    if (!ACloseMark) return image;
    painter.setPen(TStyleColors::ToQColor(TStyleColors::WindowText));
    const QString mark = QStringLiteral(" × ");
    const int markWidth = metrics.horizontalAdvance(mark);
    painter.drawText(QRect(image.width() - markWidth, 0, markWidth, height),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, mark);
    return image;
}

// The 16 by 16 size matches the 16 pixels a tab gains for its icon. A QPixmap needs a running GUI
// application, so create this inside a test, not as a global.
class TRedIcon : public IIconSource {
public:
    TRedIcon() : fPixmap(16, 16) { fPixmap.fill(Qt::red); }
    int GetIndexByName(const QString& AName) override { return AName == QLatin1String("red") ? 0 : -1; }
    QPixmap Pixmap(int AIndex) const override { return AIndex == 0 ? fPixmap : QPixmap(); }

private:
    QPixmap fPixmap;
};

// Four tabs: active, inactive, in a colour of its own and with an icon, and the close mark.
void FillStrip(TPageControlEx& AControl, IIconSource& AIcons) {
    // The control is handed a pointer, so the icon source should outlive it; the caller below
    // declares it before the loop that creates the controls.
    AControl.SetIcons(&AIcons);
    AControl.SetShowCloseButton(true);
    for (const char* caption : {"Alpha", "Beta", "Coloured", "Icon"}) {
        auto* page = new TTabSheetEx(&AControl);
        page->SetCaption(QString::fromUtf8(caption));
    }
    static_cast<TTabSheetEx*>(AControl.Pages(2))->SetTabColor(RGBToColor(0xC8E6C9));
    // The icon is given by name, which TRedIcon maps to index 0; any other name would get -1 and
    // an empty pixmap.
    static_cast<TTabSheetEx*>(AControl.Pages(3))->SetTabIcon(QStringLiteral("red"));
}

TEST(PageControl, TheStripEqualsItsReferenceImageLightAndDark) {
    TRedIcon icons;
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        TPageControlEx control;
        control.resize(360, 60);
        FillStrip(control, icons);
        const QImage grab = control.grab().toImage();
        const QRect strip(0, 0, 360, control.TabsHeight());
        // Mirrors the pages made by FillStrip, in the same order. A change to a caption, colour or
        // icon there has to be repeated here.
        const QVector<TExpectedTab> tabs = {{QStringLiteral("Alpha"), true, SystemColor(15), false},
                                            {QStringLiteral("Beta"), false, SystemColor(15), false},
                                            {QStringLiteral("Coloured"), false, RGBToColor(0xC8E6C9), false},
                                            {QStringLiteral("Icon"), false, SystemColor(15), true}};
        EXPECT_TRUE(SameImage(grab.copy(strip),
                              ExpectedStrip(control, icons.Pixmap(0), tabs, true, false).copy(strip),
                              dark ? QStringLiteral("strip-dark") : QStringLiteral("strip-light")));
    }
    // The theme is shared static state, so the light default is put back for the tests that
    // follow.
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

TEST(PageControl, TheFocusedControlFramesTheActiveCaptionAndADisabledPageIsGrey) {
    SetUpStyleDefault();
    TPageControlEx control;
    control.resize(200, 60);
    (new TTabSheetEx(&control))->SetCaption(QStringLiteral("Alpha"));
    auto* disabled = new TTabSheetEx(&control);
    disabled->SetCaption(QStringLiteral("Beta"));
    disabled->setEnabled(false);
    control.show();
    control.activateWindow();
    // The dotted frame depends on real focus, which needs an active window; going on without it
    // would only give a misleading image difference.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&control));
    control.setFocus();
    ASSERT_TRUE(control.hasFocus());
    const QRect strip(0, 0, 200, control.TabsHeight());
    const QVector<TExpectedTab> tabs = {{QStringLiteral("Alpha"), true, SystemColor(15), false},
                                        {QStringLiteral("Beta"), false, SystemColor(15), false, true}};
    EXPECT_TRUE(SameImage(control.grab().toImage().copy(strip),
                          ExpectedStrip(control, QPixmap(), tabs, false, true).copy(strip),
                          QStringLiteral("focus")));
}

TEST(PageControl, WithManyTabsTheLastMeetsTheUsableWidthAndTheFirstResetsTheShift) {
    TPageControlEx control;
    control.resize(200, 100);
    control.SetShowCloseButton(true);
    for (int i = 0; i < 10; ++i)
        (new TTabSheetEx(&control))->SetCaption(QStringLiteral("Page %1").arg(i));
    // The close mark takes its width from the strip, so the tabs have only the rest: a mark 12
    // wide would leave 188.
    const int usable = 200 - control.CloseButtonRect().width();
    control.SetActivePageIndex(9);
    const QRect last = dynamic_cast<ITabSheetEx*>(control.Pages(9))->Rect();
    // left() + width() is used because QRect::right() is one less than the real edge. If the last
    // tab ended at 500 and 188 were usable, the shift would have to be -312.
    EXPECT_EQ(last.left() + last.width() + control.Offset(), usable);
    control.SetActivePageIndex(5);
    const QRect middle = dynamic_cast<ITabSheetEx*>(control.Pages(5))->Rect();
    EXPECT_GE(middle.left() + control.Offset(), 0) << "a tab in the middle stays in view";
    control.SetActivePageIndex(0);
    EXPECT_EQ(control.Offset(), 0);
}

TEST(PageControl, RefusesLeftAndRightTabsAndParentsThatAreNoPageControl) {
    TPageControlEx control;
    // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
    try {
        control.SetTabPosition(TTabPosition::tpLeft);
        ADD_FAILURE() << "left was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TabPosition Left is not supported"));
    }
    EXPECT_EQ(control.TabPosition(), TTabPosition::tpTop);
    control.resize(300, 100);
    auto* active = new TTabSheetEx(&control);
    auto* inactive = new TTabSheetEx(&control);
    control.SetTabPosition(TTabPosition::tpBottom);
    EXPECT_EQ(control.TabPosition(), TTabPosition::tpBottom);
    EXPECT_EQ(active->geometry(), QRect(0, 0, 300, 100 - control.TabsHeight())) << "the strip is below";
    // QRect::bottom() is the last row inside, so a strip that reaches the lower edge of a control
    // 100 high ends at 99.
    EXPECT_EQ(active->Rect().top(), 100 - control.TabsHeight());
    EXPECT_EQ(active->Rect().bottom(), 99);
    EXPECT_EQ(inactive->Rect().bottom(), 97) << "inactive tabs end 2 pixels higher";
    // Empties the control, so that the page created below is its only one.
    delete inactive;
    delete active;

    QWidget plain;
    // Declared after the control and therefore destroyed before it. In the other order the control
    // would delete this stack object as its child.
    TTabSheetEx page(&control);
    try {
        page.SetParent(&plain);
        ADD_FAILURE() << "a plain parent was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TTabSheetEx.Parent can be only TPageControlEx"));
    }
    // The refused call must leave the page where it was, not half moved.
    EXPECT_EQ(page.PageControl(), &control);
    TScrollableTabSheetEx scrollable;
    EXPECT_THROW(scrollable.SetParent(&plain), Exception);
    // The two ends differ: an index past the last page gives null, a negative one throws.
    EXPECT_EQ(control.Pages(5), nullptr);
    EXPECT_THROW(control.Pages(-1), EListError);
}

TEST(PageControl, APageMovesToAnotherControlWithItsBookkeeping) {
    TPageControlEx left;
    TPageControlEx right;
    auto* a = new TTabSheetEx(&left);
    auto* b = new TTabSheetEx(&left);
    // b has to be active before it moves, so that the left control must find a replacement and the
    // right one takes it as its first page.
    left.SetActivePage(b);
    b->SetParent(&right);
    EXPECT_EQ(left.PageCount(), 1);
    EXPECT_EQ(left.ActivePage(), a);
    EXPECT_EQ(right.ActivePage(), b);
    EXPECT_EQ(b->PageControl(), &right);
}

} // namespace

namespace {

// Widget coordinates are device-independent: on the 144-DPI screen Qt draws the same strip at 1.5
// device pixels per unit, so the control's own constants stay as they are.
TEST(PageControl, OnTheDenserScreenTheStripKeepsItsUnitsAndQtScalesThem) {
    TPageControlEx near;
    near.setGeometry(100, 100, 300, 100);
    (new TTabSheetEx(&near))->SetCaption(QStringLiteral("Alpha"));
    TPageControlEx dense;
    dense.setGeometry(2000, 100, 300, 100);
    auto* page = new TTabSheetEx(&dense);
    page->SetCaption(QStringLiteral("Alpha"));
    dense.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dense));
    // value(1) gives null when there is no second screen, so the test stops here on a setup
    // without one instead of comparing scales on the wrong screen.
    ASSERT_EQ(dense.screen(), QGuiApplication::screens().value(1));
    EXPECT_EQ(dense.TabsHeight(), near.TabsHeight());
    // The 7 extra units are not multiplied by 1.5; Qt does the scaling when it draws.
    EXPECT_EQ(page->Rect().width(), dense.fontMetrics().horizontalAdvance(QStringLiteral("Alpha")) + 7);
    const QPixmap grab = dense.grab();
    EXPECT_DOUBLE_EQ(grab.devicePixelRatio(), 1.5);
    // 300 units at 1.5 device pixels each make 450.
    EXPECT_EQ(grab.width(), 450);
}

} // namespace
