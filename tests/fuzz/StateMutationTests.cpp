// Thousands of deterministic mutations of valid saved states, each handed to setStateInformation
// and judged by the oracle: a rejected blob changes nothing, an accepted one leaves a sound state
// that re-saves byte-identically after one more load.

#include "StateFuzzOracle.h"

#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
using stateFuzz::Bytes;

// SplitMix64: the same sequence on every platform and standard library.
class Random
{
public:
    explicit Random (std::uint64_t seed) : state (seed) {}

    // The state is the only memory: each call steps it and scrambles a copy, so two generators
    // with equal seeds give equal draws in equal order.
    std::uint64_t next()
    {
        // The step is odd, so the state passes through all 2^64 values before it repeats; unsigned
        // overflow simply wraps.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Gives 0 to n - 1. For n == 0 it returns 0 without a draw, which avoids a division by zero
    // but is no valid index into an empty container: callers test for that first.
    std::size_t below (std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t> (next() % n); }

    // The list must not be empty, since below (0) would still index element 0. The reference
    // points into the list and lives no longer than it does.
    template <typename T>
    const T& pick (const std::vector<T>& items) { return items[below (items.size())]; }

private:
    std::uint64_t state;
};

// Value texts at and around the edges of what a restore accepts.
const std::vector<std::string> interestingTexts {
    "", " ", "0", "1", "-1", "2", "3", "4", "7", "10", "10.5", "1e1", "1E1", " 7.5 ", "&#9;3&#10;", "5abc", "inf",
    "-inf", "nan", "NaN", "1e999", "1e-999", "-0", "+5", ".5", "5.", "1e", "1e+", "12", "-12", "-12.01",
    "12.000001", "9.999999999999999999", "4294967295", "4294967296", "-5", "99999999999999999999",
    "2147483647", "2147483648", "01", "  1 ", "1.0", "abc", "&amp;", "&#49;", "\xC3\xA9", "\xEF\xBC\x91",
    "6.5", "0.25", "-4.75", "3.14159", "1e-3", "0.00001",
};

// Several spellings of one, the neighbours of the largest signed 32-bit value, and texts that are
// no plain integer. They go into the XML unescaped, so "&#49;" reaches the parser as a character
// reference.
const std::vector<std::string> versionTexts { "", "0", "1", "01", " 1 ", "00000000001", "2", "1.0", "+1", "-1",
                                              "2147483647", "2147483648", "99999999999999999999", "one", "1 1",
                                              "&#49;", "\xEF\xBC\x91" };

// Takes off the 8 header bytes and the last byte, whatever that byte holds: a 109-byte blob gives
// 100 characters. A blob of 9 bytes or fewer comes back whole, so there is a text to mutate or
// print even after heavy truncation.
std::string textOf (const Bytes& blob)
{
    return blob.size() > 9 ? std::string (blob.begin() + 8, blob.end() - 1) : std::string (blob.begin(), blob.end());
}

std::string randomText (Random& random)
{
    // Digits, signs and exponents make near-numbers; quotes, angle brackets and ampersands can end
    // the attribute early or break the markup around it.
    static const std::string alphabet = "0123456789.eE+- \t<>&\"'/=xXnaifPARM;#";
    std::string text;
    // 0 to 11 characters, so the empty text occurs too.
    const auto length = random.below (12);
    for (std::size_t i = 0; i < length; ++i)
        text += alphabet[random.below (alphabet.size())];
    return text;
}

// Spans [begin, end) of every attribute value (the text between the quotes).
std::vector<std::pair<std::size_t, std::size_t>> attributeValues (const std::string& xml)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    // A plain text search, not a parse, so attributes of an XML declaration count as well. In
    // a="1" the match is at 1, the value begins at 3 and the closing quote is at 4: the span is
    // [3, 4). An empty value gives begin == end. The spans are offsets, and go stale once an edit
    // changes the length before them.
    for (auto at = xml.find ("=\""); at != std::string::npos; at = xml.find ("=\"", at + 2))
        if (const auto close = xml.find ('"', at + 2); close != std::string::npos)
            spans.emplace_back (at + 2, close);
    return spans;
}

// Spans of every <PARAM .../> element.
std::vector<std::pair<std::size_t, std::size_t>> paramElements (const std::string& xml)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    // An element ends at the first "/>" after its start. When one PARAM is nested in another, the
    // outer span therefore runs to the end of the inner element and leaves out the closing tag,
    // and the inner one, found from at + 1, gets an overlapping span of its own.
    for (auto at = xml.find ("<PARAM"); at != std::string::npos; at = xml.find ("<PARAM", at + 1))
        if (const auto close = xml.find ("/>", at); close != std::string::npos)
            spans.emplace_back (at, close + 2);
    return spans;
}

// Overwrites the first attribute of that name, or adds it to the root element when there is none.
// With no root of the expected name either, the text stays as it was. The value goes in raw,
// without escaping.
void replaceAttribute (std::string& xml, const std::string& name, const std::string& value)
{
    // The leading space keeps the search from matching the tail of a longer attribute name.
    const auto key = " " + name + "=\"";
    if (const auto at = xml.find (key); at != std::string::npos)
    {
        const auto begin = at + key.size();
        // Without a closing quote, find gives npos and the huge count is clamped, so the value
        // replaces the whole rest of the text.
        xml.replace (begin, xml.find ('"', begin) - begin, value);
    }
    else if (const auto root = xml.find ("<KalytParameters"); root != std::string::npos)
        xml.insert (root + 16, key + value + "\"");
}

using Mutation = std::function<void (Bytes&, Random&)>;

// Mutations of the bytes as they are: the header and the length field go wrong with them.
const std::vector<std::pair<const char*, Mutation>> byteMutations {
    { "flip a bit", [] (Bytes& b, Random& r) { if (! b.empty()) b[r.below (b.size())] ^= (unsigned char) (1u << r.below (8)); } },
    { "set a byte", [] (Bytes& b, Random& r) { if (! b.empty()) b[r.below (b.size())] = (unsigned char) r.next(); } },
    { "insert bytes", [] (Bytes& b, Random& r) {
          // size() + 1 makes the end a possible position, so bytes can also be appended, even to
          // an empty blob.
          const auto at = r.below (b.size() + 1);
          Bytes extra (1 + r.below (8));
          for (auto& x : extra) x = (unsigned char) r.next();
          b.insert (b.begin() + (std::ptrdiff_t) at, extra.begin(), extra.end()); } },
    { "delete bytes", [] (Bytes& b, Random& r) {
          if (b.empty()) return;
          const auto at = r.below (b.size());
          // 1 to 16 bytes, cut down to what is left after the position, so the erase never runs
          // past the end.
          const auto n = std::min (b.size() - at, 1 + r.below (16));
          b.erase (b.begin() + (std::ptrdiff_t) at, b.begin() + (std::ptrdiff_t) (at + n)); } },
    { "truncate", [] (Bytes& b, Random& r) { b.resize (r.below (b.size() + 1)); } },
    { "length field", [] (Bytes& b, Random& r) {
          // The field lies in bytes 4 to 7; a shorter blob has no complete one to overwrite.
          if (b.size() < 8) return;
          const std::uint32_t size = (std::uint32_t) b.size();
          // size - 9 is the text length by the layout textOf assumes, with its neighbours on both
          // sides: for 109 bytes, 99, 100 and 101. For a blob of 8 or 9 bytes, size - 10 wraps to
          // a huge value, which is just one more bad length. The random entry costs a draw
          // whichever choice is taken.
          const std::uint32_t choices[] { 0, 1, size - 10, size - 9, size - 8, size, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                          (std::uint32_t) r.next() };
          const auto length = choices[r.below (std::size (choices))];
          // Written low byte first: a length of 100 becomes 100, 0, 0, 0.
          for (int i = 0; i < 4; ++i) b[4 + (std::size_t) i] = (unsigned char) (length >> (8 * i)); } },
    { "magic", [] (Bytes& b, Random& r) { if (b.size() >= 4) b[r.below (4)] ^= (unsigned char) (1 + r.below (255)); } },
    { "duplicate bytes", [] (Bytes& b, Random& r) {
          if (b.empty()) return;
          const auto at = r.below (b.size());
          const auto n = std::min (b.size() - at, 1 + r.below (64));
          // Copied out first because a vector must not insert a range of its own elements.
          const Bytes copy (b.begin() + (std::ptrdiff_t) at, b.begin() + (std::ptrdiff_t) (at + n));
          b.insert (b.begin() + (std::ptrdiff_t) r.below (b.size() + 1), copy.begin(), copy.end()); } },
    { "drop the final zero", [] (Bytes& b, Random&) { if (! b.empty()) b.pop_back(); } },
};

using TextMutation = std::function<void (std::string&, Random&)>;

// Mutations of the XML text, wrapped again with a correct header afterwards.
const std::vector<std::pair<const char*, TextMutation>> textMutations {
    { "attribute value from the list", [] (std::string& x, Random& r) {
          const auto spans = attributeValues (x);
          if (spans.empty()) return;
          const auto [begin, end] = r.pick (spans);
          x.replace (begin, end - begin, r.pick (interestingTexts)); } },
    { "attribute value random", [] (std::string& x, Random& r) {
          const auto spans = attributeValues (x);
          if (spans.empty()) return;
          const auto [begin, end] = r.pick (spans);
          x.replace (begin, end - begin, randomText (r)); } },
    { "duplicate a PARAM", [] (std::string& x, Random& r) {
          const auto spans = paramElements (x);
          if (spans.empty()) return;
          const auto [begin, end] = r.pick (spans);
          const auto copy = x.substr (begin, end - begin);
          const auto target = r.pick (spans);
          // Goes right after or right before the target, which may be the element copied, so the
          // same id then occurs twice.
          x.insert (r.below (2) ? target.second : target.first, copy); } },
    { "remove a PARAM", [] (std::string& x, Random& r) {
          const auto spans = paramElements (x);
          if (spans.empty()) return;
          const auto [begin, end] = r.pick (spans);
          x.erase (begin, end - begin); } },
    { "move a PARAM", [] (std::string& x, Random& r) {
          const auto spans = paramElements (x);
          // A single element would have nowhere else to go.
          if (spans.size() < 2) return;
          const auto [begin, end] = r.pick (spans);
          const auto element = x.substr (begin, end - begin);
          x.erase (begin, end - begin);
          // The erase has shifted the offsets, so the spans are searched anew. The list can be
          // empty even though there were two before: if the picked span enclosed the other, both
          // are gone, and the text stays without them.
          const auto rest = paramElements (x);
          if (rest.empty()) return;
          // The insertion is always in front of a remaining element: from A, B, C, moving A before
          // C gives B, A, C.
          x.insert (r.pick (rest).first, element); } },
    { "PARAM id to another id", [] (std::string& x, Random& r) {
          const auto spans = paramElements (x);
          if (spans.empty()) return;
          // Some differ only in case, one is empty; an id that another element already bears turns
          // the change into a duplicate.
          const std::vector<std::string> ids { "lowFrequency", "lowBoost", "outputGain", "eqIn", "LowBoost", "", "unknown" };
          // The search starts at the picked element but is not bounded by its end, so if that one
          // has no id, a later element's id is changed.
          const auto begin = x.find ("id=\"", r.pick (spans).first);
          if (begin == std::string::npos) return;
          const auto end = x.find ('"', begin + 4);
          x.replace (begin + 4, end - begin - 4, r.pick (ids)); } },
    { "PARAM to another type", [] (std::string& x, Random& r) {
          const auto spans = paramElements (x);
          if (spans.empty()) return;
          const std::vector<std::string> types { "param", "PARAMS", "OTHER", "KalytParameters" };
          // Skips the "<" and replaces the five letters of the tag name; the attributes stay.
          x.replace (r.pick (spans).first + 1, 5, r.pick (types)); } },
    { "PARAM without value", [] (std::string& x, Random& r) {
          const auto spans = paramElements (x);
          if (spans.empty()) return;
          const auto [begin, end] = r.pick (spans);
          // The bound keeps the removal inside the picked element when it has no value itself. The
          // erase takes the leading space and the closing quote along, with 8 the length of the
          // searched text.
          if (const auto at = x.find (" value=\"", begin); at != std::string::npos && at < end)
              x.erase (at, x.find ('"', at + 8) + 1 - at); } },
    { "nest a PARAM", [] (std::string& x, Random& r) {
          const auto spans = paramElements (x);
          if (spans.size() < 2) return;
          const auto outer = spans[r.below (spans.size())];
          const auto inner = x.substr (spans[0].first, spans[0].second - spans[0].first);
          // The final "/>" gives way to ">", the inner element and a closing tag, so the markup
          // stays balanced. The inner element is a copy of the first PARAM, which also keeps its
          // old place, so its id occurs twice.
          x.replace (outer.second - 2, 2, ">" + inner + "</PARAM>"); } },
    { "version text", [] (std::string& x, Random& r) { replaceAttribute (x, "stateVersion", r.pick (versionTexts)); } },
    { "remove the version", [] (std::string& x, Random&) {
          if (const auto at = x.find (" stateVersion=\""); at != std::string::npos)
              x.erase (at, x.find ('"', at + 15) + 1 - at); } },
    { "seed text", [] (std::string& x, Random& r) {
          replaceAttribute (x, r.below (2) ? "leftNoiseSeed" : "rightNoiseSeed", r.pick (interestingTexts)); } },
    { "root tag", [] (std::string& x, Random& r) {
          const std::vector<std::string> tags { "kalytparameters", "KALYTPARAMETERS", "KalytParameter", "Kalyt", "PARAM" };
          const auto tag = r.pick (tags);
          // Opening and closing tags change alike, so the document stays well formed and only the
          // name is wrong. With "PARAM" as the new tag, later mutations of the same input find the
          // root among the PARAM elements.
          for (auto at = x.find ("KalytParameters"); at != std::string::npos; at = x.find ("KalytParameters", at + tag.size()))
              x.replace (at, 15, tag); } },
    { "markup", [] (std::string& x, Random& r) {
          const std::vector<std::string> pieces { "<!-- note -->", "<![CDATA[x]]>", "text", "&amp;", "&bogus;",
                                                  "<Extra a=\"1\"/>", "<PARAM id=\"retired\" value=\"1\"/>",
                                                  "<!DOCTYPE KalytParameters>", "<?pi data?>", "<", ">", "\"", "</PARAM>" };
          // Any position will do, the middle of a tag or the very end included, so even a harmless
          // piece such as a comment can break the markup.
          x.insert (r.below (x.size() + 1), r.pick (pieces)); } },
    { "declaration", [] (std::string& x, Random& r) {
          const std::vector<std::string> declarations { "", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
                                                        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" };
          // Everything up to the first "?>" is replaced, which is normally the declaration. If an
          // earlier mutation removed that and another inserted a processing instruction, the text
          // in front of the instruction goes too.
          const auto end = x.find ("?>");
          if (end != std::string::npos) x.replace (0, end + 2, r.pick (declarations)); } },
};

struct Tally
{
    int accepted = 0, rejected = 0;
};
} // namespace

// Proves the starting point of the test below: if a seed were refused unmutated, rejections of its
// mutations would say nothing about the mutations.
TEST (StateMutation, SeedStatesAreAcceptedWhole)
{
    stateFuzz::StateOracle oracle;
    for (const auto& seed : stateFuzz::seedStates())
    {
        const auto verdict = oracle.check (seed.data(), seed.size());
        EXPECT_EQ (verdict.outcome, stateFuzz::Outcome::accepted) << textOf (seed);
        EXPECT_EQ (verdict.violation, "") << textOf (seed);
    }
}

TEST (StateMutation, MutatedStatesAreRejectedWholeOrAcceptedSound)
{
    constexpr int inputsPerSeed = 700;
    stateFuzz::StateOracle oracle;
    // One fixed stream feeds all inputs, so a failure comes back on each run. An input depends on
    // the draws before it: adding a list entry or a mutation changes the inputs that follow, and a
    // single one can't be replayed without running the loops up to it.
    Random random (0x5157A7E5EEDull);
    const auto seeds = stateFuzz::seedStates();
    Tally tally;
    int violations = 0;

    for (std::size_t s = 0; s < seeds.size(); ++s)
    {
        for (int n = 0; n < inputsPerSeed; ++n)
        {
            // A fresh copy, so mutations add up within one input, one to three of them, but never
            // across inputs.
            auto blob = seeds[s];
            std::string applied;
            const auto count = 1 + random.below (3);
            for (std::size_t m = 0; m < count; ++m)
            {
                // Two text mutations in three: most inputs keep a header that lets the XML be read.
                if (random.below (3) != 0)
                {
                    const auto& [name, mutate] = random.pick (textMutations);
                    auto xml = textOf (blob);
                    mutate (xml, random);
                    // Wrapping renews the header, so a text mutation undoes an earlier "length
                    // field" or "magic", while bytes damaged inside the XML stay damaged.
                    blob = stateText::wrap (xml);
                    // Names what was tried, in order; a mutation that found nothing to change is
                    // listed too.
                    applied += std::string (name) + "; ";
                }
                else
                {
                    const auto& [name, mutate] = random.pick (byteMutations);
                    mutate (blob, random);
                    applied += std::string (name) + "; ";
                }
            }

            const auto verdict = oracle.check (blob.data(), blob.size());
            ++(verdict.outcome == stateFuzz::Outcome::accepted ? tally.accepted : tally.rejected);
            // The empty check comes first, so only real violations are counted. The count goes on
            // after the tenth message: with 12 violations, 10 are described and the check after
            // the loops reports 12.
            if (! verdict.violation.empty() && ++violations <= 10)
                ADD_FAILURE() << verdict.violation << "\n  seed " << s << ", input " << n << ", mutations: " << applied
                              << "\n  text: " << textOf (blob);
        }
    }

    EXPECT_EQ (violations, 0);
    // Both outcomes must be well represented, or the mutations are not testing much.
    const int total = tally.accepted + tally.rejected;
    // Integer division, strict comparison: of 2100 inputs, at least 211 must be accepted, and as
    // many rejected.
    EXPECT_GT (tally.accepted, total / 10) << tally.accepted << " of " << total << " accepted";
    EXPECT_GT (tally.rejected, total / 10) << tally.rejected << " of " << total << " rejected";
}
