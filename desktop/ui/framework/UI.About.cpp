// The desktop client's about box: the product name, the client's version and a link to the
// product's web site, opened with the desktop's default browser.
#include "desktop/ui/framework/UI.About.h"

#include "Client/script/Client.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the dialog once, here: the controls are children of the dialog, so Qt deletes them with
// it. The version comes from a static call, so AClient is not used while building and is only
// stored for Client().
TAbout::TAbout(QWidget* AOwner, TYRClient* AClient) : QDialog(AOwner), fClient(AClient) {
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(528, 332);

    Label1 = new QLabel(QStringLiteral("Quorvane\u2122 Calvenor"), this);
    Label1->setAlignment(Qt::AlignHCenter);
    QFont title = Label1->font();
    // QFont reports a pixel size of -1 when its size was set in points, hence the fixed 26 in that
    // case; a font of 13 pixels also gives 26.
    title.setPixelSize(title.pixelSize() > 0 ? title.pixelSize() * 2 : 26);
    title.setBold(true);
    Label1->setFont(title);
    lblVersion = new QLabel(QStringLiteral("Version:"), this);
    lblVersion->setAlignment(Qt::AlignHCenter);
    lblVersion->setText(lblVersion->text() + u' ' + TYRClient::GetVersion());
    LinkLabel = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(WebSite), this);
    LinkLabel->setAlignment(Qt::AlignHCenter);
    LinkLabel->setCursor(Qt::PointingHandCursor);
    LinkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel emits linkActivated only while it does not open external links itself, which is its
    // default.
    connect(LinkLabel, &QLabel::linkActivated, this,
            [](const QString& AAddress) { QProcess::startDetached(QStringLiteral("xdg-open"), {AAddress}); });
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(40);
    layout->addWidget(Label1);
    layout->addSpacing(12);
    layout->addWidget(lblVersion);
    layout->addStretch(1);
    layout->addWidget(LinkLabel);
    layout->addStretch(1);
    layout->addWidget(btnClose, 0, Qt::AlignRight);
}
