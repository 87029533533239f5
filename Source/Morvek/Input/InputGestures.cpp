// Input: recording, saving, loading and recognising touch gestures.
#include <Morvek/Input/Input.h>

#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Serializer.h>

#include <SDL2/SDL.h>

namespace Morvek
{

namespace
{

/// The window system's read/write interface over an engine stream, for the gesture template calls. A stream
/// given as a writer reads, seeks and sizes through its reading side, one given as a reader writes through its
/// writing side; a side the object lacks does nothing and returns 0.
class StreamRWOps
{
public:
    StreamRWOps(Deserializer* reader, Serializer* writer) : reader_(reader), writer_(writer)
    {
        if (!reader_ && writer_)
            reader_ = dynamic_cast<Deserializer*>(writer_);
        if (!writer_ && reader_)
            writer_ = dynamic_cast<Serializer*>(reader_);
        File* file = reader_ ? dynamic_cast<File*>(reader_) : nullptr;
        ops_.type = file ? SDL_RWOPS_STDFILE : SDL_RWOPS_MEMORY;
        ops_.size = &Size;
        ops_.seek = &Seek;
        ops_.read = &Read;
        ops_.write = &Write;
        ops_.close = &Close;
        ops_.hidden.unknown.data1 = this;
    }

    SDL_RWops* Get() { return &ops_; }

private:
    static StreamRWOps* Self(SDL_RWops* context) { return static_cast<StreamRWOps*>(context->hidden.unknown.data1); }

    static Sint64 Size(SDL_RWops* context)
    {
        Deserializer* reader = Self(context)->reader_;
        return reader ? reader->GetSize() : 0;
    }

    static Sint64 Seek(SDL_RWops* context, Sint64 offset, int whence)
    {
        Deserializer* reader = Self(context)->reader_;
        if (!reader)
            return 0;
        if (whence == RW_SEEK_CUR)
            offset += reader->GetPosition();
        else if (whence == RW_SEEK_END)
            offset += reader->GetSize();
        return reader->Seek((unsigned)Max(offset, (Sint64)0));
    }

    static size_t Read(SDL_RWops* context, void* ptr, size_t size, size_t maxnum)
    {
        Deserializer* reader = Self(context)->reader_;
        // A zero element size reads nothing (and must not be divided by).
        if (!reader || !size)
            return 0;
        return reader->Read(ptr, (unsigned)(size * maxnum)) / size;
    }

    static size_t Write(SDL_RWops* context, const void* ptr, size_t size, size_t num)
    {
        Serializer* writer = Self(context)->writer_;
        if (!writer || !size)
            return 0;
        return writer->Write(ptr, (unsigned)(size * num)) / size;
    }

    static int Close(SDL_RWops* context)
    {
        if (File* file = dynamic_cast<File*>(Self(context)->reader_))
            file->Close();
        return 0;
    }

    SDL_RWops ops_{};
    Deserializer* reader_;
    Serializer* writer_;
};

}

bool Input::RecordGesture()
{
    // Asked first: the window system reports success for every touch device even when there is none.
    if (!SDL_GetNumTouchDevices())
        return false;
    return SDL_RecordGesture(-1) != 0;
}

bool Input::SaveGestures(Serializer& dest)
{
    StreamRWOps ops(nullptr, &dest);
    return SDL_SaveAllDollarTemplates(ops.Get()) > 0;
}

bool Input::SaveGesture(Serializer& dest, unsigned gestureID)
{
    // An unknown gesture gives a negative result: no success.
    StreamRWOps ops(nullptr, &dest);
    return SDL_SaveDollarTemplate((SDL_GestureID)gestureID, ops.Get()) > 0;
}

unsigned Input::LoadGestures(Deserializer& source)
{
    if (!SDL_GetNumTouchDevices())
        return 0;
    StreamRWOps ops(&source, nullptr);
    // A bad stream gives a negative count: nothing loaded.
    const int loaded = SDL_LoadDollarTemplates(-1, ops.Get());
    return loaded > 0 ? (unsigned)loaded : 0;
}

bool Input::RemoveGesture(unsigned /*gestureID*/) { return false; }

void Input::RemoveAllGestures() {}

void Input::HandleGestureEvent(const SDL_Event& event)
{
    const float width = graphics_ ? (float)graphics_->GetWidth() : 0.0f;
    const float height = graphics_ ? (float)graphics_->GetHeight() : 0.0f;

    if (event.type == SDL_DOLLARRECORD)
    {
        using namespace GestureRecorded;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_GESTUREID] = (int)(unsigned)(event.dgesture.gestureId & 0xffffffff);
        SendEvent(E_GESTURERECORDED, eventData);
    }
    else if (event.type == SDL_DOLLARGESTURE)
    {
        using namespace GestureInput;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_GESTUREID] = (int)(unsigned)(event.dgesture.gestureId & 0xffffffff);
        eventData[P_CENTERX] = (int)(event.dgesture.x * width);
        eventData[P_CENTERY] = (int)(event.dgesture.y * height);
        eventData[P_NUMFINGERS] = (int)event.dgesture.numFingers;
        eventData[P_ERROR] = event.dgesture.error;
        SendEvent(E_GESTUREINPUT, eventData);
    }
    else
    {
        using namespace MultiGesture;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_CENTERX] = (int)(event.mgesture.x * width);
        eventData[P_CENTERY] = (int)(event.mgesture.y * height);
        eventData[P_NUMFINGERS] = (int)event.mgesture.numFingers;
        eventData[P_DTHETA] = event.mgesture.dTheta * M_RADTODEG;
        eventData[P_DDIST] = event.mgesture.dDist;
        SendEvent(E_MULTIGESTURE, eventData);
    }
}

}
