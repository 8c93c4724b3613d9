// The communication monitor: a developer window that shows, as text, every request the client's
// session sends and every response it receives, keeping the newest messages up to a limit, with
// its bounds and limit remembered in "ComunicationMonitorWindow".
//
// The transfer layer reports on whatever thread does the transfer (the GUI thread, or the client's
// timer threads). The hook it holds is a counted object of the window's own: it queues each
// message's lines under its lock and one step per message on the main-thread queue, which shows
// that message whole with its separator; a step that runs after the window is gone does nothing,
// and a transfer that still holds the hook never reaches a freed window. Widgets and the count of
// shown messages belong to the GUI thread.
#pragma once

#include "desktop/ui/framework/UI.Form.h"

#include "Common/Common.SysUtils.h"

#include <QString>
#include <QStringList>

class ISessionDiagnostics;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TComunicationMonitorSink;
class TSettings;
class TYRClient;

class TComunicationMonitorDialog : public TYRForm {
    Q_OBJECT
public:
    // Lines of one message at most, and its characters at most.
    static constexpr int MaxLines = 101;
    static constexpr int MaxChars = 1048576;
    static inline const QString TrimmedLine = QStringLiteral("...request was trimmed");

    explicit TComunicationMonitorDialog(QWidget* AOwner = nullptr);
    // Detaches from the client first.
    ~TComunicationMonitorDialog() override;

    // Stores the client and attaches the monitor to it.
    void SetClient(TYRClient* AClient);
    TYRClient* Client() const { return fClient; }
    // Attaches (on) or detaches the monitor; the memo is enabled while attached.
    void Enable(bool AOn);
    // The hook the client's session reports to.
    ISessionDiagnostics* Diagnostics() const;

    // Takes one message on any thread: at most MaxLines lines of it, the first after the header.
    // An empty text adds only a separator and does not count.
    void OutputStream(const QString& AHeader, const QString& AText);
    // Deletes the oldest messages with their separators beyond the limit (GUI thread).
    void OutputLimitCheck();

    int OutputLimit() const { return fOutputLimit; }
    // Messages shown since the last trim or clear.
    int OutputCount() const { return fOutputCount; }
    // The "ComunicationMonitorWindow" store of the application settings.
    TSettings* Settings() const;

    void Clear();
    void Copy();

    QCheckBox* chkEnable;
    QLabel* lblOutputLimit;
    QLineEdit* edOutputLimit;
    QPlainTextEdit* meOutput;
    QPushButton* btnClear;
    QPushButton* btnCopy;
    QPushButton* btnClose;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend class TComunicationMonitorSink;
    // The queued step: the pending lines, a separator, the limit, the end in view.
    void ShowPending();
    QString Separator() const;

    TYRClient* fClient = nullptr;
    TRef<TComunicationMonitorSink> fSink;
    int fOutputLimit = 100;
    int fOutputCount = 0;
    int fCharWidth = 1;
};
