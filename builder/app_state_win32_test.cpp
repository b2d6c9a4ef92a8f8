// The build thread's handle is released by exactly one of the two threads
// that may reach for it when a stop is confirmed just as the build ends.
#include <windows.h>

#include <gtest/gtest.h>

#include "builder/app_state.h"

namespace {

struct Race {
  AppState* app;
  volatile LONG* start;
  HANDLE taken;
};

DWORD WINAPI reachForHandle(void* argument) {
  Race* race = static_cast<Race*>(argument);
  while (!*race->start) YieldProcessor();
  race->taken = takeBuildThread(race->app);
  return 0;
}

TEST(BuildThreadHandle, OfTwoThreadsReachingAtOnceOnlyOneGetsIt) {
  static AppState app;
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(event);
  for (int round = 0; round < 300; ++round) {
    app.buildThread = event;
    volatile LONG start = 0;
    Race build = {&app, &start, nullptr}, stop = {&app, &start, nullptr};
    HANDLE threads[2] = {CreateThread(nullptr, 0, reachForHandle, &build, 0, nullptr),
                         CreateThread(nullptr, 0, reachForHandle, &stop, 0, nullptr)};
    ASSERT_TRUE(threads[0] && threads[1]);
    InterlockedExchange(const_cast<LONG*>(&start), 1);
    WaitForMultipleObjects(2, threads, TRUE, 10000);
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
    ASSERT_EQ((build.taken == event) + (stop.taken == event), 1) << "round " << round;
    ASSERT_EQ(app.buildThread, nullptr);
  }
  EXPECT_EQ(takeBuildThread(&app), nullptr);
  CloseHandle(event);
}

}  // namespace
