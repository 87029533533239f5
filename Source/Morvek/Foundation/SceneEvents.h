// Scene graph events.
#pragma once

// The event catalogue test reads these declarations line by line: they keep their written layout.
// clang-format off

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

MORVEK_EVENT(E_SCENEUPDATE, SceneUpdate)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_TIMESTEP, TimeStep); // float
}

MORVEK_EVENT(E_SCENESUBSYSTEMUPDATE, SceneSubsystemUpdate)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_TIMESTEP, TimeStep); // float
}

MORVEK_EVENT(E_UPDATESMOOTHING, UpdateSmoothing)
{
    MORVEK_PARAM(P_CONSTANT, Constant); // float
    MORVEK_PARAM(P_SQUAREDSNAPTHRESHOLD, SquaredSnapThreshold); // float
}

MORVEK_EVENT(E_SCENEDRAWABLEUPDATEFINISHED, SceneDrawableUpdateFinished)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_TIMESTEP, TimeStep); // float
}

MORVEK_EVENT(E_TARGETPOSITIONCHANGED, TargetPositionChanged)
{
}

MORVEK_EVENT(E_TARGETROTATIONCHANGED, TargetRotationChanged)
{
}

MORVEK_EVENT(E_ATTRIBUTEANIMATIONUPDATE, AttributeAnimationUpdate)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_TIMESTEP, TimeStep); // float
}

MORVEK_EVENT(E_ATTRIBUTEANIMATIONADDED, AttributeAnimationAdded)
{
    MORVEK_PARAM(P_OBJECTANIMATION, ObjectAnimation); // Ptr
    MORVEK_PARAM(P_ATTRIBUTEANIMATIONNAME, AttributeAnimationName); // String
}

MORVEK_EVENT(E_ATTRIBUTEANIMATIONREMOVED, AttributeAnimationRemoved)
{
    MORVEK_PARAM(P_OBJECTANIMATION, ObjectAnimation); // Ptr
    MORVEK_PARAM(P_ATTRIBUTEANIMATIONNAME, AttributeAnimationName); // String
}

MORVEK_EVENT(E_SCENEPOSTUPDATE, ScenePostUpdate)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_TIMESTEP, TimeStep); // float
}

MORVEK_EVENT(E_ASYNCLOADPROGRESS, AsyncLoadProgress)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_PROGRESS, Progress); // float
    MORVEK_PARAM(P_LOADEDNODES, LoadedNodes); // int
    MORVEK_PARAM(P_TOTALNODES, TotalNodes); // int
    MORVEK_PARAM(P_LOADEDRESOURCES, LoadedResources); // int
    MORVEK_PARAM(P_TOTALRESOURCES, TotalResources); // int
}

MORVEK_EVENT(E_ASYNCLOADFINISHED, AsyncLoadFinished)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
}

MORVEK_EVENT(E_NODEADDED, NodeAdded)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_PARENT, Parent); // Ptr
    MORVEK_PARAM(P_NODE, Node); // Ptr
}

MORVEK_EVENT(E_NODEREMOVED, NodeRemoved)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_PARENT, Parent); // Ptr
    MORVEK_PARAM(P_NODE, Node); // Ptr
}

MORVEK_EVENT(E_COMPONENTADDED, ComponentAdded)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_NODE, Node); // Ptr
    MORVEK_PARAM(P_COMPONENT, Component); // Ptr
}

MORVEK_EVENT(E_COMPONENTREMOVED, ComponentRemoved)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_NODE, Node); // Ptr
    MORVEK_PARAM(P_COMPONENT, Component); // Ptr
}

MORVEK_EVENT(E_NODENAMECHANGED, NodeNameChanged)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_NODE, Node); // Ptr
}

MORVEK_EVENT(E_NODEENABLEDCHANGED, NodeEnabledChanged)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_NODE, Node); // Ptr
}

MORVEK_EVENT(E_COMPONENTENABLEDCHANGED, ComponentEnabledChanged)
{
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_NODE, Node); // Ptr
    MORVEK_PARAM(P_COMPONENT, Component); // Ptr
}

MORVEK_EVENT(E_TEMPORARYCHANGED, TemporaryChanged)
{
    MORVEK_PARAM(P_SERIALIZABLE, Serializable); // Ptr
}

}
