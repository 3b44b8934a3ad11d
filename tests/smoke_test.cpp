/*
 * Checks that element 8 of the start-up configuration is 27.
 */
#include <gtest/gtest.h>
#include "doorlayer/doorstate.h"
TEST(DoorState, StartUpConfig) { EXPECT_EQ(zel::StartUpDoorConfig()[8], 27); }
