// The resizable dialog that hosts one rich text editor: the record form's value editor and the
// class designer edit a rich-text value in it.
#include "desktop/ui/documents/UI.RichTextEditorDlg.h"

#include "Common/Common.Utils.h"

#include <QShowEvent>
#include <QVBoxLayout>

// Hosts one rich text editor and turns its save event into closing the dialog. Both a save inside
// the editor and any other close end in done(), which lets FormCloseQuery change the result or
// keep the dialog open. Bounds are read from the editor's settings on show and written back on
// each close attempt.
TRichTextEditorDlg::TRichTextEditorDlg(QWidget* AOwner)
    : TYRForm(AOwner), RichTextEditor(TVisualControl::New<TRichTextEditor>(this)) {
    setWindowTitle(QStringLiteral("Text Editor"));
    setSizeGripEnabled(true);
    resize(801, 494);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichTextEditor.get());
    RichTextEditor->OnSave = [this](QObject* ASender, bool& ACanClose) { OnInnerSave(ASender, ACanClose); };
}

TRichTextEditorDlg::~TRichTextEditorDlg() {
    // The handler captures this, and OnSave, declared after the editor, is destroyed before it.
    RichTextEditor->OnSave = nullptr;
}

void TRichTextEditorDlg::OnInnerSave(QObject*, bool& ACanClose) {
    if (OnSave) OnSave(this, ACanClose);
    if (!ACanClose) return;
    // Must precede accept(): that runs done() and FormCloseQuery, which would ask about saving
    // again while the text counts as modified.
    RichTextEditor->SetModified(false);
    accept();
}

void TRichTextEditorDlg::showEvent(QShowEvent* AEvent) {
    TYRForm::showEvent(AEvent);
    // Spontaneous events come from the window system, such as a restore after minimising, and must
    // not reset the bounds.
    if (!AEvent->spontaneous()) FormShow();
}

void TRichTextEditorDlg::FormShow() {
    const auto bound = [this](const char* AIdent, int ACurrent) {
        return V2Int(RichTextEditor->GetSettingValue(QLatin1String(AIdent), TVariant(ACurrent)), ACurrent);
    };
    const QRect now = geometry();
    setGeometry(bound("left", now.left()), bound("top", now.top()), bound("width", now.width()),
                bound("height", now.height()));
}

void TRichTextEditorDlg::StoreBounds() {
    const QRect now = geometry();
    RichTextEditor->SetSettingValue(QStringLiteral("left"), TVariant(now.left()));
    RichTextEditor->SetSettingValue(QStringLiteral("top"), TVariant(now.top()));
    RichTextEditor->SetSettingValue(QStringLiteral("width"), TVariant(now.width()));
    RichTextEditor->SetSettingValue(QStringLiteral("height"), TVariant(now.height()));
}

std::optional<int> TRichTextEditorDlg::FormCloseQuery(int AResult) {
    StoreBounds();
    if (!RichTextEditor->Modified()) return AResult;
    switch (RichTextEditor->QuerySaveFile()) {
    case TQuerySave::Yes: {
        bool canClose = true;
        if (OnSave) OnSave(this, canClose);
        // The answer replaces AResult: Escape arrives as Rejected (0) and leaves as Accepted (1).
        if (canClose) return int(QDialog::Accepted);
        return std::nullopt;
    }
    case TQuerySave::No:
        return AResult;
    case TQuerySave::Cancel:
        break;
    }
    return std::nullopt;
}

void TRichTextEditorDlg::done(int AResult) {
    // Tests for presence, not value, so Rejected (0) still closes.
    if (const std::optional<int> result = FormCloseQuery(AResult)) TYRForm::done(*result);
}
