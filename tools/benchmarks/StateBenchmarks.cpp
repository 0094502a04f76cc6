// setStateInformation on the hardest shapes a state can take, at 1 KB to 4 MB: the time per
// kilobyte stays flat when the restore is linear in the blob's size.

#include "processor/QuillstoneAudioProcessor.h"
#include "statetext/StateTextLimits.h"

#include "BenchmarkTable.h"
#include "StateTextBuilder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A valid state of this version with `unit` repeated until the text reaches `bytes`, inside the
// root (or, with `onRoot`, among the root's attributes).
std::string stateOfSize (std::size_t bytes, const std::string& unit, bool onRoot)
{
    const std::string parameters =
        "<PARAM id=\"lowFrequency\" value=\"2\"/><PARAM id=\"lowBoost\" value=\"7\"/><PARAM id=\"lowAtten\" value=\"0\"/>"
        "<PARAM id=\"highBoostFrequency\" value=\"3\"/><PARAM id=\"highBoost\" value=\"0\"/>"
        "<PARAM id=\"highBandwidth\" value=\"5\"/><PARAM id=\"highAttenFrequency\" value=\"1\"/>"
        "<PARAM id=\"highAtten\" value=\"0\"/><PARAM id=\"eqIn\" value=\"1\"/><PARAM id=\"analogNoise\" value=\"0\"/>"
        "<PARAM id=\"outputGain\" value=\"0\"/>";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KalytParameters stateVersion=\"1\" "
                             "leftNoiseSeed=\"11\" rightNoiseSeed=\"22\"";
    const std::string tail = "</KalytParameters>";

    std::string filling;
    const auto fixed = head.size() + 1 + parameters.size() + tail.size();
    while (fixed + filling.size() + unit.size() <= bytes)
        filling += unit;
    return onRoot ? head + filling + ">" + parameters + tail : head + ">" + parameters + filling + tail;
}

std::string nestedToTheLimit()
{
    std::string text;
    for (int i = 1; i < xmlLimits::maxDepth; ++i)
        text += "<N>";
    for (int i = 1; i < xmlLimits::maxDepth; ++i)
        text += "</N>";
    return text;
}

std::string manyAttributes()
{
    std::string text = "<NOTE";
    for (int i = 0; i < 100; ++i)
        text += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    return text + "/>";
}

std::string mostReferences()
{
    std::string text = "<NOTE text=\"";
    for (std::size_t i = 0; i < xmlLimits::maxReferencesPerValue; ++i)
        text += "x&amp;";
    return text + "\"/>";
}

struct Shape
{
    const char* name;
    std::string unit;
    bool onRoot;
};

void restoreBenchmark (benchmark::State& state, const std::vector<unsigned char>& blob)
{
    auto processor = std::make_unique<QuillstoneAudioProcessor>();
    for (auto _ : state)
        processor->setStateInformation (blob.data(), static_cast<int> (blob.size()));
    state.counters[samplesCounter] = static_cast<double> (blob.size()) / 1024.0;
}
} // namespace

void registerStateBenchmarks()
{
    // Names repeated on one element are read, then refused; the other shapes are accepted.
    const std::vector<Shape> shapes {
        { "attributes, one name, on the root", " a=\"1\"", true },
        { "attributes, 100 names, on children", manyAttributes(), false },
        { "children", "<PARAM id=\"unknown\" value=\"1\"/>", false },
        { "depth at the limit", nestedToTheLimit(), false },
        { "references at the limit", mostReferences(), false },
    };
    for (const auto& shape : shapes)
        for (const std::size_t kilobytes : { 1, 64, 1024, 4096 })
        {
            const auto blob = stateText::wrap (stateOfSize (kilobytes * 1024, shape.unit, shape.onRoot));
            auto size = std::to_string (kilobytes);
            size.insert (0, 4 - size.size(), ' '); // the table lists the sizes in order
            const auto name = "State/" + std::string (shape.name) + "/" + size + " KB";
            benchmark::RegisterBenchmark (name.c_str(), [blob] (benchmark::State& s) { restoreBenchmark (s, blob); })
                ->Unit (benchmark::kMillisecond);
        }
}
