// The program's main window under xvfb-run against the real server: its title follows the caption
// of the active page, and each mode keeps its place in the settings under its own keys once a user
// closes the window as a window manager asks it to.
#include "desktop/shell/tests/CalvenorE2ESupport.h"

#include <xcb/xcb.h>

using namespace CalvenorE2E;

namespace {

// A page shown with no caption, which gets one 5 s later.
const QByteArray SLateCaptionApp =
    "export class Start extends App {\n"
    "  run() {\n"
    "    const page = new PageView(this);\n"
    "    globalThis.deskPage = page;\n"
    "    page.caption = '';\n"
    "    page.show();\n"
    "    setTimeout(() => { page.caption = 'Orders'; }, 5000);\n"
    "  }\n"
    "}\n";

class CalvenorTitleE2ETest : public CalvenorE2ETest {
protected:
    QByteArray StartAppSource() const override { return SLateCaptionApp; }
    QString SettingsFile() const { return fDesk + QStringLiteral("/config/Quorvane/quorvane.calvenor.conf"); }
    // The titles of the top-level windows on the desktop's display that begin with "Quorvane".
    static QStringList Titles(pid_t ADesktop) {
        const TToolResult tree = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")},
                                         OnDisplayOf(ADesktop));
        QStringList titles;
        static const QRegularExpression titled(QStringLiteral("^\\s*0x[0-9a-f]+ \"(Quorvane[^\"]*)\": "),
                                               QRegularExpression::MultilineOption);
        for (auto match = titled.globalMatch(QString::fromUtf8(tree.Output)); match.hasNext();)
            titles << match.next().captured(1);
        return titles;
    }
    // A window manager's close of the main window: WM_DELETE_WINDOW sent to it.
    static bool AskToClose(pid_t ADesktop) {
        const TToolResult found =
            RunTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral("^Quorvane")},
                    OnDisplayOf(ADesktop));
        const QList<QByteArray> ids = found.Output.trimmed().split('\n');
        if (!found.Succeeded() || ids.isEmpty() || ids[0].isEmpty()) return false;
        const uint32_t window = ids[0].toUInt();
        const QByteArray display = EnvironmentOf(ADesktop, "DISPLAY").toLocal8Bit();
        const QByteArray previous = qgetenv("XAUTHORITY");
        qputenv("XAUTHORITY", EnvironmentOf(ADesktop, "XAUTHORITY").toLocal8Bit());
        xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
        qputenv("XAUTHORITY", previous);
        bool sent = false;
        if (!xcb_connection_has_error(connection)) {
            const auto atom = [connection](const char* AName) {
                xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                    connection, xcb_intern_atom(connection, 0, uint16_t(strlen(AName)), AName), nullptr);
                const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
                std::free(reply);
                return value;
            };
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = atom("WM_PROTOCOLS");
            event.data.data32[0] = atom("WM_DELETE_WINDOW");
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            // An X server that finds the connection closed drops what it has not read yet, so a
            // request answered after the event makes sure the server took it before we close.
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            sent = !xcb_connection_has_error(connection);
        }
        xcb_disconnect(connection);
        return sent;
    }
    // The keys of the settings file's main window section, without their values.
    QStringList MainWindowKeys() const {
        QStringList keys;
        bool inSection = false;
        for (const QByteArray& line : ReadFile(SettingsFile()).split('\n')) {
            if (line.startsWith('[')) {
                inSection = line.trimmed() == "[MainWindow]";
                continue;
            }
            const qsizetype equals = line.indexOf('=');
            if (inSection && equals > 0) keys << QString::fromUtf8(line.left(equals));
        }
        keys.sort();
        return keys;
    }
};

TEST_F(CalvenorTitleE2ETest, TheTitleNamesTheActivePageOnceItsCaptionIsSet) {
    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    // Shown while its caption is empty: the program's name alone.
    EXPECT_TRUE(WaitFor([&] { return Titles(desktop).contains(QStringLiteral("Quorvane")); }, 30000))
        << Titles(desktop).join(u'|').toStdString();
    EXPECT_TRUE(WaitFor([&] { return Titles(desktop).contains(QStringLiteral("Quorvane - Orders")); }, 10000))
        << Titles(desktop).join(u'|').toStdString();
}

TEST_F(CalvenorTitleE2ETest, EachModeKeepsThePlaceOfItsWindowUnderItsOwnKeys) {
    const struct {
        QStringList Switches;
        const char* Prefix;
    } modes[] = {
        {{}, ""},
        {{QStringLiteral("-ide")}, "ide."},
        {{QStringLiteral("-layout")}, "layout."},
        {{QStringLiteral("-layout"), QStringLiteral("-ide")}, "layout."},
    };
    const QStringList placeKeys{QStringLiteral("height"), QStringLiteral("left"), QStringLiteral("maximized"),
                                QStringLiteral("top"), QStringLiteral("width")};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.Switches.join(u' ').toStdString());
        QFile::remove(SettingsFile());
        StartDesktop(mode.Switches);
        const pid_t desktop = WaitForWindow();
        ASSERT_NE(desktop, 0);
        // Asked again while the window is still there: one that comes while the window is busy
        // starting is refused, as it is for a user.
        int asked = 0;
        EXPECT_TRUE(WaitFor(
            [&] {
                if (kill(desktop, 0) != 0 || ProcFile(desktop, "stat").contains(") Z")) return true;
                if (asked++ % 40 == 0) AskToClose(desktop);
                return false;
            },
            60000))
            << Outputs();
        const QStringList keys = MainWindowKeys();
        for (const QString& key : placeKeys)
            EXPECT_TRUE(keys.contains(QLatin1String(mode.Prefix) + key)) << keys.join(u' ').toStdString();
        // The search box is the same in every mode; a mode writes no other mode's place.
        EXPECT_TRUE(keys.contains(QStringLiteral("navigation.searchBox"))) << keys.join(u' ').toStdString();
        for (const char* other : {"", "ide.", "layout."})
            if (qstrcmp(other, mode.Prefix) != 0) {
                for (const QString& key : placeKeys)
                    EXPECT_FALSE(keys.contains(QLatin1String(other) + key)) << other << key.toStdString();
            }
        EndDesktops();
    }
}

} // namespace
