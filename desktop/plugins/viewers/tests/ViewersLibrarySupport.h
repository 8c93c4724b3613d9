// Any viewer library of "viewers/" beside the tests, loaded once for the process as the file view
// loads it, and a viewer of it made in a host widget and shown at the host's size.
#pragma once

#include "desktop/ui/UI.PluginInterface.h"

#include "Client/model/Client.FileViewers.h"

#include "Common/Common.Environment.h"

#include <QFile>
#include <QHash>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace ViewersTests {

// The CreateViewer of viewers/<ALibrary>.so.
inline TCreateViewerFunction ViewerExport(const QString& ALibrary) {
    static QHash<QString, void*> handles;
    void*& handle = handles[ALibrary];
    if (!handle) {
        const QString path = Environment().fAppDir + QStringLiteral("viewers/") + ALibrary + QStringLiteral(".so");
        handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << ::dlerror();
    }
    return handle ? reinterpret_cast<TCreateViewerFunction>(::dlsym(handle, "CreateViewer")) : nullptr;
}

// A viewer of the library for the file type in the host, shown and laid over the whole host.
inline TRef<IFileViewer> NewViewer(const QString& ALibrary, const char16_t* AType, QWidget& AHost) {
    const TCreateViewerFunction create = ViewerExport(ALibrary);
    if (!create) return {};
    IFileViewer* made = nullptr;
    create(&made, AType, &AHost);
    TRef<IFileViewer> viewer = TRef<IFileViewer>::Adopt(made);
    if (viewer) {
        viewer->Show();
        viewer->SetBounds(0, 0, AHost.width(), AHost.height());
    }
    return viewer;
}

// The office tests' text document, made by the suite once for the build (ViewersOfficeTests.cpp).
QString OfficeTestText();

} // namespace ViewersTests
