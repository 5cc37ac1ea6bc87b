/*
 * Runs a table of documents, checking each read's result and host calls, then any saved state.
 */
#include "code_cases.h"

#include <gtest/gtest.h>

#include "session.h"

namespace wp4test {

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.doc);
    EXPECT_EQ(s.Read(), -1);
    EXPECT_CALLS(s.host().Take(), Replay() + c.calls, c.name);
    if (c.check) c.check(SaveData(s));
  }
}

}  // namespace wp4test
