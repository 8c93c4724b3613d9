// The call tables of the record form, the document views, the Markdown view, the class designer,
// the package manager, the script IDE and the apps view; the natives' sides of the interfaces
// (Calvenor.MainWindow.View.Forms.h) the tables of the later controls reach them through.
#include "desktop/shell/Calvenor.MainWindow.View.Calls.h"
#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"
#include "desktop/shell/Calvenor.MainWindow.View.Forms.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Remarks.h"
#include "Client/model/Client.UIObject.h"

namespace CalvenorView {

namespace {

// Names a value's type for the error text of StrictBool. Strings are answered before the type code
// is looked at, so the message says "String" for any value that IsString accepts; other values get
// the name TVariant::TypeName has for their code.
QString VariantTypeName(const TVariant& AValue) {
    return AValue.IsString() ? QStringLiteral("String") : TVariant::TypeName(AValue.VType());
}

// The strict reading of a boolean: Booleans, numbers and the texts "true" and "false"; any other
// value raises the variant conversion error.
bool StrictBool(const TVariant& AValue) {
    // An unassigned argument reads as false instead of raising. Null is treated differently: it
    // passes both branches below and ends in the conversion error.
    if (AValue.IsEmpty()) return false;
    if (AValue.VType() == varBoolean) return AValue.RawBool();
    if (AValue.IsString()) {
        const QString text = AValue.AsString().trimmed();
        if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
        if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok) return number != 0;
    } else if (!AValue.IsNull() && !AValue.IsArray() && !AValue.IsInterface()) {
        // A value that AsBoolean can't convert must end in the same error as an unreadable text,
        // so the exception is swallowed here and the common throw below reports it with the type's
        // name.
        try {
            return AValue.AsBoolean();
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the conversion error follows
        }
    }
    // Reached by Null, arrays, interfaces, texts that are neither a word nor a number, and values
    // whose conversion failed. The exception leaves the calling setter before its SetFlag runs, so
    // the flag keeps its old value.
    throw Exception(QStringLiteral("Could not convert variant of type (%1) into type (Boolean)")
                        .arg(VariantTypeName(AValue)));
}

// A getter and setter pair of one flag of an interface.
template <class T, class E>
void FlagCalls(TGroupBuilder<T>& AGroup, const char* AGet, const char* ASet, E AFlag, bool AStrict = false) {
    // The handlers capture the flag and the strictness by value because they run after this
    // function has returned; a reference to a parameter would dangle by then.
    AGroup.Property(
        AGet, ASet, [AFlag](T& AControl) { return AControl.Flag(AFlag); },
        [AFlag, AStrict](TCall& ACall, T& AControl) {
            // The strict form raises on a value it can't read as a boolean; the other leaves the
            // conversion to the call's own Bool. The argument is read before SetFlag is entered,
            // so a raising conversion changes nothing.
            AControl.SetFlag(AFlag, AStrict ? StrictBool(ACall.Arg(0)) : ACall.Bool(0));
        });
}

// The source pair shared by the controls whose interface offers Source and SetSource. The value
// goes through as the raw variant, so what counts as a valid source is decided by the control.
template <class T> void SourceCalls(TGroupBuilder<T>& AGroup) {
    AGroup.Property(
        "getSource", "setSource", [](T& AControl) { return AControl.Source(); },
        [](TCall& ACall, T& AControl) { AControl.SetSource(ACall.Arg(0)); });
}

// Fills the table through small helpers that turn a pair of script names and an enumerator into a
// getter and a setter. The interface stays small that way: a further property of a known kind
// needs an enumerator, a line here and a case in both switches of TAttributesMask.
void RecordFormCalls(TGroupBuilder<IRecordFormCalls>& G) {
    using T = IRecordFormCalls;
    using V = TRecordFormValue;
    using F = TRecordFormFlag;
    // The helper holds the builder by reference, which is fine as it is used while this function
    // runs. The handlers it registers must not do so: they capture just the enumerator, by value.
    const auto value = [&G](const char* AGet, const char* ASet, V AValue) {
        G.Property(
            AGet, ASet, [AValue](T& AForm) { return AForm.Value(AValue); },
            [AValue](TCall& ACall, T& AForm) { AForm.SetValue(AValue, ACall.Arg(0)); });
    };
    const auto text = [&G](const char* AGet, const char* ASet, TRecordFormText AText) {
        G.Property(
            AGet, ASet, [AText](T& AForm) { return AForm.Text(AText); },
            [AText](TCall& ACall, T& AForm) { AForm.SetText(AText, ACall.Str(0)); });
    };
    const auto number = [&G](const char* AGet, const char* ASet, TRecordFormNumber ANumber) {
        G.Property(
            AGet, ASet, [ANumber](T& AForm) { return AForm.Number(ANumber); },
            [ANumber](TCall& ACall, T& AForm) { AForm.SetNumber(ANumber, ACall.Int(0)); });
    };
    value("getSource", "setSource", V::Source);
    value("getFields", "setFields", V::Fields);
    value("getLayout", "setLayout", V::Layout);
    value("getFocused", "setFocused", V::Focused);
    FlagCalls(G, "getReadOnly", "setReadOnly", F::ReadOnly);
    FlagCalls(G, "getStatus", "setStatus", F::Status);
    // Labels are read strictly, as is the vertical scroll further down: a text such as "left"
    // raises the conversion error here instead of being passed to the call's Bool.
    FlagCalls(G, "getLabels", "setLabels", F::Labels, true);
    // Handled apart from the value helper because the width has its own pair of methods on the
    // interface rather than an enumerator. The argument is passed on as a variant, not narrowed to
    // an integer first.
    G.Property(
        "getLabelsWidth", "setLabelsWidth", [](T& AForm) { return AForm.LabelMaxWidth(); },
        [](TCall& ACall, T& AForm) { AForm.SetLabelMaxWidth(ACall.Arg(0)); });
    FlagCalls(G, "getLabelsStyled", "setLabelsStyled", F::LabelsStyled);
    number("getLabelsAlignment", "setLabelsAlignment", TRecordFormNumber::LabelsAlignment);
    text("getLabelsSuffix", "setLabelsSuffix", TRecordFormText::LabelsSuffix);
    text("getLabelsRequiredText", "setLabelsRequiredText", TRecordFormText::LabelsRequiredText);
    text("getLabelsOptionalText", "setLabelsOptionalText", TRecordFormText::LabelsOptionalText);
    number("getValuesAlignment", "setValuesAlignment", TRecordFormNumber::ValuesAlignment);
    text("getUndefinedText", "setUndefinedText", TRecordFormText::UndefinedText);
    FlagCalls(G, "getGridLines", "setGridLines", F::GridLines);
    FlagCalls(G, "getEditorsUnderlined", "setEditorsUnderlined", F::EditorsUnderlined);
    FlagCalls(G, "getInfoPanel", "setInfoPanel", F::InfoPanel);
    FlagCalls(G, "getHints", "setHints", F::Hints);
    FlagCalls(G, "getChangeOnTyping", "setChangeOnTyping", F::ChangeOnTyping);
    FlagCalls(G, "getButtonsAlwaysVisible", "setButtonsAlwaysVisible", F::ButtonsAlwaysVisible);
    FlagCalls(G, "getFocusNextRowOnEnter", "setFocusNextRowOnEnter", F::FocusNextRowOnEnter);
    // Goes through the value helper and not through FlagCalls, so the option receives the script's
    // variant unconverted and isn't reduced to true or false.
    value("getLookupButtons", "setLookupButtons", V::LookupButtons);
    FlagCalls(G, "getVerticalScroll", "setVerticalScroll", F::VerticalScroll, true);
    FlagCalls(G, "getTabNavigation", "setTabNavigation", F::TabNavigation);
    // The focus stays while the form holds an input error.
    const auto move = [&G](const char* AName, void (T::*AMove)()) {
        // With an input error the call does nothing and raises nothing, so a script that needs to
        // know whether the focus moved has to ask for it afterwards. The member pointer names an
        // interface method; the call through it still reaches the form's override when the method
        // is virtual.
        G.On(AName, [AMove](TCall&, T& AForm) {
            if (!AForm.HasInputError()) (AForm.*AMove)();
        });
    };
    move("focusLeft", &T::FocusPrev);
    move("focusRight", &T::FocusNext);
    move("focusUp", &T::FocusUp);
    move("focusDown", &T::FocusDown);
    // Expand and collapse share one method, the flag gives the direction;
    // TAttributesMask::ExpandAll applies it from the root view.
    G.On("expand", [](TCall&, T& AForm) { AForm.ExpandAll(true); });
    G.On("collapse", [](TCall&, T& AForm) { AForm.ExpandAll(false); });
    G.On("getModified", [](TCall& ACall, T& AForm) { ACall.Result = TVariant(AForm.Modified()); });
    // The outcome of the save is handed back to the script, while revert below gives no result.
    G.On("save", [](TCall& ACall, T& AForm) { ACall.Result = TVariant(AForm.SaveRecord()); });
    G.On("revert", [](TCall&, T& AForm) { AForm.RevertRecord(); });
}

void FilesViewCalls(TGroupBuilder<IFilesViewCalls>& G) {
    using T = IFilesViewCalls;
    using F = TFilesViewFlag;
    SourceCalls(G);
    G.On("getSelected", [](TCall& ACall, T& AView) {
        // The four flags are, in order: not just the latest versions, recursive, folders included,
        // not sorted. Swapping two of them compiles without a word, as all are booleans.
        ACall.Result = AView.SelectedDocumentFiles(false, true, true, false);
        // A script may loop over the result without a test, so anything but an array is replaced
        // by an empty array. TFilesView below already answers with an array of zero elements when
        // nothing is selected; the check holds the promise for whatever implements the interface.
        if (!ACall.Result.IsArray()) ACall.Result = VarCreateVector(varVariant, 0);
    });
    G.On("getFocused", [](TCall& ACall, T& AView) { ACall.Result = AView.FocusedFileOrDocument(); });
    G.On("sign", [](TCall&, T& AView) { AView.Sign(); });
    FlagCalls(G, "getVersions", "setVersions", F::Versions);
    FlagCalls(G, "getHeader", "setHeader", F::Header);
    // This flag and the next exclude each other; the rule is kept in TFilesView::SetFlag, not in
    // this table.
    FlagCalls(G, "getBuiltinContextMenu", "setBuiltinContextMenu", F::BuiltinContextMenu);
    FlagCalls(G, "getBuiltinContextMenuWithJustCommands", "setBuiltinContextMenuWithJustCommands",
              F::BuiltinContextMenuWithJustCommands);
    FlagCalls(G, "getReadOnly", "setReadOnly", F::ReadOnly);
}

// Pairs a script name with a viewer mode. The list is read in both directions, by name in the
// setter and by mode in the getter, so each name and each mode must appear once.
struct TZoomModeName {
    const char* Name;
    uint8_t Mode;
};
constexpr TZoomModeName SZoomModes[] = {
    {"fit-to-width", fvzmFitToWidth}, {"fit-to-height", fvzmFitToHeight}, {"fit-to-window", fvzmFitToWindow}};

void FileViewCalls(TGroupBuilder<IFileViewCalls>& G) {
    using T = IFileViewCalls;
    SourceCalls(G);
    G.Property(
        "getKind", "setKind", [](T& AView) { return AView.Kind(); },
        [](TCall& ACall, T& AView) { AView.SetKind(ACall.Str(0)); });
    // The viewer control can be absent, and zooming is then a call without effect. The reference
    // is held for the length of the call, so the control isn't released while it zooms.
    G.On("zoomIn", [](TCall&, T& AView) {
        if (const TRef<IFileViewerControl> control = AView.Control()) control->ZoomIn();
    });
    G.On("zoomOut", [](TCall&, T& AView) {
        if (const TRef<IFileViewerControl> control = AView.Control()) control->ZoomOut();
    });
    // A mode that isn't in the table leaves the result as the call began with it; no name is made
    // up for it.
    G.On("getZoomMode", [](TCall& ACall, T& AView) {
        for (const TZoomModeName& mode : SZoomModes)
            if (AView.ZoomMode() == mode.Mode) ACall.Result = TVariant(QLatin1String(mode.Name));
    });
    // The name must match exactly, case included. For "fit-to-width" the first entry matches and
    // its mode is set; an unknown name matches no entry and the current mode stays, without an
    // error.
    G.On("setZoomMode", [](TCall& ACall, T& AView) {
        for (const TZoomModeName& mode : SZoomModes)
            if (ACall.Str(0) == QLatin1String(mode.Name)) AView.SetZoomMode(mode.Mode);
    });
    G.Property(
        "getToolbar", "setToolbar", [](T& AView) { return AView.ShowToolbar(); },
        [](TCall& ACall, T& AView) { AView.SetShowToolbar(ACall.Bool(0)); });
}

// The selection follows the rule of the files view: the script gets an array in every case, an
// empty one when the view gives anything else.
void RemarksViewCalls(TGroupBuilder<IRemarksViewCalls>& G) {
    SourceCalls(G);
    G.On("getSelected", [](TCall& ACall, IRemarksViewCalls& AView) {
        ACall.Result = AView.Selected();
        if (!ACall.Result.IsArray()) ACall.Result = VarCreateVector(varVariant, 0);
    });
}

void CodeViewCalls(TGroupBuilder<ICodeViewCalls>& G) {
    using T = ICodeViewCalls;
    G.Property(
        "getCode", "setCode", [](T& AView) { return AView.Code(); },
        [](TCall& ACall, T& AView) { AView.SetCode(ACall.Str(0)); });
    G.Property(
        "getFile", "setFile", [](T& AView) { return AView.File(); },
        [](TCall& ACall, T& AView) { AView.SetFile(ACall.Str(0)); });
    G.Property(
        "getModified", "setModified", [](T& AView) { return AView.Modified(); },
        [](TCall& ACall, T& AView) { AView.SetModified(ACall.Bool(0)); });
    G.Property(
        "getReadOnly", "setReadOnly", [](T& AView) { return AView.ReadOnly(); },
        [](TCall& ACall, T& AView) { AView.SetReadOnly(ACall.Bool(0)); });
    G.Property(
        "getCaretX", "setCaretX", [](T& AView) { return AView.CaretX(); },
        [](TCall& ACall, T& AView) {
            // Setting the position the caret already has is skipped, so a script that writes back
            // what it read doesn't trigger whatever SetCaretX does on a move. The vertical setter
            // below does the same.
            if (ACall.Int(0) != AView.CaretX()) AView.SetCaretX(ACall.Int(0));
        });
    G.Property(
        "getCaretY", "setCaretY", [](T& AView) { return AView.CaretY(); },
        [](TCall& ACall, T& AView) {
            if (ACall.Int(0) != AView.CaretY()) AView.SetCaretY(ACall.Int(0));
        });
    G.On("getLines", [](TCall& ACall, T& AView) {
        // Takes a line number counted from 0. With three lines, 0 to 2 give their text, while -1
        // and 3 give an empty text instead of an error. The whole list is built anew for each
        // call, so a script walking through a long text pays for all lines at every step.
        const QStringList lines = AView.Lines();
        const int32_t index = ACall.Int(0);
        ACall.Result = TVariant(index >= 0 && index < lines.size() ? lines[index] : QString());
    });
}

void RichTextCalls(TGroupBuilder<IRichTextCalls>& G) {
    using T = IRichTextCalls;
    using F = TRichTextFlag;
    G.Property(
        "getText", "setText", [](T& AEditor) { return AEditor.Text(); },
        [](TCall& ACall, T& AEditor) { AEditor.SetText(ACall.Str(0)); });
    G.Property(
        "getPath", "setPath", [](T& AEditor) { return AEditor.Path(); },
        [](TCall& ACall, T& AEditor) {
            // Assigning the path the editor already has is skipped, so SetPath runs for a real
            // change and not for a repeated assignment. The comparison is exact, so the same file
            // written with different case counts as another path.
            if (ACall.Str(0) != AEditor.Path()) AEditor.SetPath(ACall.Str(0));
        });
    FlagCalls(G, "getModified", "setModified", F::Modified);
    G.Property(
        "getCaretX", "setCaretX", [](T& AEditor) { return AEditor.CaretX(); },
        [](TCall& ACall, T& AEditor) { AEditor.SetCaretX(ACall.Int(0)); });
    G.Property(
        "getCaretY", "setCaretY", [](T& AEditor) { return AEditor.CaretY(); },
        [](TCall& ACall, T& AEditor) { AEditor.SetCaretY(ACall.Int(0)); });
    // Creates the document through the editor itself; neither this call nor save returns a result
    // to the script.
    G.On("makeNewDocument", [](TCall&, T& AEditor) { AEditor.MakeNewDocument(); });
    G.On("save", [](TCall&, T& AEditor) { AEditor.SaveFile(false, false); });
    FlagCalls(G, "getReadOnly", "setReadOnly", F::ReadOnly);
    FlagCalls(G, "getShowToolbar", "setShowToolbar", F::ShowToolbar);
    FlagCalls(G, "getShowStatus", "setShowStatus", F::ShowStatus);
}

// The twelve arguments of "addField"; unassigned ones take their defaults.
TClassDesignerField FieldOf(const TCall& ACall) {
    // The positions are the script's contract: moving one shifts the meaning of existing calls.
    // The arguments stay plain values here, and the lookup class remains a variant until
    // TClassDesignerView::AddField resolves it.
    TClassDesignerField field;
    field.Name = ACall.Str(0);
    field.ScriptName = ACall.Str(1);
    field.Label = ACall.Str(2);
    field.Description = ACall.Str(3);
    // The one number with a fallback of its own: 13 is handed to the conversion, where Size and
    // Scale rely on what Int gives for an unassigned argument. The number becomes a field type in
    // TClassDesignerView::AddField.
    field.DataType = V2Int(ACall.Arg(4), 13);
    field.Size = ACall.Int(5);
    field.Scale = ACall.Int(6);
    field.Mandatory = ACall.Bool(7);
    // Accepts a list or a single value. An array is turned into its strings, a lone "A" becomes a
    // list with that one entry, and Empty or Null leaves the list empty rather than adding an
    // entry for nothing.
    const TVariant values = ACall.Arg(8);
    if (values.IsArray())
        TVarUtils::VariantToStrings(values, field.PossibleValues);
    else if (!values.IsEmpty() && !values.IsNull())
        field.PossibleValues << V2Str(values);
    field.Lookup = ACall.Str(9);
    field.LookupType = ACall.Str(10);
    field.LookupDataClass = ACall.Arg(11);
    return field;
}

// AddField gets a filled structure instead of twelve arguments, so the interface doesn't depend on
// the designer's argument list. Just save reports back to the script.
void ClassDesignerCalls(TGroupBuilder<IClassDesignerCalls>& G) {
    SourceCalls(G);
    G.On("save",
         [](TCall& ACall, IClassDesignerCalls& ADesigner) { ACall.Result = TVariant(ADesigner.Save()); });
    G.On("addField",
         [](TCall& ACall, IClassDesignerCalls& ADesigner) { ADesigner.AddField(FieldOf(ACall)); });
    G.On("edit", [](TCall&, IClassDesignerCalls& ADesigner) { ADesigner.Edit(); });
    G.On("attachToStorage", [](TCall&, IClassDesignerCalls& ADesigner) { ADesigner.AttachToStorage(); });
}

void PackageManagerCalls(TGroupBuilder<IPackageManagerCalls>& G) {
    using T = IPackageManagerCalls;
    // Written out instead of using SourceCalls, because the setter here is SetRecord while the
    // getter is Source.
    G.Property(
        "getSource", "setSource", [](T& AManager) { return AManager.Source(); },
        [](TCall& ACall, T& AManager) { AManager.SetRecord(ACall.Arg(0)); });
    // The script's value is translated by PackageModeOf before it reaches the manager; the getter
    // returns what Mode gives, without a translation back in this table.
    G.Property(
        "getMode", "setMode", [](T& AManager) { return AManager.Mode(); },
        [](TCall& ACall, T& AManager) { AManager.SetMode(PackageModeOf(ACall.Arg(0))); });
    G.On("getModified", [](TCall& ACall, T& AManager) { ACall.Result = TVariant(AManager.IsModified()); });
    G.On("getInstalling", [](TCall& ACall, T& AManager) { ACall.Result = TVariant(AManager.Installing()); });
    G.On("save", [](TCall& ACall, T& AManager) { ACall.Result = TVariant(AManager.Save()); });
    G.Property(
        "getFolder", "setFolder", [](T& AManager) { return TVariant(AManager.Folder()); },
        [](TCall& ACall, T& AManager) { AManager.SetFolder(ACall.Str(0)); });
}

void IDEWindowCalls(TGroupBuilder<IIDEWindowCalls>& G) {
    using T = IIDEWindowCalls;
    using C = TIDECommand;
    G.On("setSource", [](TCall& ACall, T& AIDE) { AIDE.SetSource(ACall.Arg(0)); });
    // Registers a name that sends one command to the IDE and returns nothing. Several script names
    // differ from the enumerators: "start" sends DebugStart, "stop" DebugStop and "detach"
    // DebugDetach.
    const auto command = [&G](const char* AName, C ACommand) {
        G.On(AName, [ACommand](TCall&, T& AIDE) { AIDE.Command(ACommand); });
    };
    command("modify", C::Modify);
    command("revert", C::Revert);
    command("deploy", C::Deploy);
    command("save", C::Save);
    command("start", C::DebugStart);
    command("stop", C::DebugStop);
    command("detach", C::DebugDetach);
    command("pause", C::DebugPause);
    command("resume", C::DebugResume);
    command("stepOver", C::DebugStepOver);
    command("stepInto", C::DebugStepInto);
    command("stepOut", C::DebugStepOut);
    // Behind the current script step.
    G.On("closeActive", [](TCall&, T& AIDE) {
        T* ide = &AIDE;
        // The interface pointer can't tell whether its object still exists, so a QPointer to the
        // same object watches it: it turns null when the window is destroyed before the queue
        // runs, and the raw pointer is then left untouched. If the object weren't a QObject, the
        // cast would give null and the command would not run.
        QPointer<QObject> alive(dynamic_cast<QObject*>(ide));
        TMainThread::Queue([ide, alive] {
            if (alive) ide->Command(C::CloseActiveEditor);
        });
    });
    command("toggleBreakpoint", C::ToggleBreakpoint);
    G.On("getActive", [](TCall& ACall, T& AIDE) { ACall.Result = TVariant(AIDE.State(TIDEState::Active)); });
    // True starts debugging, false detaches. False isn't the same as "stop", which sends
    // DebugStop.
    G.On("setActive",
         [](TCall& ACall, T& AIDE) { AIDE.Command(ACall.Bool(0) ? C::DebugStart : C::DebugDetach); });
    G.On("getBusy", [](TCall& ACall, T& AIDE) { ACall.Result = TVariant(AIDE.State(TIDEState::Busy)); });
    G.On("getModified",
         [](TCall& ACall, T& AIDE) { ACall.Result = TVariant(AIDE.State(TIDEState::Modified)); });
    G.On("getPaused", [](TCall& ACall, T& AIDE) { ACall.Result = TVariant(AIDE.State(TIDEState::Paused)); });
    G.On("getActiveApp", [](TCall& ACall, T& AIDE) { ACall.Result = AIDE.ActiveApp(); });
}

// What an apps view's filter holds: the view (its script object is the function's this) and the
// function, kept alive while the filter is set.
struct TCallFilter {
    TUIView* View;
    TRef<Tv8Object> Function;
};

void AppsViewCalls(TGroupBuilder<TAppsView>& G) {
    using T = TAppsView;
    // Selected and focused are the same thing in this view, so both names get this handler.
    // Without a focused application the result is an empty variant, not an object.
    const auto focused = [](TCall& ACall, T& AView) {
        TApplication* app = AView.FocusedApplication();
        ACall.Result = app ? UIScript::VariantOf(app) : TVariant();
    };
    // A text is looked up as text, a script object by the application it is; the two calls reach
    // different overloads of FindApplication. Anything else, None included, is ignored, so this
    // call can't clear the focus.
    const auto focus = [](TCall& ACall, T& AView) {
        const TVariant value = ACall.Arg(0);
        if (value.IsString()) {
            AView.FindApplication(value.AsString());
        } else if (auto* app = dynamic_cast<TApplication*>(UIScript::ObjectOf(value))) {
            AView.FindApplication(app);
        }
    };
    G.On("getSelected", focused);
    G.On("getFocused", focused);
    G.On("setSelected", focus);
    G.On("setFocused", focus);
    G.Property(
        "getSearchBox", "setSearchBox", [](T& AView) { return AView.ShowSearchBox(); },
        [](TCall& ACall, T& AView) { AView.ShowSearchBox(ACall.Bool(0)); });
    G.Property(
        "getBuiltinContextMenu", "setBuiltinContextMenu", [](T& AView) { return AView.EnableContextMenu(); },
        [](TCall& ACall, T& AView) { AView.SetEnableContextMenu(ACall.Bool(0)); });
    G.On("setFilter", [](TCall& ACall, T& AView) {
        const TVariant value = ACall.Arg(0);
        // None takes the filter off: an empty function is passed, which also drops the view's hold
        // on the former script function once the old filter is released.
        if (value.IsEmpty() || value.IsNull()) {
            AView.Filter({});
            return;
        }
        Tv8Object* function = UIScript::ObjectOf(value);
        // A value that can't be called is ignored without an error, and a filter set earlier stays
        // in force. The test needs no check for null before it, since a dynamic_cast of a null
        // pointer gives null.
        if (!dynamic_cast<ICallable*>(function)) return;
        // The filter holds the function, and the view its script object, while it is set.
        auto record = std::make_shared<TCallFilter>(TCallFilter{ACall.View, TRef<Tv8Object>(function)});
        // The lambda holds a shared record, so copying the filter copies a pointer and not another
        // reference to the function. For each application it is asked about, the script function
        // is called with the view as its this and the application as its one argument, and the
        // answer is read as a boolean.
        AView.Filter([record](TApplication* AApp) {
            Tv8Object* self = record->View;
            return V2Bool(UIScript::CallFunction(record->Function.get(), self, {UIScript::VariantOf(AApp)}));
        });
    });
}

} // namespace

// ----- the natives' sides -----

TVariant TAttributesMask::Value(TRecordFormValue AValue) {
    // The cases name every value the record form's table uses, and there is no default, so a
    // compiler can warn when a new enumerator has no case. A value outside the list gives an empty
    // variant.
    switch (AValue) {
    case TRecordFormValue::Source:
        // The global class of the same name is meant; inside this namespace the unqualified name
        // would be this class.
        return ::TAttributesMask::Source();
    case TRecordFormValue::Fields:
        return FieldsSource();
    case TRecordFormValue::Layout:
        return LayoutSource();
    case TRecordFormValue::Focused:
        return Focused();
    case TRecordFormValue::LookupButtons:
        return Options().ShowLookupButtons();
    }
    return {};
}

// The counterpart of Value: an enumerator added there needs its case here as well, or the script's
// assignment is dropped without an error.
void TAttributesMask::SetValue(TRecordFormValue AValue, const TVariant& AData) {
    switch (AValue) {
    case TRecordFormValue::Source:
        SetSource(AData);
        break;
    case TRecordFormValue::Fields:
        SetFields(AData);
        break;
    case TRecordFormValue::Layout:
        SetLayout(AData);
        break;
    case TRecordFormValue::Focused:
        SetFocused(AData);
        break;
    case TRecordFormValue::LookupButtons:
        Options().SetShowLookupButtons(AData);
        break;
    }
}

// Read-only is a property of the form itself, the other flags live in its options object.
bool TAttributesMask::Flag(TRecordFormFlag AFlag) {
    TAttributesMaskOptions& options = Options();
    switch (AFlag) {
    case TRecordFormFlag::ReadOnly:
        return GetReadOnly();
    case TRecordFormFlag::Status:
        return options.Status();
    case TRecordFormFlag::Labels:
        return options.ShowLabels();
    case TRecordFormFlag::LabelsStyled:
        return options.StyledLabels();
    case TRecordFormFlag::GridLines:
        return options.GridLines();
    case TRecordFormFlag::EditorsUnderlined:
        return options.EditorUnderlined();
    case TRecordFormFlag::InfoPanel:
        return options.InfoPane();
    case TRecordFormFlag::Hints:
        // Hints and change on typing are plain fields of the options, without accessors, so
        // writing them in SetFlag stores the value and does nothing more.
        return options.fHints;
    case TRecordFormFlag::ChangeOnTyping:
        return options.fChangeOnTyping;
    case TRecordFormFlag::ButtonsAlwaysVisible:
        return options.ButtonsAlwaysVisible();
    case TRecordFormFlag::FocusNextRowOnEnter:
        return options.FocusNextRowOnEnter();
    case TRecordFormFlag::VerticalScroll:
        return options.VerticalScroll();
    case TRecordFormFlag::TabNavigation:
        return options.TabNavigation();
    }
    return false;
}

// Must stay in step with Flag. Options is taken by reference, so the setters change the form's own
// options and not a copy.
void TAttributesMask::SetFlag(TRecordFormFlag AFlag, bool AValue) {
    TAttributesMaskOptions& options = Options();
    switch (AFlag) {
    case TRecordFormFlag::ReadOnly:
        SetReadOnly(AValue);
        break;
    case TRecordFormFlag::Status:
        options.SetStatus(AValue);
        break;
    case TRecordFormFlag::Labels:
        options.SetShowLabels(AValue);
        break;
    case TRecordFormFlag::LabelsStyled:
        options.SetStyledLabels(AValue);
        break;
    case TRecordFormFlag::GridLines:
        options.SetGridLines(AValue);
        break;
    case TRecordFormFlag::EditorsUnderlined:
        options.SetEditorUnderlined(AValue);
        break;
    case TRecordFormFlag::InfoPanel:
        options.SetInfoPane(AValue);
        break;
    case TRecordFormFlag::Hints:
        options.fHints = AValue;
        break;
    case TRecordFormFlag::ChangeOnTyping:
        options.fChangeOnTyping = AValue;
        break;
    case TRecordFormFlag::ButtonsAlwaysVisible:
        options.SetButtonsAlwaysVisible(AValue);
        break;
    case TRecordFormFlag::FocusNextRowOnEnter:
        options.SetFocusNextRowOnEnter(AValue);
        break;
    case TRecordFormFlag::VerticalScroll:
        options.SetVerticalScroll(AValue);
        break;
    case TRecordFormFlag::TabNavigation:
        options.SetTabNavigation(AValue);
        break;
    }
}

// Maps the script's label texts to the options, whose names differ a little: the undefined text is
// the options' null string.
QString TAttributesMask::Text(TRecordFormText AText) {
    TAttributesMaskOptions& options = Options();
    switch (AText) {
    case TRecordFormText::LabelsSuffix:
        return options.LabelSuffix();
    case TRecordFormText::LabelsRequiredText:
        return options.LabelRequiredText();
    case TRecordFormText::LabelsOptionalText:
        return options.LabelOptionalText();
    case TRecordFormText::UndefinedText:
        return options.NullString();
    }
    return {};
}

void TAttributesMask::SetText(TRecordFormText AText, const QString& AValue) {
    TAttributesMaskOptions& options = Options();
    switch (AText) {
    case TRecordFormText::LabelsSuffix:
        options.SetLabelSuffix(AValue);
        break;
    case TRecordFormText::LabelsRequiredText:
        options.SetLabelRequiredText(AValue);
        break;
    case TRecordFormText::LabelsOptionalText:
        options.SetLabelOptionalText(AValue);
        break;
    case TRecordFormText::UndefinedText:
        options.SetNullString(AValue);
        break;
    }
}

int32_t TAttributesMask::Number(TRecordFormNumber ANumber) {
    // There are two branches and no switch: whatever isn't LabelsAlignment is taken as the
    // alignment of the values, so a third number would land there unless it gets a branch of its
    // own. SetNumber decides the same way.
    return ANumber == TRecordFormNumber::LabelsAlignment ? Options().LabelAlignment()
                                                         : Options().ValueAlignment();
}

void TAttributesMask::SetNumber(TRecordFormNumber ANumber, int32_t AValue) {
    if (ANumber == TRecordFormNumber::LabelsAlignment)
        Options().SetLabelAlignment(AValue);
    else
        Options().SetValueAlignment(AValue);
}

void TAttributesMask::ExpandAll(bool AExpand) {
    // Without a root view there is nothing to expand and the call does nothing.
    if (TAttributesMask_RootView* root = Root()) root->Expand(AExpand, true);
}

bool TClassDesignerView::Save() {
    // The qualification is needed: a plain Save() would find this very method and call itself
    // without end.
    return ::TClassDesigner::Save();
}

void TClassDesignerView::AddField(const TClassDesignerField& AField) {
    TDataClass* lookupClass = nullptr;
    // The class is optional. When the variant holds no data class object, the pointer is set back
    // to null, whatever the test may have left in it, and the field is added without a lookup
    // class. The qualified call that follows is needed because this method's name hides the base's
    // AddField with its longer argument list.
    if (!TDataClass::IsDataClassObject(AField.LookupDataClass, lookupClass)) lookupClass = nullptr;
    ::TClassDesigner::AddField(AField.Name, AField.ScriptName, AField.Label, AField.Description,
                               TDataClassField::DataType(AField.DataType), AField.Size, AField.Scale,
                               AField.Mandatory, AField.PossibleValues, AField.Lookup, AField.LookupType,
                               lookupClass);
}

TVariant TFilesView::SelectedDocumentFiles(bool ALatestOnly, bool ARecursive, bool AFolders, bool ASorted) {
    const std::vector<TDocumentFile*> files = GetSelectedDocumentFileList(ALatestOnly, ARecursive, AFolders, ASorted);
    // The array is created at its full length and then filled in the order of the list: two files
    // give elements 0 and 1, no files an array of length zero.
    TVariant result = VarCreateVector(varVariant, int32_t(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
        result.PutElement(int32_t(i), UIScript::VariantOf(files[i]));
    return result;
}

TVariant TFilesView::FocusedFileOrDocument() {
    // A focused file wins over a focused document; the document is asked for when there is no
    // file, and with neither the result is empty.
    if (TDocumentFile* file = GetFocusedFile()) return UIScript::VariantOf(file);
    if (TDataRecord* document = GetFocusedDocument()) return UIScript::VariantOf(document);
    return {};
}

bool TFilesView::Flag(TFilesViewFlag AFlag) {
    switch (AFlag) {
    case TFilesViewFlag::Versions: return ShowVersions();
    case TFilesViewFlag::Header: return ShowHeader();
    case TFilesViewFlag::BuiltinContextMenu: return BuiltinContextMenu();
    case TFilesViewFlag::BuiltinContextMenuWithJustCommands: return BuiltinContextMenuWithJustCommands();
    case TFilesViewFlag::ReadOnly: return ReadOnly();
    }
    return false;
}

// Most flags are simply passed on; the two context menu flags are linked, so that turning one on
// turns the other off.
void TFilesView::SetFlag(TFilesViewFlag AFlag, bool AValue) {
    switch (AFlag) {
    case TFilesViewFlag::Versions: SetShowVersions(AValue); return;
    case TFilesViewFlag::Header: SetShowHeader(AValue); return;
    case TFilesViewFlag::BuiltinContextMenu:
        // With the just-commands menu on, setting this flag to true leaves true here and false
        // there. Setting it to false doesn't touch the other, so both can be off, but these
        // setters never leave both on.
        SetBuiltinContextMenu(AValue);
        if (AValue) SetBuiltinContextMenuWithJustCommands(false);
        return;
    case TFilesViewFlag::BuiltinContextMenuWithJustCommands:
        SetBuiltinContextMenuWithJustCommands(AValue);
        if (AValue) SetBuiltinContextMenu(false);
        return;
    case TFilesViewFlag::ReadOnly: SetReadOnly(AValue); return;
    }
}

// Wraps each selected remark as a script object, in the order GetSelected gives them. No selection
// gives an array of length zero.
TVariant TRemarksView::Selected() {
    const std::vector<TRemark*> remarks = GetSelected();
    TVariant result = VarCreateVector(varVariant, int32_t(remarks.size()));
    for (size_t i = 0; i < remarks.size(); ++i)
        result.PutElement(int32_t(i), UIScript::VariantOf(remarks[i]));
    return result;
}

// Collects the lines one at a time by index from 0; the list is a snapshot that doesn't follow
// later edits.
QStringList TCodeView::Lines() {
    QStringList lines;
    for (int32_t i = 0; i < LineCount(); ++i)
        lines << GetLines(i);
    return lines;
}

// Modified is a flag like the others here, so a script can also set it, for instance to mark the
// text as unchanged after storing it by its own means.
bool TRichTextEditor::Flag(TRichTextFlag AFlag) {
    switch (AFlag) {
    case TRichTextFlag::Modified:
        return Modified();
    case TRichTextFlag::ReadOnly:
        return ReadOnly();
    case TRichTextFlag::ShowToolbar:
        return ShowToolbar();
    case TRichTextFlag::ShowStatus:
        return ShowStatus();
    }
    return false;
}

void TRichTextEditor::SetFlag(TRichTextFlag AFlag, bool AValue) {
    switch (AFlag) {
    case TRichTextFlag::Modified:
        SetModified(AValue);
        break;
    case TRichTextFlag::ReadOnly:
        SetReadOnly(AValue);
        break;
    case TRichTextFlag::ShowToolbar:
        SetShowToolbar(AValue);
        break;
    case TRichTextFlag::ShowStatus:
        SetShowStatus(AValue);
        break;
    }
}

TCallGroup RecordFormCallGroup() {
    return Group<IRecordFormCalls>(RecordFormCalls);
}
TCallGroup FilesViewCallGroup() {
    return Group<IFilesViewCalls>(FilesViewCalls);
}
TCallGroup FileViewCallGroup() {
    return Group<IFileViewCalls>(FileViewCalls);
}
TCallGroup CodeViewCallGroup() {
    return Group<ICodeViewCalls>(CodeViewCalls);
}
TCallGroup RemarksViewCallGroup() {
    return Group<IRemarksViewCalls>(RemarksViewCalls);
}
// This table is written against the view class itself instead of an interface, so its handlers can
// use the widget's own methods, such as the tool tip that serves as the text hint.
TCallGroup MarkdownViewCallGroup() {
    return Group<TMarkdownView>([](TGroupBuilder<TMarkdownView>& G) {
        using T = TMarkdownView;
        G.Property(
            "getText", "setText", [](T& AView) { return AView.GetText(); },
            [](TCall& ACall, T& AView) { AView.SetText(ACall.Str(0)); });
        G.On("append", [](TCall& ACall, T& AView) { AView.AppendMarkdown(ACall.Str(0)); });
        G.Property(
            "getTextHint", "setTextHint", [](T& AView) { return AView.toolTip(); },
            [](TCall& ACall, T& AView) { AView.setToolTip(ACall.Str(0)); });
        G.Property(
            "getAutoScroll", "setAutoScroll", [](T& AView) { return AView.GetAutoScroll(); },
            [](TCall& ACall, T& AView) { AView.SetAutoScroll(ACall.Bool(0)); });
        G.On("getScrollOffset",
             [](TCall& ACall, T& AView) { ACall.Result = TVariant(AView.GetScrollOffset()); });
        // The offset is taken as a floating-point number and not as an integer, so fractions given
        // by the script survive.
        G.On("setScrollOffset",
             [](TCall& ACall, T& AView) { AView.SetScrollPosition(V2Float(ACall.Arg(0))); });
        G.On("getContentHeight",
             [](TCall& ACall, T& AView) { ACall.Result = TVariant(AView.GetContentHeight()); });
        G.Property(
            "getZoom", "setZoom", [](T& AView) { return AView.GetZoom(); },
            [](TCall& ACall, T& AView) { AView.SetZoom(ACall.Int(0)); });
        G.On("find", [](TCall& ACall, T& AView) {
            // Argument 0 is the text, 1 and 2 are the search options in the order Create takes
            // them, and 3 chooses the direction: true searches backwards, while leaving it out or
            // false searches forwards. The result of the search goes back to the script.
            const TMarkdownFindOptions options = TMarkdownFindOptions::Create(ACall.Bool(1), ACall.Bool(2));
            ACall.Result = TVariant(ACall.Bool(3) ? AView.FindPrevious(ACall.Str(0), options)
                                                  : AView.FindText(ACall.Str(0), options));
        });
        G.On("highlightMatches", [](TCall& ACall, T& AView) { AView.HighlightMatches(ACall.Str(0)); });
        G.On("clearHighlights", [](TCall&, T& AView) { AView.ClearHighlights(); });
        G.On("copySelectionToClipboard", [](TCall&, T& AView) { AView.CopySelectionToClipboard(); });
        G.On("copySelectionAsMarkdown", [](TCall&, T& AView) { AView.CopySelectionAsMarkdown(); });
        G.On("scrollToAnchor", [](TCall& ACall, T& AView) { AView.ScrollToAnchor(ACall.Str(0)); });
        G.On("selectAll", [](TCall&, T& AView) { AView.SelectAll(); });
        G.On("clearSelection", [](TCall&, T& AView) { AView.ClearSelection(); });
        G.On("scrollToTop", [](TCall&, T& AView) { AView.SetScrollPosition(0); });
        // The end is expressed as an offset equal to the content's full height, taken at the
        // moment of the call; text appended later needs another call.
        G.On("scrollToBottom", [](TCall&, T& AView) { AView.SetScrollPosition(AView.GetContentHeight()); });
    });
}

TCallGroup ClassDesignerCallGroup() {
    return Group<IClassDesignerCalls>(ClassDesignerCalls);
}
TCallGroup PackageManagerCallGroup() {
    return Group<IPackageManagerCalls>(PackageManagerCalls);
}
TCallGroup IDEWindowCallGroup() {
    return Group<IIDEWindowCalls>(IDEWindowCalls);
}
TCallGroup RichTextCallGroup() {
    return Group<IRichTextCalls>(RichTextCalls);
}
// Like the Markdown table, this one works on the concrete view class, with no interface in
// between.
TCallGroup AppsViewCallGroup() {
    return Group<TAppsView>(AppsViewCalls);
}

bool ForwardUnknownCall(TObject* ANative, const QString& AMethod, const TVariantArray& AArgs,
                        TVariant& AResult) {
    // The cast goes from the native to an interface beside it, so it works for any object that
    // implements the file view's calls; for a null or any other native it gives null, and the
    // function returns false with the result untouched.
    auto* file = dynamic_cast<IFileViewCalls*>(ANative);
    if (!file) return false;
    // For a file view the call counts as handled whatever Call returns, an empty result included.
    // The caller therefore can't tell from true alone whether the method name was known.
    AResult = file->Call(AMethod, AArgs);
    return true;
}

} // namespace CalvenorView
