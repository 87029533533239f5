// Names of user variables that the user interface itself stores on elements.
#pragma once

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

MORVEK_NAME(VAR_ORIGIN, "Origin"); // Ptr
MORVEK_NAME(VAR_ORIGINALPARENT, "OriginalParent"); // Ptr
MORVEK_NAME(VAR_ORIGINALCHILDINDEX, "OriginalChildIndex"); // Int
MORVEK_NAME(VAR_PARENTCHANGED, "ParentChanged"); // Ptr
MORVEK_NAME(VAR_EXPANDED, "Expanded"); // Bool
MORVEK_NAME(VAR_HIERARCHYPARENT, "HierarchyParent"); // Bool
MORVEK_NAME(VAR_DRAGDROPCONTENT, "DragDropContent"); // String
MORVEK_NAME(VAR_SHOWPOPUP, "ShowPopup"); // Bool
MORVEK_NAME(VAR_BUTTON_KEY_BINDING, "VAR_BUTTON_KEY_BINDING"); // Int, or String for a hat
MORVEK_NAME(VAR_BUTTON_MOUSE_BUTTON_BINDING, "VAR_BUTTON_MOUSE_BUTTON_BINDING"); // Int
MORVEK_NAME(VAR_LAST_KEYSYM, "VAR_LAST_KEYSYM"); // Int
MORVEK_NAME(VAR_SCREEN_JOYSTICK_ID, "VAR_SCREEN_JOYSTICK_ID"); // Int

}
