// The whole window, pixel for pixel: how the editor loads, shares and paints its pictures may
// change for speed, what it shows may not. The digests were recorded from the editor with the
// pictures now in resources/ (record them again only when the pictures change); a digest that
// differs means a pixel moved. Each platform draws text with its own font rasteriser, so the
// Windows build (run under Wine 8) has digests of its own.

#include "tests/editor/EditorTestSupport.h"
#include "processor/ParameterIds.h"

#include <cstdint>
#include <vector>

using namespace corvalin::test;

namespace
{
struct ParameterSetting
{
    const char* parameterId;
    float value;
};

struct WindowCase
{
    const char* name;
    const char* storedSizeRatio;
    int width, height;
    std::vector<ParameterSetting> parameters;
    float leftLevel, rightLevel;
    std::uint64_t digestOnLinux, digestOnWindows; // FNV-1a of the ARGB pixels, row by row

    std::uint64_t digest() const
    {
#if defined(_WIN32)
        return digestOnWindows;
#else
        return digestOnLinux;
#endif
    }
};

// Every knob away from its ends, another machine type, the switches off, the meters mid-scale.
const std::vector<ParameterSetting> movedControls {
    { ParameterIds::biasKnob, 0.25f },       { ParameterIds::compKnob, 5.0f },
    { ParameterIds::crosstalkKnob, 0.5f },   { ParameterIds::lpfKnob, 10000.0f },
    { ParameterIds::hpfKnob, 1000.0f },      { ParameterIds::inputGainKnob, -6.0f },
    { ParameterIds::outputGainKnob, 6.0f },  { ParameterIds::typeDbutton, 1.0f },
    { ParameterIds::speedPower, 0.0f },      { ParameterIds::gainlockPower, 0.0f },
    { ParameterIds::powerPower, 0.0f },      { ParameterIds::os, 2.0f },
};

std::uint64_t pixelDigest (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::uint64_t digest = 0xcbf29ce484222325ull;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* row = pixels.getLinePointer (y);

        for (int i = 0; i < image.getWidth() * pixels.pixelStride; ++i)
            digest = (digest ^ row[i]) * 0x100000001b3ull;
    }

    return digest;
}

/** The window as a host's surface receives it: the editor with its children on an opaque canvas. */
juce::Image paintWindow (juce::Component& editor)
{
    juce::Image window (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (window);
    editor.paintEntireComponent (g, true);
    return window;
}
} // namespace

class EditorPixels : public EditorTest
{
};

TEST_F (EditorPixels, EveryPixelOfTheWindowStaysAsRecorded)
{
    const WindowCase cases[] = {
        { "default size, defaults", "0.75", 725, 330, {}, 0.0f, 0.0f, 0xa4b05389423121c0ull,
          0xb67ce9b95b1b027full },
        { "middle size, defaults", "1.0", 967, 440, {}, 0.0f, 0.0f, 0x3fd7364340b7054aull,
          0x1c9ea4f902370fa6ull },
        { "largest size, defaults", "2", 1450, 659, {}, 0.0f, 0.0f, 0xe88fdb05cb2baedfull,
          0x2178fd90e306db3eull },
        { "default size, moved", "0.75", 725, 330, movedControls, 0.5f, 0.25f, 0x90da6fa5d93a0debull,
          0xd4f3994b064d8a08ull },
        { "middle size, moved", "1.0", 967, 440, movedControls, 0.5f, 0.25f, 0x2969cce98b811b67ull,
          0xb1dd05c7909fc147ull },
        { "largest size, moved", "2", 1450, 659, movedControls, 0.5f, 0.25f, 0xa52676c9db767a97ull,
          0xcdbcba609913364aull },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        closeEditor();
        processor = std::make_unique<GuipluginAudioProcessor>();

        for (const auto& setting : c.parameters)
            setParameter (setting.parameterId, setting.value);

        processor->meterLevelsLeft.store (c.leftLevel);
        processor->meterLevelsRight.store (c.rightLevel);

        // Opened twice: once decoding its pictures, once taking them from the image cache.
        for (int opening = 0; opening < 2; ++opening)
        {
            SCOPED_TRACE (opening == 0 ? "first opening" : "reopened");
            closeEditor();

            if (opening == 0)
                juce::ImageCache::releaseUnusedImages();

            SettingsFileGuard::writeMachineWideSizeRatio (c.storedSizeRatio);
            auto& window = openEditor();
            ASSERT_EQ (window.getWidth(), c.width);
            ASSERT_EQ (window.getHeight(), c.height);
            const auto digest = pixelDigest (paintWindow (window));
            EXPECT_EQ (digest, c.digest()) << std::hex << "digest 0x" << digest;
        }
    }
}
