#include "editor/FilmStripComponent.h"

#include <cmath>
#include <cstring>

FilmStripComponent::FilmStripComponent (const std::atomic<float>* sourceToUse, float opacityToUse)
    : source (sourceToUse), opacity (opacityToUse)
{
}

FilmStripComponent::~FilmStripComponent() = default;

void FilmStripComponent::setImage (juce::Image newImage, size_t newNumFrames)
{
    image = std::move (newImage);
    numFrames = newNumFrames;
    shownFrame = frameOfLevel();
    frameToPaint = unknownFrame;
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

juce::Rectangle<int> FilmStripComponent::areaChangedBetween (size_t oldFrame, size_t newFrame) const
{
    if (oldFrame == unknownFrame || ! image.isValid())
        return getLocalBounds();

    const auto frameHeight = image.getHeight() / (int) numFrames;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (pixels.width * pixels.pixelStride);
    const auto sameRow = [&] (int row)
    {
        return std::memcmp (pixels.getLinePointer ((int) oldFrame * frameHeight + row),
                            pixels.getLinePointer ((int) newFrame * frameHeight + row), rowBytes)
               == 0;
    };

    int first = 0, last = frameHeight - 1;

    while (first <= last && sameRow (first))
        ++first;

    while (last >= first && sameRow (last))
        --last;

    if (first > last)
        return {};

    // Whole rows only: the renderer steps its resampling along each span from where the span
    // starts, so a span cut short by the clip would give other pixels than the whole strip does.
    // Two source rows more on either side cover the resampling kernel, which reads the row below.
    const auto scale = (double) getHeight() / (double) frameHeight;
    const auto top = juce::jlimit (0, getHeight(), (int) std::floor ((first - 2) * scale));
    const auto bottom = juce::jlimit (0, getHeight(), (int) std::ceil ((last + 3) * scale));
    return { 0, top, getWidth(), bottom - top };
}

void FilmStripComponent::timerCallback()
{
    // Most ticks find the frame on screen unchanged: a still meter costs no paint at all.
    const auto frame = frameOfLevel();

    if (frame == shownFrame)
        return;

    const auto changed = areaChangedBetween (shownFrame, frame);
    shownFrame = frame;

    if (! changed.isEmpty())
    {
        frameToPaint = frame;
        repaint (changed);
    }
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    if (! image.isValid() || numFrames == 0)
        return;

    const auto frame = frameToPaint != unknownFrame ? frameToPaint : frameOfLevel();
    const auto frameHeight = image.getHeight() / (int) numFrames;
    frameToPaint = unknownFrame;

    g.setOpacity (opacity);
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, (int) frame * frameHeight, image.getWidth(), frameHeight,
                 false);

    // Only the rows that differ between the frame on screen and the one asked for are repainted,
    // so a paint of another frame leaves the strip showing a mix of two.
    if (frame != shownFrame)
        shownFrame = unknownFrame;
}
