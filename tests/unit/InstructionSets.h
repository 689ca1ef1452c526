#pragma once

#include <hwy/targets.h>
#include <gtest/gtest.h>

#include <string>

// Runs `check` once with each instruction set Highway compiled and this CPU
// runs, as if it were the only one (Highway's dispatch then picks it), and
// restores the real choice afterwards, even when a check stops the test.
template <typename Check>
void forEachInstructionSet (Check&& check)
{
    struct Restore
    {
        ~Restore() { hwy::SetSupportedTargetsForTest (0); }
    } restore;

    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        SCOPED_TRACE (std::string ("instruction set ") + hwy::TargetName (target));
        check();
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
