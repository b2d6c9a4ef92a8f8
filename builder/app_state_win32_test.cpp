// The build thread's handle is released by exactly one of the two threads
// that may reach for it when a stop is confirmed just as the build ends:
// one is held between its read of the handle and its write, while the
// other takes it.
#include <windows.h>

#include <gtest/gtest.h>

#include "builder/app_state.h"

namespace {

struct Pause {
  HANDLE readDone;  // set by the held thread once it has read the handle
  HANDLE resume;    // set by the test when the held thread may go on
};

void holdBetweenReadAndWrite(void* context) {
  Pause* pause = static_cast<Pause*>(context);
  SetEvent(pause->readDone);
  WaitForSingleObject(pause->resume, 10000);
}

struct Held {
  AppState* app;
  Pause* pause;
  HANDLE taken;
};

DWORD WINAPI takeHeld(void* argument) {
  Held* held = static_cast<Held*>(argument);
  held->taken = takeBuildThread(held->app, holdBetweenReadAndWrite, held->pause);
  return 0;
}

TEST(BuildThreadHandle, ATakeHeldAfterItsReadGetsNothingOnceTheOtherTookIt) {
  static AppState app;
  HANDLE handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Pause pause = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  ASSERT_TRUE(handle && pause.readDone && pause.resume);
  app.buildThread = handle;

  Held held = {&app, &pause, nullptr};
  HANDLE thread = CreateThread(nullptr, 0, takeHeld, &held, 0, nullptr);
  ASSERT_TRUE(thread);
  ASSERT_EQ(WaitForSingleObject(pause.readDone, 10000), WAIT_OBJECT_0);
  // The held thread has read the handle and not yet cleared it.
  EXPECT_EQ(takeBuildThread(&app), handle);
  SetEvent(pause.resume);
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(held.taken, nullptr) << "both threads took the handle";
  EXPECT_EQ(app.buildThread, nullptr);

  // Nothing left to take.
  EXPECT_EQ(takeBuildThread(&app, holdBetweenReadAndWrite, &pause), nullptr);
  CloseHandle(thread);
  CloseHandle(pause.readDone);
  CloseHandle(pause.resume);
  CloseHandle(handle);
}

}  // namespace
