#pragma once

#include <iosfwd>
#include <memory>

// Where a file's report goes. Files of a batch that run at once each write
// into a capture of their own, with their own stream state (precision,
// fixed), which the batch prints in input order once the file is done;
// otherwise the report goes straight to standard output and error.
namespace JobOutput
{
    std::ostream& out(); // this thread's standard output
    std::ostream& err(); // this thread's standard error

    // From its making until stop(), out() and err() of the thread that made
    // it write into it.
    class Capture
    {
    public:
        Capture();
        ~Capture(); // stops, when stop() was not called

        // On the thread that made it: the thread's output goes where it went before.
        void stop();

        // Writes what was captured to the real streams, in the order it was written.
        void print() const;

    private:
        friend std::ostream& out();
        friend std::ostream& err();
        struct Streams;
        std::unique_ptr<Streams> streams;
        Capture* outer;
        bool capturing = true;
    };
}
