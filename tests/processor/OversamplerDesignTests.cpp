// The oversampler's design, worked through a second time: the framework's
// FilterDesign::designIIRLowpassHalfBandPolyphaseAllpassMethod and the latency that its 2x
// polyphase stage works out from it (the stage's phase at 0.0001 of the rate, which also sets the
// fractional delay that makes the whole latency a whole number of samples), in the framework's
// operations and order, with the transcendental functions and the complex division taken from
// the runtimes (the C runtime's; libgcc's __divdc3), from numeric/PortableMath.h with the division
// written out (what tools/juce-patches/PROPOSED-oversampler-design.patch has the framework do), or
// from the tests' correctly rounded reference. With the runtimes' the copy must give the
// framework's coefficients and latency bit for bit, which shows it is faithful; with ours it must
// give what the reference gives, on every machine. Where the framework differs from ours, the
// C runtime rounded otherwise: the tests print how often (never, with glibc on a processor with
// FMA, the machines the saved sessions were rendered on; glibc's variant for processors without
// FMA rounds one sine of the first stage otherwise).

#include "ReferenceMath.h"

#include "numeric/FloatBits.h"
#include "numeric/PortableMath.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <complex>

namespace
{
using Complex = std::complex<double>;

struct RuntimeMaths
{
    static double tan (double x) { return std::tan (x); }
    static double sin (double x) { return std::sin (x); }
    static double cos (double x) { return std::cos (x); }
    static double log (double x) { return std::log (x); }
    static double pow (double x, double y) { return std::pow (x, y); }
    static float pow (float x, float y) { return std::pow (x, y); }
    static double atan2 (double y, double x) { return std::atan2 (y, x); }
    static Complex divide (Complex a, Complex b) { return a / b; }
    static Complex unitAt (double w) { return std::exp (Complex (-0.0, w)); }
};

struct PortableMaths
{
    static double tan (double x) { return quillstone::portable::tan (x); }
    static double sin (double x) { return quillstone::portable::sin (x); }
    static double cos (double x) { return quillstone::portable::cos (x); }
    static double log (double x) { return quillstone::portable::log (x); }
    static double pow (double x, double y) { return quillstone::portable::pow (x, y); }
    static float pow (float x, float y) { return quillstone::portable::pow (x, y); }
    static double atan2 (double y, double x) { return quillstone::portable::atan2 (y, x); }

    // Smith's division as libgcc's __divdc3 does it for operands of ordinary size (its scalings
    // for parts near the ends of the range do not apply here).
    static Complex divide (Complex x, Complex y)
    {
        const double a = x.real(), b = x.imag(), c = y.real(), d = y.imag();
        if (std::fabs (c) < std::fabs (d))
        {
            const double ratio = c / d;
            const double denominator = (c * ratio) + d;
            return { ((a * ratio) + b) / denominator, ((b * ratio) - a) / denominator };
        }
        const double ratio = d / c;
        const double denominator = (d * ratio) + c;
        return { ((b * ratio) + a) / denominator, (b - (a * ratio)) / denominator };
    }

    // e^(jw): the framework's std::exp of (-0 + jw), which is cos w + j sin w.
    static Complex unitAt (double w) { return { cos (w), sin (w) }; }
};

struct ReferenceMaths
{
    static double certainly (referenceMath::Result r)
    {
        EXPECT_TRUE (r.certain);
        return r.value;
    }
    static double tan (double x) { return certainly (referenceMath::tan (x)); }
    static double sin (double x) { return certainly (referenceMath::sin (x)); }
    static double cos (double x) { return certainly (referenceMath::cos (x)); }
    static double log (double x) { return certainly (referenceMath::log (x)); }
    static double pow (double x, double y)
    {
        // The reference takes positive bases: (-1)^m is exact everywhere.
        if (x < 0.0)
            return std::fmod (y, 2.0) == 0.0 ? 1.0 : -1.0;
        if (y == 2.0)
            return x * x; // correctly rounded by itself
        return certainly (referenceMath::pow (x, y));
    }
    static float pow (float x, float y)
    {
        const auto r = referenceMath::powFloat (x, y);
        EXPECT_TRUE (r.certain);
        return r.value;
    }
    static double atan2 (double y, double x) { return certainly (referenceMath::atan2 (y, x)); }
    static Complex divide (Complex a, Complex b) { return PortableMaths::divide (a, b); }
    static Complex unitAt (double w) { return { cos (w), sin (w) }; }
};

template <typename FloatType>
using Structure = typename juce::dsp::FilterDesign<FloatType>::IIRPolyphaseAllpassStructure;

template <typename Maths, typename FloatType>
Structure<FloatType> design (FloatType normalisedTransitionWidth, FloatType stopbandAmplitudedB)
{
    using juce::MathConstants;
    const double wt = MathConstants<double>::twoPi * normalisedTransitionWidth;
    // Decibels::decibelsToGain (stopbandAmplitudedB, -300)
    const double ds = stopbandAmplitudedB > static_cast<FloatType> (-300.0)
                          ? Maths::pow (static_cast<FloatType> (10.0), stopbandAmplitudedB * static_cast<FloatType> (0.05))
                          : FloatType();

    auto k = Maths::pow (Maths::tan ((MathConstants<double>::pi - wt) / 4), 2.0);
    auto kp = std::sqrt (1.0 - k * k);
    auto e = (1 - std::sqrt (kp)) / (1 + std::sqrt (kp)) * 0.5;
    auto q = e + 2 * Maths::pow (e, 5.0) + 15 * Maths::pow (e, 9.0) + 150 * Maths::pow (e, 13.0);

    auto k1 = ds * ds / (1 - ds * ds);
    int n = juce::roundToInt (std::ceil (Maths::log (k1 * k1 / 16) / Maths::log (q)));
    if (n % 2 == 0)
        ++n;
    if (n == 1)
        n = 3;

    const int N = (n - 1) / 2;
    juce::Array<double> ai;
    for (int i = 1; i <= N; ++i)
    {
        double num = 0.0;
        double delta = 1.0;
        int m = 0;
        while (std::abs (delta) > 1e-100)
        {
            delta = Maths::pow (-1.0, static_cast<double> (m)) * Maths::pow (q, static_cast<double> (m * (m + 1)))
                  * Maths::sin ((2 * m + 1) * MathConstants<double>::pi * i / (double) n);
            num += delta;
            m++;
        }
        num *= 2 * Maths::pow (q, 0.25);

        double den = 0.0;
        delta = 1.0;
        m = 1;
        while (std::abs (delta) > 1e-100)
        {
            delta = Maths::pow (-1.0, static_cast<double> (m)) * Maths::pow (q, static_cast<double> (m * m))
                  * Maths::cos (m * MathConstants<double>::twoPi * i / (double) n);
            den += delta;
            ++m;
        }
        den = 1 + 2 * den;

        auto wi = num / den;
        auto api = std::sqrt ((1 - wi * wi * k) * (1 - wi * wi / k)) / (1 + wi * wi);
        ai.add ((1 - api) / (1 + api));
    }

    Structure<FloatType> structure;
    for (int i = 0; i < N; i += 2)
        structure.directPath.add (new juce::dsp::IIR::Coefficients<FloatType> (static_cast<FloatType> (ai[i]), 0, 1, 1, 0,
                                                                                static_cast<FloatType> (ai[i])));
    structure.delayedPath.add (new juce::dsp::IIR::Coefficients<FloatType> (0, 1, 1, 0));
    for (int i = 1; i < N; i += 2)
        structure.delayedPath.add (new juce::dsp::IIR::Coefficients<FloatType> (static_cast<FloatType> (ai[i]), 0, 1, 1, 0,
                                                                                 static_cast<FloatType> (ai[i])));
    structure.alpha.addArray (ai);
    return structure;
}

// The equivalent single filter of a polyphase structure (the stage's getCoefficients).
template <typename FloatType>
juce::dsp::IIR::Coefficients<FloatType> equivalentFilter (const Structure<FloatType>& structure)
{
    using Polynomial = juce::dsp::Polynomial<FloatType>;
    constexpr auto one = static_cast<FloatType> (1.0);
    Polynomial numerator1 ({ one }), denominator1 ({ one }), numerator2 ({ one }), denominator2 ({ one });
    const auto multiplyIn = [one] (const juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<FloatType>>& path,
                                   Polynomial& numerator, Polynomial& denominator) {
        for (auto* i : path)
        {
            auto coeffs = i->getRawCoefficients();
            if (i->getFilterOrder() == 1)
            {
                numerator = numerator.getProductWith (Polynomial ({ coeffs[0], coeffs[1] }));
                denominator = denominator.getProductWith (Polynomial ({ one, coeffs[2] }));
            }
            else
            {
                numerator = numerator.getProductWith (Polynomial ({ coeffs[0], coeffs[1], coeffs[2] }));
                denominator = denominator.getProductWith (Polynomial ({ one, coeffs[3], coeffs[4] }));
            }
        }
    };
    multiplyIn (structure.directPath, numerator1, denominator1);
    multiplyIn (structure.delayedPath, numerator2, denominator2);

    auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
    auto denominator = denominator1.getProductWith (denominator2);
    juce::dsp::IIR::Coefficients<FloatType> coeffs;
    coeffs.coefficients.clear();
    auto inversion = one / denominator[0];
    for (int i = 0; i <= numerator.getOrder(); ++i)
        coeffs.coefficients.add (numerator[i] * inversion);
    for (int i = 1; i <= denominator.getOrder(); ++i)
        coeffs.coefficients.add (denominator[i] * inversion);
    return coeffs;
}

// IIR::Coefficients::getPhaseForFrequency.
template <typename Maths, typename FloatType>
double phaseAt (const juce::dsp::IIR::Coefficients<FloatType>& filter, double frequency, double sampleRate)
{
    const auto order = filter.getFilterOrder();
    const auto* coefs = filter.coefficients.begin();
    Complex numerator = 0.0, denominator = 0.0, factor = 1.0;
    const Complex jw = Maths::unitAt (-juce::MathConstants<double>::twoPi * frequency / sampleRate);
    for (size_t n = 0; n <= order; ++n)
    {
        numerator += static_cast<double> (coefs[n]) * factor;
        factor *= jw;
    }
    denominator = 1.0;
    factor = jw;
    for (size_t n = order + 1; n <= 2 * order; ++n)
    {
        denominator += static_cast<double> (coefs[n]) * factor;
        factor *= jw;
    }
    const Complex ratio = Maths::divide (numerator, denominator);
    return Maths::atan2 (ratio.imag(), ratio.real());
}

// The oversampler's latency before its whole-sample compensation (getLatencyInSamples with
// integer latency off), for `stages` 2x stages of the highest quality; the compensation's
// fractional delay (the Thiran delay line's) is 1 minus its fraction, plus 1 below 0.618.
template <typename Maths, typename FloatType>
FloatType latencyOf (int stages)
{
    FloatType latency = 0;
    size_t order = 1;
    for (int n = 0; n < stages; ++n)
    {
        const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const auto dBUp = -90.0f + 10.0f * static_cast<float> (n);
        const auto dBDown = -75.0f + 10.0f * static_cast<float> (n);
        constexpr double f = 0.0001;
        auto stage = static_cast<FloatType> (-(phaseAt<Maths> (equivalentFilter<FloatType> (design<Maths, FloatType> (twUp, dBUp)), f, 1.0))
                                             / (f * juce::MathConstants<double>::twoPi));
        stage += static_cast<FloatType> (-(phaseAt<Maths> (equivalentFilter<FloatType> (design<Maths, FloatType> (twDown, dBDown)), f, 1.0))
                                         / (f * juce::MathConstants<double>::twoPi));
        order *= 2;
        latency += stage / static_cast<FloatType> (order);
    }
    return latency;
}

bool sameAlphas (const juce::Array<double>& a, const juce::Array<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (! quillstone::sameBits (a[i], b[i]))
            return false;
    return true;
}

// The stages the processor's oversamplers are made of (highest quality: the first stage's widths
// halved, the attenuation 10 dB less per stage), and a grid around them.
std::vector<std::pair<float, float>> designsToCompare (float widthStep, float dBStep)
{
    std::vector<std::pair<float, float>> designs { { 0.05f, -90.0f }, { 0.06f, -75.0f }, { 0.10f, -80.0f }, { 0.12f, -65.0f } };
    for (float width = 0.02f; width < 0.45f; width += widthStep)
        for (float dB = -120.0f; dB <= -20.0f; dB += dBStep)
            designs.emplace_back (width, dB);
    return designs;
}

template <typename FloatType>
void expectDesignsAsCorrectRoundingGivesThem()
{
    int frameworkDiffers = 0, coefficients = 0;
    const auto designs = designsToCompare (0.0125f, 7.5f);
    for (const auto& [width, dB] : designs)
    {
        const auto framework = juce::dsp::FilterDesign<FloatType>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, dB);
        ASSERT_TRUE (sameAlphas (framework.alpha, design<RuntimeMaths, FloatType> (width, dB).alpha))
            << "the copy is not the framework's design at " << width << ", " << dB;
        const auto ours = design<PortableMaths, FloatType> (width, dB);
        coefficients += ours.alpha.size();
        if (! sameAlphas (framework.alpha, ours.alpha))
        {
            ++frameworkDiffers;
            std::printf ("  the framework's design differs from ours at %g, %g dB\n", width, dB);
        }
    }
    // The reference is slow: the processor's stages and a coarser grid.
    for (const auto& [width, dB] : designsToCompare (0.1f, 25.0f))
        EXPECT_TRUE (sameAlphas (design<PortableMaths, FloatType> (width, dB).alpha, design<ReferenceMaths, FloatType> (width, dB).alpha))
            << "width " << width << ", " << dB << " dB";
    std::printf ("%zu designs, %d allpass coefficients: the framework's differ from ours in %d designs\n", designs.size(),
                 coefficients, frameworkDiffers);
}

TEST (OversamplerDesign, CoefficientsAreTheCorrectlyRoundedOnesInDouble)
{
    expectDesignsAsCorrectRoundingGivesThem<double>();
}

TEST (OversamplerDesign, CoefficientsAreTheCorrectlyRoundedOnesInFloat)
{
    expectDesignsAsCorrectRoundingGivesThem<float>();
}

template <typename FloatType>
void expectLatencyAsCorrectRoundingGivesIt()
{
    for (int stages = 1; stages <= 4; ++stages)
    {
        juce::dsp::Oversampling<FloatType> oversampler (2, static_cast<size_t> (stages),
                                                        juce::dsp::Oversampling<FloatType>::filterHalfBandPolyphaseIIR, true, true);
        oversampler.initProcessing (64);
        oversampler.setUsingIntegerLatency (false);
        const auto framework = static_cast<double> (oversampler.getLatencyInSamples());
        ASSERT_TRUE (quillstone::sameBits (framework, static_cast<double> (latencyOf<RuntimeMaths, FloatType> (stages))))
            << "the copy is not the framework's latency for " << stages << " stages";
        const auto ours = static_cast<double> (latencyOf<PortableMaths, FloatType> (stages));
        EXPECT_TRUE (quillstone::sameBits (ours, static_cast<double> (latencyOf<ReferenceMaths, FloatType> (stages)))) << stages << " stages";
        std::printf ("%d stages: latency %.17g, the framework's %s\n", stages, ours,
                     quillstone::sameBits (ours, framework) ? "the same" : "differs");
    }
}

TEST (OversamplerDesign, LatencyAndFractionalDelayAreTheCorrectlyRoundedOnes)
{
    expectLatencyAsCorrectRoundingGivesIt<double>();
    expectLatencyAsCorrectRoundingGivesIt<float>();
}
} // namespace
