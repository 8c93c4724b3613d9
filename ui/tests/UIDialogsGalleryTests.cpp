// The dialogs' part of the gallery: the login window, the communication monitor, the
// change-password and the list-select dialogs, in the light and the dark style.
#include "ui/tests/UITestSupport.h"

#include "ui/framework/UI.ChangePassword.h"
#include "ui/framework/UI.ComunicationMonitorDlg.h"
#include "ui/framework/UI.Login.h"
#include "ui/framework/UI.SimpleListSelectDlg.h"
#include "ui/framework/UI.Style.h"

#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Settings.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

using namespace UITests;

// Pictures four dialogs, each once in the light and once in the dark style. A test hands its
// drawing code to BothStyles, which switches the style first and only then calls it, so a dialog
// built inside that code comes up in the style it is pictured in. The style is state shared by the
// whole process. The tests compare nothing themselves; their result is the pictures given to
// SaveGallery.
template <class F> void BothStyles(F AShow) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        AShow(dark);
    }
    // The last pass leaves the dark style on; without this reset, tests that run later in the
    // process would start in it.
    TStyleUtils::IsThemeLight = true;
    SetUpStyle();
}

TEST(DialogsGallery, LoginWindow) {
    TLoginDlg::LoginSettings()->SetValue(QStringLiteral("server.hosts"), QStringLiteral("crm.example.org;localhost;"));
    TLoginDlg::LoginSettings()->SetValue(QStringLiteral("server.host"), QStringLiteral("crm.example.org"));
    TLoginDlg::LoginSettings()->SetValue(QStringLiteral("server.user"), QStringLiteral("ada"));
    // Made once outside the lambda because both dialogs get its address and it has to outlive
    // them. The test itself never calls Login.
    TYRClient client([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    BothStyles([&](bool ADark) {
        TLoginDlg dialog(&client, false);
        dialog.show();
        // The settings above hold hosts and user but no password, so the field is filled by hand.
        dialog.edtPassword->setText(QStringLiteral("secret"));
        SaveGallery(QStringLiteral("login-dialog"), ADark, dialog);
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
        // Handling one round of events can post new ones, so several rounds run before the picture
        // is taken.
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
                // The three functions turn an entry into its variant, into its text, and into a
                // yes or no that is true for Deutsch alone.
                return TSimpleListSelectDialog<QString>::Execute(
                    nullptr, QStringLiteral("Language"), QStringLiteral("The language of the user interface:"),
                    languages, {QStringLiteral("Español")}, [](const QString& AText) { return TVariant(AText); },
                    [](const QString& AText) { return AText; },
                    [](const QString& AText) { return AText == QLatin1String("Deutsch"); });
            },
            [&](QDialog& ADialog) {
                SaveGallery(QStringLiteral("list-select-dialog"), ADark, ADialog);
                // Ends the modal dialog as a cancel, so that Execute returns and the next style
                // gets its turn.
                ADialog.reject();
            });
    });
}

} // namespace
