// The class designer's security tab ("Securty"): which rights the class offers. Either its own
// list replaces the available rights ("Override all Rights") or its additional list adds to them
// ("Define Additional Rights"); the rows are attribute rows of a form, written back on save.
#include "desktop/ui/designer/UI.ClassDesigner.h"

#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.DataClass.h"
#include "Client/script/Client.h"

#include "Common/Common.Security.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Entries with this code are skipped when Security_Init fills the rows.
const QString SFull = QStringLiteral("Full");
const QString SWindowText = QStringLiteral("WindowText");
const QString SGrayText = QStringLiteral("GrayText");
const QString SWindow = QStringLiteral("Window");
const QString SBtnFace = QStringLiteral("BtnFace");

// An attribute object of the client's script context, a plain one without a client.
template <class T> TRef<T> NewAttributeOf(TYRClient* AClient) {
    return AClient ? AClient->NewV8Object<T>() : MakeRef<T>();
}

// A missing cell, an empty value and a failed conversion all read as empty text, which makes
// Security_Save skip a row when it is the label or the code.
QString CellText(const TRef<IUIAttribute>& ACell) {
    if (!ACell) return {};
    try {
        const TVariant value = ACell->GetValue();
        return value.IsEmpty() ? QString() : value.AsString();
    } catch (const std::exception&) {
        return {};
    }
}

// "FULL" and "full" both give "Full".
QString GroupCase(const QString& AText) {
    // Applying it twice changes nothing more, so comparing a text with its own result tells
    // whether it is already in the right form. "SALES team" gives "Sales team", and empty text
    // stays empty.
    const QString lower = AText.toLower();
    return lower.isEmpty() ? lower : lower.left(1).toUpper() + lower.mid(1);
}

// A null list counts as empty.
bool Contains(const TRightInfos* AList, const QString& ACode) {
    return AList && AList->GetByRight(ACode) != nullptr;
}

// Background is a reference, so a look must not outlive the string it was made from. The row
// builders use it only within their own call.
struct TCellLook {
    bool Enabled;
    const QString& Background;
};

// Adds the cell to the row's list and also returns it, because the caller keeps it to read the
// user's text at saving. The name matters: amRightsOverrideAttribute_OnValueChange picks its
// spelling rule by it.
TRef<IUIAttribute> AddCell(TAttributesMask* AMask, IUIAttributes* ACells, const QString& AName, const QString& AValue,
                           const QString& AWidth, bool AReadOnly, const QString& AColor, const TCellLook& ALook) {
    TRef<IUIAttribute> attribute = AMask->NewAttribute();
    attribute->SetName(AName);
    attribute->SetType(dtVarString);
    attribute->SetValue(AValue);
    attribute->SetShowLabel(false);
    attribute->SetWidth(AWidth);
    attribute->SetEnabled(ALook.Enabled);
    attribute->SetReadOnly(AReadOnly);
    attribute->SetForeground(AColor);
    attribute->SetBackground(ALook.Background);
    ACells->Add(attribute.get());
    return attribute;
}

// The delete button of an editable row, then the row's split into the rows.
void CloseRow(TYRClient* AClient, IUIAttributes* ARows, IUIAttributes* ACells, bool AEditable, bool AEnabled,
              TClassDesigner::TRightOverride& ARow) {
    // A read-only row gets no button and its Button stays null. The 5% used here is what the
    // callers take off the label's width, 45% instead of 50%, so either kind of row adds up to
    // 100%.
    if (AEditable) {
        TRef<TUIAttributeButton> button = NewAttributeOf<TUIAttributeButton>(AClient);
        button->SetIcon(QStringLiteral("delete"));
        button->SetName(QStringLiteral("delete"));
        button->SetShowLabel(false);
        button->SetWidth(QStringLiteral("5%"));
        button->SetEnabled(AEnabled);
        // The row is later found by this very object when its button is clicked.
        ARow.Button = TRef<IUIAttribute>(button.get());
        ACells->Add(ARow.Button.get());
    }
    TRef<TUIAttributeHorizontalSplit> split = NewAttributeOf<TUIAttributeHorizontalSplit>(AClient);
    split->SetAttributes(ACells);
    // The split holds all cells of the row, so removing this one attribute removes the whole row
    // from the form.
    ARow.Split = TRef<IUIAttribute>(split.get());
    ARows->Add(ARow.Split.get());
}

} // namespace

void TClassDesigner::BuildSecurityTab() {
    auto* layout = new QVBoxLayout(tsSecurity);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlSecurityTools = new QWidget(tsSecurity);
    pnlSecurityTools->setObjectName(QStringLiteral("pnlOverrideRights"));
    auto* tools = new QHBoxLayout(pnlSecurityTools);
    chkOverrideAllRights = new QCheckBox(QStringLiteral("Override all Rights"), pnlSecurityTools);
    chkOverrideAllRights->setObjectName(QStringLiteral("chkOverrideAllRights"));
    chkDefineAdditionalRights = new QCheckBox(QStringLiteral("Define Additional Rights"), pnlSecurityTools);
    chkDefineAdditionalRights->setObjectName(QStringLiteral("chkDefineAdditionalRights"));
    btnAddRight = new QPushButton(QStringLiteral("Add Right Row"), pnlSecurityTools);
    btnAddRight->setObjectName(QStringLiteral("btnAddRight"));
    btnAddRightGroup = new QPushButton(QStringLiteral("Add Right Group Row"), pnlSecurityTools);
    btnAddRightGroup->setObjectName(QStringLiteral("btnAddRightGroup"));
    tools->addWidget(chkOverrideAllRights);
    tools->addWidget(chkDefineAdditionalRights);
    tools->addStretch(1);
    tools->addWidget(btnAddRight);
    tools->addWidget(btnAddRightGroup);
    layout->addWidget(pnlSecurityTools);
    amRightsOverride = new TAttributesMask(tsSecurity);
    amRightsOverride->setObjectName(QStringLiteral("amRightsOverride"));
    layout->addWidget(amRightsOverride, 1);
    // toggled also fires when code sets the box, which is why the handlers return early while
    // loading and why one handler can set off the other.
    connect(chkOverrideAllRights, &QCheckBox::toggled, this, [this] { chkOverrideAllRights_OnClick(); });
    connect(chkDefineAdditionalRights, &QCheckBox::toggled, this, [this] { chkDefineAdditionalRights_OnClick(); });
    connect(btnAddRight, &QPushButton::clicked, this, [this] { btnAddRight_OnClick(); });
    connect(btnAddRightGroup, &QPushButton::clicked, this, [this] { btnAddRightGroup_OnClick(); });
    amRightsOverride->OnAttributeValueButtonClick = [this](TAttributesMask*, IUIAttributes*, IUIAttribute* AButton,
                                                           const QString&) {
        // The reference keeps the button alive until the delayed call has run. With this as the
        // timer's context, the call is dropped if the designer is destroyed first.
        const TRef<IUIAttribute> button(AButton);
        // The row goes after the form's own click handling has returned.
        QTimer::singleShot(0, this, [this, button] { amRightsOverrideAttributeValueButton_onClick(button.get()); });
    };
    amRightsOverride->OnAttributeValueChange = [this](TAttributesMask*, IUIAttributes*, IUIAttribute* AAttribute,
                                                      const TVariant& AValue) {
        // Cell and value are captured by value, as both must last until the delayed call. The
        // delay lets that handler show a message and set the cell again outside the form's own
        // change notification.
        const TRef<IUIAttribute> cell(AAttribute);
        QTimer::singleShot(0, this, [this, cell, AValue] { amRightsOverrideAttribute_OnValueChange(cell.get(), AValue); });
    };
}

// ARightReadOnly decides more than the code cell: it also leaves out the delete button and widens
// the label. A row may thus have a fixed code and still an editable label.
TClassDesigner::TRightOverride TClassDesigner::Security_AddRight(IUIAttributes* AAttributes, const QString& ARight,
                                                                 const QString& ALabel, bool AEnabled,
                                                                 bool ALabelReadOnly, bool ARightReadOnly,
                                                                 const QString& ALabelColor,
                                                                 const QString& ARightColor,
                                                                 const QString& ABackground) {
    TRightOverride row;
    const TRef<IUIAttributes> cells = amRightsOverride->NewAttributes();
    const TCellLook look{AEnabled, ABackground};
    row.Right = AddCell(amRightsOverride, cells.get(), QStringLiteral("right"), ARight, QStringLiteral("50%"),
                        ARightReadOnly, ARightColor, look);
    // A plain right has no separate effective cell. Sharing the code cell makes Security_Save
    // write the code as the effective right too, including later edits.
    row.Effective = row.Right;
    row.Name = AddCell(amRightsOverride, cells.get(), QStringLiteral("label"), ALabel,
                       ARightReadOnly ? QStringLiteral("50%") : QStringLiteral("45%"), ALabelReadOnly, ALabelColor, look);
    CloseRow(fClient, AAttributes, cells.get(), !ARightReadOnly, AEnabled, row);
    return row;
}

// Unlike a plain right, a group has its own effective right, and one flag locks all its cells. The
// widths are 15 + 35 + 50, or 15 + 35 + 45 + 5 with the delete button.
TClassDesigner::TRightOverride TClassDesigner::Security_AddRightGroup(IUIAttributes* AAttributes,
                                                                      const QString& ARight,
                                                                      const QString& AEffective,
                                                                      const QString& ALabel, bool AEnabled,
                                                                      bool AReadOnly, const QString& AColor,
                                                                      const QString& ABackground) {
    TRightOverride row;
    const TRef<IUIAttributes> cells = amRightsOverride->NewAttributes();
    const TCellLook look{AEnabled, ABackground};
    row.Right = AddCell(amRightsOverride, cells.get(), QStringLiteral("rightgroup"), GroupCase(ARight),
                        QStringLiteral("15%"), AReadOnly, AColor, look);
    row.Effective = AddCell(amRightsOverride, cells.get(), QStringLiteral("rightgroupeffectiveright"), AEffective,
                            QStringLiteral("35%"), AReadOnly, AColor, look);
    row.Name = AddCell(amRightsOverride, cells.get(), QStringLiteral("label"), ALabel,
                       AReadOnly ? QStringLiteral("50%") : QStringLiteral("45%"), AReadOnly, AColor, look);
    CloseRow(fClient, AAttributes, cells.get(), !AReadOnly, AEnabled, row);
    return row;
}

// Builds the rows from the class definition, once until the flag is reset. Rows put into
// fRightsOverrides are the ones Security_Save writes back; the others are only shown.
void TClassDesigner::Security_Init(TDataClass* ADataClass) {
    if (fSecurityPanel_Initialized || !ADataClass) return;
    fSecurityPanel_Initialized = true;
    amRightsOverride->SetClient(fClient);
    fRightsAttributes = amRightsOverride->NewAttributes();
    fRightsOverrides.clear();
    IUIAttributes* rows = fRightsAttributes.get();
    // The column headings are an ordinary disabled row. Its result is dropped on purpose, so it is
    // never saved as a right.
    Security_AddRight(rows, QStringLiteral("Right Code"), QStringLiteral("Right Name"), false, true, true, SWindowText,
                      SWindowText, SBtnFace);
    const bool overrideAll = chkOverrideAllRights->isChecked();
    const TRightInfos* own = fClassDefinition->Rights();
    const TRightInfos* additional = fClassDefinition->RightsAdditional();
    // The rights the class offers by default: the class's own list, when it has one, replaces
    // them, so they are made here from its name and kind and the additional list.
    const TRef<TRightInfos> defaults = MakeRef<TRightInfos>();
    defaults->Init(ADataClass, additional);
    const TRightInfos* available = defaults.get();
    // With the box checked but the own list still empty, the other branch runs and offers the
    // default rights as a starting point.
    if (overrideAll && own && own->Count() > 0) {
        for (int32_t i = 0; i < own->Count(); ++i) {
            const TRightInfo* right = own->Get(i);
            // Additional rights are left out here, as they belong to the other list.
            if (right->GetRight() == SFull || Contains(additional, right->GetRight())) continue;
            if (right->IsRightsGroup()) {
                fRightsOverrides.push_back(Security_AddRightGroup(rows, right->GetRight(), right->GetEffective(),
                                                                  right->GetLabel(), true, false, SWindowText, SWindow));
            } else {
                // A right the class offers anyway keeps its code; one of its own may go.
                const bool offered = Contains(available, right->GetRight());
                // An offered right passes true for the read-only code, so it has no delete button
                // either; its label can still be changed.
                fRightsOverrides.push_back(Security_AddRight(rows, right->GetRight(), right->GetLabel(), true, false,
                                                             offered, SWindowText, SWindowText, SWindow));
            }
        }
    } else {
        for (int32_t i = 0; available && i < available->Count(); ++i) {
            const TRightInfo* right = available->Get(i);
            if (right->GetRight() == SFull || Contains(additional, right->GetRight())) continue;
            // Without the override these rows are locked and for information only. With it, a
            // group becomes fully editable and deletable, while a plain right opens only its label
            // and keeps its code. Three such rights with an empty own list thus give three tracked
            // rows, and saving writes three entries.
            const TRightOverride row =
                right->IsRightsGroup()
                    ? Security_AddRightGroup(rows, right->GetRight(), right->GetEffective(), right->GetLabel(), true,
                                             !overrideAll, SGrayText, SWindow)
                    : Security_AddRight(rows, right->GetRight(), right->GetLabel(), true, !overrideAll, true,
                                        SWindowText, SGrayText, SWindow);
            // Checking "Override all Rights" starts the class's own list as a copy of these.
            if (overrideAll) fRightsOverrides.push_back(row);
        }
        // Shown below the default rows, which stay untracked when the override is off. Saving then
        // writes just the rows of this section.
        if (chkDefineAdditionalRights->isChecked()) {
            TRef<IUIAttribute> caption = amRightsOverride->NewAttribute();
            caption->SetName(QStringLiteral("caption"));
            caption->SetType(dtVarString);
            caption->SetValue(QStringLiteral("Additional Rights"));
            caption->SetShowLabel(false);
            caption->SetReadOnly(true);
            caption->SetBackground(SBtnFace);
            rows->Add(caption.get());
            // These rights are the class's own additions, so code, label and deletion are all
            // open.
            for (int32_t i = 0; additional && i < additional->Count(); ++i) {
                const TRightInfo* right = additional->Get(i);
                if (right->GetRight() == SFull) continue;
                fRightsOverrides.push_back(
                    right->IsRightsGroup()
                        ? Security_AddRightGroup(rows, right->GetRight(), right->GetEffective(), right->GetLabel(),
                                                 true, false, SWindowText, SWindow)
                        : Security_AddRight(rows, right->GetRight(), right->GetLabel(), true, false, false,
                                            SWindowText, SWindowText, SWindow));
            }
        }
    }
    // The form gets the list only after all rows are in it; the handlers that add or delete rows
    // pass it again after each change.
    amRightsOverride->SetAttributes(fRightsAttributes.get());
}

// Rewrites both lists from the cells. If the page was never set up there are no rows to write, and
// clearing would lose the rights of the definition, hence the early return.
void TClassDesigner::Security_Save() {
    if (!fSecurityPanel_Initialized) return;
    TRightInfos* own = fClassDefinition->Rights();
    TRightInfos* additional = fClassDefinition->RightsAdditional();
    // Both lists are emptied and at most one is refilled, so the definition never keeps entries
    // from a mode that was switched off. With neither box checked both stay empty. The texts are
    // read from the cells, so clearing first loses none of them.
    own->Clear();
    additional->Clear();
    TRightInfos* target = chkOverrideAllRights->isChecked()       ? own
                          : chkDefineAdditionalRights->isChecked() ? additional
                                                                   : nullptr;
    // Without a target the loop runs over an empty vector, so the null pointer is never used.
    for (const TRightOverride& row : target ? fRightsOverrides : std::vector<TRightOverride>()) {
        const QString label = CellText(row.Name);
        const QString code = CellText(row.Right);
        // A row needs both label and code. One that was added and left blank disappears here
        // without a message.
        if (label.isEmpty() || code.isEmpty()) continue;
        target->Add(label, code, TRights(CellText(row.Effective)));
    }
    DoOnDefinitionChanged();
}

// The two boxes exclude each other. Clearing the other one runs its handler at once, in the middle
// of this one; that handler finds its own box unchecked and so doesn't come back here.
void TClassDesigner::chkOverrideAllRights_OnClick() {
    if (IsLoading()) return;
    if (chkOverrideAllRights->isChecked() && chkDefineAdditionalRights->isChecked()) {
        // Its own handler rebuilds the page as well.
        chkDefineAdditionalRights->setChecked(false);
    }
    // Security_Init does nothing while the page counts as set up, so a rebuild has to go through
    // Security_Uninit first.
    Security_Uninit();
    Security_Init(fDataClass.get());
    UpdateOwnTabsUI(IsEditing());
}

// Mirrors the handler above: checking this box clears the override, then the rows are built anew
// for the new mode.
void TClassDesigner::chkDefineAdditionalRights_OnClick() {
    if (IsLoading()) return;
    if (chkDefineAdditionalRights->isChecked() && chkOverrideAllRights->isChecked())
        chkOverrideAllRights->setChecked(false);
    Security_Uninit();
    Security_Init(fDataClass.get());
    UpdateOwnTabsUI(IsEditing());
}

void TClassDesigner::btnAddRight_OnClick() {
    if (!fRightsAttributes || !fSecurityPanel_Initialized) return;
    // The row must go both into the form's list, which Security_AddRight does, and into
    // fRightsOverrides, or it would be shown but not saved. The writable code gives it a delete
    // button.
    fRightsOverrides.push_back(Security_AddRight(fRightsAttributes.get(), QString(), QString(), true, false, false,
                                                 SWindowText, SWindowText, SWindow));
    // Passes the same list again so that the form takes up the new row.
    amRightsOverride->SetAttributes(fRightsAttributes.get());
}

void TClassDesigner::btnAddRightGroup_OnClick() {
    if (!fRightsAttributes || !fSecurityPanel_Initialized) return;
    // With neither box checked the new group is locked and gray like the default groups, and
    // Security_Save has no list to write it to.
    const bool either = chkOverrideAllRights->isChecked() || chkDefineAdditionalRights->isChecked();
    fRightsOverrides.push_back(Security_AddRightGroup(fRightsAttributes.get(), QString(), QString(), QString(), true,
                                                      !either, either ? SWindowText : SGrayText, SWindow));
    amRightsOverride->SetAttributes(fRightsAttributes.get());
}

// Finds the row by the identity of its button. Rows without a button hold null there and can't
// match, since a null AButton has already returned.
void TClassDesigner::amRightsOverrideAttributeValueButton_onClick(IUIAttribute* AButton) {
    if (!AButton || !fRightsAttributes) return;
    const auto row = std::find_if(fRightsOverrides.begin(), fRightsOverrides.end(),
                                  [AButton](const TRightOverride& ARow) { return ARow.Button.get() == AButton; });
    // Also covers a second delayed click on a row that is already gone.
    if (row == fRightsOverrides.end()) return;
    // Taken before the erase, which destroys the row and makes the iterator invalid.
    const TRef<IUIAttribute> split = row->Split;
    fRightsOverrides.erase(row);
    // The row has to leave both lists: left in fRightsOverrides it would still be saved, left here
    // it would still be shown.
    fRightsAttributes->Delete(static_cast<IAttribute*>(split.get()));
    amRightsOverride->SetAttributes(fRightsAttributes.get());
}

// Enforces the spelling after an edit: codes and effective rights in lowercase, group names with
// only the first letter in upper case. Labels match neither name and may be written freely.
void TClassDesigner::amRightsOverrideAttribute_OnValueChange(IUIAttribute* AAttribute, const TVariant& AValue) {
    if (!AAttribute) return;
    const QString name = AAttribute->GetName();
    const QString text = AValue.IsEmpty() ? QString() : AValue.AsString();
    if (name == QLatin1String("right") || name == QLatin1String("rightgroupeffectiveright")) {
        // Empty text passes. "Read" gets the message and becomes "read"; if setting that raises
        // another change, the corrected text returns here at once.
        if (text == text.toLower()) return;
        ShowMessage(QStringLiteral("Right value must be lowercase!"), {QStringLiteral("OK")}, IDI_INFORMATION, 0,
                    QString());
        AAttribute->SetValue(text.toLower());
    } else if (name == QLatin1String("rightgroup")) {
        // "sales" and "SALES" are both corrected to "Sales", the form in which
        // Security_AddRightGroup shows groups as well.
        if (text == GroupCase(text)) return;
        ShowMessage(QStringLiteral("Right Group value must start with cap!"), {QStringLiteral("OK")}, IDI_INFORMATION,
                    0, QString());
        AAttribute->SetValue(GroupCase(text));
    }
}
