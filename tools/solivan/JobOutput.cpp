/*
 * Lets report code write through out() and err() without knowing whether the text is held back. A
 * thread-local pointer names the capture in force on the thread, and both streams of a capture
 * feed one list of pieces, so print() can replay output and errors in their original order.
 */
#include "JobOutput.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    // Text in the order written, each piece marked with its stream.
    struct Piece
    {
        bool error;
        std::string text;
    };

    class PieceBuffer : public std::streambuf
    {
    public:
        PieceBuffer (std::vector<Piece>& p, bool isError) : pieces (p), error (isError) {}

    protected:
        std::streamsize xsputn (const char* s, std::streamsize n) override
        {
            // A new piece starts only when the stream changes: out "a", out "b", err "c" gives two
            // pieces, "ab" and "c".
            if (pieces.empty() || pieces.back().error != error)
                pieces.push_back ({ error, {} });
            pieces.back().text.append (s, (size_t) n);
            return n;
        }

        int_type overflow (int_type c) override
        {
            if (c != traits_type::eof())
            {
                const char ch = traits_type::to_char_type (c);
                xsputn (&ch, 1);
            }
            return traits_type::not_eof (c);
        }

    private:
        std::vector<Piece>& pieces;
        bool error;
    };

    thread_local JobOutput::Capture* current = nullptr;
}

struct JobOutput::Capture::Streams
{
    // Declared first because both buffers keep a reference to it.
    std::vector<Piece> pieces;
    PieceBuffer outBuffer { pieces, false }, errBuffer { pieces, true };
    std::ostream out { &outBuffer }, err { &errBuffer };
};

JobOutput::Capture::Capture() : streams (std::make_unique<Streams>()), outer (current)
{
    current = this;
}

JobOutput::Capture::~Capture()
{
    stop();
}

void JobOutput::Capture::stop()
{
    // Only the first call restores outer; a repeat from the destructor must not displace a capture
    // begun since.
    if (capturing)
        current = outer;
    capturing = false;
}

void JobOutput::Capture::print() const
{
    for (const auto& piece : streams->pieces)
        (piece.error ? std::cerr : std::cout) << piece.text << std::flush;
}

std::ostream& JobOutput::out()
{
    return current != nullptr ? current->streams->out : std::cout;
}

std::ostream& JobOutput::err()
{
    return current != nullptr ? current->streams->err : std::cerr;
}
