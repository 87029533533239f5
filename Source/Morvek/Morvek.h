// Morvek engine: every public header in one include.
// Keep this list complete and sorted; the project tests check it.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/StringHash.h>
#include <Morvek/Foundation/Swap.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/Timer.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Foundation/Vector4.h>
#include <Morvek/Foundation/VectorBase.h>
#include <Morvek/Resources/Decompress.h>
#include <Morvek/Resources/JpegEncoder.h>
