#include "dsp/LevelFollower.h"

#include <cmath>

LevelFollower::LevelFollower (float sampleRate) { setSampleRate (sampleRate); }

void LevelFollower::setSampleRate (float sampleRate)
{
    envelope = 0.0f;
    attackCoefficient = 1.0f;

    // Single precision throughout; a rate of 0 gives exactly 1, so the envelope then equals |x|.
    const auto releaseSamples = sampleRate * releaseTime;
    releaseCoefficient = 1.0f - std::exp (-1.0f / releaseSamples);
}

float LevelFollower::process (float sample) noexcept
{
    const auto magnitude = std::abs (sample);

    // Strictly greater: an input equal to the envelope takes the release step, which keeps it.
    const auto share = magnitude > envelope ? attackCoefficient : releaseCoefficient;
    envelope = (magnitude - envelope) * share + envelope;

    // An infinite sample would leave the envelope infinite and then NaN for good: start afresh.
    if (! std::isfinite (envelope))
        envelope = 0.0f;

    return envelope;
}
