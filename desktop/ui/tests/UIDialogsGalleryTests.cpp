// The dialogs' part of the gallery: the login window, the communication monitor, the
// change-password and the list-select dialogs, in the light and the dark style; and the login
// window's painted band against an image drawn from its rules.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.ChangePassword.h"
#include "desktop/ui/framework/UI.ComunicationMonitorDlg.h"
#include "desktop/ui/framework/UI.Login.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Settings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {

using namespace UITests;

// Renders each dialog once per style: BothStyles sets the gallery style, calls the given function
// with the dark flag, and puts the light theme back at the end. The tests build their dialogs
// inside that function, so a dialog is created under the style it is shown in and is gone before
// the style changes again. Most passes end in SaveGallery, while the band test compares pixels
// with an image it paints itself. The theme flag is static and outlives a test; a failed ASSERT
// leaves only the called function, so the reset still runs.
template <class F> void BothStyles(F AShow) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        AShow(dark);
    }
    // The last pass is the dark one, so without this reset later tests in the process would start
    // with the dark theme.
    TStyleUtils::IsThemeLight = true;
    SetUpStyle();
}

TEST(DialogsGallery, LoginWindow) {
    // Written once before the loop, since the settings come from a static call and serve the
    // dialogs of both passes. The chosen host is one of the two entries of the host list, each
    // closed by a semicolon.
    TLoginDlg::LoginSettings()->SetValue(QStringLiteral("server.hosts"), QStringLiteral("crm.example.org;localhost;"));
    TLoginDlg::LoginSettings()->SetValue(QStringLiteral("server.host"), QStringLiteral("crm.example.org"));
    TLoginDlg::LoginSettings()->SetValue(QStringLiteral("server.user"), QStringLiteral("ada"));
    // The client is only there for the dialog's constructor: nothing logs in here, and the error
    // callback is empty.
    TYRClient client([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    BothStyles([&](bool ADark) {
        TLoginDlg dialog(&client, false);
        dialog.show();
        dialog.edtPassword->setText(QStringLiteral("secret"));
        SaveGallery(QStringLiteral("login-dialog"), ADark, dialog);
    });
}

// The window's own painting, without its children: the header's picture stretched from the top
// down to the bottom of the user's boxes (header, caption and boxes), the window's blue below it,
// with the server details shown or not, in either style.
TEST(DialogsGallery, TheLoginWindowPaintsItsBandOverTheHeaderCaptionAndUserBoxes) {
    const QColor blue(0x1F, 0x4E, 0x9A);
    TYRClient client([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    BothStyles([&](bool ADark) {
        for (const bool details : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (ADark ? "dark" : "light") << (details ? ", details" : ""));
            TLoginDlg dialog(&client, false);
            dialog.show();
            // The button toggles the panel, so it is clicked only when the state differs from the
            // wanted one. A child counts as visible only once its window is shown, hence the check
            // after show().
            if (dialog.pnlServerDetails->isVisible() != details) dialog.btnServerDetails->click();
            ASSERT_EQ(dialog.pnlServerDetails->isVisible(), details);
            const int bottom =
                dialog.jgHeader->height() + dialog.lblLoginObject->height() + dialog.pnlUserDetails->height();
            // Pins the layout at 419 pixels, so that a changed widget height is reported here and
            // not as a puzzling picture difference.
            ASSERT_EQ(bottom, 245 + 34 + 140);
            // Some window must be left under the band, or the plain blue below it would go
            // unchecked.
            ASSERT_GT(dialog.height(), bottom);

            QImage expected(dialog.size(), QImage::Format_RGB32);
            expected.fill(blue);
            QPainter painter(&expected);
            QLinearGradient band(0, 0, 0, bottom);
            band.setColorAt(0, blue.lighter(135));
            // The gradient ends in the colour of the fill, so no edge shows where the band stops.
            band.setColorAt(1, blue);
            painter.fillRect(QRect(0, 0, dialog.width(), bottom), band);
            // Ended by hand because the painter lives to the end of the scope, while the image is
            // read before that.
            painter.end();

            QImage actual(dialog.size(), QImage::Format_RGB32);
            // Passing this flag alone replaces the default ones, which include the children; with
            // those drawn, labels and boxes would cover the band.
            dialog.render(&actual, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            EXPECT_TRUE(SameImage(actual, expected,
                                  QStringLiteral("login-band-%1%2")
                                      .arg(ADark ? QStringLiteral("dark") : QStringLiteral("light"),
                                           details ? QStringLiteral("-details") : QString())));
        }
    });
}

TEST(DialogsGallery, CommunicationMonitor) {
    BothStyles([](bool ADark) {
        TComunicationMonitorDialog monitor;
        monitor.show();
        monitor.OutputStream(QStringLiteral("/record/read: "),
                             QStringLiteral("{\n  \"CLS\": \"CONTACT\",\n  \"security\": true\n}"));
        monitor.OutputStream(QStringLiteral("response: "),
                             QStringLiteral("{\n  \"success\": true,\n  \"records\": 2\n}"));
        monitor.OutputStream(QStringLiteral("/grantee/password/change: "),
                             QStringLiteral("{\n  \"ID\": \"E2E0000000000000000000000000A001\",\n  \"PWD\": \"****\"\n}"));
        // Handling one event can post another, such as a repaint after a layout request, so the
        // queue is run several times before the picture is taken.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        SaveGallery(QStringLiteral("communication-monitor"), ADark, monitor);
    });
}

TEST(DialogsGallery, ChangePasswordDialog) {
    BothStyles([](bool ADark) {
        TChangePasswordDialog dialog;
        dialog.show();
        dialog.meOldPwd->setText(QStringLiteral("old"));
        dialog.mcNewPwd->setText(QStringLiteral("new secret"));
        dialog.mcNewPwdRetyped->setText(QStringLiteral("new secret"));
        SaveGallery(QStringLiteral("change-password-dialog"), ADark, dialog);
    });
}

TEST(DialogsGallery, ListSelectDialog) {
    const QVector<QString> languages = {QStringLiteral("English"), QStringLiteral("Deutsch"),
                                        QStringLiteral("Français"), QStringLiteral("Español")};
    BothStyles([&](bool ADark) {
        WithModal<QString>(
            [&] {
                // Two entries are singled out in different ways, Español by the list passed in and
                // Deutsch by the last function, so the picture shows both.
                return TSimpleListSelectDialog<QString>::Execute(
                    nullptr, QStringLiteral("Language"), QStringLiteral("The language of the user interface:"),
                    languages, {QStringLiteral("Español")}, [](const QString& AText) { return TVariant(AText); },
                    [](const QString& AText) { return AText; },
                    [](const QString& AText) { return AText == QLatin1String("Deutsch"); });
            },
            [&](QDialog& ADialog) {
                SaveGallery(QStringLiteral("list-select-dialog"), ADark, ADialog);
                // Closes the dialog after the picture is saved, so that Execute can return.
                ADialog.reject();
            });
    });
}

} // namespace
