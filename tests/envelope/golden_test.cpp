#include "support_fixture.h"
