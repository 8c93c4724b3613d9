// The list-select dialog: the user checks one or several items of a list of any type, some items
// shown but not selectable, with an optional explanatory text. The base form holds the list, the
// check-box rules and the window placement remembered per caption; TSimpleListSelectDialog<T>
// fills the list from an array of T and returns the checked items. GUI thread only.
#pragma once

#include "Common/Common.Utils.h"
#include "Common/Common.Variant.h"

#include <QDialog>
#include <QString>
#include <QTreeWidget>
#include <QVector>

#include <functional>

class QLabel;
class QPushButton;
class TSettings;

class TSimpleListSelectDialogBase : public QDialog {
    Q_OBJECT
public:
    // The columns of tlItems, in order.
    enum { tlItems_Selected, tlItems_CanSelect, tlItems_Id, tlItems_Label };

    explicit TSimpleListSelectDialogBase(QWidget* AOwner = nullptr);

    QLabel* lbInfo;
    QTreeWidget* tlItems;
    QPushButton* btnCancel;
    QPushButton* btnOK;

    bool SingleSelect() const { return _singleSelect; }
    void SetSingleSelect(bool AValue) { _singleSelect = AValue; }
    // Shows the text above the list; an empty text leaves the label hidden.
    void SetInfo(const QString& AInfo);

    // "SelectWindow" and below it the store named after the caption.
    TSettings* PlacementSettings() const;

    // A row with its check box (unchecked for a null value), its selectability, its id and label.
    QTreeWidgetItem* AddRow(bool ACanSelect, bool ASelected, const QString& AId, const QString& ALabel);
    static bool RowCanSelect(const QTreeWidgetItem* ARow);
    static bool RowChecked(const QTreeWidgetItem* ARow);

public slots:
    void done(int AResult) override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

    virtual void Init() {}
    virtual void ApplyChanges() {}

private:
    void SelectedChanged(QTreeWidgetItem* ARow);
    void RowDoubleClicked(QTreeWidgetItem* ARow, int AColumn);
    void SetChecked(QTreeWidgetItem* ARow, bool AValue);

    bool _singleSelect = false;
    bool fApplyingRule = false;
    bool fFilled = false;
};

template <class T> class TSimpleListSelectDialog : public TSimpleListSelectDialogBase {
public:
    using TGetID = std::function<TVariant(const T&)>;
    using TGetLabel = std::function<QString(const T&)>;
    using TGetIsSelected = std::function<bool(const T&)>;

    using TSimpleListSelectDialogBase::TSimpleListSelectDialogBase;

    // The first checked item after OK; T's empty value otherwise.
    static T Execute(QWidget* AParent, const QString& ACaption, const QString& AInfo,
                     const QVector<T>& AItems, const QVector<T>& ACanNotSelectItems, TGetID AGetID,
                     TGetLabel AGetLabel, TGetIsSelected AGetIsSelected = {}) {
        QVector<T> selected;
        if (!Run(AParent, ACaption, AInfo, AItems, ACanNotSelectItems, selected, std::move(AGetID),
                 std::move(AGetLabel), std::move(AGetIsSelected), true) ||
            selected.isEmpty())
            return T();
        return selected.first();
    }
    // True after OK, ASelected then holding the checked items in list order; false with ASelected
    // emptied otherwise.
    static bool ExecuteMulti(QWidget* AParent, const QString& ACaption, const QString& AInfo,
                             const QVector<T>& AItems, const QVector<T>& ACanNotSelectItems,
                             QVector<T>& ASelected, TGetID AGetID, TGetLabel AGetLabel,
                             TGetIsSelected AGetIsSelected = {}) {
        return Run(AParent, ACaption, AInfo, AItems, ACanNotSelectItems, ASelected, std::move(AGetID),
                   std::move(AGetLabel), std::move(AGetIsSelected), false);
    }
    static QVector<T> ExecuteMulti(QWidget* AParent, const QString& ACaption, const QString& AInfo,
                                   const QVector<T>& AItems, const QVector<T>& ACanNotSelectItems,
                                   TGetID AGetID, TGetLabel AGetLabel, TGetIsSelected AGetIsSelected = {}) {
        QVector<T> selected;
        ExecuteMulti(AParent, ACaption, AInfo, AItems, ACanNotSelectItems, selected, std::move(AGetID),
                     std::move(AGetLabel), std::move(AGetIsSelected));
        return selected;
    }

protected:
    void Init() override {
        for (const T& item : _items) {
            const bool canSelect = !_nonSelectableItems.contains(item);
            AddRow(canSelect, _getIsSelected ? _getIsSelected(item) : false, V2Str(_getID(item)),
                   _getLabel(item));
        }
    }
    void ApplyChanges() override {
        _selectedItems.clear();
        for (int i = 0; i < tlItems->topLevelItemCount() && i < _items.size(); ++i)
            if (RowChecked(tlItems->topLevelItem(i))) _selectedItems.append(_items[i]);
    }

private:
    static bool Run(QWidget* AParent, const QString& ACaption, const QString& AInfo,
                    const QVector<T>& AItems, const QVector<T>& ACanNotSelectItems, QVector<T>& ASelected,
                    TGetID AGetID, TGetLabel AGetLabel, TGetIsSelected AGetIsSelected, bool ASingle) {
        TSimpleListSelectDialog dialog(AParent);
        if (!ACaption.isEmpty()) dialog.setWindowTitle(ACaption);
        dialog.SetInfo(AInfo);
        dialog.SetSingleSelect(ASingle);
        dialog._items = AItems;
        dialog._nonSelectableItems = ACanNotSelectItems;
        dialog._getID = std::move(AGetID);
        dialog._getLabel = std::move(AGetLabel);
        dialog._getIsSelected = std::move(AGetIsSelected);
        ASelected.clear();
        if (dialog.exec() != QDialog::Accepted) return false;
        ASelected = dialog._selectedItems;
        return true;
    }

    QVector<T> _items;
    QVector<T> _nonSelectableItems;
    QVector<T> _selectedItems;
    TGetID _getID;
    TGetLabel _getLabel;
    TGetIsSelected _getIsSelected;
};
