// What the record form's tests share: a records view as a record source of the test's own, a form
// of plain attributes shown offscreen without a frame at scale 1 with the example measures (bold
// "0" 7, "Üq" 13, edit height 21), and builders of its attributes.
#pragma once

#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "Client/model/Client.Data.h"
#include "Client/model/Client.UIObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace AttributesMaskTests {

using TRect = TAttributesMaskRect;

// A records view as the form sees it: the targets it was given, and the hand-over of a record.
class TTestRecordsView : public TInterfacedObject, public virtual IRecordSource {
public:
    std::vector<IRecordTarget*> Targets;
    void RegisterTarget(IRecordTarget* ATarget) override { Targets.push_back(ATarget); }
    void UnregisterTarget(IRecordTarget* ATarget) override { std::erase(Targets, ATarget); }
    void Focus(TRecord* ARecord) {
        for (IRecordTarget* target : Targets)
            target->SetRecord(ARecord ? UIScript::VariantOf(ARecord) : TVariant());
    }
};


inline TRef<TUIAttributes> List(std::initializer_list<TUIAttribute*> AItems) {
    TRef<TUIAttributes> list = MakeRef<TUIAttributes>();
    for (TUIAttribute* item : AItems)
        list->Add(static_cast<IAttribute*>(item));
    return list;
}
inline TRef<TUIAttribute> Field(const QString& AName) {
    TRef<TUIAttribute> field = MakeRef<TUIAttribute>(AName, TVariant(), dtVarString);
    field->SetLabel(AName);
    return field;
}
inline TRef<TUIAttributePanel> Panel(const QString& ACaption, std::initializer_list<TUIAttribute*> AItems) {
    TRef<TUIAttributePanel> panel = MakeRef<TUIAttributePanel>(ACaption);
    panel->SetAttributes(List(AItems).get());
    return panel;
}
inline TRef<TUIAttributeSheet> Sheet(std::initializer_list<TUIAttribute*> APages, int32_t AActive) {
    TRef<TUIAttributeSheet> sheet = MakeRef<TUIAttributeSheet>(List(APages).get());
    sheet->SetActivePage(AActive);
    return sheet;
}
inline TRef<TUIAttributeHorizontalSplit> Split(std::initializer_list<TUIAttribute*> AItems) {
    return MakeRef<TUIAttributeHorizontalSplit>(List(AItems).get());
}
inline TRef<TUIAttributeSpace> Space(const TVariant& AWidth = TVariant()) {
    TRef<TUIAttributeSpace> space = MakeRef<TUIAttributeSpace>(QStringLiteral("space"));
    space->SetWidth(AWidth);
    return space;
}
inline QString Thrown(const std::function<void()>& ACall) {
    try {
        ACall();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("none");
}

struct TPlainForm {
    std::unique_ptr<TAttributesMask> Form;

    // In the light or the dark style, 500 × 400.
    void MakeForm(bool ADark) {
        UITests::UseGalleryStyle(ADark);
        Form = std::make_unique<TAttributesMask>();
        Form->SetShowBorder(false);
        Form->View()->SetMeasures(TAttributesMaskMeasures{7, 13, 21});
        Form->SetScaleFactor(1, 1);
        Form->resize(500, 400);
        Form->show();
    }
    // The form shows the attributes as its collection.
    void Show(std::initializer_list<TUIAttribute*> AItems) { Form->SetAttributes(List(AItems).get()); }
    TAttributesMask_BaseView* Root() { return Form->Root(); }
    TAttributesMask_BaseView* View(int32_t AIndex) { return Root()->GetView(AIndex); }
    TAttributesMaskHitTestInfo Hit(int32_t AX, int32_t AY, bool AByMouse = true) {
        TAttributesMaskHitTestInfo info;
        Form->View()->GetHitTestInfo({}, TRect::At(AX, AY), AByMouse, info);
        return info;
    }
};

} // namespace AttributesMaskTests
