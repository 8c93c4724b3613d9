// A module loaded at run time shares the host's log and error-class registry: the foundation is
// one shared library per process, not a copy per module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"

#include <QFileInfo>

namespace {

// Declared in the test binary alone, so the module can build this class from its name only if it
// looks in the same registry as the host.
QV_BASE_ERROR(EHostOnlyError, EBaseError)

struct TModule {
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test; RTLD_LOCAL
    // keeps the module's symbols out of the global lookup.
    void* handle = dlopen(QUORVANE_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ~TModule() {
        if (handle)
            dlclose(handle);
    }
    // The cast is unchecked: F must match the exported signature, and pointers got here must not
    // be called once the TModule is gone.
    template <class F> F Get(const char* name) const { return reinterpret_cast<F>(dlsym(handle, name)); }
};

} // namespace

TEST(Module, SeesTheHostsLogAndErrorRegistry) {
    TModule module;
    ASSERT_NE(module.handle, nullptr) << dlerror();
    auto moduleLog = module.Get<void* (*)()>("ModuleLog");
    auto moduleRaise = module.Get<int (*)(const char16_t*, const char*)>("ModuleRaise");
    ASSERT_NE(moduleLog, nullptr);
    ASSERT_NE(moduleRaise, nullptr);

    // Equal addresses mean one log object; a second copy of the foundation would have its own.
    EXPECT_EQ(moduleLog(), static_cast<void*>(Log()));

    // The class is registered by the host only, after the module was loaded.
    EBaseError::RegisterException<EHostOnlyError>();
    const EHostOnlyError error(QStringLiteral("THost"), QStringLiteral("Run"), 7, esError,
                               QStringLiteral("raised in the module"));
    const QString text = error.DataText();
    EXPECT_EQ(moduleRaise(reinterpret_cast<const char16_t*>(text.utf16()), EHostOnlyError::StaticClassName), 1);
}

TEST(Module, AnErrorNamesTheModuleThatRaisedItNotTheFoundation) {
    TModule module;
    ASSERT_NE(module.handle, nullptr) << dlerror();
    auto moduleError = module.Get<int (*)(char16_t*, int)>("ModuleErrorModule");
    ASSERT_NE(moduleError, nullptr);
    char16_t text[1024];
    const QString inModule = QString::fromUtf16(text, moduleError(text, 1024));
    // Only the file name is compared, so the folder may be spelled in another way.
    EXPECT_TRUE(inModule.endsWith(QFileInfo(QStringLiteral(QUORVANE_TEST_MODULE)).fileName()))
        << inModule.toStdString();
    const EServerError here(QStringLiteral("THost"), QStringLiteral("Run"), 1, esError, QStringLiteral("here"));
    EXPECT_EQ(here.Module(), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    // The module may itself be a .so, so a name fails only when it also carries the foundation's
    // name.
    for (const QString& name : {inModule, here.Module()})
        EXPECT_FALSE(QFileInfo(name).fileName().endsWith(QLatin1String(".so")) &&
                     QFileInfo(name).fileName().contains(QLatin1String("quorvane.common")))
            << name.toStdString();
}
