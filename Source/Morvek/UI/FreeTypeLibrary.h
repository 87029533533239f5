// The FreeType library instance shared by every outline font face.
#pragma once

#include <Morvek/Foundation/Object.h>

namespace Morvek
{

// A subsystem made by the first outline face that loads; every face keeps it alive.
class FreeTypeLibrary : public Object
{
    MORVEK_OBJECT(FreeTypeLibrary, Object);

public:
    explicit FreeTypeLibrary(Context* context);
    ~FreeTypeLibrary() override;

    // The FreeType library handle (FT_Library), null when it could not be initialised.
    void* GetLibrary() const { return library_; }

private:
    void* library_ = nullptr;
};

}
