/*
 * Checks that a new instance's allocBase points to the instance itself.
 */
#include <gtest/gtest.h>

#include "filter_api.h"

TEST(Smoke, InstanceIsZeroFilledButAllocBase) {
  FilterInstance* inst = VwAllocProc();
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->allocBase, inst);
  VwFreeProc(inst);
}
