// Depth bias of a material or of a light's shadow maps.
#pragma once

#include <Morvek/Foundation/MathDefs.h>

namespace Morvek
{

/// Constant and slope-scaled depth bias.
struct BiasParameters
{
    BiasParameters() = default;
    BiasParameters(float constant, float slopeScaled) : constantBias(constant), slopeScaledBias(slopeScaled) {}

    /// Clamp to what the device accepts: constant to [-1, 1], slope-scaled to [-16, 16].
    void Validate()
    {
        constantBias = Clamp(constantBias, -1.0f, 1.0f);
        slopeScaledBias = Clamp(slopeScaledBias, -16.0f, 16.0f);
    }

    float constantBias = 0.0f;
    float slopeScaledBias = 0.0f;
};

}
