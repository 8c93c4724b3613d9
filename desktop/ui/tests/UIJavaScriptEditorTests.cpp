// The script editor without a server: the breakpoint lookups, the text operations the page
// designer uses, the layout rows and their styles, saving and reloading under the real folder
// watcher, keys, the gutter and the read-only state of local files.
#include "desktop/ui/tests/UIJavaScriptEditorTestSupport.h"

#include "desktop/ui/framework/UI.Style.h"

#include "Common/Common.Utils.h"

#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

#include <sys/stat.h>
#include <utime.h>

// Qt's own entry through which a platform plug-in reports that the program became active or went
// to the background (exported by Qt Gui; its header is not installed). The offscreen platform
// never reports the background, so the tests report it as a platform would.
class QGuiApplicationPrivate {
public:
    // Only declared here; the linker finds the body in Qt Gui by its mangled name. The class must
    // therefore stay in the global namespace under this exact name, and the parameter types must
    // match Qt's. Including Qt's private header in this file as well would define the class twice.
    static void setApplicationState(Qt::ApplicationState AState, bool AForcePropagate);
};

namespace {

using namespace UITests;

// ----- breakpoints -----

TEST(Breakpoints, LookupsAnswerTheFirstMatchInTheirOrderOfAdding) {
    TBreakPoints list;
    list.Add(new TBreakPoint(QStringLiteral("bp-1"), QStringLiteral("file:///apps/Sales/main.mjs"), 4, 7, 12, true));
    list.Add(new TBreakPoint(QStringLiteral("bp-2"), QStringLiteral("file:///apps/Sales/main.mjs"), 4, 9, 3, false));
    list.Add(new TBreakPoint(QStringLiteral("bp-3"), QStringLiteral("file:///apps/Sales/main.mjs"), 4, 9, 8, false));
    list.Add(new TBreakPoint(QStringLiteral("BP-X"), QString(), 11, 2, 0, false));
    const QString url = QStringLiteral("file:///apps/Sales/main.mjs");
    const QString otherCase = QStringLiteral("FILE:///Apps/SALES/Main.mjs");
    const struct {
        const char* lookup;
        // The table is filled by running the lookups, so these are borrowed pointers into the
        // list, which outlives the loop.
        TBreakPoint* found;
        const char* expected;
    } rows[] = {
        {"by URL, column -1 matches column 12", list.Get(url, 7, -1), "bp-1"},
        {"by URL, column 0 does not match column 12", list.Get(url, 7, 0), nullptr},
        {"by URL, the exact column", list.Get(url, 7, 12), "bp-1"},
        {"by URL in another letter case", list.Get(otherCase, 7, -1), "bp-1"},
        {"two on one line: the first added", list.Get(url, 9, -1), "bp-2"},
        {"two on one line: the second by its column", list.Get(url, 9, 8), "bp-3"},
        {"by URL, another line", list.Get(url, 8, -1), nullptr},
        {"by id ignoring case", list.GetById(QStringLiteral("Bp-3")), "bp-3"},
        {"by id, unknown", list.GetById(QStringLiteral("bp-9")), nullptr},
        {"by script id, column -1", list.Get(11, 2, -1), "BP-X"},
        {"by script id, the first added on the line", list.Get(4, 9, -1), "bp-2"},
        {"by script id, another script", list.Get(5, 7, -1), nullptr},
        {"by script id, column 1 does not match column 0", list.Get(11, 2, 1), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lookup);
        // A null expectation stands for "no match" and has no id to compare.
        if (!row.expected) {
            EXPECT_EQ(row.found, nullptr);
            continue;
        }
        ASSERT_NE(row.found, nullptr);
        // The ids are compared with their case, so the lookup for "Bp-3" has to hand back the
        // stored "bp-3".
        EXPECT_EQ(row.found->id, QString::fromLatin1(row.expected));
    }
}

TEST(Breakpoints, TheListHoldsOneReferenceOfEachBreakpoint) {
    // The test's own reference keeps the breakpoint alive throughout, so its count can still be
    // read after the list has let go. The count runs 1, 2 after Add, 1 after Delete, 2 after the
    // second Add and 1 once the list is destroyed.
    const TRef<TBreakPoint> kept = MakeRef<TBreakPoint>(QString(), QString(), -1, 0, 0, false);
    {
        TBreakPoints list;
        list.Add(kept.get());
        EXPECT_EQ(kept->RefCount(), 2);
        list.Delete(0);
        EXPECT_EQ(kept->RefCount(), 1);
        // Added again and left in, so that the list's destructor has a reference to release.
        list.Add(kept.get());
    }
    EXPECT_EQ(kept->RefCount(), 1) << "the freed list released what it held";
}

// ----- text operations -----

const char* const SPage = R"(import { PageView } from 'quorvane:ui';

export class SalesPage extends PageView {
  constructor(app) {
    super(app);
    //<LAYOUT DESIGN> Changing this code manually might break the Page Designer.
    this.grid = new RecordsView(this);
    this.grid.caption = 'Orders';
    this.grid.options = {
        header: { visible: true; };
        lines: 2;
      };
    this.grid.onDblClick(this.gridDblClick);
    this.a$b = new ButtonView(this);
    this.a$b.text = 'Buy';
    this.a$b.onClick(this.buy.bind(this, (1 + 2)));
    //<LAYOUT DESIGN>
  }

  gridDblClick(sender) {
    sender.edit();
  }
}
)";

// Both finds return source text from between the markers, not evaluated values: quotes stay, the
// closing semicolon goes. An object over several rows comes back joined by CRLF and moved left by
// the indent of its closing brace. In "options" that brace stands at column 6, so "header" moves
// from column 8 to column 2. The semicolons inside the object do not end the value.
TEST(JavaScriptEditorText, FindsPropertyValuesAndHandlersInTheLayoutBlock) {
    TEditorOnSheet sheet;
    TJavaScriptEditor& editor = *sheet.Editor;
    editor.SetScript(QString::fromUtf8(SPage));
    const struct {
        const char* view;
        const char* name;
        bool event;
        // Empty stands for nothing found, be it an unknown view, an unassigned property or an
        // unbound event. For a handler it is the whole argument, so the nested parentheses of
        // "bind(this, (1 + 2))" must be balanced and not cut at the first closing one.
        const char* expected;
    } rows[] = {
        {"grid", "caption", false, "'Orders'"},
        {"grid", "options", false, "{\r\n  header: { visible: true; };\r\n  lines: 2;\r\n}"},
        {"grid", "width", false, ""},
        {"list", "caption", false, ""},
        {"grid", "onDblClick", true, "this.gridDblClick"},
        {"grid", "onClick", true, ""},
        // Names go into the expressions escaped: "$" is no anchor.
        {"a$b", "text", false, "'Buy'"},
        {"a$b", "onClick", true, "this.buy.bind(this, (1 + 2))"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.view) + "." + row.name);
        const QString view = QString::fromUtf8(row.view), name = QString::fromUtf8(row.name);
        // QString compares a null and an empty string as equal, so either serves as "not found".
        EXPECT_EQ(row.event ? editor.EventHandlerFind(view, name) : editor.PropertyValueFind(view, name),
                  QString::fromUtf8(row.expected));
    }

    // Without markers both finds are empty, whatever the script assigns.
    editor.SetScript(QStringLiteral("this.grid = new RecordsView(this);\nthis.grid.caption = 'x';\n"
                                    "this.grid.onClick(this.c);\n"));
    // The script does assign this caption, so the empty answer comes from the missing markers
    // alone.
    EXPECT_EQ(editor.PropertyValueFind(QStringLiteral("grid"), QStringLiteral("caption")), QString());
    EXPECT_EQ(editor.EventHandlerFind(QStringLiteral("grid"), QStringLiteral("onClick")), QString());
}

// EventHandlerSet works on the declaration in the class body and leaves the binding in the layout
// block as it is. Unbinding renames the method to REMOVE_gridDblClick_ and keeps its body, so the
// user's code isn't lost.
TEST(JavaScriptEditorText, SetsRenamesAndShowsEventHandlers) {
    const QString page = QString::fromUtf8(SPage);
    // The template has CRLF ends and no indent. Once inserted it has the page's LF ends, two more
    // columns of indent and a blank row before it.
    const QString handlerTemplate = QStringLiteral("onSave(sender) {\r\n  this.save();\r\n}");
    const struct {
        const char* name;
        const char* handler;
        const char* old;
        QString templateText;
        // The script after the call, from the page by replacing the first text with the second.
        const char* from;
        // The first text must occur once in the page, since the replacement changes each
        // occurrence. The closing marker qualifies because the opening one has more text on its
        // row, and the declaration because the binding has no "(sender)" after the name.
        const char* to;
    } rows[] = {
        {"an empty name unbinds the old one", "", "gridDblClick", QString(), "  gridDblClick(sender) {",
         "  REMOVE_gridDblClick_(sender) {"},
        {"a new name for an existing one", "gridOpen", "gridDblClick", QString(), "  gridDblClick(sender) {",
         "  gridOpen(sender) {"},
        {"a template after the constructor's closing brace", "onSave", "", handlerTemplate,
         "    //<LAYOUT DESIGN>\n  }\n",
         "    //<LAYOUT DESIGN>\n  }\n\n  onSave(sender) {\n    this.save();\n  }\n"},
        {"a template for a handler that exists adds nothing", "gridDblClick", "", handlerTemplate, "", ""},
        {"an unbinding without an old name changes nothing", "", "", QString(), "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new editor for each row keeps one row's edit out of the next one's page.
        TEditorOnSheet sheet;
        TJavaScriptEditor& editor = *sheet.Editor;
        // An editor without a path is read-only, so the edits need that lifted first.
        LoadWritable(editor, page);
        editor.EventHandlerSet(QString::fromUtf8(row.handler), QString::fromUtf8(row.old), row.templateText);
        QString expected = page;
        // An empty first text means that the call must leave the page as it was.
        if (*row.from) expected.replace(QString::fromUtf8(row.from), QString::fromUtf8(row.to));
        EXPECT_EQ(editor.GetScript(), expected);
    }

    TEditorOnSheet sheet;
    TJavaScriptEditor& editor = *sheet.Editor;
    LoadWritable(editor, page);
    EXPECT_TRUE(editor.EventHandlerExists(QStringLiteral("gridDblClick")));
    EXPECT_FALSE(editor.EventHandlerExists(QStringLiteral("gridOpen")));
    editor.EventHandlerRename(QStringLiteral("gridDblClick"), QStringLiteral("gridOpen"));
    EXPECT_TRUE(editor.EventHandlerExists(QStringLiteral("gridOpen")));
    // Rows count from 0: the declaration is row 19 of the page and the binding row 12.
    EXPECT_EQ(editor.GetScriptLines(19), QStringLiteral("  gridOpen(sender) {"));
    EXPECT_EQ(editor.GetScriptLines(12), QStringLiteral("    this.grid.onDblClick(this.gridDblClick);"))
        << "only the declaration's row changes";

    // The design page is brought up first, so that showing the handler has to switch back to the
    // code.
    editor.ShowDesigner();
    editor.EventHandlerShow(QStringLiteral("gridOpen"));
    EXPECT_EQ(sheet.Editor->PageControl()->ActivePage(), sheet.Editor->CodePage());
    EXPECT_EQ(editor.GetCaretRow(), 19);
    // The caret is at the start of the selected name, after the two columns of indent, and not at
    // its end in column 10.
    EXPECT_EQ(editor.GetCaretCol(), 2);
    EXPECT_EQ(editor.Editor()->selectedText(), QStringLiteral("gridOpen"));
}

// With two markers the borders are the markers' own rows. With one, the end is the row after it.
// Without markers the start is two rows below the "super(" call, at that call's column: the call
// on row 3 with 4 columns of indent gives 5, 6 and 4. With neither, the fixed answer is 1, 2 and
// 0.
TEST(JavaScriptEditorText, LayoutBordersComeFromTheMarkersElseFromTheBaseCall) {
    const struct {
        const char* name;
        const char* script;
        int start, end, col;
    } rows[] = {
        {"nothing found", "let a = 1;\n", 1, 2, 0},
        {"two rows below super(", "class P extends PageView {\n  constructor(app) {\n\n    super(app);\n  }\n}\n", 5, 6, 4},
        {"the markers", "a\n  //<LAYOUT DESIGN>\n  x;\n  //<LAYOUT DESIGN>\n", 1, 3, 2},
        {"one marker: the row after it", "a\n\n   //<LAYOUT DESIGN>\nb\n", 2, 3, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TEditorOnSheet sheet;
        sheet.Editor->SetScript(QString::fromUtf8(row.script));
        // The column starts at -1 so that the expected 0 of the first row must have been written
        // by the call.
        int32_t start = 0, end = 0, col = -1;
        // The result is true even when nothing was found, so a caller can't tell the fallback from
        // real markers by it.
        EXPECT_TRUE(sheet.Editor->GetLayoutCodeLineBorders(start, end, col));
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(end, row.end);
        EXPECT_EQ(col, row.col);
    }
}

// ----- layout rows and their styles -----

// How far a colour's relative luminance (sRGB) and another's stand apart, from 1 (alike) to 21.
double LuminanceRatio(const QColor& AOne, const QColor& AOther) {
    // Undoes the sRGB gamma of one channel, given from 0 to 1; the darkest values lie on a
    // straight line instead of the power curve.
    const auto linear = [](float AChannel) {
        return AChannel > 0.03928F ? std::pow((AChannel + 0.055) / 1.055, 2.4) : AChannel / 12.92;
    };
    const auto luminance = [&](const QColor& AColor) {
        // The three weights add up to 1, so black gives 0 and white gives 1.
        return 0.2126 * linear(AColor.redF()) + 0.7152 * linear(AColor.greenF()) + 0.0722 * linear(AColor.blueF());
    };
    const double one = luminance(AOne), other = luminance(AOther);
    // The lighter colour goes on top, so the order of the arguments doesn't matter. White on black
    // is 1.05 / 0.05 = 21, and the added 0.05 also keeps black from dividing by zero.
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// The contrast of a row's text as the editor draws it: on a grab of the row's text area, the
// commonest colour is the row's paper and the text is the pixel colour (of at least two pixels)
// that stands out most from it.
double PausedRowContrast(TJavaScriptEditor& AEditor, int ARow) {
    QsciScintilla* editor = AEditor.Editor();
    // Styles the whole text first; a part that was not yet styled would be drawn without its lexer
    // colours.
    editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    QApplication::processEvents();
    const long start = editor->positionFromLineIndex(ARow, 0);
    // Scintilla ignores the first argument of this message and takes the position from the second.
    // The x found is where the text begins, which leaves the gutter out of the measured area.
    const int x = int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, start));
    const int y = int(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, start));
    const int height = int(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, ARow));
    const QImage grab = editor->viewport()->grab().toImage();
    // On a scaled screen the grab has more pixels than the widget has units. At a ratio of 2, a
    // row at y 100 with height 20 covers the grab's rows 200 to 239.
    const qreal ratio = grab.devicePixelRatio();
    // A QRect made from two points includes both corners, hence the -1 on each far edge. Clipping
    // to the grab keeps pixel() in range and leaves an empty area for a row that is out of view.
    const QRect area = QRect(QPoint(int(x * ratio), int(y * ratio)),
                             QPoint(grab.width() - 1, int((y + height) * ratio) - 1)).intersected(grab.rect());
    std::map<QRgb, int> counts;
    for (int row = area.top(); row <= area.bottom(); ++row)
        for (int column = area.left(); column <= area.right(); ++column)
            ++counts[grab.pixel(column, row) | 0xFF000000U];
    // A row out of view counts no pixels. Returning 1, the lowest ratio, fails the caller's check
    // and keeps max_element's end iterator from being dereferenced below.
    if (counts.empty()) return 1;
    const QRgb paper = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                           return a.second < b.second;
                       })->first;
    // Starts at the ratio of two equal colours, which is what a row drawn in its paper colour
    // alone gives.
    double most = 1;
    for (const auto& [colour, count] : counts)
        if (count > 1) most = std::max(most, LuminanceRatio(QColor(colour), QColor(paper)));
    return most;
}

TEST(JavaScriptEditorStyles, MarkerRowsRowsBetweenAndThePausedRowHaveTheirStyles) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The theme is chosen before the editor is built, so each pass gets an editor made under
        // its own theme.
        UseGalleryStyle(dark);
        TEditorOnSheet sheet;
        TJavaScriptEditor& editor = *sheet.Editor;
        editor.SetScript(QString::fromUtf8(SPage));
        // Row 19 is the gridDblClick declaration, outside the layout block, so the paused style
        // doesn't compete with the block's.
        editor.SetPausedLineNumber(19);
        TJavaScriptLexer* lexer = editor.Lexer();
        const QColor marker = dark ? QColor(144, 238, 144) : QColor(0, 100, 0);
        // On the dark theme both kinds of row have the same colour, and only the bold font tells a
        // marker from the rows between.
        const QColor between = dark ? QColor(144, 238, 144) : QColor(0, 128, 0);
        for (const int row : {5, 16}) {
            SCOPED_TRACE(row);
            const int style = RowStyle(editor, row);
            EXPECT_EQ(style, TJavaScriptLexer::MarkerRow);
            EXPECT_EQ(lexer->color(style), marker);
            EXPECT_TRUE(lexer->font(style).bold());
            EXPECT_TRUE(lexer->font(style).italic());
        }
        // The first row after the opening marker, one inside the object literal and the last
        // before the closing marker.
        for (const int row : {6, 10, 15}) {
            SCOPED_TRACE(row);
            const int style = RowStyle(editor, row);
            EXPECT_EQ(style, TJavaScriptLexer::BlockRow);
            EXPECT_EQ(lexer->color(style), between);
            EXPECT_FALSE(lexer->font(style).bold());
            EXPECT_TRUE(lexer->font(style).italic());
        }
        const int paused = RowStyle(editor, 19);
        EXPECT_EQ(paused, TJavaScriptLexer::PausedRow);
        EXPECT_EQ(lexer->paper(paused), QColor(128, 0, 0));
        // Measured on the drawn pixels, so it covers what the lexer's colours alone can't show. On
        // the bar (128, 0, 0) white text gives nearly 11 and black text only about 1.9.
        EXPECT_GE(PausedRowContrast(editor, 19), 4.5) << "the paused row's text on its bar, as drawn";
        EXPECT_NE(RowStyle(editor, 4), TJavaScriptLexer::BlockRow) << "the row before the block";
        EXPECT_NE(RowStyle(editor, 17), TJavaScriptLexer::BlockRow) << "the row after it";
        // Marker rows differ in font and colour only; their background is that of ordinary code.
        EXPECT_EQ(lexer->paper(RowStyle(editor, 4)), lexer->paper(TJavaScriptLexer::MarkerRow));
        // A row of -1 clears the pause, and the row must get its ordinary style back.
        editor.SetPausedLineNumber(-1);
        EXPECT_NE(RowStyle(editor, 19), TJavaScriptLexer::PausedRow);
    }
    // The theme flag is static and the dark pass ran last, so without this reset later tests in
    // the same program would start dark. The flag has to be set before the default style is built
    // again.
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

// The styles of marker rows depend on where the markers stand now, so an edit elsewhere must move
// them and restyle the rows they left. The markers start on rows 5 and 16.
TEST(JavaScriptEditorStyles, TheMarkerRowsFollowTheText) {
    TEditorOnSheet sheet;
    TJavaScriptEditor& editor = *sheet.Editor;
    LoadWritable(editor, QString::fromUtf8(SPage));
    ASSERT_EQ(RowStyle(editor, 16), TJavaScriptLexer::MarkerRow);
    QsciScintilla* code = editor.Editor();
    // Two rows more above the block move it down.
    code->insertAt(QStringLiteral("// one\n// two\n"), 1, 0);
    // Two rows inserted above move the block from 5 and 16 to 7 and 18.
    EXPECT_EQ(editor.LayoutBlockPositionStart(), 7);
    EXPECT_EQ(editor.LayoutBlockPositionEnd(), 18);
    // Row 5 now holds "constructor(app) {", which was row 3 before the insertion.
    EXPECT_EQ(RowStyle(editor, 5), TJavaScriptLexer::FunctionCall) << "the old marker row: its tokens again";
    EXPECT_EQ(RowStyle(editor, 7), TJavaScriptLexer::MarkerRow);
    EXPECT_EQ(RowStyle(editor, 18), TJavaScriptLexer::MarkerRow);
    // The closing marker goes: no row is between markers any more, the opening one stays.
    code->setSelection(18, 0, 19, 0);
    // The selection runs to the start of the next row, so the marker goes together with its line
    // end and no blank row stays behind.
    code->removeSelectedText();
    // -1 says that there is no closing marker.
    EXPECT_EQ(editor.LayoutBlockPositionEnd(), -1);
    EXPECT_EQ(RowStyle(editor, 7), TJavaScriptLexer::MarkerRow);
    // Row 12 is the former row 10, "lines: 2;", so its first token is the identifier "lines".
    EXPECT_EQ(RowStyle(editor, 12), TJavaScriptLexer::Identifier) << "the block's rows are coloured as code again";
}

TEST(JavaScriptEditorStyles, TokensHaveTheirClasses) {
    TEditorOnSheet sheet;
    TJavaScriptEditor& editor = *sheet.Editor;
    // The text holds the cases where a token depends on what came before it: a slash within a
    // regular expression's brackets, a slash that divides, a signed exponent, and a template
    // string and a comment that each run on into the next row.
    LoadWritable(editor, QStringLiteral("#!/usr/bin/env node\n"
                                    "const total = sum(1.5e+3, 0x1F) / 2; // rest\n"
                                    "let re = /a[/]b/g, s = 'it\\'s', t = `multi\n"
                                    "line ${x}`; /* open\n"
                                    "still */ return true;\n"));
    QsciScintilla* code = editor.Editor();
    code->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    // Gives the style of the first character of the text's first occurrence on the row. That is
    // why some entries carry a neighbour: "/ 2" picks the division rather than the comment, and "s
    // =" the variable.
    const auto styleAt = [&](int ARow, const QString& AText) {
        const int column = int(editor.GetScriptLines(ARow).indexOf(AText));
        EXPECT_GE(column, 0) << AText.toStdString();
        return int(code->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, code->positionFromLineIndex(ARow, column)));
    };
    const struct {
        int row;
        const char* text;
        int style;
    } rows[] = {
        {0, "#!", TJavaScriptLexer::Preprocessor},     {1, "const", TJavaScriptLexer::ReservedWord},
        {1, "total", TJavaScriptLexer::Declaration},   {1, "sum", TJavaScriptLexer::FunctionCall},
        {1, "1.5e+3", TJavaScriptLexer::Number},       {1, "+3", TJavaScriptLexer::Number},
        {1, "0x1F", TJavaScriptLexer::Number},         {1, "/ 2", TJavaScriptLexer::Symbol},
        {1, "// rest", TJavaScriptLexer::Comment},     {2, "/a[/]b/g", TJavaScriptLexer::String},
        {2, "'it", TJavaScriptLexer::String},          {2, "s =", TJavaScriptLexer::Identifier},
        {2, "`multi", TJavaScriptLexer::String},       {3, "line", TJavaScriptLexer::String},
        {3, "; /*", TJavaScriptLexer::Symbol},         {3, "open", TJavaScriptLexer::Comment},
        {4, "still", TJavaScriptLexer::Comment},       {4, "return", TJavaScriptLexer::ReservedWord},
        {4, "true", TJavaScriptLexer::Statement},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(styleAt(row.row, QString::fromUtf8(row.text)), row.style);
    }
    // Closing the comment on row 3 restyles the rows after it.
    code->insertAt(QStringLiteral("*/"), 3, int(editor.GetScriptLines(3).size()));
    // Styled to the end again before reading, because the new comment end on row 3 changes the
    // state in which row 4 begins.
    code->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    // The same word was a comment in the table above and is plain code now.
    EXPECT_EQ(styleAt(4, QStringLiteral("still")), TJavaScriptLexer::Identifier);
}

// ----- saving and reloading -----

// A writable script file in a folder of its own, open in the editor, its window active.
class JavaScriptEditorFileTest : public ::testing::Test {
protected:
    // The file has to exist before its path goes to the editor, and the window must be active
    // before a test changes the file, since a change in the background is held back instead of
    // asked about.
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        Path = Folder.filePath(QStringLiteral("main.mjs"));
        // Three bytes of mark and eleven of text, 14 in all, the size that later in-place writes
        // must match. A hex escape takes in every hex digit after it, so a script beginning with a
        // to f or a digit couldn't follow the mark in the same literal.
        WriteBytes(Path, "\xEF\xBB\xBFlet a = 1;\n");
        Sheet = std::make_unique<TEditorOnSheet>();
        Editor().SetScriptPath(Path);
        Editor().SetScript(TFileHelper::ReadAllTextEx(Path, QStringConverter::Utf8, true));
        Activate();
    }
    TJavaScriptEditor& Editor() { return *Sheet->Editor; }
    void Activate() {
        Sheet->Control.show();
        Sheet->Control.activateWindow();
        // Activation arrives through the event loop, so it has to be waited for and can't be read
        // straight after the request.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Sheet->Control));
        ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    }
    // The program in the background, then active again, as the platform reports it.
    static void Deactivate() {
        // The change goes through Qt's own state handling, so the editor learns of it as it would
        // on a real platform. Each test that calls this needs Reactivate() afterwards, as the
        // state belongs to the whole program.
        QGuiApplicationPrivate::setApplicationState(Qt::ApplicationInactive, false);
        ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationInactive);
    }
    static void Reactivate() {
        QGuiApplicationPrivate::setApplicationState(Qt::ApplicationActive, false);
        ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    }
    // Long enough for the watcher to hand its changes over.
    static void WaitForTheWatcher() { QTest::qWait(300); }
    // Another program's write of as many bytes, a few milliseconds after the last one.
    void WriteOutside(const QByteArray& ABytes) {
        // The pause gives the new write a later write time than the one before it; the size is the
        // same, so it can't reveal the change.
        QTest::qWait(5);
        // The bytes must be as many as the file holds, which WriteInPlace asserts.
        WriteInPlace(Path, ABytes);
    }
    QString ReloadQuestion() const {
        // Written the way TMessageAnswers records a box: its text, a bar, then the button captions
        // joined by commas.
        return QStringLiteral("File is changed outside editor: ") + Path + QStringLiteral("\rDo you want to reload it?|&Yes,&No");
    }

    // Members are destroyed in reverse order: the sheet with its editor goes first and the folder
    // last, so the script's file is not removed from under a live editor.
    QTemporaryDir Folder;
    QString Path;
    std::unique_ptr<TEditorOnSheet> Sheet;
};

TEST_F(JavaScriptEditorFileTest, SavesOnlyAModifiedWritableAbsolutePathWithAByteOrderMark) {
    // A folder apart from the fixture's, so that these saves don't touch the file its editor has
    // open.
    QTemporaryDir other;
    const QString readOnly = other.filePath(QStringLiteral("locked.mjs"));
    WriteBytes(readOnly, "old\n");
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    const QString temporary = QStringLiteral("~tmp7.js");
    const struct {
        const char* name;
        QString path;
        bool modified;
        bool written;
    } rows[] = {
        {"an absolute, writable, modified path", other.filePath(QStringLiteral("new.mjs")), true, true},
        {"unmodified", other.filePath(QStringLiteral("same.mjs")), false, false},
        {"a read-only file", readOnly, true, false},
        {"a temporary script", temporary, true, false},
        {"a relative path", QStringLiteral("relative/main.mjs"), true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TEditorOnSheet sheet;
        sheet.Editor->SetScriptPath(row.path);
        // The accented letter shows the encoding: U+00E9 must reach the file as the two bytes C3
        // A9.
        sheet.Editor->SetScript(QStringLiteral("let \u00E9 = 2;\n"));
        // Set after the script, so that loading the text can't change the flag the row asks for.
        sheet.Editor->SetIsModified(row.modified);
        // A missing file reads as empty bytes, the same as an empty one. The comparison below
        // therefore can't tell whether a file was created, which is why the two relative paths are
        // checked for existence after the loop.
        const QByteArray before = FileBytes(row.path);
        sheet.Editor->Save();
        if (row.written) {
            EXPECT_EQ(FileBytes(row.path), QByteArray("\xEF\xBB\xBFlet \xC3\xA9 = 2;\n"));
            // A successful save clears the flag, so a second Save() would have nothing to write.
            EXPECT_FALSE(sheet.Editor->GetIsModified());
        } else {
            EXPECT_EQ(FileBytes(row.path), before);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative/main.mjs")));
}

TEST_F(JavaScriptEditorFileTest, TheEditorsOwnWriteAsksNothingAndReadsBackWithoutTheMark) {
    EXPECT_EQ(Editor().GetScript(), QStringLiteral("let a = 1;\n")) << "the read stripped the mark";
    // With no captions given, a box that appears is still recorded and is closed with Escape, so
    // an unexpected question fails the check below instead of hanging the test.
    TMessageAnswers answers;
    Editor().Editor()->setCursorPosition(0, 0);
    QTest::keyClicks(Editor().Editor(), QStringLiteral("x"));
    ASSERT_TRUE(Editor().GetIsModified());
    Editor().Save();
    // Gives the watcher time to report the editor's own write, the moment at which a wrong
    // question would come.
    WaitForTheWatcher();
    EXPECT_EQ(answers.Asked, QStringList());
    EXPECT_EQ(FileBytes(Path), QByteArray("\xEF\xBB\xBFxlet a = 1;\n"));
    EXPECT_EQ(TFileHelper::ReadAllTextEx(Path, QStringConverter::Utf8, true), QStringLiteral("xlet a = 1;\n"));
}

TEST_F(JavaScriptEditorFileTest, AnOutsideChangeWhileActiveAsksAndYesLoadsIt) {
    // "No" has to come first: it leaves "let a = 1;" in the editor although the file says c, and
    // "Yes" then loads b. In the other order the text expected after "No" would be b.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        TMessageAnswers answers({yes ? QStringLiteral("&Yes") : QStringLiteral("&No")});
        WriteOutside(yes ? "\xEF\xBB\xBFlet b = 2;\n" : "\xEF\xBB\xBFlet c = 3;\n");
        // Waits up to 200 times 10 ms, two seconds, but goes on as soon as a question is recorded.
        for (int i = 0; i < 200 && answers.Asked.isEmpty(); ++i)
            QTest::qWait(10);
        EXPECT_EQ(answers.Asked, QStringList{ReloadQuestion()});
        EXPECT_EQ(Editor().GetScript(), yes ? QStringLiteral("let b = 2;\n") : QStringLiteral("let a = 1;\n"));
        // Neither answer marks the script as modified, not even "No", after which the editor and
        // the file differ.
        EXPECT_FALSE(Editor().GetIsModified());
        WaitForTheWatcher();
        // A watcher may report one write more than once; the extra wait lets such a repeat show
        // itself.
        EXPECT_EQ(answers.Asked.size(), 1) << "one question for one change";
    }
}

TEST_F(JavaScriptEditorFileTest, ABackgroundChangeIsAskedAboutOnActivation) {
    Deactivate();
    TMessageAnswers answers({QStringLiteral("&Yes")});
    WriteOutside("\xEF\xBB\xBFlet d = 4;\n");
    WaitForTheWatcher();
    EXPECT_EQ(answers.Asked, QStringList()) << "nothing asked in the background";
    // The change is remembered, not dropped, until the program is active again.
    EXPECT_TRUE(Editor().PendingReload());
    Reactivate();
    // No wait stands between the activation and this check, so the question has to be asked and
    // answered within Reactivate(). The recorder's timer can fire there because the open box runs
    // an event loop of its own.
    EXPECT_EQ(answers.Asked, QStringList{ReloadQuestion()}) << "asked on the activation itself";
    EXPECT_EQ(Editor().GetScript(), QStringLiteral("let d = 4;\n"));
    EXPECT_FALSE(Editor().PendingReload());
}

TEST_F(JavaScriptEditorFileTest, ATouchThatKeepsTheWriteTimeAsksNothing) {
    TMessageAnswers answers;
    const QByteArray path = QFile::encodeName(Path);
    struct stat before {};
    // The times are read before anything is touched, as they are what has to be put back.
    ASSERT_EQ(::stat(path.constData(), &before), 0);
    // The attributes change (the watcher reports a modification), the write time stays.
    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    // The access time comes first and the write time second, the order utimensat expects. Both
    // keep their nanoseconds; whole seconds would shift the write time and turn the touch into a
    // real change.
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    WaitForTheWatcher();
    EXPECT_EQ(answers.Asked, QStringList());
    EXPECT_EQ(Editor().GetScript(), QStringLiteral("let a = 1;\n"));
}

// ----- read-only state of local files -----

TEST_F(JavaScriptEditorFileTest, AReadOnlyFileWithoutAnAppIsOfferedAndYesMakesItWritable) {
    ASSERT_FALSE(Editor().GetReadOnly());
    EXPECT_EQ(Sheet->Sheet->Caption(), QStringLiteral("main.mjs"));
    ::chmod(QFile::encodeName(Path).constData(), 0444);
    // The permission was changed behind the editor's back, so it is told to look at the file
    // again.
    Editor().UpdateEditorState();
    EXPECT_TRUE(Editor().GetReadOnly());
    EXPECT_TRUE(Editor().GetCanChange()) << "the file exists";
    EXPECT_EQ(Sheet->Sheet->Caption(), QStringLiteral("main.mjs(read-only)"));
    Editor().UpdateEditorState();
    // A second update must not add the suffix again.
    EXPECT_EQ(Sheet->Sheet->Caption(), QStringLiteral("main.mjs(read-only)")) << "once";

    Editor().Editor()->setCursorPosition(0, 0);
    {
        // The recorder lives for this block only. Two alive at once would both poll, and the wrong
        // one could answer the box.
        TMessageAnswers answers({QStringLiteral("&No")});
        QTest::keyClicks(Editor().Editor(), QStringLiteral("z"));
        EXPECT_EQ(answers.Asked, QStringList{SReadOnlyQuestion});
    }
    EXPECT_EQ(Editor().GetScript(), QStringLiteral("let a = 1;\n"));
    EXPECT_TRUE(Editor().GetReadOnly());
    {
        // Keys that change nothing ask nothing.
        TMessageAnswers answers;
        // This also moves the caret from column 0 to column 1, which decides what Delete removes
        // further down.
        QTest::keyClick(Editor().Editor(), Qt::Key_Right);
        QTest::keyClick(Editor().Editor(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(answers.Asked, QStringList());
    }
    {
        TMessageAnswers answers({QStringLiteral("&Yes")});
        QTest::keyClick(Editor().Editor(), Qt::Key_Delete);
        EXPECT_EQ(answers.Asked, QStringList{SReadOnlyQuestion});
    }
    EXPECT_FALSE(Editor().GetReadOnly());
    // The caret stood before the "e", so Delete turns "let" into "lt". The key that raised the
    // question is carried out after "&Yes" and doesn't have to be pressed again.
    EXPECT_EQ(Editor().GetScript(), QStringLiteral("lt a = 1;\n")) << "the key went in after the answer";
    EXPECT_EQ(Sheet->Sheet->Caption(), QStringLiteral("main.mjs"));
}

TEST(JavaScriptEditorState, AMissingFileOrADebugSessionKeepsTheScriptReadOnly) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.mjs"));
    WriteBytes(path, "x\n");
    const struct {
        const char* name;
        QString path;
        bool debugging;
        // Two separate answers: whether typing is barred now, and whether the script could be
        // changed at all. While debugging a writable file both are true.
        bool readOnly, canChange;
    } rows[] = {
        {"a writable file", path, false, false, true},
        {"while debugging", path, true, true, true},
        {"no path", QString(), false, true, false},
        {"a missing file", folder.filePath(QStringLiteral("gone.mjs")), false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TEditorOnSheet sheet;
        sheet.Editor->SetIsDebugging(row.debugging);
        sheet.Editor->SetScriptPath(row.path);
        sheet.Editor->SetScript(QStringLiteral("x\n"));
        EXPECT_EQ(sheet.Editor->GetReadOnly(), row.readOnly);
        EXPECT_EQ(sheet.Editor->GetCanChange(), row.canChange);
        TMessageAnswers answers;
        QTest::keyClicks(sheet.Editor->Editor(), QStringLiteral("y"));
        // The debugging row matters most here: the script can be changed in principle, yet typing
        // is refused without a question.
        EXPECT_EQ(answers.Asked, QStringList()) << "nothing to offer";
        // The key lands at the start of the text in the writable case and is dropped in the
        // others.
        EXPECT_EQ(sheet.Editor->GetScript(), row.readOnly ? QStringLiteral("x\n") : QStringLiteral("yx\n"));
    }
}

// ----- keys and the gutter -----

TEST(JavaScriptEditorKeys, CtrlGGoesToTheLineAsTheGutterCountsIt) {
    TEditorOnSheet sheet;
    QString script;
    for (int i = 1; i <= 30; ++i)
        script += QStringLiteral("let v%1 = %1;\n").arg(i);
    sheet.Editor->SetScript(script);
    sheet.Editor->Editor()->setFocus();
    const int answered = WithModal<int>(
        [&] {
            // The key press doesn't return until the dialog has closed, so the dialog is worked in
            // the second lambda; the 0 returned only serves WithModal.
            QTest::keyClick(sheet.Editor->Editor(), Qt::Key_G, Qt::ControlModifier);
            return 0;
        },
        [](QDialog& ADialog) {
            auto* dialog = qobject_cast<TJavaScriptEditorGoToLine*>(&ADialog);
            // qobject_cast gives null for another kind of dialog, so this has to hold before the
            // fields are used.
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Go to Line"));
            EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_EQ(dialog->edtLineNumber->text(), QString());
            EXPECT_EQ(dialog->edtColNumber->text(), QStringLiteral("0"));
            QTest::keyClicks(dialog->edtLineNumber, QStringLiteral("1x2"));
            EXPECT_EQ(dialog->edtLineNumber->text(), QStringLiteral("12")) << "digits only";
            // The box starts with "0", which would otherwise stay beside the typed digit.
            dialog->edtColNumber->clear();
            QTest::keyClicks(dialog->edtColNumber, QStringLiteral("3"));
            dialog->btnGoto->click();
        });
    EXPECT_EQ(answered, 0);
    // The line is typed as the gutter counts it, from 1, while the caret row counts from 0: 12
    // becomes 11. The column is taken as typed.
    EXPECT_EQ(sheet.Editor->GetCaretRow(), 11);
    EXPECT_EQ(sheet.Editor->GetCaretCol(), 3);
}

TEST(JavaScriptEditorKeys, F12SwitchesPagesUnlessOnlyTheDesignerShows) {
    {
        TEditorOnSheet sheet;
        TJavaScriptEditor& editor = *sheet.Editor;
        ASSERT_EQ(editor.PageControl()->ActivePage(), editor.CodePage());
        QTest::keyClick(editor.Editor(), Qt::Key_F12);
        EXPECT_EQ(editor.PageControl()->ActivePage(), editor.DesignPage());
        // Sent to the whole editor this time, because the code view is hidden behind the design
        // page.
        QTest::keyClick(&editor, Qt::Key_F12);
        EXPECT_EQ(editor.PageControl()->ActivePage(), editor.CodePage());
        EXPECT_EQ(editor.GetScript(), QString()) << "the key was consumed";
    }
    // With true the editor is only a layout designer: it opens on the design page, without tabs
    // and with the code page hidden, so F12 has nowhere to go.
    TEditorOnSheet sheet(true);
    TJavaScriptEditor& editor = *sheet.Editor;
    EXPECT_EQ(editor.PageControl()->ActivePage(), editor.DesignPage());
    EXPECT_TRUE(editor.PageControl()->HideTabs());
    EXPECT_FALSE(editor.CodePage()->TabVisible());
    QTest::keyClick(&editor, Qt::Key_F12);
    EXPECT_EQ(editor.PageControl()->ActivePage(), editor.DesignPage());
}

TEST(JavaScriptEditorKeys, TabOnASelectionIndentsItsRows) {
    TEditorOnSheet sheet;
    TJavaScriptEditor& editor = *sheet.Editor;
    LoadWritable(editor, QStringLiteral("a\nb\nc\n"));
    // The selection ends at column 0 of row 2 and so covers no character there; that row must not
    // be indented.
    editor.Editor()->setSelection(0, 0, 2, 0);
    QTest::keyClick(editor.Editor(), Qt::Key_Tab);
    EXPECT_EQ(editor.GetScript(), QStringLiteral("\ta\n\tb\nc\n"));
    // Within one row too: the selection is not replaced.
    editor.Editor()->setSelection(2, 0, 2, 1);
    QTest::keyClick(editor.Editor(), Qt::Key_Tab);
    EXPECT_EQ(editor.GetScript(), QStringLiteral("\ta\n\tb\n\tc\n"));
    // Ends after the "b" on row 1, so rows 0 and 1 lose their tab and row 2 keeps its own.
    editor.Editor()->setSelection(0, 0, 1, 2);
    // Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier still set.
    QTest::keyClick(editor.Editor(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editor.GetScript(), QStringLiteral("a\nb\n\tc\n"));
}

TEST(JavaScriptEditorGutter, ShowsNumbersFromOneAndTheScriptsBreakpoints) {
    TEditorOnSheet sheet;
    TJavaScriptEditor& editor = *sheet.Editor;
    QsciScintilla* code = editor.Editor();
    EXPECT_EQ(code->marginType(0), QsciScintilla::NumberMargin);
    EXPECT_EQ(code->SendScintilla(QsciScintillaBase::SCI_GETMARGINTYPEN, 0), QsciScintillaBase::SC_MARGIN_NUMBER);
    // The gutter is wider than its number margin, which leaves room for the breakpoint marks
    // beside the numbers.
    EXPECT_GT(editor.GutterWidth(), code->marginWidth(0));
    const QString url = FileNameToUriWideStr(QStringLiteral("/apps/Sales/main.mjs"));
    TBreakPoints breakpoints;
    // Three cases: the script's URL in capitals on row 0, another file's URL with script id 7 on
    // row 3, and neither URL nor id on row 4, which must not match.
    breakpoints.Add(new TBreakPoint(QString(), url.toUpper(), -1, 0, 0, false));
    breakpoints.Add(new TBreakPoint(QString(), QStringLiteral("file:///apps/other.mjs"), 7, 3, 0, false));
    breakpoints.Add(new TBreakPoint(QString(), QString(), -1, 4, 0, false));
    editor.SetScript(QStringLiteral("a\nb\nc\nd\ne\nf\ng\n"));
    editor.SetScriptPath(QStringLiteral("/apps/Sales/main.mjs"));
    editor.SetBreakpoints(&breakpoints);
    const auto marked = [&] {
        QList<int> rows;
        // Any marker bit counts, whichever marker it belongs to.
        for (int row = 0; row < code->lines(); ++row)
            if (code->markersAtLine(row) != 0) rows << row;
        return rows;
    };
    EXPECT_EQ(marked(), QList<int>{0}) << "its URL in another case; no empty URL matches";
    editor.SetScriptId(7);
    // Row 3 belongs to another URL and appears through its id alone, so the URL and the id each
    // suffice for a match.
    EXPECT_EQ(marked(), (QList<int>{0, 3})) << "also by the script id";
    editor.SetScriptId(-1);
    // The lookup ignores case and so finds the breakpoint in capitals. With its id at -1, the URL
    // is the one thing left to match it by.
    breakpoints.Get(url, 0, -1)->scriptId = -1;
    // The editor and the breakpoint on row 4 both have the id -1 here, and that must not count as
    // a match.
    EXPECT_EQ(marked(), QList<int>{0});

    int toggles = 0, row = -1;
    // The editor only reports the click; adding the breakpoint is the handler's job. It takes the
    // row from the caret, so the caret must have moved before the call.
    editor.OnToggleBreakpoint = [&](QObject* ASender) {
        ++toggles;
        EXPECT_EQ(ASender, &editor);
        row = editor.GetCaretRow();
        breakpoints.Add(new TBreakPoint(QString(), url, -1, row, 0, false));
    };
    const QRect rowFive(0, code->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0,
                                                  code->positionFromLineIndex(5, 0)),
                        editor.GutterWidth(), code->textHeight(5));
    // Two pixels past the number margin is within the marks' part of the gutter, at half the
    // height of row 5.
    QTest::mouseClick(code->viewport(), Qt::LeftButton, {}, QPoint(code->marginWidth(0) + 2, rowFive.center().y()));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(row, 5) << "the caret went to the clicked row first";
    // The handler changed the list and told the editor nothing, so the editor has to read the list
    // again after the callback.
    EXPECT_EQ(marked(), (QList<int>{0, 5})) << "repainted with the new breakpoint";
}

} // namespace

namespace {

using namespace UITests;

// The gallery's script editor: a page script with its layout block, a breakpoint and the paused
// row, light and dark.
TEST(Gallery, ScriptEditor) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        TEditorOnSheet sheet;
        sheet.Control.resize(720, 440);
        TJavaScriptEditor& editor = *sheet.Editor;
        LoadWritable(editor, QString::fromUtf8(SPage));
        TBreakPoints breakpoints;
        // Without a URL this breakpoint shows through its script id 3, which is given to the
        // editor below. It shares row 20 with the pause, so the picture has both marks on one row.
        breakpoints.Add(new TBreakPoint(QString(), QString(), 3, 20, 0, true));
        editor.SetScriptId(3);
        editor.SetBreakpoints(&breakpoints);
        editor.SetPausedLineNumber(20);
        // The text is styled and waiting events are handled before the picture is taken, so that
        // it shows the final colours.
        editor.Editor()->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
        QApplication::processEvents();
        SaveGallery(QStringLiteral("script-editor"), dark, sheet.Control);
    }
    // Puts the light theme back after the dark pass, for the tests that follow in the same
    // program.
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

} // namespace
