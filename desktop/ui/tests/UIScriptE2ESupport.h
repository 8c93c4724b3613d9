// Class scripts on a desktop client of the real server program: a class redefined on the server
// and the classes' modules imported onto the script's global object.
#pragma once

#include "server/tests/e2e/E2ESetUp.h"

#include "Client/model/Client.DataClass.h"
#include "Client/script/Client.h"

#include "Common/Common.Utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

namespace UITests {

// The class's definition (and script, when one is given) replaced and stored on the server, then
// read back as a login reads it, its lookups pointing to their classes.
inline void RedefineClass(TDataClass* AClass, const QString& AFields, const QString& AScript) {
    AClass->Edit();
    AClass->GetDefinition()->FromString(e2e::ClassDefinition(AClass->GetName(), AFields));
    if (!AScript.isEmpty()) AClass->SetScript(AScript);
    ASSERT_NO_THROW(AClass->Save());
    AClass->ReloadDefinition();
}

// The client's engine and context made and the classes' modules imported onto the script's global
// object under their script names; the failure's stack when an import fails, empty otherwise.
inline QString ImportClassModules(TYRClient& AClient, const QStringList& AScriptNames) {
    AClient.JSEngineCreate();
    AClient.JSContextCreate(false);
    const auto eval = [&](const QString& ACode) {
        return AClient.JSEval<TVariant>(ACode, QStringLiteral("import.js"));
    };
    eval(QStringLiteral(
             "(async () => { for (const n of ['%1']) globalThis[n] = (await import('class:' + n))[n]; "
             "globalThis.__imported = 'yes'; })().catch((e) => { globalThis.__imported = String(e.stack); "
             "}); ''")
             .arg(AScriptNames.join(QStringLiteral("', '"))));
    QElapsedTimer clock;
    clock.start();
    while (V2Str(eval(QStringLiteral("globalThis.__imported ?? ''"))).isEmpty() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        AClient.JSContextProcessMessages(false);
    }
    const QString answer = V2Str(eval(QStringLiteral("globalThis.__imported ?? 'no answer'")));
    return answer == QLatin1String("yes") ? QString() : answer;
}

} // namespace UITests
