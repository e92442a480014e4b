// The fuzz targets, as plain functions so that both the libFuzzer entry
// points and the replay test of the corpora can call them. Each takes any
// bytes, must neither crash nor hang, and aborts when a property it checks
// does not hold.
#ifndef FUZZ_TARGETS_H_
#define FUZZ_TARGETS_H_

#include <cstddef>
#include <cstdint>

namespace fuzz {

// A capture walked as one program walks it, on the frame readers alone,
// each walk's properties checked (a second walk meets the frames and the
// damage of the first, records sorted, the copy whole). The first byte
// picks the walk:
//   bits 0-1: 0 STATUS frames (FLAGDUMP), 1 TLM frames (VALTAB: all
//             channels and its table), 2 the WODCH pass, then the WOD pass
//             after a rewind (ORBTAB), 3 address fields only;
//   bit 2:    address fields only: 30 instead of 80 characters of header;
//   bit 3:    with 1, RETITLE's walk to the first TLM frame; with 2,
//             ORBSIFT's walk to the first WODCH frame and its copy;
//   bit 4:    the bytes after the second one are put behind a filler that
//             ends on a FEND, so that the second byte's value + 1 of them
//             stand in the first block and the rest in the next one;
//   bits 5-7: the delimiter of the tables (value mod 3), and the channel
//             count (mod 6, plus 1) of the WOD pass when no list was found.
// Without bit 4 the capture is every byte after the first.
int walkCapture(const uint8_t* data, size_t size);

// The same input and the same walks with the damage drawn by the screen
// reporter, and behind the walks of STATUS, TLM and WOD frames what the
// program makes of them: FLAGDUMP's table, VALTAB's menu (all channels)
// and table, ORBTAB's table; each table must hold a line for every frame
// or record walked.
int writeProgramTables(const uint8_t* data, size_t size);

// The bytes as a coefficient file loaded for a satellite: each line's terms
// read and evaluated for a few raw readings, the labels tidied.
int loadCoefficientFile(const uint8_t* data, size_t size);

// Bytes up to the first 0 are a pattern, the rest a name: DOS name test and
// wildcard match.
int matchDosNames(const uint8_t* data, size_t size);

// A table drawn as TABPLOT draws it, from its command line on: the first
// byte picks the options (bits 0-1 the width: default, 320, 700, 2400;
// bits 2-3 the height: default, 240, 700, 3000; bits 4-5 the channels:
// all, "1", "2-3,1", "unknown,1"), the rest is the table. A picture must be
// well-formed XML of the elements and attributes TABPLOT writes and no
// others (no script, event attribute, link, entity or foreign object);
// a refusal must leave none.
int drawTable(const uint8_t* data, size_t size);

}  // namespace fuzz

#endif  // FUZZ_TARGETS_H_
