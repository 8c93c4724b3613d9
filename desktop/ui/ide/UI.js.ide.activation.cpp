// Handing the foreground between top-level windows on X11.
#include "desktop/ui/ide/UI.js.ide.activation.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace WindowActivation {

namespace {

// Asks the X11 window manager to bring another top-level window to the front, and tells which
// window is active now. Both work through Qt's own xcb connection; without one, as on another
// platform, the answers are 0 and false. Properties are read with blocking round trips to the
// server, while the activation itself is only a message that the window manager may decline.
xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* AConnection, const char* AName) {
    // The 0 lets the server create a name it does not know yet, so NONE comes back only when the
    // request fails. The reply belongs to the caller and has to be freed.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(AConnection, xcb_intern_atom(AConnection, 0, uint16_t(strlen(AName)), AName), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The first 32-bit value of the window's property; 0 when it has none.
uint32_t Cardinal(xcb_connection_t* AConnection, xcb_window_t AWindow, const char* AProperty, xcb_atom_t AType) {
    const xcb_atom_t property = Atom(AConnection, AProperty);
    if (property == XCB_ATOM_NONE) return 0;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        AConnection, xcb_get_property(AConnection, 0, AWindow, property, AType, 0, 1), nullptr);
    uint32_t value = 0;
    // A missing property or one of another type arrives with no value bytes, so the length is
    // checked before the value is read.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    free(reply);
    return value;
}

xcb_window_t Root(xcb_connection_t* AConnection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(AConnection)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

uint32_t ActiveWindow() {
    xcb_connection_t* connection = Connection();
    if (!connection) return 0;
    return Cardinal(connection, Root(connection), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
}

bool RequestActivation(uint32_t AWindow, QWidget* AFrom) {
    xcb_connection_t* connection = Connection();
    QWidget* top = AFrom ? AFrom->window() : nullptr;
    if (!connection || !AWindow || !top) return false;
    // winId creates the native window if there is none yet, so the id can be used in the requests
    // below.
    const auto own = xcb_window_t(top->winId());
    // The user time lies on the window Qt names for it, else on the window itself.
    const uint32_t timeWindow = Cardinal(connection, own, "_NET_WM_USER_TIME_WINDOW", XCB_ATOM_WINDOW);
    // Window managers compare this time with the latest user activity to decide whether the
    // request may take the focus.
    const uint32_t userTime = Cardinal(connection, timeWindow ? timeWindow : own, "_NET_WM_USER_TIME", XCB_ATOM_CARDINAL);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = AWindow;
    event.type = Atom(connection, "_NET_ACTIVE_WINDOW");
    // Asked by an application (1), at its user time, on behalf of its active window.
    event.data.data32[0] = 1;
    event.data.data32[1] = userTime;
    event.data.data32[2] = own;
    // The message goes to the root window, where the window manager listens with these masks; the
    // window to activate is named inside the event.
    xcb_send_event(connection, 0, Root(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    // True means that the request was written to the connection, not that the window became
    // active.
    return xcb_flush(connection) > 0;
}

} // namespace WindowActivation
