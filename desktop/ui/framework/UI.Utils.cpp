// Helpers of the desktop's controls.
#include "desktop/ui/framework/UI.Utils.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QTextEdit>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Gives the desktop's controls their shared helpers: window positions kept in settings, text
// search in a QScintilla editor, colour and key conversions, watermarks over empty edits, centred
// text and a wait cursor. SaveWindowPosition and LoadWindowPosition are a pair and must agree on
// setting names and on coordinates relative to a monitor. The key functions share one numbering,
// so a code from QtKeyToVirtualKey can be given to KeyCodeToJSKeyName. The main form is held in
// one static QPointer, which turns null when the form is destroyed; positioning uses it as a
// centre and as a fallback for the monitor.
QPointer<QWidget>& MainFormPointer() {
    static QPointer<QWidget> form;
    return form;
}

// The top-level window that holds the parent, not the parent itself; null for a form without a
// parent.
QWidget* OwnerForm(const QWidget* AForm) {
    QWidget* parent = AForm->parentWidget();
    return parent ? parent->window() : nullptr;
}

// Gives -1 for a null screen or one no longer listed. ScreenAt answers such an index with null,
// which sends LoadWindowPosition to its fallbacks.
int ScreenIndex(const QScreen* AScreen) {
    return int(QGuiApplication::screens().indexOf(const_cast<QScreen*>(AScreen)));
}

QScreen* ScreenAt(int AIndex) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    return AIndex >= 0 && AIndex < screens.size() ? screens[AIndex] : nullptr;
}

QScreen* FormScreen(const QWidget* AForm) {
    return AForm ? AForm->screen() : nullptr;
}

// The editor's line text includes its line end, so "ab\r\n" becomes "ab" here; otherwise the end
// of a line would count as searchable columns.
QString StripLineEnd(QString ALine) {
    while (ALine.endsWith(u'\n') || ALine.endsWith(u'\r'))
        ALine.chop(1);
    return ALine;
}

// Consent is a result of 0, which stands for Yes, the first button in the list, so the order of
// the buttons matters.
bool AskToWrap(UIResources::TUIText AQuestion) {
    using UIResources::TUIText;
    const QStringList buttons = {UIResources::Text(TUIText::Yes), UIResources::Text(TUIText::No)};
    return ShowMessage(UIResources::Text(AQuestion), buttons, IDI_QUESTION, 0, QString()) == 0;
}

// Line and character index of the caret.
std::pair<int, int> Caret(const QsciScintilla& AEditor) {
    int line = 0;
    int index = 0;
    AEditor.getCursorPosition(&line, &index);
    return {line, index};
}

// The caret sits at the start of a selected hit, so its first character is not searched again.
int SearchStartColumn(const QsciScintilla& AEditor, int ACaretIndex) {
    // With "aa" selected at index 0 of "aaaa", the next search starts at 1 and finds the
    // overlapping hit there. Without a selection, a hit right at the caret still counts.
    return AEditor.hasSelectedText() ? ACaretIndex + 1 : ACaretIndex;
}

void SelectHit(QsciScintilla& AEditor, int ALine, int AIndex, int ALength) {
    // Anchor after the hit, caret at its start.
    AEditor.setSelection(ALine, AIndex + ALength, ALine, AIndex);
}

// AColumn applies to the first line alone; later lines are searched from 0. The text is matched
// within one line at a time, so a search text containing a line break finds nothing. The editor is
// left untouched when there is no hit.
bool SearchForward(QsciScintilla& AEditor, const QString& AText, Qt::CaseSensitivity ACase, int ALine,
                   int AColumn) {
    for (int line = ALine; line < AEditor.lines(); ++line) {
        const int hit =
            int(StripLineEnd(AEditor.text(line)).indexOf(AText, line == ALine ? AColumn : 0, ACase));
        if (hit < 0) continue;
        SelectHit(AEditor, line, hit, int(AText.size()));
        return true;
    }
    return false;
}

// The last hit that begins before the column on the first line searched, then on each earlier line.
bool SearchBackward(QsciScintilla& AEditor, const QString& AText, Qt::CaseSensitivity ACase, int ALine,
                    int AColumn) {
    for (int line = ALine; line >= 0; --line) {
        const QString text = StripLineEnd(AEditor.text(line));
        // lastIndexOf accepts a hit that begins at or before from, hence the minus one: in "abab"
        // with the caret at 2, from is 1 and the hit at 0 is found, not the one at the caret.
        const int from = line == ALine ? std::min(AColumn - 1, int(text.size())) : int(text.size());
        // Column 0 leaves nothing to search on this line. The -1 must not reach lastIndexOf, which
        // would take it as the last character.
        if (from < 0) continue;
        const int hit = int(text.lastIndexOf(AText, from, ACase));
        if (hit < 0) continue;
        SelectHit(AEditor, line, hit, int(AText.size()));
        return true;
    }
    return false;
}

} // namespace

QWidget* MainForm() {
    return MainFormPointer();
}

void SetMainForm(QWidget* AForm) {
    MainFormPointer() = AForm;
}

// Left and top are kept relative to a monitor throughout. They start from ADefault or the form's
// own place, may be replaced by a centred position, are then overridden by saved values, and get
// the chosen monitor's origin added at the end. A centred position thus only matters while nothing
// is saved.
void LoadWindowPosition(QWidget* AForm, TSettings* ASettings, TPreferedMonitor APreferedMonitor,
                        const std::optional<QRect>& ADefault,
                        TPreferedMonitorDefaultPosition ADefaultPosition, bool ARestoreSize) {
    const bool maximized = AForm->isMaximized();
    QRect bounds = ADefault ? *ADefault
                            : QRect(maximized ? 0 : AForm->x(), maximized ? 0 : AForm->y(), AForm->width(),
                                    AForm->height());
    int left = bounds.x();
    int top = bounds.y();

    // Centres the form over another window and takes off that window's monitor origin: a window at
    // x 2020, 1000 wide, on a monitor starting at 1920, puts a form 400 wide at 2020 + 300 - 1920
    // = 400. With no such window the position stays as it was.
    const auto centreOn = [&](const QWidget* ACentre) {
        if (!ACentre) return;
        const QRect monitor = ACentre->screen()->geometry();
        left = ACentre->x() + (ACentre->width() - AForm->width()) / 2 - monitor.x();
        top = ACentre->y() + (ACentre->height() - AForm->height()) / 2 - monitor.y();
    };
    switch (ADefaultPosition) {
    case pdpMainFormCenter:
        centreOn(MainForm());
        break;
    case pdpActiveFormCenter:
        centreOn(QApplication::activeWindow());
        break;
    case pdpOwnerFormCenter:
        centreOn(OwnerForm(AForm));
        break;
    case pdpScreenCenter: {
        // No origin is involved, because the result is already relative to a monitor.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        left = (screen.width() - AForm->width()) / 2;
        top = (screen.height() - AForm->height()) / 2;
        break;
    }
    case pdpCustom:
        break;
    }

    left = V2Int(ASettings->ValueDefault(QStringLiteral("Left"), left), left);
    top = V2Int(ASettings->ValueDefault(QStringLiteral("Top"), top), top);
    const int height =
        V2Int(ASettings->ValueDefault(QStringLiteral("Height"), bounds.height()), bounds.height());
    const int width = V2Int(ASettings->ValueDefault(QStringLiteral("Width"), bounds.width()), bounds.width());

    // A position saved on a wider desktop comes back inside this one.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // With a desktop 1920 wide, a left of 4000 goes to 2080 and then to 160. The test for a
    // positive width keeps the loop from running forever on an empty rectangle.
    while (desktop.width() > 0 && left >= desktop.width())
        left -= desktop.width();
    while (desktop.height() > 0 && top >= desktop.height())
        top -= desktop.height();

    const int monitorNum =
        V2Int(ASettings->ValueDefault(QStringLiteral("MonitorNum"), TVariant::FromShortInt(0)), 0);
    QScreen* monitor = nullptr;
    // A choice may leave monitor null, for instance an unknown index or no active window; the
    // tests after the switch then try the owner form, the main form and the primary screen in
    // turn.
    switch (APreferedMonitor) {
    case pmCustom:
        monitor = ScreenAt(monitorNum);
        break;
    case pmMainForm:
        monitor = MainForm()
                      ? FormScreen(MainForm())
                      : ScreenAt(V2Int(SettingsUI()->ValueDefault(QStringLiteral("MonitorNum"), 0), 0));
        break;
    case pmActiveForm:
        monitor = FormScreen(QApplication::activeWindow());
        break;
    case pmOwnerForm:
        monitor = FormScreen(OwnerForm(AForm));
        break;
    }
    if (!monitor) monitor = FormScreen(OwnerForm(AForm));
    if (!monitor) monitor = FormScreen(MainForm());
    if (!monitor) monitor = QGuiApplication::primaryScreen();

    const QRect origin = monitor->geometry();
    // The bounds are set before the window state, so a maximised form has a normal size and place
    // on this monitor to return to.
    AForm->setGeometry(left + origin.x(), top + origin.y(), ARestoreSize ? width : AForm->width(),
                       ARestoreSize ? height : AForm->height());
    // SaveWindowPosition writes 2 for maximised and 0 otherwise; any value but 2 opens the form in
    // its normal state.
    const int state =
        V2Int(ASettings->ValueDefault(QStringLiteral("WindowState"), TVariant::FromShortInt(0)), 0);
    AForm->setWindowState(state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

void SaveWindowPosition(QWidget* AForm, TSettings* ASettings) {
    const QScreen* screen = AForm->screen();
    const QRect monitor = screen ? screen->geometry() : QRect();
    // Stores the offset from the monitor's corner, so x 2020 on a monitor starting at 1920 is
    // saved as 100. Without a screen the origin is 0 and the coordinates go in unchanged.
    const auto writeBounds = [&](const QRect& ABounds) {
        ASettings->SetValue(QStringLiteral("Top"), int32_t(ABounds.y() - monitor.y()));
        ASettings->SetValue(QStringLiteral("Left"), int32_t(ABounds.x() - monitor.x()));
        ASettings->SetValue(QStringLiteral("Height"), int32_t(ABounds.height()));
        ASettings->SetValue(QStringLiteral("Width"), int32_t(ABounds.width()));
    };
    if (AForm->windowHandle()) {
        ASettings->SetValue(QStringLiteral("MonitorNum"), int32_t(ScreenIndex(screen)));
        // The normal bounds, also while maximised or minimised.
        writeBounds(AForm->normalGeometry());
        ASettings->SetValue(QStringLiteral("WindowState"),
                            TVariant::FromShortInt(AForm->isMaximized() ? 2 : 0));
        return;
    }
    // Without a native window, a minimised or full-screen form saves nothing, and a maximised one
    // saves its state and monitor but no bounds, so earlier saved bounds remain for the next load.
    if (AForm->isMinimized() || AForm->isFullScreen()) return;
    const bool maximized = AForm->isMaximized();
    ASettings->SetValue(QStringLiteral("WindowState"), TVariant::FromShortInt(maximized ? 2 : 0));
    ASettings->SetValue(QStringLiteral("MonitorNum"), int32_t(ScreenIndex(screen)));
    if (!maximized) writeBounds(AForm->geometry());
}

// A colour with a name is written by that name. Otherwise red and blue change places, since TColor
// holds red in its low byte: 0x0000FF becomes "$ff0000". The highest byte is not written.
QString ColorToString(TColor AColor) {
    for (auto it = TStyleColors::ColorDict.constBegin(); it != TStyleColors::ColorDict.constEnd(); ++it)
        if (it.value() == AColor) return it.key();
    const uint32_t rgb = ((AColor & 0xFF) << 16) | (AColor & 0xFF00) | ((AColor >> 16) & 0xFF);
    return u'$' + QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

// Names are tried first, whatever their case. After that "$", "#" and "0x" mark hexadecimal and
// anything else is read as decimal; text that does not parse or exceeds 32 bits gives ADefault.
TColor StringToColor(const QString& AText, TColor ADefault) {
    if (AText.isEmpty()) return ADefault;
    const auto named = TStyleColors::ColorDictLowerCase.constFind(AText.toLower());
    if (named != TStyleColors::ColorDictLowerCase.constEnd()) return named.value();
    QString text = AText;
    if (text.startsWith(u'#')) text.replace(u'#', u'$');
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text.remove(0, 1);
    }
    bool ok = false;
    qlonglong number = 0;
    if (text.startsWith(u'$'))
        number = text.mid(1).toLongLong(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = text.mid(2).toLongLong(&ok, 16);
    else
        number = text.toLongLong(&ok, 10);
    if (!ok || number > 0xFFFFFFFFLL) return ADefault;
    // The sign was cut off before the prefix was examined, so it is applied here. "-1" becomes
    // 0xFFFFFF once the mask keeps the low 24 bits, and "$80FF0000" becomes 0xFF0000.
    if (negative) number = -number;
    return RGBToColor(uint32_t(number) & 0xFFFFFF);
}

TWatterMarkPainter::TWatterMarkPainter(QWidget* AControl, const QString& AWatermark, TColor ABackgroundColor,
                                       bool AOnlyWhenFocused)
    : _Control(AControl), _Watermark(AWatermark),
      _Color(TStyleColors::ToQColor(TStyleUtils::IsThemeLight ? TColor(0x00D3D3D3) : TStyleColors::GrayText)),
      _BackgroundColor(TStyleColors::ToQColor(ABackgroundColor)), _OnlyWhenFocused(AOnlyWhenFocused) {
    if (!_Control || _Watermark.isEmpty()) return;
    // A scroll area is painted through its viewport, so the filter goes on PaintTarget and not on
    // the control. The destructor must remove it from the same widget.
    PaintTarget()->installEventFilter(this);
    // An edit that becomes empty again repaints to show the text.
    if (auto* line = qobject_cast<QLineEdit*>(AControl))
        connect(line, &QLineEdit::textChanged, this, [this] { PaintTarget()->update(); });
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(AControl))
        connect(plain, &QPlainTextEdit::textChanged, this, [this] { PaintTarget()->update(); });
    else if (auto* rich = qobject_cast<QTextEdit*>(AControl))
        connect(rich, &QTextEdit::textChanged, this, [this] { PaintTarget()->update(); });
}

TWatterMarkPainter::~TWatterMarkPainter() {
    if (_Control) PaintTarget()->removeEventFilter(this);
}

QString TWatterMarkPainter::ControlText() const {
    if (auto* line = qobject_cast<QLineEdit*>(_Control)) return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(_Control)) return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(_Control)) return rich->toPlainText();
    // Other controls are asked for their "text" property; one without it counts as empty, so its
    // watermark shows.
    return _Control->property("text").toString();
}

QWidget* TWatterMarkPainter::PaintTarget() const {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(_Control)) return area->viewport();
    return _Control;
}

QRect TWatterMarkPainter::FormattingRect() const {
    if (auto* line = qobject_cast<QLineEdit*>(_Control)) {
        // Asks the style for the contents rectangle as a line edit would, so the watermark starts
        // where typed text does. A frameless edit passes a line width of 0.
        QStyleOptionFrame option;
        option.initFrom(line);
        option.rect = line->rect();
        option.lineWidth =
            line->hasFrame() ? line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line) : 0;
        const QRect contents = line->style()->subElementRect(QStyle::SE_LineEditContents, &option, line);
        const QMargins margins = line->textMargins();
        // The line edit keeps two pixels between its contents rectangle and the text.
        return contents.marginsRemoved(margins).adjusted(2, 0, -2, 0);
    }
    return PaintTarget()->rect().adjusted(4, 4, -4, -4);
}

bool TWatterMarkPainter::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() != QEvent::Paint || !_Control || AWatched != PaintTarget()) return false;
    if (!ControlText().isEmpty() || (_OnlyWhenFocused && !_Control->hasFocus())) return false;
    // The control paints itself first; the watermark goes over it.
    static_cast<QObject*>(AWatched)->event(AEvent);
    // Opened after the control's own painting has returned, because a widget can have only one
    // active painter at a time.
    QPainter painter(PaintTarget());
    painter.setFont(_Control->font());
    painter.setPen(_Color);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QRect rect = FormattingRect();
    // The target differs from the control just for scroll areas, whose text starts at the top; in
    // other controls the watermark is centred vertically.
    const bool multiLine = PaintTarget() != _Control;
    painter.drawText(rect, Qt::TextSingleLine | (multiLine ? Qt::AlignTop : Qt::AlignVCenter) | Qt::AlignLeft,
                     _Watermark);
    // Ends the event here; passing it on would paint the control again, over the watermark.
    return true;
}

bool FindNext(QsciScintilla& AEditor, const QString& AText, bool AMatchCase) {
    if (AText.isEmpty()) return false;
    const Qt::CaseSensitivity sensitivity = AMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const auto [line, index] = Caret(AEditor);
    const int column = SearchStartColumn(AEditor, index);
    if (SearchForward(AEditor, AText, sensitivity, line, column)) return true;
    // The search already covered the whole text, so there is nothing to wrap to. A refusal in the
    // question below leaves the caret where it was.
    if (line == 0 && column == 0) return false;
    if (!AskToWrap(UIResources::TUIText::SearchFromTheBeginning)) return false;
    AEditor.setCursorPosition(0, 0);
    return SearchForward(AEditor, AText, sensitivity, 0, 0);
}

bool FindPrev(QsciScintilla& AEditor, const QString& AText, bool AMatchCase) {
    if (AText.isEmpty()) return false;
    const Qt::CaseSensitivity sensitivity = AMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const auto [line, index] = Caret(AEditor);
    if (SearchBackward(AEditor, AText, sensitivity, line, index)) return true;
    const int lastLine = std::max(AEditor.lines() - 1, 0);
    const int lastLength = int(StripLineEnd(AEditor.text(lastLine)).size());
    // A caret at or past the end has had everything before it searched, so no wrap is offered.
    if (line >= lastLine && index >= lastLength) return false;
    if (!AskToWrap(UIResources::TUIText::SearchFromTheEnd)) return false;
    AEditor.setCursorPosition(lastLine, lastLength);
    // From the very end, so that a hit ending the text is found too.
    return SearchBackward(AEditor, AText, sensitivity, lastLine, lastLength + 1);
}

// Letters and digits have the same number in both systems. Function keys are shifted to start at
// 112, so F5 becomes 112 + 4 = 116 and F24 becomes 135. A key found in neither range nor table
// gives 0.
uint16_t QtKeyToVirtualKey(int32_t AKey) {
    if ((AKey >= Qt::Key_A && AKey <= Qt::Key_Z) || (AKey >= Qt::Key_0 && AKey <= Qt::Key_9)) return uint16_t(AKey);
    if (AKey >= Qt::Key_F1 && AKey <= Qt::Key_F24) return uint16_t(112 + (AKey - Qt::Key_F1));
    // Shifted characters map to the key that carries them on a US layout: "!" gives 49, the key of
    // "1", and ":" gives 186, as ";" does.
    static constexpr std::pair<int32_t, uint16_t> keys[] = {
        {Qt::Key_Backspace, 8},     {Qt::Key_Tab, 9},          {Qt::Key_Backtab, 9},      {Qt::Key_Return, 13},
        {Qt::Key_Enter, 13},        {Qt::Key_Shift, 16},       {Qt::Key_Control, 17},     {Qt::Key_Alt, 18},
        {Qt::Key_Pause, 19},        {Qt::Key_CapsLock, 20},    {Qt::Key_Escape, 27},      {Qt::Key_Space, 32},
        {Qt::Key_PageUp, 33},       {Qt::Key_PageDown, 34},    {Qt::Key_End, 35},         {Qt::Key_Home, 36},
        {Qt::Key_Left, 37},         {Qt::Key_Up, 38},          {Qt::Key_Right, 39},       {Qt::Key_Down, 40},
        {Qt::Key_Print, 44},        {Qt::Key_Insert, 45},      {Qt::Key_Delete, 46},      {Qt::Key_Meta, 91},
        {Qt::Key_Menu, 93},         {Qt::Key_NumLock, 144},    {Qt::Key_ScrollLock, 145}, {Qt::Key_Semicolon, 186},
        {Qt::Key_Colon, 186},       {Qt::Key_Equal, 187},      {Qt::Key_Plus, 187},       {Qt::Key_Comma, 188},
        {Qt::Key_Less, 188},        {Qt::Key_Minus, 189},      {Qt::Key_Underscore, 189}, {Qt::Key_Period, 190},
        {Qt::Key_Greater, 190},     {Qt::Key_Slash, 191},      {Qt::Key_Question, 191},   {Qt::Key_QuoteLeft, 192},
        {Qt::Key_AsciiTilde, 192},  {Qt::Key_BracketLeft, 219}, {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220},
        {Qt::Key_Bar, 220},         {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222},
        {Qt::Key_QuoteDbl, 222},    {Qt::Key_Exclam, 49},      {Qt::Key_At, 50},          {Qt::Key_NumberSign, 51},
        {Qt::Key_Dollar, 52},       {Qt::Key_Percent, 53},     {Qt::Key_AsciiCircum, 54}, {Qt::Key_Ampersand, 55},
        {Qt::Key_Asterisk, 56},     {Qt::Key_ParenLeft, 57},   {Qt::Key_ParenRight, 48}};
    for (const auto& [key, code] : keys)
        if (key == AKey) return code;
    return 0;
}

uint16_t QtKeyToVirtualKey(int32_t AKey, Qt::KeyboardModifiers AModifiers) {
    // Keypad keys have codes of their own, so 5 gives 96 + 5 = 101 instead of 53. Period and comma
    // share 110. A keypad key not listed, such as Enter, falls through to the general table.
    if (AModifiers & Qt::KeypadModifier) {
        if (AKey >= Qt::Key_0 && AKey <= Qt::Key_9) return uint16_t(96 + (AKey - Qt::Key_0));
        static constexpr std::pair<int32_t, uint16_t> keypad[] = {
            {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107}, {Qt::Key_Minus, 109},
            {Qt::Key_Period, 110},   {Qt::Key_Comma, 110}, {Qt::Key_Slash, 111}};
        for (const auto& [key, code] : keypad)
            if (key == AKey) return code;
    }
    return QtKeyToVirtualKey(AKey);
}

// Names follow the key values of browser keyboard events. AShift affects only digits, letters and
// punctuation; Caps Lock plays no part, so 65 gives "a" without Shift and "A" with it.
QString KeyCodeToJSKeyName(uint16_t AKey, bool AShift) {
    // Indexed by digit, so it must start with the character above 0: code 49 with Shift picks
    // entry 1, "!".
    static const std::array<const char*, 10> shiftedDigits = {")", "!", "@", "#", "$",
                                                              "%", "^", "&", "*", "("};
    struct TPunctuation {
        uint16_t Key;
        const char* Plain;
        const char* Shifted;
    };
    static constexpr TPunctuation punctuation[] = {
        {186, ";", ":"}, {187, "=", "+"}, {188, ",", "<"},  {189, "-", "_"}, {190, ".", ">"}, {191, "/", "?"},
        {192, "`", "~"}, {219, "[", "{"}, {220, "\\", "|"}, {221, "]", "}"}, {222, "'", "\""}};
    switch (AKey) {
    case 8:
        return QStringLiteral("Backspace");
    case 9:
        return QStringLiteral("Tab");
    case 13:
        return QStringLiteral("Enter");
    case 16:
        return QStringLiteral("Shift");
    case 17:
        return QStringLiteral("Control");
    case 18:
        return QStringLiteral("Alt");
    case 20:
        return QStringLiteral("CapsLock");
    case 27:
        return QStringLiteral("Escape");
    case 32:
        return QStringLiteral(" ");
    case 33:
        return QStringLiteral("PageUp");
    case 34:
        return QStringLiteral("PageDown");
    case 35:
        return QStringLiteral("End");
    case 36:
        return QStringLiteral("Home");
    case 37:
        return QStringLiteral("ArrowLeft");
    case 38:
        return QStringLiteral("ArrowUp");
    case 39:
        return QStringLiteral("ArrowRight");
    case 40:
        return QStringLiteral("ArrowDown");
    case 45:
        return QStringLiteral("Insert");
    case 46:
        return QStringLiteral("Delete");
    case 106:
        return QStringLiteral("*");
    case 107:
        return QStringLiteral("+");
    case 109:
        return QStringLiteral("-");
    case 110:
        return QStringLiteral(".");
    case 111:
        return QStringLiteral("/");
    default:
        break;
    }
    if (AKey >= 48 && AKey <= 57)
        return AShift ? QString::fromLatin1(shiftedDigits[AKey - 48]) : QString(QChar(char16_t(AKey)));
    if (AKey >= 65 && AKey <= 90) {
        const QChar letter{char16_t(AKey)};
        return AShift ? QString(letter) : QString(letter.toLower());
    }
    if (AKey >= 96 && AKey <= 105) return QString(QChar(char16_t(u'0' + (AKey - 96))));
    // Code 116 gives 116 - 111 = 5, hence "F5".
    if (AKey >= 112 && AKey <= 123) return u'F' + QString::number(AKey - 111);
    for (const TPunctuation& entry : punctuation)
        if (entry.Key == AKey) return QString::fromLatin1(AShift ? entry.Shifted : entry.Plain);
    // A code with no name here, such as 19 or 144, gives an empty string, as does 0, the answer of
    // QtKeyToVirtualKey for an unknown key.
    return QString();
}

void SetTransparency(QWidget* AControl, uint8_t AAlpha) {
    // Acts on the whole top-level window that holds the control. 0 is invisible, 128 about half
    // opaque and 255 exactly 1.0.
    AControl->window()->setWindowOpacity(AAlpha == 255 ? 1.0 : AAlpha / 255.0);
}

void DrawCenteredText(QPainter& APainter, const QRect& ARect, const QString& AText) {
    const QFontMetrics metrics = APainter.fontMetrics();
    // Text 60 wide in a rectangle 100 wide starts 20 from the left; text wider than the rectangle
    // sticks out on both sides.
    const int x = ARect.left() + (ARect.width() - metrics.horizontalAdvance(AText)) / 2;
    const int y = ARect.top() + (ARect.height() - metrics.height()) / 2;
    APainter.save();
    APainter.setBackgroundMode(Qt::TransparentMode);
    // drawText takes the baseline here, not the top of the text, so the ascent is added to y.
    APainter.drawText(x, y + metrics.ascent(), AText);
    APainter.restore();
}

TWaitCursor::TWaitCursor(bool AShow) : fShown(AShow) {
    // Qt keeps override cursors on a stack, so this push needs exactly one pop, and nested wait
    // cursors each undo their own.
    if (fShown) QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
    Restore();
}

void TWaitCursor::Restore() {
    // Clears the flag while reading it, so an early Restore followed by the destructor pops once,
    // and an object made with AShow false pops nothing.
    if (!std::exchange(fShown, false)) return;
    QApplication::restoreOverrideCursor();
}
