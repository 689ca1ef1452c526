/*
 * Reports a step's percentage on stderr, remembering the last value shown so that repeated or
 * falling values in line style print nothing.
 */
#include "Progress.h"

#include <algorithm>
#include <iostream>
#include <unistd.h>

Progress::Style Progress::styleFor (bool quiet, bool show)
{
    if (quiet || ! show)
        return Style::none;
    return isatty (STDERR_FILENO) ? Style::inPlace : Style::lines;
}

Progress::Progress (std::string what, Style s) : label (std::move (what)), style (s) {}

Progress::~Progress()
{
    finish (false);
}

void Progress::update (float fraction)
{
    if (style == Style::none || finished)
        return;

    const auto percent = std::clamp ((int) (fraction * 100.0f), 0, 100);
    if (style == Style::inPlace)
    {
        if (percent == last)
            return;
        last = percent;
        std::cerr << "\r" << label << " " << percent << "%" << std::flush;
        return;
    }

    // Rounds down to tens: 37 gives 30, which prints only if the last step was lower.
    const auto step = percent / 10 * 10;
    if (step <= last)
        return;
    last = step;
    std::cerr << label << " " << step << "%\n" << std::flush;
}

void Progress::finish (bool complete)
{
    if (finished)
        return;
    // This must come before finished is set, since update ignores calls after that.
    if (complete)
        update (1.0f);
    finished = true;
    if (style == Style::inPlace && last >= 0)
        std::cerr << "\n" << std::flush;
}
