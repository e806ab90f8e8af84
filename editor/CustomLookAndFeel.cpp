#include "editor/CustomLookAndFeel.h"

#include <BinaryData.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr int lastFrame = 128;

struct StripGeometry
{
    int frameWidth, frameHeight, drawnWidth, drawnHeight;
};

constexpr StripGeometry largeKnob{156, 155, 78, 77};
constexpr StripGeometry crosstalkKnob{101, 114, 50, 57};
constexpr StripGeometry gainKnob{167, 166, 83, 83};

double linearProportion (const juce::Slider& slider)
{
    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();

    if (! (maximum > minimum))
        return 0.0;

    return juce::jlimit (0.0, 1.0, (slider.getValue() - minimum) / (maximum - minimum));
}

// The exponent puts the centre frequency at half travel. It is narrowed to single precision on
// purpose: that rounding decides the frame at the centre (5000 Hz shows frame 65, not 64).
double skewedProportion (const juce::Slider& slider, double centre)
{
    const auto p = linearProportion (slider);
    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();
    const auto exponent = (float) (std::log (0.5) / std::log ((centre - minimum) / (maximum - minimum)));

    if (! (std::isfinite (exponent) && exponent > 0.0f))
        return p;

    return std::pow (p, (double) exponent);
}

// Ceiling, not rounding: only the exact minimum shows frame 0.
void drawKnobFrame (juce::Graphics& g, const juce::Image& strip, int x, int y, double proportion,
                    const StripGeometry& geometry)
{
    if (! strip.isValid())
        return;

    const auto frame = juce::jlimit (0, lastFrame, (int) std::ceil (proportion * (double) lastFrame));

    g.drawImage (strip, x, y, geometry.drawnWidth, geometry.drawnHeight, 0, frame * geometry.frameHeight,
                 geometry.frameWidth, geometry.frameHeight, false);
}

// The image cache is keyed by the data's address, so two resources with the same bytes would be
// decoded twice. The output knob's strip is the input knob's picture byte for byte: taken under
// the input's key, both knobs share one decoded strip (some 14 MB and a tenth of the editor's
// decoding). Should the pictures ever differ, the output knob decodes its own.
juce::Image outputGainStrip()
{
    static const bool sameAsInputStrip =
        BinaryData::Output_129_pngSize == BinaryData::Input_129_pngSize
        && std::memcmp (BinaryData::Output_129_png, BinaryData::Input_129_png, (size_t) BinaryData::Input_129_pngSize) == 0;

    if (sameAsInputStrip)
        return juce::ImageCache::getFromMemory (BinaryData::Input_129_png, BinaryData::Input_129_pngSize);

    return juce::ImageCache::getFromMemory (BinaryData::Output_129_png, BinaryData::Output_129_pngSize);
}
} // namespace

//==============================================================================
CustomLookAndFeel::CustomLookAndFeel()
    : knobStrip (juce::ImageCache::getFromMemory (BinaryData::Bias_x129_png, BinaryData::Bias_x129_pngSize))
{
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                          juce::Slider& slider)
{
    drawKnobFrame (g, knobStrip, x, y, linearProportion (slider), largeKnob);
}

//==============================================================================
CustomLookAndFeel2::CustomLookAndFeel2()
    : knobStrip (juce::ImageCache::getFromMemory (BinaryData::Comp_x129_png, BinaryData::Comp_x129_pngSize))
{
}

CustomLookAndFeel2::~CustomLookAndFeel2() = default;

void CustomLookAndFeel2::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                           juce::Slider& slider)
{
    drawKnobFrame (g, knobStrip, x, y, linearProportion (slider), largeKnob);
}

//==============================================================================
CustomLookAndFeel2b::CustomLookAndFeel2b()
    : knobStrip (juce::ImageCache::getFromMemory (BinaryData::Crosswalk_x129_png, BinaryData::Crosswalk_x129_pngSize))
{
}

CustomLookAndFeel2b::~CustomLookAndFeel2b() = default;

// Drawn at 50 x 57 from the slider's corner whatever the slider's size: the editor's 45 x 60
// crosstalk knob clips the picture's right-hand columns.
void CustomLookAndFeel2b::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                            juce::Slider& slider)
{
    drawKnobFrame (g, knobStrip, x, y, linearProportion (slider), crosstalkKnob);
}

//==============================================================================
CustomLookAndFeel2c::CustomLookAndFeel2c()
    : knobStrip (juce::ImageCache::getFromMemory (BinaryData::LowPass_x129_png, BinaryData::LowPass_x129_pngSize))
{
}

CustomLookAndFeel2c::~CustomLookAndFeel2c() = default;

void CustomLookAndFeel2c::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                            juce::Slider& slider)
{
    drawKnobFrame (g, knobStrip, x, y, skewedProportion (slider, 5000.0), largeKnob);
}

//==============================================================================
CustomLookAndFeel2d::CustomLookAndFeel2d()
    : knobStrip (juce::ImageCache::getFromMemory (BinaryData::HighPass_x129_png, BinaryData::HighPass_x129_pngSize))
{
}

CustomLookAndFeel2d::~CustomLookAndFeel2d() = default;

void CustomLookAndFeel2d::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                            juce::Slider& slider)
{
    drawKnobFrame (g, knobStrip, x, y, skewedProportion (slider, 1000.0), largeKnob);
}

//==============================================================================
CustomLookAndFeel3a::CustomLookAndFeel3a()
    : knobStrip (juce::ImageCache::getFromMemory (BinaryData::Input_129_png, BinaryData::Input_129_pngSize))
{
}

CustomLookAndFeel3a::~CustomLookAndFeel3a() = default;

void CustomLookAndFeel3a::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                            juce::Slider& slider)
{
    drawKnobFrame (g, knobStrip, x, y, linearProportion (slider), gainKnob);
}

//==============================================================================
CustomLookAndFeel3b::CustomLookAndFeel3b()
    : knobStrip (outputGainStrip())
{
}

CustomLookAndFeel3b::~CustomLookAndFeel3b() = default;

void CustomLookAndFeel3b::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                            juce::Slider& slider)
{
    drawKnobFrame (g, knobStrip, x, y, linearProportion (slider), gainKnob);
}
