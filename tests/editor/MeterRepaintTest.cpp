// What the meters ask the window to repaint: nothing while their frames stay, the rows of the moved
// strip that differ between its two frames at the next tick of its timer, and never a picture that
// differs from the window painted whole.

#include "editor/FilmStripComponent.h"
#include "editor/MeterComponent.h"
#include "tests/editor/EditorTestSupport.h"

#include <limits>

using namespace corvalin::test;

namespace
{
/** A window with no native side: it keeps the areas it is asked to repaint until the test paints
    them, as a host's window does before its next paint. */
class RecordingPeer final : public juce::ComponentPeer
{
public:
    RecordingPeer (juce::Component& c, int windowStyle) : juce::ComponentPeer (c, windowStyle) {}

    juce::RectangleList<int> takeAreas()
    {
        auto taken = areas;
        areas.clear();
        return taken;
    }

    void repaint (const juce::Rectangle<int>& area) override { areas.add (area); }

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>&, bool) override {}
    juce::Rectangle<int> getBounds() const override { return component.getBounds(); }
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p; }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p; }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return component.getLocalBounds().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::RectangleList<int> areas;
};

/** The host's window around the editor, on a peer that records instead of painting. */
class RecordingWindow final : public juce::Component
{
public:
    explicit RecordingWindow (juce::Component& content)
    {
        setSize (content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
        setVisible (true);
        addToDesktop (0);
        screen = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    }

    ~RecordingWindow() override { removeAllChildren(); }

    /** Paints only what the window was asked to, as a host's window does, and returns those areas. */
    juce::RectangleList<int> paintAskedAreas()
    {
        auto areas = dynamic_cast<RecordingPeer&> (*getPeer()).takeAreas();

        if (! areas.isEmpty())
        {
            juce::Graphics g (screen);
            g.reduceClipRegion (areas);
            paintEntireComponent (g, true);
        }

        return areas;
    }

    /** The first paint of a new window: all of it, whatever was asked. */
    void paintWhole()
    {
        dynamic_cast<RecordingPeer&> (*getPeer()).takeAreas();
        screen = paintedWhole();
    }

    juce::Image paintedWhole()
    {
        juce::Image whole (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g (whole);
        paintEntireComponent (g, true);
        return whole;
    }

    juce::Image screen;

private:
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new RecordingPeer (*this, styleFlags); }
};

FilmStripComponent& stripAt (MeterComponent& meter, int top)
{
    for (auto* c : meter.getChildren())
        if (auto* strip = dynamic_cast<FilmStripComponent*> (c); strip != nullptr && strip->getY() == top)
            return *strip;

    throw std::runtime_error ("the meter has no strip at that height");
}

int areasTouching (const juce::RectangleList<int>& areas, juce::Rectangle<float> strip)
{
    int count = 0;

    for (const auto& area : areas)
        if (area.toFloat().intersects (strip))
            ++count;

    return count;
}

/** Every area asked on the strip covers it from its left edge to its right one, and none covers
    all its rows. */
void expectRowsOfTheStripOnly (const juce::RectangleList<int>& areas, juce::Rectangle<float> strip)
{
    const auto container = strip.getSmallestIntegerContainer();

    for (const auto& area : areas)
    {
        if (! area.toFloat().intersects (strip))
            continue;

        EXPECT_LE (area.getX(), container.getX());
        EXPECT_GE (area.getRight(), container.getRight());
        EXPECT_LT (area.getHeight(), container.getHeight());
    }
}

/** The editor in a recording window, painted whole once, and the upper strip with its place there. */
struct UpperStripInWindow
{
    UpperStripInWindow (juce::Component& editor, MeterComponent& meter)
        : window (editor), upper (stripAt (meter, 0)),
          onScreen (window.getLocalArea (&upper, upper.getLocalBounds().toFloat()))
    {
        window.paintWhole();
    }

    RecordingWindow window;
    FilmStripComponent& upper;
    juce::Rectangle<float> onScreen;
};
} // namespace

TEST_F (EditorTest, MetersRepaintAtTheTickAfterTheirFrameChangesAndNeverWhileStill)
{
    struct Step
    {
        const char* what;
        float left, right;
        int upperRepaints, lowerRepaints;
    };

    // Starting from left 0.5 (frame 38) and right 0.25 (frame 19); one tick of both timers per step.
    const Step steps[] = {
        { "still", 0.5f, 0.25f, 0, 0 },
        { "still again", 0.5f, 0.25f, 0, 0 },
        { "left moves inside its frame", 0.505f, 0.25f, 0, 0 },
        { "left moves to frame 57", 0.75f, 0.25f, 1, 0 },
        { "right moves to the last frame", 0.75f, 1.0f, 0, 1 },
        { "right moves back by one frame", 0.75f, 0.98f, 0, 1 },
        { "both move", 0.0f, 0.3f, 1, 1 },
        { "both still", 0.0f, 0.3f, 0, 0 },
        { "left past the end shows the last frame", 1.5f, 0.3f, 1, 0 },
        { "left at 1, the same last frame", 1.0f, 0.3f, 0, 0 },
        { "left not a number shows frame 0", std::numeric_limits<float>::quiet_NaN(), 0.3f, 1, 0 },
        { "left 0, frame 0 still", 0.0f, 0.3f, 0, 0 },
    };

    for (const auto* sizeRatio : { "0.75", "1.0", "2" })
    {
        SCOPED_TRACE (std::string ("size ratio ") + sizeRatio);
        closeEditor();
        processor->meterLevelsLeft = 0.5f;
        processor->meterLevelsRight = 0.25f;
        SettingsFileGuard::writeMachineWideSizeRatio (sizeRatio);

        openEditor();
        auto& meter = childOfType<MeterComponent>();
        RecordingWindow window (*editor);
        auto& upper = stripAt (meter, 0);
        auto& lower = stripAt (meter, 105);
        const auto upperOnScreen = window.getLocalArea (&upper, upper.getLocalBounds().toFloat());
        const auto lowerOnScreen = window.getLocalArea (&lower, lower.getLocalBounds().toFloat());

        window.paintWhole();

        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.what);
            processor->meterLevelsLeft = step.left;
            processor->meterLevelsRight = step.right;
            upper.timerCallback();
            lower.timerCallback();

            const auto areas = window.paintAskedAreas();
            EXPECT_EQ (areasTouching (areas, upperOnScreen), step.upperRepaints);
            EXPECT_EQ (areasTouching (areas, lowerOnScreen), step.lowerRepaints);
            expectRowsOfTheStripOnly (areas, upperOnScreen);
            expectRowsOfTheStripOnly (areas, lowerOnScreen);

            // Painted in pieces, the window shows exactly what it shows painted whole.
            EXPECT_EQ (maxDifference (window.screen, window.paintedWhole()), 0);
        }
    }
}

// A paint the strip did not ask for (another window uncovering part of it) may draw a new frame
// over part of the strip only; the next tick then repaints the whole strip.
TEST_F (EditorTest, AMeterPaintedInPartIsRepaintedWholeAtTheNextTick)
{
    processor->meterLevelsLeft = 0.5f;
    openEditor();
    UpperStripInWindow shown (*editor, childOfType<MeterComponent>());
    auto& [window, upper, upperOnScreen] = shown;

    processor->meterLevelsLeft = 0.75f;
    auto leftHalf = upperOnScreen.getSmallestIntegerContainer();
    leftHalf.setWidth (leftHalf.getWidth() / 2);
    window.repaint (leftHalf);
    window.paintAskedAreas();

    upper.timerCallback();
    const auto areas = window.paintAskedAreas();
    EXPECT_TRUE (areas.containsRectangle (upperOnScreen.getSmallestIntegerContainer()));

    upper.timerCallback();
    EXPECT_TRUE (window.paintAskedAreas().isEmpty());
    EXPECT_EQ (maxDifference (window.screen, window.paintedWhole()), 0);
}

// The level moves again between a tick and its paint: the paint draws the frame of the tick, the
// one whose differing rows were asked for, and the next tick moves on to the new level.
TEST_F (EditorTest, AMeterPaintsTheFrameOfItsTickWhenTheLevelMovesBeforeThePaint)
{
    processor->meterLevelsLeft = 0.5f;
    openEditor();
    UpperStripInWindow shown (*editor, childOfType<MeterComponent>());
    auto& [window, upper, upperOnScreen] = shown;

    processor->meterLevelsLeft = 0.52f;
    upper.timerCallback();
    processor->meterLevelsLeft = 0.1f;
    window.paintAskedAreas();

    processor->meterLevelsLeft = 0.52f;
    EXPECT_EQ (maxDifference (window.screen, window.paintedWhole()), 0);

    processor->meterLevelsLeft = 0.1f;
    upper.timerCallback();
    const auto areas = window.paintAskedAreas();
    EXPECT_EQ (areasTouching (areas, upperOnScreen), 1);
    expectRowsOfTheStripOnly (areas, upperOnScreen);
    EXPECT_EQ (maxDifference (window.screen, window.paintedWhole()), 0);

    upper.timerCallback();
    EXPECT_TRUE (window.paintAskedAreas().isEmpty());
}
