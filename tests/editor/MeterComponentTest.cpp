// The VU meter and its film strips: the frame a level selects, truncated and clamped, checked on
// pixels against the strip's own frames.

#include "editor/FilmStripComponent.h"
#include "editor/MeterComponent.h"
#include "tests/editor/EditorTestSupport.h"

#include <BinaryData.h>

#include <limits>

using namespace corvalin::test;

namespace
{
constexpr int vuFrames = 76;

FilmStripComponent& stripAt (MeterComponent& meter, int top)
{
    for (auto* c : meter.getChildren())
        if (auto* strip = dynamic_cast<FilmStripComponent*> (c); strip != nullptr && strip->getY() == top)
            return *strip;

    throw std::runtime_error ("the meter has no strip at that height");
}

FrameMatch shownVuFrame (FilmStripComponent& strip, const void* data, int size)
{
    const auto image = juce::ImageCache::getFromMemory (data, size);
    const auto picture = render (strip);
    return closestFrame (picture, vuFrames,
                         [&] (int frame)
                         {
                             return draw (picture.getWidth(), picture.getHeight(), [&] (juce::Graphics& g)
                                          { g.drawImage (image, 0, 0, 176, 95, 0, frame * 190, 355, 190, false); });
                         });
}

/** A strip one pixel wide whose row r is opaque with red r, to read back which rows were drawn. */
juce::Image numberedRows (int height)
{
    juce::Image image (juce::Image::ARGB, 1, height, true);

    for (int row = 0; row < height; ++row)
        image.setPixelAt (0, row, juce::Colour ((juce::uint8) row, 0, 0));

    return image;
}
} // namespace

TEST_F (EditorTest, MetersShowTheFrameOfTheirLevels)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct LevelCase
    {
        float level;
        int frame;
    };

    // Negative, not-a-number and zero levels rest at frame 0; truncation, not rounding, picks the
    // frame (0.012 x 76 = 0.91, 0.5118 x 76 = 38.9); 1 and everything above it, infinity too,
    // stay on the last frame.
    const LevelCase cases[] = { { -0.2f, 0 },    { 0.0f, 0 },  { nan, 0 },   { 0.012f, 0 }, { 0.25f, 19 },
                                { 0.5f, 38 },    { 0.5118f, 38 }, { 0.75f, 57 }, { 1.0f, 75 },  { 1.5f, 75 },
                                { inf, 75 } };
    const int numCases = (int) std::size (cases);

    openEditor();
    auto& meter = childOfType<MeterComponent>();

    for (int i = 0; i < numCases; ++i)
    {
        // The right level runs through the table in another order, so the strips cannot be
        // reading one and the same float.
        const auto& left = cases[i];
        const auto& right = cases[(i + 3) % numCases];
        SCOPED_TRACE ("left " + juce::String (left.level) + ", right " + juce::String (right.level));
        processor->meterLevelsLeft = left.level;
        processor->meterLevelsRight = right.level;

        const auto upper = shownVuFrame (stripAt (meter, 0), BinaryData::VU1_x76_png, BinaryData::VU1_x76_pngSize);
        EXPECT_EQ (upper.frame, left.frame);
        EXPECT_LE (upper.maxDifference, pixelTolerance);
        EXPECT_GT (upper.runnerUpMaxDifference, pixelTolerance);

        const auto lower = shownVuFrame (stripAt (meter, 105), BinaryData::VU2_x76_png, BinaryData::VU2_x76_pngSize);
        EXPECT_EQ (lower.frame, right.frame);
        EXPECT_LE (lower.maxDifference, pixelTolerance);
    }
}

TEST (MeterComponent, StripsKeepTheirBoundsWhateverTheMeterSize)
{
    std::atomic<float> left { 0.0f }, right { 0.0f };
    MeterComponent meter (&left, &right);
    meter.setBounds (0, 0, 300, 120);

    EXPECT_EQ (stripAt (meter, 0).getBounds(), juce::Rectangle<int> (0, 0, 176, 95));
    EXPECT_EQ (stripAt (meter, 105).getBounds(), juce::Rectangle<int> (0, 105, 176, 95));
    EXPECT_TRUE (stripAt (meter, 0).isVisible());
    EXPECT_TRUE (stripAt (meter, 0).isTimerRunning());
    EXPECT_TRUE (stripAt (meter, 105).isTimerRunning());
}

TEST (FilmStripComponent, IsIdleUntilItHasAnImage)
{
    std::atomic<float> level { 0.5f };
    FilmStripComponent strip (&level, 1.0f);
    strip.setBounds (0, 0, 10, 10);

    EXPECT_FALSE (strip.isTimerRunning());
    EXPECT_EQ (maxDifference (render (strip), draw (10, 10, [] (juce::Graphics&) {})), 0);

    strip.setImage (numberedRows (30), 3);
    EXPECT_TRUE (strip.isTimerRunning());
    EXPECT_EQ (strip.getTimerInterval(), 33);
}

// 100 rows in 3 frames make frames of 33 rows; the last row is never shown.
TEST (FilmStripComponent, FramesAreTheImageHeightDividedByTheirCount)
{
    struct RowsCase
    {
        float level;
        int firstRow;
    };

    const RowsCase cases[] = { { 0.0f, 0 }, { 0.34f, 33 }, { 0.5f, 33 }, { 0.9f, 66 }, { 1.0f, 66 } };

    std::atomic<float> level { 0.0f };
    FilmStripComponent strip (&level, 1.0f);
    strip.setImage (numberedRows (100), 3);
    strip.setBounds (0, 0, 1, 33);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("level " + juce::String (c.level));
        level = c.level;
        const auto picture = render (strip);

        for (int y = 0; y < 33; ++y)
            EXPECT_EQ (picture.getPixelAt (0, y).getRed(), c.firstRow + y) << "row " << y;
    }
}

TEST (FilmStripComponent, DrawsItsFrameAtItsOpacity)
{
    std::atomic<float> level { 0.0f };
    FilmStripComponent half (&level, 0.5f), whole (&level, 1.0f);

    // One opaque frame drawn pixel for pixel, so that no resampling touches its alpha.
    for (auto* strip : { &half, &whole })
    {
        strip->setImage (numberedRows (4), 1);
        strip->setBounds (0, 0, 1, 4);
    }

    EXPECT_NEAR (render (half).getPixelAt (0, 1).getAlpha(), 128, 1);
    EXPECT_EQ (render (whole).getPixelAt (0, 1).getAlpha(), 255);
}

// A new image drops the frame that a tick asked to be painted from the old one.
TEST (FilmStripComponent, ANewImageShowsTheFrameOfTheLevel)
{
    std::atomic<float> level { 0.9f };
    FilmStripComponent strip (&level, 1.0f);
    strip.setImage (numberedRows (100), 3);
    strip.setBounds (0, 0, 1, 33);

    level = 0.0f;
    strip.timerCallback();
    level = 0.5f;
    strip.setImage (numberedRows (100), 3);

    EXPECT_EQ (render (strip).getPixelAt (0, 0).getRed(), 33);
}
