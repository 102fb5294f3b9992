#pragma once

// The state of one entry of the file list. The value is also the index of the
// entry's picture in the shared image strip.
enum FileStatus : int {
    stPending = 0,
    stConverted = 1,
    stFailed = 2,
    stSkipped = 3,
};
