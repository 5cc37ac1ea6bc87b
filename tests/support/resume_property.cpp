/*
 * Reads one document twice, once straight through and once with a new session after each stop, and
 * reports the first way in which the two readings disagree. ReadStraight and ReadStopping each
 * fill a Reading, and both send every read through ReadOnce, which checks and strips the leading
 * replay, and pass a read that did not stop to EndOfRead, which tells the end of the data from a
 * malformed code. ResumeEquivalent then compares stops, states, failed codes, remaining calls and
 * final state in that order, since the later comparisons mean little when the stops themselves
 * differ.
 */
#include "resume_property.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <sstream>

#include "recording_host.h"
#include "session.h"

namespace wp4test {
namespace {

bool IsHardReturn(uint8_t byte) {
  return byte == 0x0A || byte == 0x8C || byte == 0x88 || byte == 0xAF;
}

// A break of the straight reading where the stopping reading stops.
struct StopPoint {
  // The reset is looked for from callIndex + 1 on, so the log must keep its order and length until
  // the stops have been worked through.
  size_t callIndex = 0;  // of the OutBreak(1, 0) in the straight reading's log
  uint32_t position = 0;
  DocState state{};  // at the break, before the paragraph reset
  // Taken from the instance's alignPending during the break, because the DocState copy beside it
  // is not where ReadStraight finds it.
  bool alignOwed = false;
};

// What is left of a reading once the replays (and, straight, the resets at stops) are set
// aside, with the stops it made or must make.
struct Reading {
  // In the stopping reading this gathers calls across all the sessions, in reading order.
  std::vector<Call> rest;
  std::vector<uint32_t> stopPositions;
  std::vector<DocState> stopStates;
  DocState finalState{};
  int failedCodes = 0;
  int stopsInBlocks = 0;
};

DocState StateOf(const Session& session) {
  DocState state;
  VwGetData(&state, session.inst());
  return state;
}

// The first byte at which two states differ, or -1.
int FirstDifference(const DocState& a, const DocState& b) {
  // Compares raw bytes, so unnamed bytes count as well as named fields.
  const auto* pa = reinterpret_cast<const uint8_t*>(&a);
  const auto* pb = reinterpret_cast<const uint8_t*>(&b);
  for (size_t i = 0; i < sizeof(DocState); ++i)
    if (pa[i] != pb[i]) return static_cast<int>(i);
  return -1;
}

// The field of the state that holds byte `offset`.
std::string FieldAt(int offset) {
  // Offsets must stay in ascending order: the loop below keeps the last entry that starts at or
  // before the byte. Byte 5 passes 0 and 4 but not 8, which gives rightMargin.
  static constexpr struct {
    int offset;
    const char* name;
  } kFields[] = {
      {0, "leftMargin"},      {4, "rightMargin"},      {8, "leftIndent"},
      {12, "rightIndent"},    {16, "firstLineIndent"}, {20, "lineHeight"},
      {22, "lineSpacing"},    {24, "fontHalfPoints"},  {26, "alignChar"},
      {27, "(unnamed)"},      {28, "subdocKind"},      {30, "subdocMarker"},
      {32, "inF2Block"},      {33, "inNote"},          {34, "boldOn"},
      {35, "underlineOn"},    {36, "strikeOn"},        {37, "scriptPending"},
      {38, "underlineStyle"}, {39, "inColumns"},       {40, "(unnamed)"},
  };
  // Each tab entry takes 16 bytes, so a byte 35 past the start of tabs lies in tabs[2].
  if (offset >= static_cast<int>(offsetof(DocState, tabs))) {
    const int entry = (offset - static_cast<int>(offsetof(DocState, tabs))) / 16;
    return "tabs[" + std::to_string(entry) + "]";
  }
  const char* name = "";
  for (const auto& field : kFields)
    if (field.offset <= offset) name = field.name;
  return name;
}

// An empty result means the states are equal. Pass the stopping state first, as the message labels
// the values by argument order.
std::string StateDifference(const char* what, const DocState& a, const DocState& b) {
  const int at = FirstDifference(a, b);
  if (at < 0) return {};
  std::ostringstream out;
  out << what << " differ from byte " << at << " on, in " << FieldAt(at) << " (stopping "
      << int(reinterpret_cast<const uint8_t*>(&a)[at]) << ", straight "
      << int(reinterpret_cast<const uint8_t*>(&b)[at]) << ")";
  return out.str();
}

// True when `calls` holds `expected` from index `from` on.
bool HasAt(const std::vector<Call>& calls, size_t from, const std::vector<Call>& expected) {
  // An empty `expected` matches even at the very end of the log, which is what a stop that owes no
  // reset relies on.
  if (from + expected.size() > calls.size()) return false;
  for (size_t i = 0; i < expected.size(); ++i)
    if (!(calls[from + i] == expected[i])) return false;
  return true;
}

// Both ends are clamped to the log, so a failure message can ask for more calls than were made.
std::string Around(const std::vector<Call>& calls, size_t from, size_t count) {
  const size_t last = std::min(calls.size(), from + count);
  return Describe(std::vector<Call>(calls.begin() + static_cast<ptrdiff_t>(std::min(from, last)),
                                    calls.begin() + static_cast<ptrdiff_t>(last)));
}

// One read of `session`: checks its leading replay and returns the result, the calls after
// the replay appended to `rest`.
::testing::AssertionResult ReadOnce(Session& session, const char* reading, int readNumber,
                                    std::vector<Call>& rest, int16_t& result) {
  // The state has to be taken before the read, which changes it; the expected replay is built from
  // this copy.
  const DocState before = StateOf(session);
  // The log keeps growing over the reads of a session, so this read's calls start here and not at
  // 0.
  const size_t first = session.calls().size();
  result = session.Read();
  const std::vector<Call>& calls = session.calls();
  const Calls replay = Replay(before);
  if (!HasAt(calls, first, replay)) {
    return ::testing::AssertionFailure()
           << reading << " read " << readNumber << " does not begin with the replay of its state"
           << "\n made:     " << Around(calls, first, replay.size() + 2)
           << "\n expected: " << Describe(replay);
  }
  rest.insert(rest.end(), calls.begin() + static_cast<ptrdiff_t>(first + replay.size()),
              calls.end());
  return ::testing::AssertionSuccess();
}

// How a read that returned -1 ended: at the end of the data, or at a malformed code.
::testing::AssertionResult EndOfRead(Session& session, const char* reading, int readNumber,
                                     int16_t result, bool& atEnd) {
  const std::vector<Call>& calls = session.calls();
  if (result != -1 || calls.empty()) {
    return ::testing::AssertionFailure()
           << reading << " read " << readNumber << " returned " << result;
  }
  // Only the last call separates the two endings, as both return -1. Any other last call is a
  // failure.
  atEnd = calls.back() == Calls().Break(2).list().front();
  if (atEnd || calls.back() == Calls().Error(9).list().front())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << reading << " read " << readNumber << " returned -1 after " << calls.back();
}

// A bound on the reads of a reading: each read but the last consumes at least one byte.
int MaxReads(const std::vector<uint8_t>& document) { return static_cast<int>(document.size()) + 2; }

::testing::AssertionResult ReadStraight(const std::vector<uint8_t>& document, Reading& out) {
  Session session(document);
  std::vector<StopPoint> stops;
  // Runs inside VwStreamRead, after the call has been logged, so the break's own index is the size
  // of the log less one.
  session.host().breakAnswer = [&](const Call& call) -> int16_t {
    if (call.args[0] != 1) return 0;
    const uint32_t position = session.Tell();
    // The stream already stands after the code that caused the break, so the byte before the
    // position tells a hard return from other breaks of kind 1. The range tests come first to keep
    // the index inside the document.
    if (position == 0 || position > document.size() || !IsHardReturn(document[position - 1]))
      return 0;
    const DocState state = StateOf(session);
    // Breaks met while this marker is set belong to headers, footers or notes and are no stops.
    if (state.subdocMarker != 0) return 0;
    stops.push_back(
        {session.calls().size() - 1, position, state, session.inst()->alignPending != 0});
    return 0;
  };

  // The replays go first; the resets at the stops are taken out of the log afterwards.
  std::vector<std::pair<size_t, size_t>> replays;  // [first, end) of each replay in the log
  for (int read = 0;; ++read) {
    // Turns a reader that makes no progress into a failure instead of an endless loop. A document
    // of 3 bytes is allowed 5 reads.
    if (read == MaxReads(document))
      return ::testing::AssertionFailure() << "the straight reading never ended";
    const size_t first = session.calls().size();
    std::vector<Call> unused;
    int16_t result = 0;
    if (auto ok = ReadOnce(session, "straight", read, unused, result); !ok) return ok;
    // The replay's end is found by subtraction: if the log grows from 20 to 50 calls and 25 of
    // them follow the replay, the replay is [20, 25).
    replays.emplace_back(first, session.calls().size() - unused.size());
    bool atEnd = false;
    if (auto ok = EndOfRead(session, "straight", read, result, atEnd); !ok) return ok;
    if (atEnd) break;
    ++out.failedCodes;
  }

  const std::vector<Call>& calls = session.calls();
  // Calls are marked and not erased, so the indices in `replays` and `stops` stay valid
  // throughout.
  std::vector<bool> setAside(calls.size(), false);
  for (const auto& [first, end] : replays)
    for (size_t i = first; i < end; ++i) setAside[i] = true;
  for (const StopPoint& stop : stops) {
    // Built from the state at the break, indents before alignment. With a left indent of 720 and
    // no alignment owed, only the indent property is expected; with neither, nothing is.
    Calls reset;
    if (stop.state.leftIndent != 0 || stop.state.rightIndent != 0 ||
        stop.state.firstLineIndent != 0)
      reset.Prop(WP4_PROP_INDENTS, 0, 0, 0);
    if (stop.alignOwed) reset.Prop(WP4_PROP_ALIGNMENT, 1, 0, 0);
    if (!HasAt(calls, stop.callIndex + 1, reset)) {
      return ::testing::AssertionFailure()
             << "the straight reading does not reset the paragraph after the hard return at "
             << "byte " << stop.position - 1
             << "\n made:     " << Around(calls, stop.callIndex, reset.size() + 3)
             << "\n expected: " << Describe(Calls().Break(1).Then(reset));
    }
    // Only the expected calls are marked. A surplus call after them stays in `rest` and shows up
    // in the comparison with the stopping reading.
    for (size_t i = 0; i < reset.size(); ++i) setAside[stop.callIndex + 1 + i] = true;
    out.stopPositions.push_back(stop.position);
    out.stopStates.push_back(stop.state);
  }
  for (size_t i = 0; i < calls.size(); ++i)
    if (!setAside[i]) out.rest.push_back(calls[i]);
  out.finalState = StateOf(session);
  return ::testing::AssertionSuccess();
}

std::unique_ptr<Session> NewStoppingSession(const std::vector<uint8_t>& document) {
  auto session = std::make_unique<Session>(document);
  session->host().AnswerBreaks(1);
  return session;
}

::testing::AssertionResult ReadStopping(const std::vector<uint8_t>& document,
                                        const ResumeOptions& options, Reading& out) {
  std::unique_ptr<Session> session = NewStoppingSession(document);
  for (int read = 0;; ++read) {
    if (read == MaxReads(document))
      return ::testing::AssertionFailure() << "the stopping reading never ended";
    int16_t result = 0;
    if (auto ok = ReadOnce(*session, "stopping", read, out.rest, result); !ok) return ok;
    if (result == 0) {
      const ResumePoint point = session->Mark();
      // The save data has the layout of DocState, and copying it into one gives access to the
      // fields.
      DocState saved;
      std::memcpy(&saved, point.data.data(), sizeof saved);
      out.stopPositions.push_back(point.position);
      out.stopStates.push_back(saved);
      // The old session must outlive this step, as its savedState may still be copied below; the
      // move at the end of the branch then frees it.
      std::unique_ptr<Session> next = NewStoppingSession(document);
      if (next->Resume(point) != 0)
        return ::testing::AssertionFailure() << "VwStreamSeek failed at " << point.position;
      // Counts blocks only, though the copy below is also made for an open note.
      if (saved.inF2Block != 0) ++out.stopsInBlocks;
      // A note is open at a stop only after nested sub-documents; its end needs the copy too.
      if ((saved.inF2Block != 0 || saved.inNote != 0) &&
          options.savedCopy == SavedCopy::kInsideBlocks)
        std::memcpy(&next->inst()->savedState, &session->inst()->savedState, sizeof(DocState));
      session = std::move(next);
      continue;
    }
    // Reached only when the read did not stop. After a malformed code the loop goes on with the
    // same session, and the read that ends the data is not counted as failed.
    bool atEnd = false;
    if (auto ok = EndOfRead(*session, "stopping", read, result, atEnd); !ok) return ok;
    if (atEnd) break;
    ++out.failedCodes;
  }
  out.finalState = StateOf(*session);
  return ::testing::AssertionSuccess();
}

std::string Positions(const std::vector<uint32_t>& positions) {
  std::ostringstream out;
  for (size_t i = 0; i < positions.size(); ++i) out << (i ? " " : "") << positions[i];
  return out.str();
}

}  // namespace

::testing::AssertionResult ResumeEquivalent(const std::vector<uint8_t>& document,
                                            const ResumeOptions& options, ResumeReport* report) {
  Reading straight;
  Reading stopping;
  if (auto ok = ReadStraight(document, straight); !ok) return ok;
  if (auto ok = ReadStopping(document, options, stopping); !ok) return ok;
  // Filled before the comparisons, so the counts are there even when one of them fails, but not
  // when a reading itself broke off.
  if (report != nullptr) {
    report->stops = static_cast<int>(stopping.stopPositions.size());
    report->stopsInBlocks = stopping.stopsInBlocks;
    report->failedCodes = straight.failedCodes;
  }

  if (stopping.stopPositions != straight.stopPositions) {
    return ::testing::AssertionFailure()
           << "the reads stop elsewhere than at the hard returns outside headers, footers and "
           << "notes\n stopped after bytes:     " << Positions(stopping.stopPositions)
           << "\n hard returns end before: " << Positions(straight.stopPositions);
  }
  // Equal position lists guarantee equally many states, since each reading appends both together;
  // indexing the two lists in step depends on the check above.
  for (size_t i = 0; i < straight.stopStates.size(); ++i) {
    const std::string difference =
        StateDifference("the states", stopping.stopStates[i], straight.stopStates[i]);
    if (!difference.empty()) {
      return ::testing::AssertionFailure()
             << "at the stop before byte " << straight.stopPositions[i] << ", " << difference;
    }
  }
  if (stopping.failedCodes != straight.failedCodes) {
    return ::testing::AssertionFailure() << "malformed codes: " << stopping.failedCodes
                                         << " stopping, " << straight.failedCodes << " straight";
  }
  // Any call lost, added or changed by resuming appears here once replays and resets are out of
  // the way.
  if (auto same = SameCalls(stopping.rest, straight.rest, "stopping vs straight"); !same)
    return same;
  const std::string difference =
      StateDifference("the final states", stopping.finalState, straight.finalState);
  if (!difference.empty()) return ::testing::AssertionFailure() << difference;
  return ::testing::AssertionSuccess();
}

void ExpectResumeEquivalent(const std::string& name, const std::vector<uint8_t>& document) {
  EXPECT_TRUE(ResumeEquivalent(document)) << "document \"" << name << "\"";
}

}  // namespace wp4test
