// The seven knob look-and-feels, checked on pixels: a knob's picture must be the strip frame
// that its value selects, drawn from the knob's corner at the class's fixed size.

#include "editor/CustomLookAndFeel.h"
#include "processor/ParameterIds.h"
#include "tests/editor/EditorTestSupport.h"

#include <BinaryData.h>

using namespace corvalin::test;

namespace
{
constexpr int knobFrames = 129;

struct KnobStrip
{
    const char* parameterId;
    std::function<std::unique_ptr<juce::LookAndFeel>()> makeLookAndFeel;
    const char* data;
    int size;
    int frameWidth, frameHeight, drawnWidth, drawnHeight;
    int knobWidth, knobHeight; // the editor's base bounds
};

template <class LookAndFeelClass>
std::function<std::unique_ptr<juce::LookAndFeel>()> maker()
{
    return [] { return std::make_unique<LookAndFeelClass>(); };
}

const std::vector<KnobStrip>& knobStrips()
{
    static const std::vector<KnobStrip> strips {
        { ParameterIds::biasKnob, maker<CustomLookAndFeel>(), BinaryData::Bias_x129_png, BinaryData::Bias_x129_pngSize,
          156, 155,
          78, 77, 78, 77 },
        { ParameterIds::compKnob, maker<CustomLookAndFeel2>(), BinaryData::Comp_x129_png,
          BinaryData::Comp_x129_pngSize, 156, 155,
          78, 77, 78, 77 },
        { ParameterIds::crosstalkKnob, maker<CustomLookAndFeel2b>(), BinaryData::Crosswalk_x129_png,
          BinaryData::Crosswalk_x129_pngSize, 101, 114, 50, 57, 45, 60 },
        { ParameterIds::lpfKnob, maker<CustomLookAndFeel2c>(), BinaryData::LowPass_x129_png,
          BinaryData::LowPass_x129_pngSize, 156,
          155, 78, 77, 78, 77 },
        { ParameterIds::hpfKnob, maker<CustomLookAndFeel2d>(), BinaryData::HighPass_x129_png,
          BinaryData::HighPass_x129_pngSize,
          156, 155, 78, 77, 78, 77 },
        { ParameterIds::inputGainKnob, maker<CustomLookAndFeel3a>(), BinaryData::Input_129_png,
          BinaryData::Input_129_pngSize, 167,
          166, 83, 83, 83, 83 },
        { ParameterIds::outputGainKnob, maker<CustomLookAndFeel3b>(), BinaryData::Output_129_png,
          BinaryData::Output_129_pngSize,
          167, 166, 83, 83, 83, 83 },
    };
    return strips;
}

const KnobStrip& stripOf (const juce::String& parameterId)
{
    for (const auto& strip : knobStrips())
        if (parameterId == strip.parameterId)
            return strip;

    throw std::runtime_error ("no strip for " + parameterId.toStdString());
}

/** Frame k of the strip as the knob must show it: at the drawn size, from the corner, clipped
    to the knob, scaled to a picture of the given size. */
juce::Image expectedFrame (const KnobStrip& strip, int frame, int width, int height)
{
    const auto image = juce::ImageCache::getFromMemory (strip.data, strip.size);
    return draw (width, height,
                 [&] (juce::Graphics& g)
                 {
                     g.addTransform (juce::AffineTransform::scale ((float) width / (float) strip.knobWidth,
                                                                   (float) height / (float) strip.knobHeight));
                     g.drawImage (image, 0, 0, strip.drawnWidth, strip.drawnHeight, 0, frame * strip.frameHeight,
                                  strip.frameWidth, strip.frameHeight, false);
                 });
}

FrameMatch shownFrame (juce::Component& knob, const KnobStrip& strip, float scale = 1.0f)
{
    const auto picture = render (knob, scale);
    return closestFrame (picture, knobFrames, [&] (int frame)
                         { return expectedFrame (strip, frame, picture.getWidth(), picture.getHeight()); });
}

struct FrameCase
{
    const char* parameterId;
    double value;
    int frame;
};

// Every knob: frame 0 only at the minimum, at least frame 1 from the smallest step above it (the
// high-pass skew, (0.001 / 19980)^0.2299 x 128 = 2.7, makes that frame 3), frame 128 at the
// maximum; the gains' centre; the filters' skew with its single-precision exponent, which puts
// 5000 Hz on the low-pass knob just past half travel.
const FrameCase frameCases[] = {
    { ParameterIds::biasKnob, 0.0, 0 },            { ParameterIds::biasKnob, 0.00001, 1 },
    { ParameterIds::biasKnob, 0.5, 128 },          { ParameterIds::compKnob, 0.0, 0 },
    { ParameterIds::compKnob, 0.001, 1 },          { ParameterIds::compKnob, 10.0, 128 },
    { ParameterIds::crosstalkKnob, 0.0, 0 },       { ParameterIds::crosstalkKnob, 0.001, 1 },
    { ParameterIds::crosstalkKnob, 1.0, 128 },     { ParameterIds::lpfKnob, 20.0, 0 },
    { ParameterIds::lpfKnob, 20.001, 1 },          { ParameterIds::lpfKnob, 20000.0, 128 },
    { ParameterIds::lpfKnob, 5000.0, 65 },         { ParameterIds::lpfKnob, 10000.0, 91 },
    { ParameterIds::hpfKnob, 20.0, 0 },            { ParameterIds::hpfKnob, 20.001, 3 },
    { ParameterIds::hpfKnob, 20000.0, 128 },       { ParameterIds::hpfKnob, 1000.0, 64 },
    { ParameterIds::hpfKnob, 10000.0, 110 },       { ParameterIds::inputGainKnob, -24.0, 0 },
    { ParameterIds::inputGainKnob, -23.999, 1 },   { ParameterIds::inputGainKnob, 24.0, 128 },
    { ParameterIds::inputGainKnob, 0.0, 64 },      { ParameterIds::outputGainKnob, -24.0, 0 },
    { ParameterIds::outputGainKnob, -23.999, 1 },  { ParameterIds::outputGainKnob, 24.0, 128 },
    { ParameterIds::outputGainKnob, 0.0, 64 },
};
} // namespace

// The look-and-feels on sliders that hold exactly the value given, over their parameter's range.
TEST (KnobLookAndFeel, EachKnobShowsTheStripFrameOfItsValue)
{
    GuipluginAudioProcessor processor;

    for (const auto& c : frameCases)
    {
        SCOPED_TRACE (juce::String (c.parameterId) + " at " + juce::String (c.value, 6));
        const auto& strip = stripOf (c.parameterId);
        const auto range = processor.getValueTreeState().getParameter (c.parameterId)->getNormalisableRange();

        auto lookAndFeel = strip.makeLookAndFeel();
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (lookAndFeel.get());
        knob.setRange (range.start, range.end);
        knob.setValue (c.value, juce::dontSendNotification);
        ASSERT_EQ (knob.getValue(), c.value);
        knob.setBounds (0, 0, strip.knobWidth, strip.knobHeight);

        const auto match = shownFrame (knob, strip);
        EXPECT_EQ (match.frame, c.frame);
        EXPECT_LE (match.maxDifference, pixelTolerance);
        EXPECT_GT (match.runnerUpMaxDifference, pixelTolerance);

        knob.setLookAndFeel (nullptr);
    }
}

// The 50 x 57 crosstalk picture is drawn from the corner of its 45 x 60 knob, not fitted to it:
// five columns fall outside and the bottom three rows stay empty.
TEST (KnobLookAndFeel, CrosstalkPictureIsClippedByItsKnob)
{
    const auto& strip = stripOf (ParameterIds::crosstalkKnob);
    CustomLookAndFeel2b lookAndFeel;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    knob.setBounds (0, 0, 45, 60);

    const auto shown = render (knob);
    const auto image = juce::ImageCache::getFromMemory (strip.data, strip.size);
    const auto whole = draw (50, 57, [&] (juce::Graphics& g)
                             { g.drawImage (image, 0, 0, 50, 57, 0, 64 * strip.frameHeight, 101, 114, false); });

    EXPECT_LE (maxDifference (shown.getClippedImage ({ 0, 0, 45, 57 }), whole.getClippedImage ({ 0, 0, 45, 57 })),
               pixelTolerance);
    EXPECT_EQ (maxDifference (shown.getClippedImage ({ 0, 57, 45, 3 }), draw (45, 3, [] (juce::Graphics&) {})), 0);

    knob.setLookAndFeel (nullptr);
}

// In the editor, each knob follows its parameter through its attachment and is drawn with its
// own look-and-feel, at the window's scale.
TEST_F (EditorTest, KnobsShowTheFrameOfTheirParameter)
{
    struct ParameterCase
    {
        const char* parameterId;
        float value;
        int frame;
    };

    // Values that the parameters hold exactly (their float grid keeps them as they are).
    const ParameterCase cases[] = {
        { ParameterIds::biasKnob, 0.0f, 0 },           { ParameterIds::biasKnob, 0.00001f, 1 },
        { ParameterIds::biasKnob, 0.5f, 128 },         { ParameterIds::compKnob, 10.0f, 128 },
        { ParameterIds::crosstalkKnob, 1.0f, 128 },    { ParameterIds::lpfKnob, 5000.0f, 65 },
        { ParameterIds::lpfKnob, 10000.0f, 91 },       { ParameterIds::lpfKnob, 20000.0f, 128 },
        { ParameterIds::hpfKnob, 10000.0f, 110 },      { ParameterIds::hpfKnob, 20.0f, 0 },
        { ParameterIds::inputGainKnob, -24.0f, 0 },    { ParameterIds::outputGainKnob, 24.0f, 128 },
    };

    auto& window = openEditor();
    const auto scale = (float) window.getWidth() / 967.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterId) + " at " + juce::String (c.value, 6));
        setParameter (c.parameterId, c.value);

        auto& knob = child (c.parameterId);
        const auto match = shownFrame (knob, stripOf (c.parameterId), scale);
        EXPECT_EQ (match.frame, c.frame);
        EXPECT_LE (match.maxDifference, pixelTolerance);
    }
}
