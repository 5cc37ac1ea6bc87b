// The resume property: a host that stops at every hard return, and after each stop carries on
// with a brand-new instance and stream primed from the old one, sees the same document as a
// host that reads straight through.
//
// The two readings of one document:
//   straight  one instance; OutBreak answers 0, so the first read runs to the end. Only a
//             malformed function code ends a read early (-1 after OutError(9)); the same
//             instance then reads on after the bad byte, until the read that ends with
//             OutBreak(2, 0).
//   stopping  OutBreak answers 1 to every break. After every read that returns 0 the host
//             takes VwStreamTell and VwGetData, makes a new instance and stream over the same
//             bytes (VwAllocProc, VwLocalUp, output routines and user words, VwStreamOpen,
//             VwStreamSection), gives both back with VwSetData and VwStreamSeek, and frees the
//             old pair. After a -1 from a malformed code it reads on with the same instance, as
//             the straight reading does.
//
// What is compared:
//   1. Every read of both readings begins with exactly the replay of the state it starts from
//      (Replay(state) of recording_host.h). These replays are set aside.
//   2. The stops: the stopping reading stops exactly at the hard returns (0x0A, 0x8C, 0x88,
//      0xAF) that the straight reading meets outside headers, footers and notes, at the same
//      stream positions, and the save data at each stop equals, byte for byte, the straight
//      reading's state at that break (taken inside OutBreak, before the paragraph reset).
//   3. Where the stopping reading's next read replays, the straight reading performed the
//      paragraph reset instead: after each such break it reports OutProperty(13, 0, 0, 0)
//      exactly when an indent was non-zero and OutProperty(12, 1, 0, 0) exactly when a centred
//      or flush-right alignment was owed, nothing else. These calls are set aside too; the
//      replay that takes their place re-announces the same state (by 1 and 2), which is why
//      setting both aside loses nothing.
//   4. What is left of the two readings is the same list of calls, and both end in the same
//      state.
//
// A stop inside a block (0xF2) leaves the block's surrounding state in the old instance's
// saved copy, which VwSetData does not carry. By default the priming host also copies
// `savedState` into the new instance whenever the save data says a block or a note is open
// (byte 32 inF2Block, byte 33 inNote), as a host that resumes inside them must;
// SavedCopy::kNever shows what is lost without it. Headers, footers and notes never stop a
// read themselves, but after nested sub-documents a note can still be open at a stop.
#ifndef WP4TEST_RESUME_PROPERTY_H
#define WP4TEST_RESUME_PROPERTY_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wp4test {

// How the stopping host primes each new instance besides VwSetData.
enum class SavedCopy {
  kInsideBlocks,  // copies the old instance's savedState when a block or note is open (default)
  kNever,         // the save data alone
};

struct ResumeOptions {
  SavedCopy savedCopy = SavedCopy::kInsideBlocks;
};

// What the comparison met, so that a test can make sure its document exercised the property.
struct ResumeReport {
  int stops = 0;          // reads of the stopping reading that returned 0
  int stopsInBlocks = 0;  // of these, stops inside a block
  int failedCodes = 0;    // reads of the straight reading that ended at a malformed code
};

// The property for one document; the failure names the first difference.
::testing::AssertionResult ResumeEquivalent(const std::vector<uint8_t>& document,
                                            const ResumeOptions& options = {},
                                            ResumeReport* report = nullptr);

// EXPECT_TRUE of the above with the default options, the failure naming `name`.
void ExpectResumeEquivalent(const std::string& name, const std::vector<uint8_t>& document);

}  // namespace wp4test

#endif
