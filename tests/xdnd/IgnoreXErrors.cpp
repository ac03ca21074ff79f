/*
 * Defines one static rudikotest::IgnoreXErrorsAtStart, constructed before any test runs.
 */
#include "../common/IgnoreXErrors.h"

static rudikotest::IgnoreXErrorsAtStart ignoreXErrorsAtStart;
