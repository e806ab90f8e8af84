// corvalin-editor-screenshot [FOLDER]: draws the real editor, on a real processor, into
// FOLDER/editor-default.png (its first size, 725 x 330) and FOLDER/editor-largest.png
// (1450 x 660), with the knobs, switches and meters set apart from their defaults. FOLDER is
// docs/ of the source tree unless given.
//
// Like the tests, it points HOME at a temporary folder and sets any machine-wide settings file
// aside while it runs, so it leaves no preset or settings file behind.

#include "editor/GuipluginAudioProcessorEditor.h"
#include "processor/ParameterIds.h"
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
          { { ParameterIds::biasKnob, 0.18f },
            { ParameterIds::compKnob, 6.5f },
            { ParameterIds::crosstalkKnob, 0.35f },
            { ParameterIds::lpfKnob, 8000.0f },
            { ParameterIds::hpfKnob, 120.0f },
            { ParameterIds::inputGainKnob, 6.0f },
            { ParameterIds::outputGainKnob, -4.5f },
            { ParameterIds::typeCbutton, 1.0f },
            { ParameterIds::os, 1.0f } },
          0.62f,
          0.47f },
        { "editor-largest.png",
          1450,
          660,
          { { ParameterIds::biasKnob, 0.42f },
            { ParameterIds::compKnob, 2.0f },
            { ParameterIds::crosstalkKnob, 0.8f },
            { ParameterIds::lpfKnob, 3000.0f },
            { ParameterIds::hpfKnob, 450.0f },
            { ParameterIds::inputGainKnob, -8.0f },
            { ParameterIds::outputGainKnob, 12.0f },
            { ParameterIds::typeEbutton, 1.0f },
            { ParameterIds::speedPower, 0.0f },
            { ParameterIds::os, 3.0f } },
          0.85f,
          0.31f },
    };

    bool allWritten = true;

    for (const auto& scene : scenes)
        allWritten = render (scene, folder) && allWritten;

    return allWritten ? 0 : 1;
}
