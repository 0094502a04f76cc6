// A full repaint of the editor's panel at a scale, with the framework's software renderer: every
// component drawn into an image of the window's size, as a repaint of the whole window draws them.
// Counted per frame, and per pixel beside it (its benchmarks count pixels as their samples).

#include "editor/QuillstoneAudioProcessorEditor.h"

#include "BenchmarkTable.h"

#include <memory>

namespace
{
void fullRepaint (benchmark::State& state, double scale)
{
    QuillstoneAudioProcessor processor;
    auto editor = std::make_unique<QuillstoneAudioProcessorEditor> (processor);
    editor->showAtScale (scale);
    const auto window = editor->getBoundsInParent().withZeroOrigin(); // the panel transformed: the window's size
    juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (editor->getTransform());
        editor->paintEntireComponent (g, true);
    }
    benchmark::DoNotOptimize (image.getPixelAt (window.getWidth() / 2, window.getHeight() / 2));
    state.counters[samplesCounter] = static_cast<double> (window.getWidth()) * window.getHeight();
    state.SetLabel (std::to_string (window.getWidth()) + " x " + std::to_string (window.getHeight()));
}
} // namespace

void registerEditorBenchmarks()
{
    for (const auto scale : { 1.0, 1.5, 2.0 })
    {
        const auto name = "Editor/full repaint/scale " + juce::String (scale, 1).toStdString();
        benchmark::RegisterBenchmark (name.c_str(), [scale] (benchmark::State& s) { fullRepaint (s, scale); })
            ->Unit (benchmark::kMillisecond);
    }
}
