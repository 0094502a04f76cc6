// The controls' bindings to the parameters in both directions, the knobs' gestures, the
// selectors' lists, and what screen readers are told.

#include "EditorTestSupport.h"

#include "processor/ParameterIds.h"

#include <atomic>
#include <thread>

namespace
{
using namespace editortest;
namespace ids = parameterIds;

// A knob's expected behaviour, in the parameter's own units rather than normalised 0 to 1. The id
// links the slider to its parameter; the title is both the expected accessible name and the trace
// text that says which knob failed.
struct KnobRow
{
    Child knob;
    const char* id;
    const char* title;
    // Expected after a double click and after an alt click alike. It is not simply the minimum:
    // High Bandwidth returns to 5, the middle of its 0 to 10 range, and Output Trim to 0, the
    // middle of -12 to 12.
    double doubleClickValue;
    double minimum;
    double maximum;
};

// The order matters: NewEditorShowsTheParametersCurrentValues pairs knobs[i] with expected[i] by
// position, so a row added or moved here needs the same change in that array.
const KnobRow knobs[] {
    { lowBoostKnob, ids::lowBoost, "Low Boost", 0.0, 0.0, 10.0 },
    { lowAttenKnob, ids::lowAtten, "Low Attenuation", 0.0, 0.0, 10.0 },
    { highBoostKnob, ids::highBoost, "High Boost", 0.0, 0.0, 10.0 },
    { highBandwidthKnob, ids::highBandwidth, "High Bandwidth", 5.0, 0.0, 10.0 },
    { highAttenKnob, ids::highAtten, "High Attenuation", 0.0, 0.0, 10.0 },
    { outputKnob, ids::outputGain, "Output Trim", 0.0, -12.0, 12.0 },
};

struct SelectorRow
{
    Child box;
    const char* id;
    const char* title;
    // Texts in the order of the choice index. Entry i is selected by the raw parameter value i and
    // has the combo box id i + 1.
    std::vector<std::string> items;
};

const SelectorRow selectors[] {
    { lowFrequencyBox, ids::lowFrequency, "Low Frequency", { "20", "30", "60", "100" } },
    { highBoostFrequencyBox, ids::highBoostFrequency, "High Boost Frequency", { "3", "4", "5", "8", "10", "12", "16" } },
    { highAttenFrequencyBox, ids::highAttenFrequency, "High Attenuation Frequency", { "5", "10", "20" } },
};

struct SwitchRow
{
    Child button;
    const char* id;
    const char* title;
};

const SwitchRow switches[] {
    { eqInButton, ids::eqIn, "EQ In" },
    { analogNoiseButton, ids::analogNoise, "Analog Noise" },
};

using EditorControls = EditorFixture;
} // namespace

// The parameters are set before the editor exists, so the controls can only get these values from
// the editor's construction, not from a later change. That is why this test makes its own
// processor and editor instead of using the fixture.
TEST (EditorOpening, NewEditorShowsTheParametersCurrentValues)
{
    QUILLSTONE_REQUIRE_DISPLAY();
    QuillstoneAudioProcessor processor;
    // Choice parameters take the index as their value, not the frequency: 3 picks the fourth
    // entry, "100", and below 6 picks the seventh, "16", and 0 the first, "5".
    setParameter (processor, ids::lowFrequency, 3.0f);
    setParameter (processor, ids::highBoostFrequency, 6.0f);
    setParameter (processor, ids::highAttenFrequency, 0.0f);
    setParameter (processor, ids::lowBoost, 1.5f);
    setParameter (processor, ids::lowAtten, 2.5f);
    setParameter (processor, ids::highBoost, 3.5f);
    setParameter (processor, ids::highBandwidth, 9.0f);
    setParameter (processor, ids::highAtten, 4.5f);
    setParameter (processor, ids::outputGain, -7.25f);
    setParameter (processor, ids::eqIn, 0.0f);
    setParameter (processor, ids::analogNoise, 1.0f);

    QuillstoneAudioProcessorEditor editor (processor);
    EXPECT_EQ (child<juce::ComboBox> (editor, lowFrequencyBox).getText(), "100");
    EXPECT_EQ (child<juce::ComboBox> (editor, highBoostFrequencyBox).getText(), "16");
    EXPECT_EQ (child<juce::ComboBox> (editor, highAttenFrequencyBox).getText(), "5");
    // In the order of the knobs table, not in the order of the controls' positions on screen.
    const double expected[] { 1.5, 2.5, 3.5, 9.0, 4.5, -7.25 };
    for (std::size_t i = 0; i < std::size (knobs); ++i)
        EXPECT_NEAR (child<juce::Slider> (editor, knobs[i].knob).getValue(), expected[i], 1e-6) << knobs[i].title;
    EXPECT_FALSE (child<juce::ToggleButton> (editor, eqInButton).getToggleState());
    EXPECT_TRUE (child<juce::ToggleButton> (editor, analogNoiseButton).getToggleState());
}

TEST_F (EditorControls, KnobsMoveTheirParametersAndFollowThem)
{
    for (const auto& row : knobs)
    {
        SCOPED_TRACE (row.title);
        auto& knob = child<juce::Slider> (*editor, row.knob);
        EXPECT_EQ (knob.getMinimum(), row.minimum);
        EXPECT_EQ (knob.getMaximum(), row.maximum);

        // A value between the steps lands on the parameter's 0.01 grid.
        knob.setValue (row.minimum + 0.3 * (row.maximum - row.minimum) + 0.004, juce::sendNotificationSync);
        // The slider's set value is 3.004 on a 0 to 10 knob and must arrive as 3.00; on Output
        // Trim -4.796 must arrive as -4.80. The tolerance is far smaller than the extra 0.004, so
        // a value that was not snapped to the grid fails. The synchronous notification lets the
        // parameter be read at once.
        EXPECT_NEAR (rawParameter (processor, row.id), row.minimum + 0.3 * (row.maximum - row.minimum), 1e-4);

        // Now the other direction. Both ends differ from the value the knob holds at that moment,
        // so each check needs a real move, and they can be compared exactly because these whole
        // numbers are exact in float and double.
        setParameter (processor, row.id, static_cast<float> (row.maximum));
        EXPECT_EQ (knob.getValue(), row.maximum);
        setParameter (processor, row.id, static_cast<float> (row.minimum));
        EXPECT_EQ (knob.getValue(), row.minimum);
    }
}

TEST_F (EditorControls, SelectorsListTheChoicesAndSetTheChosenIndex)
{
    for (const auto& row : selectors)
    {
        SCOPED_TRACE (row.title);
        auto& box = child<juce::ComboBox> (*editor, row.box);
        // Fatal, because the loops below use the box's count to index the expected items.
        ASSERT_EQ (box.getNumItems(), static_cast<int> (row.items.size()));
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            EXPECT_EQ (box.getItemText (i).toStdString(), row.items[(std::size_t) i]);
            // Ids start at 1 because a juce::ComboBox uses id 0 for "nothing selected".
            EXPECT_EQ (box.getItemId (i), i + 1);
        }
        // The parameter's own choice list is the one shown.
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.getValueTreeState().getParameter (row.id));
        ASSERT_NE (parameter, nullptr);
        ASSERT_EQ (parameter->choices.size(), box.getNumItems());
        for (int i = 0; i < box.getNumItems(); ++i)
            EXPECT_EQ (box.getItemText (i), parameter->choices[i]);

        // Counting down ends at index 0, where the upward loop begins. A list of four is thus
        // stepped 3, 2, 1, 0 from the box and then 0, 1, 2, 3 from the parameter.
        for (int i = box.getNumItems() - 1; i >= 0; --i)
        {
            box.setSelectedItemIndex (i, juce::sendNotificationSync);
            EXPECT_EQ (parameter->getIndex(), i);
        }
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            setParameter (processor, row.id, static_cast<float> (i));
            EXPECT_EQ (box.getSelectedId(), i + 1);
            EXPECT_EQ (box.getText().toStdString(), row.items[(std::size_t) i]);
        }
    }
}

TEST_F (EditorControls, SwitchesMoveTheirParametersAndFollowThem)
{
    for (const auto& row : switches)
    {
        SCOPED_TRACE (row.title);
        auto& button = child<juce::ToggleButton> (*editor, row.button);
        // Three steps cover both transitions whatever state the button starts in. The last one
        // leaves it on, so the first step of the next loop, which turns the parameter off, is a
        // real change too.
        for (const bool on : { true, false, true })
        {
            button.setToggleState (on, juce::sendNotificationSync);
            EXPECT_EQ (rawParameter (processor, row.id), on ? 1.0f : 0.0f);
        }
        for (const bool on : { false, true, false })
        {
            setParameter (processor, row.id, on ? 1.0f : 0.0f);
            EXPECT_EQ (button.getToggleState(), on);
        }
    }
}

// Host automation arrives on other threads; the controls follow once the message thread runs.
TEST_F (EditorControls, AutomationFromAnotherThreadReachesTheControls)
{
    // One parameter for each kind of control: a knob, a selector and a switch.
    std::thread host ([this] {
        setParameter (processor, ids::highBoost, 7.25f);
        setParameter (processor, ids::highBoostFrequency, 1.0f);
        setParameter (processor, ids::analogNoise, 1.0f);
    });
    // After the join the parameters hold their final values, but the controls may still show the
    // old ones: this test is the message thread and has not dispatched anything since.
    host.join();

    auto& knob = child<juce::Slider> (*editor, highBoostKnob);
    auto& box = child<juce::ComboBox> (*editor, highBoostFrequencyBox);
    auto& button = child<juce::ToggleButton> (*editor, analogNoiseButton);
    // All three controls have to agree at the same moment. Index 1 of the selector is item id 2,
    // hence the 2 here.
    EXPECT_TRUE (pumpMessagesUntil ([&] {
        return std::abs (knob.getValue() - 7.25) < 1e-6 && box.getSelectedId() == 2 && button.getToggleState();
    }));
}

TEST_F (EditorControls, DoubleClickAndAltClickReturnKnobsToTheirRestValue)
{
    for (const auto& row : knobs)
    {
        SCOPED_TRACE (row.title);
        auto& knob = child<juce::Slider> (*editor, row.knob);
        const juce::Point<float> centre = knob.getLocalBounds().getCentre().toFloat();

        // Start at the maximum, which is no knob's rest value, so a double click that did nothing
        // would be noticed.
        setParameter (processor, row.id, static_cast<float> (row.maximum));
        knob.mouseDoubleClick (mouseEventOn (knob, centre, juce::ModifierKeys::leftButtonModifier, 2, centre));
        EXPECT_FLOAT_EQ (rawParameter (processor, row.id), static_cast<float> (row.doubleClickValue));

        // Move away again before the second gesture, to 1 on the 0 to 10 knobs and -9.6 on Output
        // Trim. Otherwise the value left by the double click would already satisfy the check.
        setParameter (processor, row.id, static_cast<float> (row.minimum + 0.1 * (row.maximum - row.minimum)));
        const juce::ModifierKeys altClick (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
        // Press and release at the same point, with no drag between them, so that only the alt
        // click can change the value.
        knob.mouseDown (mouseEventOn (knob, centre, altClick, 1, centre));
        knob.mouseUp (mouseEventOn (knob, centre, altClick, 1, centre));
        EXPECT_FLOAT_EQ (rawParameter (processor, row.id), static_cast<float> (row.doubleClickValue));
    }
}

// Dragging turns a knob by the sum of the rightward and upward movement, 220 pixels for the range.
TEST_F (EditorControls, DraggingTurnsAKnob220PixelsForTheFullRange)
{
    struct Drag
    {
        Child knob;
        const char* id;
        // Pixels from the press to the release. The y axis points down, so a negative dy is an
        // upward drag.
        float dx, dy;
        float expected;
    };
    // Each result is minimum + (dx - dy) / 220 * range, held inside the range. For High
    // Attenuation that is 0 + (110 + 110) / 220 * 10 = 10; for Output Trim 500 pixels would be
    // more than two ranges, so it stays at 12.
    const Drag drags[] {
        { highBoostKnob, ids::highBoost, 0.0f, -110.0f, 5.0f },   // half way up
        { lowAttenKnob, ids::lowAtten, 55.0f, 0.0f, 2.5f },       // a quarter to the right
        { highAttenKnob, ids::highAtten, 110.0f, -110.0f, 10.0f }, // both: the full range
        { outputKnob, ids::outputGain, 0.0f, -500.0f, 12.0f },    // stops at the end
    };

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    for (const auto& drag : drags)
    {
        SCOPED_TRACE (drag.id);
        auto& knob = child<juce::Slider> (*editor, drag.knob);
        // The expected values count from the minimum, so each drag has to begin there.
        setParameter (processor, drag.id, static_cast<float> (knob.getMinimum()));
        const auto start = knob.getLocalBounds().getCentre().toFloat();
        const auto end = start + juce::Point<float> (drag.dx, drag.dy);
        knob.mouseDown (mouseEventOn (knob, start, left, 1, start));
        // An intermediate stop half way. The events keep the original press position, so the
        // distance must not be added up twice: for High Boost, 55 pixels and then 110 pixels from
        // the press have to give 5, not the 7.5 of 165 pixels.
        knob.mouseDrag (mouseEventOn (knob, (start + end) * 0.5f, left, 1, start));
        knob.mouseDrag (mouseEventOn (knob, end, left, 1, start));
        knob.mouseUp (mouseEventOn (knob, end, left, 1, start));
        EXPECT_NEAR (rawParameter (processor, drag.id), drag.expected, 1e-4);
    }
}

TEST_F (EditorControls, ScreenReadersHearParameterNamesButNotCaptions)
{
    for (const auto& row : knobs)
    {
        auto& knob = child<juce::Slider> (*editor, row.knob);
        EXPECT_EQ (knob.getTitle(), row.title);
        EXPECT_EQ (knob.getDescription(), juce::String (row.title) + " control");
        // The title is compared with the table and with the parameter's own name, so renaming a
        // parameter needs a matching change here. The 64 is a length limit, longer than any title
        // in these tables.
        EXPECT_EQ (knob.getTitle(), processor.getValueTreeState().getParameter (row.id)->getName (64));
        EXPECT_TRUE (knob.isAccessible());
        EXPECT_EQ (knob.getTooltip(), "");
    }
    for (const auto& row : selectors)
    {
        auto& box = child<juce::ComboBox> (*editor, row.box);
        EXPECT_EQ (box.getTitle(), row.title);
        EXPECT_EQ (box.getDescription(), juce::String (row.title) + " selector");
        EXPECT_EQ (box.getTitle(), processor.getValueTreeState().getParameter (row.id)->getName (64));
        EXPECT_EQ (box.getTooltip(), "");
    }
    for (const auto& row : switches)
    {
        auto& button = child<juce::ToggleButton> (*editor, row.button);
        EXPECT_EQ (button.getTitle(), row.title);
        EXPECT_EQ (button.getTitle(), processor.getValueTreeState().getParameter (row.id)->getName (64));
    }
    // The controls already announce full names, so the captions stay out of the accessibility
    // tree; otherwise a reader would also meet bare words such as "BOOST", which two knobs share.
    for (const auto caption : { lowFrequencyCaption, highBoostFrequencyCaption, highAttenFrequencyCaption, lowBoostCaption,
                                lowAttenCaption, highBoostCaption, highBandwidthCaption, highAttenCaption, outputCaption })
        EXPECT_FALSE (child<juce::Label> (*editor, caption).isAccessible()) << "caption " << caption;

    // The banner has to stay accessible even though a new editor keeps it hidden, so that its text
    // can be read once it is shown.
    auto& banner = child<juce::Label> (*editor, statusLabel);
    EXPECT_EQ (banner.getTitle(), "DSP status");
    EXPECT_TRUE (banner.isAccessible());
}
