// What vertex and index buffers share: the CPU shadow, whole and ranged writes, and locks.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

namespace Morvek
{

/// Largest buffer in bytes: sizes are handed to OpenGL as signed 32-bit values.
static constexpr unsigned long long MAX_GPU_BUFFER_SIZE = 0x7fffffffull;

/// An OpenGL buffer of equally sized elements (vertices or indices), optionally with a CPU shadow copy,
/// which it always has without a graphics device. Written whole, by range, or through a lock that hands
/// out the shadow or a scratch buffer of the device.
class GPUBuffer : public Object, public GPUObject
{
public:
    /// Releases the OpenGL buffer.
    ~GPUBuffer() override;

    /// Re-creates the buffer after a context loss, from the shadow when there is one.
    void OnDeviceReset() override;
    /// Deletes the OpenGL buffer, unbinding it first.
    void Release() override;

    /// Keep a CPU copy of the contents; always on without a graphics device. Turning it on allocates an
    /// uninitialised copy.
    void SetShadowed(bool enable);
    /// Write every element; false for null data or a buffer without a size.
    bool SetData(const void* data);
    /// Write count elements from start. With discard and start 0 the OpenGL buffer is redefined to hold
    /// just that range (the shadow keeps its size). False for null data or a range outside the buffer.
    bool SetDataRange(const void* data, unsigned start, unsigned count, bool discard = false);
    /// Memory to write count elements from start into, uploaded by Unlock: the shadow, or a scratch buffer
    /// without one. Null when already locked or the range is empty or outside the buffer.
    void* Lock(unsigned start, unsigned count, bool discard = false);
    /// Upload what was written since Lock.
    void Unlock();
    /// Upload the shadow; false without a shadow or an OpenGL buffer.
    bool UpdateToGPU();

    bool IsShadowed() const { return shadowed_; }
    bool IsDynamic() const { return dynamic_; }
    bool IsLocked() const { return lockState_ != LOCK_NONE; }
    LockState GetLockState() const { return lockState_; }
    unsigned char* GetShadowData() const { return shadowData_.Get(); }
    SharedArrayPtr<unsigned char> GetShadowDataShared() const { return shadowData_; }

protected:
    /// indices selects the element array target.
    GPUBuffer(Context* context, bool indices);

    /// Store a new size and layout, allocate the shadow and create the OpenGL buffer. False, with nothing
    /// changed, for more than MAX_GPU_BUFFER_SIZE bytes.
    bool Resize(unsigned count, unsigned elementSize, bool dynamic);
    /// Whether count elements from start lie inside the buffer.
    bool IsRangeValid(unsigned start, unsigned count) const { return start <= count_ && count <= count_ - start; }

    unsigned count_ = 0;
    unsigned elementSize_ = 0;

private:
    /// Create (or resize) the OpenGL buffer with undefined contents.
    bool Create();
    /// Write bytes to the OpenGL buffer (with redefine, make it hold just them); marks them pending while
    /// the device is lost. Nothing without an OpenGL buffer.
    void Upload(const void* data, size_t offset, size_t size, bool redefine);
    /// Bind the OpenGL buffer for an upload.
    void BindForUpdate();
    unsigned GetUsage() const;

    SharedArrayPtr<unsigned char> shadowData_;
    unsigned char* lockScratchData_ = nullptr;
    unsigned lockStart_ = 0;
    unsigned lockCount_ = 0;
    LockState lockState_ = LOCK_NONE;
    bool shadowed_ = false;
    bool dynamic_ = false;
    bool indices_;
};

}
