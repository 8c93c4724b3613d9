// The desktop client's about box: the product name, the client's version and a link to the
// product's web site, opened with the desktop's default browser. GUI thread only.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TYRClient;

class TAbout : public QDialog {
    Q_OBJECT
public:
    // The address behind the link.
    static inline const QString WebSite = QStringLiteral("https://www.quorvane.com/");

    TAbout(QWidget* AOwner, TYRClient* AClient);

    QLabel* Label1;
    QLabel* lblVersion;
    QLabel* LinkLabel;
    QPushButton* btnClose;

    TYRClient* Client() const { return fClient; }

private:
    TYRClient* fClient;
};
