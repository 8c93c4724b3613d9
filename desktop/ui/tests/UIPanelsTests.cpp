// The base panels and controls: colours, the border (reference images), the wheel, layouts by
// class name, descaling, and the pick lists.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.Types.h"
#include "desktop/ui/framework/UI.VisualControl.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Common/Common.Types.h"

#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

using namespace UITests;

// A parent filled red with a 40 × 30 panel at (5, 5).
struct TRedParent {
    // Parent owns Panel through Qt's parent-child tree and deletes it, so the raw pointer needs no
    // delete and must not outlive this struct.
    QWidget Parent;
    TVisualPanel* Panel;
    TRedParent() {
        Parent.resize(50, 40);
        QPalette red = Parent.palette();
        red.setColor(QPalette::Window, Qt::red);
        Parent.setPalette(red);
        // Without this flag the red palette colour would not be painted by the plain parent
        // widget, and the panel would have nothing to show through or take over.
        Parent.setAutoFillBackground(true);
        Panel = new TVisualPanel(&Parent);
        Panel->setGeometry(5, 5, 40, 30);
    }
    // The picture is cut out of the parent rather than grabbed from the panel, so whatever the
    // parent paints beneath the panel counts too.
    QImage Grab() { return Parent.grab(Panel->geometry()).toImage(); }
};

QImage Filled(QSize ASize, const QColor& AColor) {
    QImage image(ASize, QImage::Format_RGB32);
    image.fill(AColor);
    return image;
}

TEST(VisualPanel, TakesTheParentsColourAndKeepsItsBorderColourFromCreation) {
    SetUpStyleDefault();
    const TColor atCreation = TStyleColors::ControlBorderColor;
    TRedParent red;
    // The shared default changes after the panel exists: red.Panel must keep the colour it read at
    // creation, and only the panel built afterwards picks up the new one.
    TStyleColors::ControlBorderColor = 0x00112233;
    EXPECT_EQ(red.Panel->BorderColor(), atCreation);
    EXPECT_TRUE(SameImage(red.Grab(), Filled(QSize(40, 30), Qt::red), QStringLiteral("parent-colour")));
    TVisualPanel later;
    EXPECT_EQ(later.BorderColor(), 0x00112233u);
    // The style colours are static and outlive this test, so they are set up again; otherwise the
    // changed border colour would reach later tests.
    TStyleColors::InitColors();
}

TEST(VisualPanel, ShowBorderDrawsAOnePixelFrameAndShrinksTheContents) {
    TRedParent red;
    // A TColor holds blue in the high byte and red in the low one (0x00BBGGRR), so this value is
    // the blue of QColor(0, 0, 255) below.
    red.Panel->SetBorderColor(0x00FF0000);
    red.Panel->SetShowBorder(true);
    QImage expected = Filled(QSize(40, 30), Qt::red);
    {
        // The inner block ends the painter before the image is compared.
        QPainter painter(&expected);
        painter.setPen(QColor(0, 0, 255));
        // With a one-pixel pen drawRect covers one pixel more than the given width and height, so
        // 39 × 29 outlines the full 40 × 30 image.
        painter.drawRect(0, 0, 39, 29);
    }
    EXPECT_TRUE(SameImage(red.Grab(), expected, QStringLiteral("border")));
    // One pixel goes on each side: 40 - 2 = 38 and 30 - 2 = 28.
    EXPECT_EQ(red.Panel->contentsRect(), QRect(1, 1, 38, 28));

    red.Panel->SetShowBorder(false);
    red.Panel->SetDesignMode(true);
    EXPECT_TRUE(SameImage(red.Grab(), Filled(QSize(40, 30), Qt::red), QStringLiteral("design-mode")))
        << "design mode alone draws no frame while the border width is 0";
    EXPECT_EQ(red.Panel->contentsRect(), QRect(0, 0, 40, 30));
    EXPECT_TRUE(red.Panel->CanFocus());
}

TEST(ScrollableVisualPanel, OneWheelNotchScrolls120Pixels) {
    TScrollableVisualPanel panel;
    panel.resize(200, 200);
    auto* content = new QWidget;
    // The content is far taller than the 200-pixel panel, so a scroll by 120 is not cut off at the
    // end of the range.
    content->resize(180, 2000);
    panel.setWidget(content);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QPoint at(50, 50);
    // Qt gives the angle in eighths of a degree, and 120 is one notch of a common wheel. The
    // negative sign turns towards the user and so raises the scroll value. The pixel delta is left
    // empty, so only the angle can drive the scrolling.
    QWheelEvent down(at, panel.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel.viewport(), &down);
    EXPECT_EQ(panel.verticalScrollBar()->value(), 120);
    EXPECT_TRUE(down.isAccepted());
}

TEST(ScrollableVisualPanel, ShowBorderFramesTheViewportOnePixelIn) {
    SetUpStyleDefault();
    TScrollableVisualPanel panel;
    // With both scroll bars off, the border alone reduces the viewport: 30 - 2 = 28 and 20 - 2 =
    // 18.
    panel.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel.resize(30, 20);
    QPalette red = panel.palette();
    red.setColor(QPalette::Window, Qt::red);
    panel.setPalette(red);
    panel.setAutoFillBackground(true);
    panel.SetBorderColor(0x00FF0000);
    panel.SetShowBorder(true);
    EXPECT_EQ(panel.viewport()->geometry(), QRect(1, 1, 28, 18));
    QImage expected = Filled(QSize(30, 20), Qt::red);
    {
        QPainter painter(&expected);
        painter.setPen(QColor(0, 0, 255));
        painter.drawRect(0, 0, 29, 19);
    }
    EXPECT_TRUE(SameImage(panel.grab().toImage(), expected, QStringLiteral("scroll-border")));
}

// Stays without a registered layout. Q_OBJECT gives the class its own name in the meta-object;
// without it the inherited one would report TVisualControl.
class TFoo : public TVisualControl {
    Q_OBJECT
public:
    using TVisualControl::TVisualControl;
};

// Gets its layout inside the test, registered under exactly this class name.
class TBar : public TVisualControl {
    Q_OBJECT
public:
    using TVisualControl::TVisualControl;
};

TEST(VisualControl, IsBuiltFromTheLayoutOfItsClass) {
    try {
        // Must throw, since no layout is registered for TFoo; the next line is reached only if it
        // does not.
        TVisualControl::New<TFoo>();
        ADD_FAILURE() << "no error";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TVisualControl TFoo resource was not found"));
    }
    // The layout also sets the handlers; a failing OnCreate does not stop construction.
    QStringList events;
    // The layout and the handlers it sets hold events by reference, so the control and the
    // registration must both be gone before that list is.
    TVisualControl::RegisterResource(QStringLiteral("TBar"), [&events](TVisualControl* AControl) {
        auto* label = new QLabel(QStringLiteral("built"), AControl);
        label->setObjectName(QStringLiteral("Caption"));
        AControl->resize(300, 100);
        // The entry is logged before the throw, which proves that the handler ran although New
        // still returns the control.
        AControl->OnCreate = [&events](QObject*) {
            events << QStringLiteral("create");
            throw EAbort(QStringLiteral("refused"));
        };
        AControl->OnDestroy = [&events](QObject*) { events << QStringLiteral("destroy"); };
    });
    std::unique_ptr<TBar> bar = TVisualControl::New<TBar>();
    EXPECT_NE(bar->findChild<QLabel*>(QStringLiteral("Caption")), nullptr);
    EXPECT_EQ(bar->size(), QSize(300, 100));
    // Destroying the control here, and not at the end of the scope, lets OnDestroy add its entry
    // before the list is compared.
    bar.reset();
    EXPECT_EQ(events, (QStringList{QStringLiteral("create"), QStringLiteral("destroy")}));
    // The base class itself needs no registered layout and comes out at the default size.
    const std::unique_ptr<TVisualControl> plain = TVisualControl::New<TVisualControl>();
    EXPECT_EQ(plain->size(), QSize(640, 480));
    // With true as the second argument, the same TFoo that threw above is built without a layout.
    const std::unique_ptr<TFoo> design = TVisualControl::New<TFoo>(nullptr, true);
    EXPECT_EQ(design->size(), QSize(640, 480));
    TVisualControl::UnregisterResource(QStringLiteral("TBar"));
}

TEST(VisualPanel, ReportsVisibilityAndKeepsTheArrowKeysWhenAsked) {
    TVisualPanel panel;
    int changes = 0;
    panel.OnVisibleChange = [&](QObject* ASender) {
        EXPECT_EQ(ASender, &panel);
        ++changes;
    };
    panel.show();
    panel.hide();
    EXPECT_EQ(changes, 2);
    // Qt sends ShortcutOverride before it tries shortcuts; a widget that accepts it receives the
    // key as an ordinary key press.
    QKeyEvent arrow(QEvent::ShortcutOverride, Qt::Key_Left, Qt::NoModifier);
    // A new key event starts out accepted, so it is cleared before each sending. Only the panel
    // can then have set the flag.
    arrow.ignore();
    QApplication::sendEvent(&panel, &arrow);
    EXPECT_FALSE(arrow.isAccepted());
    panel.SetWantArrows(true);
    arrow.ignore();
    QApplication::sendEvent(&panel, &arrow);
    EXPECT_TRUE(arrow.isAccepted());
    // The wish for arrows is still on, yet a letter must stay free for shortcuts.
    QKeyEvent letter(QEvent::ShortcutOverride, Qt::Key_A, Qt::NoModifier);
    letter.ignore();
    QApplication::sendEvent(&panel, &letter);
    EXPECT_FALSE(letter.isAccepted());
}

TEST(VisualControl, ShowBorderFramesInTheControlBorderColour) {
    SetUpStyleDefault();
    TVisualControl control;
    control.resize(20, 10);
    control.SetShowBorder(true);
    // No colours are set on the control, so both the background and the frame must come from the
    // style colours.
    QImage expected = Filled(QSize(20, 10), TStyleColors::ToQColor(TStyleColors::Window));
    {
        QPainter painter(&expected);
        painter.setPen(TStyleColors::ToQColor(TStyleColors::ControlBorderColor));
        painter.drawRect(0, 0, 19, 9);
    }
    EXPECT_TRUE(SameImage(control.grab().toImage(), expected, QStringLiteral("control-border")));
    EXPECT_EQ(control.contentsRect(), QRect(1, 1, 18, 8));
}

TEST(VisualPanel, DescalesByThePixelsPerInchOfItsScreen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The test needs the two-screen setup and stops here without it, before screens[1] is read.
    ASSERT_EQ(screens.size(), 2) << "tests/data/screens.json";
    TVisualPanel panel;
    // The left edge at 2000 places the window on the second screen, which the assertion on
    // screen() confirms.
    panel.setGeometry(2000, 100, 100, 100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_EQ(panel.screen(), screens[1]);
    EXPECT_EQ(panel.CurrentPPI(), 144);
    // Descaling goes back to 96 pixels per inch: 150 * 96 / 144 = 100. Once the value is set to 96
    // below, the factor is 1 and 150 stays 150.
    EXPECT_EQ(panel.DescaleValue(150), 100);
    EXPECT_DOUBLE_EQ(panel.DescaleValueF(150.0), 100.0);
    panel.SetCurrentPPI(96);
    EXPECT_EQ(panel.DescaleValue(150), 150);
}

TEST(PickLists, OneLinePerNamedValueOfNameTabOrdinal) {
    const QRegularExpression line(QStringLiteral("^([^\\t]+)\\t(\\d+)$"));
    const QStringList& types = DataTypePickList();
    ASSERT_FALSE(types.isEmpty());
    // Values without a name get no line in the list, so the expected length counts only the named
    // ones between dtSpec and dtObject.
    int named = 0;
    for (int value = dtSpec; value <= dtObject; ++value)
        if (!DataTypeToStr(TDataClassField::DataType(value)).isEmpty()) ++named;
    EXPECT_EQ(types.size(), named);
    for (const QString& entry : types) {
        const QRegularExpressionMatch match = line.match(entry);
        ASSERT_TRUE(match.hasMatch()) << entry.toStdString();
        // The number after the tab is turned back into a data type, whose name must match the text
        // before the tab.
        EXPECT_EQ(match.captured(1), DataTypeToStr(TDataClassField::DataType(match.captured(2).toInt())));
    }
    const QStringList& visibility = FieldVisibilityPickList();
    ASSERT_EQ(visibility.size(), 3);
    // Visibility is a set of bits, but the list carries the bit's position: for flag 2 the name is
    // that of 1 << 2 = 4, and the number after the tab is 2.
    for (int flag = 0; flag < 3; ++flag)
        EXPECT_EQ(visibility[flag], FieldVisibilityToStr(TDataClassField::Visibility::fromInt(1 << flag)) +
                                        u'\t' + QString::number(flag));
    EXPECT_FALSE(FieldKindPickList().isEmpty());
    EXPECT_FALSE(ConditionOperatorPickList().isEmpty());
    EXPECT_EQ(ReplicationTypePickList().size(), 3);
    EXPECT_FALSE(DependencyTypePickList().isEmpty());
}

} // namespace

#include "UIPanelsTests.moc"
