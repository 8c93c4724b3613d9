// "Lookup Condition": the condition of a lookup field edited with the query editor on a search
// query of the lookup class; the designed class's fields (its base class's first) are the
// reference fields a condition item may compare with. The lookup's condition changes only on
// Save. GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.Form.h"

#include <memory>

class IIconSource;
class QPushButton;
class TClassFieldLookupDefinition;
class TClassFields;
class TDataClass;
class TDataClasses;
class TIconsImageList;
class TQueryEditor;
class TSearchQuery;
class TYRClient;

class TLookupConditionDialog : public TYRForm {
    Q_OBJECT
public:
    explicit TLookupConditionDialog(QWidget* AOwner = nullptr);
    ~TLookupConditionDialog() override;

    // Raises when the lookup class is not among the data classes; true when closed with Save.
    static bool Execute(QWidget* AOwner, TYRClient* AClient, TDataClasses* ADataClasses, const QString& AClassName,
                        TDataClass* ABaseClass, TClassFields* AFields, TClassFieldLookupDefinition* ALookUpDef,
                        TIconsImageList* AIcons);

    void SetLookUpDef(TClassFieldLookupDefinition* ALookUpDef);
    // Accepts the editor's edits and writes the condition into the lookup.
    void btnOKClick();

    TQueryEditor* QueryEditor() const { return fQueryEditor.get(); }
    TSearchQuery* SearchQuery() const { return fSearchQuery.get(); }
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

private:
    TYRClient* fClient = nullptr;
    TIconsImageList* fIcons = nullptr;
    TDataClasses* fDataClasses = nullptr;
    QString fClassName;
    TDataClass* fBaseClass = nullptr;
    TClassFields* fFields = nullptr;
    TClassFieldLookupDefinition* fLookUpDef = nullptr;
    std::unique_ptr<IIconSource> fIconSource;
    std::unique_ptr<TQueryEditor> fQueryEditor;
    std::unique_ptr<TSearchQuery> fSearchQuery;
};
