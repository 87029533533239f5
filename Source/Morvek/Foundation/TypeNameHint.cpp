// The per-thread chain of hinted type names.
#include <Morvek/Foundation/TypeNameHint.h>

namespace Morvek
{

namespace
{

// Innermost live hint of this thread; each hint stores the one it shadows.
thread_local const TypeNameHint* innermostHint = nullptr;

}

TypeNameHint::TypeNameHint(const String& typeName) : typeName_(typeName), outer_(innermostHint)
{
    innermostHint = this;
}

// Restores the shadowed hint, so hints must end in reverse order.
TypeNameHint::~TypeNameHint() { innermostHint = outer_; }

const String* TypeNameHint::GetCurrent() { return innermostHint ? &innermostHint->typeName_ : nullptr; }

}
