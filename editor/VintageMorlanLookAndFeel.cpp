/*
 * Paints combo boxes and rotary sliders with fixed colours and supplies the fonts for combo boxes
 * and labels. The constructor stores the popup menu colours once, while the drawing methods work
 * out their geometry afresh from the bounds passed on each paint. Nothing is kept between calls,
 * so a repaint depends only on its arguments. Shapes are painted back to front, shadow first,
 * because later fills cover earlier ones.
 */
#include "editor/QuillstoneAudioProcessorEditor.h"

using LookAndFeel = QuillstoneAudioProcessorEditor::VintageMorlanLookAndFeel;

LookAndFeel::VintageMorlanLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff202529));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xfff2e8cf));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff6f7c86));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff151817));
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                juce::ComboBox& box)
{
    // The one pixel inset leaves room for the outline, which reaches 0.75 pixels beyond the body.
    // The clamps turn a width or height below 2 into an empty rectangle rather than a negative
    // size.
    const juce::Rectangle<float> body (1.0f, 1.0f, juce::jmax (0.0f, static_cast<float> (width) - 2.0f),
                                       juce::jmax (0.0f, static_cast<float> (height) - 2.0f));
    constexpr float cornerSize = 4.0f;

    g.setColour (juce::Colour (0x77000000));
    g.fillRoundedRectangle (body.translated (0.0f, 2.0f), cornerSize);

    g.setColour (isButtonDown ? juce::Colour (0xff111416) : juce::Colour (0xff1d2428));
    g.fillRoundedRectangle (body, cornerSize);

    g.setColour (juce::Colour (0xffc59b52));
    g.drawRoundedRectangle (body, cornerSize, 1.5f);

    // For a 100 by 32 box the body ends at x = 99, the strip spans 77 to 99, and the reduction
    // leaves an arrow 8 wide and 10 high.
    const auto arrowBox = body.withLeft (body.getRight() - juce::jmin (22.0f, body.getWidth())).reduced (7.0f, 10.0f);
    juce::Path arrow;
    arrow.addTriangle (arrowBox.getX(), arrowBox.getY(),
                       arrowBox.getX() + arrowBox.getWidth(), arrowBox.getY(),
                       arrowBox.getX() + arrowBox.getWidth() / 2.0f, arrowBox.getY() + arrowBox.getHeight());
    g.setColour (juce::Colour (0xffead9aa));
    g.fillPath (arrow);

    // A colour set on the box itself takes precedence over the look-and-feel's, so each paint
    // replaces any other text colour the box was given.
    box.setColour (juce::ComboBox::textColourId, juce::Colour (0xfff2e8cf));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (juce::FontOptions (16.0f, juce::Font::bold));
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // The 28 pixels leave a margin for the numbers around the dial: 100 by 120 gives a diameter of
    // 72. Below a shorter side of 46 the dial stops shrinking at 18.
    const float diameter = juce::jmax (static_cast<float> (juce::jmin (width, height)) - 28.0f, 18.0f);
    const float radius = diameter * 0.5f;
    const float left = static_cast<float> (x) + (static_cast<float> (width) - diameter) * 0.5f;
    const float top = static_cast<float> (y) + (static_cast<float> (height) - diameter) * 0.5f;
    const float cx = left + radius;
    const float cy = top + radius;
    // With angles from -2.4 to 2.4, a position of 0.5 gives 0, which is straight up.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    g.setColour (juce::Colour (0x66000000));
    g.fillEllipse (left, top + 3.0f, diameter, diameter);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff302820), left, top,
                                             juce::Colour (0xff1b1713), left + diameter, top + diameter, false));
    g.fillEllipse (left, top, diameter, diameter);

    g.setColour (juce::Colour (0xff0b0a08));
    g.drawEllipse (left + 1.0f, top + 1.0f, juce::jmax (0.0f, diameter - 2.0f), juce::jmax (0.0f, diameter - 2.0f), 2.0f);

    const float inset = radius * 0.18f;
    g.setColour (juce::Colour (0xff3d332a));
    g.drawEllipse (left + inset, top + inset, juce::jmax (0.0f, diameter - 2.0f * inset),
                   juce::jmax (0.0f, diameter - 2.0f * inset), 1.0f);

    const float pointerWidth = radius * 0.075f;
    juce::Path pointer;
    // Built pointing up from the origin so that it can be turned about the dial's centre. At
    // radius 36 it runs from 28.08 to 11.79 pixels out.
    pointer.addRoundedRectangle (-pointerWidth * 0.5f, -radius * 0.78f, pointerWidth, radius * 0.78f * 0.58f,
                                 pointerWidth * 0.5f, pointerWidth * 0.5f, true, true, true, true);
    // Rotation must come before translation, or the pointer would swing around the component's
    // origin.
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (juce::Colour (0xfff2e8cf));
    g.fillPath (pointer);

    g.setColour (juce::Colour (0xff151817));
    g.setFont (juce::Font (juce::FontOptions (9.0f, juce::Font::bold)));
    const float scaleRadius = radius + 9.0f;
    for (int i = 0; i <= 10; ++i)
    {
        const float theta = rotaryStartAngle + (static_cast<float> (i) / 10.0f) * (rotaryEndAngle - rotaryStartAngle);
        // Angles run clockwise from the top and y grows downwards, hence sine for x and minus
        // cosine for y.
        const float px = cx + scaleRadius * std::sin (theta);
        const float py = cy - scaleRadius * std::cos (theta);
        const float boxWidth = i == 10 ? 18.0f : 12.0f;
        const juce::Rectangle<int> box (juce::roundToInt (px - boxWidth * 0.5f), juce::roundToInt (py - 6.0f),
                                        juce::roundToInt (boxWidth), 12);
        g.drawFittedText (juce::String (i), box, juce::Justification::centred, 1);
    }
}
