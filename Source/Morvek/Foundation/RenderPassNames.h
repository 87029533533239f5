// Names of the pass types of a technique.
#pragma once

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

// Each entry pairs a PASS_ constant with its name text; the texts are all lower-case and distinct,
// one for each of the twelve pass types.
MORVEK_NAME(PASS_BASE, "base");
MORVEK_NAME(PASS_LITBASE, "litbase");
MORVEK_NAME(PASS_LIGHT, "light");
MORVEK_NAME(PASS_ALPHA, "alpha");
MORVEK_NAME(PASS_LITALPHA, "litalpha");
MORVEK_NAME(PASS_SHADOW, "shadow");
MORVEK_NAME(PASS_DEFERRED, "deferred");
MORVEK_NAME(PASS_PREPASS, "prepass");
MORVEK_NAME(PASS_MATERIAL, "material");
MORVEK_NAME(PASS_POSTOPAQUE, "postopaque");
MORVEK_NAME(PASS_REFRACT, "refract");
MORVEK_NAME(PASS_POSTALPHA, "postalpha");

}
