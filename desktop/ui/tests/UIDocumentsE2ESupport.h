// What the files view's and the file view's tests on the real server program share: a desktop
// client logged in as root whose errors are recorded, viewer records of SYS$VIEWER saved on the
// server naming the tests' recording viewers (viewers/recording1.so, 2, 3 beside the tests), and
// the log each of those libraries keeps.
#pragma once

#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/documents/UI.FileView.h"

#include "server/tests/e2e/E2ESupport.h"

#include "Client/model/Client.FileViewers.h"
#include "Client/model/Client.Session.h"
#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <memory>

namespace UITests {

class TDocumentsE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        if (HasFatalFailure()) return;
        Client = std::make_unique<TYRClient>([] { return TRef<ISession>(MakeRef<TClientSession>().get()); },
                                             [this](TErrorData* AError) {
                                                 Errors << QStringLiteral("%1 %2").arg(AError->_kind).arg(
                                                     QString::fromUtf16(AError->_error));
                                             });
        ASSERT_TRUE(Client->Login(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), QStringLiteral("root"),
                                  Server->RootPassword, QStringLiteral("quor.vane.cv"), false));
    }
    void TearDown() override {
        Client.reset();
        TServerTest::TearDown();
    }
    // A file view of the client, 400 x 300, shown.
    std::unique_ptr<TFileView> NewFileView() {
        auto view = std::make_unique<TFileView>();
        view->SetClient(Client.get());
        view->resize(400, 300);
        view->show();
        return view;
    }
    // A viewer record saved on the server: the type, the library's base name and the auto-load
    // limit in KiB. The set-up ships a viewer for most types: that record is changed then.
    void AddViewer(const QString& AType, const QString& ALibrary, int64_t ALimit = 0) {
        TFileViewers* viewers = Client->GetFileViewers();
        ASSERT_NE(viewers, nullptr);
        TFileViewRecord* record = viewers->GetByFileType(AType);
        if (record && record->GetFileType().compare(AType, Qt::CaseInsensitive) == 0)
            record->Edit();
        else
            record = static_cast<TFileViewRecord*>(viewers->Add());
        record->SetFileType(AType);
        record->SetLibrary_(ALibrary);
        record->SetSizeLimitForAutoLoad(ALimit);
        record->Save();
    }
    // The calls the library's viewers received, in order; empty before the library is loaded.
    static QStringList ViewerLog(const QString& ALibrary) {
        const QByteArray path =
            QFile::encodeName(Environment().fAppDir + QStringLiteral("viewers/") + ALibrary + QStringLiteral(".so"));
        void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return {};
        using TLog = QStringList* (*)();
        auto log = reinterpret_cast<TLog>(::dlsym(handle, "RecordingViewerLog"));
        QStringList calls = log ? *log() : QStringList();
        ::dlclose(handle);
        return calls;
    }
    static void ClearViewerLog(const QString& ALibrary) {
        const QByteArray path =
            QFile::encodeName(Environment().fAppDir + QStringLiteral("viewers/") + ALibrary + QStringLiteral(".so"));
        if (void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD)) {
            using TLog = QStringList* (*)();
            if (auto log = reinterpret_cast<TLog>(::dlsym(handle, "RecordingViewerLog"))) log()->clear();
            ::dlclose(handle);
        }
    }
    // A file of that size in the test's folder.
    QString FileOf(const QString& AName, qint64 ASize) {
        QString path = Folder.filePath(AName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(ASize, 'x'));
        return path;
    }

    // A file of that text at the relative path in the test's folder, its folders made.
    QString TextFileOf(const QString& ARelative, const QByteArray& AText) {
        QString path = Folder.filePath(ARelative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
        return path;
    }

    std::unique_ptr<TYRClient> Client;
    QStringList Errors;
    QTemporaryDir Folder;
};

} // namespace UITests
