#include "processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>

TEST (ParameterLayout, Placeholder) {}
