// How fast the images go out to the terminal. Image bytes go out one batch a
// frame at most, each batch followed by the device attributes request; the
// terminal answers that once it has read (and drawn) the batch, so at most
// one batch lies in the link's buffers ahead of a key's echo, however slow
// the link. The budget of one batch starts at its most, halves whenever a
// batch's write had to wait for the terminal or its answer came later than a
// frame, and grows by a quarter after every answer within a frame. Pure (the
// time is passed in), so that it is tested without a terminal.
#pragma once

#include <cstddef>

namespace devices::terminal {

// The image bytes of one batch, at the most and at the least.
inline constexpr std::size_t kPictureBudgetMost = std::size_t{32} * 1024;
inline constexpr std::size_t kPictureBudgetLeast = std::size_t{2} * 1024;
// A write that takes longer than this waited for the terminal.
inline constexpr double kPictureWriteWait = 0.002;
// A terminal that does not answer a batch within this time gets the next
// one anyway (and the budget halves, as for a late answer).
inline constexpr double kPictureAnswerWait = 0.5;

class PicturePacer {
 public:
  // `frameInterval`: the device's time between frames; an answer later than
  // that is late.
  explicit PicturePacer(double frameInterval) : frameInterval_(frameInterval) {}

  // The most image bytes the next batch may hold.
  std::size_t budget() const { return budget_; }

  // Whether a batch may go out at `now`: no batch awaits its answer, or the
  // one that does has waited kPictureAnswerWait (it is then given up as
  // answered late).
  bool mayBatch(double now);

  // A batch went out, written from `started` to `ended`.
  void batchSent(double started, double ended);

  // The terminal answered the device attributes request at `now`; an answer
  // while no batch awaits one changes nothing.
  void answered(double now);

  // The terminal starts afresh (left, or shown again): no batch awaits an
  // answer.
  void forget() { askedAt_ = -1.0; }

 private:
  void halve();

  double frameInterval_;
  std::size_t budget_ = kPictureBudgetMost;
  double askedAt_ = -1.0;  // when the batch that awaits its answer went out; -1: none
};

}  // namespace devices::terminal
