/*
 * Registers the listener as a component that can be created in the "Audio" category, with its
 * enabled flag as its one attribute, defaulting to true.
 */
#include <Morvek/Audio/SoundListener.h>

#include <Morvek/Foundation/Context.h>

namespace Morvek
{

SoundListener::SoundListener(Context* context) : Component(context) {}

SoundListener::~SoundListener() = default;

void SoundListener::RegisterObject(Context* context)
{
    context->RegisterFactory<SoundListener>("Audio");
    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
}

}
