// The stage's rest test: one sample on a copy, compared with the original bit for bit.

#include "analog/AnalogOutputStage.h"

#include "numeric/FloatBits.h"

using quillstone::sameBits;

bool AnalogOutputStage::restsAt (double input, double& output) const noexcept
{
    auto next = *this;
    output = next.processSample (input);

    return sameBits (next.hp1PrevIn, hp1PrevIn) && sameBits (next.hp1Out, hp1Out) && sameBits (next.lp1Out, lp1Out)
        && sameBits (next.hp2PrevIn, hp2PrevIn) && sameBits (next.hp2Out, hp2Out) && sameBits (next.lp2Out, lp2Out)
        && sameBits (next.lowBandOut, lowBandOut) && sameBits (next.outputSmoothOut, outputSmoothOut)
        && sameBits (next.dcBlockPrevIn, dcBlockPrevIn) && sameBits (next.dcBlockOut, dcBlockOut)
        && next.rngState == rngState;
}
