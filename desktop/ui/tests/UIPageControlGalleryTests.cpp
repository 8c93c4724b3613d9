// The gallery's page control: a few tabs, one in a colour of its own, and the close mark, light
// and dark.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.Style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

using namespace UITests;

TEST(Gallery, PageControl) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        TPageControlEx control;
        control.resize(420, 160);
        control.SetShowCloseButton(true);
        for (const char* caption : {"Contacts", "Letters", "Countries", "Change log"}) {
            auto* page = new TTabSheetEx(&control);
            page->SetCaption(QString::fromUtf8(caption));
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(
                new QLabel(QStringLiteral("The records of ") + QString::fromUtf8(caption), page));
        }
        static_cast<TTabSheetEx*>(control.Pages(2))->SetTabColor(RGBToColor(dark ? 0x2E5C3A : 0xC8E6C9));
        control.SetActivePageIndex(1);
        SaveGallery(QStringLiteral("page-control"), dark, control);
    }
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

} // namespace
