/*
 * Maps each standard stream to descriptor 0, 1 or 2 and asks the platform's isatty whether that
 * descriptor is a terminal.
 */
#include "Terminal.h"

#ifdef _WIN32
#include <io.h>
#define ORVIK_ISATTY _isatty
#else
#include <unistd.h>
#define ORVIK_ISATTY isatty
#endif

bool IsTerminal(StandardStream stream) {
    switch (stream) {
    case StandardStream::Input:
        return ORVIK_ISATTY(0) != 0;
    case StandardStream::Output:
        return ORVIK_ISATTY(1) != 0;
    case StandardStream::Error:
        return ORVIK_ISATTY(2) != 0;
    }
    return false;
}
