// The rich text editor: a word-processor style control (a text edit with a toolbar, a popup menu
// and a status bar) whose Text is rich text markup, bound to a file through Path. The view host
// makes one for a "RichTextView" script view; the record form's value editor and the class
// designer open it in TRichTextEditorDlg. Its settings ("openSaveDir" and the dialog's bounds) are
// kept under "<App>.RichEditView." for a control whose Tag is a view of an app, else under
// "RichTextEditor". GUI thread only.
//
// The rich text format is read and written here too (UI.RichTextEditor.Rtf.cpp), for the editor
// and for rich-text field values.
#pragma once

#include "desktop/ui/framework/UI.Form.h"
#include "desktop/ui/framework/UI.VisualControl.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.Variant.h"

#include <QByteArray>
#include <QString>
#include <QTextEdit>

#include <functional>

class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QCheckBox;
class QMenu;
class QRadioButton;
class QTextDocument;
class QToolBar;
class QToolButton;
class QWidget;
class TUIView;

QV_EXCEPTION(ERichTextError, Exception)

// Text that starts with "{\rtf".
bool IsRichText(const QByteArray& AText);
// Replaces the document with the rich text; any other text is read as plain UTF-8 text. Damaged
// rich text is read as far as it makes sense; nesting deeper than 1,024 groups raises
// ERichTextError.
void RichTextToDocument(const QByteArray& AText, QTextDocument& ADocument);
QByteArray DocumentToRichText(const QTextDocument& ADocument);

// The editor's own rich edit class: a text edit that types tabs into the text.
class TRichEditEx : public QTextEdit {
    Q_OBJECT
public:
    explicit TRichEditEx(QWidget* AParent = nullptr);
};

enum class TQuerySave { Yes, No, Cancel };

class TRichTextEditor;

// The find and replace dialog of the editor (Qt has none): not modal, above the editor.
class TRichTextFindDialog : public TYRForm {
    Q_OBJECT
public:
    TRichTextFindDialog(TRichTextEditor* AEditor, bool AReplace);

    QLineEdit* FindEdit;
    QLineEdit* ReplaceEdit;
    QCheckBox* MatchCase;
    QCheckBox* WholeWord;
    QRadioButton* Up;
    QRadioButton* Down;
    QPushButton* FindNextButton;
    QPushButton* ReplaceButton;
    QPushButton* ReplaceAllButton;
};

class TRichTextEditor : public TVisualControl {
    Q_OBJECT
public:
    using TRichTextEditorSaveEvent = std::function<void(QObject* Sender, bool& CanClose)>;
    using TNotifyEvent = std::function<void(QObject*)>;

    // Make it with TVisualControl::New<TRichTextEditor>(parent): the layout is built then.
    explicit TRichTextEditor(QWidget* AParent = nullptr);
    ~TRichTextEditor() override;

    int32_t EditorCol() const;
    void SetEditorCol(int32_t AValue);
    int32_t EditorLine() const;
    void SetEditorLine(int32_t AValue);
    // The document as rich text, or as plain text after a plain-text save.
    QString Text() const;
    // Read without change notifications, then marked not modified.
    void SetText(const QString& AValue);
    QString Path() const { return fPath; }
    // Another path (compared exactly) loads that file, or empties the document when there is none.
    void SetPath(const QString& AValue);
    bool ReadOnly() const;
    void SetReadOnly(bool AValue);
    bool ShowToolbar() const;
    void SetShowToolbar(bool AValue);
    bool ShowStatus() const;
    void SetShowStatus(bool AValue);

    // An empty name asks with the open dialog. The loaded file counts as modified. A file that
    // cannot be read raises EFOpenError.
    void OpenFile(const QString& AFileName);
    // False only when the save-as dialog was cancelled.
    bool SaveFile(bool ASaveAs, bool APlainText);
    TQuerySave QuerySaveFile();
    bool Modified() const;
    void SetModified(bool AValue);
    void ShowItems(bool AValue);
    TVariant GetSettingValue(const QString& AIdent, const TVariant& ADefault);
    void SetSettingValue(const QString& AIdent, const TVariant& AValue);
    void MakeNewDocument();

    // The script view of the view host, whose app names the settings.
    TUIView* Tag() const { return fTag; }
    void SetTag(TUIView* AValue) { fTag = AValue; }

    // Search from the selection in the dialog's direction; true when found.
    bool FindOne(TRichTextFindDialog& ADialog, bool AReplacingAll);
    void ReplaceOne(TRichTextFindDialog& ADialog, bool AAll);
    // The find or replace dialog, made on first use.
    TRichTextFindDialog* FindDialog();
    TRichTextFindDialog* ReplaceDialog();
    // Asks for a picture and puts it into the text; the clipboard is left alone.
    void InsertImage(const QString& AFileName = QString());

    TRichEditEx* Editor = nullptr;
    QToolBar* MainToolBar = nullptr;
    QWidget* StatusBar = nullptr;
    QLabel* StatusPanels[3] = {};
    QToolButton *Toolbar_Open = nullptr, *ToolButton_Save = nullptr, *ToolButton_SaveAs = nullptr,
                *ToolButton_Print = nullptr, *ToolButton_Cut = nullptr, *ToolButton_Copy = nullptr,
                *ToolButton_Paste = nullptr, *ToolButton_SelectAll = nullptr, *ToolButton_InsertImage = nullptr,
                *ToolButton_Bold = nullptr, *ToolButton_Italic = nullptr, *ToolButton_Underline = nullptr,
                *ToolButton_Bullets = nullptr, *ToolButton_Indent = nullptr, *ToolButton_Outdent = nullptr,
                *ToolButton_Superscript = nullptr, *ToolButton_Subscript = nullptr,
                *ToolButton_AlignLeft = nullptr, *ToolButton_AlignCenter = nullptr,
                *ToolButton_AlignRight = nullptr, *ToolButton_Find = nullptr, *ToolButton_Replace = nullptr,
                *ToolButton_Delete = nullptr, *ToolButton_Undo = nullptr;
    QFontComboBox* ToolbarFontNameCombo = nullptr;
    QComboBox* ToolberFontSizeCombo = nullptr;
    QComboBox* ToolbarFontColorBox = nullptr;
    QMenu* PopupMenu = nullptr;
    QMenu* SaveAsPopupMenu = nullptr;

    TNotifyEvent OnChange;
    TRichTextEditorSaveEvent OnSave;

    // The layout, built once by New.
    void BuildForm();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void EditorChange();
    void EditorSelectionChange();
    void ToolButton_SaveClick();
    void ApplyCharFormat(const QTextCharFormat& AFormat);
    void SetAlignment(Qt::Alignment AAlignment);
    void ChangeIndent(double ADelta);
    void ToggleBullets(bool AOn);
    void FontSizeChange(const QString& AText);
    void Load(const QByteArray& AContent);
    QString SettingsKey(const QString& AIdent) const;
    void RememberFolder(const QString& AFileName);

    QString fPath;
    bool fUpdating = false;
    int fLoading = 0;
    bool fPlainText = false;
    TUIView* fTag = nullptr;
    TRichTextFindDialog* fFindDialog = nullptr;
    TRichTextFindDialog* fReplaceDialog = nullptr;
};
