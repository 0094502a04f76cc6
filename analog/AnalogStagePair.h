#pragma once

// Runs the left and right output stages side by side, one sample each, in two-wide vector
// arithmetic where the machine has it. Every operation is the one AnalogOutputStage::
// processSample performs, in the same order and correctly rounded in both forms (square roots
// and divisions included, no fused multiply-adds), so each lane's result is bit-identical to
// running its stage alone.

#include "analog/AnalogOutputStage.h"

#include <utility>

std::pair<double, double> processStagePair (AnalogOutputStage& left, AnalogOutputStage& right,
                                            double leftIn, double rightIn) noexcept;
