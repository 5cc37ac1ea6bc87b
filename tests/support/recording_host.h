// Recorders for the sixteen output routines the reader calls, and the `Calls` builder that
// writes the sequences a test expects in the words of the format.
#ifndef WP4TEST_RECORDING_HOST_H
#define WP4TEST_RECORDING_HOST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "filter_api.h"

namespace wp4test {

// One output call. Names and arguments (userHandle and userData left out; unsigned values
// zero-extended, signed ones sign-extended):
//   Char(ch)  Special(kind)  Height(halfPoints)  Tab(kind, alignChar, leader, position)
//   Break(kind, zero)  Section(a, b, c)  Error(code)  Spacing(kind, twips, a, b)
//   SubdocBegin(tag, position, zero)  SubdocEnd(tag, allOnes)  ColumnsOn()  ColumnsOff()
//   ColumnSet(columnKind, zero0, columnCount, zero1, zero2)  Column(zero0, width, zero1, zero2)
//   ColumnSetEnd()  Prop(kind, a, b, c)
// Records passed by address are copied during the call.
struct Call {
  std::string name;
  std::vector<int64_t> args;
  bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Call& call);

// Prints a list compactly: runs of printable characters become Text("...").
std::string Describe(const std::vector<Call>& calls);
std::ostream& operator<<(std::ostream& out, const std::vector<Call>& calls);

// The IDs of the sixteen routines, for installing some of them only.
extern const std::vector<int16_t> kAllOutputRoutines;

class RecordingHost {
 public:
  RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // VwSetUser with words that lead back here, then VwSetSoRtn for each routine in `ids`
  // (the others stay as they are: the no-op after VwLocalUp).
  void Install(FilterInstance* inst, const std::vector<int16_t>& ids = kAllOutputRoutines);

  // The routine the recorder for `id` is, to install by hand (under ID 121, say).
  static VwRoutine RoutineFor(int16_t id);

  // The user words this host sets; every call is checked to carry them.
  intptr_t userHandle() const { return reinterpret_cast<intptr_t>(this); }
  intptr_t userData() const { return userData_; }

  // The answer of OutBreak: a constant, or a function of the call (set after the call is
  // logged, so `calls` already holds it).
  void AnswerBreaks(int16_t answer) {
    breakAnswer = [answer](const Call&) { return answer; };
  }
  std::function<int16_t(const Call&)> breakAnswer;

  std::vector<Call> calls;
  // Returns the calls so far and starts a new log.
  std::vector<Call> Take();

  // Arrived with user words other than this host's; a test that changes them on purpose
  // clears checkUserWords and looks at lastUserData.
  bool checkUserWords = true;
  intptr_t lastUserData = 0;

  // Used by the recorders.
  static RecordingHost& From(intptr_t userHandle, intptr_t userData);
  void Log(Call call) { calls.push_back(std::move(call)); }

 private:
  intptr_t userData_;
};

// Builds the expected list of calls: Calls().Char('a').Prop(8, 2, 1).Break(1)...
class Calls {
 public:
  Calls() = default;
  Calls(std::vector<Call> list) : list_(std::move(list)) {}

  Calls& Char(uint32_t ch) { return Add("Char", {ch}); }
  Calls& Text(std::string_view text);
  Calls& Special(int32_t kind) { return Add("Special", {kind}); }
  Calls& Height(uint32_t halfPoints) { return Add("Height", {halfPoints}); }
  Calls& Tab(int32_t kind, int32_t alignChar, int32_t leader, int32_t position) {
    return Add("Tab", {kind, alignChar, leader, position});
  }
  Calls& Break(int32_t kind) { return Add("Break", {kind, 0}); }
  Calls& Section() { return Add("Section", {0, 0, 0}); }
  Calls& Error(int32_t code) { return Add("Error", {code}); }
  Calls& Spacing(int32_t twips) { return Add("Spacing", {3, twips, 0, 0}); }
  Calls& SubdocBegin(uint32_t position) {
    return Add("SubdocBegin", {WP4_SUBDOC_TAG, position, 0});
  }
  Calls& SubdocEnd() { return Add("SubdocEnd", {WP4_SUBDOC_TAG, 0xFFFFFFFFu}); }
  Calls& ColumnsOn() { return Add("ColumnsOn", {}); }
  Calls& ColumnsOff() { return Add("ColumnsOff", {}); }
  Calls& ColumnSet(uint32_t kind, uint32_t count) {
    return Add("ColumnSet", {kind, 0, count, 0, 0});
  }
  Calls& Column(int32_t width) { return Add("Column", {0, width, 0, 0}); }
  Calls& ColumnSetEnd() { return Add("ColumnSetEnd", {}); }
  Calls& Prop(int32_t kind, int32_t a, int32_t b = 0, int32_t c = 0) {
    return Add("Prop", {kind, a, b, c});
  }
  Calls& Then(const Calls& more);
  Calls& Then(const std::vector<Call>& more);

  const std::vector<Call>& list() const { return list_; }
  operator const std::vector<Call>&() const { return list_; }
  size_t size() const { return list_.size(); }

 private:
  Calls& Add(const char* name, std::initializer_list<int64_t> args) {
    list_.push_back({name, args});
    return *this;
  }
  std::vector<Call> list_;
};

Calls operator+(Calls a, const Calls& b);

// What a read reports first: the replay of `state` (the starting state by default).
Calls Replay();
Calls Replay(const DocState& state);

// Compares two call lists; on a difference names the case and shows the first differing call
// with the calls around it.
::testing::AssertionResult SameCalls(const std::vector<Call>& actual,
                                     const std::vector<Call>& expected,
                                     std::string_view caseName = {});

}  // namespace wp4test

// EXPECT_CALLS(actual, expected[, case name])
#define EXPECT_CALLS(actual, ...) EXPECT_TRUE(::wp4test::SameCalls(actual, __VA_ARGS__))
#define ASSERT_CALLS(actual, ...) ASSERT_TRUE(::wp4test::SameCalls(actual, __VA_ARGS__))

#endif
