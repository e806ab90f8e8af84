/*
 * Feeds two film strips from a pair of level atomics, which the caller owns and must keep alive.
 */
#include "editor/MeterComponent.h"

#include <BinaryData.h>

namespace
{
// Must equal the frame count of both pictures, as it divides their height; a level of 0.5 selects
// frame 38.
constexpr size_t vuFrames = 76;
}

MeterComponent::MeterComponent (const std::atomic<float>* leftLevel, const std::atomic<float>* rightLevel)
    : leftStrip (leftLevel, 1.0f), rightStrip (rightLevel, 1.0f)
{
    auto upper = juce::ImageCache::getFromMemory (BinaryData::VU1_x76_png, BinaryData::VU1_x76_pngSize);
    auto lower = juce::ImageCache::getFromMemory (BinaryData::VU2_x76_png, BinaryData::VU2_x76_pngSize);

    leftStrip.setImage (upper, vuFrames);
    rightStrip.setImage (lower, vuFrames);

    addAndMakeVisible (leftStrip);
    addAndMakeVisible (rightStrip);
}

MeterComponent::~MeterComponent() = default;

// Fixed bounds in the meter's own coordinates: the editor scales the meter as a whole.
void MeterComponent::resized()
{
    // 95 + 10 + 95 fills the editor's height of 200.
    leftStrip.setBounds (0, 0, 176, 95);
    rightStrip.setBounds (0, 105, 176, 95);
}
