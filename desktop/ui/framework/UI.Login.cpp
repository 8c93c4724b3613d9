// The desktop client's login window.
#include "desktop/ui/framework/UI.Login.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Files.h"
#include "Client/script/Client.h"
#include "Client/session/Session.LoginTokens.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.LoginTokens.h"
#include "Common/Common.Security.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QThread>

using UIResources::TUIText;

namespace {

constexpr int HeaderHeight = 245;
constexpr int CaptionHeight = 34;
constexpr int UserDetailsHeight = 140;
constexpr int ServerDetailsHeight = 70;
constexpr int StatusHeight = 35;
const QColor Blue(0x1F, 0x4E, 0x9A);

QString FormatText(TUIText AText, const QString& AValue) {
    return QString(UIResources::Text(AText)).replace(QStringLiteral("%s"), AValue);
}

// The eye of the password button: open (index 1, the text is shown) or struck through (index 0).
QIcon EyeIcon(bool AOpen) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    QPainterPath eye;
    eye.moveTo(1, 8);
    eye.quadTo(8, 1, 15, 8);
    eye.quadTo(8, 15, 1, 8);
    painter.drawPath(eye);
    painter.setBrush(QColor(0x40, 0x40, 0x40));
    painter.drawEllipse(QPointF(8, 8), 2, 2);
    if (!AOpen) painter.drawLine(QPointF(2, 14), QPointF(14, 2));
    return QIcon(pixmap);
}

// The settings file of the "Login" store is the user's alone.
void RestrictSettingsFile(TSettings* AStore) {
    QSettings& file = AStore->IniFile();
    file.sync();
    QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

QString RememberedLoginToken(TYRClient& AClient, const QString& ACredential) {
    if (IsIssuedLoginToken(ACredential)) return ACredential;
    try {
        return IssueLoginToken(AClient.Session()->Server(), TLoginDlg::TokenValidity, QStringLiteral("remember"));
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        Log()->LogError(QStringLiteral("The login is not remembered: ") +
                        (own ? own->Message() : QString::fromUtf8(e.what())));
        return {};
    }
}

void ForgetOlderRememberedLogin(TSettings* ALogin) {
    // The key of the older tokens; with one of them it gave back the password.
    QFile::remove(Environment().fConfigDir + QStringLiteral("login.key"));
    const QString token = V2Str(ALogin->ValueDefault(QStringLiteral("server.logintoken"), QString()));
    if (token.isEmpty() || IsIssuedLoginToken(token)) return;
    ALogin->SetValue(QStringLiteral("server.logintoken"), QString());
    RestrictSettingsFile(ALogin);
}

TLoginDlg::TLoginDlg(TYRClient* AClient, bool AAsAppWindow) : TYRForm(nullptr), fClient(AClient), fAsAppWindow(AAsAppWindow) {
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (fAsAppWindow) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Blue);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    jgHeader = new TVisualPanel(this);
    jgHeader->SetParentColor(true);
    lblVersionText = new QLabel(QStringLiteral("Version:") + u' ' + TYRClient::GetVersion(), jgHeader);
    lblVersionText->setGeometry(16, HeaderHeight - 26, 300, 20);
    auto* product = new QLabel(QStringLiteral("Quorvane\u2122 Calvenor"), jgHeader);
    QFont big = product->font();
    big.setPixelSize(30);
    big.setBold(true);
    product->setFont(big);
    product->setAlignment(Qt::AlignCenter);
    product->setGeometry(0, 90, 640, 60);

    lblLoginObject = new QLabel(this);
    lblLoginObject->setAlignment(Qt::AlignCenter);
    QFont caption = lblLoginObject->font();
    caption.setPixelSize(17);
    lblLoginObject->setFont(caption);

    pnlUserDetails = new TVisualPanel(this);
    pnlUserDetails->SetParentColor(true);
    edtUserName = new QLineEdit(pnlUserDetails);
    edtUserName->setPlaceholderText(QStringLiteral("User name"));
    edtUserName->setGeometry(170, 8, 300, 26);
    edtPassword = new QLineEdit(pnlUserDetails);
    edtPassword->setPlaceholderText(QStringLiteral("Password"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setGeometry(170, 42, 300, 26);
    actShowPassword = edtPassword->addAction(EyeIcon(false), QLineEdit::TrailingPosition);
    actShowPassword->setToolTip(QStringLiteral("Show Password"));
    cbRememberMe = new QCheckBox(pnlUserDetails);
    cbRememberMe->setGeometry(170, 78, 20, 20);
    lblSavePwd = new QLabel(QStringLiteral("&Remember Me"), pnlUserDetails);
    lblSavePwd->setGeometry(192, 78, 150, 20);
    // No buddy: its mnemonic would make Alt+R ambiguous beside the shortcut that toggles the box.
    btnOK = new QPushButton(QStringLiteral("Log in"), pnlUserDetails);
    btnOK->setDefault(true);
    btnOK->setGeometry(170, 106, 146, 28);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlUserDetails);
    btnCancel->setAutoDefault(false);
    btnCancel->setGeometry(324, 106, 146, 28);
    btnServerDetails = new QPushButton(QStringLiteral(">>"), pnlUserDetails);
    btnServerDetails->setAutoDefault(false);
    btnServerDetails->setGeometry(478, 106, 32, 28);

    pnlServerDetails = new TVisualPanel(this);
    pnlServerDetails->SetParentColor(true);
    pnlServerDetails->setVisible(false);
    auto* serverLabel = new QLabel(QStringLiteral("Server:"), pnlServerDetails);
    serverLabel->setGeometry(100, 10, 60, 24);
    edtZevDocServer = new QComboBox(pnlServerDetails);
    edtZevDocServer->setEditable(true);
    edtZevDocServer->setInsertPolicy(QComboBox::NoInsert);
    edtZevDocServer->addItem(QStringLiteral("localhost"));
    edtZevDocServer->setGeometry(170, 8, 300, 26);
    serverLabel->setBuddy(edtZevDocServer);
    auto* portLabel = new QLabel(QStringLiteral("Port:"), pnlServerDetails);
    portLabel->setGeometry(100, 42, 60, 24);
    edtZevDocServerPort = new QLineEdit(pnlServerDetails);
    edtZevDocServerPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edtZevDocServerPort));
    edtZevDocServerPort->setGeometry(170, 40, 100, 26);
    portLabel->setBuddy(edtZevDocServerPort);

    pnlStatus = new TVisualPanel(this);
    pnlStatus->SetParentColor(true);
    lblStatus = new QLabel(pnlStatus);
    lblStatus->setAlignment(Qt::AlignCenter);

    connect(btnOK, &QPushButton::clicked, this, &TLoginDlg::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnServerDetails, &QPushButton::clicked, this, &TLoginDlg::ToggleServerDetails);
    connect(actShowPassword, &QAction::triggered, this, &TLoginDlg::ToggleShowPassword);
    connect(edtPassword, &QLineEdit::textChanged, this, &TLoginDlg::UpdateShowPassword);
    connect(edtZevDocServer, &QComboBox::editTextChanged, this, &TLoginDlg::edtZevDocServerChange);
    connect(cbRememberMe, &QCheckBox::toggled, this, [this](bool AOn) { fRememberMe = AOn; });
    auto* rememberKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_R), this);
    connect(rememberKey, &QShortcut::activated, cbRememberMe, &QCheckBox::toggle);
    edtZevDocServer->installEventFilter(this);
    edtZevDocServer->lineEdit()->installEventFilter(this);

    // The boxes from the settings.
    TSettings* store = LoginSettings();
    const QStringList history = V2Str(store->ValueDefault(QStringLiteral("server.hosts"), QStringLiteral("localhost")))
                                    .split(u';', Qt::SkipEmptyParts);
    edtZevDocServer->clear();
    edtZevDocServer->addItems(history);
    SetServer(V2Str(store->ValueDefault(QStringLiteral("server.host"), QStringLiteral("localhost"))));
    SetPort(V2Int(store->ValueDefault(QStringLiteral("server.port"), DefaultPort), DefaultPort));
    SetRememberMe(V2Bool(store->ValueDefault(QStringLiteral("server.rememberme"), false), false));
    SetUserName(V2Str(store->ValueDefault(QStringLiteral("server.user"), QString::fromLatin1(RootUserName))));
    ForgetOlderRememberedLogin(store);
    // The remembered login's token stands in the password box; it logs in in the password's place.
    const QString token = V2Str(store->GetValue(QStringLiteral("server.logintoken")));
    QString user;
    if (fRememberMe && IsIssuedLoginToken(token, &user)) {
        SetUserName(user);
        SetPassword(token);
    }
    UpdateShowPassword();
    if (fServer.isEmpty()) {
        pnlServerDetails->setVisible(true);
        btnServerDetails->setText(QStringLiteral("<<"));
    }
    Relayout();
    LoadWindowPosition();
    fLoading = false;
}

TSettings* TLoginDlg::LoginSettings() {
    return Settings()->GetSettings(QStringLiteral("Login"));
}

void TLoginDlg::SetServer(const QString& AValue) {
    fServer = AValue;
    edtZevDocServer->setEditText(AValue);
}

void TLoginDlg::SetPort(int AValue) {
    fPort = AValue;
    edtZevDocServerPort->setText(QString::number(AValue));
}

void TLoginDlg::SetUserName(const QString& AValue) {
    fUserName = AValue;
    edtUserName->setText(AValue);
}

void TLoginDlg::SetPassword(const QString& AValue) {
    fPassword = AValue;
    edtPassword->setText(AValue);
    actShowPassword->setVisible(AValue.isEmpty());
}

void TLoginDlg::SetRememberMe(bool AValue) {
    fRememberMe = AValue;
    cbRememberMe->setChecked(AValue);
}

void TLoginDlg::SetReauthenticateMode(bool AValue) {
    fReauthenticateMode = AValue;
    edtUserName->setReadOnly(AValue);
    if (AValue) pnlServerDetails->setVisible(false);
    btnServerDetails->setVisible(!AValue);
    cbRememberMe->setVisible(!AValue);
    lblSavePwd->setVisible(!AValue);
    Relayout();
    LoadWindowPosition();
}

QStringList TLoginDlg::History() const {
    QStringList items;
    for (int i = 0; i < edtZevDocServer->count(); ++i)
        items << edtZevDocServer->itemText(i);
    return items;
}

// The panels one below the other, the status line at the bottom.
void TLoginDlg::Relayout() {
    int top = 0;
    jgHeader->setGeometry(0, top, 640, HeaderHeight);
    top += HeaderHeight;
    lblLoginObject->setGeometry(0, top, 640, CaptionHeight);
    top += CaptionHeight;
    pnlUserDetails->setGeometry(0, top, 640, UserDetailsHeight);
    top += UserDetailsHeight;
    if (pnlServerDetails->isVisibleTo(this)) {
        pnlServerDetails->setGeometry(0, top, 640, ServerDetailsHeight);
        top += ServerDetailsHeight;
    }
    pnlStatus->setGeometry(0, top, 640, StatusHeight);
    lblStatus->setGeometry(0, 0, 640, StatusHeight);
    setFixedSize(640, top + StatusHeight);
}

void TLoginDlg::LoadWindowPosition() {
    CentreOnSettingsMonitor();
}

void TLoginDlg::UpdateCaption() {
    const QString caption = FormatText(TUIText::LogInToS, fServer);
    setWindowTitle(caption);
    lblLoginObject->setText(caption);
}

void TLoginDlg::UpdateShowPassword() {
    if (edtPassword->text().isEmpty()) actShowPassword->setVisible(true);
}

void TLoginDlg::ToggleShowPassword() {
    fPasswordShown = edtPassword->echoMode() == QLineEdit::Password;
    edtPassword->setEchoMode(fPasswordShown ? QLineEdit::Normal : QLineEdit::Password);
    actShowPassword->setIcon(EyeIcon(fPasswordShown));
}

void TLoginDlg::ToggleServerDetails() {
    const bool show = !pnlServerDetails->isVisibleTo(this);
    pnlServerDetails->setVisible(show);
    btnServerDetails->setText(show ? QStringLiteral("<<") : QStringLiteral(">>"));
    Relayout();
    LoadWindowPosition();
    update();
}

void TLoginDlg::edtZevDocServerChange(const QString& AText) {
    if (fLoading) return;
    fServer = AText;
    if (!AText.isEmpty()) {
        TSettings* ports = LoginSettings()->GetSettings(QStringLiteral("server.ports"));
        SetPort(V2Int(ports->ValueDefault(AText.trimmed(), fPort), fPort));
    }
    UpdateCaption();
    UpdateShowPassword();
}

void TLoginDlg::MoveServerToTop() {
    const QString server = edtZevDocServer->currentText();
    const QString trimmed = server.trimmed();
    if (trimmed.isEmpty()) return;
    const bool loading = std::exchange(fLoading, true);
    for (const QString& spelling : {server, trimmed}) {
        const int index = edtZevDocServer->findText(spelling, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) edtZevDocServer->removeItem(index);
    }
    edtZevDocServer->insertItem(0, trimmed);
    edtZevDocServer->setCurrentIndex(0);
    edtZevDocServer->setEditText(trimmed);
    fServer = trimmed;
    fLoading = loading;
}

void TLoginDlg::StoreLogin() {
    TSettings* store = LoginSettings();
    store->SetValue(QStringLiteral("server.host"), fServer);
    store->SetValue(QStringLiteral("server.port"), int32_t(fPort));
    store->SetValue(QStringLiteral("server.user"), fUserName);
    store->SetValue(QStringLiteral("server.logintoken"),
                    fRememberMe ? RememberedLoginToken(*fClient, fPassword) : QString());
    store->SetValue(QStringLiteral("server.rememberme"), fRememberMe);
    QString hosts;
    for (const QString& host : History())
        hosts += host + u';';
    store->SetValue(QStringLiteral("server.hosts"), hosts);
    store->GetSettings(QStringLiteral("server.ports"))->SetValue(fServer, int32_t(fPort));
    RestrictSettingsFile(store);
}

bool TLoginDlg::CheckUser() {
    fServer = edtZevDocServer->currentText();
    bool numeric = false;
    fPort = edtZevDocServerPort->text().toInt(&numeric);
    if (!numeric) fPort = DefaultPort;
    fUserName = edtUserName->text();
    fRememberMe = cbRememberMe->isChecked();
    fPassword = edtPassword->text();
    ++fLogCount;

    // The host without the blanks around it, as it is stored.
    const QString system = fServer.trimmed() + u':' + QString::number(fPort);
    if (fClient->Login(system, fUserName, fPassword, ApplicationType, true)) {
        MoveServerToTop();
        if (fRememberMe) {
            auto* user = dynamic_cast<TDataRecord*>(fClient->GetLoggedUser());
            if (user && !user->CheckRightSilent(QString::fromLatin1(RightSavePasswordLocally), true)) {
                SetRememberMe(false);
                ShowMessage(UIResources::Text(TUIText::SavePasswordLocallyPermissionIsRequired),
                            {UIResources::Text(TUIText::OK)}, IDI_WARNING, 0, QString());
            }
        }
        StoreLogin();
        if (fClient->GetIsDeveloperMode()) DownloadApps();
        return true;
    }

    ShowMessage(UIResources::Text(TUIText::YouEnteredTheWrongPasswordOr), {UIResources::Text(TUIText::OK)},
                IDI_ERROR, 0, QString());
    if (edtPassword->isVisible()) {
        edtPassword->setFocus();
        edtPassword->selectAll();
    }
    if (fLogCount >= fMaxLoginAttempCount)
        for (int round = 0; round < 300; ++round) {
            QThread::msleep(10);
            QApplication::processEvents();
        }
    return false;
}

void TLoginDlg::btnOKClick() {
    if (fReauthenticateMode) {
        fPassword = edtPassword->text();
        accept();
        return;
    }
    try {
        if (CheckUser()) accept();
    } catch (const EBaseError& e) {
        ShowMessage(e.Message(), {UIResources::Text(TUIText::OK)}, IDI_WARNING, 0, QString());
    } catch (const Exception& e) {
        ShowMessage(e.Message(), {UIResources::Text(TUIText::OK)}, IDI_ERROR, 0, QString());
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()), {UIResources::Text(TUIText::OK)}, IDI_ERROR, 0, QString());
    }
}

namespace {

void RetrieveTree(TDocumentFiles* AFiles) {
    for (int32_t i = 0; AFiles && i < AFiles->Count(); ++i) {
        TDocumentFile* file = AFiles->Get(i);
        try {
            if (file->GetIsFolder())
                RetrieveTree(file->Files());
            else
                file->Retrieve();
        } catch (const std::exception& e) {
            // One file does not stop the download.
            Log()->LogError(QString::fromUtf8(e.what()));
        }
    }
}

} // namespace

void RetrieveAppFiles(TApplications& AApps, const std::function<void(TApplication*)>& AOnApp) {
    for (int32_t i = 0; i < AApps.Count(); ++i) {
        TApplication* app = AApps.Get(i);
        if (AOnApp) AOnApp(app);
        TDocumentFiles* files = app->Files();
        files->Open();
        RetrieveTree(files);
    }
}

void TLoginDlg::DownloadApps() {
    setEnabled(false);
    try {
        // The app set, so that each app's files land in that app's own cache folder.
        const TRef<TApplications> apps(new TApplications(fClient->Session()));
        apps->Open();
        RetrieveAppFiles(*apps, [this](TApplication* AApp) {
            QApplication::processEvents();
            lblStatus->setText(QStringLiteral("Downloading ") + AApp->GetLabel() + QStringLiteral("..."));
            lblStatus->repaint();
        });
        QApplication::processEvents();
    } catch (const std::exception& e) {
        // The download ends; the desktop starts with the files it has.
        Log()->LogError(QString::fromUtf8(e.what()));
    }
    setEnabled(true);
}

void TLoginDlg::showEvent(QShowEvent* AEvent) {
    UpdateCaption();
    TYRForm::showEvent(AEvent);
    if (!edtUserName->text().isEmpty()) edtPassword->setFocus();
    if (!fReauthenticateMode) {
        raise();
        activateWindow();
    }
}

void TLoginDlg::closeEvent(QCloseEvent* AEvent) {
    MoveServerToTop();
    TYRForm::closeEvent(AEvent);
}

bool TLoginDlg::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            const int index = edtZevDocServer->currentIndex();
            if (index >= 0 && edtZevDocServer->itemText(index) == edtZevDocServer->currentText())
                edtZevDocServer->removeItem(index);
            return true;
        }
    }
    return TYRForm::eventFilter(AWatched, AEvent);
}

// The header's picture: a band of lighter blue over the header, the caption and the user's boxes.
void TLoginDlg::paintEvent(QPaintEvent* AEvent) {
    QPainter painter(this);
    const int bottom = jgHeader->height() + lblLoginObject->height() + pnlUserDetails->height();
    QLinearGradient gradient(0, 0, 0, bottom);
    gradient.setColorAt(0, Blue.lighter(135));
    gradient.setColorAt(1, Blue);
    painter.fillRect(QRect(0, 0, width(), bottom), gradient);
    TYRForm::paintEvent(AEvent);
}
