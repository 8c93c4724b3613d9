// The system's signers and converters for the desktop's signing and converting tests on the real
// engine: a signer of ".pdf" files and two converters of ".txt" files saved as apps of the system,
// whose scripts write their results with node:fs and refuse any file whose text starts with "bad";
// and certificates of the logged-in user.
#pragma once

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.Converter.h"
#include "Client/model/Client.Session.h"
#include "Client/script/Client.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <gtest/gtest.h>

namespace UITests {

class TSigningApps {
public:
    // A text file of that relative path and text, made by the test.
    using TTextFile = std::function<QString(const QString& ARelative, const QByteArray& AText)>;

    // Starts the client's engine and saves the apps; the session reads its lists anew.
    TSigningApps(TYRClient& AClient, TTextFile ATextFile) : fClient(AClient), fTextFile(std::move(ATextFile)) {
        AClient.JSEngineCreate();
        AClient.JSContextCreate(false);
        fApps = TRef<TApplications>(new TApplications(AClient.Session()));
        // Below the parents of the system's signers and converters, which every set-up ships.
        App(QStringLiteral("Signers.pdf"), ClientPlugins::SSignersParentID,
            "import { readFileSync, writeFileSync } from 'node:fs';\n"
            "export const pdf = { sign: async (fin, fout, cert) => {\n"
            "  const text = readFileSync(fin, 'utf8');\n"
            "  if (text.startsWith('bad')) throw new Error('no signature for ' + text);\n"
            "  writeFileSync(fout, text + ' signed' + (cert ? '' : ' without certificate'));\n"
            "} };\n");
        const QByteArray convert = "import { readFileSync, writeFileSync } from 'node:fs';\n"
                                   "const convert = async (fin, fout, format) => {\n"
                                   "  const text = readFileSync(fin, 'utf8');\n"
                                   "  if (text.startsWith('bad')) throw new Error('cannot convert ' + text);\n"
                                   "  writeFileSync(fout, text.toUpperCase() + ' as ' + format);\n"
                                   "};\n";
        App(QStringLiteral("Converters.txt"), ClientPlugins::SConvertersParentID,
            convert + "export const txt = { formats: [{ label: 'PDF document', format: 'pdf' }], convert };\n");
        App(QStringLiteral("Converters2.txt"), ClientPlugins::SConvertersParentID,
            convert + "export const txt = { formats: [{ label: 'Portable', format: 'PDF' }, { label: 'Markdown', format: 'md' }],"
                      " convert };\n");
        AClient.Session()->ClearSigningLists();
    }
    // A certificate of the logged-in user's, saved on the server and in the session's list.
    void Certificate(const QString& AName) {
        TCertificates* certificates = fClient.GetCertificates();
        ASSERT_NE(certificates, nullptr);
        auto* certificate = static_cast<TCertificate*>(certificates->Add());
        certificate->SetName(AName);
        certificate->SetValueByName(QStringLiteral("OUSR"), fClient.Session()->LoggedUserID());
        certificate->Save();
    }

private:
    void App(const QString& AName, const QString& AParentID, const QByteArray& AIndex) {
        const QString path = fTextFile(AName + QStringLiteral("/index.mjs"), AIndex);
        auto* app = static_cast<TApplication*>(fApps->Add());
        app->SetName(AName);
        app->SetLabel(AName);
        app->SetKind(QStringLiteral("A"));
        app->SetValueByName(QStringLiteral("PARENT"), AParentID);
        app->Files()->Add(QStringLiteral("index.mjs"), path);
        app->Save();
    }

    TYRClient& fClient;
    TTextFile fTextFile;
    TRef<TApplications> fApps;
};

} // namespace UITests
