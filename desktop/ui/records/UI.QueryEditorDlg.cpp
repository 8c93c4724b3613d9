// The search-query dialog over its query editor.
#include "desktop/ui/records/UI.QueryEditorDlg.h"

#include "desktop/ui/framework/UI.Utils.h"

#include "Common/Common.Settings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

TSearchQueryEditorDialog::TSearchQueryEditorDialog(QWidget* AParent) : TYRForm(AParent) {
    setWindowTitle(QStringLiteral("New query..."));
    // The application's family at the designed 13 pixels.
    QFont designed = QApplication::font();
    designed.setPixelSize(13);
    setFont(designed);
    resize(545, 477);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    auto* panelLayout = new QVBoxLayout(Panel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(Panel, 1);
    Bottom = new QWidget(this);
    Bottom->setObjectName(QStringLiteral("Bottom"));
    Bottom->setFixedHeight(30);
    auto* bottomLayout = new QHBoxLayout(Bottom);
    bottomLayout->setContentsMargins(3, 3, 3, 3);
    bottomLayout->setSpacing(6);
    bottomLayout->addStretch(1);
    btnExecute = new QPushButton(QStringLiteral("&Execute"), Bottom);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), Bottom);
    for (QPushButton* button : {btnExecute, btnCancel}) {
        button->setFixedSize(76, 24);
        bottomLayout->addWidget(button);
    }
    btnExecute->setDefault(true);
    layout->addWidget(Bottom);
    connect(btnExecute, &QPushButton::clicked, this, [this] { btnExecuteClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    fQueryEditor = std::make_unique<TQueryEditor>();
    fQueryEditor->ScaleForPPI(logicalDpiX());
    fQueryEditor->SetShowBorder(true);
    fQueryEditor->OnKeyDown = [this](TQueryEditor*, int& AKey, Qt::KeyboardModifiers) { QueryEditorKeyDown(AKey); };
    fQueryEditor->Options().SetShowDesigner(true);
    fQueryEditor->Options().SetShowRoot(true);
    fQueryEditor->setParent(Panel);
    panelLayout->addWidget(fQueryEditor.get());
    setTabOrder(fQueryEditor.get(), btnExecute);
}

TSearchQueryEditorDialog::~TSearchQueryEditorDialog() {
    fQueryEditor.reset();
}

void TSearchQueryEditorDialog::btnExecuteClick() {
    try {
        if (fQueryEditor->CheckMustConditionNeedsValue()) {
            fQueryEditor->AcceptChanges();
            accept();
            return;
        }
    } catch (const std::exception& error) {
        // An invalid value or an editor that keeps its input leaves the dialog open.
        TQueryEditor::ReportError(error);
    }
    fQueryEditor->setFocus();
}

void TSearchQueryEditorDialog::QueryEditorKeyDown(int& AKey) {
    if (fQueryEditor->Options().ShowDesigner()) return;
    if (AKey == Qt::Key_Return || AKey == Qt::Key_Enter) {
        btnExecute->click();
        AKey = 0;
    } else if (AKey == Qt::Key_Escape) {
        btnCancel->click();
        AKey = 0;
    }
}

void TSearchQueryEditorDialog::showEvent(QShowEvent* AEvent) {
    TYRForm::showEvent(AEvent);
    if (!AEvent->spontaneous()) FormShow();
}

void TSearchQueryEditorDialog::FormShow() {
    LoadWindowPosition(this, SettingsUI()->GetSettings(QStringLiteral("Query Editor")), pmActiveForm, std::nullopt,
                       pdpMainFormCenter, true);
    if (fShowTopMost) {
        raise();
        activateWindow();
    }
}

void TSearchQueryEditorDialog::FormCloseQuery() {
    SaveWindowPosition(this, SettingsUI()->GetSettings(QStringLiteral("Query Editor")));
}

void TSearchQueryEditorDialog::done(int AResult) {
    FormCloseQuery();
    TYRForm::done(AResult);
}
