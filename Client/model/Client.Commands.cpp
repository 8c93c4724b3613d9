// Commands: the host form of a script object that describes a menu or toolbar entry, its label,
// icon, shortcut, group, sub-commands and function, and its fixed or computed states.
#include "Client/model/Client.Commands.h"

#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Utils.h"

const QString TCommand::SCommandsIsFunction =
    QStringLiteral("Command.commands property cannot be a function!");
const QString TCommand::SCommandNotFunction = QStringLiteral("Command.command property must be a function!");
const QString TCommand::SNotAnArray = QStringLiteral(
    "commans handler must return array of { Label: <text>, Icon: <icon>, Command: <function> } objects.");

// A value that is not an object leaves the command with its default members. Otherwise the
// description is read once, here, and later changes to its properties go unnoticed; only the kept
// functions are called again.
TCommand::TCommand(TSession* ASession, Tv8Object* AThis, const TVariant& ACommand)
    : TUIScriptObject(ASession), _this(AThis) {
    Tv8Object* description = UIScript::ObjectOf(ACommand);
    if (!description) return;
    {
        // A destructor does not run for an object whose constructor throws, so this guard undoes
        // the MakeStrong calls if a check or a script function fails midway. It is dismissed once
        // everything has been read.
        TScopeGuard undo([&] { ReleaseFunctions(); });
        _group = V2Str(Evaluated(description, QStringLiteral("group")));

        const QString label = QStringLiteral("label");
        _funcLabel = KeptFunction(description, label);
        _label = V2Str(_funcLabel ? CallOwn(_funcLabel.get()) : ScriptBinding()->Get(description, label));

        _shortcut = V2Str(Evaluated(description, QStringLiteral("shortcut")));

        // The name is kept even when no icon is found for it. Group, shortcut and icon are
        // computed once, unlike the label and the flags.
        _iconName = V2Str(Evaluated(description, QStringLiteral("icon")));
        if (!_iconName.isEmpty() && ASession)
            if (TIcons* icons = ASession->GetIcons())
                if (TIcon* icon = icons->GetByName(_iconName)) _icon = TRef<IIcon>(icon);

        const QString commands = QStringLiteral("commands");
        if (ScriptBinding()->FunctionExists(description, commands)) throw Exception(SCommandsIsFunction);
        // Sub-commands are built recursively with the same script object, so their functions run
        // against it too.
        _commands = FromArray(ASession, AThis, ScriptBinding()->Get(description, commands));

        _funcExecute = KeptFunction(description, QStringLiteral("command"));
        // A function is required only of an entry with a label and no sub-commands; an unlabelled
        // entry or a submenu may go without.
        if (!_funcExecute && !_label.isEmpty() && _commands.empty()) throw Exception(SCommandNotFunction);

        // A flag is fixed, or computed by its function; a value that cannot be read as a Boolean
        // is false.
        auto flag = [&](const QString& AKey, bool& AFixed, TRef<Tv8Object>& AFunction) {
            // A function must also turn the fixed value off, because Flag answers true for a fixed
            // value before it looks at the function. An absent property leaves the member's
            // initial value alone.
            AFunction = KeptFunction(description, AKey);
            if (AFunction) {
                AFixed = false;
                return;
            }
            const TVariant value = ScriptBinding()->Get(description, AKey);
            if (!value.IsEmpty()) AFixed = UIScript::ToBoolean(value, false);
        };
        flag(QStringLiteral("visible"), _isVisible, _funcIsVisible);
        flag(QStringLiteral("enabled"), _isEnabled, _funcIsEnabled);
        flag(QStringLiteral("checked"), _isChecked, _funcIsChecked);
        undo.Dismiss();
    }
}

TCommand::~TCommand() {
    ReleaseFunctions();
}

// Balances the MakeStrong in KeptFunction. Each reference is cleared after it is weakened, so a
// second run finds nothing to do.
void TCommand::ReleaseFunctions() {
    for (TRef<Tv8Object>* function :
         {&_funcLabel, &_funcExecute, &_funcIsVisible, &_funcIsEnabled, &_funcIsChecked})
        if (*function) {
            ScriptBinding()->MakeWeak(function->get());
            *function = nullptr;
        }
}

TRef<Tv8Object> TCommand::KeptFunction(Tv8Object* ADescription, const QString& AKey) {
    if (!ScriptBinding()->FunctionExists(ADescription, AKey)) return {};
    TRef<Tv8Object> function(UIScript::ObjectOf(ScriptBinding()->Get(ADescription, AKey)));
    if (function) ScriptBinding()->MakeStrong(function.get());
    return function;
}

// For properties needed only once: the function is called on the spot and is not made strong,
// unlike those from KeptFunction.
TVariant TCommand::Evaluated(Tv8Object* ADescription, const QString& AKey) {
    if (!ScriptBinding()->FunctionExists(ADescription, AKey)) return ScriptBinding()->Get(ADescription, AKey);
    const TRef<Tv8Object> function(UIScript::ObjectOf(ScriptBinding()->Get(ADescription, AKey)));
    return function ? CallOwn(function.get()) : TVariant();
}

// The script object is passed both as this and as the first argument, so arrow functions, which
// ignore the this they are called with, can reach it too.
TVariant TCommand::CallOwn(Tv8Object* AFunction) {
    return UIScript::CallFunction(AFunction, _this.get(), {UIScript::VariantOf(_this.get())});
}

// A computed label is worked out anew on each call and replaces the stored one.
QString TCommand::Label() {
    if (_funcLabel) _label = V2Str(CallOwn(_funcLabel.get()));
    return _label;
}

// Fixed true gives true without a call; fixed false with a function gives the function's answer,
// or false if that can't be read as a Boolean; fixed false without a function gives false.
bool TCommand::Flag(bool AFixed, Tv8Object* AFunction) {
    if (AFixed) return true;
    return AFunction && UIScript::ToBoolean(CallOwn(AFunction), false);
}

bool TCommand::IsVisible() {
    return Flag(_isVisible, _funcIsVisible.get());
}

bool TCommand::IsEnabled() {
    return Flag(_isEnabled, _funcIsEnabled.get());
}

bool TCommand::IsChecked() {
    return Flag(_isChecked, _funcIsChecked.get());
}

// Without a function it returns at once and calls neither callback.
void TCommand::Execute(TSuccessCallback<> on_success_, TErrorCallback on_error_) {
    if (!_funcExecute) return;
    TSuccessCallback<TVariant> success;
    // The wrapper drops the script's result. It is made only for a callback that is set, since
    // calling an empty one would throw.
    if (on_success_) success = [on_success_ = std::move(on_success_)](const TVariant&) { on_success_(); };
    UIScript::CallFunction(_funcExecute.get(), _this.get(), {UIScript::VariantOf(_this.get())},
                           std::move(success), std::move(on_error_));
}

TRef<ICommand> TCommand::From(TSession* ASession, Tv8Object* AThis, const TVariant& ACommand) {
    Tv8Object* object = UIScript::ObjectOf(ACommand);
    // A value that already is a command is reused, not copied; it is only pointed at the new
    // script object, which its functions then receive.
    if (auto* command = dynamic_cast<TCommand*>(object)) {
        command->_this = AThis;
        return TRef<ICommand>(command);
    }
    if (!object) return {};
    return TRef<ICommand>(new TCommand(ASession, AThis, ACommand));
}

TCommandArray TCommand::FromArray(TSession* ASession, Tv8Object* AThis, const TVariant& ACommands) {
    if (VarIsNullOrEmptyOrClear(ACommands)) return {};
    if (!ACommands.IsArray()) throw Exception(SNotAnArray);
    TCommandArray result;
    const int32_t low = ACommands.ArrayLowBound();
    const int32_t high = ACommands.ArrayHighBound();
    // Both bounds are inclusive: 0 to 2 reserves 3. The max keeps a negative difference from
    // turning into a huge size in the cast.
    result.reserve(size_t(std::max(high - low + 1, 0)));
    // An element that is not an object becomes an empty reference and keeps its place, so
    // positions match the script's array.
    for (int32_t i = low; i <= high; ++i)
        result.push_back(From(ASession, AThis, ACommands.GetElement(i)));
    return result;
}
