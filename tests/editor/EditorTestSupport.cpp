/*
 * Backs the editor tests with a fixture that opens and closes editors on one processor, and with
 * helpers that turn drawing into images and compare them pixel by pixel. Tests open an editor
 * before looking up its children, since the lookup goes through the pointer that opening fills.
 * The comparisons build on one pixel walk: ranking candidate frames uses the summed difference,
 * while the largest single difference tells how good a match is.
 */
#include "tests/editor/EditorTestSupport.h"

#include <cstdlib>
#include <stdexcept>

namespace corvalin::test
{
GuipluginAudioProcessorEditor& EditorTest::openEditor()
{
    // The old editor is destroyed before the new one is made, so a size it saves on closing is
    // there for its successor to read.
    closeEditor();
    auto* created = dynamic_cast<GuipluginAudioProcessorEditor*> (processor->createEditor());

    if (created == nullptr)
        throw std::runtime_error ("createEditor made no GuipluginAudioProcessorEditor");

    editor.reset (created);
    return *editor;
}

void EditorTest::closeEditor() { editor.reset(); }

juce::RangedAudioParameter& EditorTest::parameter (const juce::String& id)
{
    auto* p = processor->getValueTreeState().getParameter (id);

    if (p == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());

    return *p;
}

void EditorTest::setParameter (const juce::String& id, float plainValue)
{
    auto& p = parameter (id);
    // The host-facing setter takes a 0 to 1 position, so the plain value is converted through the
    // parameter's own range first.
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

juce::Component& EditorTest::child (const juce::String& name)
{
    for (auto* c : editor->getChildren())
        if (c->getName() == name)
            return *c;

    throw std::runtime_error ("the editor has no child named " + name.toStdString());
}

juce::Image render (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    painter (g);
    return image;
}

namespace
{
/** Calls `visit` with the four channel differences of every pixel of two images of one size. */
template <typename Visit>
void forEachPixelDifference (const juce::Image& a, const juce::Image& b, Visit&& visit)
{
    // The loops run over the size of a alone, so callers must have checked that b has the same
    // size.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // These channels are premultiplied by alpha, so colour hidden under full transparency
            // counts as no difference.
            const auto pa = da.getPixelColour (x, y).getPixelARGB();
            const auto pb = db.getPixelColour (x, y).getPixelARGB();
            visit (std::abs ((int) pa.getAlpha() - (int) pb.getAlpha()), std::abs ((int) pa.getRed() - (int) pb.getRed()),
                   std::abs ((int) pa.getGreen() - (int) pb.getGreen()), std::abs ((int) pa.getBlue() - (int) pb.getBlue()));
        }
    }
}
} // namespace

int maxDifference (const juce::Image& a, const juce::Image& b)
{
    // One more than the 255 a channel can differ by, so no real pixel difference equals it.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return 256;

    int worst = 0;
    forEachPixelDifference (a, b, [&] (int alpha, int red, int green, int blue)
                            { worst = std::max ({ worst, alpha, red, green, blue }); });
    return worst;
}

long long totalDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return std::numeric_limits<long long>::max();

    long long sum = 0;
    forEachPixelDifference (a, b, [&] (int alpha, int red, int green, int blue) { sum += alpha + red + green + blue; });
    return sum;
}

FrameMatch closestFrame (const juce::Image& picture, int numFrames,
                         const std::function<juce::Image (int frame)>& drawFrame)
{
    FrameMatch best;
    auto bestTotal = std::numeric_limits<long long>::max();
    auto runnerUpTotal = bestTotal;

    for (int frame = 0; frame < numFrames; ++frame)
    {
        const auto candidate = drawFrame (frame);
        const auto total = totalDifference (picture, candidate);
        const auto worst = maxDifference (picture, candidate);

        // Totals 500, 200, 300 make frame 1 best and frame 2 runner-up. A later frame that ties
        // with the best becomes runner-up, and a candidate of another size is never picked, which
        // can leave the frame at -1.
        if (total < bestTotal)
        {
            runnerUpTotal = bestTotal;
            best.runnerUpMaxDifference = best.maxDifference;
            bestTotal = total;
            best.frame = frame;
            best.maxDifference = worst;
        }
        else if (total < runnerUpTotal)
        {
            runnerUpTotal = total;
            best.runnerUpMaxDifference = worst;
        }
    }

    return best;
}

juce::Rectangle<float> onScreenBounds (const juce::Component& editor, const juce::Component& child)
{
    return editor.getLocalArea (&child, child.getLocalBounds().toFloat());
}
} // namespace corvalin::test
