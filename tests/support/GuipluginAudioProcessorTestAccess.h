#pragma once

#include "processor/GuipluginAudioProcessor.h"

/** Lets tests reach the processor's stages, whose state a block does not return. */
struct GuipluginAudioProcessorTestAccess
{
    static CompressorProcessor<float>& compressor (GuipluginAudioProcessor& processor) { return processor.compressor; }
    static TapeMachineBank& tapeMachineBank (GuipluginAudioProcessor& processor) { return processor.tapeMachineBank; }
};
