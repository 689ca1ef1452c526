#pragma once

// The easing curve that every fade and rise of the art follows.
namespace ArtCurves
{
    // x² (3 - 2x): 0 at 0, 1 at 1, flat at both ends. x is expected in 0..1.
    inline float smoothstep (float x)
    {
        return x * x * (3.0f - 2.0f * x);
    }
}
