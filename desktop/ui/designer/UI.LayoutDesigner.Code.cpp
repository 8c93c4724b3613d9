// The layout designer's code processing: stored code prepared for evaluation (field references
// replaced by quoted names and labels), the design surface's list written back with field
// references, the check of the "Code" page and the error line that leads back to the error.
#include "desktop/ui/designer/UI.LayoutDesigner.h"

#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/model/Client.Attributes.h"
#include "Client/script/Client.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

#include <Qsci/qsciscintilla.h>

#include <QPlainTextEdit>

#include <algorithm>

namespace {

// Marks a label that ProcessLayoutCode cuts out again once the list has become text. The removal
// is a plain text search, so no real label may contain this value.
const QString SRemoveLabel = QStringLiteral("123######REMOVELABEL######123");
const QString SNotAttributes = QStringLiteral("Layout not evalueated to a valid array of Attribute objects");
// Each entry has exactly one space after the colon. PrepareLayoutCode and ProcessLayoutCode search
// for these texts literally, so code with other spacing is left as it stands.
const QString SLabelProps[] = {QStringLiteral("label: "), QStringLiteral("caption: "), QStringLiteral("text: ")};

// Walks the copy: field elements lose their value type (the writer leaves a string out), a label
// equal to the design field's own label becomes the placeholder, an empty one is hidden.
void StripFieldAttributeProps(TAttributesMask* ADesigner, IUIAttributes* AList) {
    if (!AList) return;
    for (int32_t i = 0; i < AList->Count(); ++i) {
        const TRef<IAttribute> element = AList->Get(i);
        auto* attribute = dynamic_cast<IUIAttribute*>(element.get());
        if (!attribute) continue;
        if (TUIAttributeKind(attribute->GetKind()) == TUIAttributeKind::Field) {
            attribute->SetType(TDataClassField::dtVarString);
            TAttributesMask_Field* info = ADesigner->DesignFieldInfoByName(attribute->GetName());
            // A field without a script name keeps its label in the code, because PrepareLayoutCode
            // skips such fields and could not restore the label from a reference.
            if (info && info->Field() && !info->Field()->GetJavaScriptName().isEmpty() &&
                attribute->GetLabel() == info->Label())
                attribute->SetLabel(SRemoveLabel);
            // Tested after the placeholder has been set, so a label replaced above is not taken
            // for an empty one.
            if (attribute->GetLabel().isEmpty()) attribute->SetShowLabel(false);
        }
        StripFieldAttributeProps(ADesigner, attribute->GetAttributes().get());
        StripFieldAttributeProps(ADesigner, attribute->GetSubAttributes().get());
    }
}

} // namespace

// Works on the text alone, without parsing it. For a class Customer with a field city, "name:
// Customer.city" turns into the quoted field name followed by the quoted label. Fields without a
// script name are skipped, and without a field list the code comes back unchanged.
QString TLayoutDesigner::PrepareLayoutCode(const QString& ACode) const {
    QString result = ACode;
    if (!fDataClass_NormalizedFields) return result;
    std::vector<TClassField*> fields;
    for (TClassField* field : *fDataClass_NormalizedFields) fields.push_back(field);
    // A longer script name goes before a shorter one that starts it (customerName before customer).
    std::stable_sort(fields.begin(), fields.end(), [](const TClassField* A, const TClassField* B) {
        return QString::compare(_calcFieldJSName(A), _calcFieldJSName(B), Qt::CaseInsensitive) > 0;
    });
    for (const TClassField* field : fields) {
        if (field->GetJavaScriptName().isEmpty()) continue;
        const QString reference = fDataClass_jsName + u'.' + _calcFieldJSName(field);
        const QString name = QuotedJsString(_calcFieldName(field));
        const QString label = QuotedJsString(_calcFieldLabel(field));
        // The label is put right behind the name. If the entry sets its own label further on, the
        // object literal holds that key twice and the later one wins, so a custom label survives.
        result.replace(QStringLiteral("name: ") + reference, QStringLiteral("name: ") + name + QStringLiteral(", label: ") + label);
        for (const QString& prop : SLabelProps) result.replace(prop + reference + QStringLiteral(".fieldLabel"), prop + label);
    }
    return result;
}

// Reverses PrepareLayoutCode. A field entry with an unchanged label first gets the placeholder,
// then its quoted name becomes the reference and the placeholder part is cut out, which leaves
// just "name: Customer.city". A null list or a missing client gives an empty string.
QString TLayoutDesigner::ProcessLayoutCode(IUIAttributes* AAttributes) {
    if (!AAttributes || !fClient) return QString();
    const TRef<TUIAttributes> copy = fClient->NewV8Object<TUIAttributes>();
    // The stripping changes types and labels, so it works on a new list filled by Assign and not
    // on the list passed in.
    copy->Assign(AAttributes);
    StripFieldAttributeProps(LayoutViewDesigner, copy.get());
    QString code = copy->JavascriptCode();
    TInterfacedObjectList<TAttributesMask_Field>& infos = LayoutViewDesigner->DesignFieldInfos();
    for (int32_t i = 0; i < infos.Count(); ++i) {
        TAttributesMask_Field* info = infos.Get(i);
        const QString script = info->Field() ? info->Field()->GetJavaScriptName() : QString();
        if (!script.isEmpty()) {
            const QString reference = fDataClass_jsName + u'.' + script;
            code.replace(QStringLiteral("name: ") + QuotedJsString(info->Name()), QStringLiteral("name: ") + reference);
            // The search covers the whole text, so a caption or text elsewhere that equals the
            // field's label becomes a reference as well.
            for (const QString& prop : SLabelProps)
                code.replace(prop + QuotedJsLiterals(info->Label()), prop + reference + QStringLiteral(".fieldLabel"));
        }
        code.remove(QStringLiteral(", label: ") + QuotedJsLiterals(SRemoveLabel));
    }
    // Turns a backtick literal into a template tagged with L, so the script passes the text
    // through the function L. This comes last because a prefix set earlier would keep a backtick
    // label from matching the searches above.
    if (infos.Count() > 0)
        for (const QString& prop : SLabelProps) code.replace(prop + u'`', prop + QStringLiteral("L`"));
    return code;
}

// Returns true when nothing speaks against leaving the page, which includes blank code and calls
// made while another page is active.
bool TLayoutDesigner::CheckLayoutCode() {
    if (LayoutPageControl->ActivePage() != LayoutCodePage) return true;
    const QString prepared = PrepareLayoutCode(LayoutCodeEditor->text());
    if (prepared.trimmed().isEmpty()) return true;
    bool succeeded = true;
    TEvalResult error;
    try {
        if (!fClient) throw std::runtime_error("no client");
        // Both callbacks write to locals of this method through references, so they must have run
        // before JSEval returns.
        fClient->JSEval<TVariant>(
            prepared, QStringLiteral("LayoutCode"),
            [&](const TVariant& AValue) {
                TRef<IUIAttributes> list;
                if (fClient->IsAttributesObject(AValue, list)) {
                    LayoutCodeError->clear();
                    return;
                }
                // The code ran but gave something else. There is no position to show, so
                // error.Failed stays false and the text set here is not replaced by ShowCodeError.
                succeeded = false;
                LayoutCodeError->setPlainText(SNotAttributes);
            },
            [&](TErrorData* AError) {
                succeeded = false;
                error.Failed = true;
                error.Message = AError && AError->_error ? QString::fromUtf16(AError->_error) : QString();
                error.Line = AError ? AError->_line : 0;
                error.Column = AError ? AError->_column : 0;
            });
    } catch (const std::exception&) {
        // An error that the callback reported keeps its place; anything else has none.
        succeeded = false;
        if (!error.Failed) error = TEvalResult{true, QString(), 0, 0};
    }
    if (error.Failed) {
        LayoutPageControl->SetActivePage(LayoutCodePage);
        ShowCodeError(error);
    }
    return succeeded;
}

void TLayoutDesigner::SelectCodeRow(int32_t ALine, int32_t AColumn) {
    if (ALine < 1) return;
    const int row = ALine - 1;
    LayoutCodeEditor->ensureLineVisible(row);
    LayoutCodeEditor->setCursorPosition(row, AColumn);
    QString text = LayoutCodeEditor->text(row);
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
    // Selects from the start of the row to its end without the line break, but at most 100
    // characters: a row of 250 characters is marked from 0 to 100.
    LayoutCodeEditor->setSelection(row, 0, row, std::min(100, int(text.size())));
}

void TLayoutDesigner::ShowCodeError(const TEvalResult& AError) {
    SelectCodeRow(AError.Line, AError.Column);
    // The message is filled in last, so a "%1" inside a script error is not taken for a
    // placeholder. LayoutCodeError_OnDblClick reads the position back from this format, so the two
    // must change together.
    LayoutCodeError->setPlainText(QStringLiteral("(%1:%2): %3 ").arg(AError.Line).arg(AError.Column).arg(AError.Message));
}

void TLayoutDesigner::LayoutCodeError_OnDblClick() {
    const QStringList parts = LayoutCodeError->toPlainText().split(u')');
    if (parts.isEmpty() || parts.first().isEmpty()) return;
    QString place = parts.first().trimmed();
    while (place.startsWith(u'(')) place.remove(0, 1);
    const QStringList numbers = place.split(u':');
    if (numbers.size() < 2) return;
    LayoutPageControl->SetActivePage(LayoutCodePage);
    SelectCodeRow(numbers.at(0).trimmed().toInt(), numbers.at(1).trimmed().toInt());
}
