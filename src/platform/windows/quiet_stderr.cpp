// On Windows SDL's drivers are the system's own, which print nothing:
// standard error is left as it is.
#include "platform/quiet_stderr.h"

namespace platform {

QuietStandardError::QuietStandardError() = default;
QuietStandardError::~QuietStandardError() = default;

}  // namespace platform
