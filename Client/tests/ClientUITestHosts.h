// What the application model's tests share: recording fakes of the view host and the main window
// (fixed widths, characters 7 by 15 pixels), and a script binding over script objects and functions
// made in the test, so that commands and views meet script values without an engine.
#pragma once

#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.Classes.h"
#include "Common/Common.Exception.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace ClientUITests {

// ----- script values without an engine -----

// A script function of the tests: its body gets this (the call's first argument) and the rest.
class TFakeFunction : public Tv8Object {
public:
    using TBody = std::function<TVariant(Tv8Object* AThis, const TVariantArray& AArguments)>;
    explicit TFakeFunction(TBody ABody) : Body(std::move(ABody)) {}
    TBody Body;
    // Raised by Call before the body runs, so a body that throws is counted too.
    int32_t Calls = 0;
};

// The binding of the tests: each object's twin is a map of members (a function member holds a
// TFakeFunction); a function's "call" runs its body; strong and weak requests are counted per object.
class TFakeScriptBinding final : public IScriptBinding {
public:
    // Construction makes this object the current binding. Destruction sets none instead of
    // restoring an earlier one, so a test should have one of these alive at a time, created before
    // any code that meets script values.
    TFakeScriptBinding() { SetScriptBinding(this); }
    ~TFakeScriptBinding() override { SetScriptBinding(nullptr); }
    // The registered binding is this very address, and the destructor of a copy would unregister
    // it while the original was still in use.
    TFakeScriptBinding(const TFakeScriptBinding&) = delete;
    TFakeScriptBinding& operator=(const TFakeScriptBinding&) = delete;

    // The keys are bare addresses and hold no reference. Objects made by Object stay in fKept, so
    // their addresses cannot be reused by another object while the binding lives.
    std::map<const Tv8Object*, std::map<QString, TVariant>> Twins;
    // MakeStrong adds one and MakeWeak takes one away, so an object that was only made weak stands
    // below zero.
    std::map<const Tv8Object*, int32_t> Strong;
    QStringList Evaluated; // "<name>|<text>"
    // Gives the value Eval returns; while it is empty, Eval returns Null.
    std::function<TVariant(const QString& AName, const QString& AText)> OnEval;

    // A plain script object with those members, kept alive by the binding.
    TVariant Object(const std::map<QString, TVariant>& AMembers = {}) {
        TRef<Tv8Object> object(new Tv8Object());
        fKept.push_back(object);
        Twins[object.get()] = AMembers;
        return object->AsVariant();
    }
    // AOut receives a bare pointer for reading Calls or changing Body later; it stays valid as
    // long as the binding, which keeps the function. No twin is made, since functions are
    // recognised by their dynamic type.
    TVariant Function(TFakeFunction::TBody ABody, TFakeFunction** AOut = nullptr) {
        TRef<TFakeFunction> function(new TFakeFunction(std::move(ABody)));
        // A second TRef is built from the bare pointer of an object that already has one, which
        // relies on the reference count living in the object itself.
        fKept.push_back(TRef<Tv8Object>(function.get()));
        if (AOut) *AOut = function.get();
        return function->AsVariant();
    }
    // A function that answers the value at every call.
    TVariant Returning(const TVariant& AValue, TFakeFunction** AOut = nullptr) {
        // The value is captured by copy, so the caller's variable may go out of scope before the
        // function is called.
        return Function([AValue](Tv8Object*, const TVariantArray&) { return AValue; }, AOut);
    }
    // The strong requests less the weak ones, summed over every object.
    int32_t StrongBalance() const {
        // Opposite counts cancel out: one object at 1 and another at -1 give 0. Look into Strong
        // when it matters which object is out of balance.
        int32_t sum = 0;
        for (const auto& [object, count] : Strong)
            sum += count;
        return sum;
    }

    // A function object answers only to "call". Any other object has the function when its member
    // of that name holds a TFakeFunction; a member with a plain value does not count.
    bool FunctionExists(Tv8Object* AObject, const QString& AName) override {
        if (dynamic_cast<TFakeFunction*>(AObject)) return AName == u"call";
        return FunctionOf(Member(AObject, AName)) != nullptr;
    }
    // An unknown object or member gives a default TVariant, and asking does not create a twin.
    TVariant Get(Tv8Object* AObject, const QString& AName) override { return Member(AObject, AName); }
    void Set(Tv8Object* AObject, const QString& AName, const TVariant& AValue) override {
        // An object not seen before gets its twin here, so members can also be set on objects that
        // Object did not make.
        Twins[AObject][AName] = AValue;
    }
    // There are two forms. Call(f, "call", [obj, 1, 2]) runs f itself with obj as this and [1, 2]
    // as arguments. Call(obj, "sum", [1, 2]) looks up the member sum of obj, and passes both
    // arguments with obj as this.
    TVariant Call(Tv8Object* AObject, const QString& AName, const TVariantArray& AArguments,
                  TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) override {
        TFakeFunction* function = dynamic_cast<TFakeFunction*>(AObject);
        // A copy, because the "call" form takes the first element out while the caller's array is
        // const.
        TVariantArray arguments = AArguments;
        Tv8Object* self = AObject;
        if (function && AName == u"call") {
            // takeFirst must not be used on an empty list, so a "call" without arguments runs with
            // a null this.
            self = arguments.isEmpty() ? nullptr : ObjectOf(arguments.takeFirst());
        } else {
            function = FunctionOf(Member(AObject, AName));
        }
        // A missing function raises even when an error callback was given, and before anything is
        // counted.
        if (!function) throw Exception(AName + QStringLiteral(" is not a function"));
        ++function->Calls;
        // Without a success callback the call is synchronous: the result goes straight back, and
        // an exception from the body reaches the caller.
        if (!AOnSuccess) return function->Body(self, arguments);
        TVariant result;
        // Only the body is inside the try. An exception thrown by AOnSuccess below therefore goes
        // to the caller and is not reported to AOnError as a failure of the function.
        try {
            result = function->Body(self, arguments);
        } catch (const Exception& e) {
            // The error data only borrows the characters of this string, so it must live until
            // AOnError has returned. A callback that wants the text later has to copy it.
            const QString& text = e.Message();
            TErrorData error;
            error._kind = 2;
            error._error = reinterpret_cast<const char16_t*>(text.utf16());
            if (AOnError) AOnError(&error);
            return TVariant::Null();
        }
        // The callback runs before Call returns, so nothing stays pending. The result travels only
        // through the callback, and the returned value is Null.
        AOnSuccess(result);
        return TVariant::Null();
    }
    void MakeStrong(Tv8Object* AObject) override { ++Strong[AObject]; }
    void MakeWeak(Tv8Object* AObject) override { --Strong[AObject]; }
    // Has no effect here: members of a sealed object can still be changed through Set.
    void Seal(Tv8Object*) override {}
    // The callbacks of the last evaluation that was given them, for the test to settle.
    TSuccessCallback<TVariant> PendingSuccess;
    TErrorCallback PendingError;
    TVariant Eval(TObject*, const QString& AName, const QString& AText, TSuccessCallback<TVariant> AOnSuccess,
                  TErrorCallback AOnError) override {
        Evaluated << AName + u'|' + AText;
        // The success callback decides: an error callback that comes without one is not kept, and
        // the pair from an earlier evaluation then stays in place.
        if (AOnSuccess) {
            PendingSuccess = std::move(AOnSuccess);
            PendingError = std::move(AOnError);
        }
        // OnEval runs even when callbacks were stored. Its answer is returned but not passed to
        // them; they wait until the test calls them.
        return OnEval ? OnEval(AName, AText) : TVariant::Null();
    }
    void ReportError(TObject*, TErrorData*) override {}

    static Tv8Object* ObjectOf(const TVariant& AValue) { return UIScript::ObjectOf(AValue); }

private:
    // Uses find, not the index operator, so that reading never adds an empty twin or member to the
    // maps.
    TVariant Member(const Tv8Object* AObject, const QString& AName) const {
        const auto twin = Twins.find(AObject);
        if (twin == Twins.end()) return TVariant();
        const auto member = twin->second.find(AName);
        return member == twin->second.end() ? TVariant() : member->second;
    }
    static TFakeFunction* FunctionOf(const TVariant& AValue) {
        // The cast turns a null pointer, or an object of another type, into null, which callers
        // take as "not a function".
        return dynamic_cast<TFakeFunction*>(ObjectOf(AValue));
    }

    // Holds a reference to each object and function made here. As a member it is released after
    // the destructor's body, when the binding is already unregistered.
    std::vector<TRef<Tv8Object>> fKept;
};

// A variant array of the values.
inline TVariant Array(const TVariantArray& AValues) {
    // The bounds are inclusive: three values give 0 to 2, and an empty list gives 0 to -1.
    TVariant result = TVariant::CreateArray(varVariant, 0, int32_t(AValues.size()) - 1);
    for (qsizetype i = 0; i < AValues.size(); ++i)
        result.PutElement(int32_t(i), AValues[i]);
    return result;
}

// ----- the view host -----

// A native control of the fake host; it can say it is in design mode.
class TFakeControl : public TObject, public IPageDesignerControl {
public:
    explicit TFakeControl(TUIView* AView) : fView(AView) {}
    TUIView* View() override { return fView; }
    bool IsCompoundView() override { return false; }
    void SetDesignMode(bool AValue) override { fDesign = AValue; }
    bool IsDesignMode() override { return fDesign; }

private:
    // Not owned; the control keeps the pointer for as long as it exists.
    TUIView* fView;
    bool fDesign = false;
};

// Writes every call except the plain getters into Calls ("OnSetWidth child 150"), naming views by
// Names ("-" for none, "?" for unnamed ones). Geometry, align and margins are kept per view as set;
// a view the test did not size is 300 by 200 pixels, and so is the screen (no view).
class TRecordingViewHost final : public IUIViewEvents {
public:
    QStringList Calls;
    // Looked up when a call is logged, so naming a view later does not change the lines already in
    // Calls.
    std::map<const TUIView*, QString> Names;
    struct TState {
        int32_t Left = 0, Top = 0, Width = 300, Height = 200, Align = 0;
        // In the order left, top, right, bottom, which the arrays in OnGetMargin and OnSetMargin
        // must match.
        std::array<int32_t, 4> Margins{0, 0, 0, 0};
        QString FontName = QStringLiteral("Host Sans");
        int32_t FontSize = 9;
        // In the order bold, italic, underline, strikeout, the same as the flag arrays in
        // OnGetFont and OnSetFont.
        std::array<bool, 4> Style{false, false, false, false};
    };
    std::map<const TUIView*, TState> States;
    int32_t CharWidthAsked = 0;
    // What OnCall answers.
    std::function<TVariant(const QString& AMethod, const TVariantArray& AParams)> OnCallAnswer;
    bool MayClose = true;
    // Owns the controls until the host itself is destroyed. OnDestroy releases none, so a pointer
    // handed out by OnCreate outlasts its view.
    std::vector<std::unique_ptr<TFakeControl>> Controls;

    // The first use of a view creates its state with the defaults. The reference stays valid while
    // other views are added, as a std::map does not move its elements.
    TState& State(const TUIView* AView) { return States[AView]; }

    // The name the next view created gets.
    QString NextName;
    // OnCreate raises.
    bool FailCreate = false;
    // A setter of geometry that raises, as "OnSetHeight child".
    QString FailOn;

    void OnCreate(TUIView* AView, TObject*& AControl, bool& AVisible, bool&, bool&) override {
        // Raised before anything is changed: no control is made, no call is logged, and NextName
        // is left for the next attempt.
        if (FailCreate) throw Exception(QStringLiteral("no control"));
        // The exchange empties NextName, so it serves one view only. The name is set before the
        // Log below, so the OnCreate line already carries it.
        if (!NextName.isEmpty()) Names[AView] = std::exchange(NextName, {});
        Controls.push_back(std::make_unique<TFakeControl>(AView));
        AControl = Controls.back().get();
        Log(u"OnCreate", AView, AVisible ? QStringLiteral("visible") : QStringLiteral("hidden"));
    }
    void OnDestroying(TUIView* AView, TObject*) override { Log(u"OnDestroying", AView); }
    void OnDestroy(TUIView* AView, TObject*) override { Log(u"OnDestroy", AView); }
    void OnSetParent(TUIView* AView, TUIView* AParent) override { Log(u"OnSetParent", AView, Name(AParent)); }
    QString OnGetName(TUIView* AView) override { return Name(AView); }
    // Only logged. Names is not touched, so the view goes on being written, and answered by
    // OnGetName, under the name the test gave it.
    void OnSetName(TUIView* AView, const QString& AName) override { Log(u"OnSetName", AView, AName); }
    void OnSetCaption(TUIView* AView, const QString& ACaption) override {
        Log(u"OnSetCaption", AView, ACaption);
    }
    int32_t OnGetAlign(TUIView* AView) override { return State(AView).Align; }
    void OnSetAlign(TUIView* AView, int32_t AAlign) override {
        State(AView).Align = AAlign;
        Log(u"OnSetAlign", AView, QString::number(AAlign));
    }
    int32_t OnGetCursor(TUIView*) override { return 3; }
    void OnSetCursor(TUIView* AView, int32_t ACursor) override {
        Log(u"OnSetCursor", AView, QString::number(ACursor));
    }
    void OnSetTabStop(TUIView* AView, bool AValue) override { Log(u"OnSetTabStop", AView, Bool(AValue)); }
    int32_t OnGetTabOrder(TUIView*) override { return 4; }
    void OnSetTabOrder(TUIView* AView, int32_t AValue) override {
        Log(u"OnSetTabOrder", AView, QString::number(AValue));
    }
    void OnSetBounds(TUIView* AView, float ALeft, float ATop, float AWidth, float AHeight) override {
        TState& state = State(AView);
        // The state drops the fraction while the log keeps it: a left of 10.5 is stored as 10 and
        // written as 10.5.
        state.Left = int32_t(ALeft);
        state.Top = int32_t(ATop);
        state.Width = int32_t(AWidth);
        state.Height = int32_t(AHeight);
        Log(u"OnSetBounds", AView,
            QStringLiteral("%1 %2 %3 %4").arg(ALeft).arg(ATop).arg(AWidth).arg(AHeight));
    }
    // Bounds with fractions that OnGetBounds answers for a view, in place of its integer state.
    std::map<const TUIView*, TRectF> FractionalBounds;
    TRectF OnGetBounds(TUIView* AView) override {
        // An entry here affects this getter alone: OnGetLeft, OnGetWidth and the others still
        // answer from States, and OnSetBounds does not remove it.
        if (const auto found = FractionalBounds.find(AView); found != FractionalBounds.end()) return found->second;
        const TState& state = State(AView);
        // The rectangle holds edges, not sizes: left 10 with width 300 gives a right edge of 310.
        return TRectF{float(state.Left), float(state.Top), float(state.Left + state.Width),
                      float(state.Top + state.Height)};
    }
    int32_t OnGetLeft(TUIView* AView) override { return State(AView).Left; }
    void OnSetLeft(TUIView* AView, int32_t AValue) override {
        Set(u"OnSetLeft", AView, State(AView).Left, AValue);
    }
    int32_t OnGetWidth(TUIView* AView) override { return State(AView).Width; }
    void OnSetWidth(TUIView* AView, int32_t AValue) override {
        Set(u"OnSetWidth", AView, State(AView).Width, AValue);
    }
    int32_t OnGetHeight(TUIView* AView) override { return State(AView).Height; }
    void OnSetHeight(TUIView* AView, int32_t AValue) override {
        Set(u"OnSetHeight", AView, State(AView).Height, AValue);
    }
    int32_t OnGetTop(TUIView* AView) override { return State(AView).Top; }
    void OnSetTop(TUIView* AView, int32_t AValue) override {
        Set(u"OnSetTop", AView, State(AView).Top, AValue);
    }
    void OnGetMargin(TUIView* AView, int32_t* ALeft, int32_t* ATop, int32_t* ARight,
                     int32_t* ABottom) override {
        // Logs only which sides were asked for. The values behind the pointers are outputs and may
        // not be initialised yet, so they are not read.
        Log(u"OnGetMargin", AView, Sides(ALeft, ATop, ARight, ABottom, false));
        std::array<int32_t*, 4> sides{ALeft, ATop, ARight, ABottom};
        for (size_t i = 0; i < 4; ++i)
            if (sides[i]) *sides[i] = State(AView).Margins[i];
    }
    void OnSetMargin(TUIView* AView, int32_t* ALeft, int32_t* ATop, int32_t* ARight,
                     int32_t* ABottom) override {
        // A null pointer leaves that side as it was. With only left 4 and right 8 given, the line
        // is "OnSetMargin child left=4 right=8", and top and bottom keep their values.
        Log(u"OnSetMargin", AView, Sides(ALeft, ATop, ARight, ABottom, true));
        std::array<int32_t*, 4> sides{ALeft, ATop, ARight, ABottom};
        for (size_t i = 0; i < 4; ++i)
            if (sides[i]) State(AView).Margins[i] = *sides[i];
    }
    void OnGetFont(TUIView* AView, QString* AName, int32_t* ASize, bool* ABold, bool* AItalic,
                   bool* AUnderline, bool* AStrikeout) override {
        TState& state = State(AView);
        // As with margins, a getter logs just the names of the requested parts, and a null pointer
        // means the part was not asked for.
        Log(u"OnGetFont", AView, FontParts(AName, ASize, ABold, AItalic, AUnderline, AStrikeout, false));
        if (AName) *AName = state.FontName;
        if (ASize) *ASize = state.FontSize;
        std::array<bool*, 4> flags{ABold, AItalic, AUnderline, AStrikeout};
        for (size_t i = 0; i < 4; ++i)
            if (flags[i]) *flags[i] = state.Style[i];
    }
    void OnSetFont(TUIView* AView, QString* AName, int32_t* ASize, bool* ABold, bool* AItalic,
                   bool* AUnderline, bool* AStrikeout) override {
        TState& state = State(AView);
        Log(u"OnSetFont", AView, FontParts(AName, ASize, ABold, AItalic, AUnderline, AStrikeout, true));
        // Parts passed as null keep their stored value, so a later OnGetFont answers a mix of old
        // and new parts.
        if (AName) state.FontName = *AName;
        if (ASize) state.FontSize = *ASize;
        std::array<bool*, 4> flags{ABold, AItalic, AUnderline, AStrikeout};
        for (size_t i = 0; i < 4; ++i)
            if (flags[i]) state.Style[i] = *flags[i];
    }
    QString OnGetForeground(TUIView*) override { return QStringLiteral("#000000"); }
    void OnSetForeground(TUIView* AView, const QString& AValue) override {
        Log(u"OnSetForeground", AView, AValue);
    }
    QString OnGetBackground(TUIView*) override { return QStringLiteral("#ffffff"); }
    void OnSetBackground(TUIView* AView, const QString& AValue) override {
        Log(u"OnSetBackground", AView, AValue);
    }
    void OnSetVisible(TUIView* AView, bool AValue) override { Log(u"OnSetVisible", AView, Bool(AValue)); }
    void OnSetBorder(TUIView* AView, bool AValue) override { Log(u"OnSetBorder", AView, Bool(AValue)); }
    void OnSetEnabled(TUIView* AView, bool AValue) override { Log(u"OnSetEnabled", AView, Bool(AValue)); }
    QString OnGetHint(TUIView*) override { return QStringLiteral("hint"); }
    void OnSetHint(TUIView* AView, const QString& AValue) override { Log(u"OnSetHint", AView, AValue); }
    int32_t OnGetCharWidth(TUIView*) override {
        // Counted instead of logged, so a test can check how often the width was asked without
        // extra lines in Calls.
        ++CharWidthAsked;
        return 7;
    }
    int32_t OnGetCharHeight(TUIView*) override { return 15; }
    TSize OnGetTextExtent(TUIView*, const QString& AText, TUIFont*) override {
        // Counts UTF-16 units and ignores the font: "abc" is 21 by 15, and an empty text is 0 wide
        // but still 15 high.
        return TSize{int32_t(AText.size()) * 7, 15};
    }
    void OnInvalidate(TUIView* AView) override { Log(u"OnInvalidate", AView); }
    void OnUILock(TUIView* AView) override { Log(u"OnUILock", AView); }
    void OnUIUnLock(TUIView* AView) override { Log(u"OnUIUnLock", AView); }
    // The close callback of the last show, for the test to call; a show that raises when set.
    TViewCloseCallback ShowCallback;
    bool FailShow = false;
    TVariant OnShow(TUIView* AView, const QStringList& AButtons, TViewCloseCallback ACallback) override {
        // Raised before the callback is stored or the call logged, so ShowCallback still holds the
        // one from an earlier show.
        if (FailShow) throw Exception(QStringLiteral("cannot show"));
        ShowCallback = std::move(ACallback);
        Log(u"OnShow", AView, AButtons.join(u','));
        // Returned at once, without waiting for the view to close; the closing result comes only
        // when the test calls ShowCallback.
        return TVariant(QStringLiteral("shown"));
    }
    void OnHide(TUIView* AView) override { Log(u"OnHide", AView); }
    void OnClose(TUIView* AView, const TVariant& AResult, bool& AMayClose, TViewCloseCallback) override {
        // Logged even when MayClose refuses the close, so a line here shows a request and not a
        // view that has closed. The callback passed in is not kept.
        Log(u"OnClose", AView, AResult.AsString());
        AMayClose = MayClose;
    }
    void OnFocus(TUIView* AView) override { Log(u"OnFocus", AView); }
    TVariant OnCall(TUIView* AView, const QString& AMethod, const TVariantArray& AParams) override {
        QStringList params;
        for (const TVariant& param : AParams)
            params << (param.IsInterface() ? QStringLiteral("<object>") : param.AsString());
        Log(u"OnCall", AView, AMethod + u'(' + params.join(u',') + u')');
        return OnCallAnswer ? OnCallAnswer(AMethod, AParams) : TVariant();
    }
    void OnEvent(TUIView* AView, const QString& AEvent, Tv8Object*) override {
        Log(u"OnEvent", AView, AEvent);
    }
    uint64_t OnGetHWND(TUIView*) override { return 0x42; }
    TPoint OnClientToParent(TUIView*, TUIView*, TPoint APoint) override {
        // A fixed shift whatever the views are: (5, 5) becomes (105, 55), so a test can see that
        // the conversion was applied, and how many times.
        return TPoint{APoint.X + 100, APoint.Y + 50};
    }
    TVariant OnScreenshot(TUIView*) override { return TVariant(QStringLiteral("png")); }

    QString Name(const TUIView* AView) const {
        if (!AView) return QStringLiteral("-");
        const auto found = Names.find(AView);
        return found == Names.end() ? QStringLiteral("?") : found->second;
    }
    // The calls of that kind.
    QStringList Of(const QString& AKind) const {
        QStringList result;
        for (const QString& call : Calls)
            if (call.startsWith(AKind + u' ')) result << call;
        return result;
    }

private:
    void Log(QStringView AKind, const TUIView* AView, const QString& AText = {}) {
        QString line = AKind.toString() + u' ' + Name(AView);
        // An empty text adds no trailing space, so clearing a caption is logged as "OnSetCaption
        // child".
        if (!AText.isEmpty()) line += u' ' + AText;
        Calls << line;
    }
    // Shared by the setters of left, top, width and height; AField refers straight into the view's
    // state. OnSetBounds does not come through here, so FailOn has no effect on it.
    void Set(QStringView AKind, const TUIView* AView, int32_t& AField, int32_t AValue) {
        // Compared with the kind and the view's name, without the value. It raises before the
        // field or the log changes, and again at each matching call until the test clears FailOn.
        if (!FailOn.isEmpty() && AKind.toString() + u' ' + Name(AView) == FailOn)
            throw Exception(QStringLiteral("host failed"));
        AField = AValue;
        Log(AKind, AView, QString::number(AValue));
    }
    static QString Bool(bool AValue) { return AValue ? QStringLiteral("true") : QStringLiteral("false"); }
    // AValues is false for getters, and then the pointers are only tested for null and never read.
    // The parts come in the fixed order of the array, joined by spaces.
    static QString Sides(int32_t* ALeft, int32_t* ATop, int32_t* ARight, int32_t* ABottom, bool AValues) {
        QStringList parts;
        const std::array<std::pair<const char*, int32_t*>, 4> sides{
            {{"left", ALeft}, {"top", ATop}, {"right", ARight}, {"bottom", ABottom}}};
        for (const auto& [name, side] : sides)
            if (side)
                parts << (AValues ? QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(*side)
                                  : QLatin1String(name));
        return parts.join(u' ');
    }
    // Works like Sides for the font: with only a size of 12 and bold set, a setter gives "size=12
    // bold=true" and a getter gives "size bold".
    static QString FontParts(QString* AName, int32_t* ASize, bool* ABold, bool* AItalic, bool* AUnderline,
                             bool* AStrikeout, bool AValues) {
        QStringList parts;
        if (AName) parts << (AValues ? QStringLiteral("name=") + *AName : QStringLiteral("name"));
        if (ASize) parts << (AValues ? QStringLiteral("size=%1").arg(*ASize) : QStringLiteral("size"));
        const std::array<std::pair<const char*, bool*>, 4> flags{
            {{"bold", ABold}, {"italic", AItalic}, {"underline", AUnderline}, {"strikeout", AStrikeout}}};
        for (const auto& [name, flag] : flags)
            if (flag)
                parts << (AValues ? QStringLiteral("%1=%2").arg(QLatin1String(name), Bool(*flag))
                                  : QLatin1String(name));
        return parts.join(u' ');
    }
};

// ----- the main window -----

class TRecordingSessionHost final : public IUISessionEvents {
public:
    QStringList Calls;
    // Filled by the test; OnEnumSessions hands out a copy and logs nothing.
    std::vector<uint64_t> Sessions;

    uint64_t MainWindowHWND() override { return 0x1234; }
    std::vector<uint64_t> OnEnumSessions() override { return Sessions; }
    void OnSendMessage(uint64_t ASession, const QString& AText) override {
        // The text is put in last, so a "%1" inside it is kept as it is and not taken for a place
        // to fill.
        Calls << QStringLiteral("OnSendMessage %1 %2").arg(ASession).arg(AText);
    }
    // Locks and unlocks are logged one by one and not counted, so the order and nesting of the
    // pairs can be checked from Calls.
    void OnUILock() override { Calls << QStringLiteral("OnUILock"); }
    void OnUIUnlock() override { Calls << QStringLiteral("OnUIUnlock"); }
    void OnNavigationViewLock() override { Calls << QStringLiteral("OnNavigationViewLock"); }
    void OnNavigationViewUnlock() override { Calls << QStringLiteral("OnNavigationViewUnlock"); }
    void OnMainViewLock() override { Calls << QStringLiteral("OnMainViewLock"); }
    void OnMainViewUnlock() override { Calls << QStringLiteral("OnMainViewUnlock"); }
    void OnNavigationShow(bool AVisible) override {
        // The flag is written as a number here, 1 for shown and 0 for hidden, unlike the "true"
        // and "false" of the view host.
        Calls << QStringLiteral("OnNavigationShow %1").arg(AVisible);
    }
    void OnToolbarShow(bool AVisible) override { Calls << QStringLiteral("OnToolbarShow %1").arg(AVisible); }
    void OnMainMenuShow(bool AVisible) override {
        Calls << QStringLiteral("OnMainMenuShow %1").arg(AVisible);
    }
    void OnMessagesShow(bool AVisible) override {
        Calls << QStringLiteral("OnMessagesShow %1").arg(AVisible);
    }
    void OnStatusShow(bool AVisible, const QString& AText) override {
        // The quotes make an empty text visible: hiding the status with no text gives
        // "OnStatusShow 0 ''".
        Calls << QStringLiteral("OnStatusShow %1 '%2'").arg(AVisible).arg(AText);
    }
};

} // namespace ClientUITests
