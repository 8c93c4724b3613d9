// The Markdown view: the panel attributes and colours as tables, which code blocks are panels, the
// panel's layout from its rules, the drawn panel against the image drawn from the same rules, the
// view's calls (find, scrolling) through its call group, its images (icons, files, http from a
// loopback server of the test's own), numbered lists, and the gallery grabs.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/shell/Calvenor.MainWindow.View.Calls.h"
#include "desktop/shell/Calvenor.MainWindow.View.Forms.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>

namespace {

using namespace CalvenorView;
using namespace UITests;

// A colour written without opacity comes out fully opaque: "#102030" gives 0xFF102030, while eight
// digits carry their own alpha in front. Names and "rgb" ignore case, and blanks around the text
// are dropped. The components of rgb are clamped, so rgb(300,-5,20) becomes FF, 00, 14 in hex.
TEST(MarkdownPanel, ColoursAreReadFromTheirFourFormsAndOthersAreRefused) {
    const struct {
        const char* Text;
        bool Parsed;
        uint32_t Color;
    } cases[] = {
        {"#102030", true, 0xFF102030},
        {"  #A0B0C0 ", true, 0xFFA0B0C0},
        {"#80ff0000", true, 0x80FF0000},
        {"rgb(300,-5,20)", true, 0xFFFF0014},
        {"RGB( 1, 2 , 3 )", true, 0xFF010203},
        {"rgb(1,2)", false, 0},
        {"rgb(1,2,3,4)", false, 0},
        {"rgb(1,x,3)", false, 0},
        {"RED", true, 0xFFFF0000},
        {"lightgrey", true, 0xFFD3D3D3},
        {"transparent", true, 0},
        {"#fff", false, 0},
        {"#12345g", false, 0},
        {"magenta", false, 0},
        {"", false, 0},
    };
    for (const auto& row : cases) {
        // A value that is none of the expected colours, so that a refused text can be seen to
        // leave the caller's variable untouched. The returned flag is what tells failure from
        // success, because "transparent" parses to 0.
        uint32_t color = 0xDEADBEEF;
        EXPECT_EQ(TryParseColor(QLatin1String(row.Text), color), row.Parsed) << row.Text;
        EXPECT_EQ(color, row.Parsed ? row.Color : 0xDEADBEEF) << row.Text;
    }
}

// Each row parses one info string and checks just the fields it is about. An attribute that can't
// be read falls back to its default without stopping the parse, so the attributes after it still
// count.
TEST(MarkdownPanel, TheInfoStringsAttributesFollowTheirKeysAndKeepDefaultsOtherwise) {
    const TMarkdownPanelTag defaults;
    EXPECT_EQ(defaults.BackgroundColor, 0xFFE8F2FF);
    EXPECT_EQ(defaults.BorderColor, 0xFFE8F2FF);
    EXPECT_EQ(defaults.ForegroundColor, 0xFF000000);
    // Whether a text colour was given is kept in a flag of its own, since the default black could
    // also have been asked for. A colour that doesn't parse leaves the flag false.
    EXPECT_FALSE(defaults.HasForeground);
    EXPECT_EQ(defaults.Radius, 25);

    // Numbers that are out of range and values that are malformed go different ways. A negative
    // margin or radius is clamped to 0, but a margin of three numbers, one without parentheses or
    // an infinite radius gives the default. For a repeated key the last one decides even when it
    // is bad: "radius=8 radius=wide" ends at 25, not 8.
    const struct {
        const char* Info;
        std::function<bool(const TMarkdownPanelTag&)> Check;
    } cases[] = {
        {"panel",
         [](const TMarkdownPanelTag& T) {
             return T.BackgroundColor == 0xFFE8F2FF && T.Margins == TPanelMargins() && T.Radius == 25 &&
                    !T.HasForeground;
         }},
        {"PANEL Background=RED", [](const TMarkdownPanelTag& T) { return T.BackgroundColor == 0xFFFF0000; }},
        {"panel background=rgb(300, -5, 20) border=navy",
         [](const TMarkdownPanelTag& T) {
             return T.BackgroundColor == 0xFFFF0014 && T.BorderColor == 0xFF000080;
         }},
        {"panel margin=(0, 6,0 , 6.5)",
         [](const TMarkdownPanelTag& T) { return T.Margins == TPanelMargins::Create(0, 6, 0, 6.5F); }},
        {"panel margin=(1, -2, 3, 4)",
         [](const TMarkdownPanelTag& T) { return T.Margins == TPanelMargins::Create(1, 0, 3, 4); }},
        {"panel margin=(1, 2, 3) radius=4",
         [](const TMarkdownPanelTag& T) { return T.Margins == TPanelMargins() && T.Radius == 4; }},
        {"panel margin=1,2,3,4", [](const TMarkdownPanelTag& T) { return T.Margins == TPanelMargins(); }},
        {"panel radius=-3", [](const TMarkdownPanelTag& T) { return T.Radius == 0; }},
        {"panel radius=8 radius=wide", [](const TMarkdownPanelTag& T) { return T.Radius == 25; }},
        {"panel radius=inf", [](const TMarkdownPanelTag& T) { return T.Radius == 25; }},
        {"panel foreground=#80ff0000",
         [](const TMarkdownPanelTag& T) { return T.HasForeground && T.ForegroundColor == 0x80FF0000; }},
        {"panel foreground=#fff background=#fff",
         [](const TMarkdownPanelTag& T) { return !T.HasForeground && T.BackgroundColor == 0xFFE8F2FF; }},
        {"panel background = orange",
         [](const TMarkdownPanelTag& T) { return T.BackgroundColor == 0xFFFFA500; }},
        // A key without "=" takes the next word with it.
        {"panel note background=red border=blue",
         [](const TMarkdownPanelTag& T) {
             return T.BackgroundColor == 0xFFE8F2FF && T.BorderColor == 0xFF0000FF;
         }},
        {"panel radius=", [](const TMarkdownPanelTag& T) { return T.Radius == 25; }},
        {"panel margin=(1, 2, 3, 4", [](const TMarkdownPanelTag& T) { return T.Margins == TPanelMargins(); }},
    };
    for (const auto& row : cases)
        EXPECT_TRUE(row.Check(ParsePanelAttributes(QLatin1String(row.Info)))) << row.Info;

    // The word must be followed by white space or the end of the text, so a tab will do but
    // "panelx" and "panel-1" are other words. Case and leading blanks don't matter.
    for (const char* info : {"panel", " Panel ", "panel\tbackground=red", "PANEL x"})
        EXPECT_TRUE(IsPanelInfo(QLatin1String(info))) << info;
    for (const char* info : {"panelx", "pane", "cpp", "", "panel-1"})
        EXPECT_FALSE(IsPanelInfo(QLatin1String(info))) << info;
}

// Pins the arithmetic of the layout with round numbers. The margins are left, top, right and
// bottom; the block starts at y 50 and is 300 wide, and the callback stands in for the nested
// document by answering a height for the width it is given.
TEST(MarkdownPanel, TheLayoutPlacesTwentyPointsTheNestedDocumentAndTheMargins) {
    TMarkdownPanelTag tag;
    tag.Margins = TPanelMargins::Create(10, 4, 20, 6);
    tag.Radius = 8;
    float given = 0;
    const TPanelGeometry geometry = TMarkdownPanelOverride::LayoutBlock(tag, 50, 300, [&](float AWidth) {
        given = AWidth;
        return 30.0F;
    });
    // 300 less the side margins 10 and 20 leaves a panel of 270. The nested document gets 5 less
    // on either side, which makes 260.
    EXPECT_EQ(given, 260) << "panel width 270 less 10";
    // The nested height of 30 plus 5 above and 5 below.
    EXPECT_EQ(geometry.PanelHeight, 40);
    EXPECT_EQ(geometry.Height, 50) << "4 + 40 + 6";
    // Left margin 10 plus 5 gives x 15; the block's top 50 plus the top margin 4 plus 5 gives y
    // 59.
    EXPECT_EQ(geometry.NestedOrigin, QPointF(15, 59));
    // Five points for each of the four corners. The panel spans x 10 to 280 and y 54 to 94, so
    // with radius 8 the first corner's arc runs from (272, 54) to (280, 62).
    ASSERT_EQ(geometry.Points.size(), 20);
    // The corner points come from sines and cosines, so they are compared with a small tolerance
    // instead of exactly.
    const auto near = [](QPointF A, QPointF B) {
        return std::abs(A.x() - B.x()) < 1e-3 && std::abs(A.y() - B.y()) < 1e-3;
    };
    // Clockwise from the top of the top-right corner: right, bottom, left, top.
    EXPECT_TRUE(near(geometry.Points[0], QPointF(272, 54)));
    EXPECT_TRUE(near(geometry.Points[4], QPointF(280, 62)));
    EXPECT_TRUE(near(geometry.Points[5], QPointF(280, 86)));
    EXPECT_TRUE(near(geometry.Points[9], QPointF(272, 94)));
    EXPECT_TRUE(near(geometry.Points[10], QPointF(18, 94)));
    EXPECT_TRUE(near(geometry.Points[15], QPointF(10, 62)));
    EXPECT_TRUE(near(geometry.Points[19], QPointF(18, 54)));
    // The middle point of the first corner lies at minus 45 degrees on the circle around (272,
    // 62). It shows that the corner is a real arc and not a straight cut between its ends.
    EXPECT_TRUE(
        near(geometry.Points[2], QPointF(272 + 8 * std::cos(-M_PI / 4), 62 + 8 * std::sin(-M_PI / 4))));

    // The radius as the size allows; too narrow nothing.
    tag.Radius = 25;
    // A nested height of 10 makes a panel 20 high, where two corners of radius 25 would overlap.
    // The radius drops to 10, so the arc starts at x 280 - 10 = 270.
    const TPanelGeometry small =
        TMarkdownPanelOverride::LayoutBlock(tag, 0, 300, [](float) { return 10.0F; });
    EXPECT_TRUE(near(small.Points[0], QPointF(270, 4))) << "radius 10, half of 20";
    EXPECT_TRUE(near(small.Points[4], QPointF(280, 14)));
    // 40 less the margins of 30 leaves 10, and the inner spacing takes all of that. With no width
    // for the nested document the whole block collapses, its top and bottom margins included.
    const TPanelGeometry narrow =
        TMarkdownPanelOverride::LayoutBlock(tag, 0, 40, [](float) { return 10.0F; });
    EXPECT_EQ(narrow.Height, 0);
    EXPECT_TRUE(narrow.Points.isEmpty());
}

// The panels of a document, in order.
QList<TMarkdownPanelTag> Panels(const QTextDocument& ADocument) {
    // A panel sits in the document as a fragment whose character format carries its attributes, so
    // finding panels means walking the fragments of every block. Handles both recognises the
    // format and fills in the tag.
    QList<TMarkdownPanelTag> panels;
    for (QTextBlock block = ADocument.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            TMarkdownPanelTag tag;
            if (TMarkdownPanelOverride::Handles(it.fragment().charFormat(), &tag)) panels << tag;
        }
    return panels;
}

// The info string's first word decides what a fenced block becomes: "panelx" and "cpp" stay code
// in the document's own text, while "Panel" turns into an object.
TEST(MarkdownPanel, OnlyFencedBlocksOfThePanelWordArePanelsAndHeadingsGetAnchors) {
    QTextDocument document;
    TMarkdownPanelOverride::RegisterOverride(&document);
    MarkdownToDocument(QStringLiteral("# Read me first\n\n```panelx\ncode\n```\n\n```cpp\nint x;\n```\n\n"
                                      "```Panel background=red\n**bold** text\n```\n\n## Read me first\n"),
                       document);
    const QList<TMarkdownPanelTag> panels = Panels(document);
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0].BackgroundColor, 0xFFFF0000);
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("code")));
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("int x;")));
    EXPECT_FALSE(document.toPlainText().contains(QStringLiteral("bold"))) << "the panel's content is nested";
    QStringList anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            anchors << it.fragment().charFormat().anchorNames();
    // The second heading has the same text as the first, so it gets the suffix "-1" to keep the
    // anchors distinct. Fragments without an anchor add nothing to the list.
    EXPECT_EQ(anchors, (QStringList{QStringLiteral("read-me-first"), QStringLiteral("read-me-first-1")}));
}

// The viewer with one panel of that info string below a line of text, laid out at that width.
std::unique_ptr<TMarkdownView> PanelView(const QString& AInfo, int AWidth) {
    auto view = std::make_unique<TMarkdownView>();
    view->resize(AWidth, 200);
    view->SetShowBorder(false);
    view->SetText(QStringLiteral("Intro\n\n```%1\nInside\n```\n\nOutro\n").arg(AInfo));
    view->show();
    // The panel's place is read from the layout and the pixels afterwards, so the window has to be
    // up first. EXPECT is used because the ASSERT macros need a function that returns void.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
}

// The rectangle the panel's object takes in the viewport.
QRectF PanelRect(TMarkdownView& AView) {
    // The block's rectangle is in document coordinates and the line's position is relative to the
    // block, so the two are added. The result matches the viewport only while the view is not
    // scrolled.
    QTextDocument* document = AView.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (TMarkdownPanelOverride::Handles(it.fragment().charFormat())) {
                const QRectF bounds = document->documentLayout()->blockBoundingRect(block);
                const QTextLine line = block.layout()->lineAt(0);
                return QRectF(bounds.left() + line.x(), bounds.top() + line.y(), line.naturalTextWidth(),
                              line.height());
            }
    return {};
}

// Compares pixels with a picture painted here from LayoutBlock's points. The text itself is left
// out of the comparison, because its rendering depends on the font; only its colour is looked for.
TEST(MarkdownPanel, APanelIsDrawnAsItsRulesDrawItAndTooNarrowTakesNoHeight) {
    auto view = PanelView(QStringLiteral("panel background=#ffcc00 border=red foreground=#80ff0000 radius=6 "
                                         "margin=(4, 2, 8, 2)"),
                          320);
    const QRectF rect = PanelRect(*view);
    ASSERT_GT(rect.height(), 20);
    const QImage grab = view->viewport()->grab().toImage();

    // The reference: the outline from the rules, on the viewer's background.
    TMarkdownPanelTag tag =
        ParsePanelAttributes(QStringLiteral("panel background=#ffcc00 border=red radius=6 "
                                            "margin=(4, 2, 8, 2)"));
    // The nested height is worked back from the drawn one: 14 is the margins 2 + 2 plus the 5
    // above and 5 below. The height that LayoutBlock then returns must be the one the view used.
    const TPanelGeometry geometry = TMarkdownPanelOverride::LayoutBlock(
        tag, float(rect.top()), float(rect.width()), [&](float) { return float(rect.height()) - 14; });
    ASSERT_EQ(geometry.Height, float(rect.height()));
    QImage expected(grab.size(), QImage::Format_RGB32);
    // The background is taken from a corner pixel of the grab, so the reference holds under any
    // style.
    expected.fill(grab.pixel(1, 1));
    {
        QPainter painter(&expected);
        // Only x is shifted: LayoutBlock was given the real top, so the points' y values are
        // already in the viewport, while their x values count from the left of the object.
        painter.translate(rect.left(), 0);
        painter.setBrush(QColor(0xFF, 0xCC, 0x00));
        painter.setPen(QPen(Qt::red, 1));
        painter.drawPolygon(QPolygonF(geometry.Points));
    }
    // The outline's rows above and below the text, whole; inside the text the background.
    const int top = int(rect.top()), bottom = int(rect.top() + rect.height());
    // The text starts 7 pixels down, after the margin of 2 and the spacing of 5, so five rows hold
    // the margin and the edge of the outline but no glyphs.
    const QRect outline(0, top, grab.width(), 5);
    EXPECT_TRUE(SameImage(grab.copy(outline), expected.copy(outline), QStringLiteral("panel-top")));
    const QRect lower(0, bottom - 5, grab.width(), 5);
    EXPECT_TRUE(SameImage(grab.copy(lower), expected.copy(lower), QStringLiteral("panel-bottom")));
    // Four pixels left of where the top-right arc begins and three below the panel's top edge,
    // which is inside the fill yet still above the text.
    const QPoint inside(int(rect.left() + geometry.Points[0].x()) - 4, top + 2 + 3);
    EXPECT_EQ(QColor(grab.pixel(inside)), QColor(0xFF, 0xCC, 0x00));

    // The half-transparent red text: reddish pixels over the yellow.
    bool reddish = false;
    // The scan begins where the nested text can: 7 down, and 9 across for the left margin 4 plus
    // 5.
    for (int y = top + 7; y < bottom - 7 && !reddish; ++y)
        for (int x = int(rect.left()) + 9; x < int(rect.left()) + 60 && !reddish; ++x) {
            const QColor c(grab.pixel(x, y));
            // Half-transparent red over ffcc00 keeps red at 255 and roughly halves green, from 204
            // to about 102. That is well under the limit of 164, while bare background at 204 is
            // not.
            reddish = c.red() > 200 && c.green() < 0xCC - 40;
        }
    EXPECT_TRUE(reddish);

    // A viewer narrower than the margins and 10: the panel takes no height.
    auto narrow = PanelView(QStringLiteral("panel margin=(40, 2, 40, 2)"), 80);
    EXPECT_EQ(PanelRect(*narrow).height(), 0);
}

// The Markdown view's calls through its group.
class MarkdownCalls : public ::testing::Test {
protected:
    // Looks the method up by name in the group and runs it on the view, and what the method leaves
    // in the call's result is returned. An unknown name is reported as a failure and gives an
    // empty value instead of a crash.
    TVariant Call(const char* AName, const TVariantArray& AArgs = {}) {
        TCall call{fHost, nullptr, AArgs, TVariant()};
        const auto method = fGroup.Methods.constFind(QLatin1String(AName));
        EXPECT_NE(method, fGroup.Methods.cend()) << AName;
        if (method != fGroup.Methods.cend()) (*method)(call, static_cast<TMarkdownView*>(&fView));
        return call.Result;
    }
    QString Selected() const { return fView.textCursor().selectedText(); }
    int SelectionStart() const { return fView.textCursor().selectionStart(); }

    // The test framework builds these members anew for each test, so text, selection and scroll
    // position never carry over from one test to the next.
    TMainViewHost fHost{nullptr, nullptr};
    TCallGroup fGroup = MarkdownViewCallGroup();
    TMarkdownView fView;
};

TEST_F(MarkdownCalls, FindSearchesForwardIgnoringCaseUnlessAskedAndBackwardOnRequest) {
    // Adding or removing a call changes this number. The list the host reports for the view must
    // also match the group's own.
    EXPECT_EQ(fGroup.Names.size(), 22);
    EXPECT_EQ(TMainViewHost::CallNames(&fView), fGroup.Names);
    // The matches of "alpha" start at 0, 11 and 17, the last one inside "alphabet". Each find goes
    // on from the selection the one before it left, so the order of the calls below matters.
    Call("setText", {TVariant(QStringLiteral("Alpha beta ALPHA alphabet"))});
    EXPECT_EQ(Call("getText").AsString(), QStringLiteral("Alpha beta ALPHA alphabet"));
    EXPECT_TRUE(Call("find", {TVariant(QStringLiteral("alpha"))}).AsBoolean());
    EXPECT_EQ(SelectionStart(), 0);
    EXPECT_TRUE(Call("find", {TVariant(QStringLiteral("alpha"))}).AsBoolean());
    EXPECT_EQ(Selected(), QStringLiteral("ALPHA")) << "case ignored";
    EXPECT_TRUE(Call("find", {TVariant(QStringLiteral("alpha"))}).AsBoolean());
    EXPECT_EQ(SelectionStart(), 17) << "not limited to words";
    // A search that fails leaves the cursor where it was: the backward search that follows starts
    // from 17 and so finds 11.
    EXPECT_FALSE(Call("find", {TVariant(QStringLiteral("gamma"))}).AsBoolean());
    // Backward without the whole-word option, then whole words and case.
    EXPECT_TRUE(
        Call("find", {TVariant(QStringLiteral("alpha")), TVariant(false), TVariant(false), TVariant(true)})
            .AsBoolean());
    EXPECT_EQ(SelectionStart(), 11);
    Call("clearSelection");
    // Searches start at the cursor, so it goes back to the start; otherwise the next find would
    // begin after earlier matches.
    fView.moveCursor(QTextCursor::Start);
    EXPECT_TRUE(Call("find", {TVariant(QStringLiteral("ALPHA")), TVariant(true)}).AsBoolean());
    EXPECT_EQ(SelectionStart(), 11);
    fView.moveCursor(QTextCursor::Start);
    EXPECT_TRUE(
        Call("find", {TVariant(QStringLiteral("alpha")), TVariant(false), TVariant(true)}).AsBoolean());
    EXPECT_TRUE(
        Call("find", {TVariant(QStringLiteral("alpha")), TVariant(false), TVariant(true)}).AsBoolean());
    // The two whole words at 0 and 11 are used up by now. The failure also shows that a search
    // doesn't wrap around, or it would find the first word again.
    EXPECT_FALSE(
        Call("find", {TVariant(QStringLiteral("alpha")), TVariant(false), TVariant(true)}).AsBoolean())
        << "alphabet is no whole word";

    Call("highlightMatches", {TVariant(QStringLiteral("alpha"))});
    // Highlighting ignores case and takes parts of words too, so "alphabet" is the third match.
    EXPECT_EQ(fView.HighlightCount(), 3);
    Call("clearHighlights");
    EXPECT_EQ(fView.HighlightCount(), 0);
}

TEST_F(MarkdownCalls, AppendedTextComesIntoViewAtTheBottomAndANonNumberOffsetGoesToTheTop) {
    fView.resize(240, 120);
    fView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fView));
    // Forty paragraphs are far taller than the 120 pixels of the view, so there is something to
    // scroll.
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Line %1\n\n").arg(i);
    Call("setText", {TVariant(text)});
    Call("append", {TVariant(QStringLiteral("The very last line\n"))});
    EXPECT_EQ(Call("getScrollOffset").AsDouble(), 0) << "no auto-scroll";
    Call("scrollToBottom");
    QTest::qWait(10);
    const QTextBlock last = fView.document()->lastBlock();
    EXPECT_EQ(last.text(), QStringLiteral("The very last line"));
    // The cursor's rectangle is in viewport coordinates, so it can be compared with the viewport
    // directly.
    const QRect shown = fView.cursorRect(QTextCursor(last));
    EXPECT_TRUE(fView.viewport()->rect().contains(shown)) << "the appended line is in view";
    EXPECT_GT(Call("getScrollOffset").AsDouble(), 0);
    EXPECT_GT(Call("getContentHeight").AsInteger(), fView.viewport()->height());

    // The view stands at the bottom here, so an offset of 0 afterwards means the bad value did
    // move it and was not just ignored.
    Call("setScrollOffset", {TVariant(QStringLiteral("far"))});
    EXPECT_EQ(Call("getScrollOffset").AsDouble(), 0);
    Call("setScrollOffset", {TVariant(40.0)});
    EXPECT_EQ(Call("getScrollOffset").AsDouble(), 40);
    Call("scrollToTop");
    EXPECT_EQ(Call("getScrollOffset").AsDouble(), 0);

    // The view is at the top at this point, so reaching the maximum is the work of the append
    // alone.
    Call("setAutoScroll", {TVariant(true)});
    Call("append", {TVariant(QStringLiteral("\n\nOne more\n"))});
    EXPECT_EQ(fView.verticalScrollBar()->value(), fView.verticalScrollBar()->maximum());
}

// A picture of that size and colour in the folder.
QString PictureFile(const QTemporaryDir& ADir, const QString& AName, const QSize& ASize, const QColor& AColour) {
    QImage picture(ASize, QImage::Format_RGB32);
    picture.fill(AColour);
    QString file = ADir.filePath(AName);
    EXPECT_TRUE(picture.save(file));
    return file;
}

// The picture the document holds for an image's address; null when it has none.
QImage ImageOf(QTextDocument* ADocument, const QString& AName) {
    // The document may call its loader for a resource it doesn't hold yet, so asking can itself
    // start a load. A missing resource converts to a null image.
    return ADocument->resource(QTextDocument::ImageResource, QUrl(AName)).value<QImage>();
}

TEST(MarkdownView, ImagesComeFromTheIconsAndFromFilesAbsoluteOrRelativeToTheDocument) {
    QTemporaryDir dir;
    const QString file = PictureFile(dir, QStringLiteral("picture.png"), {8, 6}, Qt::blue);
    // Saving a picture doesn't create folders, so this one has to exist first.
    QDir(dir.path()).mkdir(QStringLiteral("images"));
    PictureFile(dir, QStringLiteral("images/inner.png"), {5, 4}, Qt::green);
    TMarkdownView view;
    QStringList asked;
    // The callback gets only the name after "icons/", and a null image is its way to say that
    // there is no such icon.
    view.ResolveIcon = [&](const QString& AName) {
        asked << AName;
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(Qt::red);
        return AName == u"ok" ? icon : QImage();
    };
    const QString text = QStringLiteral("![a](quorvane://icons/ok) ![b](quorvane://icons/none) ![c](%1) ![d](%2) "
                                        "![e](images/inner.png) ![f](missing.png)")
                             .arg(QUrl::fromLocalFile(file).toString(), file);
    view.SetText(text);
    QTextDocument* document = view.document();
    EXPECT_EQ(ImageOf(document, QStringLiteral("quorvane://icons/ok")).size(), QSize(16, 16));
    EXPECT_TRUE(ImageOf(document, QStringLiteral("quorvane://icons/none")).isNull());
    EXPECT_TRUE(asked.contains(QStringLiteral("ok")));
    // A file by its URL and by its path.
    EXPECT_EQ(ImageOf(document, QUrl::fromLocalFile(file).toString()).size(), QSize(8, 6));
    EXPECT_EQ(ImageOf(document, file).size(), QSize(8, 6));
    // Without a base the relative names show nothing; with the document's folder they do.
    EXPECT_TRUE(ImageOf(document, QStringLiteral("images/inner.png")).isNull());
    // The text is already set, so this also shows that a name which failed earlier is tried again
    // once there is a base.
    view.SetBaseUrl(QUrl::fromLocalFile(dir.path()));
    // The slash is added because resolving a relative URL replaces everything after the last
    // slash. Without it "images/inner.png" would be looked for beside the folder instead of in it.
    EXPECT_EQ(view.GetBaseUrl().path(), dir.path() + u'/');
    EXPECT_EQ(ImageOf(view.document(), QStringLiteral("images/inner.png")).size(), QSize(5, 4));
    EXPECT_TRUE(ImageOf(view.document(), QStringLiteral("missing.png")).isNull());
    // A file above the bound is not read.
    view.ImageLimits.MaxBytes = 10;
    // Even the smallest PNG is longer than 10 bytes. The limit is set before the text, so it
    // applies when this picture is first loaded.
    view.SetText(QStringLiteral("![g](%1)").arg(PictureFile(dir, QStringLiteral("large.png"), {40, 40}, Qt::yellow)));
    EXPECT_TRUE(ImageOf(view.document(), dir.filePath(QStringLiteral("large.png"))).isNull());
}

// An HTTP server on a loopback port answering each path with its bytes (404 for others) and
// counting the requests.
class TPictureServer : public QObject {
public:
    // The keys are request paths with their leading slash, such as "/wide.png".
    QHash<QByteArray, QByteArray> Answers;
    int Requests = 0;
    TPictureServer() {
        // No port is given, so the system picks a free one and test runs side by side don't
        // collide. Url reads the chosen port back.
        fServer.listen(QHostAddress::LocalHost);
        connect(&fServer, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = fServer.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    ++Requests;
                    // For "GET /wide.png HTTP/1.1" the second word is the path. A request without
                    // one gives an empty array, which has no answer and ends in the 404.
                    const QByteArray path = request.split(' ').value(1);
                    const auto answer = Answers.constFind(path);
                    if (answer == Answers.constEnd()) {
                        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    } else {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                                      QByteArray::number(answer->size()) + "\r\n\r\n" + *answer);
                    }
                    // The socket closes only after the bytes already written have gone out, so the
                    // answer is not cut short.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString Url(const char* APath) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(fServer.serverPort()).arg(QLatin1String(APath));
    }

private:
    QTcpServer fServer;
};

// Serves both as the body the server sends and as the measure for the size limit, so the limit
// follows the encoder's real output.
QByteArray PngBytes(const QSize& ASize) {
    QImage picture(ASize, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

TEST(MarkdownView, ImagesOverHttpAreFetchedOnceDrawnWhenTheyArriveAndBounded) {
    TPictureServer server;
    server.Answers.insert("/wide.png", PngBytes({300, 120}));
    server.Answers.insert("/big.png", PngBytes({400, 400}));
    TMarkdownView view;
    view.resize(400, 300);
    // Ten bytes above the wide picture's size lets that one through and keeps out the 400 by 400
    // one, whose file is larger.
    view.ImageLimits.MaxBytes = PngBytes({300, 120}).size() + 10;
    view.SetText(QStringLiteral("Before\n\n![w](%1)\n\n![m](%2)\n\n![b](%3)\n\nAfter")
                     .arg(server.Url("/wide.png"), server.Url("/missing.png"), server.Url("/big.png")));
    view.show();
    // Taken before the event loop has run, so no answer can have arrived and the height is that of
    // the text without pictures.
    const int before = view.GetContentHeight();
    EXPECT_TRUE(ImageOf(view.document(), server.Url("/wide.png")).isNull()) << "not there yet";
    // The count of requests shows that all three addresses were really asked for, the missing and
    // the oversized one included; the pending count shows that each was settled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.PendingImages() == 0 && server.Requests >= 3; }, 20000));
    EXPECT_EQ(ImageOf(view.document(), server.Url("/wide.png")).size(), QSize(300, 120));
    EXPECT_TRUE(ImageOf(view.document(), server.Url("/missing.png")).isNull());
    EXPECT_TRUE(ImageOf(view.document(), server.Url("/big.png")).isNull()) << "larger than the bound";
    // The text is laid out again around the picture.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.GetContentHeight() >= before + 100; }, 5000))
        << before << " " << view.GetContentHeight();
    // The same text again, appended to, fetches nothing anew.
    const int requests = server.Requests;
    view.AppendMarkdown(QStringLiteral("\n\nmore"));
    // Gives an unwanted request time to reach the server, since the count alone would not show it
    // yet. The address that answered 404 is not asked again either.
    QTest::qWait(200);
    EXPECT_EQ(server.Requests, requests);
    EXPECT_EQ(ImageOf(view.document(), server.Url("/wide.png")).size(), QSize(300, 120));
    // Only http and https go out.
    view.SetText(QStringLiteral("![f](ftp://127.0.0.1/a.png)"));
    EXPECT_EQ(view.PendingImages(), 0);
}

TEST(MarkdownView, NumberedListsStartAtTheirFirstNumber) {
    TMarkdownView view;
    // Joins each block's list number with its text. A number the document's list supplies comes
    // without a space, as in "1.one", while one written into the text reads "3. three", so the
    // results show which way a list was built.
    const auto blocks = [&] {
        QStringList texts;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            const QTextList* list = block.textList();
            const bool numbered = list && list->format().style() == QTextListFormat::ListDecimal;
            const QString number = numbered ? list->itemText(block) : QString();
            texts << number + block.text();
        }
        return texts;
    };
    view.SetText(QStringLiteral("3. three\n4. four\n5. five\n"));
    EXPECT_EQ(blocks(), QStringList({QStringLiteral("3. three"), QStringLiteral("4. four"), QStringLiteral("5. five")}));
    // The numbers of the text do not matter after the first; a list from 1 stays the document's list.
    view.SetText(QStringLiteral("1. one\n1. two\n"));
    EXPECT_EQ(blocks(), QStringList({QStringLiteral("1.one"), QStringLiteral("2.two")}));
    // "7)" becomes "1)" because counting goes on from the first number, 0, and the closing
    // parenthesis is kept. The inner list starts at 1, so it remains a real list under an outer
    // one whose number is written out.
    view.SetText(QStringLiteral("0) zero\n7) one\n\n- x\n\n12. twelve\n    1. inner\n    2. second\n"));
    EXPECT_EQ(blocks(), QStringList({QStringLiteral("0) zero"), QStringLiteral("1) one"), QStringLiteral("x"),
                                     QStringLiteral("12. twelve"), QStringLiteral("1.inner"), QStringLiteral("2.second")}))
        << blocks().join(u'|').toStdString();
    // Written out, the numbers indent as a list's do and copy as a list's source.
    view.SetText(QStringLiteral("3. three\n4. four\n"));
    EXPECT_GT(view.document()->begin().blockFormat().indent(), 0);
    view.SelectAll();
    // The number must come out with a plain dot: an escaped "3\. three" would no longer be read as
    // a list when pasted, and would fail the check.
    const QString markdown = view.textCursor().selection().toMarkdown(QTextDocument::MarkdownDialectGitHub);
    EXPECT_TRUE(markdown.contains(QStringLiteral("3. three"))) << markdown.toStdString();
}

TEST(MarkdownGallery, AMarkdownViewWithAPanel) {
    for (const bool dark : {false, true}) {
        // The style is chosen before the view exists, so the view is built and laid out under it.
        UseGalleryStyle(dark);
        TMarkdownView view;
        view.resize(420, 260);
        view.SetShowBorder(true);
        // One sample with a heading, emphasis, a bullet list, a panel holding formatted text and a
        // table with a right-aligned column, so a single picture shows them together in each
        // style.
        view.SetText(QStringLiteral(
            "## Orders\n\nThe orders of **this week**, with their *state*:\n\n"
            "- open: 12\n- shipped: 30\n\n"
            "```panel background=#fff3cd border=orange foreground=#5c4400 margin=(0, 6, 0, 6) radius=8\n"
            "**Note:** the records are *read only*.\n```\n\n"
            "| Region | Orders |\n|---|---:|\n| North | 18 |\n| South | 24 |\n"));
        view.show();
        QTest::qWait(20);
        SaveGallery(QStringLiteral("markdown-view"), dark, view);
    }
    // The loop ends on the dark style, so it is switched back here and the next test doesn't start
    // with it.
    UseGalleryStyle(false);
}

} // namespace
