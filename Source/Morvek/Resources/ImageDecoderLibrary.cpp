// ImageDecoder: the decoder library, stb_image from the distribution's header, compiled with the engine's hooks.
#include <Morvek/Resources/ImageDecoder.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{

/// Whether the decoder tripped one of its assertions in the current load on this thread.
thread_local bool assertionFailed = false;

/// Cleared memory: state the decoder leaves unset for a file reads zeros, not what the memory held.
void* AllocateCleared(size_t size) { return calloc(1, size ? size : 1); }

void* ReallocateCleared(void* pointer, size_t oldSize, size_t newSize)
{
    void* grown = realloc(pointer, newSize ? newSize : 1);
    if (grown && newSize > oldSize)
        memset(static_cast<char*>(grown) + oldSize, 0, newSize - oldSize);
    return grown;
}

void NoteAssertion() { assertionFailed = true; }

}

// Every function of the library is local to this file: nothing can bind to another copy of it, such as the shared
// library's (the engine links that one for the image writer and the Ogg Vorbis decoder only).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_MALLOC(size) AllocateCleared(size)
#define STBI_REALLOC_SIZED(pointer, oldSize, newSize) ReallocateCleared(pointer, oldSize, newSize)
#define STBI_FREE(pointer) free(pointer)
// An assertion fails the load (see Load) rather than the process; the decoder's code after it stays memory safe.
#define STBI_ASSERT(condition) ((condition) ? (void)0 : NoteAssertion())
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace Morvek
{

bool ImageDecoder::ReadInfo(const unsigned char* data, unsigned size, int& width, int& height, int& components)
{
    return size <= (unsigned)INT_MAX && stbi_info_from_memory(data, (int)size, &width, &height, &components);
}

unsigned char* ImageDecoder::Load(const unsigned char* data, unsigned size, int& width, int& height, int& components)
{
    if (size > (unsigned)INT_MAX)
        return nullptr;
    assertionFailed = false;
    unsigned char* pixels = stbi_load_from_memory(data, (int)size, &width, &height, &components, 0);
    if (pixels && assertionFailed)
    {
        stbi_image_free(pixels);
        pixels = nullptr;
    }
    return pixels;
}

void ImageDecoder::Free(unsigned char* pixels) { stbi_image_free(pixels); }

}
