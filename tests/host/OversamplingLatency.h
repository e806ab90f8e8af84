#pragma once

namespace corvalin::conformance
{
/** The integer part of the oversampler's latency for each "os" index (polyphase IIR, full
    quality). The real-time test derives the same figures from the framework's oversampler. */
inline constexpr int latencyForOversampling[] = { 0, 3, 4, 4 };
} // namespace corvalin::conformance
