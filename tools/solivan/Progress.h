#pragma once

#include <string>

// Progress of a long step on stderr. On a terminal it is one line rewritten
// in place; in a log or a pipe it is at most one finished line per 10 %, so
// a captured log never fills with carriage returns.
class Progress
{
public:
    enum class Style
    {
        none,     // --quiet, or a step too short to report
        inPlace,  // stderr is a terminal
        lines     // stderr is a file or a pipe
    };

    // The style for stderr as it is now: none when quiet or not shown.
    static Style styleFor (bool quiet, bool show);

    Progress (std::string label, Style style);
    ~Progress();

    void update (float fraction);
    // Ends the line; a complete step is shown at 100 % first.
    void finish (bool complete);

private:
    std::string label;
    Style style;
    int last = -1;
    bool finished = false;
};
