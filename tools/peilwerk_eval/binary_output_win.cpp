// Linked into the Windows build of the evaluator only. Its lines and CSV files
// are to be the same bytes on every system, so that a result can be compared
// with one made elsewhere; the C runtime would otherwise write each LF of
// standard output, standard error and every file opened without "b" as CR LF.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

struct BinaryOutput {
    BinaryOutput() {
        _fmode = _O_BINARY;
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
    }
};

// Set before main runs: the streams are open by then, and no file yet.
const BinaryOutput binaryOutput;

}  // namespace
