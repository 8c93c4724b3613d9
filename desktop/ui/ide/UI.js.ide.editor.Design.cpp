// The script editor's design page: the page designer gets the layout block's rows at each visit and
// gives its regenerated code back when another page is shown, on Save and on ShowCode with saving.
// The exchange is whole-block; the designer writes only a valid layout it changed.
#include "desktop/ui/ide/UI.js.ide.designer.h"
#include "desktop/ui/ide/UI.js.ide.editor.h"

#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// Rows are tested with contains, so the opening row counts as a marker with the note behind it
// too.
const QString SLayoutMarker = QStringLiteral("//<LAYOUT DESIGN>");
const QString SLayoutMarkerNote = QStringLiteral(" Changing this code manually might break the Page Designer.");
const QString SCrLf = QStringLiteral("\r\n");

QString TrimmedLeft(const QString& AText) {
    qsizetype from = 0;
    while (from < AText.size() && AText[from].isSpace())
        ++from;
    return AText.mid(from);
}

} // namespace

// The control is built at the first visit only; the client, icons, code and read-only state are
// brought up to date at each one.
void TJavaScriptEditor::InitDesigner() {
    if (!_PageDesigner) {
        _PageDesigner = new TPageDesignerControl(DesignerLayoutRoot, _IsOnlyLayoutDesigner);
        _PageDesigner->setObjectName(QStringLiteral("PageDesigner"));
        _PageDesigner->SetClient(_Client);
        _PageDesigner->SetIcons(_icons);
        _PageDesigner->setFocusPolicy(Qt::NoFocus);
        _PageDesigner->OnKeyDown = [this](QObject*, int& AKey, Qt::KeyboardModifiers AShift) {
            QKeyEvent event(QEvent::KeyPress, AKey, AShift);
            if (ProcessKeyDown(&event)) AKey = 0;
        };
        auto* layout = new QVBoxLayout(DesignerLayoutRoot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_PageDesigner);
        _PageDesigner->lower();
        _PageDesigner->show();
    }
    // A client given after the first visit: the page is built again in its context.
    if (_PageDesigner->Client() != _Client) {
        _PageDesigner->Clear();
        _PageDesigner->SetClient(_Client);
    }
    _PageDesigner->SetIcons(_icons);
    int32_t start = -1, end = -1, col = 0;
    GetLayoutCodeLineBorders(start, end, col);
    QString code;
    // Only rows strictly between the borders count: with start 4 and end 8 these are 5 to 7, and
    // with both at -1 there are none, so the text is empty. The indent dropped here is put back by
    // SaveDesigner.
    for (int32_t row = start + 1; row < end && row < GetScriptLineCount(); ++row)
        code += TrimmedLeft(Row(row)) + SCrLf;
    while (!code.isEmpty() && code.back().isSpace())
        code.chop(1);
    _PageDesigner->Init(this, code);
    _PageDesigner->SetEnabled(true);
    _PageDesigner->SetReadOnly(GetReadOnly());
}

void TJavaScriptEditor::SaveDesigner() {
    if (!_PageDesigner || !_PageDesigner->LayoutIsValid() || !_PageDesigner->IsModified()) return;
    // Both texts first: a layout the designer cannot write leaves the script as it was.
    const QStringList code = _PageDesigner->GetLayoutCode().split(SCrLf);
    // Empty lines stay in the layout code but are dropped here, as AddImport would find an empty
    // text in the first import row or insert a blank one.
    const QStringList imports = _PageDesigner->GetImportsCode().split(SCrLf, Qt::SkipEmptyParts);
    const bool readOnly = _Editor->isReadOnly();
    // Scintilla ignores edits to a read-only document, so the flag is lifted for the rows and put
    // back at the end.
    _Editor->setReadOnly(false);
    _Editor->setUpdatesEnabled(false);
    _Editor->beginUndoAction();
    int32_t start = -1, end = -1, col = 0;
    GetLayoutCodeLineBorders(start, end, col);
    const QString indent(col, u' ');
    if (Row(start).contains(SLayoutMarker)) {
        // The marker rows stay and the rows between them go; with no rows between them there is
        // nothing to delete.
        if (end > start + 1) DeleteRows(start + 1, end - 1);
    } else {
        InsertRow(start, indent + SLayoutMarker + SLayoutMarkerNote);
        InsertRow(end, indent + SLayoutMarker);
    }
    // With start 4 the first line goes to row 5 and the next to row 6, which keeps their order.
    for (qsizetype i = 0; i < code.size(); ++i)
        InsertRow(start + 1 + int32_t(i), indent + code[i]);
    // Imports come last: a row added at the top moves the block down, and start would no longer
    // point at its marker.
    for (const QString& line : imports)
        AddImport(line);
    _Editor->endUndoAction();
    _Editor->setUpdatesEnabled(true);
    _Editor->setReadOnly(readOnly);
    fLayoutBlockChanged = true;
    _PageDesigner->SetIsModified(false);
}

// Walks the unbroken run of import rows at the top. A row that begins with AText ends the search
// with nothing added; otherwise the text goes right below the run, or to row 0 when there is none.
void TJavaScriptEditor::AddImport(const QString& AText) {
    const int32_t rows = GetScriptLineCount();
    int32_t row = 0;
    for (; row < rows; ++row) {
        const QString line = Row(row);
        if (!line.startsWith(QStringLiteral("import"))) break;
        if (line.startsWith(AText)) return;
    }
    InsertRow(row, AText);
}

void TJavaScriptEditor::InsertRow(int32_t ARow, const QString& AText) {
    const QString eol = _Editor->eolMode() == QsciScintilla::EolWindows ? SCrLf : QStringLiteral("\n");
    const int32_t rows = GetScriptLineCount();
    if (ARow < rows) {
        _Editor->insertAt(AText + eol, ARow, 0);
        return;
    }
    // Past the end: the missing rows first, each ended.
    QString tail;
    const QString text = GetScript();
    if (!text.isEmpty() && !text.endsWith(u'\n')) tail += eol;
    // For the script "a", counted as one row, and ARow 3, the tail is one break to end "a" and two
    // for the empty rows 1 and 2.
    for (int32_t row = rows; row < ARow; ++row)
        tail += eol;
    _Editor->append(tail + AText + eol);
}

// Both rows are included: the range runs to the start of the row after ALast, so the line breaks
// go too. The positions are bytes, and SCI_DELETERANGE takes a start and a length.
void TJavaScriptEditor::DeleteRows(int32_t AFirst, int32_t ALast) {
    const auto from = _Editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, AFirst);
    const auto to = _Editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, ALast + 1);
    _Editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, from, to - from);
}
