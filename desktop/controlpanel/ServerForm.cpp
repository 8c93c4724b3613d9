// The server control panel: the user's server configurations whose service is installed, the main
// keys of a stopped one, the service's start and stop, the state messages as balloons.
#include "desktop/controlpanel/ServerForm.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.IniFile.h"
#include "Common/Common.SysUtils.h"
#include "server/object/Server.ConfigPassword.h"
#include "desktop/ui/framework/UI.MessageDlg.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString SServer = QStringLiteral("Server");
const QString STitle = QStringLiteral("Quorvane Server");
constexpr int CheckIntervalMs = 1000;
constexpr int DatabasePasswordLength = 50;

// A whole number as the ports are written; none for anything else.
std::optional<int32_t> WholeNumber(const QString& AText) {
    bool ok = false;
    const int32_t value = AText.trimmed().toInt(&ok);
    return ok ? std::optional<int32_t>(value) : std::nullopt;
}

// The file exists before anything secret goes into it: a new one readable by its owner only, an
// existing one as it is (the ini file's rewrites keep its mode).
bool EnsureOwnerOnlyFile(const QString& APath) {
    const int fd =
        ::open(QFile::encodeName(APath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return ::close(fd) == 0;
    return errno == EEXIST;
}

QLabel* HintLabel(const QString& AText) {
    auto* label = new QLabel(AText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setItalic(true);
    label->setFont(font);
    return label;
}

QLineEdit* DigitsOnly(QLineEdit* AEdit) {
    AEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), AEdit));
    return AEdit;
}

} // namespace

QString GetServiceName(const QString& AConfigName) {
    if (AConfigName.isEmpty() || AConfigName.compare(QLatin1String("server"), Qt::CaseInsensitive) == 0)
        return yrServerNameDefault;
    return ServerServiceName(AConfigName);
}

bool StartServiceByName(IServiceManager& AServices, const QString& AMachine, const QString& AServiceName) {
    return AServices.StartService(AMachine, AServiceName);
}

bool StopServiceByName(IServiceManager& AServices, const QString& AMachine, const QString& AServiceName) {
    return AServices.StopService(AMachine, AServiceName);
}

bool ShowsAtStart(const QStringList& AArguments, bool ATrayAvailable) {
    if (!ATrayAvailable) return true;
    for (const QString& argument : AArguments)
        if ((argument.startsWith(u'-') || argument.startsWith(u'/')) &&
            QStringView(argument).mid(1) == u"show")
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

TQuorvaneConfigForm::TQuorvaneConfigForm(IServiceManager& AServices, bool ATray, QWidget* AParent)
    : TYRForm(AParent), fServices(AServices) {
    BuildForm();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
    setWindowIcon(icon);
    if (ATray) {
        TrayIcon = new QSystemTrayIcon(icon, this);
        TrayIcon->setToolTip(STitle);
        TrayIcon->setContextMenu(PopupMenu);
        connect(TrayIcon, &QSystemTrayIcon::activated, this, &TQuorvaneConfigForm::TrayIconActivated);
        TrayIcon->show();
    }

    edDatabasePassword->setEchoMode(QLineEdit::Password);
    edDatabasePasswordCripted->hide();
    lblDatabasePasswordCripted->hide();
    setWindowTitle(QStringLiteral("Stopped"));
    FillConfigs();

    Timer = new QTimer(this);
    Timer->setInterval(CheckIntervalMs);
    connect(Timer, &QTimer::timeout, this, &TQuorvaneConfigForm::CheckForInterprocessMessage);
    Timer->start();
    // The idle update: whenever the event loop has nothing left to do.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TQuorvaneConfigForm::UpdateUI);
}

TQuorvaneConfigForm::~TQuorvaneConfigForm() {
    disconnect(QAbstractEventDispatcher::instance(), nullptr, this, nullptr);
}

void TQuorvaneConfigForm::BuildForm() {
    cmbConfigs = new QComboBox;
    cmbConfigs->setEditable(false);
    connect(cmbConfigs, &QComboBox::currentIndexChanged, this, &TQuorvaneConfigForm::cmbConfigsChange);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Configuration:")));
    top->addWidget(cmbConfigs, 1);

    // Network
    tsNetwork = new QWidget;
    edSystemName = new QLineEdit;
    edPort = new QLineEdit;
    cmbType = new QComboBox;
    cmbType->addItems({QStringLiteral("Production"), QStringLiteral("Test"), QStringLiteral("Development")});
    edCert = new QLineEdit;
    edCertRoot = new QLineEdit;
    edCertKey = new QLineEdit;
    edCertPassword = new QLineEdit;
    edCertPassword->setEchoMode(QLineEdit::Password);
    edHTTPPort = DigitsOnly(new QLineEdit);
    edHTTPSPort = DigitsOnly(new QLineEdit);
    auto* network = new QFormLayout;
    network->addRow(QStringLiteral("System Name:"), edSystemName);
    network->addRow(QStringLiteral("Port :"), edPort);
    network->addRow(QStringLiteral("Type:"), cmbType);
    auto* ssl = new QGroupBox(QStringLiteral("SSL"));
    auto* sslForm = new QFormLayout(ssl);
    sslForm->addRow(QStringLiteral("Certificate:"), edCert);
    sslForm->addRow(QStringLiteral("Root Certificate:"), edCertRoot);
    sslForm->addRow(QStringLiteral("Private Key:"), edCertKey);
    sslForm->addRow(QStringLiteral("Password:"), edCertPassword);
    auto* web = new QGroupBox(QStringLiteral("Web Interface"));
    auto* webForm = new QFormLayout(web);
    webForm->addRow(QStringLiteral("HTTP Port :"), edHTTPPort);
    webForm->addRow(QStringLiteral("HTTPS Port :"), edHTTPSPort);
    auto* networkPage = new QVBoxLayout(tsNetwork);
    networkPage->addLayout(network);
    networkPage->addWidget(ssl);
    networkPage->addWidget(web);
    networkPage->addStretch();

    // Storage
    tsSystemStorage = new QWidget;
    cmbDatabaseType = new QComboBox;
    cmbDatabaseType->addItems({QStringLiteral("quorvane.firebird"), QStringLiteral("quorvane.oracle"),
                               QStringLiteral("quorvane.mysql")});
    edDatabaseHost = new QLineEdit;
    edDatabaseName = new QLineEdit;
    edDatabaseUser = new QLineEdit;
    edDatabasePassword = new QLineEdit;
    edDatabasePassword->setMaxLength(DatabasePasswordLength);
    edDatabasePasswordCripted = new QLineEdit;
    lblDatabasePasswordCripted = new QLabel(QStringLiteral("Encripted Password:"));
    edArchiveRootDir = new QLineEdit;
    connect(edDatabasePassword, &QLineEdit::textChanged, this,
            &TQuorvaneConfigForm::edDatabasePasswordChange);
    connect(edDatabasePassword, &QLineEdit::textEdited, this, [this] { fDatabasePasswordEdited = true; });
    auto* database = new QGroupBox(QStringLiteral("System Database Settings"));
    auto* databaseForm = new QFormLayout(database);
    databaseForm->addRow(QStringLiteral("Type:"), cmbDatabaseType);
    databaseForm->addRow(QStringLiteral("Host:"), edDatabaseHost);
    databaseForm->addRow(QStringLiteral("Name:"), edDatabaseName);
    databaseForm->addRow(QStringLiteral("User:"), edDatabaseUser);
    databaseForm->addRow(QStringLiteral("Password:"), edDatabasePassword);
    databaseForm->addRow(lblDatabasePasswordCripted, edDatabasePasswordCripted);
    auto* archive = new QGroupBox(QStringLiteral("Builtin Archive"));
    auto* archiveForm = new QFormLayout(archive);
    archiveForm->addRow(QStringLiteral("Archive Location:"), edArchiveRootDir);
    auto* storagePage = new QVBoxLayout(tsSystemStorage);
    storagePage->addWidget(database);
    storagePage->addWidget(archive);
    storagePage->addStretch();

    // Misc
    tsMisc = new QWidget;
    edLoadBalancingHelpers = new QLineEdit;
    edCommandReadAccess = new QLineEdit;
    edCommandWriteAccess = new QLineEdit;
    auto* balancing = new QGroupBox(QStringLiteral("Load Balancing"));
    auto* balancingForm = new QFormLayout(balancing);
    balancingForm->addRow(QStringLiteral("Helper Hosts:"), edLoadBalancingHelpers);
    balancingForm->addRow(
        QString(),
        HintLabel(QStringLiteral("(Semicolon separated list of server node IP addresses/Urls. Must not "
                                 "include this one! )")));
    auto* command = new QGroupBox(QStringLiteral("Command File System Access"));
    auto* commandForm = new QFormLayout(command);
    commandForm->addRow(QStringLiteral("Read Access Dirs:"), edCommandReadAccess);
    commandForm->addRow(QString(),
                        HintLabel(QStringLiteral(
                            "(Semicolon separated list of directories quorvane.command can read from)")));
    commandForm->addRow(QStringLiteral("Write Access Dirs:"), edCommandWriteAccess);
    commandForm->addRow(
        QString(),
        HintLabel(QStringLiteral("(Semicolon separated list of directories quorvane.command can write to)")));
    auto* miscPage = new QVBoxLayout(tsMisc);
    miscPage->addWidget(balancing);
    miscPage->addWidget(command);
    miscPage->addStretch();

    PageControl = new QTabWidget;
    PageControl->addTab(tsNetwork, QStringLiteral("Network"));
    PageControl->addTab(tsSystemStorage, QStringLiteral("Storage"));
    PageControl->addTab(tsMisc, QStringLiteral("Misc"));

    btnStart = new QPushButton(QStringLiteral("Start Server"));
    btnStop = new QPushButton(QStringLiteral("Stop Server"));
    btnSave = new QPushButton(QStringLiteral("Save"));
    for (QPushButton* button : {btnStart, btnStop, btnSave})
        button->setAutoDefault(false);
    connect(btnStart, &QPushButton::clicked, this, &TQuorvaneConfigForm::btnStartClick);
    connect(btnStop, &QPushButton::clicked, this, &TQuorvaneConfigForm::btnStopClick);
    connect(btnSave, &QPushButton::clicked, this, &TQuorvaneConfigForm::btnSaveClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStart);
    buttons->addWidget(btnStop);
    buttons->addStretch();
    buttons->addWidget(btnSave);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);

    PopupMenu = new QMenu(this);
    TrayMenuAbout = PopupMenu->addAction(QStringLiteral("About"));
    TrayMenuAbout->setVisible(false);
    TrayMenuConfigure = PopupMenu->addAction(QStringLiteral("Configure"));
    TrayMenuStart = PopupMenu->addAction(QStringLiteral("Start Quorvane Service"));
    TrayMenuStop = PopupMenu->addAction(QStringLiteral("Stop Quorvane Service"));
    PopupMenu->addSeparator();
    TrayMenuExit = PopupMenu->addAction(QStringLiteral("Exit"));
    connect(TrayMenuConfigure, &QAction::triggered, this, &TQuorvaneConfigForm::TrayMenuConfigureClick);
    connect(TrayMenuStart, &QAction::triggered, this, &TQuorvaneConfigForm::btnStartClick);
    connect(TrayMenuStop, &QAction::triggered, this, &TQuorvaneConfigForm::btnStopClick);
    connect(TrayMenuExit, &QAction::triggered, this, &TQuorvaneConfigForm::TrayMenuExitClick);
}

void TQuorvaneConfigForm::FillConfigs() {
    int selected = -1;
    {
        const QSignalBlocker quiet(cmbConfigs);
        const QFileInfoList files =
            QDir(Environment().fConfigDir).entryInfoList({QStringLiteral("*.qvc")}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            const QString name = file.completeBaseName();
            const TServiceState state = fServices.ServiceState(QString(), GetServiceName(name));
            if (state == TServiceState::Unknown) continue;
            cmbConfigs->addItem(name);
            if (state != TServiceState::Running) continue;
            selected = cmbConfigs->count() - 1;
            IsServiceRunning = true;
            setWindowTitle(QStringLiteral("Running"));
        }
        if (cmbConfigs->count() > 0) cmbConfigs->setCurrentIndex(selected < 0 ? 0 : selected);
    }
    cmbConfigsChange();
}

QString TQuorvaneConfigForm::ConfigFile() const {
    return Environment().fConfigDir + cmbConfigs->currentText() + QStringLiteral(".qvc");
}

void TQuorvaneConfigForm::cmbConfigsChange() {
    if (cmbConfigs->currentIndex() < 0) return;
    const TIniFile ini(ConfigFile());
    const auto text = [&](const char* AKey, const QString& ADefault = QString()) {
        return ini.ReadString(SServer, QLatin1String(AKey), ADefault);
    };
    const auto number = [&](const char* AKey, int32_t ADefault) {
        return QString::number(ini.ReadInteger(SServer, QLatin1String(AKey), ADefault));
    };
    edSystemName->setText(text("Name", QStringLiteral("Quorvane")));
    // A port that is no number shows as it stands, so that saving stops at it instead of
    // writing the default over it.
    const auto port = [&](const char* AKey, int32_t ADefault) {
        const QString stored = text(AKey);
        return stored.isEmpty() || WholeNumber(stored) ? number(AKey, ADefault) : stored;
    };
    edPort->setText(port("Port", 8090));
    const QString type = text("Type", QStringLiteral("P"));
    cmbType->setCurrentIndex(type == u"T" ? 1 : type == u"D" ? 2 : 0);
    edCert->setText(text("Cert"));
    edCertRoot->setText(text("RootCert"));
    edCertKey->setText(text("CertKey"));
    edCertPassword->setText(ReadConfigPasswordOrText(text("CertPassword")));
    edHTTPPort->setText(port("HttpPort", 0));
    edHTTPSPort->setText(port("HttpsPort", 0));
    cmbDatabaseType->setCurrentIndex(
        cmbDatabaseType->findText(text("DataStorageDriver", QStringLiteral("quorvane.firebird"))));
    edDatabaseHost->setText(text("DataStorageHost", QStringLiteral("localhost")));
    edDatabaseName->setText(text("DataStorageName", QStringLiteral("YRSYSTEM")));
    edDatabaseUser->setText(text("DataStorageUserName", QStringLiteral("SYSDBA")));
    // Without the key the server uses the installation's default password, which is never shown;
    // a value that does not decipher shows nothing either, and stays as it is unless replaced.
    QString password;
    if (ini.ValueExists(SServer, QStringLiteral("DataStoragePassword"))) try {
            password = DecryptPassword(text("DataStoragePassword"));
        } catch (const Exception&) {
            password.clear();
        }
    edDatabasePassword->setText(password);
    fDatabasePasswordEdited = false;
    // setText tells nothing when the text stays the same.
    edDatabasePasswordChange();
    edArchiveRootDir->setText(text("FileStorageHost", QStringLiteral("quorvane.archive")));
    edLoadBalancingHelpers->setText(text("LoadBalancing"));
    edCommandReadAccess->setText(text("CommandReadAccess"));
    edCommandWriteAccess->setText(text("CommandWriteAccess"));
}

void TQuorvaneConfigForm::edDatabasePasswordChange() {
    edDatabasePasswordCripted->setText(CryptPassword(edDatabasePassword->text()));
}

void TQuorvaneConfigForm::btnSaveClick() {
    if (cmbDatabaseType->currentIndex() < 0) {
        ShowMessage(QStringLiteral("Please select database type (driver)!"), {QStringLiteral("OK")}, 0, 0,
                    QString());
        cmbDatabaseType->setFocus();
        return;
    }
    // Every number before anything is written.
    int32_t ports[3] = {};
    QLineEdit* const portEdits[3] = {edPort, edHTTPPort, edHTTPSPort};
    for (int i = 0; i < 3; ++i) {
        const std::optional<int32_t> value = WholeNumber(portEdits[i]->text());
        if (!value) {
            ShowMessage(Format(QStringLiteral("'%s' is not a valid integer value"), portEdits[i]->text()),
                        {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
            portEdits[i]->setFocus();
            return;
        }
        ports[i] = *value;
    }
    const QString name = cmbConfigs->currentText();
    const QString path = ConfigFile();
    try {
        if (!EnsureOwnerOnlyFile(path))
            throw EIniFileException(Format(QStringLiteral("Unable to write to %s"), path));
        TIniFile ini(path);
        const auto put = [&](const char* AKey, const QString& AValue) {
            ini.WriteString(SServer, QLatin1String(AKey), AValue);
        };
        put("Name", edSystemName->text());
        const QString type = cmbType->currentText().left(1);
        put("Type", type.isEmpty() ? QStringLiteral("P") : type);
        ini.WriteInteger(SServer, QStringLiteral("Port"), ports[0]);
        ini.WriteInteger(SServer, QStringLiteral("HttpPort"), ports[1]);
        ini.WriteInteger(SServer, QStringLiteral("HttpsPort"), ports[2]);
        put("Cert", edCert->text());
        put("CertKey", edCertKey->text());
        const QString certPassword = edCertPassword->text();
        put("CertPassword", certPassword.isEmpty() ? QString() : CryptPassword(certPassword));
        put("RootCert", edCertRoot->text());
        put("DataStorageDriver", cmbDatabaseType->currentText());
        put("DataStorageName", edDatabaseName->text());
        put("DataStorageHost", edDatabaseHost->text());
        put("DataStorageUserName", edDatabaseUser->text());
        // An empty field the user left alone keeps the key as it is: missing, the server's default.
        if (fDatabasePasswordEdited || !edDatabasePassword->text().isEmpty())
            put("DataStoragePassword", edDatabasePasswordCripted->text());
        put("FileStorageHost", edArchiveRootDir->text());
        put("LoadBalancing", edLoadBalancingHelpers->text());
        put("CommandReadAccess", edCommandReadAccess->text());
        put("CommandWriteAccess", edCommandWriteAccess->text());
    } catch (const Exception& e) {
        ShowMessage(e.Message(), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
        return;
    }
    cmbConfigs->setCurrentIndex(cmbConfigs->findText(name));
    cmbConfigsChange();
}

void TQuorvaneConfigForm::btnStartClick() {
    RequestService(true);
}

void TQuorvaneConfigForm::btnStopClick() {
    RequestService(false);
}

void TQuorvaneConfigForm::RequestService(bool AStart) {
    if (cmbConfigs->currentIndex() >= 0) {
        if (AStart) IsStarting = true;
        const QString service = GetServiceName(cmbConfigs->currentText());
        const bool accepted = AStart ? StartServiceByName(fServices, QString(), service)
                                     : StopServiceByName(fServices, QString(), service);
        // A refused request changes nothing and waits for no message.
        if (accepted)
            IsServiceRunning = AStart;
        else
            IsStarting = false;
    }
    UpdateUI();
}

void TQuorvaneConfigForm::UpdateUI() {
    const bool busy = IsStarting;
    const bool running = IsServiceRunning;
    const bool named = !cmbConfigs->currentText().isEmpty();
    for (QWidget* page : {tsNetwork, tsSystemStorage, tsMisc})
        page->setEnabled(!busy && !running);
    const bool editable = !busy && !running && named;
    const bool stoppable = !busy && running && named;
    btnStart->setEnabled(editable);
    btnSave->setEnabled(editable);
    btnStop->setEnabled(stoppable);
    TrayMenuStart->setEnabled(editable);
    TrayMenuStop->setEnabled(stoppable);
    CheckForInterprocessMessage();
}

void TQuorvaneConfigForm::CheckForInterprocessMessage() {
    QString text;
    if (!fStateBlock.Poll(text) || text.isEmpty()) return;
    IsStarting = false;
    const TStateMessage message = TStateMessage::Parse(text);
    if (message.Severity == TStateMessage::None) return;
    if (message.State == TStateMessage::Running) IsServiceRunning = true;
    if (message.State == TStateMessage::NotRunning) IsServiceRunning = false;
    // The title says what the server said last, for a server started beside the panel too.
    if (message.State != TStateMessage::Unchanged)
        setWindowTitle(IsServiceRunning ? QStringLiteral("Running") : QStringLiteral("Stopped"));
    const QSystemTrayIcon::MessageIcon icon =
        message.Severity == TStateMessage::Error     ? QSystemTrayIcon::Critical
        : message.Severity == TStateMessage::Warning ? QSystemTrayIcon::Warning
                                                     : QSystemTrayIcon::Information;
    ShowBaloon(STitle, message.Text, icon);
}

void TQuorvaneConfigForm::ShowBaloon(const QString& ATitle, const QString& AText,
                                     QSystemTrayIcon::MessageIcon AIcon) {
    // Without a notification area the desktop's notification service shows it.
    if (TrayIcon)
        TrayIcon->showMessage(ATitle, AText, AIcon, BaloonTimeoutMs);
    else {
        if (!fNotifications) {
            fNotifications = std::make_unique<TCustomNotificationCenter>();
            fNotifications->PlatformInitialize(STitle);
        }
        TNotification note;
        note.Name = QStringLiteral("quorvane.serverapp");
        note.Title = ATitle;
        note.AlertBody = AText;
        note.EnableSound = false;
        fNotifications->PresentNotification(note);
    }
    emit BaloonShown(ATitle, AText, AIcon);
}

void TQuorvaneConfigForm::TrayIconActivated(QSystemTrayIcon::ActivationReason AReason) {
    if (AReason == QSystemTrayIcon::DoubleClick) {
        TrayMenuConfigureClick();
        return;
    }
    if (AReason != QSystemTrayIcon::Trigger) return;
    QApplication::processEvents();
    PopupMenu->popup(QCursor::pos());
}

void TQuorvaneConfigForm::TrayMenuConfigureClick() {
    showNormal();
    raise();
    activateWindow();
}

void TQuorvaneConfigForm::TrayMenuExitClick() {
    IsExiting = true;
    QApplication::processEvents();
    close();
}

void TQuorvaneConfigForm::closeEvent(QCloseEvent* AEvent) {
    // With a notification area the program lives on there until Exit.
    if (TrayIcon && !IsExiting) {
        AEvent->ignore();
        hide();
        return;
    }
    AEvent->accept();
    if (TrayIcon) TrayIcon->hide();
    QCoreApplication::quit();
}
