// The class designer's DDL tab: read-only, the statements that would create the class's structure
// in a chosen storage (left) and those that would bring a verified storage's structure in line
// with the class (right), both written by the server from schema objects. The right side follows
// the designer's last verification. GUI thread only.
#pragma once

#include "Common/Common.Interfaces.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QToolButton;
class QsciScintilla;
class ISchemaVerifies;
class ISettingsStorage;
class TDataClass;
class TYRClient;

class TClassDesignerDDL : public QWidget {
    Q_OBJECT
public:
    enum TColumn { colCreate, colAlter, colCount };
    // Verifies the class against its storages without the storages' own structure check.
    using TCheckSchemaErrors = std::function<void()>;

    explicit TClassDesignerDDL(QWidget* AParent = nullptr);
    ~TClassDesignerDDL() override;

    // Fills both sides for the class unless set up already; a memory class leaves them empty.
    void DdlEditor_Init(TYRClient* AClient, TDataClass* ADataClass, TCheckSchemaErrors ACheckSchemaErrors,
                        const std::vector<TRef<ISchemaVerifies>>* ASchemaVerifies);
    void DdlEditor_Uninit();
    bool DdlEditors_Initialized() const { return fDdlEditors_Initialized; }

    void DdlEditor_FillCreateDDLStorages();
    void DdlEditor_FillCreateDDLEditor();
    void DdlEditor_FillAlterDDLStorages();
    void DdlEditor_FillAlterDDLEditor();

    void ddlCreateStorages_OnClick();
    void HeaderButton_OnClick(TColumn AColumn);
    int DdlEditor_PanelsExpandedCount() const;
    void DdlEditor_ProccessHeaderClicks();
    bool Expanded(TColumn AColumn) const { return fExpanded[size_t(AColumn)]; }
    int ColumnShare(TColumn AColumn) const;
    void btnWarningErrorsRefresh_OnClick();
    void ddlAlterIgnoreMismatchClick();
    void ddlAlterIgnoreConstraintsClick();
    // How many schema DDL requests the frame has sent.
    int DDLRequests() const { return fDDLRequests; }

    QListWidget *ddlCreateStorages = nullptr, *ddlAlterStorages = nullptr;
    QsciScintilla *ddlCreateEditor = nullptr, *ddlAlterEditor = nullptr;
    QCheckBox *ddlAlterIgnoreMismatch = nullptr, *ddlAlterIgnoreConstraints = nullptr;
    QToolButton *btnCreateDDLHeader = nullptr, *btnAlterDDLHeader = nullptr, *btnWarningErrorsRefresh = nullptr,
                *btnAlterDDLRun = nullptr;

private:
    static ISettingsStorage* Settings();
    IStorage* EntryStorage(QListWidget* AList, int ARow) const;
    void IgnoreBoxClicked(QCheckBox* ABox, const QString& AKey);

    TYRClient* fClient = nullptr;
    TRef<TDataClass> fDataClass;
    TCheckSchemaErrors fCheckSchemaErrors;
    const std::vector<TRef<ISchemaVerifies>>* fSchemaVerifies = nullptr;
    std::array<bool, colCount> fExpanded{true, true};
    bool fDdlEditors_Initialized = false;
    // The entry each editor shows; -2 for none.
    int fCreateShown = -2, fAlterShown = -2;
    std::vector<TRef<IStorage>> fCreateStorages, fAlterStorages;
    QHBoxLayout* fColumns = nullptr;
    int fDDLRequests = 0;
};
