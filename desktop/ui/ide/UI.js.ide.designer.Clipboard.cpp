// Copy, cut and paste of designed views. A copy is the views' layout code with the parent
// reference left open; it goes to the clipboard under the designer's own type, and as plain text
// for other programs. A paste runs only the designer's own type, inside a small class whose
// constructor takes the parent, and registers every view it made. A cut view stays where it is,
// hatched, until a paste on the same page moves it.
#include "desktop/ui/ide/UI.js.ide.designer.h"
#include "desktop/ui/ide/UI.js.ide.designer.page.h"

#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>

const QString TPageDesignerControl::SLayoutMimeType = QStringLiteral("application/x-quorvane-layout");

namespace {

const QString SPasteScriptHead =
    QStringLiteral("(p) => {   var __pasteCreator = class  {     constructor(__parent) { ");
const QString SPasteScriptTail = QStringLiteral(
    "    }    getNames() {      let names = [];      let descs = Object.getOwnPropertyDescriptors(this);      for "
    "(let name of Object.keys(descs))          names.push( name );      return names;    }  };  return new "
    "__pasteCreator(p);}");

const QString SNamesOfScript = QStringLiteral("(o) => o.getNames()");
const QString SPropertyOfScript = QStringLiteral("(o, n) => o[n]");

} // namespace

void TPageDesignerControl::ClipboardCopy() {
    _clipboardControl = _SelectedControl;
    _clipboardOperation = coCopy;
    QWidget* control = _clipboardControl;
    TUIView* view = TControlHelper::GetView(control);
    if (!control || control == _PagePanel || !view || control->objectName().isEmpty()) return;
    QString text;
    GetControlLayoutCode(text, control, QString());
    text += QStringLiteral("\r\n");
    TUIView* parent = view->Parent();
    const QString reference = !parent || parent == _PageView.get() ? QStringLiteral("this")
                                                                   : QStringLiteral("this.") + parent->GetName();
    text.replace(QStringLiteral("new %1(%2)").arg(view->JsClass(), reference),
                 QStringLiteral("new %1({parent})").arg(view->JsClass()));
    if (auto* designed = dynamic_cast<IPageDesignerControl*>(control); designed && designed->IsCompoundView())
        WriteControlsLayoutCode(view, text, QStringLiteral("  "));
    auto* data = new QMimeData();
    data->setData(SLayoutMimeType, text.toUtf8());
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
}

void TPageDesignerControl::ClipboardCut() {
    ClipboardCopy();
    _clipboardOperation = coCut;
    InvalidateDragHandles();
}

void TPageDesignerControl::ClipboardPaste() {
    TUIView* target = GetCompoundView(GetSelectedView());
    QWidget* targetControl = TUIViewHelper::GetControl(target);
    if (!target || !targetControl) return;
    // Where a view lands in its new container: after the container's views on its edge.
    const auto place = [this, targetControl](TUIView* AView) {
        switch (AView->GetAlign()) {
        case alTop:
            AView->SetTop(TVariant(int32_t(DescaleValue(targetControl->height()))));
            break;
        case alBottom:
            AView->SetTop(TVariant(int32_t(0)));
            break;
        case alLeft:
            AView->SetLeft(TVariant(int32_t(DescaleValue(targetControl->width()))));
            break;
        case alRight:
            AView->SetLeft(TVariant(int32_t(0)));
            break;
        default:
            break;
        }
    };

    QWidget* cut = _clipboardControl;
    if (_clipboardOperation == coCut && cut && _SelectedControl &&
        TControlHelper::FindParent<TPagePanel>(cut) == TControlHelper::FindParent<TPagePanel>(_SelectedControl)) {
        TUIView* view = TControlHelper::GetView(cut);
        // A container does not go into itself or into one of its own views.
        if (!view || IsMessageForWindow(targetControl, cut)) return;
        _clipboardOperation = coNone;
        view->SetParent(target);
        place(view);
        SetSelectedControl(cut);
        InvalidateDragHandles();
        ControlModified();
        return;
    }

    // Only the designer's own type runs: text of another program is never evaluated.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(SLayoutMimeType) || !_Client) return;
    QString text = QString::fromUtf8(data->data(SLayoutMimeType));
    if (text.isEmpty()) return;
    text.replace(QStringLiteral("{parent}"), QStringLiteral("__parent"));
    text.replace(QStringLiteral("(this)"), QStringLiteral("(__parent)"));
    const QString script = SPasteScriptHead + text + SPasteScriptTail;
    TUIView* first = nullptr;
    // The code's own errors are taken over: a failing paste makes nothing and says nothing.
    const TErrorCallback handled = [](TErrorData* AError) {
        if (AError) AError->_handled = true;
    };
    try {
        const TVariant function = _Client->JSEval<TVariant>(script, QStringLiteral("__paste.js"), {}, handled);
        const TVariant creator =
            UIScript::CallFunction(UIScript::ObjectOf(function), nullptr, {UIScript::VariantOf(target)}, {}, handled);
        Tv8Object* object = UIScript::ObjectOf(creator);
        if (!object) return;
        // A plain script object is read through the script itself.
        const TVariant namesOf = _Client->JSEval<TVariant>(SNamesOfScript, QStringLiteral("__paste.js"));
        const TVariant propertyOf = _Client->JSEval<TVariant>(SPropertyOfScript, QStringLiteral("__paste.js"));
        const TVariant names = UIScript::CallFunction(UIScript::ObjectOf(namesOf), nullptr, {creator}, {}, handled);
        if (!names.IsArray()) return;
        for (int32_t i = names.ArrayLowBound(); i <= names.ArrayHighBound(); ++i) {
            const TVariant held = UIScript::CallFunction(UIScript::ObjectOf(propertyOf), nullptr,
                                                         {creator, names.GetElement(i)}, {}, handled);
            auto* view = TUIView::VariantAsObject<TUIView>(held);
            QWidget* control = TUIViewHelper::GetControl(view);
            if (!control) continue;
            view->SetName(GetUniqueViewName(names.GetElement(i).AsString(), 0));
            AddControl(control);
            AddControlProperties(view, control);
            AddControlEvents(view, control);
            if (!first) first = view;
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a paste whose code fails makes nothing
    }
    if (!first) return;
    place(first);
    SetSelectedControl(TUIViewHelper::GetControl(first));
    ControlModified();
}

QString TPageDesignerControl::GetUniqueViewName(const QString& AName, int ACounter) const {
    // A number the name ends in is the one the counter replaces: button1 is followed by button2.
    QString stem = AName;
    while (!stem.isEmpty() && stem.back().isDigit())
        stem.chop(1);
    if (stem.isEmpty()) stem = AName;
    for (int counter = ACounter;; ++counter) {
        QString candidate = counter == 0 ? AName : stem + QString::number(counter);
        if (!IsViewNameTaken(candidate)) return candidate;
    }
}

bool TPageDesignerControl::IsViewNameTaken(const QString& AName) const {
    return std::any_of(_ControlInfos.begin(), _ControlInfos.end(),
                       [&](const auto& AInfo) { return AInfo->Control() && AInfo->Control()->objectName() == AName; });
}

QString TPageDesignerControl::NextViewName(const QString& AStem) {
    // A page built from its layout may already hold the names the counter would give.
    QString name;
    do
        name = AStem + QString::number(++_DesignerViewCounter);
    while (IsViewNameTaken(name));
    return name;
}

void TPageDesignerControl::AddControlProperties(TUIView* AView, QWidget* AControl) {
    if (!_jsEditor || !AView || !AControl) return;
    try {
        const QString name = AView->GetName();
        const auto add = [&](const QString& AProp) {
            const QString code = _jsEditor->PropertyValueFind(name, AProp);
            if (!code.isEmpty()) _ControlProperties->Add(name, AProp, code);
        };
        add(QStringLiteral("source"));
        const QString jsClass = AView->JsClass();
        if (jsClass == u"ComboBoxExView") {
            add(QStringLiteral("values"));
        } else if (qobject_cast<QComboBox*>(AControl) || jsClass == u"RadioGroupView") {
            add(QStringLiteral("texts"));
        } else if (qobject_cast<TAttributesMask*>(AControl) || qobject_cast<TDataRecordsView*>(AControl)) {
            add(QStringLiteral("fields"));
            add(QStringLiteral("layout"));
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): what was found stays
    }
}

void TPageDesignerControl::AddControlEvents(TUIView* AView, QWidget* AControl) {
    if (!_jsEditor || !AView || !AControl) return;
    try {
        if (!UIScript::ObjectOf(AView->Get(QStringLiteral("__designEvents")))) return;
        const TRef<IUIAttributes> events = GetObjectDesignEvents(AView);
        if (!events) return;
        const QString name = AView->GetName();
        for (int32_t i = 0; i < events->Count(); ++i) {
            const QString event = events->Get(i)->GetName();
            const QString code = _jsEditor->EventHandlerFind(name, event);
            if (!code.isEmpty()) _ControlsEvents->Add(name, event, code);
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): what was found stays
    }
}
