// The record form's painting, light and dark: grabs of the viewport against images drawn from the
// rules (frames, grid lines, drop-site bars, the design-mode caption), pixels where the rule is
// about a shape (rounded panels, tabs, the info pane), and the gallery's record form.
#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace UITests;
using namespace AttributesMaskTests;

// Runs each test of the fixture twice, once per style. SetUp builds the plain 500 by 400 form, and
// a test then makes attributes, hands them over with Show and reads the outcome from a grab of the
// viewport. Whole-image tests paint their expectation on Blank or on an earlier grab, using the
// bounds the views report, so layout is taken as given and painting alone is judged. Other tests
// probe single pixels, and the gallery tests save a picture. TearDown destroys the form before it
// switches back to the light style, so the next test starts from that style.
struct AttributesMaskPaint : ::testing::TestWithParam<bool>, TPlainForm {
    void SetUp() override { MakeForm(GetParam()); }
    void TearDown() override {
        Form.reset();
        UseGalleryStyle(false);
    }
    // RGB32 has no transparency, so pixel() returns values with full alpha that compare equal to
    // qRgb and to Rgb, and the format matches that of Blank.
    QImage Grab() { return Form->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The form's background alone.
    QImage Blank() {
        QImage image(Form->viewport()->size(), QImage::Format_RGB32);
        image.fill(Colour(Form->Color()));
        return image;
    }
    static QColor Colour(TColor AColor) { return TStyleColors::ToQColor(AColor); }
    static QRgb Rgb(TColor AColor) { return Colour(AColor).rgb(); }
    // The suffix keeps the two runs apart, for example panel-frame-dark and panel-frame-light.
    QString Name(const char* AName) const { return QString::fromUtf8(AName) + (GetParam() ? "-dark" : "-light"); }
    // Every other pixel from the start, the end left out.
    static void Dotted(QImage& AImage, QPoint AFrom, QPoint ATo, QRgb AColour) {
        // Each part of the step is the sign of the difference, -1, 0 or 1: from (0, 10) to (50,
        // 10) the step is (1, 0).
        const QPoint step((ATo.x() > AFrom.x()) - (ATo.x() < AFrom.x()), (ATo.y() > AFrom.y()) - (ATo.y() < AFrom.y()));
        const int length = std::max(std::abs(ATo.x() - AFrom.x()), std::abs(ATo.y() - AFrom.y()));
        // A length of 50 sets offsets 0, 2 up to 48, and a length of 5 sets 0, 2 and 4. Because
        // the end is left out, callers can pass Right and Bottom, which lie one past the last
        // pixel, without writing outside the image.
        for (int i = 0; i < length; i += 2)
            AImage.setPixel(AFrom + i * step, AColour);
    }
};

TEST_P(AttributesMaskPaint, APanelWithoutRadiusHasAOnePixelFrameInItsBorderColour) {
    const TRef<TUIAttributePanel> panel = Panel(QString(), {Space().get()});
    panel->SetBackground(QStringLiteral("#E0F0FF"));
    panel->SetBorderColor(QStringLiteral("#C00000"));
    Show({panel.get()});
    const TRect b = View(0)->BorderBounds();
    QImage expected = Blank();
    QPainter painter(&expected);
    painter.fillRect(b.ToQRect(), QColor(0xE0, 0xF0, 0xFF));
    painter.setPen(QColor(0xC0, 0, 0));
    // With a one pixel pen drawRect covers one column and one row more than the rectangle's size,
    // so a width of 100 must be passed as 99 for the frame to stay on the filled area's outermost
    // pixels.
    painter.drawRect(b.ToQRect().adjusted(0, 0, -1, -1));
    painter.end();
    EXPECT_TRUE(SameImage(Grab(), expected, Name("panel-frame")));
}

TEST_P(AttributesMaskPaint, ARoundedPanelClipsItsChildrenButNotItsTabAndNestedOnesKeepTheOuterClip) {
    // The nested rounded panel stands before the blue child, so an outer clip lost or replaced
    // while handling it would show as blue in the outer panel's bottom left corner.
    const TRef<TUIAttributePanel> inner = Panel(QString(), {Space().get()});
    inner->SetBorderRadius(8);
    inner->SetBackground(QStringLiteral("#FFE0E0"));
    const TRef<TUIAttributeSpace> last = Space();
    last->SetBackground(QStringLiteral("#0000FF"));
    const TRef<TUIAttributePanel> outer = Panel(QStringLiteral("Group"), {inner.get(), last.get()});
    outer->SetBorderRadius(8);
    outer->SetBackground(QStringLiteral("#E0F0FF"));
    outer->SetBorderColor(QStringLiteral("#C00000"));
    outer->SetHeaderBackground(QStringLiteral("#FFFF00"));
    Show({outer.get()});
    const TRect b = View(0)->BorderBounds();
    const QImage grab = Grab();
    // With a radius of 8 the corner pixel lies outside the rounded shape. Finding the border
    // colour here shows that the tab is drawn without the clip.
    EXPECT_EQ(grab.pixel(b.Left, b.Top), qRgb(0xC0, 0, 0)) << "the tab's outline in the corner";
    EXPECT_EQ(grab.pixel(b.Left + 3, b.Top + 3), qRgb(0xFF, 0xFF, 0)) << "the tab unclipped";
    // This corner also lies outside the arc but has no tab, so the form's own colour must remain
    // and not the child's blue.
    EXPECT_EQ(grab.pixel(b.Left, b.Bottom - 1), Rgb(Form->Color())) << "the last child clipped by the outer shape";
    // Twenty pixels in and ten up is beyond the reach of the radius of 8, so the clip must leave
    // the child alone. The next probe takes the middle of the bottom edge, where the outline is
    // straight.
    EXPECT_EQ(grab.pixel(b.Left + 20, b.Bottom - 10), qRgb(0, 0, 0xFF)) << "inside, the child shows";
    EXPECT_EQ(grab.pixel(b.Left + b.Width() / 2, b.Bottom - 1), qRgb(0xC0, 0, 0)) << "the rounded outline";
}

TEST_P(AttributesMaskPaint, TheActiveTabOpensIntoItsPageAndTheSheetsFrameHasNoTop) {
    const TRef<TUIAttributePanel> one = Panel(QStringLiteral("One"), {Space().get()});
    const TRef<TUIAttributePanel> two = Panel(QStringLiteral("Two"), {Space().get()});
    for (TUIAttributePanel* page : {one.get(), two.get()}) {
        // The header, page border and sheet border get three different colours, so one pixel tells
        // which of them was painted there.
        page->SetHeaderBackground(QStringLiteral("#FFFF00"));
        page->SetBorderColor(QStringLiteral("#C00000"));
    }
    const TRef<TUIAttributeSheet> sheet = Sheet({one.get(), two.get()}, 0);
    sheet->SetBorderColor(QStringLiteral("#0000C0"));
    Show({sheet.get()});
    auto* view = View(0)->AsSheetView();
    const TAttributesMask_Polygon& active = view->Pages(0)->CaptionPoligon();
    const TAttributesMask_Polygon& other = view->Pages(1)->CaptionPoligon();
    const TRect b = view->Bounds();
    const TRect border = view->BorderBounds();
    // Point 0 of a caption polygon lies on the tab's bottom edge, and the same y serves both tabs
    // and the strip's line. The probes go 5 pixels right of the point to stay clear of the slanted
    // or upright side.
    const int32_t bottom = active[0].y();
    const QImage grab = Grab();
    EXPECT_EQ(grab.pixel(active[0].x() + 5, bottom), qRgb(0xFF, 0xFF, 0)) << "the active tab's bottom edge";
    EXPECT_EQ(grab.pixel(other[0].x() + 5, bottom), qRgb(0xC0, 0, 0)) << "an inactive tab keeps its edge";
    EXPECT_EQ(grab.pixel(b.Right - 3, bottom), qRgb(0, 0, 0xC0)) << "the strip's line right of the last tab";
    // Left, right and bottom of the sheet's frame are read below the strip's line. The right and
    // bottom edges come from BorderBounds, whose Right and Bottom are exclusive, hence the -1.
    EXPECT_EQ(grab.pixel(b.Left, bottom + 5), qRgb(0, 0, 0xC0));
    EXPECT_EQ(grab.pixel(border.Right - 1, bottom + 5), qRgb(0, 0, 0xC0));
    EXPECT_EQ(grab.pixel(b.Left + 10, border.Bottom - 1), qRgb(0, 0, 0xC0));
    EXPECT_EQ(grab.pixel(b.Right - 3, b.Top + 2), Rgb(Form->Color())) << "the strip in the parent's background";
}

TEST_P(AttributesMaskPaint, GridLinesAreDottedOnTheSidesTheirRulesName) {
    Form->Options().SetGridLines(true);
    Show({Split({Space().get(), Space().get()}).get(), Space().get()});
    QImage expected = Blank();
    const QRgb colour = Rgb(Form->FontColor());
    const TRect root = Root()->Bounds();
    // Only the two columns and the row below them contribute lines; the split itself adds none to
    // the expected image. All dots have one colour, so the order of drawing does not matter where
    // lines meet.
    for (TAttributesMask_BaseView* view : {View(0)->GetView(0), View(0)->GetView(1), View(1)}) {
        const TRect b = view->Bounds();
        const TRect e = view->ExtBounds();
        Dotted(expected, {b.Left, b.Top}, {b.Right, b.Top}, colour);
        // A view ending within 2 pixels of the root's right edge gets no right line: with the root
        // ending at 500, a view ending at 498 has none and one ending at 497 has one. Vertical
        // lines run over the height of ExtBounds, horizontal ones over the width of Bounds.
        if (b.Right < root.Right - 2) Dotted(expected, {b.Right - 1, e.Top}, {b.Right - 1, e.Bottom}, colour);
        if (b.Bottom == root.Bottom) Dotted(expected, {b.Left, b.Bottom - 1}, {b.Right, b.Bottom - 1}, colour);
        // The left line starts at x = 3, so a view at the form's left edge has none.
        if (b.Left >= 3) Dotted(expected, {b.Left, e.Top}, {b.Left, e.Bottom}, colour);
    }
    EXPECT_TRUE(SameImage(Grab(), expected, Name("grid-lines")));
}

TEST_P(AttributesMaskPaint, ADropSiteIsABarOfV2OverTheSplitsHeightOrTheViewsWidth) {
    // At this scale a bar of 2 becomes 2 * 3 / 2 = 3 pixels, the thickness used in the expected
    // rectangles.
    Form->SetScaleFactor(3, 2);
    Show({Split({Space().get(), Space().get()}).get()});
    TAttributesMask_BaseView* split = View(0);
    TAttributesMask_BaseView* target = split->GetView(1);
    // SetDropSite takes only a flag and an area, so the view the bar belongs to is set here. The
    // plain grab follows it, so anything the hot view changes in the painting is in both images.
    Form->HotTrack.View = target;
    const QImage plain = Grab();
    const TRect e = target->ExtBounds();
    const struct {
        TAttributesMask_ViewArea Area;
        TRect Bar;
    } cases[] = {{vaLeft, {e.Left, split->ExtBounds().Top, e.Left + 3, split->ExtBounds().Bottom}},
                 {vaTop, {e.Left, e.Top, e.Right, e.Top + 3}},
                 {vaBottom, {e.Left, e.Bottom - 3, e.Right, e.Bottom}}};
    for (const auto& c : cases) {
        Form->SetDropSite(true, c.Area);
        // Each case starts again from the plain image, so a bar left over from the previous area
        // would fail the comparison.
        QImage expected = plain;
        // The painter is a temporary that ends with this statement, so the image is finished
        // before it is compared.
        QPainter(&expected).fillRect(c.Bar.ToQRect(), Colour(SystemColor(13)));
        EXPECT_TRUE(SameImage(Grab(), expected, Name("drop-site"))) << c.Area;
    }
    Form->SetDropSite(false, vaNone);
    EXPECT_TRUE(SameImage(Grab(), plain, Name("no-drop-site")));
}

TEST_P(AttributesMaskPaint, TheInfoPaneWithoutAFocusedViewShowsItsBackgroundCaptionAndTopLine) {
    Form->Options().SetInfoPane(true);
    Show({});
    const TRect pane = Form->View()->InfoPanelBounds();
    ASSERT_EQ(pane.Height(), 50);
    const QImage grab = Grab();
    const QRgb background = Rgb(TStyleColors::InfoBk);
    int caption = 0;
    // The pane's first row is left out because it holds the line, which the last loop checks. The
    // fatal assertions stop at the first wrong pixel instead of reporting thousands.
    for (int y = pane.Top + 1; y < pane.Bottom; ++y)
        for (int x = pane.Left; x < pane.Right; ++x) {
            const bool strip = x < pane.Left + 20;
            if (!strip) {
                ASSERT_EQ(grab.pixel(x, y), background) << x << "," << y;
            }
            // Within the left 20 pixels, each pixel unlike the background counts as caption. The
            // threshold proves that something was drawn there, not which text.
            caption += strip && grab.pixel(x, y) != background ? 1 : 0;
        }
    EXPECT_GT(caption, 20) << "the rotated caption along the left edge";
    for (int x = pane.Left; x < pane.Right; ++x)
        ASSERT_EQ(grab.pixel(x, pane.Top), Rgb(TStyleColors::GrayText)) << x;
}

TEST_P(AttributesMaskPaint, DesignModeFramesTheFormAndNamesIt) {
    Form->SetDesignMode(true);
    Show({});
    QImage expected = Blank();
    const TRect client = Form->ClientBounds();
    const QRgb colour = Rgb(Form->FontColor());
    for (int x = client.Left; x < client.Right; ++x)
        for (int y : {client.Top, client.Bottom - 1})
            if ((x + y) % 2 == 0) expected.setPixel(x, y, colour);
    // The first and last rows are skipped because the loop above has already decided the corners.
    for (int y = client.Top + 1; y < client.Bottom - 1; ++y)
        for (int x : {client.Left, client.Right - 1})
            if ((x + y) % 2 == 0) expected.setPixel(x, y, colour);
    QPainter painter(&expected);
    // The text must be drawn with the form's font, colour and rectangle, since the comparison
    // covers its pixels too.
    painter.setFont(Form->font());
    painter.setPen(Colour(Form->FontColor()));
    painter.drawText(Root()->ExtBoundsWithoutMargins().ToQRect(), Qt::AlignCenter | Qt::TextSingleLine,
                     QStringLiteral("Attributes View"));
    painter.end();
    EXPECT_TRUE(SameImage(Grab(), expected, Name("design-mode")));
}

// The gallery's record form: a bordered group with rounded corners holding field rows (a text, a
// link, a check box, a date, currency, a memo), a sheet of two pages and a split of two columns,
// with the info pane on the focused row.
TEST_P(AttributesMaskPaint, TheGallerysRecordForm) {
    // The field name is the label in capitals, so Name gives NAME, and all rows share one hint.
    const auto field = [](const char* ALabel, TDataClassField::DataType AType, const TVariant& AValue) {
        TRef<TUIAttribute> row = MakeRef<TUIAttribute>(QString::fromUtf8(ALabel).toUpper(), AValue, AType);
        row->SetLabel(QString::fromUtf8(ALabel));
        row->SetHint(QStringLiteral("Where the customer lives and can be reached."));
        return row;
    };
    const auto text = [](const char* AText) {
        TRef<TUIAttributeSpace> space = Space();
        space->SetLabel(QString::fromUtf8(AText));
        return space;
    };
    const TRef<TUIAttribute> name = field("Name", dtVarString, QStringLiteral("Ann Example"));
    const TRef<TUIAttribute> web = field("Web", dtHyperLink, QStringLiteral("https://example.org"));
    const TRef<TUIAttribute> active = field("Active", dtBoolean, true);
    const TRef<TUIAttribute> since = field("Since", dtDate, TVariant::FromDate(45292.0));
    const TRef<TUIAttribute> credit = field("Credit", dtCurrency, 1250.5);
    const TRef<TUIAttribute> note = field("Note", dtMemo, QStringLiteral("Calls before noon; deliveries to the back door."));
    const TRef<TUIAttributePanel> contact =
        Panel(QStringLiteral("Contact"), {name.get(), web.get(), active.get(), since.get(), credit.get(), note.get()});
    contact->SetBorderRadius(8);
    const TRef<TUIAttributePanel> orders = Panel(QStringLiteral("Orders"), {text("3 open, 12 delivered").get()});
    const TRef<TUIAttributePanel> notes = Panel(QStringLiteral("Notes"), {text("Calls before noon").get()});
    const TRef<TUIAttributeSpace> left = text("Left column");
    const TRef<TUIAttributeSpace> right = text("Right column");
    right->SetAlignment(1);
    Form->Options().SetInfoPane(true);
    Form->Options().SetStatus(true);
    // The sheet and the split are temporaries that live until this statement ends; after it they
    // exist only as far as the form holds them.
    Show({contact.get(), Sheet({orders.get(), notes.get()}, 0).get(), Split({left.get(), right.get()}).get()});
    // The first row inside the contact panel takes the focus, which must come after Show because
    // the views are looked up by index.
    Form->FocusView(View(0)->GetView(0), htFieldValue, true);
    SaveGallery(QStringLiteral("record-form"), GetParam(), *Form);
}

// The gallery's image row: a picture drawn by the test shown from its PNG bytes between two field
// rows, the focus moved onto the second row by the Down key.
TEST_P(AttributesMaskPaint, TheGallerysImageRow) {
    QImage picture(160, 90, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 160, 90);
    gradient.setColorAt(0, QColor(40, 110, 200));
    gradient.setColorAt(1, QColor(250, 190, 60));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Harbour Town"));
    // The painter has to finish before the picture is encoded.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Base64 text is plain ASCII, so the Latin-1 conversion loses nothing; the image kind set next
    // says how the string is to be read.
    const TRef<TUIAttributeImage> image = MakeRef<TUIAttributeImage>(TVariant(QString::fromLatin1(png.toBase64())));
    image->SetImageKind(int32_t(TUIImageKind::Base64));
    const TRef<TUIAttribute> name = MakeRef<TUIAttribute>(QStringLiteral("NAME"), QStringLiteral("Ann Example"), dtVarString);
    name->SetLabel(QStringLiteral("Name"));
    const TRef<TUIAttribute> city = MakeRef<TUIAttribute>(QStringLiteral("CITY"), QStringLiteral("Harbour Town"), dtVarString);
    city->SetLabel(QStringLiteral("City"));
    Show({name.get(), image.get(), city.get()});
    Form->activateWindow();
    // Keyboard focus depends on an active window, so the test stops here if activation fails
    // instead of sending the key to a form without focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->setFocus();
    Form->FocusField(QStringLiteral("NAME"));
    QTest::keyClick(Form.get(), Qt::Key_Down);
    // The focus starts on view 0, and a single Down must land on view 2, past the image at index
    // 1.
    ASSERT_EQ(Form->GetFocusedView(), View(2)) << "the image row takes no focus";
    // At scale 1 the 160 by 90 picture gives its row exactly its own height.
    EXPECT_EQ(View(1)->Bounds().Height(), 90);
    SaveGallery(QStringLiteral("record-form-image"), GetParam(), *Form);
}

// The generated suffix makes test names end in /Light or /Dark.
INSTANTIATE_TEST_SUITE_P(Styles, AttributesMaskPaint, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& AInfo) { return AInfo.param ? "Dark" : "Light"; });

} // namespace
