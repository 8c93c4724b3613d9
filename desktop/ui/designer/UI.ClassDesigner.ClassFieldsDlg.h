// "Choose Lookup Fields": which fields of a lookup's class (and of the lists its own lookups carry)
// make up the lookup's list of fields, in which order and under which labels. The available fields
// on the right, the chosen ones on the left, each a flat list over a model of our own; a full name
// (the lookup's name, "_", the row's name) longer than 30 characters is marked red and can still be
// added. OK writes the list back whole, or not at all. GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.Form.h"

#include "Common/Common.SysUtils.h"

#include <QAbstractTableModel>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class TClassField;
class TClassFields;
class TDataClass;

// The rows of one of the dialog's lists; the columns shown are "Field" and "Label".
class TListFieldsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colName, colLabel, colCount };
    struct TRow {
        QString LookupClass, ParentName, Name, ParentLabel, Label;
        int Level = 0;
        // Available rows: whether it can be chosen and whether it is.
        bool CanSelect = true, InLookup = false;
        // Chosen rows: the per-list values written back.
        bool IsCaption = false;
        int Visibility = 0, Attributes = 0;
        QString DisplayWidth, DisplayHeight, Hint, Description;
        // The source field of an available row; the list field a chosen row was loaded from.
        TClassField* Field = nullptr;
    };

    TListFieldsModel(QObject* AParent, bool AChosen) : QAbstractTableModel(AParent), fChosen(AChosen) {}

    std::vector<TRow>& Rows() { return fRows; }
    const std::vector<TRow>& Rows() const { return fRows; }
    void Reset(std::vector<TRow> ARows);
    void Insert(int APosition, const TRow& ARow);
    void Remove(int APosition);
    void Swap(int A, int B);
    void Changed(int ARow);
    // The first row of that name, without regard to case; -1.
    int FindByName(const QString& AName) const;
    // The label's display text and the text colour of a row (the dialog's rules).
    std::function<QString(const TRow&)> LabelText;
    std::function<QVariant(const TRow&)> Foreground;
    std::function<QString(const TRow&)> Hint;
    std::function<void(int, const QString&)> OnLabelEdited;

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
    bool fChosen;
    std::vector<TRow> fRows;
};

class TDataClassListFieldDialog : public TYRForm {
    Q_OBJECT
public:
    TDataClassListFieldDialog(QWidget* AOwner, TClassField* AField, std::vector<TRef<TDataClass>> AClasses);
    ~TDataClassListFieldDialog() override;

    // True when closed with OK, the lookup's list then rewritten.
    static bool Execute(QWidget* AOwner, TClassField* AField, const std::vector<TRef<TDataClass>>& AClasses);

    static bool CheckFieldNameLen(const QString& AName) { return AName.size() <= 30; }
    bool IsFieldInLookup(const QString& AName) const;
    QString FullName(const TListFieldsModel::TRow& ARow) const;
    void LoadFields();
    void InitFields();
    // Adds the focused available field (its parent lookup first).
    void btnAddClick();
    // Removes the focused chosen row and the rows beneath it.
    void btnRemoveClick();
    void btnUpClick();
    void btnDownClick();
    // Writes the chosen rows back into the lookup; raises and leaves the lookup as it was on an
    // error.
    void SaveFields();
    // Focuses the row of that name in a list.
    void FocusAvailable(const QString& AName);
    void FocusChosen(const QString& AName);

    QTreeView *tlFields = nullptr, *tlLookupFields = nullptr;
    TListFieldsModel *AvailableFields = nullptr, *LookupFields = nullptr;
    QPushButton *btnRemove = nullptr, *btnAdd = nullptr, *btnUp = nullptr, *btnDown = nullptr, *btnOK = nullptr,
                *btnCancel = nullptr;
    QLineEdit* edFullName = nullptr;
    QLabel* lblLengthWarning = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    // The chosen rows directly beneath a row: those of its lookup's list.
    std::vector<int> ChildRows(int ARow) const;
    // Every chosen row beneath a row, at any depth.
    std::vector<int> RowsBeneath(int ARow) const;
    void AddField(int AAvailable);
    void FillField(TClassField* ATarget, int AChosen);
    void ShowFullName(const TListFieldsModel::TRow* ARow, bool AWarning);
    void RelabelChildren(int ARow, const QString& AOld, const QString& ANew);

    TClassField* fField;
    std::vector<TRef<TDataClass>> fClasses;
    bool fShown = false;
};
