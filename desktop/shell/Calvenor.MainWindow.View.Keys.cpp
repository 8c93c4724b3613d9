// Keys reach scripts on two levels. While a start app runs, the host previews every key pressed in
// its main window (an application event filter; dialog windows and other windows are not
// previewed): the start app's "keyDown", then the active app's; Ctrl+Tab and Ctrl+Shift+Tab then
// switch pages. A key that is still there goes to the focused control, whose relay offers it to its
// view and from there to the parent views. A key a handler marks as handled before its firing
// returns is consumed: the key event is filtered, so neither the key nor its text reaches the
// control. Codes are the virtual-key codes scripts know.
#include "desktop/shell/Calvenor.MainWindow.View.Relays.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UIObject.h"

#include <QApplication>
#include <QKeyEvent>


namespace {

// The previewing filter of one host.
class TKeyPreview : public QObject {
public:
    explicit TKeyPreview(TMainViewHost* AHost) : QObject(AHost), fHost(AHost) {
        setObjectName(QStringLiteral("MainViewHostKeyPreview"));
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        // A new key is on its way: a press of it may come in the very event object the last press
        // came in, to a parent of the control the last press ended at.
        if (AEvent->type() == QEvent::ShortcutOverride || AEvent->type() == QEvent::KeyRelease) {
            fEvent = nullptr;
            fReceiver = nullptr;
            return false;
        }
        if (AEvent->type() != QEvent::KeyPress || !AWatched->isWidgetType()) return false;
        auto* receiver = static_cast<QWidget*>(AWatched);
        IMainViewHostOwner* owner = fHost->Owner();
        if (!owner || !owner->StartApplication() || receiver->window() != fHost->window()) return false;
        // A key the receiver ignored goes on to its parents as the same event: previewed once.
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (AEvent == fEvent && key->key() == fKey && key->modifiers() == fModifiers && fReceiver &&
            fReceiver != receiver && receiver->isAncestorOf(fReceiver))
            return false;
        fEvent = AEvent;
        fKey = key->key();
        fModifiers = key->modifiers();
        fReceiver = receiver;
        uint16_t code = QtKeyToVirtualKey(key->key(), key->modifiers());
        if (!code) return false;
        fHost->ProccessAppKeyDown(fHost->window(), code, key->modifiers());
        return code == 0;
    }

private:
    TMainViewHost* fHost;
    const QEvent* fEvent = nullptr;
    int fKey = 0;
    Qt::KeyboardModifiers fModifiers;
    QPointer<QWidget> fReceiver;
};

// The three modifiers scripts see.
constexpr Qt::KeyboardModifiers SModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

TKeyEventArg KeyArg(TUIView* AOrigin, uint16_t AKey, Qt::KeyboardModifiers AShift) {
    return TKeyEventArg::Create(AOrigin, AKey, KeyCodeToJSKeyName(AKey, AShift & Qt::ShiftModifier),
                                AShift & Qt::ShiftModifier, AShift & Qt::AltModifier, AShift & Qt::ControlModifier);
}

} // namespace

void TMainViewHost::UpdateKeyPreview() {
    if (!fKeyPreview) fKeyPreview = new TKeyPreview(this);
}

void TMainViewHost::OnView_KeyDown(QObject* ASender, uint16_t& AKey, Qt::KeyboardModifiers AShift) {
    const TScopeGuard end([this] { fProccessingKeyDown = 0; });
    fProccessingKeyDown = AKey;
    IPageDesignerControl* designer = DesignerOf(dynamic_cast<TObject*>(ASender));
    TUIView* view = designer ? designer->View() : nullptr;
    if (!view || !view->Implementation()) return;
    if (view->IsDesignMode()) return;
    TViewRelays::Guarded(*this, [&] {
        bool handled = false;
        TViewRelays::AtOnce(*this, true, {}, [&](const TErrorCallback& AFailure) {
            handled = view->KeyDown(KeyArg(view, AKey, AShift), [](bool) {}, AFailure);
        });
        if (handled) AKey = 0;
    });
}

void TMainViewHost::ProccessAppKeyDown(QObject*, uint16_t& AKey, Qt::KeyboardModifiers AShift) {
    const TScopeGuard end([this] { fProccessingKeyDown = 0; });
    fProccessingKeyDown = AKey;
    TViewRelays::Guarded(*this, [&] {
        IApplication* started = fOwner ? fOwner->StartApplication() : nullptr;
        const TRef<TApplication> start(started ? dynamic_cast<TApplication*>(started->_obj()) : nullptr);
        bool handled = false;
        TViewRelays::AtOnce(*this, true, {}, [&](const TErrorCallback& AFailure) {
            handled = start && start->KeyDown(KeyArg(nullptr, AKey, AShift), [](bool) {}, AFailure);
        });
        // The start app is asked once, also when its page is the active one.
        const TRef<TApplication> active(ActiveApplication());
        if (!handled && active && active != start)
            TViewRelays::AtOnce(*this, true, {}, [&](const TErrorCallback& AFailure) {
                handled = active->KeyDown(KeyArg(nullptr, AKey, AShift), [](bool) {}, AFailure);
            });
        if (handled) AKey = 0;
    });
    if (AKey != 9 || !fPageControl || fPageControl->PageCount() < 2) return;
    const Qt::KeyboardModifiers shift = AShift & SModifiers;
    if (shift == Qt::ControlModifier) {
        fPageControl->SelectNextPage(true, true);
        AKey = 0;
    } else if (shift == (Qt::ControlModifier | Qt::ShiftModifier)) {
        fPageControl->SelectNextPage(false, true);
        AKey = 0;
    }
}
