// What the script tests on the road to the real server program share: a model session's script
// side started as a login starts it, over the container app that context creation imports.
#pragma once

#include "Script.Engine.h"

#include "Client.Applications.h"
#include "Client.Files.h"
#include "Client.Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace ScriptContextE2E {

// The container app the bootstrap imports, saved through the model; its module is written below
// AScratch first.
inline void SaveContainer(TSession* ASession, const QString& AScratch) {
    TRef<TApplications> apps(new TApplications(ASession));
    auto* app = static_cast<TApplication*>(apps->Add());
    app->SetName(QStringLiteral("System.Internals.Container"));
    app->SetLabel(QStringLiteral("Container"));
    app->SetKind(QStringLiteral("A"));
    const QString source = AScratch + QStringLiteral("/container/index.mjs");
    QDir().mkpath(QFileInfo(source).path());
    QFile file(source);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("export class Container extends App {}\n");
    file.close();
    app->Files()->Add(QStringLiteral("index.mjs"), source);
    app->Save();
}

// The session's engine, the registration pass and a bootstrapped context, the app class under the
// script name the bootstrap's scripts give it (the program's set-up names it otherwise).
inline TSessionScripts& StartContext(TSession& AModel) {
    AModel.GetAppDataClass()->SetJSName(QStringLiteral("App"));
    TSessionScripts& scripts = TSessionScripts::Of(AModel);
    scripts.JSEngineCreate();
    scripts.JSExportClasses();
    scripts.JSContextCreate(false);
    return scripts;
}

} // namespace ScriptContextE2E
