// The editor of one app script in the IDE: a "Code" page with the highlighting editor and a
// "Design" page for the page designer.
#include "desktop/ui/ide/UI.js.ide.editor.h"
#include "desktop/ui/ide/UI.js.ide.designer.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"

#include "Common/Common.Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <unistd.h>

#include <algorithm>
#include <climits>

namespace {

// A row holding this text opens the layout block and the next such row closes it. LayoutBlockText
// reads what lies between the two, and the row search for new handler code starts from the closing
// one.
const QString SMarker = QStringLiteral("//<LAYOUT DESIGN>");
const QString SReadOnlySuffix = QStringLiteral("(read-only)");
const QString SReadOnlyQuestion =
    QStringLiteral("App file is read only. After choosing to modify the app, you have to deploy it to make changes "
                   "available to others.") +
    QStringLiteral("\r\r") + QStringLiteral("Do you want to change the app?");
const QString SLockedBy = QStringLiteral("App is already locked by ");
const QString SLockedByUnknown = QStringLiteral("App is already locked by unknown user");
const QString SChangedOutside = QStringLiteral("File is changed outside editor: ");
const QString SReloadQuestion = QStringLiteral("\rDo you want to reload it?");
// Callers test the result of ShowMessage against 0 for consent, so "Yes" must stay the first
// entry; swapping the two would turn every refusal into an agreement.
const QStringList SYesNo = {QStringLiteral("&Yes"), QStringLiteral("&No")};

// Stands for "no file or no path". As the smallest 64-bit value it cannot be mistaken for a real
// time in milliseconds, not even one before 1970.
constexpr int64_t SUnknownWrite = INT64_MIN;
// File name, folder name, attributes, size, last write and creation changes.
constexpr uint32_t SWatchFilter =
    TWFS::FileName | TWFS::DirName | TWFS::Attributes | TWFS::Size | TWFS::LastWrite | TWFS::Creation;
constexpr int SNumberMargin = 0;
constexpr int SBreakpointMargin = 1;
// A marker number, not a margin index, although both happen to be 1. The margin's mask is built
// from it as 1 << 1 = 2, so only this marker is drawn there.
constexpr int SBreakpointMarker = 1;
// The tab stops "3 5" are kept as a tab width of 2.
constexpr int STabWidth = 2;

// The constant exists for its initializer: the lambda runs during static initialization and
// registers the class name before any code here creates an editor.
const bool SRegistered = [] {
    TVisualControl::RegisterResource(QStringLiteral("TJavaScriptEditor"), [](TVisualControl*) {});
    return true;
}();

int64_t LastWrite(const QString& APath) {
    const QFileInfo info(APath);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : SUnknownWrite;
}

// The user may write the file, and the client's read-only mark (the owner's write bit cleared, as
// the model leaves a cached file of a document not checked out) is not on it: a user whom access()
// never refuses still sees the mark.
bool Writable(const QString& APath) {
    // For a path with no file access() fails, so a missing file counts as not writable.
    return ::access(QFile::encodeName(APath).constData(), W_OK) == 0 &&
           QFileInfo(APath).permissions().testFlag(QFile::WriteOwner);
}

// "Courier New" when it is installed, else the system's fixed font; 13 pixels at 96 dots per inch,
// given in points as the editor's styles take them.
QFont ScriptFont() {
    QFont font(QStringLiteral("Courier New"));
    // Qt silently substitutes another family when the requested one is missing, so the family
    // actually resolved is compared with the one asked for.
    const bool installed = QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) == 0;
    if (!installed) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // 13 pixels come to 13 * 72 / 96 = 9.75 points; the fractional setter keeps the .75 that an
    // integer size would lose.
    font.setPointSizeF(13.0 * 72.0 / 96.0);
    return font;
}

// The editing commands: a bound key that runs one of them changes the text.
bool ChangesText(int ACommand) {
    switch (ACommand) {
    case QsciScintillaBase::SCI_DELETEBACK:
    case QsciScintillaBase::SCI_DELETEBACKNOTLINE:
    case QsciScintillaBase::SCI_CLEAR:
    case QsciScintillaBase::SCI_DELWORDLEFT:
    case QsciScintillaBase::SCI_DELWORDRIGHT:
    case QsciScintillaBase::SCI_DELWORDRIGHTEND:
    case QsciScintillaBase::SCI_DELLINELEFT:
    case QsciScintillaBase::SCI_DELLINERIGHT:
    case QsciScintillaBase::SCI_LINEDELETE:
    case QsciScintillaBase::SCI_LINECUT:
    case QsciScintillaBase::SCI_CUT:
    case QsciScintillaBase::SCI_PASTE:
    case QsciScintillaBase::SCI_UNDO:
    case QsciScintillaBase::SCI_REDO:
    case QsciScintillaBase::SCI_TAB:
    case QsciScintillaBase::SCI_BACKTAB:
    case QsciScintillaBase::SCI_NEWLINE:
    case QsciScintillaBase::SCI_FORMFEED:
    case QsciScintillaBase::SCI_LINETRANSPOSE:
    case QsciScintillaBase::SCI_LINEDUPLICATE:
    case QsciScintillaBase::SCI_SELECTIONDUPLICATE:
    case QsciScintillaBase::SCI_LOWERCASE:
    case QsciScintillaBase::SCI_UPPERCASE:
    case QsciScintillaBase::SCI_MOVESELECTEDLINESUP:
    case QsciScintillaBase::SCI_MOVESELECTEDLINESDOWN:
        return true;
    default:
        return false;
    }
}

// The key as the editor's command set names keys: Shift+Tab arrives as Backtab.
int CommandKey(const QKeyEvent* AEvent) {
    int key = AEvent->key();
    // The keypad flag is dropped because the command set's keys do not carry it; with it left in,
    // a keypad key would match no binding.
    Qt::KeyboardModifiers modifiers = AEvent->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    return key | int(modifiers.toInt());
}

// Leading blanks and tabs.
int Indentation(const QString& ALine) {
    int n = 0;
    while (n < ALine.size() && (ALine[n] == u' ' || ALine[n] == u'\t'))
        ++n;
    return n;
}

bool IsBlank(const QString& ALine) {
    return Indentation(ALine) == ALine.size();
}

// The rows after the first re-indented by the smallest indentation among them, joined by CR LF
// and trimmed of line breaks, tabs and blanks at both ends.
QString NormalizeIndentation(const QString& AText) {
    // CR LF comes first in the pattern, so a Windows line break is taken as one separator and not
    // as two with an empty row between them.
    QStringList lines = AText.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    int smallest = INT_MAX;
    // The first row is left out because the text usually begins in the middle of a source row,
    // where its own indentation has already been cut off. Blank rows are left out too, as an empty
    // one would force the minimum to 0.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!IsBlank(lines[i])) smallest = std::min(smallest, Indentation(lines[i]));
    // INT_MAX means no non-blank row follows the first. In that case, and when some row already
    // starts at column 0, the text goes back untouched, without the trimming below; the callers
    // here have trimmed it beforehand.
    if (smallest == INT_MAX || smallest == 0) return AText;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (IsBlank(lines[i])) continue;
        const int own = Indentation(lines[i]);
        // Each blank or tab counts as one character and the remainder is rebuilt from blanks. With
        // rows indented by 6, 4 and 8 the smallest is 4, so they end up with 2, 0 and 4.
        lines[i] = QString(own - smallest, u' ') + lines[i].mid(own);
    }
    QString joined = lines.join(QStringLiteral("\r\n"));
    const auto trimmed = [](QChar C) { return C == u'\r' || C == u'\n' || C == u'\t' || C == u' '; };
    qsizetype from = 0, to = joined.size();
    while (from < to && trimmed(joined[from]))
        ++from;
    while (to > from && trimmed(joined[to - 1]))
        --to;
    return joined.mid(from, to - from);
}

// From AFrom, the characters up to the first AStop met outside any AOpen/AClose pair (the depth
// starting at ADepth); the rest of the text when it never comes.
QString CopyUntil(const QString& AText, qsizetype AFrom, QChar AStop, QChar AOpen, QChar AClose, int ADepth) {
    // The depth is adjusted before the stop test, so the stop character may itself be the closing
    // one. Starting at depth 1 just after an opening bracket, "a(1), b) c" goes to 2 and back to 1
    // around the inner pair, reaches 0 at the next ")" and yields "a(1), b". Brackets inside
    // string literals and comments are counted like any others.
    int depth = ADepth;
    qsizetype i = AFrom;
    for (; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c == AOpen) ++depth;
        if (c == AClose) --depth;
        if (c == AStop && depth == 0) break;
    }
    return AText.mid(AFrom, i - AFrom);
}

QString Escaped(const QString& AName) {
    return QRegularExpression::escape(AName);
}

} // namespace

bool TJavaScriptEditor::HasLayoutSwitch() {
    const TCmdLineSwitches switches = CmdLineSwitches();
    return std::any_of(switches.cbegin(), switches.cend(), [](const TCmdLineSwitch& ASwitch) {
        return ASwitch.Name.compare(QStringLiteral("layout"), Qt::CaseInsensitive) == 0;
    });
}

// ----- TJvHLEditorEx -----

TJvHLEditorEx::TJvHLEditorEx(QWidget* AParent) : QsciScintilla(AParent) {}

// Runs synchronously and may end with the editor made writable. The overrides below therefore call
// it before the inherited action, so that the action the user began still takes effect after a
// "Yes".
void TJvHLEditorEx::CheckEditorReadOnly() {
    if (OnCheckReadOnly) OnCheckReadOnly();
}

void TJvHLEditorEx::cut() {
    CheckEditorReadOnly();
    QsciScintilla::cut();
}

void TJvHLEditorEx::paste() {
    CheckEditorReadOnly();
    QsciScintilla::paste();
}

void TJvHLEditorEx::undo() {
    CheckEditorReadOnly();
    QsciScintilla::undo();
}

void TJvHLEditorEx::redo() {
    CheckEditorReadOnly();
    QsciScintilla::redo();
}

void TJvHLEditorEx::removeSelectedText() {
    CheckEditorReadOnly();
    QsciScintilla::removeSelectedText();
}

void TJvHLEditorEx::inputMethodEvent(QInputMethodEvent* AEvent) {
    // An event with neither committed nor composed text puts in no characters, so it must not
    // bring up the question.
    if (!AEvent->commitString().isEmpty() || !AEvent->preeditString().isEmpty()) CheckEditorReadOnly();
    QsciScintilla::inputMethodEvent(AEvent);
}

void TJvHLEditorEx::dropEvent(QDropEvent* AEvent) {
    CheckEditorReadOnly();
    QsciScintilla::dropEvent(AEvent);
}

void TJvHLEditorEx::keyPressEvent(QKeyEvent* AEvent) {
    // The owner's shortcuts go first; a key it handles reaches neither the command lookup nor the
    // read-only question.
    if (OnKeyDownEvent && OnKeyDownEvent(AEvent)) return;
    const QsciCommand* bound = standardCommands()->boundTo(CommandKey(AEvent));
    const int command = bound ? int(bound->command()) : 0;
    const Qt::KeyboardModifiers modifiers = AEvent->modifiers();
    // Plain typing means an unbound key whose text starts with a printable character. Control
    // characters below the blank, Delete (0x7F) and combinations with Ctrl or Meta are excluded,
    // so pressing an unassigned shortcut does not ask about read-only.
    const bool typed = !bound && !AEvent->text().isEmpty() && AEvent->text()[0] >= u' ' &&
                       AEvent->text()[0] != QChar(0x7F) && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier));
    if (typed || ChangesText(command)) CheckEditorReadOnly();
    // With a selection, Tab and Shift+Tab shift whole rows instead of replacing the selected text.
    // The read-only state is tested again because the user may have answered "No" just above; the
    // key counts as handled either way, so it never reaches the inherited handler.
    if ((command == QsciScintillaBase::SCI_TAB || command == QsciScintillaBase::SCI_BACKTAB) && hasSelectedText()) {
        if (!isReadOnly()) IndentSelection(command == QsciScintillaBase::SCI_TAB);
        AEvent->accept();
        return;
    }
    QsciScintilla::keyPressEvent(AEvent);
}

void TJvHLEditorEx::IndentSelection(bool AIndent) {
    int fromLine = 0, fromIndex = 0, toLine = 0, toIndex = 0;
    getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    // A selection that ends at a row's start leaves that row alone.
    if (toLine > fromLine && toIndex == 0) --toLine;
    // The group makes the shift of all rows a single undo step.
    beginUndoAction();
    for (int line = fromLine; line <= toLine; ++line)
        AIndent ? indent(line) : unindent(line);
    endUndoAction();
}

// ----- TJavaScriptEditorGoToLine -----

TJavaScriptEditorGoToLine::TJavaScriptEditorGoToLine(QWidget* AOwner)
    : TYRForm(AOwner), edtLineNumber(new QLineEdit(this)), edtColNumber(new QLineEdit(this)),
      btnGoto(new QPushButton(QStringLiteral("Go to"), this)), btnCancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("TJavaScriptEditorGoToLine"));
    setWindowTitle(QStringLiteral("Go to Line"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    edtLineNumber->setObjectName(QStringLiteral("edtLineNumber"));
    edtColNumber->setObjectName(QStringLiteral("edtColNumber"));
    btnGoto->setObjectName(QStringLiteral("btnGoto"));
    // The validators admit digits only, so no sign can be entered. An empty field, or a number too
    // large for an int, is read as 0 by toInt.
    const QRegularExpression digits(QStringLiteral("\\d+"));
    edtLineNumber->setValidator(new QRegularExpressionValidator(digits, edtLineNumber));
    edtColNumber->setValidator(new QRegularExpressionValidator(digits, edtColNumber));
    edtColNumber->setText(QStringLiteral("0"));

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(new QLabel(QStringLiteral("Line:"), this), 0, 0);
    grid->addWidget(edtLineNumber, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Column:"), this), 1, 0);
    grid->addWidget(edtColNumber, 1, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(btnGoto);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    btnGoto->setDefault(true);
    connect(btnGoto, &QPushButton::clicked, this, [this] {
        // The callback runs while the dialog is still open and its fields can be read through the
        // sender; only then does the dialog close as accepted.
        if (OnGoto) OnGoto(this);
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int32_t TJavaScriptEditorGoToLine::Line() const {
    return edtLineNumber->text().toInt();
}

void TJavaScriptEditorGoToLine::SetLine(int32_t AValue) {
    edtLineNumber->setText(QString::number(AValue));
}

int32_t TJavaScriptEditorGoToLine::Col() const {
    return edtColNumber->text().toInt();
}

void TJavaScriptEditorGoToLine::SetCol(int32_t AValue) {
    edtColNumber->setText(QString::number(AValue));
}

void TJavaScriptEditorGoToLine::SetCaretXY(const QPoint& AValue) {
    // The point holds the column in x and the row in y.
    SetCol(AValue.x());
    SetLine(AValue.y());
}

void TJavaScriptEditorGoToLine::showEvent(QShowEvent* AEvent) {
    TYRForm::showEvent(AEvent);
    edtLineNumber->setFocus();
}

// ----- TJavaScriptEditor -----

TJavaScriptEditor::TJavaScriptEditor(QWidget* AOwner) : TJavaScriptEditor(AOwner, HasLayoutSwitch()) {}

// The delegated-to constructor takes the mode as an argument, so the command line is read only by
// the other one. Build comes first because all that follows works on the widgets it creates.
TJavaScriptEditor::TJavaScriptEditor(QWidget* AOwner, bool AIsOnlyLayoutDesigner)
    : TVisualControl(AOwner), _ScriptLastWrite(SUnknownWrite), _IsOnlyLayoutDesigner(AIsOnlyLayoutDesigner) {
    Build();
    if (_IsOnlyLayoutDesigner) {
        fCodePage->SetTabVisible(false);
        fPageControl->SetHideTabs(true);
    }
    InitEditorColors();
    fPageControl->SetActivePage(_IsOnlyLayoutDesigner ? static_cast<QWidget*>(fDesignPage) : fCodePage);
    // A change noticed while the application was in the background is offered for reload on its
    // return. With this object as context, Qt drops the connection when the editor is destroyed.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState AState) {
        if (AState == Qt::ApplicationActive) ApplicationEventsActivate();
    });
}

TJavaScriptEditor::~TJavaScriptEditor() {
    // The child widgets outlive this body, as the QWidget base destroys them later. Everything
    // that could call back into the editor is cut here first: the watcher reference, the page
    // change handler, the signals of the text control and its two hooks. A hook left in place
    // could run on an object whose own members are already gone.
    delete _PageDesigner;
    _PageDesigner = nullptr;
    _FileSystemNotifier = nullptr;
    fPageControl->OnChange = nullptr;
    disconnect(_Editor, nullptr, this, nullptr);
    _Editor->OnCheckReadOnly = nullptr;
    _Editor->OnKeyDownEvent = nullptr;
}

void TJavaScriptEditor::Build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    LayoutRoot = new TVisualPanel(this);
    LayoutRoot->setObjectName(QStringLiteral("LayoutRoot"));
    layout->addWidget(LayoutRoot);
    auto* rootLayout = new QVBoxLayout(LayoutRoot);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    fPageControl = new TPageControlEx(LayoutRoot);
    fPageControl->setObjectName(QStringLiteral("PageControl"));
    fPageControl->SetTabPosition(TTabPosition::tpBottom);
    rootLayout->addWidget(fPageControl);

    fCodePage = new TTabSheetEx(fPageControl);
    fCodePage->setObjectName(QStringLiteral("CodePage"));
    fCodePage->SetCaption(QStringLiteral("Code"));
    auto* codeLayout = new QVBoxLayout(fCodePage);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    EditorPanel = new TVisualPanel(fCodePage);
    EditorPanel->setObjectName(QStringLiteral("EditorPanel"));
    EditorPanel->SetShowBorder(true);
    codeLayout->addWidget(EditorPanel);
    fDesignPage = new TTabSheetEx(fPageControl);
    fDesignPage->setObjectName(QStringLiteral("DesignPage"));
    fDesignPage->SetCaption(QStringLiteral("Design"));
    auto* designLayout = new QVBoxLayout(fDesignPage);
    designLayout->setContentsMargins(0, 0, 0, 0);
    DesignerLayoutRoot = new TVisualPanel(fDesignPage);
    DesignerLayoutRoot->setObjectName(QStringLiteral("DesignerLayoutRoot"));
    designLayout->addWidget(DesignerLayoutRoot);

    _Editor = new TJvHLEditorEx(EditorPanel);
    _Editor->setObjectName(QStringLiteral("Editor"));
    auto* editorLayout = new QVBoxLayout(EditorPanel);
    editorLayout->setContentsMargins(1, 1, 1, 1);
    editorLayout->addWidget(_Editor);
    _Editor->viewport()->setCursor(Qt::IBeamCursor);
    _Editor->setFrameShape(QFrame::NoFrame);
    _Editor->setEdgeMode(QsciScintilla::EdgeNone);
    _Editor->setEdgeColumn(250);
    _Editor->setUtf8(true);
    _Editor->setTabWidth(STabWidth);
    _Editor->setIndentationWidth(STabWidth);
    // Tabs are used for indentation, yet the Tab key itself inserts a tab character (setTabIndents
    // is off); only TJvHLEditorEx::IndentSelection shifts rows.
    _Editor->setIndentationsUseTabs(true);
    _Editor->setTabIndents(false);
    _Editor->setAutoIndent(false);
    _Editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    _Editor->setAutoCompletionSource(QsciScintilla::AcsNone);
    fLexer = new TJavaScriptLexer(this);
    _Editor->setLexer(fLexer);

    _Editor->setMarginType(SNumberMargin, QsciScintilla::NumberMargin);
    _Editor->setMarginWidth(SNumberMargin, QStringLiteral("00000"));
    // An empty mask keeps markers out of the number margin, so breakpoints appear only in their
    // own.
    _Editor->setMarginMarkerMask(SNumberMargin, 0);
    _Editor->setMarginType(SBreakpointMargin, QsciScintilla::SymbolMargin);
    _Editor->setMarginMarkerMask(SBreakpointMargin, 1 << SBreakpointMarker);
    _Editor->markerDefine(QsciScintilla::Circle, SBreakpointMarker);
    _Editor->setMarkerForegroundColor(Qt::red, SBreakpointMarker);
    _Editor->setMarkerBackgroundColor(Qt::red, SBreakpointMarker);
    // QScintilla emits marginClicked only for sensitive margins, so both are switched on to let a
    // click on the row number toggle a breakpoint as well.
    _Editor->setMarginSensitivity(SNumberMargin, true);
    _Editor->setMarginSensitivity(SBreakpointMargin, true);

    connect(_Editor, &QsciScintilla::marginClicked, this,
            [this](int, int ALine, Qt::KeyboardModifiers) { GutterClick(ALine); });
    // Any edit can move the layout block, so the cached rows are only marked stale here and are
    // searched again when next asked for.
    connect(_Editor, &QsciScintilla::textChanged, this, [this] { fLayoutBlockChanged = true; });
    connect(_Editor, &QsciScintilla::linesChanged, this, [this] {
        const int digits = int(QString::number(_Editor->lines()).size());
        // The width is measured from a string of zeros with one digit to spare and never fewer
        // than five: 200 rows give "00000", 12345 rows give six zeros.
        _Editor->setMarginWidth(SNumberMargin, QString(std::max(digits + 1, 5), u'0'));
    });
    _Editor->OnCheckReadOnly = [this] { CheckEditorReadOnly(); };
    _Editor->OnKeyDownEvent = [this](QKeyEvent* AEvent) { return ProcessKeyDown(AEvent); };
    fPageControl->OnChange = [this](QObject* ASender) { PageControl_OnChange(ASender); };
}

// Must run again whenever the read-only state changes, as SetReadOnly does, because in a light
// style the background depends on it: button face when read-only, window colour otherwise. A dark
// style uses one fixed background for both states.
void TJavaScriptEditor::InitEditorColors() {
    const auto color = [](TColor AColor) { return TStyleColors::ToQColor(TStyleColors::EffectiveStyleColor(AColor)); };
    const bool light = TStyleUtils::IsThemeLight;
    const QColor buttonFace = color(TStyleColors::BtnFace);
    const QColor window = color(TStyleColors::Window);
    const QColor windowText = color(TStyleColors::WindowText);
    QColor grey = color(TStyleColors::GrayText);
    // The grey also colours the margin's numbers and the preprocessor style, so an invalid style
    // colour is replaced by a middle grey.
    if (!grey.isValid()) grey = QColor(128, 128, 128);
    const QColor background = light ? (GetReadOnly() ? buttonFace : window) : QColor(30, 30, 30);

    QColor colors[TJavaScriptLexer::StyleCount];
    if (light) {
        const QColor blue(0, 0, 255);
        const QColor number(106, 120, 44);
        colors[TJavaScriptLexer::PlainText] = windowText;
        colors[TJavaScriptLexer::Comment] = QColor(128, 128, 128);
        colors[TJavaScriptLexer::Number] = number;
        colors[TJavaScriptLexer::String] = QColor(163, 21, 21);
        colors[TJavaScriptLexer::Symbol] = blue;
        colors[TJavaScriptLexer::ReservedWord] = blue;
        colors[TJavaScriptLexer::Identifier] = windowText;
        colors[TJavaScriptLexer::Preprocessor] = grey;
        colors[TJavaScriptLexer::FunctionCall] = windowText;
        colors[TJavaScriptLexer::Declaration] = windowText;
        colors[TJavaScriptLexer::Statement] = number;
        colors[TJavaScriptLexer::MarkerRow] = QColor(0, 100, 0);
        colors[TJavaScriptLexer::BlockRow] = QColor(0, 128, 0);
    } else {
        colors[TJavaScriptLexer::PlainText] = windowText;
        colors[TJavaScriptLexer::Comment] = QColor(0x6A, 0x78, 0x2C);
        colors[TJavaScriptLexer::Number] = QColor(0xB5, 0xCE, 0xA8);
        colors[TJavaScriptLexer::String] = QColor(0xCE, 0x91, 0x78);
        colors[TJavaScriptLexer::Symbol] = QColor(0xD4, 0xD4, 0xD4);
        colors[TJavaScriptLexer::ReservedWord] = QColor(0x56, 0x9C, 0xD6);
        colors[TJavaScriptLexer::Identifier] = QColor(0x9C, 0xDC, 0xFE);
        colors[TJavaScriptLexer::Preprocessor] = grey;
        colors[TJavaScriptLexer::FunctionCall] = QColor(0x9C, 0xDC, 0xFE);
        colors[TJavaScriptLexer::Declaration] = QColor(0x9C, 0xDC, 0xFE);
        colors[TJavaScriptLexer::Statement] = QColor(0xB5, 0xCE, 0xA8);
        colors[TJavaScriptLexer::MarkerRow] = QColor(144, 238, 144);
        colors[TJavaScriptLexer::BlockRow] = QColor(144, 238, 144);
    }
    // The paused row's bar is dark red in either style, so its text is white in either: the
    // window colour of a dark style would be dark on dark.
    colors[TJavaScriptLexer::PausedRow] = QColor(Qt::white);

    const QFont font = ScriptFont();
    fLexer->setDefaultFont(font);
    fLexer->setDefaultColor(colors[TJavaScriptLexer::PlainText]);
    fLexer->setDefaultPaper(background);
    for (int style = 0; style < TJavaScriptLexer::StyleCount; ++style) {
        QFont styleFont = font;
        styleFont.setBold(style == TJavaScriptLexer::MarkerRow);
        styleFont.setItalic(style == TJavaScriptLexer::MarkerRow || style == TJavaScriptLexer::BlockRow);
        fLexer->setFont(styleFont, style);
        fLexer->setColor(colors[style], style);
        fLexer->setPaper(style == TJavaScriptLexer::PausedRow ? QColor(128, 0, 0) : background, style);
    }
    // Fills the paused row to the right edge of the view; otherwise the bar would end with the
    // row's last character.
    fLexer->setEolFill(true, TJavaScriptLexer::PausedRow);
    _Editor->setPaper(background);
    _Editor->setCaretForegroundColor(light ? windowText : QColor(0xD4, 0xD4, 0xD4));
    _Editor->setMarginsBackgroundColor(buttonFace);
    _Editor->setMarginsForegroundColor(grey);
    _Editor->setMarginsFont(font);
}

// ----- caret, flags and paths -----

int32_t TJavaScriptEditor::GetCaretCol() {
    // Rows and columns are counted from 0 throughout this class, and the column is an index in
    // characters.
    int line = 0, index = 0;
    _Editor->getCursorPosition(&line, &index);
    return index;
}

int32_t TJavaScriptEditor::GetCaretRow() {
    int line = 0, index = 0;
    _Editor->getCursorPosition(&line, &index);
    return line;
}

void TJavaScriptEditor::SetCaretCol(int32_t AValue) {
    if (AValue == GetCaretCol()) return;
    _Editor->setCursorPosition(GetCaretRow(), AValue);
    _Editor->viewport()->update();
}

void TJavaScriptEditor::SetCaretRow(int32_t AValue) {
    if (AValue == GetCaretRow()) return;
    // The column is carried over to the new row. A caller that wants both sets the row first and
    // then the column.
    _Editor->setCursorPosition(AValue, GetCaretCol());
    MakeRowVisible(AValue);
}

bool TJavaScriptEditor::GetIsModified() {
    // Unsaved design changes count only while the design page is shown; a switch away from it goes
    // through SaveDesigner, which is responsible for them from then on.
    const bool designer = _PageDesigner && fPageControl->ActivePage() == fDesignPage && _PageDesigner->IsModified();
    return _Editor->isModified() || fModified || designer;
}

void TJavaScriptEditor::SetIsModified(bool AValue) {
    // The editor itself only clears its flag (its save point); a caller may set it.
    fModified = AValue;
    if (!AValue) _Editor->setModified(false);
}

bool TJavaScriptEditor::GetReadOnly() {
    return _Editor->isReadOnly();
}

void TJavaScriptEditor::SetReadOnly(bool AValue) {
    // The designer is told before the early return, since its state can differ from the text
    // editor's even when the latter already has the wanted value.
    if (_PageDesigner) _PageDesigner->SetReadOnly(AValue);
    if (AValue == GetReadOnly()) return;
    _Editor->setReadOnly(AValue);
    // When the editor sits directly in a tab sheet, the state is shown in the tab's caption. The
    // endsWith test keeps the suffix from being added twice.
    if (auto* sheet = qobject_cast<TTabSheetEx*>(parentWidget())) {
        QString caption = sheet->Caption();
        if (AValue) {
            if (!caption.endsWith(SReadOnlySuffix)) caption += SReadOnlySuffix;
        } else {
            caption.remove(SReadOnlySuffix);
        }
        sheet->SetCaption(caption);
        if (sheet->PageControl()) sheet->PageControl()->update();
    }
    InitEditorColors();
}

void TJavaScriptEditor::SetBreakpoints(TBreakPoints* AValue) {
    _Breakpoints = AValue;
    UpdateBreakpointMarkers();
}

void TJavaScriptEditor::SetPausedLineNumber(int32_t AValue) {
    const int32_t old = _PausedLineNumber;
    // The new row is stored before anything is restyled, so that styling which consults it sees
    // the new value. Both rows are then redone: the old one loses the bar and the new one gains
    // it. RecolorRow ignores -1, the value for "not paused".
    _PausedLineNumber = AValue;
    if (old == AValue) return;
    RecolorRow(old);
    RecolorRow(AValue);
}

void TJavaScriptEditor::SetScriptId(int32_t AValue) {
    _ScriptId = AValue;
    UpdateBreakpointMarkers();
}

void TJavaScriptEditor::SetScriptUrl(const QString& AValue) {
    _ScriptUrl = AValue;
    _ScriptPath = SmartUrlToFilePath(AValue);
    // The write time taken here is the baseline for spotting outside changes, and it is set before
    // UpdateEditorState renews the watcher. SetScriptPath keeps the same order, deriving the
    // address from the path instead.
    _ScriptLastWrite = _ScriptPath.isEmpty() ? SUnknownWrite : LastWrite(_ScriptPath);
    UpdateBreakpointMarkers();
    UpdateEditorState();
}

void TJavaScriptEditor::SetScriptPath(const QString& AValue) {
    _ScriptPath = AValue;
    _ScriptUrl = AValue.isEmpty() ? QString() : FileNameToUriWideStr(AValue);
    _ScriptLastWrite = AValue.isEmpty() ? SUnknownWrite : LastWrite(AValue);
    UpdateBreakpointMarkers();
    UpdateEditorState();
}

QString TJavaScriptEditor::GetScript() {
    return _Editor->text();
}

void TJavaScriptEditor::SetScript(const QString& AValue) {
    // The control refuses changes made by the program as well while read-only, so the flag is
    // lifted for the replacement and then put back. UpdateEditorState below works out the proper
    // state afterwards.
    const bool readOnly = _Editor->isReadOnly();
    _Editor->setReadOnly(false);
    // New rows end as the script's first one does.
    const qsizetype lineFeed = AValue.indexOf(u'\n');
    // For "a\r\nb" the line feed is at 2 with a carriage return at 1, so Windows endings are
    // chosen. A script without line breaks, or one starting with a line feed, gets Unix endings.
    const bool crlf = lineFeed > 0 && AValue[lineFeed - 1] == u'\r';
    _Editor->setEolMode(crlf ? QsciScintilla::EolWindows : QsciScintilla::EolUnix);
    _Editor->setText(AValue);
    _Editor->setReadOnly(readOnly);
    // Comes after setText, which itself marks the text as modified. Emptying the undo buffer next
    // keeps undo from bringing back the previous script.
    SetIsModified(false);
    _Editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    fLayoutBlockChanged = true;
    UpdateBreakpointMarkers();
    UpdateEditorState();
    // The design page shown (as it always is under the layout switch) shows the new script's page.
    if (fPageControl->ActivePage() == fDesignPage) InitDesigner();
}

int32_t TJavaScriptEditor::GetScriptLineCount() {
    const int lines = _Editor->lines();
    // The editor's row after a final line break holds nothing.
    return _Editor->lineLength(lines - 1) > 0 ? lines : lines - 1;
}

QString TJavaScriptEditor::GetScriptLines(int32_t index) {
    if (index < 0 || index >= GetScriptLineCount()) return QString();
    return Row(index);
}

QString TJavaScriptEditor::Row(int32_t ARow) const {
    // The control returns a row together with its line break; both characters are cut so that
    // callers can compare and rebuild rows whatever endings the script uses.
    QString line = _Editor->text(ARow);
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

void TJavaScriptEditor::SetApp(TApplication* AValue) {
    _App = AValue;
}

void TJavaScriptEditor::SetFile(TDocumentFile* AValue) {
    _File = AValue;
    if (!_IsOnlyLayoutDesigner) return;
    fPageControl->SetActivePage(fDesignPage);
    fPageControl->SetHideTabs(true);
    fCodePage->SetTabVisible(false);
}

void TJavaScriptEditor::SetIsDebugging(bool AValue) {
    if (AValue == _IsDebugging) return;
    _IsDebugging = AValue;
    // The paused row is cleared as debugging ends, so no bar stays behind. UpdateEditorState then
    // works out the read-only state and the file watcher, both of which depend on the debugging
    // flag.
    if (!AValue) SetPausedLineNumber(-1);
    UpdateEditorState();
}

bool TJavaScriptEditor::GetIsEmpty() {
    return GetScriptLineCount() == 0;
}

int TJavaScriptEditor::GutterWidth() const {
    return _Editor->marginWidth(SNumberMargin) + _Editor->marginWidth(SBreakpointMargin);
}

// ----- painting and the gutter -----

void TJavaScriptEditor::Invalidate() {
    update();
    if (_PageDesigner && fPageControl->ActivePage() == fDesignPage) _PageDesigner->update();
    UpdateBreakpointMarkers();
    if (fPageControl->ActivePage() == fCodePage) _Editor->viewport()->update();
}

void TJavaScriptEditor::MakeRowVisible(int32_t row) {
    _Editor->ensureLineVisible(row);
    _Editor->viewport()->update();
}

void TJavaScriptEditor::RecolorRow(int32_t ARow) {
    if (ARow < 0 || ARow >= _Editor->lines()) return;
    const int start = _Editor->positionFromLineIndex(ARow, 0);
    // The range runs to the start of the next row and so takes in the line break; the last row has
    // no successor and ends with the text.
    const int end = ARow + 1 < _Editor->lines() ? _Editor->positionFromLineIndex(ARow + 1, 0) : _Editor->length();
    _Editor->recolor(start, end);
}

void TJavaScriptEditor::UpdateBreakpointMarkers() {
    // The markers are rebuilt from the list each time, so a change to the list shows only after
    // one of the calls that lead here, such as Invalidate.
    _Editor->markerDeleteAll(SBreakpointMarker);
    // The marker margin is as wide as a row is high.
    _Editor->setMarginWidth(SBreakpointMargin, _Editor->textHeight(0));
    if (!_Breakpoints) return;
    for (TBreakPoint* breakpoint : *_Breakpoints) {
        // An empty address names no script, so it matches none.
        const bool sameUrl =
            !_ScriptUrl.isEmpty() && breakpoint->scriptUrl.compare(_ScriptUrl, Qt::CaseInsensitive) == 0;
        // Negative ids mean "no id"; without the range tests two scripts lacking one would match
        // each other at -1. Either an equal address or an equal id is enough.
        const bool sameId = breakpoint->scriptId >= 0 && _ScriptId >= 0 && breakpoint->scriptId == _ScriptId;
        if (sameUrl || sameId) _Editor->markerAdd(breakpoint->lineNumber, SBreakpointMarker);
    }
}

void TJavaScriptEditor::GutterClick(int ALine) {
    // The toggle acts on the caret's row.
    _Editor->setCursorPosition(ALine, 0);
    if (OnToggleBreakpoint) OnToggleBreakpoint(this);
    // The callback may have changed the breakpoint list, so the markers are rebuilt after it, not
    // before.
    Invalidate();
}

// ----- keys -----

bool TJavaScriptEditor::ProcessKeyDown(QKeyEvent* AEvent) {
    // Shared by the text control's hook and this widget's own keyPressEvent, so Ctrl+G and F12
    // work wherever the focus is between the two. Returning true means the key has been dealt
    // with.
    if (AEvent->key() == Qt::Key_G && (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        ShowGoToLine();
        return true;
    }
    if (AEvent->key() != Qt::Key_F12) return false;
    // With only the design page available there is nothing to switch to; the key is still
    // consumed.
    if (_IsOnlyLayoutDesigner) return true;
    if (fPageControl->ActivePage() == fCodePage) {
        fPageControl->SetActivePage(fDesignPage);
        DesignerLayoutRoot->setFocus();
    } else {
        fPageControl->SetActivePage(fCodePage);
        _Editor->setFocus();
    }
    return true;
}

void TJavaScriptEditor::keyPressEvent(QKeyEvent* AEvent) {
    if (ProcessKeyDown(AEvent)) return;
    if (OnKeyDown) OnKeyDown(this, AEvent);
    TVisualControl::keyPressEvent(AEvent);
}

void TJavaScriptEditor::ShowGoToLine() {
    TJavaScriptEditorGoToLine dialog(window());
    if (dialog.exec() != QDialog::Accepted) return;
    // The gutter counts rows from 1, the caret from 0.
    SetCaretRow(std::max(dialog.Line() - 1, 0));
    SetCaretCol(dialog.Col());
}

void TJavaScriptEditor::PageControl_OnChange(QObject*) {
    // Showing the design page builds it from the script, and leaving it writes the design back. A
    // failure in either is shown here instead of passing into the page control, and the repaint
    // below follows in both cases.
    try {
        if (fPageControl->ActivePage() == fDesignPage)
            InitDesigner();
        else
            SaveDesigner();
    } catch (const std::exception& e) {
        ShowException(e);
    }
    Invalidate();
}

void TJavaScriptEditor::ShowCode(bool saveDesign) {
    // Save passes false because it has just called SaveDesigner itself.
    if (saveDesign) SaveDesigner();
    fPageControl->SetActivePage(fCodePage);
}

void TJavaScriptEditor::ShowDesigner() {
    fPageControl->SetActivePage(fDesignPage);
}

// ----- read-only state -----

void TJavaScriptEditor::UpdateEditorState() {
    CalcReadonly();
    InitFileChangeWatcher();
}

void TJavaScriptEditor::CalcReadonly() {
    const bool exists = !_ScriptPath.isEmpty() && QFileInfo::exists(_ScriptPath);
    // Read-only if any of three things holds: a debugging session runs, the file is missing or no
    // path is set, or the file cannot be written.
    SetReadOnly(_IsDebugging || !exists || !Writable(_ScriptPath));
    // A file that exists but may not be written can still be made writable by checking its app out.
    _CanChange = exists;
}

void TJavaScriptEditor::CheckEditorReadOnly() {
    // No question is asked while debugging, when the editor is writable already, or when there is
    // no file on disk. In the first and last case the script simply stays read-only.
    if (_IsDebugging || !GetReadOnly() || !_CanChange) return;
    if (ShowMessage(SReadOnlyQuestion, SYesNo, IDI_QUESTION, 0, QString()) != 0) return;
    if (!_App) {
        SetReadOnly(false);
        return;
    }
    // A lock held by someone else is reported before any check-out is tried. CheckoutUser may give
    // null, hence the message without a name.
    if (_App->IsCheckedOutNOTByMe()) {
        TUser* user = _App->CheckoutUser();
        ShowMessage(user ? SLockedBy + user->GetLabel() : SLockedByUnknown, {UIResources::Text(UIResources::TUIText::OK)},
                    IDI_WARNING, 0, QString());
        return;
    }
    try {
        // A new app needs no check-out. The editor is unlocked only after this call has returned
        // without throwing.
        if (!_App->IsNew()) _App->CheckOut();
    } catch (const std::exception& e) {
        // The server's refusal (a check-out it knows of and this client does not): the script stays
        // read-only.
        ShowException(e);
        return;
    }
    SetReadOnly(false);
}

// ----- saving and reloading -----

void TJavaScriptEditor::Save() {
    // The design has to reach the script text before the modified test and the write below, or its
    // latest changes would be missing from the file. In layout-only mode the design page stays in
    // front.
    if (fPageControl->ActivePage() == fDesignPage) {
        SaveDesigner();
        if (!_IsOnlyLayoutDesigner) ShowCode(false);
    }
    if (_ScriptPath.isEmpty() || _ScriptPath.startsWith(QLatin1String("~tmp")) || !QDir::isAbsolutePath(_ScriptPath))
        return;
    // An existing file that cannot be written is left alone, while a path with no file yet passes
    // this test.
    if (QFileInfo::exists(_ScriptPath) && !Writable(_ScriptPath)) return;
    if (!GetIsModified()) return;
    // The folder watcher sees this editor's own write as well; while the flag is set OnFileChanged
    // ignores it.
    _FileSystemNotifierDisable = true;
    {
        // Serves the failure path: if the write throws, the flag is cleared, and since
        // SetIsModified is not reached the script still counts as modified.
        TScopeGuard undo([&] { _FileSystemNotifierDisable = false; });
        TFileHelper::WriteAllTextEx(_ScriptPath, QChar(0xFEFF) + GetScript(), false, true);
        undo.Dismiss();
    }
    // The new write time is stored before the flag drops, so a notice that arrives late finds the
    // time equal to the stored one and raises no reload question.
    _ScriptLastWrite = LastWrite(_ScriptPath);
    _FileSystemNotifierDisable = false;
    SetIsModified(false);
}

void TJavaScriptEditor::Clear() {
    const bool readOnly = _Editor->isReadOnly();
    _Editor->setReadOnly(false);
    _Editor->clear();
    _Editor->setReadOnly(readOnly);
    SetIsModified(false);
    if (_PageDesigner) _PageDesigner->Clear();
}

void TJavaScriptEditor::InitFileChangeWatcher() {
    // A reload still waiting may belong to the previous path, so it is forgotten.
    _PendingReload = false;
    if (_IsDebugging || _ScriptPath.isEmpty() || !QDir::isAbsolutePath(_ScriptPath)) {
        _FileSystemNotifier = nullptr;
        return;
    }
    const QString folder = QFileInfo(_ScriptPath).absolutePath() + u'/';
    // The watcher covers a folder, not one file, and OnFileChanged compares names with the current
    // path. A move to another script in the same folder can therefore keep the existing watcher.
    if (_FileSystemNotifier && _FileSystemNotifier->Folder().compare(folder, Qt::CaseInsensitive) == 0) return;
    // The callbacks hold a guarded pointer that turns null when the editor is destroyed, so a late
    // notice does not touch a dead object.
    const QPointer<TJavaScriptEditor> self(this);
    _FileSystemNotifier = TRef<IFileSystemNotifier>(new TWFS(
        folder, SWatchFilter, false, false,
        [self](IFileSystemNotifier*, const TInfoCallback& AInfo) {
            if (self) self->OnFileChanged(AInfo);
        },
        [self](IFileSystemNotifier*) {
            if (!self || !self->_File || self->_File->Path() == self->_ScriptPath) return;
            // Put off to the event loop because SetScriptPath may replace the notifier whose
            // callback is running at this moment. The file is tested again inside, as it may have
            // been unset in the meantime.
            QTimer::singleShot(0, self, [self] {
                if (self && self->_File) self->SetScriptPath(self->_File->Path());
            });
        }));
}

void TJavaScriptEditor::OnFileChanged(const TInfoCallback& AInfo) {
    if (AInfo.Action != 3) return;
    if (QDir::cleanPath(AInfo.Folder + AInfo.NewFileName).compare(QDir::cleanPath(_ScriptPath), Qt::CaseInsensitive) != 0)
        return;
    if (_FileSystemNotifierDisable || !QFileInfo::exists(_ScriptPath)) return;
    // One save can raise several notices; those that bring no new write time are dropped here.
    if (LastWrite(_ScriptPath) == _ScriptLastWrite) return;
    // The question is asked at once only when the application is in front; otherwise it waits for
    // ApplicationEventsActivate.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        ReloadIfChanged();
    else
        _PendingReload = true;
}

void TJavaScriptEditor::ApplicationEventsActivate() {
    if (_PendingReload) ReloadIfChanged();
}

void TJavaScriptEditor::ReloadIfChanged() {
    _PendingReload = false;
    const int64_t written = LastWrite(_ScriptPath);
    if (written == SUnknownWrite || written == _ScriptLastWrite) return;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
    // Stored before the question is shown. Further notices of the same write, arriving while the
    // message is open, then find nothing new, and after a "No" the question returns only when the
    // file is written again.
    _ScriptLastWrite = written;
    if (ShowMessage(SChangedOutside + _ScriptPath + SReloadQuestion, SYesNo, IDI_QUESTION, 0, QString()) != 0) return;
    // The page designer's question about its unsaved changes joins here once it exists.
    SetScript(TFileHelper::ReadAllTextEx(_ScriptPath, QStringConverter::Utf8, true));
    Invalidate();
}

// ----- text operations -----

bool TJavaScriptEditor::FindInCode(const QString& AText, int32_t& ARow, int32_t& ACol, bool ASkipIndentation) {
    const int32_t rows = GetScriptLineCount();
    // ARow is both input and output: the search includes the given row, and a negative start means
    // row 0. When nothing is found ARow and ACol keep their values, which lets callers chain
    // searches.
    for (int32_t row = std::max(ARow, 0); row < rows; ++row) {
        const QString line = Row(row);
        if (line.isEmpty()) continue;
        qsizetype from = 0;
        if (ASkipIndentation) {
            // Only the start of the search moves past the indentation; the column reported still
            // counts from the beginning of the row.
            while (from < line.size() && line[from] <= u' ')
                ++from;
        }
        const qsizetype at = line.indexOf(AText, from);
        if (at < 0) continue;
        ARow = row;
        ACol = int32_t(at);
        return true;
    }
    return false;
}

bool TJavaScriptEditor::GetLayoutCodeLineBorders(int32_t& AStartRow, int32_t& AEndRow, int32_t& ACol) {
    AStartRow = -1;
    AEndRow = -1;
    ACol = 0;
    int32_t row = 0, col = 0;
    if (FindInCode(SMarker, row, col, true)) {
        AStartRow = row;
        ACol = col;
        // With one marker, at row 10, the borders are 10 and 11; with a second at row 25 they are
        // 10 and 25. The second search also overwrites the local column, so ACol keeps that of the
        // first marker.
        AEndRow = AStartRow + 1;
        int32_t next = AEndRow;
        if (FindInCode(SMarker, next, col, true)) AEndRow = next;
    }
    if (AStartRow == -1 || AEndRow == -1) {
        // Without markers the place is found from the class text, each search going on from the
        // row of the one before. With "extends PageView" at row 3, "constructor(" at row 4 and
        // "super(" at row 5, the borders become 7 and 8. A search that fails leaves the row as it
        // was, and the next one starts from there.
        row = AStartRow;
        FindInCode(QStringLiteral("extends PageView"), row, ACol, true);
        FindInCode(QStringLiteral("constructor("), row, ACol, true);
        FindInCode(QStringLiteral("super("), row, ACol, true);
        AStartRow = row + 2;
        AEndRow = AStartRow + 1;
    }
    return AStartRow >= 0;
}

bool TJavaScriptEditor::GetHandlerCodeStartLine(int32_t& ARow, int32_t& ACol) {
    int32_t start = -1, end = -1, col = 0;
    GetLayoutCodeLineBorders(start, end, col);
    // Looks for the first closing brace at or below the block's end. With the end marker at row 25
    // and "  }" at row 26 the handlers go in at row 27, and column 2 becomes their indentation.
    int32_t row = end;
    if (!FindInCode(QStringLiteral("}"), row, col, true)) return false;
    ARow = row + 1;
    ACol = col;
    return true;
}

void TJavaScriptEditor::CalcLayoutBlockPosition() {
    int32_t start = -1, end = -1;
    // The editor's own search over its buffer: a long script is not copied row by row.
    const QByteArray marker = SMarker.toUtf8();
    const int length = _Editor->length();
    const auto find = [&](int AFrom, int ATo) {
        // A target whose start lies after its end makes Scintilla search backwards; the second use
        // below depends on this. All positions are byte offsets in the UTF-8 buffer, which is why
        // the marker is converted first.
        _Editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, AFrom);
        _Editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, ATo);
        return int(_Editor->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET, marker.size(), marker.constData()));
    };
    // The control has a single target, and each search moves it. It is saved here and put back at
    // the end, so that a find or replace using it is not thrown off.
    const long targetStart = _Editor->SendScintilla(QsciScintillaBase::SCI_GETTARGETSTART);
    const long targetEnd = _Editor->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
    _Editor->SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, 0);
    if (const int first = find(0, length); first >= 0) {
        start = int32_t(_Editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, first));
        // Starting after the first marker's row keeps that row from being found again as the end.
        // If no other row holds the marker, the end stays -1.
        const int afterFirst = int(_Editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, start));
        // Backwards from the end: the last row holding the marker after the first one.
        if (const int last = find(length, afterFirst); last >= 0)
            end = int32_t(_Editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, last));
    }
    _Editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, targetStart);
    _Editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, targetEnd);
    _LayoutBlockPositionStart = start;
    _LayoutBlockPositionEnd = end;
    _LayoutBlockPositionCalculated = true;
    fLayoutBlockChanged = false;
}

int32_t TJavaScriptEditor::LayoutBlockPositionStart() {
    // The search runs only when the text has changed since the last one, or when none has been
    // made yet, so repeated calls cost nothing on an unchanged script.
    if (fLayoutBlockChanged || !_LayoutBlockPositionCalculated) CalcLayoutBlockPosition();
    return _LayoutBlockPositionStart;
}

int32_t TJavaScriptEditor::LayoutBlockPositionEnd() {
    if (fLayoutBlockChanged || !_LayoutBlockPositionCalculated) CalcLayoutBlockPosition();
    return _LayoutBlockPositionEnd;
}

QString TJavaScriptEditor::LayoutBlockText() {
    const int32_t rows = GetScriptLineCount();
    // The marker rows themselves are not part of the result. Without a first marker the text is
    // null; without a second it runs to the end of the script. Rows are joined by CR LF whatever
    // endings the script has.
    const int32_t first = FindRowWith(SMarker);
    if (first < 0) return QString();
    QString text;
    for (int32_t row = first + 1; row < rows; ++row) {
        const QString line = Row(row);
        if (line.contains(SMarker)) break;
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

int32_t TJavaScriptEditor::FindRowWith(const QString& AText) {
    const int32_t rows = GetScriptLineCount();
    for (int32_t row = 0; row < rows; ++row)
        if (Row(row).contains(AText)) return row;
    return -1;
}

void TJavaScriptEditor::ReplaceRow(int32_t ARow, const QString& AText) {
    // Scintilla counts the replacement in bytes, so the length must be that of the UTF-8 form and
    // not of the string. The line end position lies before the line break, so the row keeps its
    // own.
    const QByteArray bytes = AText.toUtf8();
    _Editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART,
                           _Editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, ARow));
    _Editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND,
                           _Editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, ARow));
    _Editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, bytes.size(), bytes.constData());
}

QString TJavaScriptEditor::PropertyValueFind(const QString& viewName, const QString& propName) {
    const QString text = LayoutBlockText();
    // The names are escaped because a script name may contain characters with a meaning in a
    // pattern, such as "$".
    const QRegularExpressionMatch created =
        QRegularExpression(QStringLiteral("this\\.%1\\s*=\\s*new\\s+").arg(Escaped(viewName))).match(text);
    if (!created.hasMatch()) return QString();
    const QRegularExpressionMatch assigned =
        QRegularExpression(QStringLiteral("this\\.%1\\.\\s*%2\\s*=").arg(Escaped(viewName), Escaped(propName)))
            .match(text, created.capturedStart() + 1);
    if (!assigned.hasMatch()) return QString();
    // A semicolon inside braces does not end the value: "function() { return 1; };" is returned
    // whole up to the last semicolon, which is left out.
    return NormalizeIndentation(CopyUntil(text, assigned.capturedEnd(), u';', u'{', u'}', 0).trimmed());
}

QString TJavaScriptEditor::EventHandlerFind(const QString& viewName, const QString& eventName) {
    const QString text = LayoutBlockText();
    const QRegularExpressionMatch bound =
        QRegularExpression(QStringLiteral("this\\.%1\\.\\s*%2\\s*\\(").arg(Escaped(viewName), Escaped(eventName)))
            .match(text);
    if (!bound.hasMatch()) return QString();
    // The match has consumed the opening parenthesis, hence the starting depth of 1. From
    // "this.btn.onClick(() => { run(1); });" the result is "() => { run(1); }".
    return NormalizeIndentation(CopyUntil(text, bound.capturedEnd(), u')', u'(', u')', 1).trimmed());
}

bool TJavaScriptEditor::EventHandlerExists(const QString& eventHandler) {
    return FindRowWith(eventHandler + u'(') >= 0;
}

void TJavaScriptEditor::EventHandlerSet(const QString& eventHandler, const QString& eventHandlerOld,
                                        const QString& eventHandlerTemplate) {
    if (eventHandler.isEmpty()) {
        // Unbound: the old handler stays in the script under a name nothing calls.
        if (eventHandlerOld.isEmpty()) return;
        const int32_t row = FindRowWith(eventHandlerOld + u'(');
        if (row < 0) return;
        // For example, "btnClick(" becomes "REMOVE_btnClick_(", so the body is kept while its
        // former name is free again.
        ReplaceRow(row, Row(row).replace(eventHandlerOld + u'(', QStringLiteral("REMOVE_") + eventHandlerOld + u'_' + u'('));
        return;
    }
    // A changed name renames the existing handler and needs no template. If the old one is not in
    // the script, control falls through and the new handler is inserted as if there had been none
    // before.
    if (!eventHandlerOld.isEmpty() && eventHandlerOld != eventHandler) {
        if (const int32_t row = FindRowWith(eventHandlerOld + u'('); row >= 0) {
            ReplaceRow(row, Row(row).replace(eventHandlerOld, eventHandler));
            return;
        }
    }
    if (eventHandlerTemplate.isEmpty() || EventHandlerExists(eventHandler)) return;
    int32_t row = 0, col = 0;
    if (!GetHandlerCodeStartLine(row, col)) return;
    const QString eol = _Editor->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // The empty first entry puts a blank row between the code above and the new handler. Each
    // template row is indented to the column of the closing brace found before it, and the rows
    // are joined with the script's own line ending.
    QStringList rows = {QString()};
    for (const QString& line : eventHandlerTemplate.split(QStringLiteral("\r\n")))
        rows << QString(col, u' ') + line;
    // The insertion is grouped so that one undo removes it.
    _Editor->beginUndoAction();
    if (row < GetScriptLineCount()) {
        _Editor->insertAt(rows.join(eol) + eol, row, 0);
    } else {
        // After the last row: the script's last line break first when it has none.
        const QString tail = rows.join(eol) + eol;
        // If the script ends in "}" with no line break, the handler would otherwise start on that
        // same row; an empty script needs no extra break.
        _Editor->append(GetScript().endsWith(u'\n') || GetScript().isEmpty() ? tail : eol + tail);
    }
    _Editor->endUndoAction();
}

void TJavaScriptEditor::EventHandlerShow(const QString& eventHandler) {
    // The design is written back and the code page shown before the search, so the row found
    // belongs to the updated script.
    ShowCode(true);
    const int32_t row = FindRowWith(eventHandler + u'(');
    if (row < 0) return;
    const int32_t col = int32_t(Row(row).indexOf(eventHandler + u'('));
    MakeRowVisible(row);
    // The caret at the name's start, the name selected.
    _Editor->setSelection(row, col + int(eventHandler.size()), row, col);
}

void TJavaScriptEditor::EventHandlerRename(const QString& eventHandlerOld, const QString& eventHandlerNew) {
    const int32_t row = FindRowWith(eventHandlerOld + u'(');
    if (row < 0) return;
    // The parenthesis is part of both the old and the new text, so the row's other uses of the
    // name, without a call bracket, stay as they are. Only the first row found is changed.
    ReplaceRow(row, Row(row).replace(eventHandlerOld + u'(', eventHandlerNew + u'('));
}
