// The script test harness lives with the shared test helpers.
#pragma once

#include <Common/ScriptHarness.h>
