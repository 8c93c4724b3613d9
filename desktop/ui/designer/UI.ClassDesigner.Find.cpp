// The class designer's find: one modeless dialog for the active tab's text (the field list's and
// the index list's cells, the code editors of the Layout, Script, SQL and DDL tabs); Ctrl+F opens
// it, F3 and Shift+F3 search again.
#include "desktop/ui/designer/UI.ClassDesigner.Find.h"

#include "desktop/ui/designer/UI.ClassDesigner.DDL.h"
#include "desktop/ui/designer/UI.ClassDesigner.SQL.h"
#include "desktop/ui/designer/UI.ClassDesigner.h"
#include "desktop/ui/designer/UI.LayoutDesigner.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Common/Common.Settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

// Builds the find dialog and carries out its searches for the designer. The dialog only holds the
// text, direction and case choice and calls OnFind and OnClose; the designer sets both callbacks
// when it first makes the dialog. Each find reads the choices afresh and goes by the active tab:
// the field and index lists are walked here as a grid by SearchGrid, while the other tabs pass the
// text on to their editors. The last text is kept in the settings, and the SQL or DDL editor to
// search is fixed when the dialog is opened, since the dialog then takes the focus.
TClassDesignerFindDialog::TClassDesignerFindDialog(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout();
    auto* line = new QHBoxLayout();
    line->addWidget(new QLabel(QStringLiteral("Fi&nd what:"), this));
    edFindText = new QLineEdit(this);
    edFindText->setObjectName(QStringLiteral("edFindText"));
    line->addWidget(edFindText, 1);
    left->addLayout(line);
    auto* options = new QHBoxLayout();
    chkMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    options->addWidget(chkMatchCase);
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto* directionLayout = new QHBoxLayout(direction);
    rbUp = new QRadioButton(QStringLiteral("&Up"), direction);
    rbUp->setObjectName(QStringLiteral("rbUp"));
    rbDown = new QRadioButton(QStringLiteral("&Down"), direction);
    rbDown->setObjectName(QStringLiteral("rbDown"));
    directionLayout->addWidget(rbUp);
    directionLayout->addWidget(rbDown);
    options->addWidget(direction);
    left->addLayout(options);
    layout->addLayout(left, 1);
    auto* buttons = new QVBoxLayout();
    btnFindNext = new QPushButton(QStringLiteral("&Find Next"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    btnFindNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(btnFindNext);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    rbDown->setChecked(true);
    connect(btnFindNext, &QPushButton::clicked, this, [this] {
        if (OnFind && !FindText().isEmpty()) OnFind();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TClassDesignerFindDialog::FindText() const {
    return edFindText->text();
}

void TClassDesignerFindDialog::SetFindText(const QString& AText) {
    edFindText->setText(AText);
}

bool TClassDesignerFindDialog::Down() const {
    return rbDown->isChecked();
}

// Only the wanted button is ticked; the two share the group box as parent, so Qt unticks the other
// one by itself.
void TClassDesignerFindDialog::SetDown(bool AValue) {
    (AValue ? rbDown : rbUp)->setChecked(true);
}

bool TClassDesignerFindDialog::MatchCase() const {
    return chkMatchCase->isChecked();
}

// Cancel, Escape and the window's close button all end in done, so overriding it catches each way
// out. OnClose runs after the base call has hidden the dialog, because the designer then moves the
// focus back to the searched tab.
void TClassDesignerFindDialog::done(int AResult) {
    QDialog::done(AResult);
    if (OnClose) OnClose();
}

// ---------------------------------------------------------------------------------------------
// The designer's side

namespace {

const QString SFindText = QStringLiteral("FindText");

ISettingsStorage* DesignerSettings() {
    return Settings()->GetSettings(QStringLiteral("ClassDesigner"));
}

// An empty cell never matches, whatever the text. Without case both sides are lowered first: "TOM"
// is found in "Customer" because "customer" contains "tom". An empty text would match each cell
// that has content, so the dialog and the F3 key do not search with one.
bool Matches(const QString& ACell, const QString& AText, bool AMatchCase) {
    if (ACell.isEmpty()) return false;
    return AMatchCase ? ACell.contains(AText) : ACell.toLower().contains(AText.toLower());
}

// The cells of a list in search order: each row's visible columns in their shown order.
struct TCellCursor {
    // In a start cursor Column is a position in the list of visible columns, but in a found cursor
    // it is the model's own column number. The two differ as soon as a column is hidden or moved.
    int Row = 0, Column = 0;
};

// Searches the rows × columns grid from the cell after (or before) the start; a second run from
// the other end covers the rest, the start cell included.
template <class TMatch>
bool SearchGrid(int ARows, const QList<int>& AColumns, TCellCursor AStart, bool AForward, bool AHadStart,
                const TMatch& AMatch, TCellCursor& AFound) {
    // Cells are numbered row by row, cell = row * columns + position. With 3 rows and 2 columns, a
    // forward search after row 1, position 1 starts from cell 3: it tries 4 and 5, then runs from
    // 0 and comes to cell 3 itself last of the untried ones.
    const int columns = int(AColumns.size());
    if (ARows <= 0 || columns == 0) return false;
    const int total = ARows * columns;
    // Both ends are included. A start already past the end, such as 6 to 5 going forward or -1 to
    // 0 going back, gives an empty run, so a focus on the very last or first cell needs no case of
    // its own.
    const auto run = [&](int AFrom, int ATo) {
        for (int cell = AFrom; AForward ? cell <= ATo : cell >= ATo; cell += AForward ? 1 : -1)
            if (AMatch(cell / columns, AColumns[cell % columns])) {
                AFound = {cell / columns, AColumns[cell % columns]};
                return true;
            }
        return false;
    };
    const int start = AStart.Row * columns + AStart.Column;
    if (AForward) {
        const int from = AHadStart ? start + 1 : start;
        if (run(from, total - 1)) return true;
        // When the first run began at cell 0 it has covered the whole grid, and a second one would
        // only repeat it.
        return from != 0 && run(0, total - 1);
    }
    const int from = AHadStart ? start - 1 : start;
    if (run(from, 0)) return true;
    return run(total - 1, 0);
}

// The visible columns of a view's header in their shown order.
QList<int> VisibleColumns(const QHeaderView* AHeader, int ACount) {
    // Walks the shown positions and notes the model column at each. If column 3 was dragged to the
    // front and column 1 is hidden, four columns give 3, 0, 2, and the search moves through the
    // cells as the user sees them.
    QList<int> columns;
    for (int visual = 0; visual < ACount; ++visual) {
        const int logical = AHeader->logicalIndex(visual);
        if (logical >= 0 && !AHeader->isSectionHidden(logical)) columns << logical;
    }
    return columns;
}

} // namespace

// Gives the text the search compares, or an empty string for values without a readable one: empty,
// null, interface, array and object values and the type codes 512 to 517. Matches turns an empty
// string away, so such cells are passed over.
QString TClassDesigner::FindCellText(const TVariant& AValue) {
    const TVarType type = AValue.BaseType();
    if (AValue.IsEmpty() || AValue.IsNull() || AValue.IsInterface() || AValue.IsArray() || type == varObject ||
        (type >= 512 && type <= 517))
        return {};
    // A value that cannot be turned into text counts as empty, so one bad cell does not end the
    // search of the whole list. The dates 0 and -700000 count as blank too.
    try {
        if (type == varDate) {
            const double date = AValue.AsDouble();
            if (date == 0 || date == -700000) return {};
        }
        return AValue.AsString();
    } catch (const std::exception&) {
        return {};
    }
}

void TClassDesigner::ShowFindDialog() {
    // Forgets the editor of the last opening. It stays null when no SQL or DDL editor has the
    // focus, and a find on those tabs then does nothing. The focus must be asked for before show()
    // and activateWindow() below, which take it away.
    fSQLEditorForFindDialog = nullptr;
    QWidget* active = MainPageControl->ActivePage();
    const auto focused = [](std::initializer_list<QsciScintilla*> AEditors) -> QsciScintilla* {
        for (QsciScintilla* editor : AEditors)
            if (editor && editor->hasFocus()) return editor;
        return nullptr;
    };
    if (active == tsSQL && sqlPanel)
        fSQLEditorForFindDialog = focused({sqlPanel->sqlSelectEditor, sqlPanel->sqlInsertEditor,
                                           sqlPanel->sqlUpdateEditor, sqlPanel->sqlDeleteEditor});
    if (active == tsDDL && ddlPanel) fSQLEditorForFindDialog = focused({ddlPanel->ddlCreateEditor, ddlPanel->ddlAlterEditor});
    // Made once and kept: closing only hides it, so F3 can go on using its text and case choice.
    if (!FindDialog) {
        FindDialog = new TClassDesignerFindDialog(this);
        FindDialog->setWindowFlag(Qt::Dialog);
        FindDialog->OnFind = [this] {
            try {
                FindDialog_OnFind();
            } catch (const std::exception& e) {
                ShowException(e);
            }
        };
        FindDialog->OnClose = [this] { FindDialog_OnClose(); };
    }
    FindDialog->SetDown(true);
    FindDialog->SetFindText(DesignerSettings()->ValueDefault(SFindText, QString()).AsString());
    FindDialog->show();
    FindDialog->raise();
    FindDialog->activateWindow();
}

// The active tab is asked for at each search, not remembered from the opening, because the dialog
// is modeless and the user may change tabs while it is open. The text is stored before the search,
// so it is remembered even if nothing is found or the search throws.
void TClassDesigner::FindDialog_OnFind() {
    if (!FindDialog) return;
    const QString text = FindDialog->FindText();
    DesignerSettings()->SetValue(SFindText, text);
    const bool down = FindDialog->Down();
    const bool matchCase = FindDialog->MatchCase();
    QWidget* active = MainPageControl->ActivePage();
    if (active == tsFields) {
        down ? Fields_FindNext(text, matchCase) : Fields_FindPrev(text, matchCase);
    } else if (active == tsIndices) {
        down ? Indices_FindNext(text, matchCase) : Indices_FindPrev(text, matchCase);
    } else if (active == tsLayout) {
        if (fLayoutDesigner) down ? fLayoutDesigner->FindNext(text, matchCase) : fLayoutDesigner->FindPrev(text, matchCase);
    } else if (active == tsScript) {
        down ? FindNext(*ScriptEditor, text, matchCase) : FindPrev(*ScriptEditor, text, matchCase);
    } else if ((active == tsSQL || active == tsDDL) && fSQLEditorForFindDialog) {
        down ? FindNext(*fSQLEditorForFindDialog, text, matchCase) : FindPrev(*fSQLEditorForFindDialog, text, matchCase);
    }
}

void TClassDesigner::FindDialog_OnClose() {
    QWidget* active = MainPageControl->ActivePage();
    if (active == tsLayout && fLayoutDesigner) fLayoutDesigner->setFocus();
    if (active == tsScript) ScriptEditor->setFocus();
    if ((active == tsSQL || active == tsDDL) && fSQLEditorForFindDialog) fSQLEditorForFindDialog->setFocus();
}

bool TClassDesigner::FindShortcut(QKeyEvent* AKey) {
    // The keypad flag is dropped so that it cannot spoil the exact comparison with Ctrl.
    const Qt::KeyboardModifiers mods = AKey->modifiers() & ~Qt::KeypadModifier;
    if (AKey->key() == Qt::Key_F && mods == Qt::ControlModifier) {
        ShowFindDialog();
        return true;
    }
    // F3 needs a dialog that was opened before, visible or not, and a text in it; otherwise the
    // key is left to others. The direction is set first because FindDialog_OnFind reads it from
    // the dialog, so Shift+F3 also leaves "Up" ticked there.
    if (AKey->key() == Qt::Key_F3 && FindDialog && !FindDialog->FindText().isEmpty()) {
        FindDialog->SetDown(!mods.testFlag(Qt::ShiftModifier));
        try {
            FindDialog_OnFind();
        } catch (const std::exception& e) {
            ShowException(e);
        }
        // Taken here: a key nobody takes goes on to each parent, which would search again.
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The field and index lists

namespace {

// Lists the tree depth first, each node before its children, collapsed branches included, so a
// match inside a closed branch is found too. The pointers stay owned by the model and hold only
// while its nodes do.
void CollectNodes(const std::vector<std::unique_ptr<TClassFieldsModel::TNode>>& ANodes,
                  std::vector<TClassFieldsModel::TNode*>& ARows) {
    for (const auto& node : ANodes) {
        ARows.push_back(node.get());
        CollectNodes(node->Children, ARows);
    }
}

// The stored value of a field-list cell.
TVariant FieldCellValue(const TClassFieldsModel* AModel, const TClassFieldsModel::TNode* ANode, int AColumn) {
    if (AColumn == TClassFieldsModel::colStateIcon) return {};
    const QString text = AModel->CellText(ANode, AColumn);
    return text.isEmpty() ? TVariant() : TVariant(text);
}

bool FieldsFind(TClassDesigner* ADesigner, const QString& AText, bool AMatchCase, bool AForward) {
    TClassFieldsModel* model = ADesigner->FieldsModel;
    QTreeView* view = ADesigner->tlFields;
    std::vector<TClassFieldsModel::TNode*> rows;
    CollectNodes(model->Roots(), rows);
    const QList<int> columns = VisibleColumns(view->header(), TClassFieldsModel::colCount);
    if (rows.empty() || columns.isEmpty()) return false;
    const QModelIndex current = view->currentIndex();
    TClassFieldsModel::TNode* focused = current.isValid() ? model->NodeOf(current) : nullptr;
    // Without a current row focused is null, which no listed node equals, so the search begins at
    // the first row, or at the last one going back.
    const auto row = std::find(rows.begin(), rows.end(), focused);
    const bool hadStart = row != rows.end();
    TCellCursor start{hadStart ? int(row - rows.begin()) : (AForward ? 0 : int(rows.size()) - 1), 0};
    const qsizetype column = hadStart ? columns.indexOf(current.column()) : -1;
    // With a focused row but no focused column the search starts at the row's first (last) cell.
    const bool startAfter = hadStart && column >= 0;
    start.Column = startAfter ? int(column) : (AForward ? 0 : int(columns.size()) - 1);
    TCellCursor found;
    const auto match = [&](int ARow, int AColumn) {
        return Matches(ADesigner->FindCellText(FieldCellValue(model, rows[size_t(ARow)], AColumn)), AText, AMatchCase);
    };
    if (!SearchGrid(int(rows.size()), columns, start, AForward, startAfter, match, found)) return false;
    TClassFieldsModel::TNode* node = rows[size_t(found.Row)];
    // The hidden root has no parent of its own.
    for (TClassFieldsModel::TNode* parent = node->Parent; parent && parent->Parent; parent = parent->Parent)
        view->expand(model->IndexOf(parent));
    // The parents were expanded above first, so that the row is on view when it becomes current.
    // The new current cell is also where the next search starts.
    view->setCurrentIndex(model->IndexOf(node, found.Column));
    return true;
}

// Same search as FieldsFind, on the table's plain rows. A focused row whose column is hidden is
// searched from its first shown cell, or its last one going back, that cell included.
bool IndicesFind(TClassDesigner* ADesigner, const QString& AText, bool AMatchCase, bool AForward) {
    QTableView* view = ADesigner->gIndicesView;
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model || model->rowCount() == 0) return false;
    const QList<int> columns = VisibleColumns(view->horizontalHeader(), model->columnCount());
    const QModelIndex current = view->currentIndex();
    const bool hadRow = current.isValid();
    const qsizetype column = hadRow ? columns.indexOf(current.column()) : -1;
    const bool startAfter = hadRow && column >= 0;
    TCellCursor start{hadRow ? current.row() : (AForward ? 0 : model->rowCount() - 1),
                      startAfter ? int(column) : (AForward ? 0 : int(columns.size()) - 1)};
    TCellCursor found;
    const auto match = [&](int ARow, int AColumn) {
        // Only text values are compared; a number or a boolean counts as an empty cell.
        const QVariant value = model->data(model->index(ARow, AColumn), Qt::DisplayRole);
        return Matches(value.typeId() == QMetaType::QString ? value.toString() : QString(), AText, AMatchCase);
    };
    if (!SearchGrid(model->rowCount(), columns, start, AForward, startAfter, match, found)) return false;
    view->setCurrentIndex(model->index(found.Row, found.Column));
    return true;
}

} // namespace

// Tells whether a cell was found. FindDialog_OnFind does not use the answer, so a miss simply
// leaves the current cell where it was.
bool TClassDesigner::Fields_FindNext(const QString& AText, bool AMatchCase) {
    return FieldsFind(this, AText, AMatchCase, true);
}

bool TClassDesigner::Fields_FindPrev(const QString& AText, bool AMatchCase) {
    return FieldsFind(this, AText, AMatchCase, false);
}

bool TClassDesigner::Indices_FindNext(const QString& AText, bool AMatchCase) {
    return IndicesFind(this, AText, AMatchCase, true);
}

bool TClassDesigner::Indices_FindPrev(const QString& AText, bool AMatchCase) {
    return IndicesFind(this, AText, AMatchCase, false);
}
