// Tables of codes: each row a document, the calls its read makes after the replay, and
// perhaps a check of the save data afterwards.
#ifndef WP4TEST_CODE_CASES_H
#define WP4TEST_CODE_CASES_H

#include <functional>
#include <vector>

#include "doc_builder.h"
#include "filter_api.h"
#include "recording_host.h"

namespace wp4test {

// Every document is read in one call that returns -1: at its end (Break(2)) or at a
// malformed code (Error(9)).
struct Case {
  const char* name;
  Doc doc;
  Calls calls;
  std::function<void(const DocState&)> check = nullptr;
};

// Reads each row's document in a Session of its own and compares; failures name the row.
void ExpectCases(const std::vector<Case>& cases);

}  // namespace wp4test

#endif
