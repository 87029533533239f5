// Morvek engine: every public header in one include.
// Keep this list complete and sorted; the project tests check it.
#pragma once

#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/StringHash.h>
#include <Morvek/Foundation/Swap.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/Timer.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/VectorBase.h>
#include <Morvek/Resources/Decompress.h>
#include <Morvek/Resources/JpegEncoder.h>
