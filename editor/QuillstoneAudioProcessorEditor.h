#pragma once

// The plug-in window: a fixed-size front panel with three frequency selectors, six knobs and two
// switches bound to the processor's parameters, drawn in a vintage hardware style, and a banner
// that reports when the audio is not running through the circuit the panel shows.

#include "processor/ProcessingChain.h"
#include "processor/QuillstoneAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class QuillstoneAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                             public juce::Timer
{
public:
    // Knobs with a printed 0-10 scale and dark selector windows with a gold rim.
    class VintageMorlanLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        VintageMorlanLookAndFeel();

        void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
        juce::Font getComboBoxFont (juce::ComboBox& box) override;
        juce::Font getLabelFont (juce::Label& label) override;
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VintageMorlanLookAndFeel)
    };

    // What one tick of the status timer does, worked out from the values it read.
    struct StatusBannerUpdate final
    {
        bool visible = false;
        juce::String bannerText; // empty while hidden
        juce::String reason;     // the banner's accessibility description; empty while hidden
        juce::String logLine;    // empty when nothing is to be written
    };

    explicit QuillstoneAudioProcessorEditor (QuillstoneAudioProcessor& processorToEdit);
    ~QuillstoneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void timerCallback() override;

    // The host's scale (a VST3 content scale, LV2's ui:scaleFactor), which the format wrapper
    // passes on: the whole panel is drawn at it, and the window's size told to the host follows
    // (editor/PanelScale.h). A value that is no scale leaves the panel at the scale it has. On
    // Windows the VST3 wrapper passes on, until the host gives a scale, the DPI of the host
    // window's monitor, read as editor/DesktopSettingsWindows.cpp reads it. Once a scale has come
    // this way, the editor no longer follows the desktop's by itself.
    void setScaleFactor (float newScale) override;

    // Draws the whole panel at a scale (settled as in editor/PanelScale.h): the panel's 980 x 430
    // layout stays, the window it needs becomes panelScale::windowSizeAt (scale) in physical
    // pixels. The platform scale is the one the framework already applies to the window holding
    // the editor (1 in a plug-in; in the standalone app, what the framework made of the desktop),
    // which the panel's own factor makes up to the scale. Until a host or the standalone app says
    // otherwise, a plug-in's editor is at the desktop's scale (editor/DesktopSettings.h): the
    // desktop's as a whole when it is made, its window's monitor's once it is on the desktop.
    void showAtScale (double scale, double platformScale = 1.0);

    // The settled scale the panel is drawn at now.
    double getPanelScale() const noexcept { return shownScale; }

    // The reason shown for a compiler error code, with a fallback for values outside the enum.
    static juce::String circuitCompilerErrorText (CircuitCompilerError error);

    // The banner decision for one tick: what to show and what, if anything, to log. Updates the
    // two remembered log values exactly as the tick stores them.
    static StatusBannerUpdate evaluateStatusBanner (const CircuitStatus& status, bool bypassed,
                                                    std::uint64_t& lastLoggedFailedSequence,
                                                    bool& lastLoggedBypassed);

    static constexpr int editorWidth = 980;
    static constexpr int editorHeight = 430;
    static constexpr int statusTimerIntervalMs = 200;

private:
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // A plug-in's editor, until the wrapper gives a scale: drawn at the desktop's (for its window).
    void followDesktopScale();

    void configureSectionLabel (juce::Label& label, const juce::String& text);
    void configureChoiceBox (juce::ComboBox& box, juce::Label& caption, const juce::String& captionText,
                             const juce::String& title);
    void configureKnob (juce::Slider& knob, juce::Label& caption, const juce::String& captionText,
                        const juce::String& title, double doubleClickValue);

    // Declaration order matters: destruction runs in reverse, so the attachments go before the
    // controls they drive and the look-and-feel outlives every component that uses it.
    QuillstoneAudioProcessor& audioProcessor;
    VintageMorlanLookAndFeel vintageLookAndFeel;
    double shownScale = 1.0;
    bool scaleGivenByWrapper = false;

    juce::Label titleLabel;
    juce::Label makerLabel;
    juce::Label subtitleLabel;
    juce::Label lowFrequencySectionLabel;
    juce::Label highBoostSectionLabel;
    juce::Label highAttenSectionLabel;
    juce::Label amplifierSectionLabel;

    juce::ComboBox lowFrequencyBox;
    juce::ComboBox highBoostFrequencyBox;
    juce::ComboBox highAttenFrequencyBox;

    juce::Slider lowBoostKnob;
    juce::Slider lowAttenKnob;
    juce::Slider highBoostKnob;
    juce::Slider highBandwidthKnob;
    juce::Slider highAttenKnob;
    juce::Slider outputKnob;

    juce::ToggleButton eqInButton;
    juce::ToggleButton analogNoiseButton;

    juce::Label lowFrequencyCaption;
    juce::Label highBoostFrequencyCaption;
    juce::Label highAttenFrequencyCaption;
    juce::Label lowBoostCaption;
    juce::Label lowAttenCaption;
    juce::Label highBoostCaption;
    juce::Label highBandwidthCaption;
    juce::Label highAttenCaption;
    juce::Label outputCaption;

    juce::Label statusLabel;
    std::uint64_t lastLoggedFailedSequence = 0;
    bool lastLoggedBypassed = false;

    std::unique_ptr<ComboBoxAttachment> lowFrequencyAttachment;
    std::unique_ptr<ComboBoxAttachment> highBoostFrequencyAttachment;
    std::unique_ptr<ComboBoxAttachment> highAttenFrequencyAttachment;
    std::unique_ptr<SliderAttachment> lowBoostAttachment;
    std::unique_ptr<SliderAttachment> lowAttenAttachment;
    std::unique_ptr<SliderAttachment> highBoostAttachment;
    std::unique_ptr<SliderAttachment> highBandwidthAttachment;
    std::unique_ptr<SliderAttachment> highAttenAttachment;
    std::unique_ptr<SliderAttachment> outputGainAttachment;
    std::unique_ptr<ButtonAttachment> eqInAttachment;
    std::unique_ptr<ButtonAttachment> analogNoiseAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillstoneAudioProcessorEditor)
};
