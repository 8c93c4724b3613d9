// What the tests of the viewers on the web engine share: PDFs written by QPdfWriter, Word documents
// made by the office suite, and a page's script values waited for.
#pragma once

#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>

namespace ViewersTests {

// A PDF of that many pages, each with its number and the word on it.
inline QString WritePdf(const QTemporaryDir& AFolder, const QString& AName, const QStringList& APages) {
    QString path = AFolder.filePath(AName);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    painter.setFont(font);
    for (qsizetype i = 0; i < APages.size(); ++i) {
        if (i > 0) writer.newPage();
        painter.drawText(QPointF(40, 80), QStringLiteral("Page %1: %2").arg(i + 1).arg(APages.at(i)));
        painter.fillRect(QRectF(40, 120, 200, 100), QColor(30, 120, 200));
    }
    painter.end();
    return path;
}

// A Word document the office suite makes from a text of one line, in the folder under the name
// (".docx"); empty when the suite is missing or fails.
inline QString WordDocument(const QTemporaryDir& AFolder, const QString& AName, const QByteArray& ALine) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) return QString();
    const QString text = AFolder.filePath(AName + QStringLiteral(".txt"));
    QFile file(text);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(ALine + '\n');
    file.close();
    QProcess suite;
    suite.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    suite.start(QStringLiteral("soffice"),
                {QStringLiteral("-env:UserInstallation=") +
                     QUrl::fromLocalFile(AFolder.filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded),
                 QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                 QStringLiteral("docx"), QStringLiteral("--outdir"), AFolder.path(), text});
    if (!suite.waitForFinished(120000) || suite.exitCode() != 0) return QString();
    return AFolder.filePath(AName + QStringLiteral(".docx"));
}

// The script's value in the page, waiting for it.
inline QVariant Evaluate(QWebEngineView* AView, const QString& AScript) {
    QVariant result;
    bool done = false;
    AView->page()->runJavaScript(AScript, [&](const QVariant& AValue) {
        result = AValue;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000) QTest::qWait(20);
    EXPECT_TRUE(done) << AScript.toStdString();
    return result;
}

// Waits until the condition holds.
inline bool WaitUntil(const std::function<bool()>& ACondition, int ATimeout = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!ACondition() && timer.elapsed() < ATimeout) QTest::qWait(50);
    return ACondition();
}

// Waits until the script's value in the page is the expected text.
inline bool WaitFor(QWebEngineView* AView, const QString& AScript, const QString& AExpected, int ATimeout = 30000) {
    QElapsedTimer timer;
    timer.start();
    QString last;
    while (timer.elapsed() < ATimeout) {
        last = Evaluate(AView, AScript).toString();
        if (last == AExpected) return true;
        QTest::qWait(100);
    }
    ADD_FAILURE() << AScript.toStdString() << " is \"" << last.toStdString() << "\", not \""
                  << AExpected.toStdString() << '"';
    return false;
}

} // namespace ViewersTests
