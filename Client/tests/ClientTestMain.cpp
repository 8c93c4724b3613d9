// The client runs its timers' handlers on the main thread, which runs Qt's event loop.
#include "Common/Common.MainThread.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    TMainThread::SetMainThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
