// Morvek engine: every public header in one include.
// Keep this list complete and sorted; the project tests check it.
#pragma once

#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/Timer.h>
