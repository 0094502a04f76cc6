// The window's size, the children's order and bounds, and the header and caption texts.

#include "EditorTestSupport.h"

namespace
{
using namespace editortest;
using Rect = juce::Rectangle<int>;

// One child's place in the editor's own coordinates. The name is there only to make a failure
// readable.
struct ExpectedBounds
{
    Child child;
    const char* name;
    Rect bounds;
};

// The slicing of the panel at 980 x 430.
const ExpectedBounds layoutTable[] {
    { titleLabel, "titleLabel", { 34, 34, 270, 58 } },
    { makerLabel, "makerLabel", { 304, 34, 92, 58 } },
    { subtitleLabel, "subtitleLabel", { 686, 34, 260, 58 } },
    { eqInButton, "eqInButton", { 400, 46, 78, 34 } },
    { analogNoiseButton, "analogNoiseButton", { 486, 46, 196, 34 } },
    { lowFrequencySectionLabel, "lowFrequencySectionLabel", { 48, 114, 264, 24 } },
    { highBoostSectionLabel, "highBoostSectionLabel", { 348, 114, 296, 24 } },
    { highAttenSectionLabel, "highAttenSectionLabel", { 680, 114, 122, 24 } },
    { amplifierSectionLabel, "amplifierSectionLabel", { 830, 114, 102, 24 } },
    { lowFrequencyBox, "lowFrequencyBox", { 53, 172, 76, 36 } },
    { lowFrequencyCaption, "lowFrequencyCaption", { 48, 150, 86, 22 } },
    { lowBoostKnob, "lowBoostKnob", { 134, 176, 96, 136 } },
    { lowBoostCaption, "lowBoostCaption", { 134, 150, 96, 22 } },
    { lowAttenKnob, "lowAttenKnob", { 230, 176, 82, 136 } },
    { lowAttenCaption, "lowAttenCaption", { 230, 150, 82, 22 } },
    { highBoostFrequencyBox, "highBoostFrequencyBox", { 353, 172, 80, 36 } },
    { highBoostFrequencyCaption, "highBoostFrequencyCaption", { 348, 150, 90, 22 } },
    { highBoostKnob, "highBoostKnob", { 438, 176, 104, 136 } },
    { highBoostCaption, "highBoostCaption", { 438, 150, 104, 22 } },
    { highBandwidthKnob, "highBandwidthKnob", { 542, 176, 102, 136 } },
    { highBandwidthCaption, "highBandwidthCaption", { 542, 150, 102, 22 } },
    { highAttenFrequencyCaption, "highAttenFrequencyCaption", { 680, 142, 122, 20 } },
    { highAttenFrequencyBox, "highAttenFrequencyBox", { 702, 162, 78, 32 } },
    { highAttenCaption, "highAttenCaption", { 680, 198, 122, 20 } },
    { highAttenKnob, "highAttenKnob", { 684, 218, 114, 98 } },
    { outputKnob, "outputKnob", { 832, 176, 98, 136 } },
    { outputCaption, "outputCaption", { 830, 150, 102, 22 } },
    { statusLabel, "statusLabel", { 86, 361, 808, 22 } },
};

// Ties a caption to the control it sits above. The placement test derives the caption's bounds
// from the control, the text test takes the text and font from here, and isCaption treats this
// table as the full list of captions.
struct CaptionOf
{
    Child caption;
    Child control;
    const char* text;
    // Also decides the expected height of an attached caption, so a new font size needs a new case
    // in the placement test.
    float fontHeight;
};

const CaptionOf captions[] {
    { lowFrequencyCaption, lowFrequencyBox, "CPS", 12.5f },
    { highBoostFrequencyCaption, highBoostFrequencyBox, "KCS", 12.5f },
    { highAttenFrequencyCaption, highAttenFrequencyBox, "KCS", 12.5f },
    { lowBoostCaption, lowBoostKnob, "BOOST", 13.0f },
    { lowAttenCaption, lowAttenKnob, "ATTEN", 13.0f },
    { highBoostCaption, highBoostKnob, "BOOST", 13.0f },
    { highBandwidthCaption, highBandwidthKnob, "BANDWIDTH", 13.0f },
    { highAttenCaption, highAttenKnob, "ATTEN", 13.0f },
    { outputCaption, outputKnob, "OUTPUT", 13.0f },
};

// Compares each pair once, since b starts after a. Hidden children count as well, so the status
// banner must have room of its own. Edges may touch: the low boost knob ends at x = 230, exactly
// where the low attenuation knob begins. The editor must have at least childCount children,
// because getChildComponent returns null past the end.
void expectNoTwoChildrenOverlap (juce::Component& editor)
{
    for (int a = 0; a < static_cast<int> (childCount); ++a)
        for (int b = a + 1; b < static_cast<int> (childCount); ++b)
            EXPECT_FALSE (editor.getChildComponent (a)->getBounds().intersects (editor.getChildComponent (b)->getBounds()))
                << "children " << a << " and " << b;
}

// A caption missing from the captions table would be expected to be a knob, or to have its table
// bounds in a new editor.
bool isCaption (Child c)
{
    for (const auto& entry : captions)
        if (entry.caption == c)
            return true;
    return false;
}

using EditorLayout = EditorFixture;
} // namespace

TEST_F (EditorLayout, NewEditorHasTheFixedSizeAndItsChildrenInZOrder)
{
    EXPECT_EQ (editor->getWidth(), 980);
    EXPECT_EQ (editor->getHeight(), 430);
    EXPECT_FALSE (editor->isResizable());

    // Fatal, because the loop dereferences every child up to childCount.
    ASSERT_EQ (editor->getNumChildComponents(), static_cast<int> (childCount));
    for (int i = 0; i < static_cast<int> (childCount); ++i)
    {
        // A Child value is the index of the component among the editor's children, which is also
        // its z order. Adding or reordering children in the editor therefore needs the same change
        // in Child.
        const auto c = static_cast<Child> (i);
        auto* component = editor->getChildComponent (i);
        const bool isLabel = dynamic_cast<juce::Label*> (component) != nullptr;
        const bool isBox = dynamic_cast<juce::ComboBox*> (component) != nullptr;
        const bool isKnob = dynamic_cast<juce::Slider*> (component) != nullptr;
        const bool isButton = dynamic_cast<juce::ToggleButton*> (component) != nullptr;
        const bool expectBox = c == lowFrequencyBox || c == highBoostFrequencyBox || c == highAttenFrequencyBox;
        // This range of Child holds knobs mixed with captions; what remains once the captions are
        // removed must be sliders. It depends on no other kind of child being placed between these
        // two values.
        const bool expectKnob = c >= lowBoostKnob && c <= outputCaption && ! isCaption (c);
        const bool expectButton = c == eqInButton || c == analogNoiseButton;
        EXPECT_EQ (isBox, expectBox) << "child " << i;
        EXPECT_EQ (isKnob, expectKnob) << "child " << i;
        EXPECT_EQ (isButton, expectButton) << "child " << i;
        // Whatever is not a box, knob or button has to be a label, so every child has exactly one
        // expected kind.
        EXPECT_EQ (isLabel, ! expectBox && ! expectKnob && ! expectButton) << "child " << i;
        EXPECT_EQ (component->isVisible(), c != statusLabel) << "child " << i;
        // Compares addresses: the children must use the editor's own look-and-feel object, not
        // merely one of the same class.
        EXPECT_EQ (&component->getLookAndFeel(), &editor->getLookAndFeel()) << "child " << i;
    }
    EXPECT_NE (dynamic_cast<QuillstoneAudioProcessorEditor::VintageMorlanLookAndFeel*> (&editor->getLookAndFeel()),
               nullptr);
}

// Captions are attached after the first layout, so a new editor shows them directly above their
// control and as wide as it; their height is the framework's for the caption's font (label
// border 1 + 1, plus 6, plus the font height rounded up from + 0.5).
TEST_F (EditorLayout, NewEditorPlacesControlsByTheTableAndCaptionsAboveTheirControls)
{
    // Captions are skipped here because attaching them has moved them away from their table
    // bounds.
    for (const auto& entry : layoutTable)
        if (! isCaption (entry.child))
            EXPECT_EQ (child<juce::Component> (*editor, entry.child).getBounds(), entry.bounds) << entry.name;

    for (const auto& entry : captions)
    {
        const auto control = child<juce::Component> (*editor, entry.control).getBounds();
        const auto caption = child<juce::Label> (*editor, entry.caption).getBounds();
        // For 12.5 the sum is 1 + 1 + 6 + 13 = 21, and for 13 it is 1 + 1 + 6 + 14 = 22, since
        // 13.5 rounds up. The low frequency box at (53, 172, 76, 36) thus has its caption at (53,
        // 151, 76, 21).
        const int height = entry.fontHeight == 12.5f ? 21 : 22;
        EXPECT_EQ (caption, Rect (control.getX(), control.getY() - height, control.getWidth(), height))
            << entry.text << " above " << control.toString();
    }
    expectNoTwoChildrenOverlap (*editor);
}

TEST_F (EditorLayout, LaterLayoutAtTheFixedSizeGivesEveryChildItsTableBounds)
{
    // Called directly because setting the size the editor already has would not trigger a layout.
    // The controls stay where they are, but the captions go to the table: the low frequency
    // caption changes from (53, 151, 76, 21) to (48, 150, 86, 22).
    editor->resized();
    for (const auto& entry : layoutTable)
        EXPECT_EQ (child<juce::Component> (*editor, entry.child).getBounds(), entry.bounds) << entry.name;
    expectNoTwoChildrenOverlap (*editor);
}

TEST_F (EditorLayout, SmallerSizesClampEverySizeAtZeroAndEmptyTheBody)
{
    // The section labels and controls that share the height between header and footer. Captions
    // are not listed, since an attached label takes its height from its font and not from the
    // space available.
    const Child body[] { lowFrequencySectionLabel, highBoostSectionLabel, highAttenSectionLabel, amplifierSectionLabel,
                         lowFrequencyBox, highBoostFrequencyBox, highAttenFrequencyBox, lowBoostKnob, lowAttenKnob,
                         highBoostKnob, highBandwidthKnob, highAttenKnob, outputKnob };

    // The first size is the limit case. In the table the body runs from y = 114 to y = 316, which
    // is 202 pixels, and 228 is 202 less than 430, so the body has just run out while the width is
    // still full. The others go on until nothing is left.
    for (const auto size : { juce::Point<int> (980, 228), juce::Point<int> (600, 200), juce::Point<int> (60, 40),
                             juce::Point<int> (0, 0) })
    {
        editor->setSize (size.x, size.y);
        for (int i = 0; i < static_cast<int> (childCount); ++i)
        {
            const auto bounds = editor->getChildComponent (i)->getBounds();
            EXPECT_GE (bounds.getWidth(), 0) << "child " << i << " at " << size.toString();
            EXPECT_GE (bounds.getHeight(), 0) << "child " << i << " at " << size.toString();
        }
        // Only the heights have to be zero; at 980 wide the columns can still have a width.
        for (const auto c : body)
            EXPECT_EQ (child<juce::Component> (*editor, c).getHeight(), 0) << "child " << c << " at " << size.toString();
    }

    // Back at the fixed size the controls are where the table puts them.
    editor->setSize (980, 430);
    // Captions are left out again: an attached label repositions itself whenever its control moves
    // or changes size, as has just happened.
    for (const auto& entry : layoutTable)
        if (! isCaption (entry.child))
            EXPECT_EQ (child<juce::Component> (*editor, entry.child).getBounds(), entry.bounds) << entry.name;
}

TEST_F (EditorLayout, LabelsCarryTheirTextsFontsColoursAndJustification)
{
    struct LabelRow
    {
        Child child;
        const char* text;
        float height;
        juce::uint32 colour;
        juce::Justification justification;
    };
    const auto centred = juce::Justification (juce::Justification::centred);
    const LabelRow labels[] {
        { titleLabel, "QUILLSTONE", 34.0f, 0xfff2e8cf, juce::Justification::centredLeft },
        { makerLabel, "BY Kalyt", 12.0f, 0xffead9aa, juce::Justification::centredLeft },
        { subtitleLabel, "PASSIVE PROGRAM EQUALIZER", 16.0f, 0xffead9aa, juce::Justification::centredRight },
        { lowFrequencySectionLabel, "LOW FREQUENCY", 14.0f, 0xff252d33, centred },
        { highBoostSectionLabel, "HIGH FREQUENCY BOOST", 14.0f, 0xff252d33, centred },
        // Too long for their columns at 14: two lines of 12.
        { highAttenSectionLabel, "HIGH FREQUENCY ATTEN", 12.0f, 0xff252d33, centred },
        { amplifierSectionLabel, "AMPLIFIER OUTPUT", 12.0f, 0xff252d33, centred },
        { statusLabel, "", 12.0f, 0xff241b0e, centred },
    };

    // The captions share one colour and justification, so they are appended from their own table
    // and pass through the same checks as the other labels.
    std::vector<LabelRow> all (std::begin (labels), std::end (labels));
    for (const auto& entry : captions)
        all.push_back ({ entry.caption, entry.text, entry.fontHeight, 0xff151817, centred });

    for (const auto& row : all)
    {
        auto& label = child<juce::Label> (*editor, row.child);
        SCOPED_TRACE (row.text);
        EXPECT_EQ (label.getText(), row.text);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), row.height);
        EXPECT_TRUE (label.getFont().isBold());
        EXPECT_FALSE (label.getFont().isItalic());
        // Compared with a default-constructed font, so the expected name is the default typeface
        // and does not depend on the platform.
        EXPECT_EQ (label.getFont().getTypefaceName(), juce::Font (juce::FontOptions()).getTypefaceName());
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (row.colour));
        EXPECT_EQ (label.getJustificationType(), row.justification);
        // Labels draw in exactly the font set on them.
        EXPECT_EQ (label.getLookAndFeel().getLabelFont (label), label.getFont());
    }

    EXPECT_EQ (child<juce::Label> (*editor, statusLabel).findColour (juce::Label::backgroundColourId),
               juce::Colour (0xffd8a03f));
    EXPECT_EQ (child<juce::ToggleButton> (*editor, eqInButton).getButtonText(), "EQ IN");
    EXPECT_EQ (child<juce::ToggleButton> (*editor, analogNoiseButton).getButtonText(), "ANALOG NOISE");
}

TEST_F (EditorFixture, EveryLabelReadsInFullAtItsFont)
{
    // The words of a label's text, laid greedily onto as many lines as its height holds at its
    // font, each line no wider than the label's text area: then nothing is cut or squeezed.
    int labels = 0;
    for (auto* component : editor->getChildren())
    {
        const auto* label = dynamic_cast<const juce::Label*> (component);
        // The status banner has no text in a new editor and is passed over here.
        if (label == nullptr || label->getText().isEmpty())
            continue;
        ++labels;

        const auto font = label->getFont();
        // The label's border is not available to the text, so it is taken off before lines and
        // widths are measured.
        const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds());
        // Only whole lines count: an area 24 high gives two lines at a font height of 12 but one
        // at 14. A label lower than its font still counts as one line.
        const int lines = std::max (1, (int) ((float) area.getHeight() / font.getHeight()));

        auto words = juce::StringArray::fromTokens (label->getText(), " ", "");
        words.removeEmptyStrings();
        // Starts with one empty line, so there is a last line to extend from the first word on.
        juce::StringArray laid { "" };
        for (const auto& word : words)
        {
            const auto longer = laid[laid.size() - 1].isEmpty() ? word : laid[laid.size() - 1] + " " + word;
            // The first word of a line is accepted whatever its width, so no empty line is left
            // behind. If that word alone is too wide, the width check below reports it.
            if (laid[laid.size() - 1].isEmpty() || juce::GlyphArrangement::getStringWidth (font, longer) <= (float) area.getWidth())
                laid.set (laid.size() - 1, longer);
            else
                laid.add (word);
        }

        // Both checks are needed: this one catches text with too many lines, the next a single
        // word wider than the label.
        EXPECT_LE (laid.size(), lines) << label->getText() << " needs " << laid.size() << " lines";
        for (const auto& line : laid)
            EXPECT_LE (juce::GlyphArrangement::getStringWidth (font, line), (float) area.getWidth())
                << "\"" << line << "\" of " << label->getText() << " at " << font.getHeight();
    }
    // Guards against passing because no labels were found. The tables above give text to 16: three
    // in the header, four section titles and nine captions.
    EXPECT_GE (labels, 15);
}
