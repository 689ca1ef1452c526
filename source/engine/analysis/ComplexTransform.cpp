#include "ComplexTransform.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>

namespace
{
    // FFTW's planner is not thread-safe, so every plan is made under one
    // lock (other FFTW users in a host do not share it, which is why plans
    // are made rarely: once per size).
    std::mutex& plannerLock()
    {
        static std::mutex lock;
        return lock;
    }

    // One plan per size for the life of the process (or of the plug-in's
    // library): destroyed when the library's statics are, so unloading the
    // plug-in gives FFTW's memory back.
    struct PlanCache
    {
        ~PlanCache()
        {
            const std::lock_guard<std::mutex> hold (plannerLock());
            for (auto& entry : plans)
                if (entry.second != nullptr)
                    fftwf_destroy_plan (entry.second);
        }

        std::map<int, fftwf_plan> plans;
    };

    fftwf_plan planFor (int points, fftwf_complex* in, fftwf_complex* out)
    {
        // Constructed after the lock, so destroyed before it.
        auto& lock = plannerLock();
        static PlanCache cache;
        const std::lock_guard<std::mutex> hold (lock);
        auto& plan = cache.plans[points];
        if (plan == nullptr)
            plan = fftwf_plan_dft_1d (points, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
        return plan;
    }

    std::complex<float>* allocate (int points)
    {
        // fftwf_malloc aligns for FFTW's vector code; every buffer then has
        // the alignment the shared plan was made with.
        auto* p = fftwf_malloc (sizeof (fftwf_complex) * (size_t) points);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<std::complex<float>*> (p);
    }
}

ComplexTransform::ComplexTransform (int order)
    : points (1 << order), plan (nullptr), in (allocate (points)), out (nullptr)
{
    try
    {
        out = allocate (points);
    }
    catch (...)
    {
        fftwf_free (in);
        throw;
    }

    plan = planFor (points, reinterpret_cast<fftwf_complex*> (in), reinterpret_cast<fftwf_complex*> (out));
    if (plan == nullptr)
    {
        fftwf_free (in);
        fftwf_free (out);
        throw std::bad_alloc();
    }
}

ComplexTransform::~ComplexTransform()
{
    fftwf_free (in);
    fftwf_free (out);
}

void ComplexTransform::perform() noexcept
{
    fftwf_execute_dft (static_cast<fftwf_plan> (plan), reinterpret_cast<fftwf_complex*> (in),
                       reinterpret_cast<fftwf_complex*> (out));
}
