// Unit tests run with a JUCE message manager on the main thread and with the user's folders
// pointed at a temporary home, so nothing lands in a real documents or settings folder.

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    corvalin::test::isolateUserFolders();
    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
