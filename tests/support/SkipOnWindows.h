#pragma once

#include <gtest/gtest.h>

// A test whose subject Windows does not have says so, with the reason, and is counted as skipped.
#if defined(_WIN32)
 #define CORVALIN_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "not on Windows: " << reason
#else
 #define CORVALIN_SKIP_ON_WINDOWS(reason) static_cast<void> (reason)
#endif
