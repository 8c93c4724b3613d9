// The control panel's window in the gallery, light and dark.
#include "desktop/controlpanel/tests/ControlPanelTestSupport.h"
#include "desktop/ui/tests/UITestSupport.h"

#include <QComboBox>

namespace {

using namespace ControlPanelTests;
using namespace UITests;

// Writes a server configuration, marks its service as stopped and hands the loaded window to
// SaveGallery twice, first in the light style and then in the dark one.
TEST(Gallery, ServerControlPanel) {
    WriteConfig(QStringLiteral("server"),
                "[Server]\nName=Quorvane\nPort=8090\nHttpPort=8091\nCert=/etc/quorvane/cert.pem\n"
                "CertKey=/etc/quorvane/key.pem\n");
    TTestServices services;
    services.States[QStringLiteral("QuorvaneServer")] = TServiceState::Stopped;
    for (const bool dark : {false, true}) {
        // Set before the form is built, so each pass constructs its widgets under the right style.
        UseGalleryStyle(dark);
        TQuorvaneConfigForm form(services, true);
        form.resize(460, 520);
        form.UpdateUI();
        SaveGallery(QStringLiteral("server-control-panel"), dark, form);
    }
}

} // namespace
