// A panel that shows one text of JavaScript code in the syntax-highlighting editor, from a string
// (Code) or from a file (File).
#include "desktop/ui/documents/UI.CodeView.h"

#include "Common/Common.Stream.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QVBoxLayout>

#include <algorithm>

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

namespace {

// "Courier New" at 13 pixels, or the system's monospace font where it is not installed.
QFont CodeFont() {
    QFont font(QStringLiteral("Courier New"));
    // QFontInfo names the family the system really matched, so a difference means that the
    // requested one was substituted. The fallback replaces the whole font object, which is why
    // size and style are set after it. 13 * 72 / 96 gives 9.75 points.
    if (QFontInfo(font).family() != font.family()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // 13 pixels at 96 dots per inch: the editor takes its styles' sizes in points.
    font.setPointSizeF(13 * 72.0 / 96);
    font.setBold(false);
    font.setItalic(false);
    return font;
}

// The tab stops "3 5": columns 3 and 5, then every 2 columns.
constexpr int STabStops[] = {3, 5};
constexpr int STabWidth = 2;

} // namespace

TCodeView::TCodeView(QWidget* AOwner) : TVisualPanel(AOwner), fEditor(new QsciScintilla(this)) {
    SetParentColor(false);
    SetColor(SystemColor(5));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fEditor);

    fEditor->viewport()->setCursor(Qt::IBeamCursor);
    fEditor->setFrameShape(QFrame::NoFrame);
    fEditor->setEdgeMode(QsciScintilla::EdgeNone);
    fEditor->setEolMode(QsciScintilla::EolUnix);
    fEditor->setUtf8(true);
    // setLexer does not take ownership; the editor as parent is what deletes the lexer.
    auto* lexer = new QsciLexerJavaScript(fEditor);
    lexer->setDefaultFont(CodeFont());
    lexer->setFont(CodeFont(), -1);
    fEditor->setLexer(lexer);
    fEditor->setFont(CodeFont());
    fEditor->setIndentationsUseTabs(true);
    fEditor->setTabWidth(STabWidth);
    fEditor->setIndentationWidth(STabWidth);
    fEditor->setTabIndents(false);
    fEditor->setAutoIndent(false);
    fEditor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    // The view offers no identifiers or templates.
    fEditor->setAutoCompletionSource(QsciScintilla::AcsNone);
    // Margin 1 is Scintilla's symbol margin, which is 16 pixels wide unless set to 0.
    fEditor->setMarginWidth(1, 0);
    // Scintilla assumes a text width of 2000 pixels at first, which would show a horizontal scroll
    // bar for short lines too. Starting at 1 with tracking on lets the width grow to the widest
    // line displayed.
    fEditor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    fEditor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
    ApplyColors();

    // The editor emits textChanged for replaced text as well as for typing; fLoading tells the two
    // apart.
    connect(fEditor, &QsciScintilla::textChanged, this, [this] {
        if (fLoading) return;
        if (OnChanging) OnChanging(this);
    });
    connect(fEditor, &QsciScintilla::cursorPositionChanged, this, [this] { ReportCaret(); });
    connect(fEditor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int, const char*, int, int ALinesAdded, int ALine, int, int, int, int) {
                if (ALinesAdded > 0) SetTabStops(ALine, ALinesAdded + 1);
            });
    fEditor->installEventFilter(this);
}

TCodeView::~TCodeView() {
    // The editor is a child widget, so the base class destroys it after this class's members, the
    // callbacks among them, are gone. Cutting the filter and the signals here keeps a late focus
    // loss or caret signal from reaching them.
    fEditor->removeEventFilter(this);
    disconnect(fEditor, nullptr, this, nullptr);
}

void TCodeView::ApplyColors() {
    QsciLexer* lexer = fEditor->lexer();
    // The panel's own colour changes before the editor has its lexer.
    if (!lexer) return;
    const QColor window = TStyleColors::ToQColor(TStyleColors::EffectiveStyleColor(SystemColor(5)));
    const QColor text = TStyleColors::ToQColor(TStyleColors::EffectiveStyleColor(SystemColor(8)));
    lexer->setDefaultPaper(window);
    // Style -1 stands for all styles, so no token keeps a paper of its own that would show as a
    // patch on the window colour.
    lexer->setPaper(window, -1);
    lexer->setDefaultColor(text);
    // Only plain text, identifiers, operators and keywords are recoloured here; strings, comments
    // and the other styles keep the lexer's colours.
    lexer->setColor(text, QsciLexerJavaScript::Default);
    lexer->setColor(text, QsciLexerJavaScript::Identifier);
    lexer->setColor(text, QsciLexerJavaScript::Operator);
    // The lexer's dark blue keywords do not read on the dark style's window.
    lexer->setColor(TStyleUtils::IsThemeDark() ? QColor(86, 156, 214) : QColor(0, 0, 128),
                    QsciLexerJavaScript::Keyword);
    fEditor->setCaretForegroundColor(text);
    fEditor->setMarginsBackgroundColor(window);
}

void TCodeView::changeEvent(QEvent* AEvent) {
    TVisualPanel::changeEvent(AEvent);
    // ApplyColors resolves the style colours to fixed QColor values, so they must be worked out
    // again when the palette changes.
    if (AEvent->type() == QEvent::PaletteChange) ApplyColors();
}

bool TCodeView::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Fires without checking that the text changed. The event is only observed and then goes on to
    // the base class.
    if (AWatched == fEditor && AEvent->type() == QEvent::FocusOut && OnChange) OnChange(this);
    return TVisualPanel::eventFilter(AWatched, AEvent);
}

void TCodeView::SetTabStops(int32_t AFirst, int32_t ACount) {
    // Scintilla takes tab stops in pixels and keeps them per line. The width of a space in the
    // default style converts the columns: at 7 pixels, columns 3 and 5 become 21 and 35.
    const int width = fEditor->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_DEFAULT, " ");
    const int last = std::min(AFirst + ACount, fEditor->lines());
    for (int line = AFirst; line < last; ++line) {
        fEditor->SendScintilla(QsciScintillaBase::SCI_CLEARTABSTOPS, line);
        for (const int column : STabStops)
            fEditor->SendScintilla(QsciScintillaBase::SCI_ADDTABSTOP, line, long(column) * width);
    }
}

void TCodeView::Load(const QString& AText) {
    QString text = AText;
    // The pairs go first; replacing lone CRs first would turn each CR LF into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    fEditor->setText(text);
    SetTabStops(0, fEditor->lines());
    // Comes after setText, which itself marks the text as modified.
    fEditor->setModified(false);
    fModified = false;
}

void TCodeView::SetCode(const QString& AValue) {
    fLoading = true;
    Load(AValue);
    fLoading = false;
}

void TCodeView::SetFile(const QString& APath) {
    fFile = APath;
    fLoading = true;
    {
        // Opening or reading the file can throw; the guard clears fLoading then too, or later
        // edits would raise no OnChanging. The editor is emptied before the read, so a failure
        // does not leave the former file's text under the new path.
        const TScopeGuard restore([&] { fLoading = false; });
        fEditor->clear();
        QByteArray bytes = TFileStream(APath, fmOpenRead).ReadAll();
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        Load(QString::fromUtf8(bytes));
    }
}

QString TCodeView::GetCode() const {
    QString code = fEditor->text();
    if (code.isEmpty()) return code;
    // Both "a\nb" and "a\nb\n" come out as "a\r\nb\r\n", so whether the text ended with a line
    // break is not kept.
    if (!code.endsWith(u'\n')) code += u'\n';
    code.replace(u'\n', QLatin1String("\r\n"));
    return code;
}

int32_t TCodeView::GetLineCount() const {
    // An empty editor still counts one line, of length 0, and gives 0 here. "a\nb\n" has three
    // editor lines and gives 2; "a\nb" gives 2 as well.
    const int lines = fEditor->lines();
    // The editor's line after a final line break holds nothing.
    return fEditor->lineLength(lines - 1) > 0 ? lines : lines - 1;
}

QString TCodeView::GetLines(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= GetLineCount()) return QString();
    QString line = fEditor->text(AIndex);
    // The editor returns a line together with its line break.
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

int32_t TCodeView::GetCaretX() const {
    int line = 0, index = 0;
    fEditor->getCursorPosition(&line, &index);
    return index;
}

int32_t TCodeView::GetCaretY() const {
    int line = 0, index = 0;
    fEditor->getCursorPosition(&line, &index);
    return line;
}

void TCodeView::ReportCaret() {
    const QPoint caret(GetCaretX(), GetCaretY());
    if (caret == fLastCaret) return;
    // Stored before the callback, so a handler that moves the caret compares with the current
    // position. The editor's own later signal for the same move finds no difference and is
    // dropped.
    fLastCaret = caret;
    if (OnCaretChange) OnCaretChange(this, caret.x(), caret.y());
}

// The editor counts a column past the line's end into the next line: the caret stays in its row.
void TCodeView::MoveCaret(int32_t ALine, int32_t AColumn) {
    const int line = std::clamp(ALine, 0, std::max(0, fEditor->lines() - 1));
    // The empty row after a final line break lies outside GetLineCount, so GetLines gives an empty
    // string and the column becomes 0. In a row "abc", column 10 becomes 3.
    const int column = std::clamp(AColumn, 0, int(GetLines(line).size()));
    fEditor->setCursorPosition(line, column);
    fEditor->ensureLineVisible(line);
    fEditor->viewport()->update();
    ReportCaret();
}

void TCodeView::SetCaretX(int32_t AValue) {
    if (AValue != GetCaretX()) MoveCaret(GetCaretY(), AValue);
}

void TCodeView::SetCaretY(int32_t AValue) {
    // The column is cut to the new row's length and not remembered: going from column 10 through a
    // row of 3 characters leaves it at 3.
    if (AValue != GetCaretY()) MoveCaret(AValue, GetCaretX());
}

bool TCodeView::Modified() const {
    return fModified || fEditor->isModified();
}

void TCodeView::Modified(bool AValue) {
    // True is kept only in this flag, so undoing every edit does not clear it; false has to reset
    // both flags, since the getter combines them.
    fModified = AValue;
    if (!AValue) fEditor->setModified(false);
}

bool TCodeView::ReadOnly() const {
    return fEditor->isReadOnly();
}

void TCodeView::ReadOnly(bool AValue) {
    fEditor->setReadOnly(AValue);
}
