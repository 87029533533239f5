// The benchmarks measure the engine as the player runs it: with the process tuned before anything allocates.
#include <Morvek/Engine/Engine.h>

namespace
{

[[maybe_unused]] const bool processTuned = (Morvek::Engine::TuneProcess(), true);

}
