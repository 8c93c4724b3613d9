// What the viewers of quorvane.viewer.cad share.
#include "desktop/plugins/viewers/cad/CAD.Common.h"

#include <QApplication>
#include <QLabel>

namespace {

// Gives the CAD viewers a base panel that takes the host's theme, bounds and calls, and a label
// for when no drawing can be shown. TAutoCADViewNotInstalled joins the two: its constructor makes
// only the panel, SetUp adds the label, and resizeEvent keeps the label as large as the panel.
const QColor SDarkColor(42, 44, 60);
const QColor SDarkTextColor(253, 255, 255);

} // namespace

TCADViewerPanel::TCADViewerPanel(QWidget* AParent) : TInterfacedPanel(AParent) {
    // Without this a child widget does not paint its Window colour, and SetTheme would change
    // nothing behind the text.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void TCADViewerPanel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept {
    setGeometry(ALeft, ATop, AWidth, AHeight);
}

bool TCADViewerPanel::Call(TVariant& AResult, const QString&, const TVariant*, int32_t, QString&) noexcept {
    // Clears whatever the caller's variant held; returning true means that an unknown method is
    // not an error.
    AResult = TVariant();
    return true;
}

void TCADViewerPanel::SetTheme(const QString& AName) noexcept {
    const bool dark = AName == u"Dark";
    // Read anew from the application, since the panel's own palette may still hold the dark
    // colours of an earlier call.
    const QPalette standard = QApplication::palette();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, dark ? SDarkColor : standard.color(QPalette::Window));
    colours.setColor(QPalette::WindowText, dark ? SDarkTextColor : standard.color(QPalette::WindowText));
    setPalette(colours);
    update();
}

QLabel* NewNotInstalledLabel(QWidget* AParent) {
    auto* label = new QLabel(QStringLiteral("There are no AutoCAD software installed on this PC.\n"
                                            "Please install one of the following:\n"
                                            "AutoCAD, SolidWorks, VeCAD or Brava"),
                             AParent);
    label->setObjectName(QStringLiteral("NotInstalled"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Fits the parent's size at this moment only; the owner has to follow later resizes.
    label->setGeometry(AParent->rect());
    return label;
}

// ---------------------------------------------------------------------------------------------
// TAutoCADViewNotInstalled

TAutoCADViewNotInstalled::TAutoCADViewNotInstalled(QWidget* AParent) : TCADViewerPanel(AParent) {
    setObjectName(QStringLiteral("TAutoCADViewNotInstalled"));
}

void TAutoCADViewNotInstalled::SetUp() {
    fLabel = NewNotInstalledLabel(this);
}

void* TAutoCADViewNotInstalled::QueryInterface(const QUuid& AIID) noexcept {
    return PluginQueryInterface<IFileViewer, IFileViewerTheme>(this, AIID);
}

void TAutoCADViewNotInstalled::resizeEvent(QResizeEvent* AEvent) {
    TCADViewerPanel::resizeEvent(AEvent);
    // A resize can arrive before SetUp has made the label.
    if (fLabel) fLabel->setGeometry(rect());
}
