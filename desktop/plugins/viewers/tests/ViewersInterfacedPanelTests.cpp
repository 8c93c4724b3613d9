// The panel's life on its count alone: 1 while built, 0 once handed over, freed by the release of
// the last reference on the GUI thread, also when that release happens on another thread.
#include "desktop/plugins/viewers/common/Viewers.InterfacedPanel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Records the count seen during construction and the thread that runs the destructor. Both are
// static because the panel is gone when the tests read them. The tests take a panel through
// AfterConstruction, counted references and the last release.
class TCountedPanel : public TInterfacedPanel {
public:
    explicit TCountedPanel(QWidget* AParent) : TInterfacedPanel(AParent) { CountWhileBuilt = RefCount(); }
    ~TCountedPanel() override { FreedOn = QThread::currentThread(); }
    void* QueryInterface(const QUuid&) noexcept override { return nullptr; }
    static inline int32_t CountWhileBuilt = -1;
    static inline QThread* FreedOn = nullptr;
};

TEST(InterfacedPanel, TheCountIsZeroWhenHandedOverAndTheLastReleaseFreesThePanel) {
    QWidget host;
    // Made with new, since the last _Release deletes it.
    auto* panel = new TCountedPanel(&host);
    EXPECT_EQ(TCountedPanel::CountWhileBuilt, 1);
    // Gives up the reference held during construction: the count falls from 1 to 0 without freeing
    // the panel.
    panel->AfterConstruction();
    EXPECT_EQ(panel->RefCount(), 0);
    const QPointer<QWidget> alive(panel);
    EXPECT_EQ(panel->_AddRef(), 1);
    EXPECT_EQ(panel->_AddRef(), 2);
    EXPECT_EQ(panel->_Release(), 1);
    ASSERT_TRUE(alive);
    EXPECT_EQ(panel->_Release(), 0);
    EXPECT_FALSE(alive);
    EXPECT_EQ(TCountedPanel::FreedOn, QThread::currentThread());
}

TEST(InterfacedPanel, ALastReleaseOnAnotherThreadFreesThePanelOnTheGuiThread) {
    QWidget host;
    auto* panel = new TCountedPanel(&host);
    panel->AfterConstruction();
    panel->_AddRef();
    const QPointer<QWidget> alive(panel);
    // Clears what an earlier test in the process may have left.
    TCountedPanel::FreedOn = nullptr;
    // The release returns 0 at once, though the panel lives on until the GUI thread handles
    // events.
    std::thread([panel] { EXPECT_EQ(panel->_Release(), 0); }).join();
    EXPECT_TRUE(alive) << "freed off the GUI thread";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive; }, 2000));
    EXPECT_EQ(TCountedPanel::FreedOn, QCoreApplication::instance()->thread());
}

} // namespace
