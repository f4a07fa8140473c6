/*
 * Advances the seeded engine one step; uniform() calls it only once no scripted numbers remain.
 */
#include "console/random.h"

namespace console {

std::uint64_t Random::draw() { return engine_(); }

}  // namespace console
