// The notes of one record in a one-column grid, with adding ("Add Note", Ins, the button) and
// deleting ("Delete Note", Del).
#include "desktop/ui/documents/UI.RemarksView.h"

#include "desktop/ui/documents/UI.RemarkViewDlg.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Remarks.h"
#include "Client/model/Client.UIView.h"
#include "Client/script/Client.h"

#include "Common/Common.Security.h"
#include "Common/Common.Utils.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QTableView>
#include <QToolButton>

using UIResources::TUIText;

namespace {

// The application's display of a failed command: the error's text in an error box.
void ShowError(const std::exception& AError) {
    // The program's own Exception carries its message as a QString; for other exceptions what() is
    // read as UTF-8.
    const auto* own = dynamic_cast<const Exception*>(&AError);
    ShowMessage(own ? own->Message() : QString::fromUtf8(AError.what()), {UIResources::Text(TUIText::OK)}, IDI_ERROR,
                0, QString());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TRemarksModel

int TRemarksModel::rowCount(const QModelIndex& AParent) const {
    // The table is flat: a valid parent is a cell, and cells have no children, so Qt's item model
    // rules ask for 0 here.
    return AParent.isValid() ? 0 : int(fRows.size());
}

int TRemarksModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : colCount;
}

QString TRemarksModel::DateText(TRemark* ARemark) {
    // The stored date is read as UTC and shown in the user's time zone, so a note written late in
    // the evening UTC may show the next day's date.
    const QDateTime local = DateTimeToQDateTime(ARemark->GetRemarkDate(), Qt::UTC).toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::LongFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::LongFormat);
}

QVariant TRemarksModel::data(const QModelIndex& AIndex, int ARole) const {
    // An index may outlast the rows it was made for; the range check answers it with an empty
    // value instead of reading past the vector.
    if (!AIndex.isValid() || size_t(AIndex.row()) >= fRows.size()) return {};
    TRemark* remark = fRows[size_t(AIndex.row())].get();
    // A session that may not list the users knows no creator: the name stays empty.
    const auto user = [remark] {
        // The view calls data() while it paints, and Qt does not support exceptions passing
        // through its event handling, so a failure ends here.
        try {
            IGrantee* creator = remark->GetCreator();
            return creator ? creator->GetName() : QString();
        } catch (const std::exception&) {
            return QString();
        }
    };
    // The tooltip is the creator's name and the date on two lines. The note's text is only tested:
    // an empty text, name or date means no tooltip at all.
    if (ARole == Qt::ToolTipRole && AIndex.column() == colCaption) {
        const QString date = DateText(remark), name = user(), text = remark->GetRemarkAsText();
        if (date.isEmpty() || name.isEmpty() || text.isEmpty()) return {};
        return name + QStringLiteral("\r\n") + date;
    }
    if (ARole != Qt::DisplayRole) return {};
    switch (AIndex.column()) {
    case colCaption:
    case colData:
        return remark->GetRemarkAsText();
    case colID:
        return V2Str(remark->GetValueByName(QStringLiteral("ID")));
    case colDate:
        return DateText(remark);
    case colUser:
        return user();
    default:
        return {};
    }
}

QVariant TRemarksModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    return ASection == colCaption ? QVariant(QStringLiteral("Note")) : QVariant();
}

void TRemarksModel::SetRemarks(std::vector<TRef<TRemark>> ARemarks) {
    // A reset makes the grid drop its current cell and selection, so callers can't count on either
    // after new rows are set.
    beginResetModel();
    fRows = std::move(ARemarks);
    endResetModel();
}

void TRemarksModel::InsertFirst(TRemark* ARemark) {
    // Qt needs the range announced before the vector changes and closed after it; 0, 0 is
    // inclusive and means one new row at the top. Indexes the grid holds move down by one.
    beginInsertRows({}, 0, 0);
    fRows.insert(fRows.begin(), TRef<TRemark>(ARemark));
    endInsertRows();
}

// Finds a row by comparing IDs as text. The -1 for an unknown ID may go straight into RemoveRow or
// RowChanged, which both ignore it.
int TRemarksModel::RowOf(const QString& AID) const {
    for (size_t i = 0; i < fRows.size(); ++i)
        if (V2Str(fRows[i]->GetValueByName(QStringLiteral("ID"))) == AID) return int(i);
    return -1;
}

void TRemarksModel::RemoveRow(int ARow) {
    if (ARow < 0 || size_t(ARow) >= fRows.size()) return;
    beginRemoveRows({}, ARow, ARow);
    fRows.erase(fRows.begin() + ARow);
    endRemoveRows();
}

void TRemarksModel::RowChanged(int ARow) {
    // The range spans the hidden columns too, since one changed note can alter the value of
    // several of them.
    if (ARow >= 0) emit dataChanged(index(ARow, 0), index(ARow, colCount - 1));
}

QString TRemarksModel::ID(int ARow) const {
    // A row out of range gives an empty string, which RemarkOfRow takes as "no note".
    return ARow >= 0 && size_t(ARow) < fRows.size() ? V2Str(fRows[size_t(ARow)]->GetValueByName(QStringLiteral("ID")))
                                                    : QString();
}

// ---------------------------------------------------------------------------------------------
// TRemarksView

TRemarksView::TRemarksView(QWidget* AOwner)
    : TVisualPanel(AOwner), RemarksGrid(new QTableView(this)), Model(new TRemarksModel(this)),
      RemarksViewPopupMenu(new QMenu(this)), AddButton(new QToolButton(this)) {
    SetParentColor(false);
    SetColor(SystemColor(5));
    RemarksGrid->setObjectName(QStringLiteral("RemarksGrid"));
    RemarksGrid->setModel(Model);
    RemarksGrid->setFrameShape(QFrame::NoFrame);
    RemarksGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RemarksGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    RemarksGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    RemarksGrid->horizontalHeader()->hide();
    RemarksGrid->horizontalHeader()->setStretchLastSection(true);
    RemarksGrid->setShowGrid(false);
    RemarksGrid->setWordWrap(true);
    RemarksGrid->setTextElideMode(Qt::ElideRight);
    RemarksGrid->verticalHeader()->setDefaultSectionSize(16);
    // Together with word wrap this lets a row grow to the height of its wrapped note.
    RemarksGrid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    RemarksGrid->verticalHeader()->setMinimumWidth(16);
    // The columns from colID on stay in the model, where data() still answers for them, but are
    // not shown.
    for (int column = TRemarksModel::colID; column < TRemarksModel::colCount; ++column)
        RemarksGrid->setColumnHidden(column, true);
    // A scroll area paints its content on its viewport, so the filter must sit there and not on
    // the grid itself to catch the paint events.
    RemarksGrid->viewport()->installEventFilter(this);

    RemarksViewPopupMenuAddRemark = RemarksViewPopupMenu->addAction(QStringLiteral("Add Note"));
    RemarksViewPopupMenuAddRemark->setShortcut(Qt::Key_Insert);
    RemarksViewPopupMenuDeleteRemark = RemarksViewPopupMenu->addAction(QStringLiteral("Delete Note"));
    RemarksViewPopupMenuDeleteRemark->setShortcut(Qt::Key_Delete);
    for (QAction* action : RemarksViewPopupMenu->actions()) {
        // With this context Ins and Del work only while the focus is in this panel or a child of
        // it. That also needs addAction below, because a shortcut belongs to the widgets its
        // action was added to.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    connect(RemarksViewPopupMenuAddRemark, &QAction::triggered, this, &TRemarksView::CreateNew);
    connect(RemarksViewPopupMenuDeleteRemark, &QAction::triggered, this, &TRemarksView::Delete);
    // The "w" right is asked for each time the menu opens. The same actions carry the shortcuts,
    // so the state set here also holds for Ins and Del until the next opening.
    connect(RemarksViewPopupMenu, &QMenu::aboutToShow, this, [this] {
        try {
            const bool enabled = fRecord && fRecord->CheckRightSilent(QStringLiteral("w"), false);
            RemarksViewPopupMenuAddRemark->setEnabled(enabled);
            RemarksViewPopupMenuDeleteRemark->setEnabled(enabled);
        } catch (const std::exception&) {
            // The items stay as they were.
        }
    });
    RemarksGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt reports this position in viewport coordinates, so the viewport has to
    // do the mapping.
    connect(RemarksGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& AAt) { RemarksViewPopupMenu->popup(RemarksGrid->viewport()->mapToGlobal(AAt)); });

    AddButton->setObjectName(QStringLiteral("AddButton"));
    AddButton->setText(QStringLiteral("+"));
    AddButton->setToolTip(QStringLiteral("Add Note"));
    connect(AddButton, &QToolButton::clicked, this, &TRemarksView::CreateNew);
}

// Ends the subscription to the notes and the registration at the source, so that neither calls a
// destroyed view. The grid and the model are children, deleted later by the base classes, and can
// still be used here.
TRemarksView::~TRemarksView() {
    Clear();
    SetSource(TVariant());
}

void TRemarksView::SetClient(TYRClient* AValue) {
    fClient = AValue;
    TIcons* icons = fClient ? fClient->GetIcons() : nullptr;
    TIcon* note = icons ? icons->GetByName(QStringLiteral("note")) : nullptr;
    QPixmap glyph;
    // The "+" gives way only to an icon that was found and could be decoded; without a client, an
    // icon list or a readable image the button keeps its look.
    if (note && glyph.loadFromData(TVarUtils::VariantArrayToBytes(note->IconData()))) {
        AddButton->setIcon(glyph);
        AddButton->setText(QString());
    }
}

void TRemarksView::resizeEvent(QResizeEvent* AEvent) {
    TVisualPanel::resizeEvent(AEvent);
    // Placed by hand and not by a layout, because the button lies over the grid's top right
    // corner. With a width of 300 and a hint height of 22 it starts at x = 300 - 22 - 1 = 277, y =
    // 1, and is 22 by 22. raise() keeps it above the grid.
    RemarksGrid->setGeometry(rect());
    const int side = AddButton->sizeHint().height();
    AddButton->setGeometry(width() - side - 1, 1, side, side);
    AddButton->raise();
}

void TRemarksView::paintEvent(QPaintEvent* AEvent) {
    TVisualPanel::paintEvent(AEvent);
    if (!IsDesignMode()) return;
    QPainter painter(this);
    painter.fillRect(rect(), TStyleColors::ToQColor(TStyleColors::EffectiveStyleColor(SystemColor(5))));
    DrawCenteredText(painter, rect(), QStringLiteral("Notes View"));
}

bool TRemarksView::eventFilter(QObject* AWatched, QEvent* AEvent) {
    const bool handled = TVisualPanel::eventFilter(AWatched, AEvent);
    // Only an empty grid with a text to show is handled here. The filter is taken off while the
    // event is sent again; otherwise that call would come back into this method without end.
    if (AWatched == RemarksGrid->viewport() && AEvent->type() == QEvent::Paint && Model->rowCount() == 0 &&
        !fEmptyText.isEmpty()) {
        // The grid paints first; the empty-grid text goes over it.
        RemarksGrid->viewport()->removeEventFilter(this);
        QCoreApplication::sendEvent(RemarksGrid->viewport(), AEvent);
        RemarksGrid->viewport()->installEventFilter(this);
        QPainter painter(RemarksGrid->viewport());
        DrawCenteredText(painter, RemarksGrid->viewport()->rect(), fEmptyText);
        // True stops the normal delivery, which would let the grid paint a second time over the
        // text.
        return true;
    }
    return handled;
}

void TRemarksView::SetDesignMode(bool AValue) {
    TVisualPanel::SetDesignMode(AValue);
    // The hidden grid uncovers the panel, whose paintEvent then draws the "Notes View"
    // placeholder.
    RemarksGrid->setVisible(!AValue);
    RemarksGrid->setEnabled(!AValue);
    RemarksGrid->setFocusPolicy(AValue ? Qt::NoFocus : Qt::StrongFocus);
    update();
}

// Calls are not counted: the first EndUpdate turns painting on again, even after two calls of
// BeginUpdate.
void TRemarksView::BeginUpdate() {
    RemarksGrid->setUpdatesEnabled(false);
}

void TRemarksView::EndUpdate() {
    RemarksGrid->setUpdatesEnabled(true);
}

TRemarks* TRemarksView::Remarks() const {
    return fRecord ? fRecord->GetRemarks() : nullptr;
}

void TRemarksView::Listen(bool AOn) {
    if (!AOn) {
        // fListening remembers the list that was subscribed to, so the right one is released even
        // when fRecord has changed since. Call Listen(false) before listening to another list, as
        // SetRecord does, or the old subscription is lost.
        if (fListening) fListening->Unsubscribe(static_cast<IRecordTarget*>(this));
        fListening = nullptr;
        return;
    }
    fListening = Remarks();
    if (fListening) fListening->Subscribe(static_cast<IRecordTarget*>(this), false);
}

void TRemarksView::SetSource(const TVariant& AValue) {
    TUIView* view = nullptr;
    // The old source is released while fSource still holds it; after the assignment below it could
    // no longer be reached.
    if (TUIView::VariantIsObject(fSource, view))
        if (auto* source = dynamic_cast<IRecordSource*>(view->Implementation()))
            source->UnregisterTarget(this);
    fSource = AValue;
    if (TUIView::VariantIsObject(fSource, view))
        if (auto* source = dynamic_cast<IRecordSource*>(view->Implementation())) {
            // A source that implements IRecordSource gets this view as a target, and no record is
            // set here. Any other value goes on to SetRecord, which takes a record or an empty
            // value and throws for the rest.
            source->RegisterTarget(this);
            return;
        }
    SetRecord(fSource);
}

void TRemarksView::SetRecord(const TVariant& AValue) {
    // The cast picks the pointer overload; a bare nullptr would not say which one is meant.
    if (AValue.IsEmpty() || AValue.IsNull()) return SetRecord(static_cast<TDataRecord*>(nullptr));
    if (auto* record = TUIView::VariantAsObject<TDataRecord>(AValue)) return SetRecord(record);
    throw Exception(QStringLiteral("RemarksView.Source accepts only Record or RecordsView objects!"));
}

void TRemarksView::SetRecord(TDataRecord* ARecord) {
    if (!ARecord) {
        fAccessDenied = false;
        Clear();
        UpdateEmptyText();
        return;
    }
    // Setting the same record again doesn't reload the rows, and a refused access stays refused
    // until another record or none is set.
    if (ARecord != fRecord) {
        Listen(false);
        fAccessDenied = false;
        fRecord = ARecord;
        BeginUpdate();
        // The guard turns painting on again on each way out, also when an exception other than
        // EAccessDenied leaves the method.
        const TScopeGuard restore([this] { EndUpdate(); });
        try {
            TRemarks* remarks = ARecord->GetRemarks();
            std::vector<TRef<TRemark>> rows;
            if (remarks) {
                remarks->Open();
                rows.reserve(size_t(remarks->Count()));
                for (int32_t i = 0; i < remarks->Count(); ++i)
                    rows.emplace_back(remarks->Get(i));
            }
            Model->SetRemarks(std::move(rows));
            Listen(remarks != nullptr);
        } catch (const EAccessDenied&) {
            fAccessDenied = true;
        }
    }
    // After a refusal the model still holds the previous record's notes, which must not appear
    // under this record.
    if (fAccessDenied) Model->SetRemarks({});
    UpdateEmptyText();
}

void TRemarksView::UpdateEmptyText() {
    // The text shows only while the model has no rows, as eventFilter checks. A record that simply
    // has no notes gets an empty text, so its grid stays blank.
    fEmptyText = fAccessDenied ? UIResources::Text(TUIText::AccessDenied) : QString();
    RemarksGrid->viewport()->update();
}

// Drops the record and its rows but keeps fSource; Disconnect lets go of that as well.
void TRemarksView::Clear() {
    Listen(false);
    fRecord = nullptr;
    Model->SetRemarks({});
}

void TRemarksView::Disconnect() {
    Clear();
    SetSource(TVariant());
}

TRemark* TRemarksView::RemarkOfRow(int ARow) const {
    TRemarks* remarks = Remarks();
    // Goes from the row through its ID to the note in the record's own list, so the row order
    // needn't match the order of that list.
    const QString id = Model->ID(ARow);
    if (!remarks || id.isEmpty()) return nullptr;
    return remarks->GetByID<TRemark>(TVariant(id));
}

TRemark* TRemarksView::GetFocusedRemark() const {
    const QModelIndex current = RemarksGrid->currentIndex();
    return current.isValid() ? RemarkOfRow(current.row()) : nullptr;
}

std::vector<TRemark*> TRemarksView::GetSelected() const {
    std::vector<TRemark*> selected;
    // The grid allows a single selection, so this gives at most one note; a row whose note isn't
    // found is skipped.
    for (const QModelIndex& row : RemarksGrid->selectionModel()->selectedRows())
        if (TRemark* remark = RemarkOfRow(row.row())) selected.push_back(remark);
    return selected;
}

void TRemarksView::CreateNew() {
    TRemarks* remarks = Remarks();
    if (!fRecord || !remarks) return;
    // While this is set, OnRecordsAfterInsert ignores inserts, because the loop below adds the row
    // itself and the note would otherwise appear twice.
    fAdding = true;
    BeginUpdate();
    TRemark* remark = nullptr;
    bool added = false;
    try {
        remark = remarks->Add();
        // A note the server refuses: its error, and the dialog again with the typed text.
        while (TRemarkViewDialog::WriteRemark(this, remark)) {
            try {
                // If Save throws, the loop opens the dialog again. The typed text is back in it
                // because WriteRemark had already put it into the note. The row is added only
                // after a successful save.
                if (remark->IsEditing()) remark->Save();
                Model->InsertFirst(remark);
                added = true;
                break;
            } catch (const std::exception& e) {
                ShowError(e);
            }
        }
        // Reached without a row when the user cancels, at once or after a refused save; the
        // unfinished note is then given up.
        if (!added && remark->IsEditing()) remark->Cancel();
    } catch (const std::exception&) {
        // remark is still null when Add itself threw, and then there is nothing to cancel.
        if (remark && remark->IsEditing()) remark->Cancel();
    }
    EndUpdate();
    fAdding = false;
    if (added) {
        // The new note is row 0, since InsertFirst puts it at the top; it becomes current and its
        // row is fitted to its text.
        RemarksGrid->setCurrentIndex(Model->index(0, TRemarksModel::colCaption));
        RemarksGrid->resizeRowToContents(0);
    }
}

void TRemarksView::Delete() {
    // Keeps OnRecordBeforeDelete from removing the row early, so a deletion that fails shows its
    // error and leaves the row in place.
    fDeleting = true;
    try {
        TRemark* remark = GetFocusedRemark();
        // The result is compared with 0, the place of Yes in the button list; No or another result
        // deletes nothing.
        if (remark && ShowMessage(UIResources::Text(TUIText::DeleteQuestion),
                                  {UIResources::Text(TUIText::Yes), UIResources::Text(TUIText::No)}, IDI_QUESTION, 0,
                                  QString()) == 0) {
            // The ID is read while the note still exists. The row is looked up by it only
            // afterwards, as rows may have moved while the question was open.
            const QString id = V2Str(remark->GetValueByName(QStringLiteral("ID")));
            remark->Delete();
            Model->RemoveRow(Model->RowOf(id));
        }
    } catch (const std::exception& e) {
        ShowError(e);
    }
    fDeleting = false;
}

void TRemarksView::OnRecordsAfterInsert(TRecords*, TRecord* ARecord) {
    if (fAdding) return;
    // Records of another type are ignored. A new note goes to the top, as one added in this view
    // does.
    if (auto* remark = dynamic_cast<TRemark*>(ARecord)) Model->InsertFirst(remark);
}

void TRemarksView::OnRecordAfterChange(TRecord* ARecord, int32_t, const QString&) {
    // A changed note that has no row here gives -1, which RowChanged ignores.
    Model->RowChanged(Model->RowOf(V2Str(ARecord->GetValueByName(QStringLiteral("ID")))));
}

void TRemarksView::OnRecordBeforeDelete(TRecord* ARecord) {
    if (fDeleting) return;
    // Runs before the deletion, while the record's ID can still be read to find its row.
    Model->RemoveRow(Model->RowOf(V2Str(ARecord->GetValueByName(QStringLiteral("ID")))));
}
