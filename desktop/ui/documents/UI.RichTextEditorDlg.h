// The resizable dialog that hosts one rich text editor: the record form's value editor and the
// class designer edit a rich-text value in it. Its bounds are kept in the editor's settings
// ("left", "top", "width", "height"); closing with changes asks "Save changes?". GUI thread only.
#pragma once

#include "desktop/ui/documents/UI.RichTextEditor.h"

#include "desktop/ui/framework/UI.Form.h"

#include <memory>
#include <optional>

class TRichTextEditorDlg : public TYRForm {
    Q_OBJECT
public:
    explicit TRichTextEditorDlg(QWidget* AOwner = nullptr);
    ~TRichTextEditorDlg() override;

    int32_t EditorCol() const { return RichTextEditor->EditorCol(); }
    void SetEditorCol(int32_t AValue) { RichTextEditor->SetEditorCol(AValue); }
    int32_t EditorLine() const { return RichTextEditor->EditorLine(); }
    void SetEditorLine(int32_t AValue) { RichTextEditor->SetEditorLine(AValue); }
    void OpenFile(const QString& AFileName) { RichTextEditor->OpenFile(AFileName); }
    bool SaveFile(bool ASaveAs, bool APlainText) { return RichTextEditor->SaveFile(ASaveAs, APlainText); }
    void SetModified(bool AValue) { RichTextEditor->SetModified(AValue); }
    QString Path() const { return RichTextEditor->Path(); }
    void SetPath(const QString& AValue) { RichTextEditor->SetPath(AValue); }
    QString Text() const { return RichTextEditor->Text(); }
    void SetText(const QString& AValue) { RichTextEditor->SetText(AValue); }
    // The inner editor's OnChange.
    void SetOnEditorChange(TRichTextEditor::TNotifyEvent AValue) { RichTextEditor->OnChange = std::move(AValue); }

    std::unique_ptr<TRichTextEditor> RichTextEditor;
    // Sender: the dialog.
    TRichTextEditor::TRichTextEditorSaveEvent OnSave;

protected:
    void showEvent(QShowEvent* AEvent) override;

public slots:
    // Every way of closing (OK, Escape, the window's close button) asks FormCloseQuery first.
    void done(int AResult) override;

private:
    void FormShow();
    // The result to close with, or none to stay open.
    std::optional<int> FormCloseQuery(int AResult);
    void OnInnerSave(QObject* ASender, bool& ACanClose);
    void StoreBounds();
};
