// The message of the error that a call raises, for tests that check exact error texts.
#pragma once

#include "Common/tests/TestFiles.h"

template <class F> QString ErrorOf(F&& f) {
    return TestFiles::MessageOf<Exception>(std::forward<F>(f));
}
