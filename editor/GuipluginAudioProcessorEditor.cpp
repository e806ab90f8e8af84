#include "editor/GuipluginAudioProcessorEditor.h"
#include "processor/ParameterIds.h"
#include "editor/SettingsFileCheck.h"

#include "presets/ProcessorPresetManager.h"
#include "processor/GuipluginAudioProcessor.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// Layout units, not pixels: the coordinates in resized refer to this size, whatever size the
// window has.
constexpr int baseWidth = 967;
constexpr int baseHeight = 440;
// Both pairs stay close to the base shape: about a quarter of 967 x 440 here, and about one and a
// half times it below.
constexpr int minimumWidth = 241, minimumHeight = 110;
constexpr int maximumWidth = 1450, maximumHeight = 660;
constexpr double defaultSizeRatio = 0.75;
// The number only has to be non-zero, since JUCE takes 0 as no group, and different from any other
// group among the editor's children.
constexpr int typeRadioGroup = 42;

const juce::Identifier sizeRatioKey ("sizeRatio");

// The cache recognises an image by the address of its data, so repeated calls with the same
// resource give back the decoded image while it is still cached.
juce::Image imageFromMemory (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// A damaged or hand-edited settings file must not open the window at no size or at an absurd
// one: the constructor's setSize is not bound by the constrainer. Each bound is the tighter of the
// width's and the height's: 110 / 440 = 0.25 opens 241 x 110, where 241 / 967 would give a height
// of 109; 1450 / 967 opens 1450 x 659.
double limitedSizeRatio (double stored)
{
    if (std::isnan (stored))
        return defaultSizeRatio;

    const auto smallest = juce::jmax ((double) minimumWidth / baseWidth, (double) minimumHeight / baseHeight);
    const auto largest = juce::jmin ((double) maximumWidth / baseWidth, (double) maximumHeight / baseHeight);
    return juce::jlimit (smallest, largest, stored);
}
} // namespace

GuipluginAudioProcessorEditor::GuipluginAudioProcessorEditor (GuipluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      backgroundImage (imageFromMemory (BinaryData::Tape_Machine_BG_png, BinaryData::Tape_Machine_BG_pngSize)),
      audioProcessor (p),
      presetBox (p.getPresetManager()),
      saveButton ("Save Button"),
      deleteButton ("Delete Button"),
      previousPresetButton ("Previous Preset Button"),
      nextPresetButton ("Next Preset Button"),
      typeAButton ("typeA Button"),
      typeBButton ("typeB Button"),
      typeCButton ("typeC Button"),
      typeDButton ("typeD Button"),
      typeEButton ("typeE Button"),
      typeFButton ("typeF Button"),
      gainlockButton ("gainlock Button"),
      speedButton ("speed Button"),
      powerButton ("poweR Button"),
      oversamplingBox (juce::String()),
      meter (&p.meterLevelsLeft, &p.meterLevelsRight)
{
    struct Knob
    {
        std::unique_ptr<juce::Slider> GuipluginAudioProcessorEditor::*slider;
        std::unique_ptr<SliderAttachment> GuipluginAudioProcessorEditor::*attachment;
        const char* parameterId;
        juce::LookAndFeel& lookAndFeel;
        int textBoxWidth, textBoxHeight;
        bool inHertz;
        double doubleClickValue;
    };

    // The bias knob's double-click value lies above its range on purpose: a double-click leaves
    // it where it is. The high-pass knob goes to the top of its range, not to its default.
    const Knob knobs[] = {
        { &GuipluginAudioProcessorEditor::biasSlider, &GuipluginAudioProcessorEditor::biasAttachment,
          ParameterIds::biasKnob,
          biasLookAndFeel, 160, 15, false, 1.0 },
        { &GuipluginAudioProcessorEditor::compSlider, &GuipluginAudioProcessorEditor::compAttachment,
          ParameterIds::compKnob,
          compLookAndFeel, 160, 15, false, 1.0 },
        { &GuipluginAudioProcessorEditor::crosstalkSlider, &GuipluginAudioProcessorEditor::crosstalkAttachment,
          ParameterIds::crosstalkKnob, crosstalkLookAndFeel, 160, 15, false, 1.0 },
        { &GuipluginAudioProcessorEditor::lpfSlider, &GuipluginAudioProcessorEditor::lpfAttachment,
          ParameterIds::lpfKnob,
          lpfLookAndFeel, 100, 100, true, 20000.0 },
        { &GuipluginAudioProcessorEditor::hpfSlider, &GuipluginAudioProcessorEditor::hpfAttachment,
          ParameterIds::hpfKnob,
          hpfLookAndFeel, 100, 100, true, 20000.0 },
        { &GuipluginAudioProcessorEditor::inputGainSlider, &GuipluginAudioProcessorEditor::inputGainAttachment,
          ParameterIds::inputGainKnob, inputGainLookAndFeel, 100, 100, false, 0.0 },
        { &GuipluginAudioProcessorEditor::outputGainSlider, &GuipluginAudioProcessorEditor::outputGainAttachment,
          ParameterIds::outputGainKnob, outputGainLookAndFeel, 100, 100, false, 0.0 },
    };

    for (const auto& knob : knobs)
    {
        auto& slider = this->*knob.slider;
        slider = std::make_unique<juce::Slider> (knob.parameterId);
        addAndMakeVisible (*slider);
        slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, knob.textBoxWidth, knob.textBoxHeight);
        slider->setLookAndFeel (&knob.lookAndFeel);

        if (knob.inHertz)
            slider->setTextValueSuffix (" Hz");

        slider->setDoubleClickReturnValue (true, knob.doubleClickValue);
    }

    addAndMakeVisible (meter);
    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);

    const auto setUpPresetButton =
        [this] (RetroCircuitSimpleButton& button, const char* data, int size, void (PresetBox::*action)())
    {
        button.image = imageFromMemory (data, size);
        button.onClick = [this, action] { (presetBox.*action)(); };
        addAndMakeVisible (button);
    };

    setUpPresetButton (saveButton, BinaryData::SAVE_21x21_png, BinaryData::SAVE_21x21_pngSize, &PresetBox::saveCurrent);
    setUpPresetButton (deleteButton, BinaryData::DEL_21x21_png, BinaryData::DEL_21x21_pngSize,
                       &PresetBox::deleteSelected);
    setUpPresetButton (previousPresetButton, BinaryData::BACK_21x21png, BinaryData::BACK_21x21pngSize,
                       &PresetBox::selectPrevious);
    setUpPresetButton (nextPresetButton, BinaryData::FWD_21x21_png, BinaryData::FWD_21x21_pngSize,
                       &PresetBox::selectNext);

    const auto setUpSwitch = [this] (Retrotogglebutton& button, const char* data, int size)
    {
        button.image = imageFromMemory (data, size);
        button.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (button);
    };

    setUpSwitch (speedButton, BinaryData::Speed_png, BinaryData::Speed_pngSize);
    setUpSwitch (gainlockButton, BinaryData::Switch_png, BinaryData::Switch_pngSize);
    setUpSwitch (powerButton, BinaryData::Power_png, BinaryData::Power_pngSize);

    const auto setUpTypeButton = [this] (Retrotogglebutton& button, const char* data, int size)
    {
        button.image = imageFromMemory (data, size);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (typeRadioGroup, juce::sendNotification);
        addAndMakeVisible (button);
    };

    setUpTypeButton (typeAButton, BinaryData::TypeA_png, BinaryData::TypeA_pngSize);
    setUpTypeButton (typeBButton, BinaryData::TypeB_png, BinaryData::TypeB_pngSize);
    setUpTypeButton (typeCButton, BinaryData::TypeC_png, BinaryData::TypeC_pngSize);
    setUpTypeButton (typeDButton, BinaryData::TypeD_png, BinaryData::TypeD_pngSize);
    setUpTypeButton (typeEButton, BinaryData::TypeE_png, BinaryData::TypeE_pngSize);
    setUpTypeButton (typeFButton, BinaryData::TypeF_png, BinaryData::TypeF_pngSize);

    oversamplingBox.addItemList (audioProcessor.oversamplingChoices, 1);
    addAndMakeVisible (oversamplingBox);
    oversamplingBox.setLookAndFeel (&presetLookAndFeel);

    // Each attachment puts its parameter's value on its control at once. The type buttons come
    // last and in the order A to F: each one shown on turns the rest of its radio group off,
    // so of several types that are on only the last one stays on.
    for (const auto& knob : knobs)
        this->*knob.attachment = std::make_unique<SliderAttachment> (audioProcessor.getValueTreeState(),
                                                                     knob.parameterId, *(this->*knob.slider));

    const auto attachButton = [this] (const char* parameterId, juce::Button& button)
    { return std::make_unique<ButtonAttachment> (audioProcessor.getValueTreeState(), parameterId, button); };

    speedAttachment = attachButton (ParameterIds::speedPower, speedButton);
    gainlockAttachment = attachButton (ParameterIds::gainlockPower, gainlockButton);
    powerAttachment = attachButton (ParameterIds::powerPower, powerButton);

    oversamplingAttachment =
        std::make_unique<ComboBoxAttachment> (audioProcessor.getValueTreeState(), ParameterIds::os, oversamplingBox);

    typeAAttachment = attachButton (ParameterIds::typeAbutton, typeAButton);
    typeBAttachment = attachButton (ParameterIds::typeBbutton, typeBButton);
    typeCAttachment = attachButton (ParameterIds::typeCbutton, typeCButton);
    typeDAttachment = attachButton (ParameterIds::typeDbutton, typeDButton);
    typeEAttachment = attachButton (ParameterIds::typeEbutton, typeEButton);
    typeFAttachment = attachButton (ParameterIds::typeFbutton, typeFButton);

    // A slider attachment sets its slider's double-click value to the parameter's default; the
    // knobs keep their own.
    for (const auto& knob : knobs)
        (this->*knob.slider)->setDoubleClickReturnValue (true, knob.doubleClickValue);

    // A file the framework cannot read safely and that cannot be removed is never handed to it:
    // the window then opens at the default scale and keeps no size.
    settingsFilesReadable = discardUnreadableSettingsFiles (editorSettingsOptions());

    if (settingsFilesReadable)
        editorSettings.setStorageParameters (editorSettingsOptions());

    if (auto* sizeConstrainer = getConstrainer())
    {
        sizeConstrainer->setFixedAspectRatio ((double) baseWidth / (double) baseHeight);
        sizeConstrainer->setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    }

    auto ratio = defaultSizeRatio;

    if (auto* settings = sizeSettings())
        ratio = settings->getDoubleValue (sizeRatioKey, defaultSizeRatio);

    ratio = limitedSizeRatio (ratio);

    // The fill covers the whole window, so nothing behind the editor need be painted.
    setOpaque (true);
    setResizable (true, true);
    // A stored ratio is a width over 967 in single precision, which can fall just short of the
    // width it came from; truncated as it is, such a window would open a pixel narrower each time.
    // A thousandth of a pixel covers that rounding and no other ratio.
    constexpr double storedRatioRounding = 1.0e-3;
    setSize ((int) (ratio * (double) baseWidth + storedRatioRounding), (int) ((double) baseHeight * ratio));
}

// The oversampling box wears the same look-and-feel but needs no reset, as it is declared after it
// and so destroyed before it.
GuipluginAudioProcessorEditor::~GuipluginAudioProcessorEditor()
{
    // The preset box outlives its look-and-feel.
    presetBox.setLookAndFeel (nullptr);
}

juce::PropertiesFile* GuipluginAudioProcessorEditor::sizeSettings()
{
    if (! settingsFilesReadable)
        return nullptr;

    // Asking with true saves the machine-wide file once to learn whether it can be written, and
    // falls back to the user's own file when it cannot.
    return editorSettings.getCommonSettings (true);
}

void GuipluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    backgroundImage = imageFromMemory (BinaryData::Tape_Machine_BG_png, BinaryData::Tape_Machine_BG_pngSize);

    // Painted once per size, always whole: the renderer's resampling rounds differently where a
    // clip edge starts a span, so resampling only the dirty area would not give the same pixels.
    if (scaledBackground.getWidth() != getWidth() || scaledBackground.getHeight() != getHeight())
    {
        // Without alpha, since the fill is opaque: copied onto the window, each pixel is a plain copy.
        scaledBackground = juce::Image (juce::Image::RGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
        juce::Graphics canvas (scaledBackground);
        canvas.fillAll (juce::Colour (0xff323e44));
        canvas.setColour (juce::Colours::black);
        canvas.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, 2 * baseWidth, 2 * baseHeight, false);
    }

    g.drawImageAt (scaledBackground, 0, 0);
}

void GuipluginAudioProcessorEditor::resized()
{
    // The width alone sets the scale, in single precision; the height follows the aspect ratio.
    const auto ratio = (float) getWidth() / (float) baseWidth;

    if (auto* settings = sizeSettings())
        settings->setValue (sizeRatioKey, juce::var ((double) ratio));

    const auto scale = juce::AffineTransform::scale (ratio);

    // Base bounds never change: one transform per child scales it about the editor's origin.
    const auto place = [&scale] (juce::Component& child, int x, int y, int w, int h)
    {
        child.setBounds (x, y, w, h);
        child.setTransform (scale);
    };

    place (*biasSlider, 740, 127, 78, 77);
    place (*compSlider, 740, 245, 78, 77);
    place (*crosstalkSlider, 862, 191, 45, 60);
    place (*lpfSlider, 147, 245, 78, 77);
    place (*hpfSlider, 147, 127, 78, 77);
    place (*inputGainSlider, 272, 172, 83, 83);
    place (*outputGainSlider, 614, 172, 83, 83);
    place (presetBox, 225, 405, 200, 20);
    place (saveButton, 492, 405, 20, 20);
    place (deleteButton, 560, 405, 20, 20);
    place (previousPresetButton, 425, 405, 20, 20);
    place (nextPresetButton, 450, 405, 20, 20);
    place (typeAButton, 237, 335, 82, 39);
    place (typeBButton, 320, 335, 82, 39);
    place (typeCButton, 402, 335, 82, 39);
    place (typeDButton, 485, 335, 82, 39);
    place (typeEButton, 567, 335, 82, 39);
    place (typeFButton, 650, 335, 82, 39);
    place (speedButton, 859, 341, 51, 26);
    place (gainlockButton, 294, 275, 36, 19);
    place (powerButton, -3, 302, 103, 103);
    place (meter, 395, 117, 176, 200);
    place (oversamplingBox, 740, 405, 70, 25);
}
