#include "testsupport.h"
#include <gtest/gtest.h>
TEST(ServerSchema, Placeholder) { qel::test::TestDatabase db; }
