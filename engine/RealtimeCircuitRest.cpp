// The circuit's rest test: zeros through the per-sample form until the state comes back bit
// for bit, with every output the same bits, then the state put back.

#include "engine/RealtimeCircuit.h"

#include "numeric/FloatBits.h"

#include <cstring>

using quillstone::sameBits;

int RealtimeCircuit::restPeriodOnZeroInput (bool stereo, std::pair<double, double>& output) noexcept
{
    StatePair before[maxReactiveStates], nextBefore[maxReactiveStates];
    std::memcpy (before, state, sizeof state);
    std::memcpy (nextBefore, nextState, sizeof nextState);

    int period = 0;
    for (int step = 1; step <= maxRestPeriod && period == 0; ++step)
    {
        const auto out = stereo ? processStereo (0.0, 0.0) : std::pair<double, double> { processSample (0.0), 0.0 };
        if (step == 1)
            output = out;
        else if (! sameBits (out.first, output.first) || ! sameBits (out.second, output.second))
            break;

        bool back = true;
        for (int k = 0; k < maxReactiveStates; ++k)
            back = back && sameBits (state[k][0], before[k][0]) && (! stereo || sameBits (state[k][1], before[k][1]));
        if (back)
            period = step;
    }

    std::memcpy (state, before, sizeof state);
    std::memcpy (nextState, nextBefore, sizeof nextState);
    return period;
}
