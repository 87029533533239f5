// Names shared by the scene graph: ID ranges, creation modes and transform spaces.
#pragma once

namespace Morvek
{

// Node and component IDs below FIRST_LOCAL_ID are replicated, the others local; 0 means no ID.
static const unsigned FIRST_REPLICATED_ID = 0x1;
static const unsigned LAST_REPLICATED_ID = 0xffffff;
static const unsigned FIRST_LOCAL_ID = 0x01000000;
static const unsigned LAST_LOCAL_ID = 0xffffffff;

// The ID range a new node or component is given.
enum CreateMode
{
    REPLICATED = 0,
    LOCAL = 1
};

// The space of a transform change.
enum TransformSpace
{
    TS_LOCAL = 0,
    TS_PARENT,
    TS_WORLD
};

inline bool IsReplicatedID(unsigned id) { return id < FIRST_LOCAL_ID; }

}
