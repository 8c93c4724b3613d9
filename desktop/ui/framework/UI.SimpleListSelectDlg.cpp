// The list-select dialog: the user checks one or several items of a list of any type, some items
// shown but not selectable, with an optional explanatory text.
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Common/Common.Settings.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows a list of rows with check boxes and lets the user confirm a choice. The first showEvent()
// calls Init(), which is the place to fill the list through AddRow(). A click on a box, the Space
// key and a double-click all lead to SelectedChanged(), which keeps at most one row checked in
// single-select mode. Closing goes through done(), which saves the placement and, on acceptance,
// runs ApplyChanges(); an Exception from there keeps the dialog open.
constexpr int CanSelectRole = Qt::UserRole;

} // namespace

TSimpleListSelectDialogBase::TSimpleListSelectDialogBase(QWidget* AOwner) : QDialog(AOwner) {
    setWindowTitle(QStringLiteral("Choose ..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(563, 350);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->setSpacing(2);
    lbInfo = new QLabel(this);
    lbInfo->setWordWrap(true);
    lbInfo->setVisible(false);
    layout->addWidget(lbInfo);

    tlItems = new QTreeWidget(this);
    tlItems->setColumnCount(4);
    tlItems->setHeaderLabels({QString(), QString(), QStringLiteral("Name"), QStringLiteral("Storage")});
    tlItems->setHeaderHidden(true);
    tlItems->setRootIsDecorated(false);
    tlItems->setItemsExpandable(false);
    tlItems->setColumnHidden(tlItems_CanSelect, true);
    tlItems->setColumnHidden(tlItems_Id, true);
    tlItems->header()->setStretchLastSection(true);
    tlItems->header()->setSectionResizeMode(tlItems_Selected, QHeaderView::Fixed);
    tlItems->setColumnWidth(tlItems_Selected, 32);
    tlItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter sees key presses before the tree does, which lets eventFilter() take over Space.
    tlItems->installEventFilter(this);
    QPalette palette = tlItems->palette();
    palette.setColor(QPalette::Base, TStyleColors::ToQColor(TStyleColors::Window));
    tlItems->setPalette(palette);
    layout->addWidget(tlItems, 1);

    // The buttons sit in the 35 pixels below the list, at the bottom right.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 6, 6);
    buttons->addStretch(1);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(tlItems, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* ARow, int AColumn) {
        if (AColumn == tlItems_Selected) SelectedChanged(ARow);
    });
    connect(tlItems, &QTreeWidget::itemDoubleClicked, this, &TSimpleListSelectDialogBase::RowDoubleClicked);
}

void TSimpleListSelectDialogBase::SetInfo(const QString& AInfo) {
    // An empty text changes nothing, so it does not clear or hide one set earlier.
    if (AInfo.isEmpty()) return;
    lbInfo->setText(AInfo);
    lbInfo->setVisible(true);
}

TSettings* TSimpleListSelectDialogBase::PlacementSettings() const {
    // The placement is kept per window title, so the title has to be set before the dialog is
    // shown and stay the same until it closes.
    return Settings()->GetSettings(QStringLiteral("SelectWindow"))->GetSettings(windowTitle());
}

QTreeWidgetItem* TSimpleListSelectDialogBase::AddRow(bool ACanSelect, bool ASelected, const QString& AId,
                                                     const QString& ALabel) {
    // Keeps itemChanged from reaching SelectedChanged() while the row is being set up. Rows added
    // as selected are thus not checked against the single-select rule, and several can start out
    // checked.
    const QSignalBlocker quiet(tlItems);
    auto* row = new QTreeWidgetItem(tlItems);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without this flag the user cannot toggle the box, but it is still drawn, so a row that is
    // not selectable can appear checked.
    if (ACanSelect) flags |= Qt::ItemIsUserCheckable;
    row->setFlags(flags);
    row->setCheckState(tlItems_Selected, ASelected ? Qt::Checked : Qt::Unchecked);
    row->setData(tlItems_CanSelect, CanSelectRole, ACanSelect);
    row->setText(tlItems_CanSelect, ACanSelect ? QStringLiteral("True") : QStringLiteral("False"));
    row->setText(tlItems_Id, AId);
    row->setText(tlItems_Label, ALabel);
    if (!ACanSelect)
        for (int column = 0; column < tlItems->columnCount(); ++column)
            row->setForeground(column, TStyleColors::ToQColor(TStyleColors::GrayText));
    return row;
}

bool TSimpleListSelectDialogBase::RowCanSelect(const QTreeWidgetItem* ARow) {
    return ARow && ARow->data(tlItems_CanSelect, CanSelectRole).toBool();
}

bool TSimpleListSelectDialogBase::RowChecked(const QTreeWidgetItem* ARow) {
    return ARow && ARow->checkState(tlItems_Selected) == Qt::Checked;
}

void TSimpleListSelectDialogBase::SetChecked(QTreeWidgetItem* ARow, bool AValue) {
    // Emits itemChanged when the state changes, so SelectedChanged() runs before this call
    // returns.
    ARow->setCheckState(tlItems_Selected, AValue ? Qt::Checked : Qt::Unchecked);
}

// In single-select mode a change of a selectable row's box leaves every other row unchecked.
void TSimpleListSelectDialogBase::SelectedChanged(QTreeWidgetItem* ARow) {
    if (fApplyingRule || !_singleSelect || !RowCanSelect(ARow)) return;
    // Unchecking a row below re-enters this method. If A is checked and the user checks B, the
    // loop unchecks A; without the flag, the nested call for A would then uncheck B, leaving
    // nothing chosen.
    fApplyingRule = true;
    for (int i = 0; i < tlItems->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tlItems->topLevelItem(i);
        if (row != ARow && RowChecked(row)) SetChecked(row, false);
    }
    fApplyingRule = false;
}

void TSimpleListSelectDialogBase::RowDoubleClicked(QTreeWidgetItem* ARow, int AColumn) {
    // Double-clicks on the box column are ignored, so toggling a box twice quickly does not close
    // the dialog.
    if (AColumn == tlItems_Selected || !RowCanSelect(ARow)) return;
    if (!RowChecked(ARow)) SetChecked(ARow, true);
    // Needed when the row was already checked, as no itemChanged is emitted then: with two rows
    // checked from the start, this unchecks the other one before accepting.
    SelectedChanged(ARow);
    accept();
}

bool TSimpleListSelectDialogBase::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == tlItems && AEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Space) {
        QTreeWidgetItem* row = tlItems->currentItem();
        if (RowCanSelect(row)) {
            SetChecked(row, !RowChecked(row));
            SelectedChanged(row);
        }
        // Space is consumed even on a row that cannot be selected, so the tree never handles it as
        // well and cannot toggle the box back.
        return true;
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

void TSimpleListSelectDialogBase::showEvent(QShowEvent* AEvent) {
    TSettings* store = PlacementSettings();
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    int left = x();
    int top = y();
    if (owner) {
        // Centres the dialog over its owner unless a position is stored: an owner at 100 and 1000
        // wide puts a 563 wide dialog at 100 + 437 / 2 = 318.
        left = owner->x() + (owner->width() - width()) / 2;
        top = owner->y() + (owner->height() - height()) / 2;
    }
    left = V2Int(store->ValueDefault(QStringLiteral("left"), left), left);
    top = V2Int(store->ValueDefault(QStringLiteral("top"), top), top);
    const int w = V2Int(store->ValueDefault(QStringLiteral("width"), width()), width());
    const int h = V2Int(store->ValueDefault(QStringLiteral("height"), height()), height());
    setGeometry(left, top, w, h);
    if (!fFilled) {
        // Filling happens once, so showing the dialog again keeps its rows and their checks.
        fFilled = true;
        tlItems->setUpdatesEnabled(false);
        Init();
        tlItems->setUpdatesEnabled(true);
    }
    if (tlItems->topLevelItemCount() > 0) tlItems->setCurrentItem(tlItems->topLevelItem(0), tlItems_Label);
    QDialog::showEvent(AEvent);
}

void TSimpleListSelectDialogBase::done(int AResult) {
    // Saved before the result is looked at, so a cancelled dialog also remembers its placement.
    TSettings* store = PlacementSettings();
    store->SetValue(QStringLiteral("left"), int32_t(geometry().x()));
    store->SetValue(QStringLiteral("top"), int32_t(geometry().y()));
    store->SetValue(QStringLiteral("width"), int32_t(width()));
    store->SetValue(QStringLiteral("height"), int32_t(height()));
    if (AResult == QDialog::Accepted) {
        try {
            ApplyChanges();
        } catch (const Exception& e) {
            ShowMessage(e.Message(), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
            // Skips QDialog::done(), so the dialog stays open with the user's checks and can be
            // corrected or cancelled.
            return;
        }
    }
    QDialog::done(AResult);
}
