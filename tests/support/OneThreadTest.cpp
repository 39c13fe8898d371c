// The guard of the test programs that are not labelled "threads": their first thread fails them,
// and the message names the program and what to do.

#include <gtest/gtest.h>

#include <thread>

namespace racer {
namespace {

TEST(OneThreadGuard, FailsAProgramAtItsFirstThreadAndSaysHowToLabelIt) {
    EXPECT_DEATH(std::thread([] {}).join(),
                 "one_thread_guard_tests starts a thread: give it THREADS where its "
                 "CMakeLists.txt discovers its tests");
}

}  // namespace
}  // namespace racer
