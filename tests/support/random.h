// The seeded generator of randomised tests: the host's own, so that the tests and the
// validator draw their cases one way, the same on every platform.
#pragma once

#include "../../tools/modhost/lib/modhost/random.h"

namespace test_support {

using modhost::Random;

}  // namespace test_support
