#pragma once

#include "dsp/CompressorProcessor.h"

/** Lets tests read the compressor's engine, whose state the processing calls do not return. */
struct CompressorTestAccess
{
    static CompressorEngine<float>& engine (CompressorProcessor<float>& compressor) { return *compressor.engine; }
};
