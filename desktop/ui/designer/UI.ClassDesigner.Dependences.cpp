// The "Dependences" tab: the classes the designed class uses (its lookups, master lookups and base
// class) and the classes that use it (their lookups, detail relations and derivation), each grid a
// view over rows rebuilt from the class's dependency lists. A detail relation's script name,
// label and position are edited here and saved on the dependency record at once, whatever the
// edit mode; cancelling the class's edit does not undo them.
#include "desktop/ui/designer/UI.ClassDesigner.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataClass.Dependencies.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Text for the Type column. The switch has no default, so a value outside the four cases falls
// through to the null string and shows as an empty cell.
QString TypeName(TDataClassTypes::DependencyType AType) {
    switch (AType) {
    case TDataClassTypes::LookupDependency:
        return QStringLiteral("Lookup");
    case TDataClassTypes::MasterDetailDependency:
        return QStringLiteral("Details");
    case TDataClassTypes::BaseClassDependency:
        return QStringLiteral("Base Class");
    case TDataClassTypes::DerivedClassDependency:
        return QStringLiteral("Derived class");
    }
    return {};
}

// The "Dependency" cells: the text before the arrow at the left, the arrow where its character
// position puts it in widths of X, the text after it beside, so that the arrows of padded rows
// stand in one column.
class TDependencyCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The arrow's character index sets its place, and FillDependences pads the left parts of one
    // grid to the same length, so that index is equal in its rows. With left parts padded to 14
    // characters and a space before the arrow, the index is 15, and each arrow is drawn 15 widths
    // of X from the text's left edge.
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
        const QString text = AIndex.data(Qt::DisplayRole).toString();
        const qsizetype arrow = text.indexOf(QStringLiteral("=>"));
        // Base class and derived class rows hold a bare class name without an arrow; they are
        // painted like ordinary cells.
        if (AIndex.column() != TDependencyRowsModel::colDependency || arrow < 0) {
            QStyledItemDelegate::paint(APainter, AOption, AIndex);
            return;
        }
        QStyleOptionViewItem option(AOption);
        // This fills in the option's text, font and palette from the index, so the text can be
        // cleared only afterwards; cleared earlier, it would be set again and drawn under the
        // pieces below.
        initStyleOption(&option, AIndex);
        option.text.clear();
        // The background and selection as usual, without the text.
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &option, APainter, option.widget);
        const QFontMetrics metrics(option.font);
        const int x = option.rect.left() + 5;
        // In a proportional font the padding spaces are narrower than most letters, so measuring
        // the real left text would give each row a different arrow position. Counting in widths of
        // X depends on the index alone.
        const int arrowX = x + int(arrow) * metrics.horizontalAdvance(u'X');
        const int afterX = arrowX + metrics.horizontalAdvance(QStringLiteral("=> "));
        // drawText takes the baseline, not the top. In a cell 20 high with ascent 12 and descent 4
        // the baseline is (20 + 12 - 4) / 2 = 14 below the top, so the text spans 2 to 18 and is
        // centred.
        const int baseline = option.rect.top() + (option.rect.height() + metrics.ascent() - metrics.descent()) / 2;
        APainter->save();
        APainter->setFont(option.font);
        APainter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
        // Text drawn at a point is not bounded by the cell, so a long name would run into the next
        // column. The save and restore around it keep the clip, font and pen from reaching the
        // cells painted next.
        APainter->setClipRect(option.rect);
        // Trimming drops the padding and the spaces around the arrow, since the pieces are now
        // placed by coordinates.
        APainter->drawText(x, baseline, text.left(arrow).trimmed());
        APainter->drawText(arrowX, baseline, QStringLiteral("=>"));
        APainter->drawText(afterX, baseline, text.mid(arrow + 2).trimmed());
        APainter->restore();
    }
};

// The "Pos" cells of detail relations: an up and a down button, the cell's left and right halves.
class TPositionDelegate : public QStyledItemDelegate {
public:
    TPositionDelegate(TClassDesigner* ADesigner, QObject* AParent) : QStyledItemDelegate(AParent), fDesigner(ADesigner) {}

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
        QStyledItemDelegate::paint(APainter, AOption, AIndex);
        // The model answers true under UserRole just for detail relations; other rows keep an
        // empty cell.
        if (!AIndex.data(Qt::UserRole).toBool()) return;
        for (const bool up : {true, false}) {
            QStyleOptionButton button;
            button.rect = Half(AOption.rect, up);
            button.text = up ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC");
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            AOption.widget->style()->drawControl(QStyle::CE_PushButton, &button, APainter, AOption.widget);
        }
    }

    // The buttons are painted, not real widgets, so the click is worked out from the mouse
    // position. It acts on release; other events, and rows without buttons, go to the base class.
    bool editorEvent(QEvent* AEvent, QAbstractItemModel* AModel, const QStyleOptionViewItem& AOption,
                     const QModelIndex& AIndex) override {
        if (AEvent->type() != QEvent::MouseButtonRelease || !AIndex.data(Qt::UserRole).toBool())
            return QStyledItemDelegate::editorEvent(AEvent, AModel, AOption, AIndex);
        const QPoint at = static_cast<QMouseEvent*>(AEvent)->position().toPoint();
        // Uses the same Half as paint, so what is drawn and what reacts coincide. A point outside
        // the left half counts as down.
        const bool up = Half(AOption.rect, true).contains(at);
        // An exception must not travel through Qt's event handling, so a failed save ends here as
        // a message.
        try {
            // This call rebuilds the model's rows, which makes AIndex stale; don't use it after
            // this line.
            fDesigner->gClassesDOn_POS_OnButtonClick(AIndex.row(), up);
        } catch (const std::exception& e) {
            ShowMessage(TClassDesigner::ErrorText(e), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
        }
        return true;
    }

    // The right half takes the remainder, so odd widths leave no gap: a cell 25 wide splits into
    // 12 and 13, the second starting at offset 12.
    static QRect Half(const QRect& ACell, bool AUp) {
        const int half = ACell.width() / 2;
        return AUp ? QRect(ACell.left(), ACell.top(), half, ACell.height())
                   : QRect(ACell.left() + half, ACell.top(), ACell.width() - half, ACell.height());
    }

private:
    TClassDesigner* fDesigner;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TDependencyRowsModel

TDependencyRowsModel::TDependencyRowsModel(TClassDesigner* ADesigner, bool AUsers)
    : QAbstractTableModel(ADesigner), fDesigner(ADesigner), fUsers(AUsers) {}

// Replaces the rows as a whole. The reset makes attached views drop their current index and
// selection, so a caller that wants a row to stay current has to select it again, as
// gClassesDOn_POS_OnButtonClick does.
void TDependencyRowsModel::SetRows(std::vector<TRow> ARows) {
    beginResetModel();
    fRows = std::move(ARows);
    endResetModel();
}

int TDependencyRowsModel::rowCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : int(fRows.size());
}

int TDependencyRowsModel::columnCount(const QModelIndex& AParent) const {
    // Giving colPos as the count cuts that column off for the grid of used classes, so the
    // position buttons exist just in the grid of users.
    return AParent.isValid() ? 0 : (fUsers ? colCount : colPos);
}

// Does not check the row; data() does so before calling. colPos has no text and falls to the
// default.
QString TDependencyRowsModel::CellText(int ARow, int AColumn) const {
    const TRow& row = fRows[size_t(ARow)];
    switch (AColumn) {
    case colField:
        return row.Field;
    case colRef:
        return row.Ref;
    case colDependency:
        return row.Dependency;
    case colType:
        return TypeName(row.Type);
    case colJSName:
        return row.JSName;
    case colLabel:
        return row.Label;
    default:
        return {};
    }
}

QVariant TDependencyRowsModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || AIndex.row() >= int(fRows.size())) return {};
    // Both roles give the same text, so a cell's editor opens with the value on show.
    if (ARole == Qt::DisplayRole || ARole == Qt::EditRole) return CellText(AIndex.row(), AIndex.column());
    // The position buttons show on the rows of detail relations.
    if (ARole == Qt::UserRole && AIndex.column() == colPos) return IsDetailRow(AIndex.row());
    return {};
}

QVariant TDependencyRowsModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    switch (ASection) {
    case colField:
        return QStringLiteral("Field");
    case colRef:
        return QStringLiteral("Ref Class + Field");
    case colDependency:
        return fUsers ? QStringLiteral("Dependancy") : QStringLiteral("Dependency");
    case colType:
        return QStringLiteral("Type");
    case colJSName:
        return QStringLiteral("js Name");
    case colLabel:
        return QStringLiteral("Label");
    case colPos:
        return QStringLiteral("Pos");
    default:
        return {};
    }
}

// The type alone is not enough: the row is a copy, so its record is looked up again, and a row
// whose record is gone stops being editable and loses its buttons. This walks the dependency list
// at each call, including those made while painting.
bool TDependencyRowsModel::IsDetailRow(int ARow) const {
    return ARow >= 0 && ARow < int(fRows.size()) && fRows[size_t(ARow)].Type == TDataClassTypes::MasterDetailDependency &&
           fDesigner->RowDependency(fUsers, ARow);
}

Qt::ItemFlags TDependencyRowsModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if ((AIndex.column() == colJSName || AIndex.column() == colLabel) && IsDetailRow(AIndex.row()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

// The flags test limits this to the js name and label of detail rows, so a column other than
// colLabel means the js name. No dataChanged is emitted here because a successful post resets the
// whole model.
bool TDependencyRowsModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
    if (ARole != Qt::EditRole || !(flags(AIndex) & Qt::ItemIsEditable)) return false;
    try {
        return fDesigner->PostDependencyRow(fUsers, AIndex.row(), AIndex.column() == colLabel, AValue.toString());
    } catch (const std::exception& e) {
        ShowMessage(TClassDesigner::ErrorText(e), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The tab

void TClassDesigner::BuildDependencesTab() {
    auto* layout = new QVBoxLayout(tsDependance);
    // Builds one caption and grid pair. The pointers come in by reference because the lambda fills
    // the designer's own members, which FillDependences then uses.
    const auto grid = [this, layout](QLabel*& ACaption, QTableView*& AGrid, TDependencyRowsModel*& AModel, bool AUsers,
                                     const char* AName) {
        ACaption = new QLabel(tsDependance);
        layout->addWidget(ACaption);
        AGrid = new QTableView(tsDependance);
        AGrid->setObjectName(QLatin1String(AName));
        AModel = new TDependencyRowsModel(this, AUsers);
        AGrid->setModel(AModel);
        // A view does not take ownership of its delegates; the grid as parent is what deletes this
        // one.
        AGrid->setItemDelegateForColumn(TDependencyRowsModel::colDependency, new TDependencyCellDelegate(AGrid));
        // Hidden from the user, but the rows still need both values: RowDependency finds a row's
        // record by them.
        AGrid->setColumnHidden(TDependencyRowsModel::colField, true);
        AGrid->setColumnHidden(TDependencyRowsModel::colRef, true);
        AGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
        AGrid->setSelectionMode(QAbstractItemView::SingleSelection);
        AGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
        AGrid->verticalHeader()->hide();
        AGrid->horizontalHeader()->setStretchLastSection(true);
        AGrid->setColumnWidth(TDependencyRowsModel::colDependency, 320);
        layout->addWidget(AGrid, 1);
        // AModel is captured by copy, so the pointer must be assigned before this connect. The
        // handler, by contrast, is read from the designer at each double click and may be set
        // later.
        connect(AGrid, &QTableView::doubleClicked, this, [this, AUsers, AModel](const QModelIndex& AIndex) {
            const auto& event = AUsers ? ClassesDependOnMeDblClick : IDependOnClassesOnDblClick;
            // On an editable cell the double click opens the editor, so it must not also raise the
            // event.
            if (!event || !AIndex.isValid() || (AModel->flags(AIndex) & Qt::ItemIsEditable)) return;
            // The handler gets "Class.Field" for a dependency row but a bare class name for a base
            // or derived class row, and has to cope with both.
            event(AModel->Rows()[size_t(AIndex.row())].Ref);
        });
    };
    grid(lblDOnClasses, gDOnClasses, DOnClassesModel, false, "gDOnClasses");
    grid(lblClassesDOn, gClassesDOn, ClassesDOnModel, true, "gClassesDOn");
    gClassesDOn->setItemDelegateForColumn(TDependencyRowsModel::colPos, new TPositionDelegate(this, gClassesDOn));
}

// Rebuilds both grids from the current lists; does nothing without a class or before the tab is
// built. The class's own name comes from the name box, and the search for derived classes below
// goes by it too.
void TClassDesigner::FillDependences() {
    if (!fDataClass || !gDOnClasses) return;
    const QString name = edClassName->text();
    const QString label = fDataClass->GetLabel();
    lblDOnClasses->setText(QStringLiteral("Classes used in \"%1\":").arg(label));
    lblClassesDOn->setText(QStringLiteral("\"%1\" is used in classes:").arg(label));

    // Works in two passes: the first finds the longest left part, the second pads the others to
    // it. "Order.Id" (8) beside "Order.Customer" (14) gets 6 spaces, which puts both arrows at
    // index 15. A null list gives no rows.
    const auto rows = [](IDataClassDependencies* AList, const std::function<QString(IDataClassDependency*)>& ALeft,
                         const std::function<QString(IDataClassDependency*)>& ARight) {
        std::vector<TDependencyRowsModel::TRow> made;
        qsizetype width = 0;
        for (int32_t i = 0; AList && i < AList->Count(); ++i)
            width = std::max(width, ALeft(AList->Get(i).get()).size());
        for (int32_t i = 0; AList && i < AList->Count(); ++i) {
            const TRef<IDataClassDependency> dependency = AList->Get(i);
            TDependencyRowsModel::TRow row;
            row.Dependency = ALeft(dependency.get()).leftJustified(width, u' ') + QStringLiteral(" => ") +
                             ARight(dependency.get());
            row.Field = dependency->GetSrcField();
            // RowDependency builds the same "Class.Field" text to find the record again; the two
            // must change together.
            row.Ref = dependency->GetRefDataClass() + u'.' + dependency->GetRefField();
            row.Type = dependency->GetType();
            row.Label = dependency->GetLabel();
            row.JSName = dependency->GetJSName();
            made.push_back(row);
        }
        return made;
    };
    const TRef<IDataClassDependencies> used = fDataClass->GetIDependOnClasses();
    std::vector<TDependencyRowsModel::TRow> upper = rows(
        used.get(), [&](IDataClassDependency* D) { return name + u'.' + D->GetSrcField(); },
        [](IDataClassDependency* D) { return D->GetRefDataClass() + u'.' + D->GetRefField(); });
    // The base class is no dependency record: its row has no arrow and an empty Field, and it
    // follows the real dependencies.
    if (fBaseClass) {
        TDependencyRowsModel::TRow row;
        row.Dependency = row.Ref = fBaseClass->GetName();
        row.Type = TDataClassTypes::BaseClassDependency;
        upper.push_back(row);
    }
    DOnClassesModel->SetRows(std::move(upper));

    const TRef<IDataClassDependencies> users = fDataClass->GetClassesDependOnMe();
    // The sides are swapped against the upper grid: the using class stands left and this class
    // right.
    std::vector<TDependencyRowsModel::TRow> lower = rows(
        users.get(), [](IDataClassDependency* D) { return D->GetRefDataClass() + u'.' + D->GetRefField(); },
        [&](IDataClassDependency* D) { return name + u'.' + D->GetSrcField(); });
    TDataClasses* classes = fDataClasses ? fDataClasses : fDataClass->ClientSession()->GetDataClasses();
    for (int32_t i = 0; classes && i < classes->Count(); ++i) {
        TDataClass* cls = classes->ClassAt(i);
        if (cls->GetBaseClassName() != name) continue;
        TDependencyRowsModel::TRow row;
        row.Dependency = row.Ref = cls->GetName();
        row.Type = TDataClassTypes::DerivedClassDependency;
        // Derived classes go after the dependency rows, so the model can have more rows than the
        // list has records.
        lower.push_back(row);
    }
    ClassesDOnModel->SetRows(std::move(lower));
}

// Finds the record by its reference and source field, ignoring case, rather than by row number,
// because the rows are copies and the list can change order under them. The first match wins. Base
// and derived class rows normally match nothing, as their Ref has no field part, and give null.
TRef<IDataClassDependency> TClassDesigner::RowDependency(bool AUsers, int ARow) const {
    if (!fDataClass) return {};
    const TDependencyRowsModel* model = AUsers ? ClassesDOnModel : DOnClassesModel;
    if (ARow < 0 || ARow >= int(model->Rows().size())) return {};
    const TDependencyRowsModel::TRow& row = model->Rows()[size_t(ARow)];
    const TRef<IDataClassDependencies> list =
        AUsers ? fDataClass->GetClassesDependOnMe() : fDataClass->GetIDependOnClasses();
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        TRef<IDataClassDependency> dependency = list->Get(i);
        if ((dependency->GetRefDataClass() + u'.' + dependency->GetRefField()).compare(row.Ref, Qt::CaseInsensitive) ==
                0 &&
            dependency->GetSrcField().compare(row.Field, Qt::CaseInsensitive) == 0)
            return dependency;
    }
    return {};
}

// Throws when another detail relation already has the new label or js name. An empty value is let
// through unchecked, so several relations may have none.
void TClassDesigner::ValidateDetailRelation(bool AUsers, int ARow, bool ALabel, const QString& AValue) {
    const TRef<IDataClassDependency> dependency = RowDependency(AUsers, ARow);
    if (!dependency || dependency->GetType() != TDataClassTypes::MasterDetailDependency || AValue.isEmpty()) return;
    // The loop below does not skip the record itself, so without this exit confirming an unchanged
    // value would be reported as a duplicate.
    if (AValue == (ALabel ? dependency->GetLabel() : dependency->GetJSName())) return;
    TRef<IDataClassDependencies> list;
    QString referenced;
    // The value has to be unique among the users of the class referred to. For the lower grid that
    // is the designed class; for the upper one it is the referenced class, whose list is fetched
    // and whose name goes into the message.
    if (AUsers) {
        list = fDataClass->GetClassesDependOnMe();
    } else {
        const TRef<IDataClass> target = dependency->GetRefDataClassObject();
        if (!target) return;
        list = target->GetClassesDependOnMe();
        referenced = target->GetName();
    }
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        const TRef<IDataClassDependency> other = list->Get(i);
        if ((ALabel ? other->GetLabel() : other->GetJSName()) != AValue) continue;
        if (AUsers)
            throw Exception((ALabel ? QStringLiteral("Detail dependency %1 already exists")
                                    : QStringLiteral("Detail dependency js name %1 already exists"))
                                .arg(AValue));
        throw Exception((ALabel ? QStringLiteral("Detail dependency %1 already exists in referenced class %2")
                                : QStringLiteral("Detail dependency js name %1 already exists in referenced class %2"))
                            .arg(AValue, referenced));
    }
}

bool TClassDesigner::PostDependencyRow(bool AUsers, int ARow, bool ALabel, const QString& AValue) {
    // Runs before the setters, so a rejected value leaves the record untouched.
    ValidateDetailRelation(AUsers, ARow, ALabel, AValue);
    const TRef<IDataClassDependency> dependency = RowDependency(AUsers, ARow);
    if (!dependency) return false;
    TDependencyRowsModel* model = AUsers ? ClassesDOnModel : DOnClassesModel;
    // Refers into the model's rows, which FillDependences replaces; it is valid only up to that
    // call.
    const TDependencyRowsModel::TRow& row = model->Rows()[size_t(ARow)];
    dependency->SetJSName(ALabel ? row.JSName : AValue);
    dependency->SetLabel(ALabel ? AValue : row.Label);
    dependency->Save();
    // The referenced class has its own list of users in which this relation appears, so that list
    // is refreshed as well.
    if (!AUsers)
        if (const TRef<IDataClass> target = dependency->GetRefDataClassObject())
            if (auto* list = dynamic_cast<TRecords*>(target->GetClassesDependOnMe().get())) list->Refresh(false);
    FillDependences();
    return true;
}

// Moves a relation by swapping positions with its list neighbour. With positions 0, 1, 2, up on
// the last gives at = 2 and other = 1: the clicked relation is saved with 1 and its neighbour with
// 2.
void TClassDesigner::gClassesDOn_POS_OnButtonClick(int ARow, bool AUp) {
    if (!fDataClass) return;
    const std::vector<TDependencyRowsModel::TRow>& rows = ClassesDOnModel->Rows();
    if (ARow < 0 || ARow >= int(rows.size())) return;
    // Copied now, because the rows are replaced before the moved one is looked for at the end.
    const QString key = rows[size_t(ARow)].Field + u'.' + rows[size_t(ARow)].Ref;
    const TRef<IDataClassDependencies> list = fDataClass->GetClassesDependOnMe();
    if (!list) return;
    // Dense positions first, each changed one saved at once.
    for (int32_t i = 0; i < list->Count(); ++i) {
        const TRef<IDataClassDependency> dependency = list->Get(i);
        // Positions 0, 5, 5 become 0, 1, 2, with two saves. The swap below uses list indexes as
        // positions, which is right only if the other records hold their index too.
        if (dependency->GetPosition() == i) continue;
        dependency->SetPosition(i);
        dependency->Save();
    }
    const TRef<IDataClassDependency> focused = RowDependency(true, ARow);
    int32_t at = -1;
    // Compares object pointers, so it relies on the list handing out the same object for a record
    // each time. For a derived class row focused is null, at stays -1 and nothing moves.
    for (int32_t i = 0; focused && i < list->Count(); ++i)
        if (list->Get(i).get() == focused.get()) at = i;
    const int32_t other = AUp ? at - 1 : at + 1;
    // The list bound is needed besides the row bound: with two relations and one derived class
    // there are three rows, so down on row 1 passes the row test, but other = 2 is past the list's
    // end.
    const bool moves = at >= 0 && (AUp ? ARow > 0 && at > 0 : ARow < int(rows.size()) - 1 && other < list->Count());
    if (moves) {
        const TRef<IDataClassDependency> neighbour = list->Get(other);
        focused->SetPosition(other);
        neighbour->SetPosition(at);
        focused->Save();
        neighbour->Save();
        // FillDependences takes the rows in list order, so the list is refreshed before it runs.
        if (auto* records = dynamic_cast<TRecords*>(list.get())) records->Refresh(false);
    }
    FillDependences();
    const std::vector<TDependencyRowsModel::TRow>& filled = ClassesDOnModel->Rows();
    for (size_t i = 0; i < filled.size(); ++i)
        if (filled[i].Field + u'.' + filled[i].Ref == key) {
            // The reset cleared the current cell, and the row may have moved; selecting it by key
            // lets the user go on moving the same relation.
            gClassesDOn->setCurrentIndex(ClassesDOnModel->index(int(i), TDependencyRowsModel::colDependency));
            break;
        }
}
