// The test device keeps the promises the other tests rely on: a virtual
// clock that a wait moves to its deadline or to the next timed key, answers
// only for a program that waits for typed input, the end of the script as
// the end of input, and a tone record that a silence cuts where it falls.

#include "support/test_device.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using console::InputEvent;
using console::WaitFor;
using testing_support::TestDevice;

const console::Screen kScreen{};

TEST(TestDevice, AWaitReturnsAtOnceWithTheClockAtItsDeadline) {
  TestDevice device;
  EXPECT_FALSE(device.wait(kScreen, 2.5, WaitFor::Pause));
  EXPECT_EQ(device.now(), 2.5);
  EXPECT_FALSE(device.wait(kScreen, 1.0, WaitFor::Tone)) << "a deadline already past";
  EXPECT_EQ(device.now(), 2.5) << "the clock never goes back";
  EXPECT_EQ(device.clock(), device.now()) << "the sound clock is the same clock";
}

TEST(TestDevice, AnswersComeOnlyToAWaitForTypedInput) {
  struct Case {
    WaitFor what;
    bool answered;
  } cases[] = {
      {WaitFor::Poll, false}, {WaitFor::Tone, false}, {WaitFor::Pause, false},
      {WaitFor::Line, true},  {WaitFor::Key, true},
  };
  for (const Case& c : cases) {
    TestDevice device;
    device.answer("A");
    std::optional<InputEvent> event = device.wait(kScreen, 1.0, c.what);
    EXPECT_EQ(event.has_value(), c.answered) << "wait kind " << static_cast<int>(c.what);
    if (event) {
      EXPECT_EQ(event->ch, 'A');
    }
  }
}

TEST(TestDevice, ATimedKeyArrivesAtItsTimeWhateverTheProgramWaitsFor) {
  TestDevice device;
  device.pressAt(3.0, 'K');
  EXPECT_FALSE(device.wait(kScreen, 2.0, WaitFor::Pause)) << "not before its time";
  std::optional<InputEvent> event = device.wait(kScreen, 10.0, WaitFor::Pause);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->ch, 'K');
  EXPECT_EQ(device.now(), 3.0) << "the clock stops at the key, not at the deadline";
}

TEST(TestDevice, ARunOutScriptEndsTheRunAsTheEndOfInputDoes) {
  TestDevice device;
  device.answer("");
  std::optional<InputEvent> enter = device.wait(kScreen, TestDevice::kForever, WaitFor::Line);
  ASSERT_TRUE(enter);
  EXPECT_EQ(enter->kind, InputEvent::Kind::Enter);
  std::optional<InputEvent> end = device.wait(kScreen, TestDevice::kForever, WaitFor::Line);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->kind, InputEvent::Kind::Quit);
  EXPECT_EQ(end->exitStatus, 0);
}

TEST(TestDevice, ASilenceCutsTheSoundingToneAndDropsTheLaterOnes) {
  TestDevice device;
  device.play(1000, 0.0, 1.0);
  device.play(2000, 1.0, 2.0);
  device.advance(0.5);
  device.silence();
  ASSERT_EQ(device.tones.size(), 1u);
  EXPECT_EQ(device.tones[0].hz, 1000);
  EXPECT_EQ(device.tones[0].end, 0.5);
  EXPECT_EQ(device.silences, std::vector<double>{0.5});
}

}  // namespace
