// The desktop UI's tests run on the offscreen platform with a home of their own and one fixed font,
// so that measured layouts and grabs agree on every machine.
#include "Common/tests/TestHome.h"

#include "desktop/ui/documents/UI.FileViewerSchemes.h"

#include "Common/Common.MainThread.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    (void)TestHome();
    // No session bus but the one a test starts.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Listing the tests at build time has no display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The viewers' web engine reads its schemes at its start. Its shared contexts load the GL driver
    // under Xvfb (this program's and its children's, the desktops among them), whose leaks the leak
    // checker cannot name once the driver is unloaded at exit: GL integration stays off unless the
    // test's environment names one (the web viewers' test sets it empty, Qt's default).
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    RegisterFileViewerSchemes();
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvane"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    if (QFontInfo(font).family() != QLatin1String("DejaVu Sans")) {
        std::fprintf(stderr, "the font DejaVu Sans is missing (fonts-dejavu-core)\n");
        return 2;
    }
    TMainThread::SetMainThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
