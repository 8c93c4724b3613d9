// What the page designer's tests read of a designer: its registered controls and its combo.
#pragma once

#include "desktop/ui/ide/UI.js.ide.designer.h"

#include <QComboBox>
#include <QStringList>

#include <memory>

namespace PageDesignerTests {

// The object names of the designed controls, in registration order ("?" for one that went).
inline QStringList Registered(const TPageDesignerControl& ADesigner) {
    QStringList names;
    for (const auto& info : ADesigner.ControlInfos())
        names << (info->Control() ? info->Control()->objectName() : QStringLiteral("?"));
    return names;
}

inline QStringList ComboLabels(const TPageDesignerControl& ADesigner) {
    QStringList labels;
    for (int i = 0; i < ADesigner.ControlsCombo->count(); ++i)
        labels << ADesigner.ControlsCombo->itemText(i);
    return labels;
}

// A designer on its own window, shown, working in the client's script context.
inline std::unique_ptr<TPageDesignerControl> ShownDesigner(TYRClient* AClient) {
    auto designer = std::make_unique<TPageDesignerControl>(nullptr, false);
    designer->setGeometry(20, 20, 760, 500);
    designer->SetClient(AClient);
    designer->show();
    return designer;
}

} // namespace PageDesignerTests
