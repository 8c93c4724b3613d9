// Failed logins of the login window against the client tests' fake server refusing every login,
// so that the server's own login throttle stays out of it: the message, the selected password, the
// wait after the fifth failure, and the box an error of the attempt gives.
#include "desktop/ui/tests/UITestSupport.h"

#include "Client/tests/ClientFakeServer.h"

#include "desktop/ui/framework/UI.Login.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Exception.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

namespace {

using namespace UITests;
using namespace ClientTests;

// Answers every login on every connection with a refusal.
void RefuseEveryLogin(TFakeLink& ALink, int) {
    // One link may carry many requests, so the loop keeps answering on it until Read returns
    // false, which ends the script for that connection. Repeated attempts are refused alike
    // whether they share a connection or each open a new one.
    ALink.Open();
    for (;;) {
        TSocketRequest request(nullptr);
        if (!ALink.Read(request)) return;
        // The request's contents are not looked at: whatever arrives gets the same refusal.
        ALink.Answer({{"loginSuccess", TVariant(false)}});
    }
}

// The temporary from MakeRef lives to the end of the return expression, so the session still
// exists while the TRef<ISession> is made from its raw pointer. The error callback is left empty.
std::unique_ptr<TYRClient> NewClient() {
    return std::make_unique<TYRClient>([] { return TRef<ISession>(MakeRef<TClientSession>().get()); },
                                       TErrorCallback());
}

// What a box showed, copied out while it was still open, because the tests check it only after the
// button has closed it.
struct TBox {
    QString Text;
    QImage Icon;
};

// Presses "Log in", answering the message box it shows; the time until the press returned.
qint64 PressLogIn(TLoginDlg& ADialog, std::vector<TBox>& AShown) {
    // The click on btnOK returns only after the attempt and its box are done, so nothing after it
    // could answer the box. The timer fires inside the box's own event loop instead, every 5 ms,
    // and dies with this function.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
        // A box that is not on the screen yet is left for a later tick, so the click cannot go to
        // a hidden window.
        if (!box || !box->isVisible()) return;
        // The text and icon are taken before the click, since the click closes the box.
        AShown.push_back({box->MessageLabel()->text(), box->Image()->pixmap().toImage()});
        QTest::mouseClick(box->Buttons().value(0), Qt::LeftButton);
    });
    poll.start();
    // The measured time includes answering the box, a few ticks at most, so callers compare it
    // with wide bounds.
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(ADialog.btnOK, Qt::LeftButton);
    return timer.elapsed();
}

// The icon is drawn at the size of the picture it is compared with, because images of different
// sizes never compare equal.
QImage StandardIcon(QStyle::StandardPixmap AIcon, const QSize& ASize) {
    return QApplication::style()->standardIcon(AIcon).pixmap(ASize).toImage();
}

// The underlined R of "Remember Me" toggles the box from any field.
TEST(LoginKeys, AltRTogglesRememberMe) {
    // The dialog holds a raw pointer to the client, so the client is declared first and is
    // destroyed last.
    const std::unique_ptr<TYRClient> client = NewClient();
    TLoginDlg dialog(client.get(), false);
    dialog.show();
    dialog.activateWindow();
    // Keyboard focus needs an active window; without one the test stops here rather than failing
    // on the keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.edtUserName->setFocus();
    const bool before = dialog.cbRememberMe->isChecked();
    // The first press goes to the dialog, the second to whichever widget then has the focus. Two
    // toggles return to the starting state, so the test does not depend on how the box starts.
    QTest::keyClick(&dialog, Qt::Key_R, Qt::AltModifier);
    EXPECT_NE(dialog.cbRememberMe->isChecked(), before);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(dialog.cbRememberMe->isChecked(), before);
}

TEST(LoginFailures, EachShowsTheMessageWithThePasswordSelectedAndFromTheFifthOnWaits) {
    // The server is declared before the client and the dialog and so outlives both.
    TFakeServer peer(RefuseEveryLogin);
    const std::unique_ptr<TYRClient> client = NewClient();
    TLoginDlg dialog(client.get(), false);
    dialog.show();
    dialog.edtZevDocServer->setEditText(QStringLiteral("127.0.0.1"));
    dialog.edtZevDocServerPort->setText(QString::number(peer.Port));
    dialog.edtUserName->setText(QStringLiteral("clerk"));
    for (int attempt = 1; attempt <= 6; ++attempt) {
        SCOPED_TRACE(attempt);
        // Setting the text clears any selection, so the selection checked below comes from this
        // round's failure and not from the one before.
        dialog.edtPassword->setText(QStringLiteral("wrong"));
        std::vector<TBox> shown;
        const qint64 took = PressLogIn(dialog, shown);
        // Stops before shown[0] is read when no box came; two boxes for one attempt fail as well.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].Text, QStringLiteral("You entered the wrong password or user name!\r\nPlease, try again."));
        EXPECT_EQ(shown[0].Icon, StandardIcon(QStyle::SP_MessageBoxCritical, shown[0].Icon.size()));
        EXPECT_TRUE(dialog.isVisible());
        // result() is 0 for a dialog never finished and also for a rejected one, so this holds
        // only together with the visibility check above.
        EXPECT_EQ(dialog.result(), 0) << "the dialog stays open";
        EXPECT_EQ(dialog.edtPassword->selectedText(), QStringLiteral("wrong"));
        EXPECT_EQ(dialog.LogCount(), attempt);
        // Attempts 1 to 4 must return within 2 seconds, attempts 5 and 6 no sooner than 2.9. The
        // time runs until the click returns, so the wait is spent inside the press itself.
        if (attempt <= 4)
            EXPECT_LT(took, 2000);
        else
            EXPECT_GE(took, 2900);
    }
    EXPECT_FALSE(client->GetIsLoggedUser());
}

TEST(LoginFailures, AnErrorOfTheAttemptGivesTheBoxOfItsKindAndAnEmptyPortIs8090) {
    // Where the attempt goes: nothing listens on a port just freed.
    const uint16_t closed = TestPorts::FreeLoopbackPort();
    // The same login is first made without the dialog, to learn the error's text and kind on this
    // machine; the dialog must then show exactly that. No wording of a connection error is fixed
    // in the test.
    bool baseError = false;
    QString message;
    try {
        NewClient()->Login(QStringLiteral("127.0.0.1:%1").arg(closed), QStringLiteral("clerk"), QStringLiteral("x"),
                           TLoginDlg::ApplicationType, true);
    } catch (const EBaseError& e) {
        // Set only in the handler for EBaseError, which stands before the one for Exception; it
        // chooses the icon expected below.
        baseError = true;
        message = e.Message();
    } catch (const Exception& e) {
        message = e.Message();
    }
    // An empty message would mean that nothing was raised, and the comparison with the box would
    // prove nothing.
    ASSERT_FALSE(message.isEmpty()) << "the attempt raises";

    const std::unique_ptr<TYRClient> client = NewClient();
    TLoginDlg dialog(client.get(), false);
    dialog.show();
    dialog.edtZevDocServer->setEditText(QStringLiteral("127.0.0.1"));
    dialog.edtZevDocServerPort->setText(QString::number(closed));
    dialog.edtPassword->setText(QStringLiteral("x"));
    std::vector<TBox> shown;
    PressLogIn(dialog, shown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, message);
    // An EBaseError gives the warning icon, another Exception the critical one.
    EXPECT_EQ(shown[0].Icon, StandardIcon(baseError ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical,
                                          shown[0].Icon.size()));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.LogCount(), 1) << "the attempt counts";

    // An empty port box logs in to 8090.
    dialog.edtZevDocServerPort->clear();
    // Emptied so that the count below is of the second press alone. Only the port and the number
    // of boxes are checked, since what answers at 8090 depends on the machine.
    shown.clear();
    PressLogIn(dialog, shown);
    EXPECT_EQ(dialog.Port(), 8090);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(dialog.isVisible());
}

} // namespace
