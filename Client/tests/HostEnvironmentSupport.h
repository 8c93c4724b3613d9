// What the host-service tests share beside their engine: the main thread's pump, whole-file reads
// and writes, environment variables set for a test's life, and a temporary HOME with its XDG
// folders and recording xdg-open and lp stubs first on PATH; what a test does with its context and
// its folder.
#pragma once

#include "Client/v8/v8.h"

#include "Common/Common.MainThread.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace WrappersTests {

// Runs the main thread's queue until done says so or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs && !done(); waited += 10)
        TMainThread::CheckSynchronize(10);
    return done();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The environment variable set for the test's life and then restored.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const QByteArray& value)
        : fName(name), fOld(qgetenv(name)), fHad(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~TScopedEnv() {
        if (fHad)
            qputenv(fName, fOld);
        else
            qunsetenv(fName);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* fName;
    QByteArray fOld;
    bool fHad;
};

// A temporary HOME with XDG_CONFIG_HOME and XDG_DATA_HOME below it, and stubs of xdg-open and lp
// first on PATH that write their name and arguments, one per line, into calls.log and answer 0;
// xdg-open answers 2 instead for a first argument that names no file when missingFails is set.
class THostEnvironment {
public:
    explicit THostEnvironment(bool missingFails = false) {
        EXPECT_TRUE(Home.isValid() && Bin.isValid());
        Set("HOME", Home.path());
        Set("XDG_CONFIG_HOME", Home.path() + QStringLiteral("/.config"));
        Set("XDG_DATA_HOME", Home.path() + QStringLiteral("/.local/share"));
        for (const char* name : {"xdg-open", "lp"}) {
            const QString stub = Bin.filePath(QLatin1String(name));
            QByteArray text =
                QByteArrayLiteral("#!/bin/sh\n{ echo \"$(basename \"$0\")\"; for a in \"$@\"; do "
                                  "echo \"[$a]\"; done; } >> \"") +
                QFile::encodeName(Bin.filePath(QStringLiteral("calls.log"))) + "\"\n";
            if (missingFails && QLatin1String(name) == QLatin1String("xdg-open"))
                text += "[ -e \"$1\" ] || exit 2\n";
            WriteFile(stub, text);
            QFile::setPermissions(stub, QFile::permissions(stub) | QFileDevice::ExeOwner);
        }
        fEnv.push_back(
            std::make_unique<TScopedEnv>("PATH", QFile::encodeName(Bin.path()) + ':' + qgetenv("PATH")));
    }
    QString Calls() const { return QString::fromUtf8(ReadFile(Bin.filePath(QStringLiteral("calls.log")))); }

    QTemporaryDir Home;
    QTemporaryDir Bin;

private:
    void Set(const char* name, const QString& value) {
        fEnv.push_back(std::make_unique<TScopedEnv>(name, QFile::encodeName(value)));
    }
    std::vector<std::unique_ptr<TScopedEnv>> fEnv;
};

// What a host-service test does with its context and its folder: evaluations, thrown texts,
// settled promises and paths under the folder.
struct TScriptTestFolder {
    template <class T = QString>
    T Eval(const QString& code, const QString& name = QStringLiteral("test.js")) {
        return fContext->Eval<T>(name, code);
    }
    // The code run as the script file main.js of the test folder, so that relative paths have a base.
    template <class T = QString> T EvalInFolder(const QString& code) {
        return Eval<T>(code, Path(QStringLiteral("main.js")));
    }
    // The text a script statement throws ("nothing thrown" when it does not).
    QString Thrown(const QString& code, const QString& name = QStringLiteral("test.js")) {
        return Eval(QStringLiteral("try { %1; 'nothing thrown' } catch (e) { String(e && e.message !== "
                                   "undefined ? e.message : e) }")
                        .arg(code),
                    name);
    }
    // The settled outcome of a promise-valued expression: "ok:<value>" or "failed:<message>".
    QString Settled(const QString& expression) {
        Eval(QStringLiteral("globalThis.__settled = undefined; Promise.resolve(%1).then("
                            "v => { globalThis.__settled = 'ok:' + String(v); }, "
                            "e => { globalThis.__settled = 'failed:' + (e && e.message !== undefined ? "
                            "e.message : e); }); 'ok'")
                 .arg(expression));
        PumpUntilTrue(QStringLiteral("globalThis.__settled !== undefined"));
        return Eval(QStringLiteral("String(globalThis.__settled)"));
    }
    QString Path(const QString& name) const { return QDir(fDir.path()).filePath(name); }
    // A script literal of the path under the test folder.
    QString Quoted(const QString& name) const { return QuotedJsString(Path(name)); }

    // Runs the main thread's queue and the engine until the script's expression holds.
    bool PumpUntilTrue(const QString& expression, int timeoutMs = 5000) {
        return PumpUntil(
            [&] {
                fContext->ProcessMessages(false);
                return Eval<bool>(expression);
            },
            timeoutMs);
    }

    QTemporaryDir fDir;
    Tv8Context* fContext = nullptr;
};

} // namespace WrappersTests
