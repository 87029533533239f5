// Base of every object that owns an OpenGL name.
#pragma once

#include <Morvek/Foundation/WeakPtr.h>

namespace Morvek
{

class Graphics;

/// Something that owns an OpenGL name and survives the loss and re-creation of the context: it registers
/// with the graphics device, forgets its name when the context goes and rebuilds itself when it returns.
/// Without a graphics device it owns nothing and behaves as if headless.
class GPUObject
{
public:
    /// Registers with the device when there is one.
    explicit GPUObject(Graphics* graphics);
    /// Unregisters while the device still exists.
    virtual ~GPUObject();
    GPUObject(const GPUObject&) = delete;
    GPUObject& operator=(const GPUObject&) = delete;

    /// The context is gone: forget the OpenGL name (it died with the context).
    virtual void OnDeviceLost();
    /// A new context exists: rebuild what was lost.
    virtual void OnDeviceReset();
    /// Delete the OpenGL object.
    virtual void Release();

    /// The owner has written the lost contents again.
    void ClearDataLost();

    Graphics* GetGraphics() const;
    /// The OpenGL name; 0 when none.
    unsigned GetGPUObjectName() const { return object_; }
    /// Whether the contents were lost with the context and not restored.
    bool IsDataLost() const { return dataLost_; }
    /// Whether data arrived while the device was lost and waits for the reset.
    bool HasPendingData() const { return dataPending_; }

protected:
    WeakPtr<Graphics> graphics_;
    unsigned object_ = 0;
    bool dataLost_ = false;
    bool dataPending_ = false;
};

}
