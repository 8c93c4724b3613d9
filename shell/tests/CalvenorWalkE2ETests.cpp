// The desktop program as a user drives it, under xvfb-run against the real server program: keys
// typed and windows read through the X server the program draws on.
#include "shell/tests/CalvenorE2ESupport.h"

#include <QImage>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

using namespace e2e;
using namespace CalvenorE2E;

// The desktop's X display for the tools and the grab.
std::vector<std::pair<QString, QString>> DisplayOf(pid_t ADesktop) {
    return {{QStringLiteral("DISPLAY"), EnvironmentOf(ADesktop, "DISPLAY")},
            {QStringLiteral("XAUTHORITY"), EnvironmentOf(ADesktop, "XAUTHORITY")}};
}

// xdotool on the desktop's display; its output.
QByteArray XDoTool(pid_t ADesktop, const QStringList& AArguments) {
    TToolOptions options;
    options.Environment = DisplayOf(ADesktop);
    const TToolResult result = RunTool(QStringLiteral("xdotool"), AArguments, options);
    EXPECT_TRUE(result.Succeeded()) << "xdotool " << AArguments.join(u' ').toStdString() << ": "
                                    << result.Errors.toStdString();
    return result.Output;
}

// The keys typed into the window "Quorvane" with the input focus given to it first (there is no
// window manager to give it).
void Keys(pid_t ADesktop, const QStringList& AKeys) {
    XDoTool(ADesktop, QStringList{QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Quorvane"),
                                  QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("key"),
                                  QStringLiteral("--delay"), QStringLiteral("80")} +
                      AKeys);
}

// The keys typed into the window that has the input focus: a dialog the program put in front.
void KeysToFocus(pid_t ADesktop, const QStringList& AKeys) {
    XDoTool(ADesktop, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + AKeys);
}

// The name of the window that has the input focus.
QString FocusedWindowName(pid_t ADesktop) {
    return QString::fromUtf8(XDoTool(ADesktop, {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")})).trimmed();
}

// The whole screen of the desktop's display; a null image when it cannot be read.
QImage Grab(pid_t ADesktop) {
    const QByteArray display = EnvironmentOf(ADesktop, "DISPLAY").toLocal8Bit();
    const QByteArray previous = qgetenv("XAUTHORITY");
    qputenv("XAUTHORITY", EnvironmentOf(ADesktop, "XAUTHORITY").toLocal8Bit());
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    qputenv("XAUTHORITY", previous);
    QImage image;
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const uint16_t width = screen->width_in_pixels, height = screen->height_in_pixels;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, width, height, ~0u),
            nullptr);
        // 24-bit depth comes as 32 bits a pixel, blue first: QImage's RGB32 on this byte order.
        if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) == int(width) * height * 4)
            image = QImage(xcb_get_image_data(reply), width, height, QImage::Format_RGB32).copy();
        std::free(reply);
    }
    xcb_disconnect(connection);
    return image;
}

class CalvenorWalkE2ETest : public CalvenorE2ETest {
protected:
    QByteArray StartAppSource() const override { return SFormApp; }
    // The desktop with its window shown and the start app's form focused.
    pid_t StartWalk() {
        StartDesktop({});
        const pid_t desktop = WaitForWindow();
        EXPECT_NE(desktop, 0);
        EXPECT_TRUE(WaitFor([&] { return Setting("desk.started") == u"form"; }, 60000)) << Outputs();
        return desktop;
    }
};

// Typed into the form and not saved, the edit is asked about when the user logs out through the
// app menu by keys; nothing is written while the prompt is up, and its default button, Save, writes
// the record the server then holds.
TEST_F(CalvenorWalkE2ETest, LoggingOutWithATypedEditAsksAndSaveWritesTheRecord) {
    const pid_t desktop = StartWalk();
    ASSERT_NE(desktop, 0);
    Keys(desktop, {QStringLiteral("H"), QStringLiteral("i"), QStringLiteral("space"), QStringLiteral("d"),
                   QStringLiteral("e"), QStringLiteral("s"), QStringLiteral("k")});
    // Alt alone opens the menu bar on its first menu, Down drops it, Up wraps to Log Out.
    Keys(desktop, {QStringLiteral("alt"), QStringLiteral("Down"), QStringLiteral("Up")});
    KeysToFocus(desktop, {QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return !FocusedWindowName(desktop).startsWith(QStringLiteral("Quorvane")); }, 10000))
        << "the prompt takes the focus";
    EXPECT_TRUE(SavedWalkTexts().isEmpty()) << SavedWalkTexts().join(u',').toStdString();
    KeysToFocus(desktop, {QStringLiteral("Return")});
    EXPECT_TRUE(WaitFor([&] { return SavedWalkTexts() == QStringList{QStringLiteral("Hi desk")}; }, 20000))
        << SavedWalkTexts().join(u',').toStdString() << Outputs();
}

} // namespace
