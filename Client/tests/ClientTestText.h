// Texts in the record model's tests: QString printed readably by gtest, and the message a step
// raises.
#pragma once

#include "Common/Common.SysUtils.h"

#include <QString>

#include <functional>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    *AOut << '"' << AText.toStdString() << '"';
}
QT_END_NAMESPACE

namespace ClientModelTests {

// The message of the error the action raises, or "<nothing raised>".
inline QString Raised(const std::function<void()>& AAction) {
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

} // namespace ClientModelTests
