#pragma once

#include <complex>

// A forward complex transform of 2^order points in single precision through
// FFTW, on buffers aligned for its vector code. Each size is planned once
// per process (FFTW_ESTIMATE: the plan, and so every result, is the same on
// every run) and the plan is shared; every object has buffers of its own, so
// objects may transform on different threads at once.
class ComplexTransform
{
public:
    explicit ComplexTransform (int order); // throws std::bad_alloc
    ~ComplexTransform();

    ComplexTransform (const ComplexTransform&) = delete;
    ComplexTransform& operator= (const ComplexTransform&) = delete;

    int size() const noexcept { return points; }
    std::complex<float>* input() noexcept { return in; }
    const std::complex<float>* output() const noexcept { return out; }

    // output = unnormalised forward transform of input (e^-2pi i nk/N).
    void perform() noexcept;

private:
    int points;
    void* plan;
    std::complex<float>* in;
    std::complex<float>* out;
};
