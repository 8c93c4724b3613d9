// The "Class" tab's handlers: the key filters of the two names, the combo boxes that stay shut
// outside edit mode, the base class and app pickers, the validity and the option boxes with their
// interplay, and "Has Files" with the versioning fields it adds and takes away.
#include "desktop/ui/designer/UI.ClassDesigner.h"
#include "desktop/ui/framework/UI.AppsView.h"
#include "desktop/ui/framework/UI.ClassesDlg.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassIndices.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QToolButton>

namespace {

namespace D = TDataClassField;

// The validity flags: bit 20 for deletion, 23 invalid, 24 questionable, 25 work in progress.
constexpr int32_t SQuestionable = 1 << 24;
constexpr int32_t SToDo = 1 << 25;
// All four validity bits together. cbValidity_OnChange clears with this mask before it sets one,
// so a class never keeps two of these states after a choice.
constexpr int32_t SValidityFlags = DataClassFlags::ForDeletion | DataClassFlags::NotValid | SQuestionable | SToDo;
// The flag of each validity item: Valid, Working Progress, Questionable, Invalid, For Deletition.
constexpr int32_t SValidityItemFlags[] = {0, SToDo, SQuestionable, DataClassFlags::NotValid,
                                          DataClassFlags::ForDeletion};

// One row of the table below. The names are plain Latin-1 literals, turned into Qt strings where
// they are used; an empty JSName is passed on as an empty string. InSearch becomes the field's
// visibility when the field is added, and Size is 0 for the date and integer types.
struct TVersioningField {
    const char* Name;
    const char* JSName;
    const char* Label;
    D::DataType Type;
    int32_t Size;
    bool Must;
    bool InSearch;
};

// The fields a class with files carries, in the order they are added.
constexpr TVersioningField SVersioningFields[] = {
    {"VER", "", "Version Id", D::dtFixString, 32, true, false},
    {"VERC", "versionCreator", "Version Creator Id", D::dtFixString, 32, false, true},
    {"VERD", "versionDate", "Version created", D::dtDateTime, 0, true, false},
    {"MAJOR", "versionMajor", "Version Major", D::dtInteger, 0, true, false},
    {"MINOR", "versionMinor", "Version Minor", D::dtInteger, 0, true, false},
    {"WVER", "", "Working Version Id", D::dtFixString, 32, true, false},
    {"WVERC", "", "Working Version Creator Id", D::dtFixString, 32, false, true},
    {"WVERD", "", "Working Version Created", D::dtDateTime, 0, true, false},
};

// Whether the whole text is one match of the pattern.
bool WholeMatch(const QRegularExpression& APattern, const QString& AText) {
    // This holds for the whole text only because both patterns went through anchoredPattern. With
    // a bare pattern hasMatch would also accept a text that merely contains a fitting part.
    return APattern.match(AText).hasMatch();
}

// The name boxes' key filter and the read-only combo boxes outside edit mode, on the widgets
// they are installed on.
class TGeneralTabFilter : public QObject {
public:
    // The designer is the parent, so it deletes the filter and fDesigner stays valid for the
    // filter's whole life.
    TGeneralTabFilter(TClassDesigner* ADesigner)
        : QObject(ADesigner), fDesigner(ADesigner),
          fName(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z,0-9,_,$]{1,20}"))),
          fJSName(QRegularExpression::anchoredPattern(QStringLiteral("[a-z,A-Z,0-9,_,$]{1,50}"))) {}

    // Returning true swallows the event before the widget sees it, and false lets it through. One
    // filter serves all the watched widgets, so each branch first finds out which one the event
    // belongs to.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        switch (AEvent->type()) {
        case QEvent::KeyPress:
            return KeyPress(AWatched, static_cast<QKeyEvent*>(AEvent));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // A shut combo box does not open or change with the mouse.
            return ComboOf(AWatched) && !fDesigner->IsEditing();
        default:
            return false;
        }
    }

private:
    // Maps a watched object to its combo box, or null if it is none. The line edit inside an
    // editable box is an object of its own and gets its own mouse events, so it counts as the box
    // too.
    QComboBox* ComboOf(QObject* AWatched) const {
        for (QComboBox* box : {fDesigner->cbCategory, fDesigner->cbValidity, fDesigner->cbIcon, fDesigner->cbLogClass})
            if (AWatched == box || (box->lineEdit() && AWatched == box->lineEdit())) return box;
        return nullptr;
    }

    bool KeyPress(QObject* AWatched, QKeyEvent* AKey) {
        const Qt::KeyboardModifiers mods = AKey->modifiers() & ~Qt::KeypadModifier;
        // Tab and Shift+Tab go on to the next or previous box whatever the mode (their text is a
        // tab character, which no box here takes).
        if (AKey->key() == Qt::Key_Tab || AKey->key() == Qt::Key_Backtab) return false;
        if (QComboBox* box = ComboOf(AWatched)) {
            // Copying is handled before the edit mode is asked for, so Ctrl+C gives the shown text
            // of a shut box as well, even of one that has no line edit to copy from.
            if (mods == Qt::ControlModifier && AKey->key() == Qt::Key_C) {
                QGuiApplication::clipboard()->setText(box->currentText());
                return true;
            }
            if (fDesigner->IsEditing()) return false;
            switch (AKey->key()) {
            case Qt::Key_F4:
                // Plain F4 would open the list. With a modifier it goes on, so that Alt+F4 still
                // reaches the window.
                return mods == Qt::NoModifier;
            case Qt::Key_F2:
            // These keys are taken whatever the modifiers, because they would open the list or
            // change the chosen item of a box that is to stay as it is.
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                return true;
            default:
                // Typed characters are swallowed; the clipboard keys above pass.
                return !AKey->text().isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier));
            }
        }
        // The label and the description take any character in edit mode. Outside it only keys that
        // would type something are swallowed, so the arrows and the Ctrl combinations still work
        // for moving and copying.
        if (AWatched == fDesigner->edLabel || AWatched == fDesigner->mmClassDesc)
            return !fDesigner->IsEditing() && !AKey->text().isEmpty() &&
                   !(mods & (Qt::ControlModifier | Qt::AltModifier));
        const bool name = AWatched == fDesigner->edClassName;
        if (!name && AWatched != fDesigner->edJSName) return false;
        const QString typed = AKey->text();
        // Keys without a character (arrows, Home, Delete) are not filtered.
        if (typed.size() != 1) return false;
        if (!fDesigner->IsEditing()) return true;
        if (mods & (Qt::ControlModifier | Qt::AltModifier)) return false;
        QChar character = typed.at(0);
        // Backspace, Enter and Escape also arrive as one character. They have to pass before the
        // pattern test, which would refuse them and leave the user unable to delete.
        if (character == QChar(0) || character == u'\b' || character == u'\r' || character == QChar(27) ||
            character == u'.')
            return false;
        // Only the class name is raised to capitals; the JS name allows both cases and keeps what
        // was typed.
        if (name && character >= u'a' && character <= u'z') character = character.toUpper();
        auto* box = static_cast<QLineEdit*>(AWatched);
        // The character is tried at the end of the text wherever the cursor stands. That is enough
        // because the patterns only limit which characters occur and how many, not their order.
        // With 20 characters in the class name the text to test has 21, so the key is swallowed.
        if (!WholeMatch(name ? fName : fJSName, box->text() + character)) return true;
        if (character == typed.at(0)) return false;
        // The capital goes in where the lower-case letter would have.
        box->insert(QString(character));
        return true;
    }

    TClassDesigner* fDesigner;
    QRegularExpression fName, fJSName;
};

} // namespace

// Sets up the tab's widgets and connects them; it has to run only once, since each call would
// install another filter, wrap the boxes again and double the connections. The handlers look at
// the loading state and the edit mode themselves, so the connections can stay in place for good.
void TClassDesigner::BindGeneralTab() {
    auto* filter = new TGeneralTabFilter(this);
    edClassName->setMaxLength(20);
    edJSName->setMaxLength(50);
    edLabel->setMaxLength(150);
    edDataclassAccessMonitoringPeriod->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edDataclassAccessMonitoringPeriod));
    // A typed category is taken in edit mode.
    cbCategory->setEditable(true);
    // NoInsert keeps a typed category out of the list. The box had to be made editable before the
    // next loop, because lineEdit() is null until then and the loop uses it without a test.
    cbCategory->setInsertPolicy(QComboBox::NoInsert);
    for (QObject* watched : std::initializer_list<QObject*>{edClassName, edJSName, edLabel, mmClassDesc, cbCategory,
                                                            cbCategory->lineEdit(), cbValidity, cbIcon, cbLogClass})
        watched->installEventFilter(filter);

    // The select and clear buttons beside the base class and the two apps.
    auto* form = qobject_cast<QFormLayout*>(tsDataClassGeneral->layout());
    // Puts a text box and two new buttons into one holder and sets that holder where the box stood
    // in the form. The created buttons are handed back through the two references, which are the
    // designer's own members.
    const auto buttons = [this, form](QLineEdit* ABox, const char* ASelect, const char* AClear, QToolButton*& ASelectButton,
                                      QToolButton*& AClearButton) {
        int row = -1;
        QFormLayout::ItemRole role{};
        // The row must be read before removeWidget below; afterwards the form no longer knows the
        // box and could not tell where the holder belongs.
        form->getWidgetPosition(ABox, &row, &role);
        auto* holder = new QWidget(tsDataClassGeneral);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        form->removeWidget(ABox);
        ABox->setParent(holder);
        line->addWidget(ABox, 1);
        ASelectButton = new QToolButton(holder);
        ASelectButton->setObjectName(QLatin1String(ASelect));
        ASelectButton->setText(QStringLiteral("..."));
        AClearButton = new QToolButton(holder);
        AClearButton->setObjectName(QLatin1String(AClear));
        AClearButton->setText(QStringLiteral("x"));
        line->addWidget(ASelectButton);
        line->addWidget(AClearButton);
        form->setWidget(row, QFormLayout::FieldRole, holder);
    };
    buttons(edBaseClass, "edBaseDataClassSelect", "edBaseDataClassClear", edBaseDataClassSelect, edBaseDataClassClear);
    buttons(edEditorApp, "edEditorAppSelect", "edEditorAppClear", edEditorAppSelect, edEditorAppClear);
    buttons(edSearchApp, "edSearchAppSelect", "edSearchAppClear", edSearchAppSelect, edSearchAppClear);
    edEditorApp->setReadOnly(true);
    edSearchApp->setReadOnly(true);

    // Wraps a handler for use as a slot. An exception must not escape into Qt's event loop, so it
    // is shown as a message instead. The UI is brought up to date afterwards even when the action
    // failed, as it may have got halfway, but not during loading. The action is copied into the
    // returned lambda because AAction itself ends with this call.
    const auto guarded = [this](const std::function<void()>& AAction) {
        return [this, AAction] {
            try {
                AAction();
            } catch (const std::exception& e) {
                ShowMessage(ErrorText(e), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
            }
            if (!IsLoading()) UpdateUI();
        };
    };
    connect(edBaseDataClassSelect, &QToolButton::clicked, this, guarded([this] { edBaseDataClassSelect_OnClick(); }));
    connect(edBaseDataClassClear, &QToolButton::clicked, this, guarded([this] { edBaseDataClassClear_OnClick(); }));
    connect(edEditorAppSelect, &QToolButton::clicked, this, guarded([this] { AppSelect_OnClick(false); }));
    connect(edSearchAppSelect, &QToolButton::clicked, this, guarded([this] { AppSelect_OnClick(true); }));
    connect(edEditorAppClear, &QToolButton::clicked, this, guarded([this] { AppClear_OnClick(false); }));
    connect(edSearchAppClear, &QToolButton::clicked, this, guarded([this] { AppClear_OnClick(true); }));

    connect(edClassName, &QLineEdit::textChanged, this, [this](const QString& AText) {
        if (IsLoading() || !IsEditing()) return;
        // The index names' prefix follows the class name.
        fClassDefinition->SetName(AText);
        LoadIndices();
        DoOnDefinitionChanged();
    });
    for (QLineEdit* box : {edJSName, edLabel, edDataclassAccessMonitoringPeriod})
        connect(box, &QLineEdit::textChanged, this, [this] { DoOnDefinitionChanged(); });
    connect(cbCategory, &QComboBox::currentTextChanged, this, [this] { DoOnDefinitionChanged(); });
    connect(cbLogClass, &QComboBox::currentTextChanged, this, [this](const QString& AText) {
        if (IsLoading() || !IsEditing()) return;
        fClassDefinition->SetLogClass(AText);
        DoOnDefinitionChanged();
    });
    connect(cbValidity, &QComboBox::currentIndexChanged, this, [this] { cbValidity_OnChange(); });
    // Each box runs through the same handler, also when code and not the user changes it. A box
    // unticked inside OptionChanged therefore runs OptionChanged again, nested, and that is how
    // its flag is cleared.
    for (QCheckBox* box : {chkFlagHasFiles, chkFlagAsCustomClass, chkFlagAsMemoryClass, chkFlagHasSecurity,
                           chkFlagDataClassUseRecycleBin, chkFlagDataclassAccessMonitoring, chkFlagCompressFiles,
                           chkFlagEncryptFiles, chkFlagHashCheckRecord, chkFlagHashCheckFiles, chkFlagHasDetails,
                           chkFlagLogChanges, chkFlagDontCheckSQL})
        connect(box, &QCheckBox::toggled, this, guarded([this, box] { OptionChanged(box); }));

    chkFlagCompressFiles->setToolTip(
        QStringLiteral("Enable file compression to save archive space (decreases performance)"));
    chkFlagEncryptFiles->setToolTip(QStringLiteral("Enable AES 256 encryption on file archiving"));
    chkFlagDataClassUseRecycleBin->setToolTip(QStringLiteral(
        "After deletion, the record will not be physically deleted, but will be moved to the recycle bin"));
    chkFlagAsMemoryClass->setToolTip(
        QStringLiteral("A memory class is used just for data manipulation and cannot be persisted."));
    chkFlagHasDetails->setToolTip(QStringLiteral(
        "If another class has defined 'master' lookup to this class, that class can be treated as 'details' class. "
        "In UI records of this class will have expand button to list its detail(s). "));
    chkFlagHasSecurity->setToolTip(QStringLiteral(
        "Enable user security per record of this class. By default, all records already have security defined on "
        "the class itself, but that defines security for all of the records (not per record). "));
    chkFlagAsCustomClass->setToolTip(QStringLiteral("Custom data class enables you to specify a custom SQL query for "
                                                    "data selection, update and/or deletition. "));
    chkFlagHasFiles->setToolTip(QStringLiteral("Enable files and versioning support for the records of this class."));
    chkFlagHashCheckFiles->setToolTip(
        QStringLiteral("Enable file hash checking to ensure file integrity (reduces performance)"));
    chkFlagHashCheckRecord->setToolTip(
        QStringLiteral("Enable record hash checking to ensure record integrity (reduces performance)"));
    chkFlagLogChanges->setToolTip(QStringLiteral("Each record change will be logged to the selected Log class"));
    edDataclassAccessMonitoringPeriod->setToolTip(QStringLiteral(
        "0 = monitoring without time restriction (unlimited).\r\nSpecifying number of days will track access only "
        "for the records created or changed in the last X days. Records changed or created before will be "
        "displayed as normal. "));
    edClassName->setToolTip(QStringLiteral("Internald data class name. Also the name of the database table this "
                                           "class will use to store its records."));
    edEditorApp->setToolTip(QStringLiteral("Default app used to edit a record of this class. If none specified it "
                                           "will use app from the base class. Example: System.DataEditorApp"));
    edSearchApp->setToolTip(QStringLiteral("Default app used to find a record(s) of this class. If none specified it "
                                           "will use app from the base class. Example: System.DataSearchApp"));
}

void TClassDesigner::UpdateGeneralTabUI() {
    const bool E = IsEditing();
    for (QToolButton* button : {edBaseDataClassSelect, edBaseDataClassClear, edEditorAppSelect, edEditorAppClear,
                                edSearchAppSelect, edSearchAppClear})
        button->setEnabled(E);
    // The category box can still be read outside edit mode but not typed into. This goes together
    // with the event filter, which keeps its list shut.
    if (cbCategory->lineEdit()) cbCategory->lineEdit()->setReadOnly(!E);
}

// ---------------------------------------------------------------------------------------------
// The base class

void TClassDesigner::CheckRecursion(IDataClass* AClass) {
    // Throws if AClass is the designed class or has it among its ancestors, and returns quietly
    // otherwise. When A is being designed and C is picked, with C based on B and B on A, the walk
    // goes C, B, A and refuses at A. No class at all is accepted, since it cannot close a circle.
    if (!AClass) return;
    const QString name = edClassName->text();
    const auto refuse = [AClass] {
        throw Exception(QStringLiteral("Circular dependency warning! Cannot use %1 as a base class because %1 already "
                                       "interits this class!")
                            .arg(AClass->GetName()));
    };
    // The name is taken from the box, so a name just typed counts, and it is compared without
    // case. The pointer test adds the case of a class that was renamed in the box but is still
    // reached under its old name.
    const auto isDesigned = [&](IDataClass* ACls) {
        return ACls->GetName().compare(name, Qt::CaseInsensitive) == 0 ||
               (fDataClass && static_cast<IDataClass*>(fDataClass.get()) == ACls);
    };
    // The class itself would be its own ancestor.
    if (isDesigned(AClass)) refuse();
    // A chain that comes back to a class ends there, so that a broken chain cannot loop.
    std::vector<IDataClass*> seen{AClass};
    for (TRef<IDataClass> ancestor = AClass->GetBaseClass(); ancestor; ancestor = ancestor->GetBaseClass()) {
        if (isDesigned(ancestor.get())) refuse();
        if (std::find(seen.begin(), seen.end(), ancestor.get()) != seen.end()) break;
        seen.push_back(ancestor.get());
    }
}

// Returns true only if the base class really changed. A null class, such as an empty pick, a
// designer outside edit mode and the base already set are all turned away without any effect.
// CheckRecursion throws before the first assignment, so a refused class leaves both fBaseClass and
// the box as they were.
bool TClassDesigner::SetChosenBaseClass(TDataClass* AClass) {
    if (!AClass || !IsEditing() || static_cast<IDataClass*>(AClass) == fBaseClass.get()) return false;
    CheckRecursion(AClass);
    fBaseClass = TRef<IDataClass>(static_cast<IDataClass*>(AClass));
    edBaseClass->setText(QStringLiteral("%1 (%2)").arg(AClass->GetName(), AClass->GetLabel()));
    // Comes after fBaseClass is set, so that the field list is loaded for the new base.
    LoadFields();
    DoOnDefinitionChanged();
    return true;
}

TRef<TDataClass> TClassDesigner::PickBaseClass(int AOptions) {
    // The list handed to the designer goes first and the session of the shown class is the
    // fallback. With neither, the result is an empty reference, which SetChosenBaseClass ignores.
    TDataClasses* classes = fDataClasses ? fDataClasses : (fDataClass ? fDataClass->ClientSession()->GetDataClasses() : nullptr);
    if (!classes) return {};
    return TDataClassesDialog::Select(classes, AOptions, fDataClass ? fDataClass->GetBaseClassName() : QString());
}

void TClassDesigner::edBaseDataClassSelect_OnClick() {
    if (IsLoading() || !IsEditing()) return;
    const TRef<TDataClass> chosen = PickBaseClass(cndoShowDataClasses | cndoShowDocumentClasses);
    SetChosenBaseClass(chosen.get());
}

void TClassDesigner::edBaseDataClassClear_OnClick() {
    if (IsLoading() || !IsEditing()) return;
    fBaseClass = nullptr;
    edBaseClass->clear();
    // With the base class gone the definition must have an ID of its own, so one is added: fixed
    // text of 32 characters. The test by name keeps a second clearing, or a class that already
    // defines ID, from getting it twice.
    TClassFields* fields = fClassDefinition->GetFields();
    if (fields->IndexOfName(QStringLiteral("ID")) < 0)
        fields->Add(QStringLiteral("ID"), QStringLiteral("id"), QStringLiteral("Id"), D::Data, D::dtFixString,
                    TVariant(), 32, 0, true, false, 0, {}, QString(), false, edClassName->text(), false);
    LoadFields();
    DoOnDefinitionChanged();
}

// ---------------------------------------------------------------------------------------------
// The apps

void TClassDesigner::AppSelect_OnClick(bool ASearch) {
    // The app picked last in the designer is offered first; it is only read here.
    const QString last = Settings()
                             ->GetSettings(QStringLiteral("ClassDesigner"))
                             ->ValueDefault(QStringLiteral("Last.App"), QString())
                             .AsString();
    const TRef<IApplication> app = TAppsDialog::Select(fClient, fIcons, last, {}, {});
    // No app chosen leaves the box and the definition untouched, and no change is reported.
    if (!app) return;
    (ASearch ? edSearchApp : edEditorApp)->setText(app->GetName());
    if (ASearch)
        fClassDefinition->SetSearchApp(app->GetName());
    else
        fClassDefinition->SetEditorApp(app->GetName());
    DoOnDefinitionChanged();
}

void TClassDesigner::AppClear_OnClick(bool ASearch) {
    (ASearch ? edSearchApp : edEditorApp)->clear();
    if (ASearch)
        fClassDefinition->SetSearchApp(QString());
    else
        fClassDefinition->SetEditorApp(QString());
    DoOnDefinitionChanged();
}

// ---------------------------------------------------------------------------------------------
// Validity and options

void TClassDesigner::SetClassFlags(int32_t ASet, int32_t AClear) {
    // Clears first and sets afterwards, so a bit named in both arguments ends up set;
    // cbValidity_OnChange counts on this. To go from bit 24 to bit 25 it clears bits 20, 23, 24
    // and 25 and then sets 25, while all other bits stay. SetFlags is called only if the word
    // really differs. The flags are kept on fDataClass, not on the definition, so without a class
    // nothing happens.
    if (!fDataClass) return;
    const int32_t flags = fDataClass->GetFlags();
    const int32_t changed = (flags & ~AClear) | ASet;
    if (changed != flags) fDataClass->SetFlags(changed);
}

// Changes a box without running its option handler, which returns at once while loading. A counter
// is used and not a plain switch, so a call made during a load does not end that load. The caller
// has to see to the matching flag itself.
void TClassDesigner::SetBoxQuietly(QCheckBox* ABox, bool AChecked) {
    ++fLoading;
    ABox->setChecked(AChecked);
    --fLoading;
}

void TClassDesigner::cbValidity_OnChange() {
    if (IsLoading() || !IsEditing()) return;
    const int item = cbValidity->currentIndex();
    // The index picks from the flag table, so a box without a selection (-1) or with more items
    // than the table must stop here. Item 0 sets nothing and so only clears the four bits.
    if (item < 0 || item >= int(std::size(SValidityItemFlags))) return;
    SetClassFlags(SValidityItemFlags[item], SValidityFlags);
}

// Drops what the definition holds as indices and SQL and shows the empty index list. Reporting the
// change is left to the callers, which both do it right after.
void TClassDesigner::ClearIndicesAndSQL() {
    fClassDefinition->GetIndices()->Clear();
    fClassDefinition->GetSQL()->Clear();
    LoadIndices();
}

void TClassDesigner::OptionChanged(QCheckBox* ABox) {
    // Loading a class ticks the boxes from its flags; without this test each tick would write
    // flags back and bring up the warnings and questions below.
    if (IsLoading() || !IsEditing()) return;
    const bool on = ABox->isChecked();
    // Most options are one bit: set when ticked, cleared when not, with no other bit touched.
    const auto flag = [this, on](int32_t AFlag) { on ? SetClassFlags(AFlag, 0) : SetClassFlags(0, AFlag); };
    if (ABox == chkFlagHasFiles) {
        chkFlagHasFiles_OnChange();
    } else if (ABox == chkFlagCompressFiles) {
        flag(DataClassFlags::FilesCompressed);
    } else if (ABox == chkFlagEncryptFiles) {
        flag(DataClassFlags::FilesEncrypted);
    } else if (ABox == chkFlagHashCheckFiles) {
        flag(DataClassFlags::FileIntegrity);
    } else if (ABox == chkFlagHashCheckRecord) {
        flag(DataClassFlags::HasRecordIntegrity);
    } else if (ABox == chkFlagDataClassUseRecycleBin) {
        flag(DataClassFlags::UseRecycleBin);
    } else if (ABox == chkFlagHasDetails) {
        flag(DataClassFlags::HasDetails);
    } else if (ABox == chkFlagDontCheckSQL) {
        flag(DataClassFlags::DontCheckSQL);
    } else if (ABox == chkFlagHasSecurity) {
        flag(DataClassFlags::HasSecurity);
    } else if (ABox == chkFlagDataclassAccessMonitoring) {
        if (on)
            ShowMessage(QStringLiteral("Activation of 'Access monitoring' slows down data class data manipulation.\r\nIt "
                                       "is not recommended to be used with classes containing large amount of data!"),
                        {QStringLiteral("OK")}, IDI_WARNING, 0, QString());
        flag(DataClassFlags::MonitoredUserAccess);
    } else if (ABox == chkFlagLogChanges) {
        if (!on) {
            flag(DataClassFlags::LoggingChanges);
        } else if (edClassName->text().startsWith(QLatin1String("LOG$"))) {
            ShowMessage(QStringLiteral("Logging attribute changes cannot be enabled for LOG$ classes."),
                        {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
            // The refusal unticks the box, which comes back into this method with the box off and
            // takes the branch above. That only clears a bit that was not set, so the flag and the
            // box agree.
            chkFlagLogChanges->setChecked(false);
        } else {
            ShowMessage(QStringLiteral("Logging attribute changes slows down class data manipulation, so use it only "
                                       "when necesary.\r\nIf you expect a lot of changes for this class, consider "
                                       "creating and asigning dedicated LOG$ class."),
                        {QStringLiteral("OK")}, IDI_WARNING, 0, QString());
            flag(DataClassFlags::LoggingChanges);
        }
    } else if (ABox == chkFlagAsCustomClass) {
        if (on) {
            // One call takes away the two flags a custom class cannot have together with setting
            // its own. Their boxes are then changed quietly, because the bits are already right
            // and the handlers have nothing left to do.
            SetClassFlags(DataClassFlags::CustomClass, DataClassFlags::UseRecycleBin | DataClassFlags::MonitoredUserAccess);
            // The boxes show the flag word that will be saved.
            SetBoxQuietly(chkFlagDataClassUseRecycleBin, false);
            SetBoxQuietly(chkFlagDataclassAccessMonitoring, false);
            ClearIndicesAndSQL();
            DoOnDefinitionChanged();
        } else {
            SetClassFlags(0, DataClassFlags::CustomClass | DataClassFlags::DontCheckSQL);
            // Its flag went with the custom flag in the line above; the box follows, and its own
            // handler finds no bit left to clear.
            chkFlagDontCheckSQL->setChecked(false);
        }
    } else if (ABox == chkFlagAsMemoryClass) {
        if (on) {
            // Not done quietly: if the custom box was ticked, its handler runs here to the end and
            // also takes DontCheckSQL away, both flag and box. Only then is the memory flag set.
            chkFlagAsCustomClass->setChecked(false);
            SetClassFlags(DataClassFlags::MemoryClass, DataClassFlags::CustomClass | DataClassFlags::UseRecycleBin |
                                                           DataClassFlags::MonitoredUserAccess);
            SetBoxQuietly(chkFlagDataClassUseRecycleBin, false);
            SetBoxQuietly(chkFlagDataclassAccessMonitoring, false);
            ClearIndicesAndSQL();
            DoOnDefinitionChanged();
        } else {
            SetClassFlags(0, DataClassFlags::MemoryClass);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Has Files

bool TClassDesigner::BaseClassIsDocumentClass() const {
    // Tells whether the chosen base class or one of its ancestors has files. It starts from
    // fBaseClass, the choice in the designer, so an unsaved pick already counts, and without a
    // base the answer is false. The list of seen classes ends the walk if the chain leads back
    // into itself.
    std::vector<IDataClass*> seen;
    for (TRef<IDataClass> cls = fBaseClass; cls; cls = cls->GetBaseClass()) {
        if (std::find(seen.begin(), seen.end(), cls.get()) != seen.end()) break;
        seen.push_back(cls.get());
        if (cls->HasFiles()) return true;
    }
    return false;
}

// Gives the names in the order of the table, so other code need not repeat them.
QStringList TClassDesigner::VersioningFieldNames() {
    QStringList names;
    for (const TVersioningField& field : SVersioningFields)
        names << QLatin1String(field.Name);
    return names;
}

void TClassDesigner::chkFlagHasFiles_OnChange() {
    TClassFields* fields = fClassDefinition->GetFields();
    // Read once, before anything is changed. A base with files lets the box be ticked without a
    // question, since the versioning fields then come from that base.
    const bool document = BaseClassIsDocumentClass();
    if (chkFlagHasFiles->isChecked() && !document) {
        const int answer = ShowMessage(
            QStringLiteral("To support files on this data class, you must add versioning related fields, or you can "
                           "select another data class with file support (like SYS$DATA) as a base class!"),
            {QStringLiteral("Add versioning fields"), QStringLiteral("Select base class..."), QStringLiteral("Cancel")},
            IDI_QUESTION, 0, QString());
        if (answer == 0) {
            // All eight names are deleted before the first is added, so a leftover field of the
            // same name is replaced and not doubled, and the new ones stand together in table
            // order. The owner's name passed along is the one now in the box.
            for (const TVersioningField& field : SVersioningFields)
                fields->Delete(QLatin1String(field.Name));
            for (const TVersioningField& field : SVersioningFields)
                fields->Add(QLatin1String(field.Name), QLatin1String(field.JSName), QLatin1String(field.Label), D::Data,
                            field.Type, TVariant(), field.Size, 0, field.Must, false, -1,
                            field.InSearch ? D::Visibility(D::VisibilityBit::inSearch) : D::Visibility(), QString(),
                            false, edClassName->text(), false);
        } else {
            if (answer == 1) {
                const TRef<TDataClass> chosen = PickBaseClass(cndoShowDocumentClasses);
                // The ancestor check runs on this road too: a cycle would make every walk up the
                // base chain loop.
                {
                    // If SetChosenBaseClass throws on a circle, the guard unticks the box on the
                    // way out and the exception goes on to the message in the guarded wrapper.
                    // After a normal return it is dismissed, because the line below the block
                    // unticks the box anyway.
                    TScopeGuard undo([&] { chkFlagHasFiles->setChecked(false); });
                    SetChosenBaseClass(chosen.get());
                    undo.Dismiss();
                }
            }
            // Reached after a cancel and after a base was picked. Unticking runs this method
            // again, nested, with the box off, and that run clears the flag and loads the fields,
            // so nothing is left to do here. When the new base has files, the nested run sees it
            // and does not offer to remove the versioning fields.
            chkFlagHasFiles->setChecked(false);
            return;
        }
    }
    if (chkFlagHasFiles->isChecked())
        SetClassFlags(DataClassFlags::HasFiles, 0);
    else
        SetClassFlags(0, DataClassFlags::HasFiles);
    if (!chkFlagHasFiles->isChecked()) {
        // Compression, encryption and the file hash make no sense without files. Unticking them
        // aloud lets each handler clear its own flag.
        for (QCheckBox* box : {chkFlagHashCheckFiles, chkFlagCompressFiles, chkFlagEncryptFiles})
            box->setChecked(false);
        bool versioned = false;
        // One versioning field in the definition is enough to ask; with none of them, or with a
        // base that has files, the question is left out. Only the first button, answer 0, removes
        // the fields, and "No" keeps them although the files flag is already cleared.
        for (const TVersioningField& field : SVersioningFields)
            versioned = versioned || fields->IndexOfName(QLatin1String(field.Name)) >= 0;
        if (!document && versioned &&
            ShowMessage(QStringLiteral("By turning off the support for files on this data class, you don't need "
                                       "versioning related fields any more!"),
                        {QStringLiteral("Remove versioning fields"), QStringLiteral("No")}, IDI_QUESTION, 0,
                        QString()) == 0)
            for (const TVersioningField& field : SVersioningFields)
                fields->Delete(QLatin1String(field.Name));
    }
    // Both ways may have added or removed fields, so the list is loaded again before the change is
    // reported.
    LoadFields();
    DoOnDefinitionChanged();
}
