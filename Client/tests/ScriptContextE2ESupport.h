// What the script tests on the road to the real server program share: a model session's script
// side started as a login starts it, over the container app the set-up ships.
#pragma once

#include "Client/script/Script.Engine.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace ScriptContextE2E {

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
