#pragma once

// Where the measured source stands, published by the processor as one value
// so that a reader never sees a half-changed set of flags.
enum class SourceState
{
    none,      // nothing measured, or the source was removed
    analysing, // a file or a learned capture is being measured
    failed,    // the last analysis produced no usable result
    ready      // a finished analysis or a restored state provides a result
};
