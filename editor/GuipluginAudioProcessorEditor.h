#pragma once

#include "editor/CustomLookAndFeel.h"
#include "editor/MeterComponent.h"
#include "editor/PresetLookAndFeel.h"
#include "editor/RetroCircuitSimpleButton.h"
#include "editor/Retrotogglebutton.h"
#include "presets/PresetBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class GuipluginAudioProcessor;

/** The plug-in's window: a background picture with every control laid out in a 967 x 440
    layout, each child scaled by its own transform to the window's width. The scale is kept in
    a small settings file so that the next window opens at the same size. */
class GuipluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit GuipluginAudioProcessorEditor (GuipluginAudioProcessor&);
    ~GuipluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** The file that keeps the size, or none when the settings files are not to be read. */
    juce::PropertiesFile* sizeSettings();

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    // Declaration order is destruction order in reverse: every control goes before the
    // look-and-feel that draws it and every attachment before its control. The preset box is
    // older than its look-and-feel, so the destructor takes that look-and-feel off it first.
    juce::Image backgroundImage;
    GuipluginAudioProcessor& audioProcessor;

    PresetBox presetBox;

    CustomLookAndFeel biasLookAndFeel;
    CustomLookAndFeel2 compLookAndFeel;
    CustomLookAndFeel2b crosstalkLookAndFeel;
    CustomLookAndFeel2c lpfLookAndFeel;
    CustomLookAndFeel2d hpfLookAndFeel;
    CustomLookAndFeel3a inputGainLookAndFeel;
    CustomLookAndFeel3b outputGainLookAndFeel;
    PresetLookAndFeel presetLookAndFeel;

    RetroCircuitSimpleButton saveButton;
    RetroCircuitSimpleButton deleteButton;
    RetroCircuitSimpleButton previousPresetButton;
    RetroCircuitSimpleButton nextPresetButton;

    Retrotogglebutton typeAButton;
    Retrotogglebutton typeBButton;
    Retrotogglebutton typeCButton;
    Retrotogglebutton typeDButton;
    Retrotogglebutton typeEButton;
    Retrotogglebutton typeFButton;
    Retrotogglebutton gainlockButton;
    Retrotogglebutton speedButton;
    Retrotogglebutton powerButton;

    juce::ComboBox oversamplingBox;

    std::unique_ptr<juce::Slider> biasSlider;
    std::unique_ptr<juce::Slider> compSlider;
    std::unique_ptr<juce::Slider> crosstalkSlider;
    std::unique_ptr<juce::Slider> hpfSlider;
    std::unique_ptr<juce::Slider> lpfSlider;
    std::unique_ptr<juce::Slider> inputGainSlider;
    std::unique_ptr<juce::Slider> outputGainSlider;

    std::unique_ptr<SliderAttachment> biasAttachment;
    std::unique_ptr<SliderAttachment> compAttachment;
    std::unique_ptr<SliderAttachment> crosstalkAttachment;
    std::unique_ptr<SliderAttachment> hpfAttachment;
    std::unique_ptr<SliderAttachment> lpfAttachment;
    std::unique_ptr<SliderAttachment> inputGainAttachment;
    std::unique_ptr<SliderAttachment> outputGainAttachment;

    std::unique_ptr<ButtonAttachment> typeAAttachment;
    std::unique_ptr<ButtonAttachment> typeBAttachment;
    std::unique_ptr<ButtonAttachment> typeCAttachment;
    std::unique_ptr<ButtonAttachment> typeDAttachment;
    std::unique_ptr<ButtonAttachment> typeEAttachment;
    std::unique_ptr<ButtonAttachment> typeFAttachment;
    std::unique_ptr<ButtonAttachment> speedAttachment;
    std::unique_ptr<ButtonAttachment> gainlockAttachment;
    std::unique_ptr<ButtonAttachment> powerAttachment;

    std::unique_ptr<ComboBoxAttachment> oversamplingAttachment;

    MeterComponent meter;

    bool settingsFilesReadable = false;

    // Last, so that its file is saved before anything else is torn down.
    juce::ApplicationProperties editorSettings;

    // The fill and the background as painted over the whole window at its current size, so that
    // a repaint of a small area copies pixels instead of resampling the picture again.
    juce::Image scaledBackground;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessorEditor)
};
