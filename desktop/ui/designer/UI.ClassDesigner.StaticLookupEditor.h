// "Static Lookup Editor": the fixed values of a fixed-lookup field as a grid of value, label and
// image, written back into the field's definition only when the dialog closes with OK. The value
// column edits with the editor of the field's type; the image column chooses among the server's
// icons (Delete clears it). GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.Form.h"

#include "Common/Common.Types.h"
#include "Common/Common.Variant.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

class QPushButton;
class QTreeView;
class TClassField;
class TClassFieldStaticLookupDefinition;
class TDataClass;
class TIconsImageList;
class TYRClient;
struct TEditProperties;

// The rows of the dialog's grid: value, label, image name.
class TStaticLookupItemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colValue, colLabel, colImage, colCount };
    struct TRow {
        TVariant Value;
        TVariant Label;
        TVariant Image;
    };

    explicit TStaticLookupItemsModel(QObject* AParent = nullptr) : QAbstractTableModel(AParent) {}

    std::vector<TRow>& Rows() { return fRows; }
    void SetRows(std::vector<TRow> ARows);
    // Inserts an empty row at the position.
    void InsertRow(int APosition);
    // The value editor's definition and the field type, for the value column's texts.
    void SetValueEditor(const TEditProperties* AProperties, TDataClassField::DataType AType);
    // Sets a cell as an editor does.
    void SetCell(int ARow, int AColumn, const TVariant& AValue);

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
    std::vector<TRow> fRows;
    const TEditProperties* fValueEditor = nullptr;
    TDataClassField::DataType fType = dtVarString;
};

class TStaticLookupEditorDlg : public TYRForm {
    Q_OBJECT
public:
    explicit TStaticLookupEditorDlg(QWidget* AOwner = nullptr);
    ~TStaticLookupEditorDlg() override;

    // Edits the field's fixed values; true when closed with OK (the values are then rewritten).
    static bool Execute(QWidget* AOwner, TDataClass* ADataClass, TClassField* AField, TYRClient* AClient,
                        TIconsImageList* AIcons);

    void SetIcons(TIconsImageList* AIcons);
    void SetFieldDef(TClassField* AField);
    void SetStaticLookUpDef(TClassFieldStaticLookupDefinition* ADefinition);
    TClassFieldStaticLookupDefinition* GetStaticLookUpDef() const;
    // Inserts an empty row at the focused position.
    void btnAddClick();
    // Writes the rows back.
    void AcceptChanges();
    // The image column's choices: icon names.
    const QStringList& ImageChoices() const { return fImageChoices; }
    TIconsImageList* Icons() const { return fIcons; }

    QTreeView* GridLookupItems = nullptr;
    TStaticLookupItemsModel* GridLookupItemsTable = nullptr;
    QPushButton *btnAdd = nullptr, *btnOK = nullptr, *btnCancel = nullptr;

private:
    TDataClass* fDataClass = nullptr;
    TYRClient* fClient = nullptr;
    TClassField* fField = nullptr;
    TIconsImageList* fIcons = nullptr;
    std::unique_ptr<TEditProperties> fValueProperties;
    QStringList fImageChoices;
};
