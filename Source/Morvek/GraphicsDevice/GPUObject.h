// Base of every object that owns an OpenGL name.
#pragma once

#include <atomic>
#include <memory>

namespace Morvek
{

class Graphics;

/// The graphics device as its GPU objects see it: null once the device is destroyed. Its count is atomic,
/// as GPU objects are also made and destroyed on the background loader thread.
using GraphicsHandle = std::shared_ptr<std::atomic<Graphics*>>;

/// Something that owns an OpenGL name and survives the loss and re-creation of the context: it registers
/// with the graphics device, forgets its name when the context goes and rebuilds itself when it returns.
/// Without a graphics device it owns nothing and behaves as if headless. GPU objects may be made and
/// destroyed on other threads than the device's walks of them run on: a concrete class registers at the
/// end of its constructor (RegisterWithGraphics) and leaves at the start of its destructor
/// (UnregisterFromGraphics), so that no walk ever meets a partly built or partly destroyed object.
class GPUObject
{
public:
    /// Keeps the device (which may be null); the concrete class registers once it is built.
    explicit GPUObject(Graphics* graphics);
    /// Unregisters (if still registered) while the device still exists.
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
    /// Join the device's list (when there is a device); idempotent.
    void RegisterWithGraphics();
    /// Leave the device's list; idempotent. The most derived destructor calls it first, so that a walk of the
    /// list on another thread finishes (or never starts) before any part of the object is destroyed.
    void UnregisterFromGraphics();

    GraphicsHandle graphics_;
    unsigned object_ = 0;
    bool dataLost_ = false;
    bool dataPending_ = false;

private:
    bool registered_ = false;
};

}
