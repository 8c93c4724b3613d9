// The borderless window shown while the desktop logs in with a remembered login.
#include "desktop/shell/UI.Splash.h"

#include "desktop/ui/framework/UI.Login.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/model/Client.Applications.h"
#include "Client/script/Client.h"

#include "Common/Common.Log.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QLabel>
#include <QMutex>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QString SFirstLaunch =
    QStringLiteral("This is the app\u2019s first launch. Initialization may take a few moments.");

QLabel* WhiteLabel(QWidget* AParent, const QRect& AGeometry, Qt::Alignment AAlignment) {
    auto* label = new QLabel(AParent);
    label->setGeometry(AGeometry);
    label->setAlignment(AAlignment);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

TSplash::TSplash(bool AAsAppWindow) : fAsAppWindow(AAsAppWindow) {
    setWindowFlags(Qt::FramelessWindowHint | (AAsAppWindow ? Qt::WindowStaysOnTopHint : Qt::WindowFlags()) |
                   Qt::Window);
    setFixedSize(ClientWidth, ClientHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(50, 118, 170));
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    QFont font = this->font();
    font.setPointSize(10);
    setFont(font);

    imgLogo = new QLabel(this);
    imgLogo->setGeometry(rect());
    imgLogo->setScaledContents(true);
    lblLoginObject = WhiteLabel(this, QRect(3, 245, 632, 20), Qt::AlignCenter);
    lblLoginObject->setText(QStringLiteral("Logging in to ...."));
    lblStatusTop = WhiteLabel(this, QRect(3, 336, 632, 20), Qt::AlignCenter);
    lblStatus =
        WhiteLabel(this, QRect(0, ClientHeight - 35, ClientWidth, 35), Qt::AlignHCenter | Qt::AlignBottom);
    lblDeveloperMode = new QLabel(QStringLiteral("[Developer Mode]"), this);
    QFont bold = lblDeveloperMode->font();
    bold.setBold(true);
    lblDeveloperMode->setFont(bold);
    lblDeveloperMode->move(4, 4);
    lblDeveloperMode->hide();
    CentreOnSettingsMonitor();
}

void TSplash::showEvent(QShowEvent* AEvent) {
    const QString text = QString(UIResources::Text(UIResources::TUIText::LoggingInAsS))
                             .replace(QStringLiteral("%s"), fUserName + u'@' + fServer);
    setWindowTitle(text);
    lblLoginObject->setText(text);
    TYRForm::showEvent(AEvent);
}

void TSplash::DownloadApps(TYRClient* AClient) {
    lblDeveloperMode->setVisible(AClient->GetIsDeveloperMode());
    setEnabled(false);
    try {
        const TRef<TApplications> apps(new TApplications(AClient->Session()));
        apps->Open();
        TSettings* login = Settings()->GetSettings(QStringLiteral("Login"));
        if (V2Bool(login->ValueDefault(QStringLiteral("first-start"), true), true)) {
            lblStatusTop->setText(SFirstLaunch);
            login->SetValue(QStringLiteral("first-start"), false);
        }
        QMutex lock;
        QString published;
        std::atomic<bool> finished{false};
        std::thread download([&] {
            try {
                RetrieveAppFiles(*apps, [&](TApplication* AApp) {
                    const QMutexLocker locker(&lock);
                    published = QStringLiteral("Downloading \r\n") + AApp->GetLabel() + QStringLiteral("...");
                });
            } catch (const std::exception& e) {
                // The download ends; the desktop starts with the files it has.
                Log()->LogError(QString::fromUtf8(e.what()));
            }
            finished = true;
        });
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QString text;
            {
                const QMutexLocker locker(&lock);
                text = published;
            }
            if (text != lblStatus->text()) {
                lblStatus->setText(text);
                QApplication::processEvents();
            }
            TMainThread::CheckSynchronize(0);
        }
        download.join();
    } catch (const std::exception& e) {
        Log()->LogError(QString::fromUtf8(e.what()));
    }
    lblStatus->clear();
    QApplication::processEvents();
    setEnabled(true);
}
