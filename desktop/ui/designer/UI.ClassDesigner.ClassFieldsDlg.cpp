// The list-field dialog: loading the chosen and the available rows, adding, removing, moving and
// relabelling them, and the writing back built on the side.
#include "desktop/ui/designer/UI.ClassDesigner.ClassFieldsDlg.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.DataClass.h"

#include "Common/Common.ClassFields.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Shown in two places, the tool tip of an available row and the red label beside the full name.
// The 30 in the text is not tied to the limit in CheckFieldNameLen, so the two have to be changed
// together.
const char* const LengthWarning = "Field Name length excedes 30 characters limit!";

// Bit 0 in search, bit 1 in result, bit 2 in attribute.
int VisibilityBits(TDataClassField::Visibility AFlags) {
    // Each flag gets a bit of its own, so a row can carry the visibility as a plain number: search
    // and attribute together give 1 + 4 = 5. VisibilityOf must read the same bits.
    return (AFlags.testFlag(TDataClassField::VisibilityBit::inSearch) ? 1 : 0) |
           (AFlags.testFlag(TDataClassField::VisibilityBit::inResult) ? 2 : 0) |
           (AFlags.testFlag(TDataClassField::VisibilityBit::inAttribute) ? 4 : 0);
}

// The inverse of VisibilityBits: 5 sets inSearch and inAttribute and clears inResult. Bits above
// the third are ignored.
TDataClassField::Visibility VisibilityOf(int ABits) {
    TDataClassField::Visibility flags;
    flags.setFlag(TDataClassField::VisibilityBit::inSearch, (ABits & 1) != 0);
    flags.setFlag(TDataClassField::VisibilityBit::inResult, (ABits & 2) != 0);
    flags.setFlag(TDataClassField::VisibilityBit::inAttribute, (ABits & 4) != 0);
    return flags;
}

// Copies the field's values into the row, so that editing in the dialog changes the row and not
// the field. AParentName already ends in "_" when it is not empty: CITY beneath the lookup ADDR
// becomes "ADDR_" + "CITY" = "ADDR_CITY". CanSelect and InLookup keep their defaults here;
// InitFields works them out for the available rows.
TListFieldsModel::TRow RowOf(TClassField* AField, const QString& AClass, const QString& AParentName,
                             const QString& AParentLabel, int ALevel) {
    TListFieldsModel::TRow row;
    row.LookupClass = AClass;
    row.ParentName = AParentName;
    row.Name = AParentName + AField->GetName();
    // The path of labels is kept apart from the row's own label, so that an edit touches just the
    // last part and the display joins the two.
    row.ParentLabel = AParentLabel;
    row.Label = AField->GetLabel();
    row.Level = ALevel;
    row.IsCaption = AField->GetCaptionField();
    row.Visibility = VisibilityBits(AField->VisibilityFlags());
    row.DisplayWidth = AField->GetDisplayWidth();
    row.DisplayHeight = AField->GetDisplayHeight();
    row.Attributes = int(AField->AttributesFlags().toInt());
    row.Hint = AField->GetHint();
    row.Description = AField->GetDescription();
    row.Field = AField;
    return row;
}

// Depth first: each field, then the list its lookup carries.
void Walk(TClassFields* AFields, const QString& AClass, const QString& AParentName, const QString& AParentLabel,
          int ALevel, std::vector<TListFieldsModel::TRow>& ARows) {
    // A null list ends the descent, so a lookup without one adds just its own row. The prefix
    // grows by one part a level: the lookup CITY inside ADDR passes on "ADDR_CITY_" and level 2,
    // and its field CODE becomes ADDR_CITY_CODE. The parent goes in ahead of its children.
    if (!AFields) return;
    for (TClassField* field : *AFields) {
        ARows.push_back(RowOf(field, AClass, AParentName, AParentLabel, ALevel));
        if (field->IsLookup())
            Walk(field->GetLookUp()->GetFields(), field->GetLookUp()->GetDataClass(),
                 AParentName + field->GetName() + u'_', AParentLabel + field->GetLabel() + u'/', ALevel + 1, ARows);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The lists' model

void TListFieldsModel::Reset(std::vector<TRow> ARows) {
    // A reset drops the views' current row and selection, and replacing the vector ends references
    // to its rows. Whoever holds a row across this call has to look it up again.
    beginResetModel();
    fRows = std::move(ARows);
    endResetModel();
}

void TListFieldsModel::Insert(int APosition, const TRow& ARow) {
    // A position out of range means the end, which is how AddField's -1 appends. A position equal
    // to the size is in range and appends as well.
    const int at = APosition < 0 || APosition > int(fRows.size()) ? int(fRows.size()) : APosition;
    // Qt needs the begin call before the vector changes and the end call after it; otherwise the
    // views' indexes and selection no longer match the rows.
    beginInsertRows({}, at, at);
    fRows.insert(fRows.begin() + at, ARow);
    endInsertRows();
}

void TListFieldsModel::Remove(int APosition) {
    // The position is not checked, so the caller must pass an existing row. The rows after it move
    // up by one, which matters when several are removed in turn.
    beginRemoveRows({}, APosition, APosition);
    fRows.erase(fRows.begin() + APosition);
    endRemoveRows();
}

void TListFieldsModel::Swap(int A, int B) {
    // The two rows trade contents, which the views learn as changed data and not as a move. The
    // current index therefore stays at its position, and the Up and Down handlers move it
    // themselves.
    std::swap(fRows[size_t(A)], fRows[size_t(B)]);
    Changed(A);
    Changed(B);
}

void TListFieldsModel::Changed(int ARow) {
    // Covers the whole row, since a change may show in the text as well as in the colour of both
    // columns. Code that alters a row through Rows() has to call this, or the views keep the old
    // look.
    emit dataChanged(index(ARow, 0), index(ARow, colCount - 1));
}

int TListFieldsModel::FindByName(const QString& AName) const {
    // Field names differ by more than case here, so "Addr_City" finds ADDR_CITY. Among duplicates
    // the lowest row wins.
    for (size_t i = 0; i < fRows.size(); ++i)
        if (fRows[i].Name.compare(AName, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int TListFieldsModel::rowCount(const QModelIndex& AParent) const {
    // A valid parent has no rows beneath it: the nesting lives in the Level and ParentName of the
    // rows, and to Qt the list is flat.
    return AParent.isValid() ? 0 : int(fRows.size());
}

int TListFieldsModel::columnCount(const QModelIndex&) const {
    return colCount;
}

QVariant TListFieldsModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid()) return {};
    const TRow& row = fRows[size_t(AIndex.row())];
    switch (ARole) {
    case Qt::DisplayRole:
        // The name column shows the plain row name; the label column goes through the dialog's
        // LabelText rule and falls back to the bare label when none is set.
        if (AIndex.column() == colName) return row.Name;
        return LabelText ? LabelText(row) : row.Label;
    case Qt::EditRole:
        // The editor starts from the bare label. With the display text the parent path and the
        // "(Was: ...)" note would be written into the label on commit.
        return AIndex.column() == colName ? row.Name : row.Label;
    case Qt::ForegroundRole:
        return Foreground ? Foreground(row) : QVariant();
    case Qt::ToolTipRole:
        if (Hint)
            if (const QString hint = Hint(row); !hint.isEmpty()) return hint;
        return {};
    default:
        return {};
    }
}

bool TListFieldsModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
    // Only the label column of the chosen list accepts an edit, the same rule as in flags().
    // Returning false tells the view that nothing was stored.
    if (!fChosen || !AIndex.isValid() || AIndex.column() != colLabel || ARole != Qt::EditRole) return false;
    // Called before the new label is stored, because the handler reads the old one from the row to
    // find it in the children's paths.
    if (OnLabelEdited) OnLabelEdited(AIndex.row(), AValue.toString());
    fRows[size_t(AIndex.row())].Label = AValue.toString();
    Changed(AIndex.row());
    return true;
}

QVariant TListFieldsModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    return ASection == colName ? QStringLiteral("Field") : QStringLiteral("Label");
}

Qt::ItemFlags TListFieldsModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without this flag the view opens no editor, whatever its edit triggers are. The available
    // list is built with fChosen false and so stays read-only.
    if (fChosen && AIndex.column() == colLabel) flags |= Qt::ItemIsEditable;
    return flags;
}

// ---------------------------------------------------------------------------------------------
// The dialog

TDataClassListFieldDialog::TDataClassListFieldDialog(QWidget* AOwner, TClassField* AField,
                                                     std::vector<TRef<TDataClass>> AClasses)
    : TYRForm(AOwner), fField(AField), fClasses(std::move(AClasses)) {
    setWindowTitle(QStringLiteral("Choose Lookup Fields"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(932, 487);
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout();
    // Builds one captioned list. The view gets its model here, which also gives it the selection
    // model that the connections further down rely on.
    const auto list = [this](const char* AName, const char* ACaption, TListFieldsModel* AModel) {
        auto* box = new QVBoxLayout();
        box->addWidget(new QLabel(QLatin1String(ACaption), this));
        auto* view = new QTreeView(this);
        view->setObjectName(QLatin1String(AName));
        view->setModel(AModel);
        view->setRootIsDecorated(false);
        // The rows' order is the order written back on OK, so a view row has to stay the same
        // number as a model row.
        view->setSortingEnabled(false);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->header()->setSectionResizeMode(QHeaderView::Stretch);
        box->addWidget(view, 1);
        return std::make_pair(box, view);
    };
    LookupFields = new TListFieldsModel(this, true);
    AvailableFields = new TListFieldsModel(this, false);
    auto [chosenBox, chosenView] = list("tlLookupFields", "Lookup Fields:", LookupFields);
    auto [availableBox, availableView] = list("tlFields", "Available Fields:", AvailableFields);
    tlLookupFields = chosenView;
    tlFields = availableView;
    tlLookupFields->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::SelectedClicked);
    // A double click in this list adds the field, so it must not open an editor.
    tlFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* buttons = new QVBoxLayout();
    btnRemove = new QPushButton(QStringLiteral(">>"), this);
    btnAdd = new QPushButton(QStringLiteral("<<"), this);
    btnUp = new QPushButton(QStringLiteral("Up"), this);
    btnDown = new QPushButton(QStringLiteral("Down"), this);
    buttons->addWidget(btnRemove);
    buttons->addWidget(btnAdd);
    buttons->addStretch(1);
    buttons->addWidget(btnUp);
    buttons->addWidget(btnDown);
    buttons->addStretch(1);
    auto* buttonColumn = new QWidget(this);
    buttonColumn->setFixedWidth(50);
    buttonColumn->setLayout(buttons);
    lists->addLayout(chosenBox, 1);
    lists->addWidget(buttonColumn);
    lists->addLayout(availableBox, 1);
    layout->addLayout(lists, 1);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(new QLabel(QStringLiteral("Full Name:"), this));
    edFullName = new QLineEdit(this);
    edFullName->setObjectName(QStringLiteral("edFullName"));
    edFullName->setReadOnly(true);
    bottom->addWidget(edFullName, 1);
    lblLengthWarning = new QLabel(QLatin1String(LengthWarning), this);
    lblLengthWarning->setStyleSheet(QStringLiteral("color: red"));
    lblLengthWarning->hide();
    bottom->addWidget(lblLengthWarning);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnOK->setDefault(true);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    // The display rules.
    AvailableFields->LabelText = [](const TListFieldsModel::TRow& ARow) { return ARow.ParentLabel + ARow.Label; };
    // Grey is tested first, so a chosen row is grey even when its name is too long. Red marks the
    // rows whose CanSelect is false: a full name over the limit or a calculated field.
    AvailableFields->Foreground = [](const TListFieldsModel::TRow& ARow) -> QVariant {
        if (ARow.InLookup) return QColor(Qt::gray);
        if (!ARow.CanSelect) return QColor(Qt::red);
        return {};
    };
    // Reads the length afresh from the row's full name, so a red row without a tool tip is one
    // that is calculated and not too long.
    AvailableFields->Hint = [this](const TListFieldsModel::TRow& ARow) {
        return CheckFieldNameLen(FullName(ARow)) ? QString() : QLatin1String(LengthWarning);
    };
    // Compares the row's label with that of the available field of the same name. If the class
    // says "City" and the row "Town" beneath "Address/", the text is "Address/Town (Was: City)". A
    // row whose name is not among the available ones gets no note.
    LookupFields->LabelText = [this](const TListFieldsModel::TRow& ARow) {
        QString text = ARow.Label;
        const int source = AvailableFields->FindByName(ARow.Name);
        if (source >= 0)
            if (TClassField* field = AvailableFields->Rows()[size_t(source)].Field; field && field->GetLabel() != ARow.Label)
                text += QStringLiteral(" (Was: ") + field->GetLabel() + u')';
        return ARow.ParentLabel + text;
    };
    // An edit committed with the same text leaves the children's paths alone.
    LookupFields->OnLabelEdited = [this](int ARow, const QString& ALabel) {
        const QString old = LookupFields->Rows()[size_t(ARow)].Label;
        if (ALabel != old) RelabelChildren(ARow, old, ALabel);
    };

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(tlFields, &QAbstractItemView::doubleClicked, this, [this] { btnAddClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    connect(btnUp, &QPushButton::clicked, this, [this] { btnUpClick(); });
    connect(btnDown, &QPushButton::clicked, this, [this] { btnDownClick(); });
    // The dialog is accepted only after SaveFields has returned, so Execute cannot report true for
    // a list that failed to be written.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        try {
            SaveFields();
            accept();
        } catch (const std::exception& e) {
            // The dialog stays open; the lookup is as it was.
            ShowException(e);
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after setModel, since a view gets a new selection model with its model and a
    // connection to an earlier one would stay silent. The index is invalid when the current row is
    // cleared, for instance by a reset, and there is then no row to show.
    connect(tlFields->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& AAt) {
        if (!AAt.isValid()) return;
        ShowFullName(&AvailableFields->Rows()[size_t(AAt.row())], true);
    });
    connect(tlLookupFields->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& AAt) {
                if (!AAt.isValid()) return;
                ShowFullName(&LookupFields->Rows()[size_t(AAt.row())], false);
            });
}

TDataClassListFieldDialog::~TDataClassListFieldDialog() = default;

bool TDataClassListFieldDialog::Execute(QWidget* AOwner, TClassField* AField,
                                        const std::vector<TRef<TDataClass>>& AClasses) {
    // The dialog works on its own copy of the class list. AField is held as a plain pointer and
    // has to outlive the call.
    auto dialog = std::make_unique<TDataClassListFieldDialog>(AOwner, AField, AClasses);
    return dialog->exec() == QDialog::Accepted;
}

void TDataClassListFieldDialog::showEvent(QShowEvent* AEvent) {
    TYRForm::showEvent(AEvent);
    // A window can be shown more than once in its life. Loading again would throw away the choices
    // and labels edited since the first time.
    if (fShown) return;
    fShown = true;
    // The chosen rows first, so that the available ones can be marked.
    LoadFields();
    InitFields();
}

QString TDataClassListFieldDialog::FullName(const TListFieldsModel::TRow& ARow) const {
    // The name whose length is limited: for the lookup CLIENT and the row ADDR_CITY it is
    // CLIENT_ADDR_CITY, 16 characters. A name of exactly 30 still fits.
    return fField->GetName() + u'_' + ARow.Name;
}

bool TDataClassListFieldDialog::IsFieldInLookup(const QString& AName) const {
    return LookupFields->FindByName(AName) >= 0;
}

void TDataClassListFieldDialog::LoadFields() {
    std::vector<TListFieldsModel::TRow> rows;
    TClassFieldLookupDefinition* lookup = fField->GetLookUp();
    // Walks the lists the lookup carries, with their own labels and order. The rows' Field then
    // points into those lists, so they must stay intact until SaveFields has used them.
    Walk(lookup->GetFields(), lookup->GetDataClass(), QString(), QString(), 0, rows);
    LookupFields->Reset(std::move(rows));
}

void TDataClassListFieldDialog::InitFields() {
    std::vector<TListFieldsModel::TRow> rows;
    // The available rows come from the first class of this name, compared with case. When no class
    // matches, the list is left empty.
    const QString name = fField->GetLookUp()->GetDataClass();
    for (const TRef<TDataClass>& cls : fClasses)
        if (cls && cls->GetName() == name) {
            Walk(cls->GetFields(), name, QString(), QString(), 0, rows);
            break;
        }
    for (TListFieldsModel::TRow& row : rows) {
        // Computed once from the chosen rows, so LoadFields has to run first. Afterwards AddField
        // and btnRemoveClick keep the mark in step.
        row.InLookup = IsFieldInLookup(row.Name);
        // CanSelect only steers the colour. btnAddClick asks IsCalculated itself and lets a name
        // that is too long through.
        row.CanSelect = CheckFieldNameLen(FullName(row)) && !row.Field->IsCalculated();
    }
    AvailableFields->Reset(std::move(rows));
}

void TDataClassListFieldDialog::ShowFullName(const TListFieldsModel::TRow* ARow, bool AWarning) {
    const QString name = FullName(*ARow);
    const bool fits = CheckFieldNameLen(name);
    edFullName->setText(name);
    edFullName->setStyleSheet(fits ? QString() : QStringLiteral("color: red"));
    // For a chosen row the warning label is left as it was, and only the red text tells that the
    // name is too long.
    if (AWarning) lblLengthWarning->setVisible(!fits);
}

void TDataClassListFieldDialog::FocusAvailable(const QString& AName) {
    const int at = AvailableFields->FindByName(AName);
    // An unknown name clears the current row. The handler of currentChanged ignores the invalid
    // index, so the full name last shown stays.
    tlFields->setCurrentIndex(at < 0 ? QModelIndex() : AvailableFields->index(at, 0));
}

void TDataClassListFieldDialog::FocusChosen(const QString& AName) {
    const int at = LookupFields->FindByName(AName);
    tlLookupFields->setCurrentIndex(at < 0 ? QModelIndex() : LookupFields->index(at, 0));
}

std::vector<int> TDataClassListFieldDialog::ChildRows(int ARow) const {
    // Beneath a row are the rows of its lookup's list: their parent name is its name and "_", one
    // level down. A plain prefix would take CODE2 for a child of CODE.
    std::vector<int> rows;
    const TListFieldsModel::TRow& parent = LookupFields->Rows()[size_t(ARow)];
    // The level is compared along with the prefix because two lookups can share one: A_B at level
    // 0 and B inside A both give "A_B_". The children of the first are at level 1, those of the
    // second at level 2.
    const QString prefix = parent.Name + u'_';
    for (size_t i = 0; i < LookupFields->Rows().size(); ++i) {
        const TListFieldsModel::TRow& row = LookupFields->Rows()[i];
        if (row.Level == parent.Level + 1 && row.ParentName.compare(prefix, Qt::CaseInsensitive) == 0)
            rows.push_back(int(i));
    }
    return rows;
}

std::vector<int> TDataClassListFieldDialog::RowsBeneath(int ARow) const {
    std::vector<int> rows;
    // Recursion ends because each step goes one level deeper. The result follows the nesting and
    // not the row numbers, as Up and Down can put a child above its parent, so a caller that needs
    // row order has to sort.
    for (int child : ChildRows(ARow)) {
        rows.push_back(child);
        for (int deeper : RowsBeneath(child))
            rows.push_back(deeper);
    }
    return rows;
}

void TDataClassListFieldDialog::btnAddClick() {
    const QModelIndex at = tlFields->currentIndex();
    if (!at.isValid()) return;
    const TListFieldsModel::TRow& row = AvailableFields->Rows()[size_t(at.row())];
    // Stops a second add of the same field and the add of a calculated one. A double click on a
    // grey row therefore does nothing.
    if (!row.Field || row.InLookup || row.Field->IsCalculated()) return;
    AddField(at.row());
}

void TDataClassListFieldDialog::AddField(int AAvailable) {
    const TListFieldsModel::TRow source = AvailableFields->Rows()[size_t(AAvailable)];
    QString parentName = source.ParentName;
    // Turns the prefix back into the name of the lookup row: "ADDR_CITY_" becomes "ADDR_CITY",
    // which FindByName can look up.
    while (parentName.endsWith(u'_'))
        parentName.chop(1);
    // A field of a nested list brings its lookup row first.
    if (source.Level > 0)
        if (const int parent = AvailableFields->FindByName(parentName); parent >= 0) AddField(parent);
    // Checked after the parents were brought in. It ends the recursion's work for a parent that is
    // already chosen, so its label and place stay as they are.
    if (IsFieldInLookup(source.Name)) return;
    std::vector<TListFieldsModel::TRow>& chosen = LookupFields->Rows();
    // -1 appends, which holds for a top-level field and for the first field of a nested list.
    // Otherwise the last match wins: with ADDR, ADDR_CITY and NAME chosen, adding ADDR_ZIP matches
    // row 1 and goes in at 2, ahead of NAME.
    int position = -1;
    if (source.Level > 0) {
        // After the last chosen row of the same nested list.
        for (size_t i = 0; i < chosen.size(); ++i)
            for (const TListFieldsModel::TRow& sibling : AvailableFields->Rows())
                if (sibling.Level == source.Level && sibling.ParentName == source.ParentName &&
                    chosen[i].Name == sibling.Name)
                    position = int(i) + 1;
    }
    // Starts from the values of the field in the class, so display size, hint, description and
    // attributes are the class's defaults.
    TListFieldsModel::TRow row = RowOf(source.Field, source.LookupClass, source.ParentName, source.ParentLabel,
                                       source.Level);
    row.Name = source.Name;
    row.Label = source.Label;
    // The path is taken from the chosen parent, which may have been relabelled: if ADDR now reads
    // "Home", the new row gets "Home/" and not the class's "Address/".
    if (const int parent = LookupFields->FindByName(parentName); source.Level > 0 && parent >= 0)
        row.ParentLabel = chosen[size_t(parent)].ParentLabel + chosen[size_t(parent)].Label + u'/';
    row.IsCaption = false;
    // A newly added field is visible in search, result and attribute (1 + 2 + 4), whatever its
    // flags in the class are.
    row.Visibility = 7;
    LookupFields->Insert(position, row);
    AvailableFields->Rows()[size_t(AAvailable)].InLookup = true;
    AvailableFields->Changed(AAvailable);
}

void TDataClassListFieldDialog::btnRemoveClick() {
    const QModelIndex at = tlLookupFields->currentIndex();
    if (!at.isValid()) return;
    // The children go along with their lookup. Left behind, they would be shown but not written,
    // since SaveFields reaches them only through their parent.
    std::vector<int> rows = RowsBeneath(at.row());
    rows.push_back(at.row());
    std::sort(rows.begin(), rows.end());
    QStringList names;
    // From the bottom up, because each removal shifts the rows after it: of rows 2 and 5, taking 2
    // first would turn 5 into 4. The name is noted before the row goes.
    for (auto each = rows.rbegin(); each != rows.rend(); ++each) {
        names << LookupFields->Rows()[size_t(*each)].Name;
        LookupFields->Remove(*each);
    }
    // Clears the marks in the available list, so that the removed fields lose their grey and can
    // be added again. A name the class does not have is skipped.
    for (const QString& name : names)
        if (const int available = AvailableFields->FindByName(name); available >= 0) {
            AvailableFields->Rows()[size_t(available)].InLookup = false;
            AvailableFields->Changed(available);
        }
}

void TDataClassListFieldDialog::btnUpClick() {
    const QModelIndex at = tlLookupFields->currentIndex();
    if (!at.isValid() || at.row() == 0) return;
    // Swaps with the neighbour whatever its level. Moving a lookup leaves its children where they
    // are; they still belong to it, as ChildRows goes by name and level.
    LookupFields->Swap(at.row(), at.row() - 1);
    // The index is a position and still holds the old row number after the swap, so the current
    // row has to follow the moved field by hand.
    tlLookupFields->setCurrentIndex(LookupFields->index(at.row() - 1, 0));
}

void TDataClassListFieldDialog::btnDownClick() {
    const QModelIndex at = tlLookupFields->currentIndex();
    if (!at.isValid() || at.row() + 1 >= LookupFields->rowCount()) return;
    LookupFields->Swap(at.row(), at.row() + 1);
    tlLookupFields->setCurrentIndex(LookupFields->index(at.row() + 1, 0));
}

void TDataClassListFieldDialog::RelabelChildren(int ARow, const QString& AOld, const QString& ANew) {
    // Takes in every depth, since the label of a lookup is part of the path of all the rows
    // beneath it and not just of its direct children.
    for (int child : RowsBeneath(ARow)) {
        TListFieldsModel::TRow& row = LookupFields->Rows()[size_t(child)];
        row.ParentLabel.replace(AOld, ANew, Qt::CaseSensitive);
        LookupFields->Changed(child);
    }
}

void TDataClassListFieldDialog::FillField(TClassField* ATarget, int AChosen) {
    const TListFieldsModel::TRow& row = LookupFields->Rows()[size_t(AChosen)];
    // From the available field of that name; a field gone from the lookup class keeps the
    // definition it was loaded from.
    const int available = AvailableFields->FindByName(row.Name);
    // The available field is preferred, so changes made to the class since the list was saved are
    // picked up for whatever the row does not carry itself.
    TClassField* source = available >= 0 ? AvailableFields->Rows()[size_t(available)].Field : row.Field;
    if (!source) throw Exception(QStringLiteral("Field %1 is not found in class %2").arg(row.Name, row.LookupClass));
    // Assign comes first, so that the values set from the row afterwards are the ones that stand.
    ATarget->Assign(source);
    ATarget->SetLabel(row.Label);
    ATarget->SetCaptionField(row.IsCaption);
    ATarget->SetVisibilityFlags(VisibilityOf(row.Visibility));
    ATarget->SetDisplayWidth(row.DisplayWidth);
    ATarget->SetDisplayHeight(row.DisplayHeight);
    ATarget->SetAttributesFlags(TClassFieldAttributes::fromInt(row.Attributes));
    ATarget->SetHint(row.Hint);
    ATarget->SetDescription(row.Description);
    if (!ATarget->IsLookup()) return;
    TClassFields* nested = ATarget->GetLookUp()->GetFields();
    // The nested list is built from the chosen rows alone; what Assign brought along is dropped,
    // or fields that were not chosen would stay in it.
    nested->Clear();
    ATarget->GetLookUp()->ClearNormalizedFields();
    // ChildRows returns ascending row numbers, so the order in the dialog becomes the order of the
    // nested list. A lookup without chosen children ends up with an empty one.
    for (int child : ChildRows(AChosen))
        FillField(nested->Add(), child);
}

void TDataClassListFieldDialog::SaveFields() {
    // The new list is built on the side and takes the lookup's place only when it is whole.
    TClassFieldLookupDefinition* lookup = fField->GetLookUp();
    TClassFields fresh(lookup->GetDataClass(), false);
    // Only top-level rows are started here; FillField descends to the others. Their order among
    // themselves is kept, whatever nested rows stand in between.
    for (size_t i = 0; i < LookupFields->Rows().size(); ++i)
        if (LookupFields->Rows()[i].Level == 0) FillField(fresh.Add(), int(i));
    // From here on the lookup changes. It must come after the last FillField, because a chosen
    // row's Field may point into the list that is cleared now, and because an exception raised
    // there then leaves the lookup untouched.
    lookup->ClearNormalizedFields();
    lookup->GetFields()->Clear();
    lookup->SetFields(&fresh);
}
