// Pixels of the rendered panel: the window background, the plate's gradient, the section panels,
// the screws, a selector and the direction of a knob's pointer.

#include "EditorTestSupport.h"

#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
using namespace editortest;

const juce::Colour windowColour { 0xff111315 };
const juce::Colour plateTop { 0xff6f7c86 };
const juce::Colour plateBottom { 0xff2f3940 };
const juce::Colour panelCream { 0xffd5d0bd };
const juce::Colour screwLight { 0xffc59b52 };
const juce::Colour screwDark { 0xff705331 };
const juce::Colour screwSlot { 0xff3c2a16 };
const juce::Colour pointerCream { 0xfff2e8cf };

// The plate runs from y = 16 to y = 414 at the fixed size; the colour at a pixel's centre.
juce::Colour plateAt (int y)
{
    return plateTop.interpolatedWith (plateBottom, ((float) y + 0.5f - 16.0f) / 398.0f);
}

// A screw's face: a diagonal gradient over its 18-pixel square.
juce::Colour screwFaceAt (float cx, float cy, int x, int y)
{
    const float t = (((float) x + 0.5f - (cx - 9.0f)) + ((float) y + 0.5f - (cy - 9.0f))) / 36.0f;
    return screwLight.interpolatedWith (screwDark, t);
}

using EditorPaint = EditorFixture;
} // namespace

TEST_F (EditorPaint, PanelShowsBackgroundPlateSectionsAndScrews)
{
    const auto image = snapshotOf (*editor);
    ASSERT_EQ (image.getWidth(), 980);
    ASSERT_EQ (image.getHeight(), 430);

    // Around the plate.
    for (const auto& p : { juce::Point<int> (5, 5), juce::Point<int> (975, 425), juce::Point<int> (500, 3),
                           juce::Point<int> (3, 200), juce::Point<int> (976, 200), juce::Point<int> (500, 427) })
        EXPECT_PIXEL_NEAR (image, p.x, p.y, windowColour, 0);

    // The plate: light slate at the top under the darkening header strip, plain below the strip,
    // dark at the bottom; the same between the section panels. Its shadow edge, drawn 2 lower,
    // darkens the row at y = 18 under the strip.
    const juce::Colour strip { 0x22000000 };
    EXPECT_PIXEL_NEAR (image, 500, 18, plateAt (18).overlaidWith (juce::Colour (0x66000000)).overlaidWith (strip), 3);
    EXPECT_PIXEL_NEAR (image, 500, 24, plateAt (24).overlaidWith (strip), 3);
    EXPECT_PIXEL_NEAR (image, 500, 86, plateAt (86), 3);
    EXPECT_PIXEL_NEAR (image, 500, 410, plateAt (410), 3);
    EXPECT_PIXEL_NEAR (image, 330, 200, plateAt (200), 3);
    EXPECT_PIXEL_NEAR (image, 666, 200, plateAt (200), 3);

    // The cream faces of the four section panels, clear of their controls.
    for (const auto& p : { juce::Point<int> (40, 320), juce::Point<int> (340, 320), juce::Point<int> (678, 325),
                           juce::Point<int> (828, 325), juce::Point<int> (40, 104) })
        EXPECT_PIXEL_NEAR (image, p.x, p.y, panelCream, 0);

    // Four screws: the gold face above the slot, and the dark slot across the centre.
    for (const auto& screw : { juce::Point<float> (34, 34), juce::Point<float> (946, 34), juce::Point<float> (34, 396),
                               juce::Point<float> (946, 396) })
    {
        const int x = (int) screw.x - 1;
        const int faceY = (int) screw.y - 5;
        EXPECT_PIXEL_NEAR (image, x, faceY, screwFaceAt (screw.x, screw.y, x, faceY), 4);
        // The 1.6-wide slot covers 0.8 of the pixel row at the centre.
        const auto slot = screwFaceAt (screw.x, screw.y, x, (int) screw.y).interpolatedWith (screwSlot, 0.8f);
        EXPECT_PIXEL_NEAR (image, x, (int) screw.y, slot, 8);
    }
}

TEST_F (EditorPaint, SelectorWindowIsDarkWithACreamArrow)
{
    const auto image = snapshotOf (*editor);
    // lowFrequencyBox at (53, 172, 76, 36): the face left of its text, and the arrow's base.
    EXPECT_PIXEL_NEAR (image, 57, 190, juce::Colour (0xff1d2428), 0);
    EXPECT_PIXEL_NEAR (image, 117, 185, juce::Colour (0xffead9aa), 0);
    // Below the arrow's tip the face shows again.
    EXPECT_PIXEL_NEAR (image, 117, 199, juce::Colour (0xff1d2428), 0);
}

// The low boost knob at (134, 176, 96, 136): a 68-pixel knob centred at (182, 244). At position 0
// the pointer is at 212.4 degrees (lower left), at 0.5 straight up, at 1 at 147.6 degrees (lower
// right).
TEST_F (EditorPaint, KnobPointerFollowsThePosition)
{
    const float start = juce::MathConstants<float>::pi * 1.18f;
    const float end = juce::MathConstants<float>::pi * 2.82f;
    const float cx = 182.0f, cy = 244.0f;
    const float positions[] { 0.0f, 0.5f, 1.0f };

    const auto pointerPixel = [&] (float position) {
        const float angle = start + position * (end - start);
        return juce::Point<int> ((int) std::floor (cx + 19.0f * std::sin (angle)),
                                 (int) std::floor (cy - 19.0f * std::cos (angle)));
    };
    EXPECT_EQ (pointerPixel (0.5f), juce::Point<int> (182, 225));
    EXPECT_LT (pointerPixel (0.0f).x, 182);
    EXPECT_GT (pointerPixel (0.0f).y, 244);
    EXPECT_GT (pointerPixel (1.0f).x, 182);
    EXPECT_GT (pointerPixel (1.0f).y, 244);

    for (const float position : positions)
    {
        SCOPED_TRACE (position);
        setParameter (processor, parameterIds::lowBoost, 10.0f * position);
        const auto image = snapshotOf (*editor);
        for (const float other : positions)
        {
            const auto p = pointerPixel (other);
            const auto pixel = image.getPixelAt (p.x, p.y);
            if (other == position)
                EXPECT_LE (channelDistance (pixel, pointerCream), 40) << "pointer at " << p.toString() << ": " << describe (pixel);
            else
                EXPECT_GT (channelDistance (pixel, pointerCream), 150) << "no pointer at " << p.toString() << ": " << describe (pixel);
        }
    }
}

// The look-and-feel on its own, drawing into images.
TEST (VintageLookAndFeel, PressedSelectorShowsTheDarkerFaceAndDrawingMakesItsTextCream)
{
    QuillstoneAudioProcessorEditor::VintageMorlanLookAndFeel lookAndFeel;
    juce::ComboBox box;
    for (const bool pressed : { false, true })
    {
        box.setColour (juce::ComboBox::textColourId, juce::Colours::red);
        juce::Image image (juce::Image::ARGB, 80, 36, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawComboBox (g, 80, 36, pressed, 0, 0, 80, 36, box);
        }
        EXPECT_PIXEL_NEAR (image, 6, 18, juce::Colour (pressed ? 0xff111416 : 0xff1d2428), 0);
        // The 1.5-wide gold rim along the top covers three quarters of row 1.
        const juce::Colour face (pressed ? 0xff111416 : 0xff1d2428);
        EXPECT_PIXEL_NEAR (image, 40, 1, face.interpolatedWith (juce::Colour (0xffc59b52), 0.75f), 8);
        EXPECT_PIXEL_NEAR (image, 68, 12, juce::Colour (0xffead9aa), 0); // the arrow's base
        EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colour (0xfff2e8cf));
    }
}

// Below 46 pixels the knob keeps its 18-pixel minimum, centred in the area.
TEST (VintageLookAndFeel, SmallKnobAreaStillDrawsAnEighteenPixelKnobCentred)
{
    QuillstoneAudioProcessorEditor::VintageMorlanLookAndFeel lookAndFeel;
    juce::Slider slider;
    const float start = juce::MathConstants<float>::pi * 1.18f;
    const float end = juce::MathConstants<float>::pi * 2.82f;

    for (const auto& size : { juce::Point<int> (40, 40), juce::Point<int> (30, 120) })
    {
        SCOPED_TRACE (size.toString());
        juce::Image image (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawRotarySlider (g, 0, 0, size.x, size.y, 0.5f, start, end, slider);
        }
        const int cx = size.x / 2, cy = size.y / 2;
        // Inside the body, beside the pointer: opaque and dark.
        const auto body = image.getPixelAt (cx - 3, cy + 3);
        EXPECT_EQ (body.getAlpha(), 255);
        EXPECT_LT (body.getBrightness(), 0.25f) << describe (body);
        // Just beyond a 9-pixel radius on the left, right and top: nothing drawn.
        for (const auto& p : { juce::Point<int> (cx - 11, cy), juce::Point<int> (cx + 10, cy), juce::Point<int> (cx, cy - 11) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
        // Just inside it: the body's outer ring.
        for (const auto& p : { juce::Point<int> (cx - 8, cy), juce::Point<int> (cx + 7, cy) })
            EXPECT_GT (image.getPixelAt (p.x, p.y).getAlpha(), 200) << p.toString();
    }
}
