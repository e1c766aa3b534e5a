// Tests whose outcome the suite must read from their output: two end their
// process at once with exit code 0, as a program does whose main window is
// destroyed (cmake/CheckTestOutcome.cmake runs each alone).
#include <windows.h>
#include <gtest/gtest.h>

TEST(OutcomeProbe, FailsThenEndsAtOnce) {
    EXPECT_EQ(1 + 1, 3);
    ::TerminateProcess(::GetCurrentProcess(), 0);
}

TEST(OutcomeProbe, PassesThenEndsAtOnce) {
    EXPECT_EQ(1 + 1, 2);
    ::TerminateProcess(::GetCurrentProcess(), 0);
}

TEST(OutcomeProbe, Fails) {
    ASSERT_EQ(1 + 1, 3);
}

TEST(OutcomeProbe, Passes) {
    EXPECT_EQ(1 + 1, 2);
}

TEST(OutcomeProbe, IsSkipped) {
    GTEST_SKIP() << "not here";
}
