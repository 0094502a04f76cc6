/*
 * Compares the text from passiveEqSpiceNetlist with the circuit that buildPassiveEqCircuit
 * compiles from the same rate and settings. The netlist is split into lines, its comment lines are
 * dropped, and the rest is matched by position: the source first, then the elements in compiled
 * order. A second test checks that unacceptable settings make the netlist function throw.
 */
#include "engine/PassiveEqCircuit.h"
#include "engine/SpiceNetlist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// A newline at the very end of the text adds no empty entry, so lines.back() is the last written
// line.
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream (text);
    for (std::string line; std::getline (stream, line);)
        lines.push_back (line);
    return lines;
}

std::string nodeName (std::int32_t node)
{
    // Node 0 is ground, which SPICE calls "0"; node 3 becomes "n3".
    return node == 0 ? "0" : node == 1 ? "in" : node == 2 ? "out" : "n" + std::to_string (node);
}
} // namespace

// Every element line names the element the builder compiled, at its nodes, with its value's bits.
TEST (SpiceNetlist, ListsTheCompiledElementsWithTheirExactValues)
{
    auto compiled = std::make_unique<CompiledCircuit>();
    const PassiveEqSettings settings[] { safePassiveEqSettings, { 0, 10.0f, 10.0f, 6, 10.0f, 0.0f, 2, 10.0f },
                                         { 3, 3.33f, 0.01f, 0, 7.77f, 9.99f, 0, 0.5f } };
    for (const auto& s : settings)
    {
        for (const double rate : { 8000.0, 44100.0, 192000.0 })
        {
            buildPassiveEqCircuit (*compiled, rate, s);
            const auto lines = linesOf (passiveEqSpiceNetlist (rate, s));
            const auto& circuit = compiled->circuit;

            // Fatal, because front() and back() need a non-empty vector.
            ASSERT_GE (lines.size(), 2u + circuit.elementCount);
            EXPECT_EQ (lines.front().rfind ("Quillstone passive equaliser at an engine rate of ", 0), 0u) << lines.front();
            EXPECT_EQ (lines.back(), ".end");

            std::vector<std::string> elementLines;
            // Skips the title and ".end"; a leading '*' marks a SPICE comment.
            for (std::size_t i = 1; i + 1 < lines.size(); ++i)
                if (lines[i].rfind ("*", 0) != 0)
                    elementLines.push_back (lines[i]);
            // The extra line is the source. Equality keeps elementLines[e + 1] in range below.
            ASSERT_EQ (elementLines.size(), 1 + circuit.elementCount);
            EXPECT_EQ (elementLines[0], "V1 in 0 AC 1");

            for (std::uint64_t e = 0; e < circuit.elementCount; ++e)
            {
                const auto& element = circuit.elements[e];
                std::istringstream line (elementLines[e + 1]);
                std::string name, a, b, value;
                line >> name >> a >> b >> value;
                const char letter = element.kind == CircuitElementKind::Resistor    ? 'R'
                                  : element.kind == CircuitElementKind::Capacitor ? 'C'
                                                                                  : 'L';
                // Numbers run on across kinds: a resistor followed by a capacitor gives R1 and C2,
                // not C1.
                EXPECT_EQ (name, letter + std::to_string (e + 1));
                EXPECT_EQ (a, nodeName (element.nodeA)) << name;
                EXPECT_EQ (b, nodeName (element.nodeB)) << name;
                char* end = nullptr;
                const double read = std::strtod (value.c_str(), &end);
                EXPECT_EQ (*end, '\0') << name << " value " << value;
                // Comparing bits is stricter than ==, which would let -0.0 pass for 0.0.
                EXPECT_EQ (std::memcmp (&read, &element.value, sizeof (double)), 0)
                    << name << ": " << value << " does not read back as " << element.value;
                // SPICE would read "1k" as 1000. An exponent's 'e' is allowed.
                EXPECT_EQ (value.find_first_of ("fpnumkKgGtT"), std::string::npos) << "a scale suffix in " << value;
            }
        }
    }
}

TEST (SpiceNetlist, RefusesInvalidSettingsAsTheBuilderDoes)
{
    auto settings = safePassiveEqSettings;
    settings.highBoostFrequency = 7;
    EXPECT_THROW ((void) passiveEqSpiceNetlist (48000.0, settings), std::invalid_argument);
    // Starts afresh, so the second throw cannot come from the frequency set above.
    settings = safePassiveEqSettings;
    settings.lowBoost = 10.5f;
    EXPECT_THROW ((void) passiveEqSpiceNetlist (48000.0, settings), std::invalid_argument);
}
