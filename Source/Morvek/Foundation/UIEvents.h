// User interface events.
#pragma once

// The event catalogue test reads these declarations line by line: they keep their written layout.
// clang-format off

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

MORVEK_EVENT(E_UIMOUSECLICK, UIMouseClick)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_BUTTON, Button); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_UIMOUSECLICKEND, UIMouseClickEnd)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_BEGINELEMENT, BeginElement); // Ptr
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_BUTTON, Button); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_UIMOUSEDOUBLECLICK, UIMouseDoubleClick)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_BUTTON, Button); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_DRAGDROPTEST, DragDropTest)
{
    MORVEK_PARAM(P_SOURCE, Source); // Ptr
    MORVEK_PARAM(P_TARGET, Target); // Ptr
    MORVEK_PARAM(P_ACCEPT, Accept); // bool
}

MORVEK_EVENT(E_DRAGDROPFINISH, DragDropFinish)
{
    MORVEK_PARAM(P_SOURCE, Source); // Ptr
    MORVEK_PARAM(P_TARGET, Target); // Ptr
    MORVEK_PARAM(P_ACCEPT, Accept); // bool
}

MORVEK_EVENT(E_FOCUSCHANGED, FocusChanged)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_CLICKEDELEMENT, ClickedElement); // Ptr
}

MORVEK_EVENT(E_NAMECHANGED, NameChanged)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
}

MORVEK_EVENT(E_RESIZED, Resized)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_WIDTH, Width); // int
    MORVEK_PARAM(P_HEIGHT, Height); // int
}

MORVEK_EVENT(E_POSITIONED, Positioned)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
}

MORVEK_EVENT(E_VISIBLECHANGED, VisibleChanged)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_VISIBLE, Visible); // bool
}

MORVEK_EVENT(E_FOCUSED, Focused)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_BYKEY, ByKey); // bool
}

MORVEK_EVENT(E_DEFOCUSED, Defocused)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
}

MORVEK_EVENT(E_LAYOUTUPDATED, LayoutUpdated)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
}

MORVEK_EVENT(E_PRESSED, Pressed)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
}

MORVEK_EVENT(E_RELEASED, Released)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
}

MORVEK_EVENT(E_TOGGLED, Toggled)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_STATE, State); // bool
}

MORVEK_EVENT(E_SLIDERCHANGED, SliderChanged)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_VALUE, Value); // float
}

MORVEK_EVENT(E_SLIDERPAGED, SliderPaged)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_OFFSET, Offset); // int
    MORVEK_PARAM(P_PRESSED, Pressed); // bool
}

MORVEK_EVENT(E_SCROLLBARCHANGED, ScrollBarChanged)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_VALUE, Value); // float
}

MORVEK_EVENT(E_VIEWCHANGED, ViewChanged)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
}

MORVEK_EVENT(E_MODALCHANGED, ModalChanged)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_MODAL, Modal); // bool
}

MORVEK_EVENT(E_CHARENTRY, CharEntry)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_TEXT, Text); // String
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_TEXTCHANGED, TextChanged)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_TEXT, Text); // String
}

MORVEK_EVENT(E_TEXTFINISHED, TextFinished)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_TEXT, Text); // String
    MORVEK_PARAM(P_VALUE, Value); // Variant
}

MORVEK_EVENT(E_MENUSELECTED, MenuSelected)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
}

MORVEK_EVENT(E_ITEMSELECTED, ItemSelected)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_SELECTION, Selection); // int
}

MORVEK_EVENT(E_ITEMDESELECTED, ItemDeselected)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_SELECTION, Selection); // int
}

MORVEK_EVENT(E_SELECTIONCHANGED, SelectionChanged)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
}

MORVEK_EVENT(E_ITEMCLICKED, ItemClicked)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_ITEM, Item); // Ptr
    MORVEK_PARAM(P_SELECTION, Selection); // int
    MORVEK_PARAM(P_BUTTON, Button); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_ITEMDOUBLECLICKED, ItemDoubleClicked)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_ITEM, Item); // Ptr
    MORVEK_PARAM(P_SELECTION, Selection); // int
    MORVEK_PARAM(P_BUTTON, Button); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_UNHANDLEDKEY, UnhandledKey)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_KEY, Key); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_FILESELECTED, FileSelected)
{
    MORVEK_PARAM(P_FILENAME, FileName); // String
    MORVEK_PARAM(P_FILTER, Filter); // String
    MORVEK_PARAM(P_OK, Ok); // bool
}

MORVEK_EVENT(E_MESSAGEACK, MessageACK)
{
    MORVEK_PARAM(P_OK, Ok); // bool
}

MORVEK_EVENT(E_ELEMENTADDED, ElementAdded)
{
    MORVEK_PARAM(P_ROOT, Root); // Ptr
    MORVEK_PARAM(P_PARENT, Parent); // Ptr
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
}

MORVEK_EVENT(E_ELEMENTREMOVED, ElementRemoved)
{
    MORVEK_PARAM(P_ROOT, Root); // Ptr
    MORVEK_PARAM(P_PARENT, Parent); // Ptr
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
}

MORVEK_EVENT(E_HOVERBEGIN, HoverBegin)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_ELEMENTX, ElementX); // int
    MORVEK_PARAM(P_ELEMENTY, ElementY); // int
}

MORVEK_EVENT(E_HOVEREND, HoverEnd)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
}

MORVEK_EVENT(E_DRAGBEGIN, DragBegin)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_ELEMENTX, ElementX); // int
    MORVEK_PARAM(P_ELEMENTY, ElementY); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_NUMBUTTONS, NumButtons); // int
}

MORVEK_EVENT(E_DRAGMOVE, DragMove)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_DX, DX); // int
    MORVEK_PARAM(P_DY, DY); // int
    MORVEK_PARAM(P_ELEMENTX, ElementX); // int
    MORVEK_PARAM(P_ELEMENTY, ElementY); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_NUMBUTTONS, NumButtons); // int
}

MORVEK_EVENT(E_DRAGEND, DragEnd)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_ELEMENTX, ElementX); // int
    MORVEK_PARAM(P_ELEMENTY, ElementY); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_NUMBUTTONS, NumButtons); // int
}

MORVEK_EVENT(E_DRAGCANCEL, DragCancel)
{
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_ELEMENTX, ElementX); // int
    MORVEK_PARAM(P_ELEMENTY, ElementY); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_NUMBUTTONS, NumButtons); // int
}

MORVEK_EVENT(E_UIDROPFILE, UIDropFile)
{
    MORVEK_PARAM(P_FILENAME, FileName); // String
    MORVEK_PARAM(P_ELEMENT, Element); // Ptr
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_ELEMENTX, ElementX); // int
    MORVEK_PARAM(P_ELEMENTY, ElementY); // int
}

}
