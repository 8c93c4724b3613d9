// The host's native of the Markdown view, and what the call tables of the record form, the
// document views, the class designer, the package manager and the script IDE ask of their
// controls: one small interface per control, holding the operations its table names. A native
// implements its control's interface; the table finds the control by it.
#pragma once

#include "desktop/shell/Calvenor.MainWindow.View.h"
#include "desktop/shell/Calvenor.MarkdownView.h"

#include "desktop/ui/UI.PluginInterface.h"

class TIconsImageList;

namespace CalvenorView {

// The Markdown viewer with the host's icons under "quorvane://icons/", a frame in the style's
// border colour while its border is shown or in design mode, and the theme's window colours.
class TMarkdownView : public TNative<TMarkdownViewer, false, false> {
public:
    explicit TMarkdownView(QWidget* AParent = nullptr);
    bool ShowBorder() const { return fShowBorder; }
    void SetShowBorder(bool AValue);
    int BorderWidth() const { return fBorderWidth; }
    void SetIcons(TIconsImageList* AIcons) { fIcons = AIcons; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    TIconsImageList* fIcons = nullptr;
    bool fShowBorder = false;
    int fBorderWidth = 1;
    bool fInitialized = false;
};

// The record form's options the calls read and write as booleans.
enum class TRecordFormFlag {
    ReadOnly,
    Status,
    Labels,
    LabelsStyled,
    GridLines,
    EditorsUnderlined,
    InfoPanel,
    Hints,
    ChangeOnTyping,
    ButtonsAlwaysVisible,
    FocusNextRowOnEnter,
    VerticalScroll,
    TabNavigation,
};
// ... as texts.
enum class TRecordFormText { LabelsSuffix, LabelsRequiredText, LabelsOptionalText, UndefinedText };
// ... as integers.
enum class TRecordFormNumber { LabelsAlignment, ValuesAlignment };
// The form's structured values, each as last set.
enum class TRecordFormValue { Source, Fields, Layout, Focused, LookupButtons };

class IRecordFormCalls {
public:
    virtual ~IRecordFormCalls() = default;
    virtual TVariant Value(TRecordFormValue AValue) = 0;
    // Setting the layout while a source is shown raises; fields and layout clear each other.
    virtual void SetValue(TRecordFormValue AValue, const TVariant& AData) = 0;
    virtual bool Flag(TRecordFormFlag AFlag) = 0;
    virtual void SetFlag(TRecordFormFlag AFlag, bool AValue) = 0;
    virtual QString Text(TRecordFormText AText) = 0;
    virtual void SetText(TRecordFormText AText, const QString& AValue) = 0;
    virtual int32_t Number(TRecordFormNumber ANumber) = 0;
    virtual void SetNumber(TRecordFormNumber ANumber, int32_t AValue) = 0;
    // A number of pixels, or "Auto" (any case) while the width follows the labels.
    virtual TVariant LabelMaxWidth() = 0;
    virtual void SetLabelMaxWidth(const TVariant& AValue) = 0;
    virtual bool HasInputError() = 0;
    virtual void FocusPrev() = 0;
    virtual void FocusNext() = 0;
    virtual void FocusUp() = 0;
    virtual void FocusDown() = 0;
    // Every view and sub-view of the form.
    virtual void ExpandAll(bool AExpand) = 0;
    // The shown record holds edits the server lacks (the open editor's typing counts).
    virtual bool Modified() = 0;
    // The open editor's value taken and the record saved; the server's refusal raises. False when
    // the editor keeps an incomplete entry.
    virtual bool SaveRecord() = 0;
    // The open editor closed without its value and the record's edits undone.
    virtual void RevertRecord() = 0;
};

enum class TFilesViewFlag {
    Versions,
    Header,
    BuiltinContextMenu,
    BuiltinContextMenuWithJustCommands,
    ReadOnly
};

class IFilesViewCalls {
public:
    virtual ~IFilesViewCalls() = default;
    virtual TVariant Source() = 0;
    virtual void SetSource(const TVariant& AValue) = 0;
    // The selected files as an array of file objects.
    virtual TVariant SelectedDocumentFiles(bool ALatestOnly, bool ARecursive, bool AFolders,
                                           bool ASorted) = 0;
    // The focused file object, else the focused document record, else unassigned.
    virtual TVariant FocusedFileOrDocument() = 0;
    virtual void Sign() = 0;
    virtual bool Flag(TFilesViewFlag AFlag) = 0;
    // A built-in menu switched on switches the other one off.
    virtual void SetFlag(TFilesViewFlag AFlag, bool AValue) = 0;
};

class IFileViewCalls {
public:
    virtual ~IFileViewCalls() = default;
    virtual TVariant Source() = 0;
    virtual void SetSource(const TVariant& AValue) = 0;
    virtual QString Kind() = 0;
    virtual void SetKind(const QString& AValue) = 0;
    // The current viewer's control interface; none without a viewer or without the interface.
    virtual TRef<IFileViewerControl> Control() = 0;
    // TFileViewerZoomMode, 0 for another mode.
    virtual uint8_t ZoomMode() = 0;
    virtual void SetZoomMode(uint8_t AMode) = 0;
    virtual bool ShowToolbar() = 0;
    virtual void SetShowToolbar(bool AValue) = 0;
    // The viewer's own call; its refusal raises.
    virtual TVariant Call(const QString& AMethod, const TVariantArray& AArgs) = 0;
};

class IRemarksViewCalls {
public:
    virtual ~IRemarksViewCalls() = default;
    virtual TVariant Source() = 0;
    virtual void SetSource(const TVariant& AValue) = 0;
    // The selected remarks as an array; empty without a record or remarks.
    virtual TVariant Selected() = 0;
};

class ICodeViewCalls {
public:
    virtual ~ICodeViewCalls() = default;
    virtual QString Code() = 0;
    // Without the change event; the modified flag cleared.
    virtual void SetCode(const QString& AValue) = 0;
    virtual QString File() = 0;
    // Loads the whole file as UTF-8 text as SetCode does; a file that cannot be read raises.
    virtual void SetFile(const QString& AValue) = 0;
    virtual bool Modified() = 0;
    virtual void SetModified(bool AValue) = 0;
    virtual bool ReadOnly() = 0;
    virtual void SetReadOnly(bool AValue) = 0;
    virtual int32_t CaretX() = 0;
    virtual void SetCaretX(int32_t AValue) = 0;
    virtual int32_t CaretY() = 0;
    // Scrolls the line into view.
    virtual void SetCaretY(int32_t AValue) = 0;
    virtual QStringList Lines() = 0;
};

enum class TRichTextFlag { Modified, ReadOnly, ShowToolbar, ShowStatus };

class IRichTextCalls {
public:
    virtual ~IRichTextCalls() = default;
    virtual QString Text() = 0;
    virtual void SetText(const QString& AValue) = 0;
    virtual QString Path() = 0;
    // Loads the file when the path differs (an empty document when it does not exist).
    virtual void SetPath(const QString& AValue) = 0;
    virtual bool Flag(TRichTextFlag AFlag) = 0;
    virtual void SetFlag(TRichTextFlag AFlag, bool AValue) = 0;
    virtual int32_t CaretX() = 0;
    virtual void SetCaretX(int32_t AValue) = 0;
    virtual int32_t CaretY() = 0;
    virtual void SetCaretY(int32_t AValue) = 0;
    virtual void MakeNewDocument() = 0;
    virtual void SaveFile(bool ASaveAs, bool APlainText) = 0;
};

// A field "addField" adds to the designed class.
struct TClassDesignerField {
    QString Name;
    QString ScriptName;
    QString Label;
    QString Description;
    // The field data type's ordinal; 13 the variable-length text.
    int32_t DataType = 13;
    int32_t Size = 0;
    int32_t Scale = 0;
    bool Mandatory = false;
    QStringList PossibleValues;
    QString Lookup;
    QString LookupType;
    TVariant LookupDataClass;
};

class IClassDesignerCalls {
public:
    virtual ~IClassDesignerCalls() = default;
    virtual TVariant Source() = 0;
    virtual void SetSource(const TVariant& AValue) = 0;
    virtual bool Save() = 0;
    virtual void AddField(const TClassDesignerField& AField) = 0;
    // The designer's "Edit" on the class it shows.
    virtual void Edit() = 0;
    // "Add Working Storage..." on the Storages tab.
    virtual void AttachToStorage() = 0;
};

class IPackageManagerCalls {
public:
    virtual ~IPackageManagerCalls() = default;
    virtual TVariant Source() = 0;
    virtual void SetRecord(const TVariant& AValue) = 0;
    // -1 until set, 1 create a package, another value install.
    virtual int32_t Mode() = 0;
    virtual void SetMode(int32_t AValue) = 0;
    virtual bool IsModified() = 0;
    virtual bool Installing() = 0;
    virtual bool Save() = 0;
    // The package folder read, and a new one to read (in install mode when no mode is set yet).
    virtual QString Folder() = 0;
    virtual void SetFolder(const QString& AFolder) = 0;
};

enum class TIDECommand {
    Modify,
    Revert,
    Deploy,
    Save,
    DebugStart,
    DebugStop,
    DebugDetach,
    DebugPause,
    DebugResume,
    DebugStepOver,
    DebugStepInto,
    DebugStepOut,
    CloseActiveEditor,
    ToggleBreakpoint,
};
enum class TIDEState { Active, Busy, Modified, Paused };

class IIDEWindowCalls {
public:
    virtual ~IIDEWindowCalls() = default;
    // A document file, a file list or an app: the first of them the value is; none otherwise.
    virtual void SetSource(const TVariant& AValue) = 0;
    virtual void Command(TIDECommand ACommand) = 0;
    virtual bool State(TIDEState AState) = 0;
    // The app of the active editor; unassigned without one.
    virtual TVariant ActiveApp() = 0;
};

// The class table's row of Markdown views.
void RegisterMarkdownViewClass();
// The class table's row of IDE windows.
void RegisterIDEViewClass();

} // namespace CalvenorView
