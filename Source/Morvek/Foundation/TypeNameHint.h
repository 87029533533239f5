// The name of the type a call is about to ask the object factories for by hash.
#pragma once

#include <Morvek/Foundation/String.h>

namespace Morvek
{

/// While it lives, tells the factories of the calling thread the name that the type hash they are asked for
/// was made from, so that a type that does not exist is reported by the name the user wrote ("StaticModle")
/// rather than by a number. For calls that take names from users (scripts) and pass on hashes. Costs no
/// allocation; hints nest.
class TypeNameHint
{
public:
    explicit TypeNameHint(const String& typeName);
    ~TypeNameHint();
    TypeNameHint(const TypeNameHint&) = delete;
    TypeNameHint& operator=(const TypeNameHint&) = delete;

    /// The innermost hinted name of the calling thread, or null.
    static const String* GetCurrent();

private:
    const String& typeName_;
    const TypeNameHint* outer_;
};

}
