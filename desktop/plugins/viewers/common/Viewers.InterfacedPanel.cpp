// The panel every viewer is built on: a widget whose life is its reference count alone.
#include "desktop/plugins/viewers/common/Viewers.InterfacedPanel.h"

#include "Common/Common.Log.h"
#include "Common/Common.SysUtils.h"

#include <QCoreApplication>
#include <QThread>

namespace {
// Sets the sign bit, so a count in destruction is never 1: a reference taken and dropped inside
// the destructor goes 0x80000000, 0x80000001 and back, and _Release frees nothing a second time.
constexpr int32_t SDestroying = int32_t(0x80000000);
}

TInterfacedPanel::TInterfacedPanel(QWidget* AParent) : QWidget(AParent) {}

TInterfacedPanel::~TInterfacedPanel() {
    // RefCount strips the mark, so a panel freed by its last _Release reads 0 here.
    if (RefCount() == 0) return;
    Log()->LogError(QString::fromLatin1(SInvalidPointer), QStringLiteral("TInterfacedPanel"));
    Q_ASSERT_X(false, "TInterfacedPanel", SInvalidPointer);
}

int32_t TInterfacedPanel::_AddRef() noexcept {
    return fRefCount.fetch_add(1, std::memory_order_acq_rel) + 1;
}

int32_t TInterfacedPanel::_Release() noexcept {
    const int32_t before = fRefCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before != 1) return before - 1;
    int32_t expected = 0;
    // A reference taken on another thread since the subtraction makes the exchange fail with
    // expected at 1, and the panel lives on.
    while (!fRefCount.compare_exchange_weak(expected, expected | SDestroying, std::memory_order_acq_rel))
        if ((expected & ~SDestroying) != 0) return expected;
    Free();
    return 0;
}

void TInterfacedPanel::AfterConstruction() noexcept {
    // Subtracts directly, since _Release would free the panel on reaching 0.
    fRefCount.fetch_sub(1, std::memory_order_acq_rel);
}

void TInterfacedPanel::Free() noexcept {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        delete this;
        return;
    }
    QMetaObject::invokeMethod(
        application, [this] { delete this; }, Qt::QueuedConnection);
}
