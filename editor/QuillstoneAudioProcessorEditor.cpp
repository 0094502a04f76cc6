/*
 * Builds the equalizer's panel, ties its controls to the processor's parameters, draws the
 * background and scales the whole to the window. Layout and painting work in one unscaled
 * coordinate space with the same column widths, so resized() and paint() have to change together.
 * Scale requests from the host or the desktop meet in showAtScale(), which records the scale and
 * applies it as a transform, leaving the layout alone. A timer polls the processor's circuit
 * status and shows or hides the banner over the lower part of the plate.
 */
#include "editor/QuillstoneAudioProcessorEditor.h"

#include "editor/DesktopSettings.h"
#include "editor/FixedWindowSize.h"
#include "editor/PanelScale.h"
#include "processor/ChoiceLabels.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace colours
{
const juce::Colour window { 0xff111315 };
const juce::Colour plateTop { 0xff6f7c86 };
const juce::Colour plateBottom { 0xff2f3940 };
// The first byte of each colour is its opacity: 0x66 is 40 percent and 0x22 about 13 percent, so
// the shadows and the header strip tint what is already drawn and have to be painted after it.
const juce::Colour softShadow { 0x66000000 };
const juce::Colour plateEdge { 0xffb8c0c4 };
const juce::Colour headerStrip { 0x22000000 };
const juce::Colour headerRule { 0xffcad2d4 };
const juce::Colour panelShadow { 0x22000000 };
const juce::Colour panelFace { 0xffd5d0bd };
const juce::Colour panelEdge { 0xff8d897b };
const juce::Colour screwLight { 0xffc59b52 };
const juce::Colour screwDark { 0xff705331 };
const juce::Colour screwSlot { 0xff3c2a16 };

const juce::Colour title { 0xfff2e8cf };
const juce::Colour headerText { 0xffead9aa };
const juce::Colour sectionText { 0xff252d33 };
const juce::Colour captionText { 0xff151817 };
const juce::Colour selectorBackground { 0xff1d2428 };
const juce::Colour gold { 0xffc59b52 };
const juce::Colour cream { 0xfff2e8cf };
const juce::Colour paleGold { 0xffead9aa };
const juce::Colour tickDisabled { 0xff59656b };
const juce::Colour bannerBackground { 0xffd8a03f };
const juce::Colour bannerText { 0xff241b0e };
} // namespace colours

juce::Font boldFont (float height)
{
    return juce::Font (juce::FontOptions (height, juce::Font::bold));
}

// Both the height a heading is drawn at on one line and the height it is measured at to decide
// whether it needs two.
constexpr float sectionHeadingHeight = 14.0f;

// A section heading reads on one line at the full heading height where its column is wide
// enough, and otherwise on two lines that share the label's height.
void fitSectionHeading (juce::Label& label)
{
    // Two pixels at the left and the right, none above or below. It is set before the measuring,
    // because the width that counts is the one inside the border: a 102-pixel column leaves 98 for
    // the text.
    label.setBorderSize ({ 0, 2, 0, 2 });
    label.setMinimumHorizontalScale (1.0f); // wrapped, never squeezed
    const auto width = static_cast<float> (label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth());
    auto font = boldFont (sectionHeadingHeight);
    // A font of half the label's height lets two lines fit exactly: the 24-pixel headings drop
    // from 14 to 12. The result rests on both text and bounds, so it has to be worked out again
    // when either changes.
    if (juce::GlyphArrangement::getStringWidth (font, label.getText()) > width)
        font = boldFont (static_cast<float> (label.getHeight()) / 2.0f);
    label.setFont (font);
}


// The centred part of the area of at most the given size (the difference halved, rounding down).
juce::Rectangle<int> shrunkAboutCentre (juce::Rectangle<int> area, int width, int height)
{
    // An 86 x 36 area asked for 76 x 36 gives a rectangle 5 pixels in from the left and right; an
    // area smaller than the request comes back whole, so a control never leaves its column.
    return area.withSizeKeepingCentre (juce::jmin (width, area.getWidth()), juce::jmin (height, area.getHeight()));
}

// Draws a screw head of radius 9 around the given centre. The shadow is the same circle 1.5 pixels
// lower, so it has to be drawn first for the head to cover all but its lower rim.
void drawScrew (juce::Graphics& g, float cx, float cy)
{
    g.setColour (colours::softShadow);
    g.fillEllipse (cx - 9.0f, cy - 7.5f, 18.0f, 18.0f);

    // The gradient runs from the top left to the bottom right corner of the head's square, as if
    // lit from the top left.
    g.setGradientFill (juce::ColourGradient (colours::screwLight, cx - 9.0f, cy - 9.0f,
                                             colours::screwDark, cx + 9.0f, cy + 9.0f, false));
    g.fillEllipse (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);

    g.setColour (colours::screwSlot);
    g.drawLine (cx - 5.0f, cy, cx + 5.0f, cy, 1.6f);
}

// The shadow goes down first, 2 pixels lower, then the face over it, then the edge, which would be
// half hidden if the face were filled after it.
void drawSectionPanel (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (colours::panelShadow);
    g.fillRoundedRectangle (r.translated (0.0f, 2.0f), 6.0f);
    g.setColour (colours::panelFace);
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (colours::panelEdge);
    g.drawRoundedRectangle (r, 5.0f, 1.0f);
}
} // namespace

// The order matters. Setting the size lays out the children at once, so they have bounds before
// they are configured; the selectors get their items before their attachments; and the scale is
// applied last, to a finished panel.
QuillstoneAudioProcessorEditor::QuillstoneAudioProcessorEditor (QuillstoneAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit)
{
    // Children inherit this look and feel; the knobs and selectors are also given it directly in
    // their configure methods, which is why the destructor clears it from them one by one.
    setLookAndFeel (&vintageLookAndFeel);
    // Runs resized() immediately. The headings have no text yet, so that pass fits empty labels,
    // and configureSectionLabel() fits them again once the text is in.
    setSize (editorWidth, editorHeight);
    // The panel's own size never changes, whatever a wrapper makes of its window's size at a
    // fractional scale: a window of 1715 x 753 at 1.75 maps back to 980 x 430.3, which the
    // framework would round out to 981 x 431 and so grow the window again. The wrappers that size
    // the editor through its constrainer (LV2's, the standalone window) find it fixed here; for
    // the others, resized() keeps it.
    setResizeLimits (editorWidth, editorHeight, editorWidth, editorHeight);

    titleLabel.setText ("QUILLSTONE", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setFont (boldFont (34.0f));
    titleLabel.setColour (juce::Label::textColourId, colours::title);
    addAndMakeVisible (titleLabel);

    makerLabel.setText ("BY Kalyt", juce::dontSendNotification);
    makerLabel.setJustificationType (juce::Justification::centredLeft);
    makerLabel.setFont (boldFont (12.0f));
    makerLabel.setColour (juce::Label::textColourId, colours::headerText);
    addAndMakeVisible (makerLabel);

    subtitleLabel.setText ("PASSIVE PROGRAM EQUALIZER", juce::dontSendNotification);
    subtitleLabel.setJustificationType (juce::Justification::centredRight);
    subtitleLabel.setFont (boldFont (16.0f));
    subtitleLabel.setColour (juce::Label::textColourId, colours::headerText);
    addAndMakeVisible (subtitleLabel);

    configureSectionLabel (lowFrequencySectionLabel, "LOW FREQUENCY");
    configureSectionLabel (highBoostSectionLabel, "HIGH FREQUENCY BOOST");
    configureSectionLabel (highAttenSectionLabel, "HIGH FREQUENCY ATTEN");
    configureSectionLabel (amplifierSectionLabel, "AMPLIFIER OUTPUT");

    configureChoiceBox (lowFrequencyBox, lowFrequencyCaption, "CPS", "Low Frequency");
    configureChoiceBox (highBoostFrequencyBox, highBoostFrequencyCaption, "KCS", "High Boost Frequency");
    configureChoiceBox (highAttenFrequencyBox, highAttenFrequencyCaption, "KCS", "High Attenuation Frequency");
    // Item ids start at 1, since a combo box uses 0 for "nothing selected".
    lowFrequencyBox.addItemList (choiceLabels (choiceLists::lowFrequency), 1);
    highBoostFrequencyBox.addItemList (choiceLabels (choiceLists::highBoostFrequency), 1);
    highAttenFrequencyBox.addItemList (choiceLabels (choiceLists::highAttenFrequency), 1);

    configureKnob (lowBoostKnob, lowBoostCaption, "BOOST", "Low Boost", 0.0);
    configureKnob (lowAttenKnob, lowAttenCaption, "ATTEN", "Low Attenuation", 0.0);
    configureKnob (highBoostKnob, highBoostCaption, "BOOST", "High Boost", 0.0);
    configureKnob (highBandwidthKnob, highBandwidthCaption, "BANDWIDTH", "High Bandwidth", 5.0);
    configureKnob (highAttenKnob, highAttenCaption, "ATTEN", "High Attenuation", 0.0);
    configureKnob (outputKnob, outputCaption, "OUTPUT", "Output Trim", 0.0);

    eqInButton.setButtonText ("EQ IN");
    analogNoiseButton.setButtonText ("ANALOG NOISE");
    eqInButton.setTitle ("EQ In");
    analogNoiseButton.setTitle ("Analog Noise");

    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setFont (boldFont (12.0f));
    statusLabel.setColour (juce::Label::backgroundColourId, colours::bannerBackground);
    statusLabel.setColour (juce::Label::textColourId, colours::bannerText);
    statusLabel.setTitle ("DSP status");
    addAndMakeVisible (statusLabel);
    // Added as a child but hidden, because adding also makes it visible; timerCallback() shows it
    // when there is something to report.
    statusLabel.setVisible (false);

    for (auto* button : { &eqInButton, &analogNoiseButton })
    {
        button->setColour (juce::ToggleButton::textColourId, colours::cream);
        button->setColour (juce::ToggleButton::tickColourId, colours::gold);
        button->setColour (juce::ToggleButton::tickDisabledColourId, colours::tickDisabled);
        addAndMakeVisible (*button);
    }

    auto& state = audioProcessor.getValueTreeState();
    namespace ids = parameterIds;
    // An attachment sets its control to the parameter's present value as soon as it is made. For a
    // selector it turns that value into an item index using the number of items, so the lists must
    // be filled before this point. Each attachment refers to its control and must be destroyed
    // before it.
    lowFrequencyAttachment = std::make_unique<ComboBoxAttachment> (state, ids::lowFrequency, lowFrequencyBox);
    highBoostFrequencyAttachment = std::make_unique<ComboBoxAttachment> (state, ids::highBoostFrequency,
                                                                         highBoostFrequencyBox);
    highAttenFrequencyAttachment = std::make_unique<ComboBoxAttachment> (state, ids::highAttenFrequency,
                                                                         highAttenFrequencyBox);
    // The slider attachments also give the knobs their ranges, which is why configureKnob() sets
    // none.
    lowBoostAttachment = std::make_unique<SliderAttachment> (state, ids::lowBoost, lowBoostKnob);
    lowAttenAttachment = std::make_unique<SliderAttachment> (state, ids::lowAtten, lowAttenKnob);
    highBoostAttachment = std::make_unique<SliderAttachment> (state, ids::highBoost, highBoostKnob);
    highBandwidthAttachment = std::make_unique<SliderAttachment> (state, ids::highBandwidth, highBandwidthKnob);
    highAttenAttachment = std::make_unique<SliderAttachment> (state, ids::highAtten, highAttenKnob);
    outputGainAttachment = std::make_unique<SliderAttachment> (state, ids::outputGain, outputKnob);
    eqInAttachment = std::make_unique<ButtonAttachment> (state, ids::eqIn, eqInButton);
    analogNoiseAttachment = std::make_unique<ButtonAttachment> (state, ids::analogNoise, analogNoiseButton);

    startTimer (statusTimerIntervalMs);

    // The standalone app sets the scale itself (the user's choice, or the desktop's); a plug-in's
    // editor starts at the desktop's, until the host gives its own.
    followDesktopScale();
}

void QuillstoneAudioProcessorEditor::setScaleFactor (float newScale)
{
    if (const auto scale = panelScale::fromHost (static_cast<double> (newScale)))
    {
        scaleGivenByWrapper = true;
        showAtScale (*scale);
    }
}

// Runs from the constructor and again whenever the editor finds itself in a window. It gives way
// to the standalone app's own choice and to a scale already received from the wrapper, so a late
// call cannot undo either.
void QuillstoneAudioProcessorEditor::followDesktopScale()
{
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone || scaleGivenByWrapper)
        return;
    // Before the editor has a window, the desktop's as a whole; once it has one, that of the
    // window's monitor (Windows), which need not be the same.
    const auto scale = panelScale::desktopScale (readDesktopSettings (this)).scale;
    // Both sides are settled scales, so they agree whenever the desktop's has not changed, and the
    // window is not sized again for nothing.
    if (! juce::approximatelyEqual (scale, shownScale))
        showAtScale (scale);
}

// Shows the panel at a scale given in physical pixels. The platform scale is what the framework
// multiplies by on its own, so it is divided out here: at scale 1.75 on a platform scale of 2, the
// window of 1715 x 753 becomes 857.5 x 376.5 and the factor 0.875.
void QuillstoneAudioProcessorEditor::showAtScale (double scale, double platformScale)
{
    // Recorded before the transform is applied, since resized() reads it and may run as a result
    // of the change.
    shownScale = panelScale::settled (scale);
    // On X11 the framework's own scale is a whole number from 1 up.
    const auto platform = std::isfinite (platformScale) ? std::clamp (platformScale, 1.0, 4.0) : 1.0;
    const auto window = panelScale::windowSizeAt (shownScale);
    const auto width = static_cast<float> (window.width / platform);
    const auto height = static_cast<float> (window.height / platform);
    // The framework sizes the holding window by the transformed panel, its far edges rounded up:
    // the factor is the largest one whose products stay within the window's size, so that the
    // rounding gives that size exactly (an error in the last bit would add a pixel).
    auto factor = static_cast<float> (shownScale / platform);
    // Each pass moves to the next smaller float, a change far below a pixel. Without a platform
    // scale, 1.75 passes straight through: 980 gives 1715 and 430 gives 752.5, which is within 753
    // and rounds up to it.
    while (factor * static_cast<float> (editorWidth) > width || factor * static_cast<float> (editorHeight) > height)
        factor = std::nextafter (factor, 0.0f);
    // The base class has to be named: a plain call would reach the override above, which calls
    // this method, and the two would call each other without end.
    juce::AudioProcessorEditor::setScaleFactor (factor);
}

// Stops the polling, then takes the look and feel away from the editor and from each control that
// was given it directly, so that none still refers to it when it is destroyed. A knob or selector
// added to the panel has to be added to these lists too.
QuillstoneAudioProcessorEditor::~QuillstoneAudioProcessorEditor()
{
    stopTimer();

    setLookAndFeel (nullptr);
    for (auto* knob : { &lowBoostKnob, &lowAttenKnob, &highBoostKnob, &highBandwidthKnob, &highAttenKnob, &outputKnob })
        knob->setLookAndFeel (nullptr);
    for (auto* box : { &lowFrequencyBox, &highBoostFrequencyBox, &highAttenFrequencyBox })
        box->setLookAndFeel (nullptr);
}

// The text has to be set before the fitting, which measures it.
void QuillstoneAudioProcessorEditor::configureSectionLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    fitSectionHeading (label); // the editor's size, and so the label's bounds, are set by now
    label.setColour (juce::Label::textColourId, colours::sectionText);
    addAndMakeVisible (label);
}

// The visible caption is only a unit, so the title and description carry the selector's full name
// for screen readers.
void QuillstoneAudioProcessorEditor::configureChoiceBox (juce::ComboBox& box, juce::Label& caption,
                                                         const juce::String& captionText, const juce::String& title)
{
    box.setLookAndFeel (&vintageLookAndFeel);
    box.setJustificationType (juce::Justification::centred);
    box.setColour (juce::ComboBox::backgroundColourId, colours::selectorBackground);
    box.setColour (juce::ComboBox::outlineColourId, colours::gold);
    box.setColour (juce::ComboBox::textColourId, colours::cream);
    box.setColour (juce::ComboBox::arrowColourId, colours::paleGold);
    box.setTitle (title);
    box.setDescription (title + " selector");
    addAndMakeVisible (box);

    caption.setText (captionText, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (boldFont (12.5f));
    caption.setColour (juce::Label::textColourId, colours::captionText);
    // Kept from screen readers, which get the selector's own title instead of a bare "CPS" or
    // "KCS".
    caption.setAccessible (false);
    addAndMakeVisible (caption);
    // An attached label is placed just above its owner, at the owner's width, now and whenever the
    // owner moves or changes size.
    caption.attachToComponent (&box, false);
}

void QuillstoneAudioProcessorEditor::configureKnob (juce::Slider& knob, juce::Label& caption,
                                                    const juce::String& captionText, const juce::String& title,
                                                    double doubleClickValue)
{
    knob.setLookAndFeel (&vintageLookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Angles run clockwise from the top. The sweep of 1.64 pi, about 295 degrees, is centred on 2
    // pi, so the middle of the travel points straight up and the gap is at the bottom. The last
    // argument makes a drag stop at either end instead of jumping across that gap.
    knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.18f, juce::MathConstants<float>::pi * 2.82f, true);
    knob.setDoubleClickReturnValue (true, doubleClickValue);
    // A drag of 220 pixels covers the knob's whole range; a larger number makes it finer.
    knob.setMouseDragSensitivity (220);
    knob.setTitle (title);
    knob.setDescription (title + " control");
    addAndMakeVisible (knob);

    caption.setText (captionText, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (boldFont (13.0f));
    caption.setColour (juce::Label::textColourId, colours::captionText);
    caption.setAccessible (false);
    addAndMakeVisible (caption);
    caption.attachToComponent (&knob, false);
}

// Paints from back to front: window, plate, header strip and rule, screws, then the four section
// panels on which the controls sit. Sizes are kept from going below zero, so an editor smaller
// than its margins still paints.
void QuillstoneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    g.fillAll (colours::window);

    const juce::Rectangle<float> plate (16.0f, 16.0f, juce::jmax (0.0f, width - 32.0f), juce::jmax (0.0f, height - 32.0f));
    g.setGradientFill (juce::ColourGradient (colours::plateTop, 16.0f, 16.0f,
                                             colours::plateBottom, 16.0f, 16.0f + plate.getHeight(), false));
    g.fillRoundedRectangle (plate, 6.0f);

    g.setColour (colours::softShadow);
    g.drawRoundedRectangle (plate.translated (0.0f, 2.0f), 6.0f, 3.0f);
    g.setColour (colours::plateEdge);
    g.drawRoundedRectangle (plate, 6.0f, 1.5f);

    auto strip = plate;
    // Taking the top returns the slice taken, so the strip is now y 16 to 92. The tint covers it
    // down to 76, and the rule lies below the tint, at 80.
    strip = strip.removeFromTop (76.0f);
    g.setColour (colours::headerStrip);
    g.fillRect (strip.withTrimmedBottom (16.0f));

    const float ruleY = strip.getBottom() - 12.0f;
    g.setColour (colours::headerRule);
    g.drawLine (strip.getX() + 22.0f, ruleY, strip.getRight() - 22.0f, ruleY, 1.0f);

    drawScrew (g, 34.0f, 34.0f);
    drawScrew (g, width - 34.0f, 34.0f);
    drawScrew (g, 34.0f, height - 34.0f);
    drawScrew (g, width - 34.0f, height - 34.0f);

    const float panelTop = 98.0f;
    const float panelHeight = juce::jmax (0.0f, height - 196.0f);
    const float available = juce::jmax (0.0f, width - 68.0f);
    // The widths 292, 340 and 150 are those resized() gives its columns, and the fourth takes what
    // is left. At 980 wide, 912 is available and the fourth gets 130. In a narrower editor the
    // rightmost panels shrink first.
    const float w1 = juce::jmin (available, 292.0f);
    const float w2 = juce::jmin (available - w1, 340.0f);
    const float w3 = juce::jmin (available - w1 - w2, 150.0f);
    const float w4 = available - w1 - w2 - w3;
    const auto panel = [&] (float x, float w) {
        drawSectionPanel (g, { x, panelTop, juce::jmax (0.0f, w), panelHeight });
    };
    // The panels span x 34 to 326, 334 to 658, 674 to 808 and 824 to 938 at full size. Vertically
    // they run from 98 to 332, which leaves 16 pixels above and below the body that resized() lays
    // out.
    panel (34.0f, w1);
    panel (42.0f + w1, w2 - 16.0f);
    panel (42.0f + w1 + w2, w3 - 16.0f);
    panel (42.0f + w1 + w2 + w3, w4 - 16.0f);
}

// The framework calls this when the editor gains or loses a parent or a window, so there may be no
// native window yet; stateFixedWindowSize() returns without effect then.
void QuillstoneAudioProcessorEditor::parentHierarchyChanged()
{
    // A plug-in host embeds the editor through a window made for it at the editor's size, which
    // therefore never changes; the standalone app's own window states its size by itself.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        stateFixedWindowSize (*this);
    // Now on the desktop, the window's own monitor decides, unless a scale came from the wrapper.
    if (getPeer() != nullptr)
        followDesktopScale();
}

// Places the children in unscaled panel coordinates by slicing rectangles, so each step depends on
// what the earlier ones left.
void QuillstoneAudioProcessorEditor::resized()
{
    // A wrapper that maps the window's size back through a fractional scale gets up to a pixel
    // more than the panel (1715 x 753 at 1.75 is 980 x 430.3, rounded out to 981 x 431): that is
    // the panel's own size, which it keeps, or the window would grow by a pixel at each change.
    const auto rounding = [] (int size, int panelSize) { return size == panelSize || size == panelSize + 1; };
    // Only the panel's size or one pixel more on a side counts as rounding, and only above scale
    // 1; any other size is laid out as it comes. The last test is what ends the recursion, as
    // setSize() calls this method again with the exact size.
    if (shownScale > 1.0 && rounding (getWidth(), editorWidth) && rounding (getHeight(), editorHeight)
        && getLocalBounds() != juce::Rectangle<int> (editorWidth, editorHeight))
    {
        // The nested call this causes has already placed the children, so there is nothing left to
        // do here.
        setSize (editorWidth, editorHeight);
        return;
    }

    // The header spans x 34 to 946 and y 34 to 92. The title, maker name and subtitle take fixed
    // widths from its ends, the EQ switch 86 after the maker name, and the noise switch the 204
    // that remain.
    auto header = getLocalBounds().reduced (34).removeFromTop (58);
    titleLabel.setBounds (header.removeFromLeft (270));
    makerLabel.setBounds (header.removeFromLeft (92));
    subtitleLabel.setBounds (header.removeFromRight (260));
    eqInButton.setBounds (header.removeFromLeft (86).reduced (4, 12));
    analogNoiseButton.setBounds (header.reduced (4, 12));

    // The body starts below the header and a gap of 22 and keeps 80 free at the bottom, where the
    // banner goes: y 114 to 316 at full size.
    auto body = getLocalBounds().reduced (34);
    body.removeFromTop (58);
    body.removeFromTop (22);
    body.removeFromBottom (80);

    // The insets keep the controls off the panel edges drawn in paint(). They leave columns 264,
    // 296, 122 and 102 wide, and changing a width here means changing it there.
    auto column1 = body.removeFromLeft (292).reduced (14, 0);
    auto column2 = body.removeFromLeft (340).reduced (22, 0);
    auto column3 = body.removeFromLeft (150).reduced (14, 0);
    auto column4 = body.reduced (14, 0);

    lowFrequencySectionLabel.setBounds (column1.removeFromTop (24));
    highBoostSectionLabel.setBounds (column2.removeFromTop (24));
    highAttenSectionLabel.setBounds (column3.removeFromTop (24));
    amplifierSectionLabel.setBounds (column4.removeFromTop (24));
    // The headings' bounds are new at this point, so whether each fits on one line is decided
    // again.
    for (auto* heading : { &lowFrequencySectionLabel, &highBoostSectionLabel, &highAttenSectionLabel, &amplifierSectionLabel })
        fitSectionHeading (*heading);

    // Columns 1, 2 and 4: a gap, a caption row, then the controls.
    const auto splitRows = [] (juce::Rectangle<int>& area) {
        // Takes the rectangle by reference on purpose: the gap and the row are cut from the
        // caller's column, so what it holds afterwards is the space for the controls.
        area.removeFromTop (12);
        return area.removeFromTop (22);
    };

    {
        auto captions = splitRows (column1);
        // Of the column's 264 pixels the selector takes 86 and the first knob 96, leaving 82 for
        // the second. The knobs are 136 high, the 144 below the caption row less 4 at each end.
        auto selectorArea = column1.removeFromLeft (86);
        lowFrequencyCaption.setBounds (captions.removeFromLeft (86));
        lowFrequencyBox.setBounds (shrunkAboutCentre (selectorArea.removeFromTop (36), 76, 36));
        lowBoostCaption.setBounds (captions.removeFromLeft (96));
        lowBoostKnob.setBounds (column1.removeFromLeft (96).reduced (0, 4));
        lowAttenCaption.setBounds (captions);
        lowAttenKnob.setBounds (column1.reduced (0, 4));
    }

    {
        auto captions = splitRows (column2);
        // The same pattern with other widths: 296 splits into 90 for the selector, 104 for the
        // boost knob and 102 for the bandwidth knob.
        auto selectorArea = column2.removeFromLeft (90);
        highBoostFrequencyCaption.setBounds (captions.removeFromLeft (90));
        highBoostFrequencyBox.setBounds (shrunkAboutCentre (selectorArea.removeFromTop (36), 80, 36));
        highBoostCaption.setBounds (captions.removeFromLeft (104));
        highBoostKnob.setBounds (column2.removeFromLeft (104).reduced (0, 4));
        highBandwidthCaption.setBounds (captions);
        highBandwidthKnob.setBounds (column2.reduced (0, 4));
    }

    {
        auto captions = splitRows (column4);
        outputCaption.setBounds (captions);
        outputKnob.setBounds (column4.reduced (2, 4));
    }

    // This column is too narrow for a selector beside a knob, so they are stacked. From the 178
    // pixels under the heading, the gaps, captions and selector take 80, and the knob gets the
    // remaining 98.
    column3.removeFromTop (4);
    highAttenFrequencyCaption.setBounds (column3.removeFromTop (20));
    highAttenFrequencyBox.setBounds (shrunkAboutCentre (column3.removeFromTop (32), 78, 32));
    column3.removeFromTop (4);
    highAttenCaption.setBounds (column3.removeFromTop (20));
    highAttenKnob.setBounds (column3.reduced (4, 0));

    // The banner lies at y 361 to 383, between the section panels, which end at 332, and the
    // plate's lower edge at 414. It is cut from the full bounds because the body has already been
    // used up.
    auto banner = getLocalBounds();
    banner.removeFromBottom (47);
    statusLabel.setBounds (banner.removeFromBottom (22).reduced (86, 0));
}

// Runs on the message thread at each timer tick. The two members passed by reference are updated
// by evaluateStatusBanner(), so a failure that lasts over many ticks keeps the banner up but is
// logged once.
void QuillstoneAudioProcessorEditor::timerCallback()
{
    const auto status = audioProcessor.getCircuitStatus();
    const bool bypassed = audioProcessor.isDspBypassed();

    const auto update = evaluateStatusBanner (status, bypassed, lastLoggedFailedSequence, lastLoggedBypassed);
    if (! update.visible)
    {
        statusLabel.setVisible (false);
        return;
    }

    statusLabel.setText (update.bannerText, juce::dontSendNotification);
    // The reason is not part of the banner's visible text; it is offered to screen readers as the
    // label's description.
    statusLabel.setDescription (update.reason);
    statusLabel.setVisible (true);

    // Empty unless the failed sequence or the bypass state differs from the one last logged.
    if (update.logLine.isNotEmpty())
        juce::Logger::writeToLog (update.logLine);
}
