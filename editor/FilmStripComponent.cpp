#include "editor/FilmStripComponent.h"

#include <cmath>

FilmStripComponent::FilmStripComponent (const std::atomic<float>* sourceToUse, float opacityToUse)
    : source (sourceToUse), opacity (opacityToUse)
{
}

FilmStripComponent::~FilmStripComponent() = default;

void FilmStripComponent::setImage (juce::Image newImage, size_t newNumFrames)
{
    image = std::move (newImage);
    numFrames = newNumFrames;
    shownFrame = unknownFrame;
    repaintRequested = true;
    repaint();
    startTimerHz (30);
}

size_t FilmStripComponent::frameOfLevel() const
{
    auto level = source != nullptr ? source->load() : 0.0f;

    if (! (level > 0.0f))
        level = 0.0f;

    // Truncation, unlike the knobs' ceiling; compared before the conversion so that infinity
    // and huge levels land on the last frame rather than overflow the integer.
    const auto scaled = level * (float) numFrames;
    return scaled >= (float) numFrames ? numFrames - 1 : (size_t) scaled;
}

void FilmStripComponent::timerCallback()
{
    // Most ticks find the frame on screen unchanged: a still meter costs no paint at all.
    if (frameOfLevel() == shownFrame)
        return;

    repaintRequested = true;
    repaint();
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    if (! image.isValid() || numFrames == 0)
        return;

    const auto frame = frameOfLevel();
    const auto frameHeight = image.getHeight() / (int) numFrames;

    g.setOpacity (opacity);
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, (int) frame * frameHeight, image.getWidth(), frameHeight,
                 false);

    // The window paints all it was asked to in one pass, so the paint that answers this strip's
    // own repaint covers the whole strip.
    if (repaintRequested)
        shownFrame = frame;
    else if (frame != shownFrame)
        shownFrame = unknownFrame;

    repaintRequested = false;
}
