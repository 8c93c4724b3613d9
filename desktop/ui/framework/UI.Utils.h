// Helpers of the desktop's controls: window placement kept in the settings, colours to names and
// back, a watermark text for empty edits, find-next and find-previous in the code editor, the key
// names scripts receive, window transparency, centred placeholder text, the handler object views
// give the view host with a script event, the wait cursor, and the nearest parent of a class. GUI
// thread only.
#pragma once

#include "desktop/ui/framework/UI.Style.h"

#include "Common/Common.Classes.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QPainter;
class QsciScintilla;
class TSettings;

enum TPreferedMonitor : uint8_t { pmCustom, pmMainForm, pmActiveForm, pmOwnerForm };
enum TPreferedMonitorDefaultPosition : uint8_t {
    pdpCustom,
    pdpMainFormCenter,
    pdpActiveFormCenter,
    pdpOwnerFormCenter,
    pdpScreenCenter
};

// The program's main window, which placement centres on and takes its monitor from; none until
// the shell sets it.
QWidget* MainForm();
void SetMainForm(QWidget* AForm);

// Monitors are the application's screens, in their order.
void LoadWindowPosition(QWidget* AForm, TSettings* ASettings, TPreferedMonitor APreferedMonitor,
                        const std::optional<QRect>& ADefault,
                        TPreferedMonitorDefaultPosition ADefaultPosition, bool ARestoreSize);
void SaveWindowPosition(QWidget* AForm, TSettings* ASettings);

// The first name of ColorDict with exactly that colour, else "$" and six lower-case hexadecimal
// digits of red, green and blue.
QString ColorToString(TColor AColor);
// A colour name (any case), or a number read as 0xRRGGBB ("$" or "#" hexadecimal, or decimal);
// the default for an empty text and for one that is neither.
TColor StringToColor(const QString& AText, TColor ADefault);

// Draws a grey text over an edit (QLineEdit, QPlainTextEdit, QTextEdit) while it is empty (and,
// when asked, focused). Unhooks when destroyed.
class TWatterMarkPainter : public QObject {
    Q_OBJECT
public:
    TWatterMarkPainter(QWidget* AControl, const QString& AWatermark, TColor ABackgroundColor,
                       bool AOnlyWhenFocused);
    ~TWatterMarkPainter() override;

    QColor Color() const { return _Color; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QString ControlText() const;
    QWidget* PaintTarget() const;
    QRect FormattingRect() const;

    QPointer<QWidget> _Control;
    QString _Watermark;
    QColor _Color;
    QColor _BackgroundColor;
    bool _OnlyWhenFocused;
};

// Searches the code editor from the caret (just after it when a hit is selected), line by line;
// a hit takes the caret and is selected. When nothing is found and the search did not start at
// the beginning, asks "Search from the beginning?" and on "&Yes" searches the whole text once more.
bool FindNext(QsciScintilla& AEditor, const QString& AText, bool AMatchCase);
// The same backwards: the last hit that begins before the caret; at the start it asks "Search from
// the end?" and on "&Yes" searches once more from the end.
bool FindPrev(QsciScintilla& AEditor, const QString& AText, bool AMatchCase);

// The key name that script keyboard events carry for a virtual-key code; empty for other codes.
QString KeyCodeToJSKeyName(uint16_t AKey, bool AShift);
// The virtual-key code scripts know for a Qt key (US layout: a shifted sign gives the code of its
// key); 0 for keys without one.
uint16_t QtKeyToVirtualKey(int32_t AKey);
// The same for a key of a key event: with the keypad modifier the digits, signs and decimal point
// of the keypad have codes of their own (96 to 111).
uint16_t QtKeyToVirtualKey(int32_t AKey, Qt::KeyboardModifiers AModifiers);

// The window's opacity: 255 opaque, anything less that constant alpha.
void SetTransparency(QWidget* AControl, uint8_t AAlpha);

// The text once, centred in the rectangle, on a clear background.
void DrawCenteredText(QPainter& APainter, const QRect& ARect, const QString& AText);

template <class T> class IAsyncHandler : public virtual IUnknown {
public:
    virtual void Initialize() = 0;
    virtual void Process(const T& AValue) = 0;
};

// The view host calls Initialize before it fires the script event and Process with its outcome;
// the finalize procedure runs when the last reference goes, and only after Initialize.
template <class T> class TAsyncHandler : public TInterfacedObject, public virtual IAsyncHandler<T> {
public:
    using THandle = std::function<void(const T&)>;
    using TProc = std::function<void()>;

    static TRef<IAsyncHandler<T>> New(THandle AHandle, TProc AInitialize = {}, TProc AFinalize = {}) {
        return TRef<IAsyncHandler<T>>(
            new TAsyncHandler(std::move(AHandle), std::move(AInitialize), std::move(AFinalize)));
    }
    ~TAsyncHandler() override {
        if (_initialized && _finalize) _finalize();
    }

    void Initialize() override {
        _initialized = true;
        if (_initialize) _initialize();
    }
    void Process(const T& AValue) override {
        if (_handle) _handle(AValue);
    }

private:
    TAsyncHandler(THandle AHandle, TProc AInitialize, TProc AFinalize)
        : _handle(std::move(AHandle)), _initialize(std::move(AInitialize)), _finalize(std::move(AFinalize)) {}

    THandle _handle;
    TProc _initialize;
    bool _initialized = false;
    TProc _finalize;
};

// The wait cursor over the whole program while a long step runs on the GUI thread, put back when
// the scope ends however it ends, or earlier by Restore (before a question is asked); nested ones
// stack. Shown only when AShow, for a step that is long only sometimes.
class [[nodiscard]] TWaitCursor {
public:
    explicit TWaitCursor(bool AShow = true);
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
    void Restore();

private:
    bool fShown;
};

// The nearest parent (its parent, and so on) of class T; none when there is none.
template <class T> T* FindParent(const QWidget* AControl) {
    for (QWidget* parent = AControl ? AControl->parentWidget() : nullptr; parent;
         parent = parent->parentWidget())
        if (T* found = dynamic_cast<T*>(parent)) return found;
    return nullptr;
}
