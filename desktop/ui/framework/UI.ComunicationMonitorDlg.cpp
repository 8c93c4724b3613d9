// The communication monitor.
#include "desktop/ui/framework/UI.ComunicationMonitorDlg.h"

#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/script/Client.h"

#include "Common/Common.Classes.h"
#include "Common/Common.Containers.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>
#include <deque>

// What the transfer threads touch: the pending lines and the count of messages, under the lock.
class TComunicationMonitorSink : public TInterfacedObject, public ISessionDiagnostics {
public:
    explicit TComunicationMonitorSink(TComunicationMonitorDialog* ADialog) : fDialog(ADialog) {}

    void OnSend(TStream&, const QString& ALabel, const QString& AText) override {
        OutputStream(ALabel + QStringLiteral(": "), AText);
    }
    void OnReceive(TStream&, const QString& ALabel, const QString& AText) override {
        OutputStream(ALabel + QStringLiteral(": "), AText);
    }

    void OutputStream(const QString& AHeader, const QString& AText) {
        // An empty text queues no lines: its step shows only a separator.
        QStringList message;
        if (!AText.isEmpty()) {
            const bool cut = AText.size() > TComunicationMonitorDialog::MaxChars;
            QString text = AText.left(TComunicationMonitorDialog::MaxChars);
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            const QStringList lines = text.split(u'\n');
            const qsizetype shown = std::min<qsizetype>(lines.size(), TComunicationMonitorDialog::MaxLines);
            message.reserve(shown + 1);
            message.append(AHeader + lines.first());
            for (qsizetype i = 1; i < shown; ++i)
                message.append(lines[i]);
            if (cut || lines.size() > TComunicationMonitorDialog::MaxLines)
                message.append(TComunicationMonitorDialog::TrimmedLine);
        }
        fLock.BeginWrite();
        fOutput.push_back(std::move(message));
        fLock.EndWrite();
        // One step per message, so that each shows whole with its own separator. The step keeps
        // the hook alive; the window may be gone when it runs.
        TRef<TComunicationMonitorSink> self(this);
        TMainThread::Queue([self] {
            if (self->fDialog) self->fDialog->ShowPending();
        });
    }

    // The oldest message not shown yet.
    QStringList TakePending() {
        fLock.BeginWrite();
        QStringList lines;
        if (!fOutput.empty()) {
            lines = std::move(fOutput.front());
            fOutput.pop_front();
        }
        fLock.EndWrite();
        return lines;
    }

    // GUI thread only.
    QPointer<TComunicationMonitorDialog> fDialog;

private:
    TRecursiveLightweightMREW fLock;
    std::deque<QStringList> fOutput;
};

namespace {

// An integer as is, a float truncated, a text converted (100 when it is no number); anything
// else 100.
int LimitOf(const TVariant& AValue) {
    constexpr int fallback = 100;
    try {
        if (VarTypeIsInteger(AValue.VType())) return AValue.AsInteger();
        if (AValue.VType() == varDouble || AValue.VType() == varSingle || AValue.VType() == varCurrency)
            return int(std::trunc(AValue.AsDouble()));
        if (AValue.IsString()) {
            bool ok = false;
            const int value = AValue.AsString().trimmed().toInt(&ok);
            return ok ? value : fallback;
        }
    } catch (const Exception&) {
    }
    return fallback;
}

} // namespace

TComunicationMonitorDialog::TComunicationMonitorDialog(QWidget* AOwner)
    : TYRForm(AOwner), fSink(MakeRef<TComunicationMonitorSink>(this)) {
    setWindowTitle(QStringLiteral("Comuniation Monitor"));
    setModal(false);
    resize(765, 453);

    chkEnable = new QCheckBox(QStringLiteral("Enable Comunication Monitor"), this);
    chkEnable->setChecked(true);
    lblOutputLimit = new QLabel(QStringLiteral("Output limit: "), this);
    edOutputLimit = new QLineEdit(QStringLiteral("100"), this);
    edOutputLimit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,3}")), edOutputLimit));
    edOutputLimit->setMaximumWidth(60);
    meOutput = new QPlainTextEdit(this);
    meOutput->setReadOnly(true);
    meOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    meOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnClear = new QPushButton(QStringLiteral("Clear"), this);
    btnCopy = new QPushButton(QStringLiteral("&Copy"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* button : {btnClear, btnCopy, btnClose})
        button->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(chkEnable);
    top->addStretch(1);
    top->addWidget(lblOutputLimit);
    top->addWidget(edOutputLimit);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnClear);
    bottom->addWidget(btnCopy);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(meOutput, 1);
    layout->addLayout(bottom);

    connect(chkEnable, &QCheckBox::toggled, this, &TComunicationMonitorDialog::Enable);
    connect(edOutputLimit, &QLineEdit::textChanged, this, [this](const QString& AText) {
        bool ok = false;
        const int value = AText.toInt(&ok);
        if (ok) fOutputLimit = value;
    });
    connect(btnClear, &QPushButton::clicked, this, &TComunicationMonitorDialog::Clear);
    connect(btnCopy, &QPushButton::clicked, this, &TComunicationMonitorDialog::Copy);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    for (QWidget* child : {static_cast<QWidget*>(meOutput), static_cast<QWidget*>(edOutputLimit)})
        child->installEventFilter(this);
    fCharWidth = std::max(1, meOutput->fontMetrics().horizontalAdvance(u'-'));
}

TComunicationMonitorDialog::~TComunicationMonitorDialog() {
    Enable(false);
    fSink->fDialog = nullptr;
}

void TComunicationMonitorDialog::SetClient(TYRClient* AClient) {
    fClient = AClient;
    Enable(true);
}

void TComunicationMonitorDialog::Enable(bool AOn) {
    meOutput->setEnabled(AOn);
    if (fClient) fClient->SetDiagnostics(AOn ? fSink.get() : nullptr);
}

ISessionDiagnostics* TComunicationMonitorDialog::Diagnostics() const {
    return fSink.get();
}

void TComunicationMonitorDialog::OutputStream(const QString& AHeader, const QString& AText) {
    fSink->OutputStream(AHeader, AText);
}

TSettings* TComunicationMonitorDialog::Settings() const {
    return ::Settings()->GetSettings(QStringLiteral("ComunicationMonitorWindow"));
}

// As many "-" as fit in the memo's width, and never fewer than the seven the limit looks for.
QString TComunicationMonitorDialog::Separator() const {
    return QString(std::max(7, meOutput->viewport()->width() / fCharWidth), u'-');
}

void TComunicationMonitorDialog::ShowPending() {
    QStringList lines = fSink->TakePending();
    if (!lines.isEmpty()) ++fOutputCount;
    lines.append(Separator());
    meOutput->appendPlainText(lines.join(u'\n'));
    OutputLimitCheck();
    meOutput->verticalScrollBar()->setValue(meOutput->verticalScrollBar()->maximum());
}

void TComunicationMonitorDialog::OutputLimitCheck() {
    if (fOutputCount <= fOutputLimit) return;
    const int excess = fOutputCount - fOutputLimit;
    int separators = 0;
    for (QTextBlock block = meOutput->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().startsWith(QLatin1String("-------")) || ++separators < excess) continue;
        QTextCursor cursor(meOutput->document());
        cursor.setPosition(0);
        if (block.next().isValid())
            cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
        else
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
    }
    fOutputCount = fOutputLimit;
}

void TComunicationMonitorDialog::Clear() {
    meOutput->clear();
    fOutputCount = 0;
}

void TComunicationMonitorDialog::Copy() {
    QTextCursor cursor = meOutput->textCursor();
    if (cursor.hasSelection()) {
        meOutput->copy();
        return;
    }
    const int position = cursor.position();
    meOutput->selectAll();
    meOutput->copy();
    cursor.setPosition(position);
    meOutput->setTextCursor(cursor);
}

void TComunicationMonitorDialog::showEvent(QShowEvent* AEvent) {
    TSettings* store = Settings();
    const auto value = [store](const char* AName, int ADefault) {
        return V2Int(store->ValueDefault(QString::fromLatin1(AName), ADefault), ADefault);
    };
    setGeometry(value("left", x()), value("top", y()), value("width", width()), value("height", height()));
    fOutputLimit = LimitOf(store->ValueDefault(QStringLiteral("limit"), 100));
    edOutputLimit->setText(QString::number(fOutputLimit));
    fCharWidth = std::max(1, meOutput->fontMetrics().horizontalAdvance(u'-'));
    TYRForm::showEvent(AEvent);
}

void TComunicationMonitorDialog::closeEvent(QCloseEvent* AEvent) {
    TSettings* store = Settings();
    store->SetValue(QStringLiteral("left"), int32_t(geometry().x()));
    store->SetValue(QStringLiteral("top"), int32_t(geometry().y()));
    store->SetValue(QStringLiteral("width"), int32_t(width()));
    store->SetValue(QStringLiteral("height"), int32_t(height()));
    bool ok = false;
    const int limit = edOutputLimit->text().toInt(&ok);
    if (!ok) {
        // The window stays open until the box holds a number.
        AEvent->ignore();
        ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(edOutputLimit->text()),
                    {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
        return;
    }
    store->SetValue(QStringLiteral("limit"), int32_t(limit));
    TYRForm::closeEvent(AEvent);
}

bool TComunicationMonitorDialog::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() == QEvent::ShortcutOverride || AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        const bool copy = key->matches(QKeySequence::Copy);
        const bool selectAll = key->matches(QKeySequence::SelectAll);
        if (copy || selectAll) {
            if (AEvent->type() == QEvent::ShortcutOverride) {
                AEvent->accept();
                return true;
            }
            if (copy)
                Copy();
            else
                meOutput->selectAll();
            return true;
        }
    }
    return TYRForm::eventFilter(AWatched, AEvent);
}
