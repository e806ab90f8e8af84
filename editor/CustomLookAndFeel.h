/*
 * Gives each rotary knob of the editor its own painter. The editor keeps one object of each class
 * and passes its address to a single slider, and JUCE then calls that object's drawRotarySlider
 * whenever the slider paints itself. The slider stores only the pointer, so the object has to
 * outlive it. The classes share no base below LookAndFeel_V4, so a change meant for all knobs must
 * be repeated in each one.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The seven knob look-and-feels: each draws one frame of its knob's 129-frame film strip,
// chosen from the slider's value. They differ only in their strip, its frame and drawn sizes,
// and, for the two filter knobs, the skew of the proportion.

class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    // JUCE passes the position as a proportion from 0 to 1, with the slider range's own skew
    // already applied. With 129 frames, valid frame indices run from 0 to 128.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    // A counted handle: copying a juce::Image shares its pixels instead of duplicating them.
    juce::Image knobStrip;
};

// The editor sets this one on the compKnob slider.
class CustomLookAndFeel2 : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel2();
    ~CustomLookAndFeel2() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;
};

// Set on crosstalkKnob, which the editor lays out smaller than the other knobs, at 45 by 60 units.
class CustomLookAndFeel2b : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel2b();
    ~CustomLookAndFeel2b() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;
};

// Set on lpfKnob, one of the two filter knobs.
class CustomLookAndFeel2c : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel2c();
    ~CustomLookAndFeel2c() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;
};

// Set on hpfKnob, the other filter knob.
class CustomLookAndFeel2d : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel2d();
    ~CustomLookAndFeel2d() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;
};

// Set on inputGainKnob.
class CustomLookAndFeel3a : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel3a();
    ~CustomLookAndFeel3a() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;
};

// Set on outputGainKnob.
class CustomLookAndFeel3b : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel3b();
    ~CustomLookAndFeel3b() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobStrip;
};
