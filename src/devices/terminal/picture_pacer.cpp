/*
 * Paces image output through askedAt_, the start of the unanswered batch: batchSent sets it,
 * answered or a timeout in mayBatch clears it, and slow or prompt terminals move budget_ between
 * its limits.
 */
#include "devices/terminal/picture_pacer.h"

#include <algorithm>

namespace devices::terminal {

void PicturePacer::halve() { budget_ = std::max(kPictureBudgetLeast, budget_ / 2); }

bool PicturePacer::mayBatch(double now) {
  if (askedAt_ < 0.0) return true;
  if (now - askedAt_ < kPictureAnswerWait) return false;  // the last batch is not drawn yet
  askedAt_ = -1.0;
  halve();
  return true;
}

void PicturePacer::batchSent(double started, double ended) {
  askedAt_ = started;
  if (ended - started > kPictureWriteWait) halve();
}

void PicturePacer::answered(double now) {
  if (askedAt_ < 0.0) return;
  if (now - askedAt_ > frameInterval_) {
    halve();
  } else {
    // From 2048 this gives 2560.
    budget_ = std::min(kPictureBudgetMost, budget_ + budget_ / 4);
  }
  askedAt_ = -1.0;
}

}  // namespace devices::terminal
