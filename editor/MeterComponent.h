#pragma once

#include "editor/FilmStripComponent.h"

#include <atomic>

/** The two VU needles, one above the other: the upper on the left level, the lower on the right. */
class MeterComponent : public juce::Component
{
public:
    MeterComponent (const std::atomic<float>* leftLevel, const std::atomic<float>* rightLevel);
    ~MeterComponent() override;

    void resized() override;

private:
    FilmStripComponent leftStrip;
    FilmStripComponent rightStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
