// The record form's layout code: the script text that recreates the form's layout, put on the
// clipboard by the design menu. A form built from a layout gives that layout's own code; any other
// form first derives one new attribute per view from what the view shows, leaving out what equals
// its default, and the attribute list writes the text.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ButtonView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.ImageView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/script/Client.h"

#include "Client/model/Client.UIFont.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.Utils.h"

#include <QApplication>
#include <QClipboard>

#include <cmath>

using TView = TAttributesMask_BaseView;

namespace {

// The colours a panel and a sheet start with, as the constants they store.
constexpr TColor SBtnShadow = 0xFF000010;
constexpr TColor SBtnFace = 0xFF00000F;

// A margin side counts as set when it is a number whose integer part is not 0, or any text.
bool MarginHasValue(const TVariant& AValue) {
    if (AValue.IsString()) return true;
    try {
        switch (AValue.VType()) {
        case varShortInt:
        case varByte:
        case varWord:
        case varSmallint:
        case varInteger:
        case varUInt32:
        case varInt64:
            return AValue.AsInt64() != 0;
        case varSingle:
        case varDouble:
            // The fraction is cut off, not rounded: 0.9 and -0.5 count as not set, 1.2 counts as
            // set.
            return std::trunc(AValue.AsDouble()) != 0;
        default:
            return false;
        }
    } catch (const std::exception&) {
        // A value that cannot be read counts as not set, so one bad margin does not stop the whole
        // layout code.
        return false;
    }
}

bool IsDefaultFont(TUIFont* AFont) {
    if (!AFont) return true;
    TUIFontStyle* style = AFont->GetStyle();
    const bool plain = !style || (!style->GetBold() && !style->GetItalic() && !style->GetUnderline() && !style->GetStrikeout());
    // All three must hold: no name, size 10 and no style. A font that only carries a name, or only
    // has size 12, counts as the view's own.
    return AFont->GetName().isEmpty() && AFont->GetSize() == 10 && plain;
}

} // namespace

template <class T> TRef<IUIAttribute> TAttributesMask::NewLayoutAttribute() {
    // With a client the object is created through it as a script object, otherwise as a plain
    // counted one. The local reference keeps it alive until the returned interface reference has
    // taken its own hold.
    TRef<T> made = fClient ? fClient->NewV8Object<T>() : MakeRef<T>();
    return TRef<IUIAttribute>(static_cast<IUIAttribute*>(made.get()));
}

// ProcessLayoutView casts the result to the panel, sheet or image class and uses it without a null
// test, so the class made for each of these kinds must stay the one expected there. Fields and
// kinds not listed get the plain attribute.
TRef<IUIAttribute> TAttributesMask::NewKindAttribute(uint16_t AKind) {
    switch (AKind) {
    case vkSheet:
        return NewLayoutAttribute<TUIAttributeSheet>();
    case vkPanel:
        return NewLayoutAttribute<TUIAttributePanel>();
    case vkSpace:
        return NewLayoutAttribute<TUIAttributeSpace>();
    case vkHorizontalSplit:
        return NewLayoutAttribute<TUIAttributeHorizontalSplit>();
    case vkButton:
        return NewLayoutAttribute<TUIAttributeButton>();
    case vkImage:
        return NewLayoutAttribute<TUIAttributeImage>();
    default:
        return NewLayoutAttribute<TUIAttribute>();
    }
}

// Works depth first: the attribute takes the view's own settings, then the lists of its children
// and sub-views, and joins AList at the end. Siblings are visited by index, so the code lists them
// in the form's order.
void TAttributesMask::ProcessLayoutView(IUIAttributes* AList, TView* AView) {
    const TRef<IUIAttribute> attribute = NewKindAttribute(AView->Kind());
    // Only a field that shows its name turns this on again below; captions of the other kinds are
    // kept as the label without it.
    attribute->SetShowLabel(false);
    switch (AView->Kind()) {
    case vkPanel: {
        TAttributesMask_PanelView* panel = AView->AsPanelView();
        auto* own = dynamic_cast<TUIAttributePanel*>(attribute.get());
        if (const QString name = panel->PanelName(); !name.isEmpty()) attribute->SetName(name);
        if (const QString caption = panel->Caption(); !caption.isEmpty()) attribute->SetLabel(caption);
        own->SetBorder(panel->ShowBorder());
        if (panel->BorderColor() != SBtnShadow) own->SetBorderColor(ColorToString(panel->BorderColor()));
        if (panel->BorderRadius() > 0) own->SetBorderRadius(panel->BorderRadius());
        own->SetHeader(panel->ShowHeader());
        // The header colour a panel derives from its background is no colour of its own.
        bool ownHeader = false;
        // Either source is enough, and both may be null, which the cast passes on as null. A
        // header colour merely worked out by the panel would otherwise be written as a fixed one
        // and stop following the background.
        for (IUIAttribute* source : {panel->Layout(), panel->Attribute()})
            if (auto* given = dynamic_cast<TUIAttributePanel*>(source); given && !given->GetHeaderBackground().isEmpty())
                ownHeader = true;
        if (ownHeader && panel->HeaderColor() != SBtnFace) own->SetHeaderBackground(ColorToString(panel->HeaderColor()));
        break;
    }
    case vkSheet: {
        TAttributesMask_SheetView* sheet = AView->AsSheetView();
        auto* own = dynamic_cast<TUIAttributeSheet*>(attribute.get());
        if (sheet->BorderColor() != SBtnShadow) own->SetBorderColor(ColorToString(sheet->BorderColor()));
        // Page 0 is where a sheet starts, so only a later page is worth writing.
        if (sheet->ActivePageIndex() > 0) own->SetActivePage(sheet->ActivePageIndex());
        break;
    }
    case vkSpace:
        if (const QString text = AView->AsSpaceView()->Text(); !text.isEmpty()) attribute->SetLabel(text);
        break;
    case vkButton:
        if (const QString text = AView->AsButtonView()->Text(); !text.isEmpty()) attribute->SetLabel(text);
        break;
    case vkImage: {
        TAttributesMask_ImageView* image = AView->AsImageView();
        auto* own = dynamic_cast<TUIAttributeImage*>(attribute.get());
        own->SetImageKind(image->GetImageKind());
        own->SetValue(image->GetImage());
        own->SetStretch(image->GetStretch());
        own->SetProportional(image->GetProportional());
        own->SetTransparent(image->GetTransparent());
        break;
    }
    case vkField: {
        TAttributesMask_FieldView* field = AView->AsFieldView();
        if (const QString name = field->FieldName(); !name.isEmpty()) attribute->SetName(name);
        if (const QString label = field->FieldLabel(); !label.isEmpty()) attribute->SetLabel(label);
        attribute->SetType(field->FieldDataType());
        if (field->GetShowFieldName()) attribute->SetShowLabel(true);
        attribute->SetLabelWidth(field->GetFieldLabelWidth());
        break;
    }
    default:
        break;
    }
    // These settings are passed on for every kind of view without comparing them to a default
    // here.
    attribute->SetWidth(AView->GetWidth());
    attribute->SetHeight(AView->GetHeight());
    attribute->SetVisible(AView->GetVisible());
    attribute->SetEnabled(AView->GetEnabled());
    attribute->SetHint(AView->GetHint());
    attribute->SetAlignment(AView->Alignment());
    // A transparent view shows its parent's colour: that one is its default.
    const TColor background = AView->EffectiveBgColor();
    // A top view is compared with the window colour, a nested one with what its parent shows.
    // Example: a view showing grey inside a grey panel gets no background, while the same view
    // inside a white panel gets grey.
    const TColor defaultBackground = AView->Level() == 0 || !AView->Parent()
                                         ? TStyleColors::EffectiveStyleColor(TStyleColors::Window)
                                         : AView->Parent()->EffectiveBgColor();
    if (background != defaultBackground && background != TStyleColors::Transparent)
        attribute->SetBackground(ColorToString(background));
    // Unlike the background, the text colour is compared with the style's window text at every
    // level, so a colour that matches the parent's is still written when it differs from the
    // style.
    if (const TColor foreground = AView->EffectiveFgColor();
        foreground != TStyleColors::EffectiveStyleColor(TStyleColors::WindowText))
        attribute->SetForeground(ColorToString(foreground));
    // The control's own font is what a view without one shows.
    if (TUIFont* font = AView->EffectiveFont(); font != fDefaultFont.get() && !IsDefaultFont(font))
        attribute->SetFont(font);
    if (TUIMargins* margins = AView->EffectiveMargins())
        for (const TUISide side : {TUISide::Left, TUISide::Top, TUISide::Right, TUISide::Bottom})
            if (MarginHasValue(margins->GetSide(side))) {
                // The margins go over as one object, so a single set side brings the other three
                // along and the search can stop.
                attribute->SetMargins(margins);
                break;
            }
    if (AView->ViewCount() > 0) {
        // The new list is attached first and then fetched back from the attribute. The reference
        // from NewAttributes ends with this statement, so the children must go into the list the
        // attribute holds.
        attribute->SetAttributes(NewAttributes().get());
        IUIAttributes* children = attribute->GetAttributes().get();
        for (int32_t i = 0; i < AView->ViewCount(); ++i) ProcessLayoutView(children, AView->GetView(i));
    }
    // Sub-views are kept apart from the children in a list of their own, filled by the same
    // recursion.
    if (AView->SubViewCount() > 0) {
        attribute->SetSubAttributes(NewAttributes().get());
        IUIAttributes* subs = attribute->GetSubAttributes().get();
        for (int32_t i = 0; i < AView->SubViewCount(); ++i) ProcessLayoutView(subs, AView->GetSubView(i));
    }
    attribute->SetExpanded(AView->GetExpanded());
    AList->Add(static_cast<IAttribute*>(attribute.get()));
}

QString TAttributesMask::GetLayoutCode() {
    // A given layout is written out as it stands, so what the views show at the moment does not
    // enter the code.
    if (IUIAttributes* own = RootAttributes()) return own->JavascriptCode();
    if (fRoot->ViewCount() == 0) return QString();
    const TRef<IUIAttributes> list = NewAttributes();
    // The root itself gets no attribute; its direct children form the top level of the list.
    for (int32_t i = 0; i < fRoot->ViewCount(); ++i) ProcessLayoutView(list.get(), fRoot->GetView(i));
    return list->JavascriptCode();
}

void TAttributesMask::DoCopyLayoutCode() {
    QApplication::clipboard()->setText(GetLayoutCode());
}
