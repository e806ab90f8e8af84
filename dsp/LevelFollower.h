#pragma once

/** Peak envelope of one channel for the meters: rises to a louder sample at once and falls back
    exponentially with a 0.1 s time constant at the rate it was made for.
*/
class LevelFollower
{
public:
    explicit LevelFollower (float sampleRate);

    /** Re-times the follower and restarts its envelope from 0. */
    void setSampleRate (float sampleRate);

    /** Feeds one sample and returns the new envelope; nothing is clamped. */
    float process (float sample) noexcept;

private:
    float envelope = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
    float releaseTime = 0.1f;
};
