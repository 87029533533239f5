// Scene component that marks where positional sound is heard from.
#pragma once

#include <Morvek/Scene/Component.h>

namespace Morvek
{

/// Marks the node from which SoundSource3D components are heard: its position and rotation give their
/// attenuation and panning. The Audio subsystem holds the current listener weakly (Audio::SetListener); only a
/// listener that is effectively enabled hears anything.
class SoundListener : public Component
{
    MORVEK_OBJECT(SoundListener, Component);

public:
    explicit SoundListener(Context* context);
    ~SoundListener() override;
    static void RegisterObject(Context* context);
};

}
