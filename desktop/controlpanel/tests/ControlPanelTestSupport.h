// What the control panel's tests share: the service manager's test double, the configuration
// folder of the test's home, and the server's side of the state block in a second process.
#pragma once

#include "desktop/controlpanel/ServerForm.h"

#include "Common/Common.Environment.h"
#include "Common/tests/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace ControlPanelTests {

// Services by name, as the test sets them; records every request.
class TTestServices : public IServiceManager {
public:
    QMap<QString, TServiceState> States;
    bool Accept = true;
    QStringList Calls;

    TServiceState ServiceState(const QString& AMachine, const QString& AServiceName) override {
        Calls << QStringLiteral("state ") + AMachine + AServiceName;
        return States.value(AServiceName, TServiceState::Unknown);
    }
    bool StartService(const QString& AMachine, const QString& AServiceName) override {
        Calls << QStringLiteral("start ") + AMachine + AServiceName;
        return Accept;
    }
    bool StopService(const QString& AMachine, const QString& AServiceName) override {
        Calls << QStringLiteral("stop ") + AMachine + AServiceName;
        return Accept;
    }
};

// The configuration folder of the test's home, where the panel lists and the server reads.
inline QString ConfigFile(const QString& AName) {
    QDir().mkpath(Environment().fConfigDir);
    return Environment().fConfigDir + AName + QStringLiteral(".qvc");
}

inline void WriteConfig(const QString& AName, const QByteArray& AText) {
    QFile file(ConfigFile(AName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AText);
}

inline QByteArray ReadConfig(const QString& AName) {
    QFile file(ConfigFile(AName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the real server reads from the configuration (quorvane.configreader): the values by key,
// and under "log" the lines it logged, joined.
inline QMap<QString, QString> ServerReads(const QString& AName) {
    const TToolResult read = RunTool(QStringLiteral(QUORVANE_CONFIG_READER), {AName});
    EXPECT_TRUE(read.Succeeded()) << read.Output.toStdString() << read.Errors.toStdString();
    QMap<QString, QString> values;
    for (const QString& line : QString::fromUtf8(read.Output).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("log: "))) {
            values[QStringLiteral("log")] += line.mid(5) + u'\n';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0) values[line.left(equals)] = line.mid(equals + 1);
    }
    return values;
}

// quorvane.statewriter: a real TStateBlockWriter under the names of the test's home, driven line by
// line. The test waits for each answer without running the event loop, so the panel checks the
// block only when the test says.
class TStateWriterProcess {
public:
    TStateWriterProcess() {
        fProcess.start(QStringLiteral(QUORVANE_STATE_WRITER), {});
        EXPECT_TRUE(fProcess.waitForStarted(30000));
        EXPECT_EQ(Answer(), QByteArray("ready"));
    }
    ~TStateWriterProcess() {
        fProcess.closeWriteChannel();
        if (!fProcess.waitForFinished(10000)) fProcess.kill();
        fProcess.waitForFinished(10000);
    }
    // Each message, one after the other, before the test goes on.
    void Write(const QStringList& AMessages) {
        for (const QString& message : AMessages)
            Send("write " + message.toUtf8());
    }
    // Takes the semaphore and keeps it.
    void Hold() { Send("hold"); }

private:
    QProcess fProcess;

    void Send(const QByteArray& ALine) {
        fProcess.write(ALine + '\n');
        EXPECT_EQ(Answer(), QByteArray("ok")) << ALine.toStdString();
    }
    QByteArray Answer() {
        while (!fProcess.canReadLine())
            if (!fProcess.waitForReadyRead(30000)) return fProcess.readAllStandardError();
        return fProcess.readLine().trimmed();
    }
};

} // namespace ControlPanelTests
