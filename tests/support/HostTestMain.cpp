// Host tests load the built bundle; the bundle's preset folder lands in a temporary home.

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    corvalin::test::isolateUserFolders();
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
