#pragma once

// Runs the left and right output stages side by side, one sample each: the stage's arithmetic
// (AnalogStageLanes) on a lane pair, so each lane's result is bit-identical to running its stage
// alone.
//
// A pair takes both stages' state when it is made and keeps it (in registers, where the
// compiler can) while a run of samples goes through; the state goes back into the stages when
// the pair goes out of scope. The stages must not be used in between.

#include "analog/AnalogOutputStage.h"
#include "analog/AnalogStageLanes.h"
#include "numeric/Lanes.h"

#include <utility>

class AnalogStagePair final
{
public:
    AnalogStagePair (AnalogOutputStage& leftStage, AnalogOutputStage& rightStage) noexcept
        : stages { &leftStage, &rightStage }, lanes (Lanes::load (stages))
    {
    }

    ~AnalogStagePair() { lanes.store (stages); }

    AnalogStagePair (const AnalogStagePair&) = delete;
    AnalogStagePair& operator= (const AnalogStagePair&) = delete;

    // One sample through each stage.
    std::pair<double, double> process (double leftIn, double rightIn) noexcept
    {
        using namespace quillstone::lanes;
        const LanePair result = lanes.process (pairOf (leftIn, rightIn));
        return { lane0 (result), lane1 (result) };
    }

private:
    using Lanes = AnalogStageLanes<quillstone::lanes::LanePair>;

    AnalogOutputStage* const stages[2];
    Lanes lanes;
};

// One sample through both stages, their state read and written back.
inline std::pair<double, double> processStagePair (AnalogOutputStage& left, AnalogOutputStage& right,
                                                   double leftIn, double rightIn) noexcept
{
    AnalogStagePair pair (left, right);
    return pair.process (leftIn, rightIn);
}
