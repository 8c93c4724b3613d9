// The change-password dialog, the about box and the communication monitor: when "Change" may be
// pressed and what it returns; the product and version; the monitor's trimming, limit,
// separators, threads, copy and the settings it keeps.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.About.h"
#include "desktop/ui/framework/UI.ChangePassword.h"
#include "desktop/ui/framework/UI.ComunicationMonitorDlg.h"

#include "Client/script/Client.h"

#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

namespace {

using namespace UITests;

// WithModal runs the callback while exec() is blocking, so the entry is typed into a live dialog
// and the result is compared after it has closed. Each row gets a new dialog, so no text carries
// over from the row before.
TEST(ChangePasswordDialog, ChangeOnlyForTwoEqualNewPasswordsAndItReturnsBothTexts) {
    struct TRow {
        const char* Case;
        QString New, Repeated;
        bool Enabled;
    };
    // Equality alone is not enough: the two empty texts are equal too, yet must leave the button
    // disabled. "repeated only" covers an empty new password beside a filled repetition.
    const TRow rows[] = {
        {"different", QStringLiteral("secret1"), QStringLiteral("secret2"), false},
        {"both empty", QString(), QString(), false},
        {"repeated only", QString(), QStringLiteral("secret"), false},
        {"equal", QStringLiteral("secret"), QStringLiteral("secret"), true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Case);
        const auto type = [&](QDialog& ADialog) {
            auto& dialog = static_cast<TChangePasswordDialog&>(ADialog);
            EXPECT_EQ(dialog.mcNewPwd->echoMode(), QLineEdit::Password);
            QTest::keyClicks(dialog.meOldPwd, QStringLiteral("old"));
            QTest::keyClicks(dialog.mcNewPwd, row.New);
            QTest::keyClicks(dialog.mcNewPwdRetyped, row.Repeated);
            EXPECT_EQ(dialog.btnChange->isEnabled(), row.Enabled);
            QTest::keyClick(dialog.mcNewPwdRetyped, Qt::Key_Return);
            // A refused Return leaves the dialog open, and exec() would then never return.
            // Rejecting it here ends the loop and gives the Rejected result expected for the
            // disabled rows.
            if (dialog.isVisible()) {
                EXPECT_FALSE(row.Enabled) << "Enter closes only a valid entry";
                dialog.reject();
            }
        };
        TChangePasswordDialog dialog;
        const int result = WithModal<int>([&] { return dialog.exec(); }, type);
        EXPECT_EQ(result, row.Enabled ? QDialog::Accepted : QDialog::Rejected);
        if (row.Enabled) {
            EXPECT_EQ(dialog.OldPassword(), QStringLiteral("old"));
            EXPECT_EQ(dialog.NewPassword(), row.New);
        }
    }
}

TEST(AboutBox, ShowsTheProductTheClientVersionAndOpensTheLinkWithTheDesktop) {
    // A recording xdg-open first on PATH.
    QTemporaryDir bin;
    const QString calls = bin.filePath(QStringLiteral("calls"));
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script appends its arguments to the calls file, so a second launch would add a second
    // line and fail the comparison below.
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(calls).toUtf8());
    // Closing flushes the text and must come before the launch: Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front of the old PATH, so this xdg-open is found before an installed one
    // while echo and other tools stay reachable.
    qputenv("PATH", bin.path().toUtf8() + ':' + path);

    TAbout about(nullptr, nullptr);
    EXPECT_EQ(about.Label1->text(), QStringLiteral("Quorvane\u2122 Calvenor"));
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("Version: ") + TYRClient::GetVersion());
    EXPECT_FALSE(TYRClient::GetVersion().isEmpty());
    emit about.LinkLabel->linkActivated(TAbout::WebSite);
    // Until the script has run there is no calls file; that reads as an empty array, which simply
    // means "not yet" to the polling below.
    const auto recorded = [&] {
        QFile file(calls);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };
    // The script runs in a process of its own, so its output is polled for up to five seconds.
    // PATH is put back only after this, since the launch depends on it.
    QTRY_COMPARE_WITH_TIMEOUT(recorded(), TAbout::WebSite.toUtf8(), 5000);
    qputenv("PATH", path);

    EXPECT_EQ(WithModal<int>([&] { return about.exec(); },
                             [&](QDialog&) { QTest::mouseClick(about.btnClose, Qt::LeftButton); }),
              QDialog::Rejected);
}

// The memo's lines, and a wait until the queued steps have run.
QStringList Lines(const TComunicationMonitorDialog& AMonitor) {
    // Splitting an empty text still gives one empty line, so an empty memo has size 1 here; the
    // check after Clear therefore compares the text itself.
    return AMonitor.meOutput->toPlainText().split(u'\n');
}
// Several passes, because a handled event may queue another one. There is no waiting for time to
// pass: only work already queued, or queued by it, gets done.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
// The lines are joined with CRLF and have no trailing break, so Numbered(3) is exactly three
// lines. The monitor must show each CRLF as a single line break for the counts to fit.
QString Numbered(int ACount, const QString& APrefix = QStringLiteral("line ")) {
    QStringList lines;
    for (int i = 1; i <= ACount; ++i)
        lines << APrefix + QString::number(i);
    return lines.join(QStringLiteral("\r\n"));
}
// Stricter than the monitor's own rule: the whole line must be dashes, at least seven. "-------
// inside" fails here although the monitor counts it as a separator.
bool IsSeparator(const QString& ALine) {
    return ALine.size() >= 7 && ALine == QString(ALine.size(), u'-');
}

TEST(CommunicationMonitor, AMessageShowsAtMost101LinesAndItsSeparator) {
    struct TRow {
        const char* Case;
        int Lines;
        bool Trimmed;
    };
    const TRow rows[] = {{"150 lines", 150, true}, {"101 lines", 101, false}, {"one line", 1, false}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Case);
        TComunicationMonitorDialog monitor;
        monitor.OutputStream(QStringLiteral("/data/read: "), Numbered(row.Lines));
        Settle();
        const QStringList lines = Lines(monitor);
        const int shown = std::min(row.Lines, 101);
        // Shown lines, the notice if trimmed, and the separator: 150 lines give 101 + 1 + 1 = 103,
        // 101 lines give 102, and one line gives 2.
        ASSERT_EQ(lines.size(), shown + (row.Trimmed ? 1 : 0) + 1);
        EXPECT_EQ(lines.first(), QStringLiteral("/data/read: line 1"));
        if (shown > 1) {
            EXPECT_EQ(lines[shown - 1], QStringLiteral("line ") + QString::number(shown));
        }
        if (row.Trimmed) {
            EXPECT_EQ(lines[shown], QStringLiteral("...request was trimmed"));
        }
        EXPECT_TRUE(IsSeparator(lines.last())) << lines.last().toStdString();
        EXPECT_EQ(monitor.OutputCount(), 1);
    }
    // A text cut at the character limit says so too.
    TComunicationMonitorDialog monitor;
    // One character over the limit is the smallest text that must be cut. The prefix does not
    // count towards the limit, so the first line holds the prefix plus MaxChars characters.
    monitor.OutputStream(QStringLiteral("response: "), QString(TComunicationMonitorDialog::MaxChars + 1, u'x'));
    Settle();
    const QStringList lines = Lines(monitor);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), QStringLiteral("response: ").size() + TComunicationMonitorDialog::MaxChars);
    EXPECT_EQ(lines[1], QStringLiteral("...request was trimmed"));
}

TEST(CommunicationMonitor, TheLimitRemovesTheOldestMessagesWithTheirSeparators) {
    TComunicationMonitorDialog monitor;
    monitor.edOutputLimit->setText(QStringLiteral("2"));
    ASSERT_EQ(monitor.OutputLimit(), 2);
    monitor.OutputStream(QStringLiteral("a: "), QStringLiteral("first"));
    monitor.OutputStream(QStringLiteral("b: "), QStringLiteral("second"));
    Settle();
    EXPECT_EQ(Lines(monitor).size(), 4);
    // An empty message adds only a separator and does not count.
    monitor.OutputStream(QStringLiteral("c: "), QString());
    Settle();
    EXPECT_EQ(Lines(monitor).size(), 5);
    EXPECT_EQ(monitor.OutputCount(), 2);
    monitor.OutputStream(QStringLiteral("d: "), QStringLiteral("third"));
    Settle();
    QStringList lines = Lines(monitor);
    // The first message went with its separator, 5 - 2 = 3 lines, and the new one added two. The
    // empty message's separator stays, which puts "d: third" at index 3.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("b: second"));
    EXPECT_EQ(lines[3], QStringLiteral("d: third"));
    EXPECT_EQ(monitor.OutputCount(), 2);

    // Clear starts the count again.
    QTest::mouseClick(monitor.btnClear, Qt::LeftButton);
    EXPECT_EQ(monitor.meOutput->toPlainText(), QString());
    EXPECT_EQ(monitor.OutputCount(), 0);

    // A line of a message that begins with "-------" counts as a separator.
    monitor.edOutputLimit->setText(QStringLiteral("1"));
    // This message fills four lines: "e: x", "------- inside", "y" and the separator. Removing the
    // oldest stops after the first line that counts as a separator, so "y" and the real separator
    // survive ahead of "f: z".
    monitor.OutputStream(QStringLiteral("e: "), QStringLiteral("x\n------- inside\ny"));
    monitor.OutputStream(QStringLiteral("f: "), QStringLiteral("z"));
    Settle();
    lines = Lines(monitor);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("y"));
    EXPECT_EQ(lines[2], QStringLiteral("f: z"));
    EXPECT_EQ(monitor.OutputCount(), 1);
}

TEST(CommunicationMonitor, MessagesFromFourThreadsArriveWhole) {
    TComunicationMonitorDialog monitor;
    // Above the 200 messages sent, so none is removed and every one can be checked.
    monitor.edOutputLimit->setText(QStringLiteral("999"));
    constexpr int Threads = 4, Messages = 50;
    std::vector<std::thread> senders;
    senders.reserve(Threads);
    for (int t = 0; t < Threads; ++t)
        senders.emplace_back([&monitor, t] {
            TMemoryStream unused;
            for (int m = 0; m < Messages; ++m)
                monitor.Diagnostics()->OnSend(unused, QStringLiteral("/t%1/m%2").arg(t).arg(m),
                                              Numbered(5, QStringLiteral("t%1 m%2 #").arg(t).arg(m)));
        });
    // join() blocks the thread that runs the event loop, so a sender that waited for this thread
    // would hang here. The messages have to be queued and are shown by Settle().
    for (std::thread& sender : senders)
        sender.join();
    Settle();
    const QStringList lines = Lines(monitor);
    ASSERT_EQ(lines.size(), Threads * Messages * 6);
    QSet<QString> seen;
    // Each message takes six lines, five of text and a separator. The order of messages is free,
    // but a line from another thread inside a block would break its id or numbering.
    for (int i = 0; i < lines.size(); i += 6) {
        const QString header = lines[i].section(u':', 0, 0);
        const QString id = lines[i + 1].section(u'#', 0, 0);
        EXPECT_EQ(lines[i], header + QStringLiteral(": ") + id + QStringLiteral("#1"));
        for (int k = 2; k <= 5; ++k)
            EXPECT_EQ(lines[i + k - 1], id + u'#' + QString::number(k));
        EXPECT_TRUE(IsSeparator(lines[i + 5]));
        seen.insert(id);
    }
    // 200 different ids in 200 blocks mean that no message is lost or doubled.
    EXPECT_EQ(seen.size(), Threads * Messages);
    EXPECT_EQ(monitor.OutputCount(), Threads * Messages);
}

TEST(CommunicationMonitor, CopyWithoutASelectionCopiesAllAndKeepsTheCaret) {
    TComunicationMonitorDialog monitor;
    monitor.OutputStream(QStringLiteral("a: "), QStringLiteral("one\ntwo"));
    Settle();
    QTextCursor caret = monitor.meOutput->textCursor();
    // In "a: one" position 4 lies between "o" and "n". textCursor() returns a copy, so the caret
    // moves only with setTextCursor().
    caret.setPosition(4);
    monitor.meOutput->setTextCursor(caret);
    QTest::keyClick(monitor.meOutput, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), monitor.meOutput->toPlainText());
    EXPECT_EQ(monitor.meOutput->textCursor().position(), 4);
    EXPECT_FALSE(monitor.meOutput->textCursor().hasSelection());
    // The anchor stays at 4 and the position goes back to 3, which selects just the "o".
    caret.setPosition(3, QTextCursor::KeepAnchor);
    monitor.meOutput->setTextCursor(caret);
    QTest::mouseClick(monitor.btnCopy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("o"));
}

TEST(CommunicationMonitor, BoundsAndLimitComeBackFromTheSettings) {
    TSettings* store = Settings()->GetSettings(QStringLiteral("ComunicationMonitorWindow"));
    {
        // The inner scope destroys this monitor before the stored limit is read and the next
        // monitor is made.
        TComunicationMonitorDialog monitor;
        monitor.show();
        monitor.setGeometry(30, 40, 600, 300);
        monitor.edOutputLimit->setText(QStringLiteral("7"));
        EXPECT_TRUE(monitor.close());
    }
    EXPECT_EQ(V2Int(store->GetValue(QStringLiteral("limit"))), 7);
    {
        TComunicationMonitorDialog monitor;
        monitor.show();
        EXPECT_EQ(monitor.geometry(), QRect(30, 40, 600, 300));
        EXPECT_EQ(monitor.OutputLimit(), 7);
        EXPECT_EQ(monitor.edOutputLimit->text(), QStringLiteral("7"));
        // An empty limit keeps the old one and the window open.
        monitor.edOutputLimit->clear();
        EXPECT_EQ(monitor.OutputLimit(), 7);
        // With the limit empty, close() brings up a modal dialog; rejecting it makes close()
        // return false. A valid limit must be entered before the window can close.
        EXPECT_FALSE(WithModal<bool>([&] { return monitor.close(); }, [](QDialog& ADialog) { ADialog.reject(); }));
        EXPECT_TRUE(monitor.isVisible());
        monitor.edOutputLimit->setText(QStringLiteral("9"));
        EXPECT_TRUE(monitor.close());
    }
    struct TRow {
        const char* Case;
        TVariant Stored;
        int Limit;
    };
    // A number is cut to its whole part, 5.9 to 5, and numeric text is parsed. Other text and a
    // Boolean fall back to 100; true must not become a limit of 1.
    const TRow rows[] = {
        {"integer", TVariant(int32_t(12)), 12},
        {"float", TVariant(double(5.9)), 5},
        {"number text", TVariant(QStringLiteral("33")), 33},
        {"other text", TVariant(QStringLiteral("many")), 100},
        {"Boolean", TVariant(true), 100},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Case);
        // The value has to be stored before the monitor is built and shown, for the new monitor to
        // pick it up.
        store->SetValue(QStringLiteral("limit"), row.Stored);
        TComunicationMonitorDialog monitor;
        monitor.show();
        EXPECT_EQ(monitor.OutputLimit(), row.Limit);
        // hide() sends no close event, so the closing steps tested above stay out of these rows.
        monitor.hide();
    }
}

} // namespace
