// corvalin-editor-screenshot [FOLDER]: draws the real editor, on a real processor, into
// FOLDER/editor-default.png (its first size, 725 x 330) and FOLDER/editor-largest.png
// (1450 x 660), with the knobs, switches and meters set apart from their defaults. FOLDER is
// docs/ of the source tree unless given.
//
// Like the tests, it points HOME at a temporary folder and sets any machine-wide settings file
// aside while it runs, so it leaves no preset or settings file behind.

#include "editor/GuipluginAudioProcessorEditor.h"
#include "processor/GuipluginAudioProcessor.h"
#include "tests/support/SettingsFileGuard.h"
#include "tests/support/TestEnvironment.h"

#include <cstdio>

namespace
{
struct Scene
{
    const char* fileName;
    int width, height;
    std::vector<std::pair<const char*, float>> parameters; // plain values
    float leftLevel, rightLevel;
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

bool render (const Scene& scene, const juce::File& folder)
{
    GuipluginAudioProcessor processor;

    for (const auto& [id, value] : scene.parameters)
        if (auto* parameter = processor.getValueTreeState().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    processor.meterLevelsLeft = scene.leftLevel;
    processor.meterLevelsRight = scene.rightLevel;

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (scene.width, scene.height);

    const auto file = folder.getChildFile (scene.fileName);
    const auto written = writePng (editor->createComponentSnapshot (editor->getLocalBounds()), file);
    std::printf ("%s %s (%d x %d)\n", written ? "wrote" : "could not write", file.getFullPathName().toRawUTF8(),
                 editor->getWidth(), editor->getHeight());
    return written;
}
} // namespace

int main (int argc, char** argv)
{
    corvalin::test::isolateUserFolders();
    const corvalin::test::SettingsFileGuard settingsFile;
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File (CORVALIN_SOURCE_DIR).getChildFile ("docs");
    folder.createDirectory();

    const Scene scenes[] = {
        { "editor-default.png",
          725,
          330,
          { { "biasKnob", 0.18f },
            { "compKnob", 6.5f },
            { "crosstalkKnob", 0.35f },
            { "lpfKnob", 8000.0f },
            { "hpfKnob", 120.0f },
            { "inputGainKnob", 6.0f },
            { "outputGainKnob", -4.5f },
            { "typeCbutton", 1.0f },
            { "os", 1.0f } },
          0.62f,
          0.47f },
        { "editor-largest.png",
          1450,
          660,
          { { "biasKnob", 0.42f },
            { "compKnob", 2.0f },
            { "crosstalkKnob", 0.8f },
            { "lpfKnob", 3000.0f },
            { "hpfKnob", 450.0f },
            { "inputGainKnob", -8.0f },
            { "outputGainKnob", 12.0f },
            { "typeEbutton", 1.0f },
            { "speedPower", 0.0f },
            { "os", 3.0f } },
          0.85f,
          0.31f },
    };

    bool allWritten = true;

    for (const auto& scene : scenes)
        allWritten = render (scene, folder) && allWritten;

    return allWritten ? 0 : 1;
}
