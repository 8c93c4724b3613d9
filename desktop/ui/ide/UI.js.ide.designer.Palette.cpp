// The palettes: the standard view classes, the user-control apps and the user-template apps, and
// the live views made from their entries by short generated scripts in the client's script
// context. A press on an entry starts the list's click timer, whose end starts a drag of the entry;
// the page panel and the designed controls take the drop; a double click inserts at (20, 20) of the
// selected view's container.
#include "desktop/ui/ide/UI.js.ide.designer.h"
#include "desktop/ui/ide/UI.js.ide.designer.page.h"

#include "desktop/ui/framework/UI.AlignLayout.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/model/Client.Files.h"
#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include "Common/Common.Utils.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>

// The index is the view type stored with a standard palette item, so the order must follow the
// values of TViewType, and a new class also needs a larger array size. A width or height of 0 lets
// AddStandardPaletteControl keep the one the new control has by itself.
const std::array<TViewTypeInfo, 27> _DesignerViewTypes = {{
    {"PanelView", 100, 50},
    {"ScrollableView", 100, 50},
    {"RecordsView", 200, 100},
    {"AttributesView", 100, 100},
    {"FilesView", 100, 100},
    {"FileView", 100, 100},
    {"Splitter", 0, 0},
    {"TextView", 0, 0},
    {"TextEditView", 0, 0},
    {"MemoView", 0, 0},
    {"CheckBoxView", 0, 0},
    {"RadioButtonView", 0, 0},
    {"RadioGroupView", 300, 100},
    {"GroupView", 300, 300},
    {"ComboBoxView", 0, 0},
    {"ComboBoxExView", 0, 0},
    {"DateTimeView", 0, 0},
    {"LinkView", 0, 0},
    {"Button", 0, 0},
    {"ImageView", 0, 0},
    {"TabView", 200, 100},
    {"ProgressView", 300, 15},
    {"SliderView", 300, 15},
    {"NotesView", 100, 100},
    {"CalendarView", 100, 100},
    {"ToggleSwitchView", 0, 0},
    {"MarkdownView", 100, 100},
}};

// PaletteClickTimer_OnTimer writes its data under this type and PaletteOfMime accepts no other, so
// a foreign drag is not taken for a palette entry.
const QString SPaletteEntryMimeType = QStringLiteral("application/x-quorvane-palette-entry");

namespace {

struct TStandardEntry {
    const char* Caption;
    TViewType Kind;
};

// This is the order shown in the list. It may differ from that of _DesignerViewTypes, since each
// row carries its own view type.
const TStandardEntry SStandardEntries[] = {
    {"Text View", vtTextView},
    {"Text Edit View", vtTextEditView},
    {"Memo View", vtMemoView},
    {"CheckBox View", vtCheckBoxView},
    {"Radio Button View", vtRadioButtonView},
    {"Radio Group View", vtRadioGroupView},
    {"ComboBox View", vtComboBoxView},
    {"ComboBoxEx View", vtComboBoxExView},
    {"DateTime View", vtDateTimeView},
    {"Link View", vtLinkView},
    {"Button", vtButton},
    {"Image View", vtImageView},
    {"Records View", vtRecordsView},
    {"Attributes View", vtAttributesView},
    {"File View", vtFileView},
    {"Files View", vtFilesView},
    {"Panel View", vtPanelView},
    {"Group View", vtGroupView},
    {"Scrollable View", vtScrollableView},
    {"Splitter", vtSplitter},
    {"Tab View", vtTabView},
    {"Progress View", vtProgressView},
    {"Slider View", vtSliderView},
    {"Notes View", vtNotesView},
    {"Calendar View", vtCalendarView},
    {"ToggleSwitch View", vtToggleSwitchView},
    {"Markdown View", vtMarkdownView},
};

// The app kinds of user controls and user templates.
const QString SUserControlKind = QStringLiteral("U");
const QString SUserTemplateKind = QStringLiteral("T");
const QString SControlsPrefix = QStringLiteral("System.UI.Controls.");
const QString STemplatesPrefix = QStringLiteral("System.UI.Templates.");
const QString SStandardScript = QStringLiteral("(parent)=> new {CLASS}(parent)");
// In an ordinary script await needs an async function around it. The class placeholder is spelled
// with a small l; AddCompoundPaletteControl replaces it by exact, case-sensitive text, so both
// spellings must stay the same.
const QString SCompoundScript = QStringLiteral(
    "(async ()=> {  const {{CONTROLClASS}} = await import(`quorvane:{CONTROL}`);   return (parent)=> "
    "new {CONTROLClASS}(parent);})()");
// Without a name the creator's names, else the creator's property of that name.
const QString SCreatorReadScript = QStringLiteral("(o, n)=> n === undefined ? o.getNames() : o[n]");
const QString SRadioItemsScript =
    QStringLiteral("(v)=> { v.texts = [\"Radio 1\", \"Radio 2\", \"Radio 3\"]; }");

// "TextView" becomes "textView", the base from which NextViewName makes the name of a new view.
QString LowerFirst(const QString& AText) {
    return AText.isEmpty() ? AText : AText.left(1).toLower() + AText.mid(1);
}

// The folder of the app's main file joined with the name; the name alone without one.
QString BesideMain(TApplication* AApp, const QString& AName) {
    // For a main path of "apps/x/main.js" the last slash is at 6, so "__control.js" becomes
    // "apps/x/__control.js". The callers pass the result to JSEval as the name of the script.
    TDocumentFile* main = AApp ? AApp->Main() : nullptr;
    const QString path = main ? main->Path() : QString();
    const qsizetype at = path.lastIndexOf(u'/');
    return at < 0 ? AName : path.left(at + 1) + AName;
}

// The view a script call answered; none for anything else.
TUIView* CallForView(Tv8Object* AFunction, const TVariantArray& AArguments) {
    // A script result without an object arrives here as null and gives no view, so the callers
    // need to test only the answer.
    if (!AFunction) return nullptr;
    return TUIView::VariantAsObject<TUIView>(UIScript::CallFunction(AFunction, nullptr, AArguments));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Filling the lists

void TPageDesignerControl::PaletteStandardInit() {
    PaletteStandard->setUpdatesEnabled(false);
    PaletteStandard->clear();
    for (const TStandardEntry& entry : SStandardEntries) {
        auto* item = new QListWidgetItem(QString::fromLatin1(entry.Caption), PaletteStandard);
        item->setData(Qt::UserRole, int(entry.Kind));
        item->setIcon(PaletteStandard->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    }
    PaletteStandard->setUpdatesEnabled(true);
    PaletteStandard->setEnabled(_Enabled && !_ReadOnly);
}

void TPageDesignerControl::FillUserPalette(QListWidget* APalette, TRef<TApplications>& AList,
                                           std::vector<TApplication*>& AModules, const QString& AKind,
                                           const QString& APrefix) {
    // The plain pointers in AModules come from AList, so they are dropped before the list is
    // released. Without a client session the palette stays empty.
    AModules.clear();
    AList = nullptr;
    APalette->clear();
    if (!_Client || !_Client->Session()) return;
    // The script API's App class offers no field of the app kind to query by: the session's app
    // list is read and its apps of the kind kept, in list order.
    try {
        AList = TRef<TApplications>(new TApplications(_Client->Session()));
        AList->Open();
    } catch (const std::exception&) {
        // A list that fails to open leaves the palette empty and the exception does not reach the
        // caller; the refresh button can try again.
        AList = nullptr;
    }
    if (!AList) return;
    for (int32_t i = 0; i < AList->Count(); ++i)
        if (TApplication* app = AList->Get(i); app && app->GetKind() == AKind) AModules.push_back(app);
    // The number stored is the place in AModules, not in the app list. Of three apps with the
    // kinds U, T and U, the control palette gets rows 0 and 1 for the list places 0 and 2.
    for (size_t i = 0; i < AModules.size(); ++i) {
        QString caption = AModules[i]->GetName();
        caption.remove(APrefix);
        auto* item = new QListWidgetItem(caption, APalette);
        item->setData(Qt::UserRole, int(i));
        item->setIcon(APalette->style()->standardIcon(QStyle::SP_FileIcon));
    }
}

void TPageDesignerControl::PaletteCompoundInit() {
    FillUserPalette(PaletteCompound, _PaletteCompoundApps, _PaletteCompoundControlModules, SUserControlKind,
                    SControlsPrefix);
}

void TPageDesignerControl::PaletteTemplateInit() {
    // Set before loading, so a failed load is not repeated at every change of page;
    // PaletteCompoundRefreshButton_OnClick loads again on demand.
    _PaletteTemplateInitialized = true;
    FillUserPalette(PaletteTemplate, _PaletteTemplateApps, _PaletteTemplateControlModules, SUserTemplateKind,
                    STemplatesPrefix);
}

void TPageDesignerControl::PalettePageControl_OnChange() {
    const int page = PalettePageControl->ActivePageIndex();
    // Templates are read on the first visit to their page. Page 1 holds the user controls and page
    // 2 the templates; any other index falls to the standard list, which comes from a fixed table
    // and so shows no refresh button.
    if (page == 2 && !_PaletteTemplateInitialized) PaletteTemplateInit();
    QListWidget* shown = page == 1 ? PaletteCompound : page == 2 ? PaletteTemplate : PaletteStandard;
    shown->viewport()->update();
    PaletteCompoundRefreshButton->setVisible(page == 1 || page == 2);
}

void TPageDesignerControl::PaletteCompoundRefreshButton_OnClick() {
    const int page = PalettePageControl->ActivePageIndex();
    if (page == 1)
        PaletteCompoundInit();
    else if (page == 2)
        PaletteTemplateInit();
}

// ---------------------------------------------------------------------------------------------
// Gestures

QTimer* TPageDesignerControl::ClickTimerOf(QListWidget* APalette) const {
    if (APalette == PaletteStandard) return PaletteStandardClickTimer;
    if (APalette == PaletteCompound) return PaletteCompoundClickTimer;
    if (APalette == PaletteTemplate) return PaletteTemplateClickTimer;
    return nullptr;
}

void TPageDesignerControl::ClearPaletteSelection(QListWidget* APalette) {
    // Qt keeps the current item apart from the selection, and the timer and drop handlers read the
    // current item, so both are cleared.
    APalette->setCurrentItem(nullptr);
    APalette->clearSelection();
}

// A single press makes the entry current and starts the timer. The drag begins when the timer
// fires, which leaves time for a second click to turn the press into a double click.
void TPageDesignerControl::Palette_OnMouseDown(QListWidget* APalette, QMouseEvent* AEvent) {
    QListWidgetItem* item = APalette->itemAt(AEvent->position().toPoint());
    if (!item) return;
    APalette->setCurrentItem(item);
    QTimer* timer = ClickTimerOf(APalette);
    if (AEvent->type() == QEvent::MouseButtonDblClick) {
        // The first press of the double click has started the timer; left running, it could still
        // start a drag after the insertion.
        if (timer) timer->stop();
        TUIView* selected = GetSelectedView();
        InsertPaletteEntry(APalette, item, QPoint(20, 20), GetCompoundView(selected));
        ClearPaletteSelection(APalette);
        return;
    }
    if (timer) timer->start();
}

void TPageDesignerControl::PaletteClickTimer_OnTimer(QListWidget* APalette) {
    // Stopping the timer here lets one press start at most one drag.
    if (QTimer* timer = ClickTimerOf(APalette)) timer->stop();
    QListWidgetItem* item = APalette->currentItem();
    // A press already let go makes no drag: the drag's loop would wait for the next one.
    if (!item || !(QApplication::mouseButtons() & Qt::LeftButton)) return;
    auto* drag = new QDrag(APalette);
    auto* data = new QMimeData();
    // The payload is the list's object name, a line break and the row. PaletteOfMime reads the
    // part before the break, while the drop handler takes the entry from the list's current item.
    data->setData(SPaletteEntryMimeType,
                  APalette->objectName().toUtf8() + '\n' + QByteArray::number(APalette->row(item)));
    drag->setMimeData(data);
    drag->setPixmap(item->icon().pixmap(24, 24));
    // The call returns when the drag has ended, so a drop is handled while the entry is still
    // current. The selection is cleared afterwards, also for a drag that ended without a drop.
    drag->exec(Qt::CopyAction);
    Palette_OnEndDrag(APalette);
}

void TPageDesignerControl::Palette_OnEndDrag(QListWidget* APalette) {
    ClearPaletteSelection(APalette);
}

QListWidget* TPageDesignerControl::PaletteOfMime(const QMimeData* AData) const {
    if (!AData || !AData->hasFormat(SPaletteEntryMimeType)) return nullptr;
    const QByteArray name = AData->data(SPaletteEntryMimeType).split('\n').value(0);
    for (QListWidget* palette : {PaletteStandard, PaletteCompound, PaletteTemplate})
        if (palette->objectName().toUtf8() == name) return palette;
    return nullptr;
}

bool TPageDesignerControl::PageDesignerControl_OnDragOver(QObject* ASource) const {
    return ASource &&
           (ASource == PaletteStandard || ASource == PaletteCompound || ASource == PaletteTemplate);
}

void TPageDesignerControl::PageDesignerControl_OnDragDrop(QWidget* ATarget, QObject* ASource, int AX,
                                                          int AY) {
    auto* palette = qobject_cast<QListWidget*>(ASource);
    // A source that is not a list becomes null in the cast and is refused here together with lists
    // that are no palettes.
    if (!PageDesignerControl_OnDragOver(palette) || !ATarget) return;
    QListWidgetItem* item = palette->currentItem();
    if (!item) return;
    // The point is placed in the container's own coordinates, where the new view goes.
    QWidget* compound = GetCompoundViewControl(ATarget);
    // mapTo needs the container to be the target itself or one of its ancestors.
    const QPoint at = compound ? ATarget->mapTo(compound, QPoint(AX, AY)) : QPoint(AX, AY);
    auto* page = qobject_cast<TPagePanel*>(_PagePanel.data());
    // Widget coordinates are scaled for display, while the bounds of a view are unscaled.
    // InsertPaletteEntry expects unscaled values, which is why the double click can pass its (20,
    // 20) directly.
    const QPoint unscaled = page ? QPoint(page->DescaleValue(at.x()), page->DescaleValue(at.y())) : at;
    InsertPaletteEntry(palette, item, unscaled, TControlHelper::GetView(compound));
    ClearPaletteSelection(palette);
}

void TPageDesignerControl::InsertPaletteEntry(QListWidget* APalette, QListWidgetItem* AItem, QPoint APosition,
                                              TUIView* AParentView) {
    if (!AParentView) return;
    // For the standard list the number is a view type, for the other two an index into the vector
    // of apps. A stored 7 picks TextView with a size of 0 by 0. Numbers outside the range insert
    // nothing.
    const int data = AItem->data(Qt::UserRole).toInt();
    if (APalette == PaletteStandard) {
        if (data < 0 || data >= int(_DesignerViewTypes.size())) return;
        const TViewTypeInfo& type = _DesignerViewTypes[size_t(data)];
        AddStandardPaletteControl(QString::fromLatin1(type.ClassName), APosition,
                                  QSize(type.Width, type.Height), AParentView);
    } else if (APalette == PaletteCompound) {
        if (data >= 0 && size_t(data) < _PaletteCompoundControlModules.size())
            AddCompoundPaletteControl(_PaletteCompoundControlModules[size_t(data)], APosition, AParentView);
    } else if (APalette == PaletteTemplate) {
        if (data >= 0 && size_t(data) < _PaletteTemplateControlModules.size())
            AddTemplatePaletteControl(_PaletteTemplateControlModules[size_t(data)], APosition, AParentView);
    }
}

// ---------------------------------------------------------------------------------------------
// Live views

void TPageDesignerControl::FinishAddedView(TUIView* AView) {
    QWidget* control = TUIViewHelper::GetControl(AView);
    if (!control) return;
    // The control is registered before it is selected, because SetSelectedControl clears the
    // selection for a control that is not owned. ControlAdded comes last, since it hands
    // _SelectedControl to its callback.
    AddControl(control);
    SetSelectedControl(control);
    ControlAdded();
}

void TPageDesignerControl::AddStandardPaletteControl(const QString& AClassName, QPoint APosition, QSize ASize,
                                                     TUIView* AParentView) {
    if (!_Enabled || _ReadOnly || !_Client) return;
    if (_PagePanel) _PagePanel->setFocus();
    if (!AParentView) return;
    QString script = SStandardScript;
    script.replace(QStringLiteral("{CLASS}"), AClassName);
    const QString name = DesignScriptName(_jsEditor ? _jsEditor->GetScriptUrl() : QString());
    // The script yields a factory function. The parent view is passed to it as an argument in the
    // next call, so the script needs no name for the parent.
    const TVariant function = _Client->JSEval<TVariant>(script, name);
    TUIView* view = CallForView(UIScript::ObjectOf(function), {UIScript::VariantOf(AParentView)});
    QWidget* control = TUIViewHelper::GetControl(view);
    // A script that gave no view with a control ends the insertion before anything is named or
    // registered.
    if (!control) return;
    // Holds a reference to the view while the setters and scripts below run.
    const TRef<TUIView> keep(view);
    const QString viewName = NextViewName(LowerFirst(AClassName));
    view->SetName(viewName);
    auto* page = qobject_cast<TPagePanel*>(_PagePanel.data());
    const auto descale = [page](int AValue) { return page ? page->DescaleValue(AValue) : AValue; };
    // The geometry is in display pixels and SetBounds takes unscaled units. These values fill in
    // whatever the drop point and the type table do not decide.
    const QRect current = control->geometry();
    const int left = descale(current.x());
    const int top = descale(current.y());
    const int width = descale(current.width());
    const int height = descale(current.height());
    const TAlignedControl* aligned = TAlignLayout::AlignedOf(control);
    const TUIAlign align = aligned ? aligned->Align() : alNone;
    // A docked view keeps the place and length it got from its layout and takes its thickness from
    // the table. With a table size of 100 by 50, a view docked at the top keeps left, top and
    // width and gets height 50, while an undocked one goes to the drop point at 100 by 50.
    if (align == alTop || align == alBottom)
        view->SetBounds(float(left), float(top), float(width),
                        float(ASize.height() > 0 ? ASize.height() : height));
    else if (align == alLeft || align == alRight)
        view->SetBounds(float(left), float(top), float(ASize.width() >= 1 ? ASize.width() : width),
                        float(height));
    else
        view->SetBounds(float(APosition.x()), float(APosition.y()),
                        float(ASize.width() >= 1 ? ASize.width() : width),
                        float(ASize.height() > 0 ? ASize.height() : height));
    const QString& jsClass = view->JsClass();
    if (jsClass == u"TextView" || jsClass == u"LinkView" || jsClass == u"Button" ||
        jsClass == u"CheckBoxView" || jsClass == u"RadioButtonView") {
        view->SetCaption(viewName);
    } else if (jsClass == u"RadioGroupView") {
        view->SetCaption(QStringLiteral("Radio Group"));
        const TVariant items = _Client->JSEval<TVariant>(SRadioItemsScript, name);
        UIScript::CallFunction(UIScript::ObjectOf(items), nullptr, {UIScript::VariantOf(view)});
    }
    FinishAddedView(view);
}

void TPageDesignerControl::AddCompoundPaletteControl(TApplication* AApp, QPoint APosition,
                                                     TUIView* AParentView) {
    if (!_Enabled || _ReadOnly || !_Client || !AApp) return;
    if (_PagePanel) _PagePanel->setFocus();
    if (!AParentView) return;
    QString script = SCompoundScript;
    // The search text includes the closing brace, so it does not match inside "{CONTROLClASS}",
    // which the next line replaces.
    script.replace(QStringLiteral("{CONTROL}"), AApp->GetName());
    script.replace(QStringLiteral("{CONTROLClASS}"), AApp->GetAppClassName());
    const TVariant function =
        _Client->JSEval<TVariant>(script, BesideMain(AApp, QStringLiteral("__control.js")));
    TUIView* view = CallForView(UIScript::ObjectOf(function), {UIScript::VariantOf(AParentView)});
    if (!TUIViewHelper::GetControl(view)) return;
    const TRef<TUIView> keep(view);
    // The name is built from the class of the view that was made, not from the name of the app.
    view->SetName(NextViewName(LowerFirst(view->JsClass())));
    view->SetBounds(float(APosition.x()), float(APosition.y()), 200, 200);
    FinishAddedView(view);
}

void TPageDesignerControl::AddTemplatePaletteControl(TApplication* AApp, QPoint APosition,
                                                     TUIView* AParentView) {
    if (!_Client || !AApp || !AParentView) return;
    // The name is needed before the script is built, because it becomes a property name in the
    // script and later the name of the container view.
    const QString container = NextViewName(AApp->GetName());
    TDocumentFile* main = AApp->Main();
    if (!main) return;
    main->Retrieve();
    QString text = TFileHelper::ReadAllTextEx(main->Path(), QStringConverter::Utf8, true);
    // Template code that passes "(this)" as the parent of its views now puts them into the
    // container panel. The match is by exact text, and it must come before __container is replaced
    // by the real name below.
    text.replace(QStringLiteral("(this)"), QStringLiteral("(this.__container)"));
    // The template's text becomes part of a constructor body, so the views it assigns to this turn
    // into properties of the creator, which getNames lists. The line break after the text keeps a
    // line comment at its end from swallowing the closing brace that follows.
    QString script =
        QStringLiteral("(p,l,t)=> {   var TemplateCreator = class  {     constructor(parent,l,t) {       "
                       "this.__container = new PanelView(parent);      this.__container.left = l;      "
                       "this.__container.top = t;      this.__container.width = 200;      "
                       "this.__container.height = 200;") +
        text + QStringLiteral("\n") +
        QStringLiteral("    }    getNames() {      let names = [];      let descs = "
                       "Object.getOwnPropertyDescriptors(this);      for (let name of Object.keys(descs))"
                       "          names.push( name );      return names;    }  };  return new "
                       "TemplateCreator(p,l,t);}");
    script.replace(QStringLiteral("__container"), container);
    const TVariant function =
        _Client->JSEval<TVariant>(script, BesideMain(AApp, QStringLiteral("__template.js")));
    Tv8Object* creatorFunction = UIScript::ObjectOf(function);
    if (!creatorFunction) return;
    const TVariant creator = UIScript::CallFunction(
        creatorFunction, nullptr,
        {UIScript::VariantOf(AParentView), TVariant(APosition.x()), TVariant(APosition.y())});
    if (!UIScript::ObjectOf(creator)) return;
    // The creator is a plain script object: its names and views are read by script.
    const TVariant reader =
        _Client->JSEval<TVariant>(SCreatorReadScript, BesideMain(AApp, QStringLiteral("__template.js")));
    Tv8Object* read = UIScript::ObjectOf(reader);
    // The empty second argument asks for the names instead of a property. An answer that is no
    // array ends the insertion here.
    const TVariant names = UIScript::CallFunction(read, nullptr, {creator, TVariant()});
    if (!names.IsArray()) return;
    QWidget* remembered = nullptr;
    for (int32_t i = names.ArrayLowBound(); i <= names.ArrayHighBound(); ++i) {
        const QString property = names.GetElement(i).AsString();
        const TVariant held = UIScript::CallFunction(read, nullptr, {creator, TVariant(property)});
        auto* view = TUIView::VariantAsObject<TUIView>(held);
        QWidget* control = TUIViewHelper::GetControl(view);
        // Properties that hold no view with a control, such as plain numbers, are passed over.
        if (!control) continue;
        // With a container named "card1", a view held as "title" becomes "card1_title", so two
        // insertions of one template get different names as long as their containers do.
        if (property == container) {
            view->SetName(container);
            remembered = control;
        } else {
            view->SetName(container + u'_' + property);
        }
        AddControl(control);
    }
    // Selecting the container lets the inserted template be moved as a whole. If no container was
    // found, the null clears the selection.
    SetSelectedControl(remembered);
    if (_PagePanel) _PagePanel->setFocus();
}
