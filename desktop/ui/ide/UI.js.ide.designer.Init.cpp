// The live page: the layout code runs in the client's script context against a page view made for
// the designer, whose native is the designer's page panel, and every view it assigned to the page
// is registered as a designed control. Each build carries a number: a handler of an older build
// (an Init or a Clear came in between) only lets the drawing go.
#include "desktop/ui/ide/UI.js.ide.designer.h"
#include "desktop/ui/ide/UI.js.ide.designer.page.h"

#include "desktop/ui/framework/UI.AlignLayout.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include "Common/Common.JS.h"

#include <QComboBox>
#include <QListWidget>

namespace {

// Init fills in both markers. The suffix keeps the designer's application name apart from the
// edited one: "crm" becomes "crm__pagedesigner".
const QString SPageViewScript = QStringLiteral(
    "new PageDesignView( new PageDesignApp(\"{APP}__pagedesigner\", \"{LBL}(Page Designer)\") )");
// Lists the names of the view's own properties, which is where "this.button1 = ..." in the layout
// code leaves its mark. Prototype members are not included.
const QString SPropertyNamesScript = QStringLiteral(
    "(view) => {  let names = [];  let descs = Object.getOwnPropertyDescriptors(view);  for (let "
    "[name, desc] of Object.entries(descs))     names.push( name );  return names;}");
const QString SCrLf = QStringLiteral("\r\n");

QString ErrorText(TErrorData* AError) {
    if (!AError) return {};
    QString message = AError->_error ? QString::fromUtf16(AError->_error) : QString();
    // The pair goes first, so a "\r\n" becomes one space and not a space followed by a leftover
    // line feed.
    message.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    message.replace(u'\r', u' ');
    if (AError->_line == -1) return message;
    return QStringLiteral("(%1,%2): ").arg(AError->_line).arg(AError->_column) + message;
}

} // namespace

QString TPageDesignerControl::DesignScriptName(const QString& AScriptUrl) {
    if (AScriptUrl.contains(QChar(u'\0')))
        throw EArgumentException(QStringLiteral("Illegal characters in path."));
    const qsizetype slash = AScriptUrl.lastIndexOf(u'/');
    const qsizetype backslash = AScriptUrl.lastIndexOf(u'\\');
    // Whichever separator comes last ends the folder part, so both slash styles work:
    // "forms/main.js" gives "forms/__design.js". With neither present both are -1 and the bare
    // name is used.
    const qsizetype at = std::max(slash, backslash);
    if (at < 0) return QStringLiteral("__design.js");
    return AScriptUrl.left(at + 1) + QStringLiteral("__design.js");
}

void TPageDesignerControl::LockDrawing() {
    _DrawingLocked = true;
    setUpdatesEnabled(false);
}

// May be called more than once for the same build; the flag makes every call after the first do
// nothing.
void TPageDesignerControl::UnlockDrawing() {
    if (!_DrawingLocked) return;
    _DrawingLocked = false;
    setUpdatesEnabled(true);
    update();
}

void TPageDesignerControl::Init(IJavaScriptEditor* AEditor, const QString& ALayoutCode) {
    _IsModified = false;
    _jsEditor = AEditor;
    // With unchanged code the live page is kept, along with its selection. The new editor and the
    // cleared modified mark have already been taken over by then.
    if (_PagePanel && _LayoutCode == ALayoutCode) return;
    Clear();
    _LayoutCode = ALayoutCode;
    // The callbacks below capture this number by value and compare it with the current one when
    // they finally run.
    const int build = ++_BuildNumber;

    auto* panel = new TPagePanel(nullptr);
    panel->SetDesigner(this);
    panel->setParent(_DesignerPanel);
    panel->resize(_DesignerPanel->size());
    panel->OnKeyDown = [this](QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift) {
        DesignerKeyDown(ASender, AKey, AShift);
    };
    panel->OnSetFocus = [this](TPagePanel* APanel) {
        // Only fills an empty selection, so when ControlsCombo_OnChange focuses the page, the
        // control just chosen stays selected.
        if (APanel->Designer() == this && !_SelectedControl) SetSelectedControl(APanel);
    };
    panel->OnDragOver = [this](const QMimeData* AData) {
        return PageDesignerControl_OnDragOver(PaletteOfMime(AData));
    };
    panel->OnDragDrop = [this](TPagePanel* APanel, const QMimeData* AData, QPoint AAt) {
        PageDesignerControl_OnDragDrop(APanel, PaletteOfMime(AData), AAt.x(), AAt.y());
    };
    panel->setObjectName(QStringLiteral("Page"));
    panel->SetAlign(alClient);
    TAlignLayout::Of(_DesignerPanel)->Realign();
    panel->lower();
    panel->show();
    _PagePanel = panel;

    LockDrawing();
    PaletteStandardInit();
    PaletteCompoundInit();
    ControlsCombo->clear();
    // The blank entry must stay at index 0, because ControlsCombo_OnChange reads every index below
    // 1 as no selection.
    ControlsCombo->addItem(QString());
    ControlsCombo->addItem(GetControlComboLabel(QStringLiteral("Page"), QStringLiteral("PageDesignView")),
                           QVariant::fromValue(static_cast<QObject*>(panel)));
    // Stays false until BuildSucceeded finds the layout usable, so an unfinished build does not
    // count as valid.
    _LayoutIsValid = false;
    if (!_Client) return UnlockDrawing();

    // Covers the ways out before a page view exists, whether by exception or by the return below.
    // Once the view is there, the build's callbacks let the drawing go.
    const TScopeGuard unlockOnThrow([this, build] {
        if (build == _BuildNumber && _DrawingLocked && !_PageView) UnlockDrawing();
    });
    TApplication* app = AEditor ? AEditor->GetApp() : nullptr;
    QString pageScript = SPageViewScript;
    pageScript.replace(QStringLiteral("{APP}"), app ? app->GetName() : QString());
    pageScript.replace(QStringLiteral("{LBL}"), app ? app->GetLabel() : QString());
    const QString scriptName = DesignScriptName(AEditor ? AEditor->GetScriptUrl() : QString());
    const TVariant page = _Client->JSEval<TVariant>(pageScript, scriptName);
    _PageView = TUIView::VariantAsObject<TUIView>(page);
    if (!_PageView) return;
    // The panel has to be in place before any layout code runs, since the page view has no native
    // of its own.
    _PageView->Implementation(static_cast<TObject*>(panel));
    if (TApplication* pageApp = _PageView->App()) pageApp->MakeStrong();
    _PageView->MakeStrong();
    panel->SetTag(_PageView.get());

    QString classImports;
    if (TSession* session = _Client->Session())
        if (TDataClasses* classes = session->GetDataClasses())
            for (int32_t i = 0; i < classes->Count(); ++i) {
                const QString name = classes->ClassAt(i)->GetJSName();
                // The name goes into the script text: only a script identifier has a module.
                if (name.isEmpty() || !IsScriptIdentifier(name)) continue;
                // Each class import has its own try, so one that fails does not stop the others,
                // and "var" keeps the names visible outside that block. A class "Order" brings in
                // "Order" and "Orders".
                classImports +=
                    QStringLiteral("try{ var {%1, %1s} = await import(\"class:%1\"); }catch(e){}").arg(name) +
                    SCrLf;
            }
    QString controlImports;
    for (TApplication* module : _PaletteCompoundControlModules) {
        // These imports have no try: one that fails rejects the whole script, and no layout
        // function comes back.
        controlImports += QStringLiteral("const {%1} = await import(\"quorvane:%2\");")
                              .arg(module->GetAppClassName(), module->GetName()) +
                          SCrLf;
    }
    // Works in two steps: the async part waits for the imports and then answers a function, which
    // BuildSucceeded calls with the page view. The layout code itself runs without waiting, with
    // the view as "this".
    const QString script = QStringLiteral("(async()=>{") + SCrLf + classImports + SCrLf + controlImports +
                           SCrLf + QStringLiteral("return (view) => (function(){ ") + ALayoutCode +
                           QStringLiteral(" }).call(view);") + SCrLf + QStringLiteral("})()");
    // The script may finish after the designer has been destroyed, so the callbacks check this
    // pointer before they use it.
    const QPointer<TPageDesignerControl> self(this);
    _Client->JSEval<TVariant>(
        script, scriptName,
        [self, build](const TVariant& AFunction) {
            if (self) self->BuildSucceeded(build, AFunction);
        },
        [self, build](TErrorData* AError) {
            // Taken over: the failure only lets the drawing go.
            if (AError) AError->_handled = true;
            if (self) self->BuildFailed(build);
        });
}

void TPageDesignerControl::BuildFailed(int) {
    // The page stays empty and the layout invalid, so the designer never overwrites the code.
    UnlockDrawing();
}

void TPageDesignerControl::BuildSucceeded(int ABuild, const TVariant& AFunction) {
    const TScopeGuard unlock([this] { UnlockDrawing(); });
    // A newer Init or a Clear has replaced the page this function was built for, so the layout
    // must not run.
    if (ABuild != _BuildNumber || !_PageView) return;
    Tv8Object* design = UIScript::ObjectOf(AFunction);
    if (!design) return;
    const QPointer<TPageDesignerControl> self(this);
    try {
        UIScript::CallFunction(
            design, nullptr, {UIScript::VariantOf(_PageView.get())}, [](const TVariant&) {},
            [self, ABuild](TErrorData* AError) {
                // The layout's own exception is shown on the page; the call raises nothing then.
                if (AError) AError->_handled = true;
                if (self) self->LayoutError(ABuild, AError);
            });
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()), {UIResources::Text(UIResources::TUIText::OK)}, IDI_WARNING,
                    0, QString());
        _LayoutIsValid = false;
        // The page could not be built from the code, so the editor is asked to show the code.
        if (self && _jsEditor) _jsEditor->ShowCode(false);
        return;
    }
    // The layout code has just run and may have led to another build or to the designer's end, so
    // everything is checked again before going on.
    if (!self || ABuild != _BuildNumber || !_Client) return;
    _Client->JSEval<TVariant>(
        SPropertyNamesScript, QStringLiteral("__getOwnPropertyNames"),
        [self, ABuild](const TVariant& ANames) {
            if (self) self->RegisterPageViews(ABuild, ANames);
        },
        [](TErrorData* AError) {
            if (AError) AError->_handled = true;
        });
    if (ABuild != _BuildNumber) return;
    // Blank code is a valid empty page. Code that is not blank counts as valid only if it left at
    // least one control, because a layout the designer could not show must not be replaced by an
    // empty one.
    _LayoutIsValid = _LayoutCode.trimmed().isEmpty() || !_ControlInfos.empty();
    SetSelectedControl(_PagePanel);
}

void TPageDesignerControl::LayoutError(int ABuild, TErrorData* AError) {
    // The panel now belongs to another build, and an old error must not appear on it.
    if (ABuild != _BuildNumber) return;
    if (auto* panel = qobject_cast<TPagePanel*>(_PagePanel.data())) panel->SetCaption(ErrorText(AError));
}

void TPageDesignerControl::RegisterPageViews(int ABuild, const TVariant& ANames) {
    if (ABuild != _BuildNumber || !_PageView) return;
    // Both registries are filled from scratch, so no entry from an earlier page is left under a
    // name used again.
    _ControlProperties->Clear();
    _ControlsEvents->Clear();
    Tv8Object* names = UIScript::ObjectOf(ANames);
    if (!names) return;
    const TVariant list = UIScript::CallFunction(names, nullptr, {UIScript::VariantOf(_PageView.get())});
    if (!list.IsArray()) return;
    for (int32_t i = list.ArrayLowBound(); i <= list.ArrayHighBound(); ++i) {
        const QString name = list.GetElement(i).AsString();
        auto* view = TUIView::VariantAsObject<TUIView>(_PageView->Get(name));
        QWidget* control = TUIViewHelper::GetControl(view);
        // Own properties that have no control behind them are not designed and are passed over.
        if (!control) continue;
        // The property name becomes the view's name: "this.button1 = ..." gives "button1". It is
        // set before the control is registered, because events and properties are later looked up
        // by the view's name.
        view->SetName(name);
        AddControl(control);
        AddControlProperties(view, control);
        AddControlEvents(view, control);
    }
}
