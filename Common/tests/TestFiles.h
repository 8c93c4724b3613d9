// Small helpers of the tests that read and write real files and look at the errors raised.
#pragma once

#include "Common/Common.SysUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace TestFiles {

// The whole file, or nothing when it cannot be read.
inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the file (and its folders) with exactly these bytes.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The message of the E that run raises, or "<no error>".
template <class E> QString MessageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const E& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

} // namespace TestFiles
