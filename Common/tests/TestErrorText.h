// The message of the error that a call raises, for tests that check a Part's exact error texts.
#pragma once

#include "Common.SysUtils.h"

#include <QString>

template <class F> QString ErrorOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}
