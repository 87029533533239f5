// Linked into the player of the sanitized test build only: the player's leak reports at exit must trace what
// system libraries keep to those libraries, as the test programs' own reports do.
#include <Common/SystemLibraries.h>

namespace
{

__attribute__((constructor)) void PinAtStart() { MorvekTest::PinSystemLibraries(); }

}
