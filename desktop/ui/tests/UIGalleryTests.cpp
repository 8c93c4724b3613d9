// The gallery: named grabs of the desktop's dialogs in the light and the dark style, saved into
// docs/screenshots/ for the README.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Style.h"

namespace {

using namespace UITests;

TEST(Gallery, MessageDialog) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        TMessageDialog dialog;
        dialog.Prepare(QStringLiteral("The contact \"Ada Example\" has changes.\nSave them before closing?"),
                       {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&Cancel")},
                       IDI_QUESTION, 0, QStringLiteral("gallery.save-changes"));
        SaveGallery(QStringLiteral("message-dialog"), dark, dialog);
    }
}

} // namespace
