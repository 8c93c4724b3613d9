// The "PackageManagerView" of a start app's script in the host of a main window logged in to the
// real server: its row makes the package window, and the script's calls reach it by name (the mode
// before the source, the mode made an integer, no changes reported in install mode).
#include "desktop/shell/tests/CalvenorE2ESupport.h"

#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"

using namespace CalvenorE2E;

namespace {

TEST_F(ViewHostE2ETest, APackageManagerViewTakesItsModeBeforeItsSource) {
    ASSERT_NE(OpenAs(false), nullptr);
    Eval(QStringLiteral("globalThis.page = new PageView(deskApp); globalThis.pm = new PackageManagerView(page)"));
    auto* manager = dynamic_cast<CalvenorView::TPackageManager*>(Native(QStringLiteral("pm")));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->Client(), fWindow->yrClient());
    EXPECT_EQ(Eval(QStringLiteral("pm.mode")).AsInteger(), -1);

    // The source before the mode: the script hears why, and the window stays empty.
    EXPECT_EQ(Eval(QStringLiteral("try { pm.source = deskApp; 'set' } catch (e) { e.message }")).AsString(),
              QStringLiteral("Cannot load package before setting the mode to Install or Create."));
    EXPECT_TRUE(manager->Changes().empty());

    for (const auto& [value, mode] : {std::pair{"'1'", 1}, std::pair{"'x'", 0}, std::pair{"1.7", 1}, std::pair{"0", 0}}) {
        Eval(QStringLiteral("pm.mode = %1").arg(QLatin1String(value)));
        EXPECT_EQ(manager->GetMode(), mode) << value;
        EXPECT_EQ(Eval(QStringLiteral("pm.mode")).AsInteger(), mode) << value;
    }
    manager->SetIsModified(true);
    EXPECT_FALSE(Eval(QStringLiteral("pm.modified")).AsBoolean()) << "install mode reports no changes";
    Eval(QStringLiteral("pm.mode = 1"));
    EXPECT_TRUE(Eval(QStringLiteral("pm.modified")).AsBoolean());
    EXPECT_FALSE(Eval(QStringLiteral("pm.installing")).AsBoolean());
}

} // namespace
