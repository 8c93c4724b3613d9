// Commands: the host form of a script object that describes a menu or toolbar entry (label, icon,
// shortcut, group, sub-commands, the function to run, and whether it is visible, enabled or
// checked, each fixed or computed by a script function). Views, navigation nodes, apps and records
// hand arrays of such objects to the desktop, which shows them and calls Execute.
#pragma once

#include "Client/model/Client.UIObject.h"

#include "Common/Common.Interfaces.h"

#include <QString>

#include <vector>

class ICommand;
using TCommandArray = std::vector<TRef<ICommand>>;

class ICommand : public virtual IBaseInterface {
public:
    virtual QString Group() = 0;
    virtual QString Label() = 0;
    virtual QString Shortcut() = 0;
    virtual TRef<IIcon> Icon() = 0;
    virtual QString IconName() = 0;
    virtual bool IsVisible() = 0;
    virtual bool IsEnabled() = 0;
    virtual bool IsChecked() = 0;
    virtual TCommandArray Commands() = 0;
    // Runs the command's function; without a success callback it waits for it.
    virtual void Execute(TSuccessCallback<> on_success_ = {}, TErrorCallback on_error_ = {}) = 0;
};

class TCommand : public TUIScriptObject, public virtual ICommand {
    Q_GADGET
    QV_OBJECT(TCommand)
public:
    // Builds the command from the script object that ACommand holds; AThis is the owner, passed
    // as this and as the only argument to every function of the command. Raises the command's
    // messages and the script errors of its functions.
    TCommand(TSession* ASession, Tv8Object* AThis, const TVariant& ACommand);
    ~TCommand() override;

    QString Group() override { return _group; }
    // Asks the label function again when there is one.
    QString Label() override;
    QString Shortcut() override { return _shortcut; }
    TRef<IIcon> Icon() override { return _icon; }
    QString IconName() override { return _iconName; }
    bool IsVisible() override;
    bool IsEnabled() override;
    bool IsChecked() override;
    TCommandArray Commands() override { return _commands; }
    void Execute(TSuccessCallback<> on_success_ = {}, TErrorCallback on_error_ = {}) override;

    Tv8Object* Owner() const { return _this.get(); }

    // A command the value holds, now owned by AThis; a new one for another script object; none
    // for anything else.
    static TRef<ICommand> From(TSession* ASession, Tv8Object* AThis, const TVariant& ACommand);
    // One entry per element (none where an element is neither); empty for null or empty values.
    // Raises SNotAnArray for a value that is no array.
    static TCommandArray FromArray(TSession* ASession, Tv8Object* AThis, const TVariant& ACommands);

    static const QString SCommandsIsFunction;
    static const QString SCommandNotFunction;
    static const QString SNotAnArray;

private:
    // The value of a key; a function is called and its result taken.
    TVariant Evaluated(Tv8Object* ADescription, const QString& AKey);
    // Keeps a function of the description (made strong), or none when the key holds none.
    TRef<Tv8Object> KeptFunction(Tv8Object* ADescription, const QString& AKey);
    TVariant CallOwn(Tv8Object* AFunction);
    bool Flag(bool AFixed, Tv8Object* AFunction);
    void ReleaseFunctions();

    QString _group;
    QString _label;
    TRef<Tv8Object> _funcLabel;
    QString _shortcut;
    TRef<IIcon> _icon;
    QString _iconName;
    TRef<Tv8Object> _this;
    TRef<Tv8Object> _funcExecute;
    bool _isVisible = true;
    bool _isEnabled = true;
    bool _isChecked = false;
    TRef<Tv8Object> _funcIsVisible;
    TRef<Tv8Object> _funcIsEnabled;
    TRef<Tv8Object> _funcIsChecked;
    TCommandArray _commands;
};
