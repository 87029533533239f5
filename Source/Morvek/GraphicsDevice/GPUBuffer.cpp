/*
 * Keeps an OpenGL vertex or index buffer in step with an optional CPU shadow copy. Every write
 * path (SetData, SetDataRange, Unlock) first copies into the shadow, then reaches the device
 * through Upload. Upload binds via BindForUpdate and issues glBufferData or glBufferSubData. While
 * the device is lost, or without one, creation and uploads are deferred. OnDeviceReset later
 * re-creates the buffer and re-sends the shadow. Resize must run before any write, since count_
 * and elementSize_ bound every range.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/GPUBuffer.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>

#include <GL/glew.h>

#include <cstring>

namespace Morvek
{

// The shadow flag is set here, but its memory is only allocated by Resize once a size is known.
GPUBuffer::GPUBuffer(Context* context, bool indices) :
    Object(context),
    GPUObject(context->GetSubsystem<Graphics>()),
    indices_(indices)
{
    // Headless code still builds and reads geometry through the shadow.
    if (!GetGraphics())
        shadowed_ = true;
}

GPUBuffer::~GPUBuffer() { Release(); }

void GPUBuffer::OnDeviceReset()
{
    // Without a shadow, UpdateToGPU returns false, so a re-created buffer is marked as having lost
    // its data.
    if (!object_)
    {
        Create();
        dataLost_ = !UpdateToGPU();
    }
    else if (dataPending_)
        dataLost_ = !UpdateToGPU();
    dataPending_ = false;
}

void GPUBuffer::Release()
{
    // A pending lock is written out first, while the OpenGL buffer still exists.
    Unlock();
    Graphics* graphics = GetGraphics();
    if (!object_ || !graphics)
        return;
    if (!graphics->IsDeviceLost())
    {
        if (indices_)
        {
            if (graphics->GetIndexBuffer() == static_cast<GPUBuffer*>(this))
                graphics->SetIndexBuffer(nullptr);
        }
        else
        {
            for (unsigned i = 0; i < MAX_VERTEX_STREAMS; ++i)
            {
                if (graphics->GetVertexBuffer(i) == static_cast<GPUBuffer*>(this))
                {
                    graphics->SetVertexBuffer(nullptr);
                    break;
                }
            }
        }
        glDeleteBuffers(1, &object_);
    }
    // The handle is cleared even while the device is lost, so OnDeviceReset takes the Create path.
    object_ = 0;
}

void GPUBuffer::SetShadowed(bool enable)
{
    if (!GetGraphics())
        enable = true;
    if (enable == shadowed_)
        return;
    // The new copy is uninitialised; contents already on the GPU are not read back.
    if (enable && count_ && elementSize_)
        shadowData_ = new unsigned char[(size_t)count_ * elementSize_];
    else
        shadowData_.Reset();
    shadowed_ = enable;
}

bool GPUBuffer::SetData(const void* data)
{
    if (!data || !elementSize_)
        return false;
    const size_t size = (size_t)count_ * elementSize_;
    // When data already is the shadow (as from UpdateToGPU or a whole-buffer shadow lock), the
    // copy is skipped.
    if (shadowData_ && data != shadowData_.Get())
        std::memcpy(shadowData_.Get(), data, size);
    Upload(data, 0, size, true);
    dataLost_ = false;
    return true;
}

bool GPUBuffer::SetDataRange(const void* data, unsigned start, unsigned count, bool discard)
{
    if (start == 0 && count == count_)
        return SetData(data);
    if (!data || !elementSize_ || !IsRangeValid(start, count))
        return false;
    // An empty range in bounds succeeds without touching anything.
    if (!count)
        return true;

    // For example, start 4 with 12-byte elements gives offset 48.
    const size_t offset = (size_t)start * elementSize_;
    const size_t size = (size_t)count * elementSize_;
    if (shadowData_ && data != shadowData_.Get() + offset)
        std::memcpy(shadowData_.Get() + offset, data, size);
    // Discarding from the start redefines the OpenGL buffer to just this range.
    Upload(data, offset, size, discard && start == 0);
    return true;
}

void* GPUBuffer::Lock(unsigned start, unsigned count, bool /*discard*/)
{
    if (lockState_ != LOCK_NONE || !elementSize_ || !count || !IsRangeValid(start, count))
        return nullptr;

    lockStart_ = start;
    lockCount_ = count;
    if (shadowData_)
    {
        lockState_ = LOCK_SHADOW;
        return shadowData_.Get() + (size_t)start * elementSize_;
    }
    if (Graphics* graphics = GetGraphics())
    {
        // count * elementSize_ fits in unsigned because count <= count_ and Resize capped count_ *
        // elementSize_ at MAX_GPU_BUFFER_SIZE.
        lockScratchData_ = static_cast<unsigned char*>(graphics->ReserveScratchBuffer(count * elementSize_));
        // If no scratch memory is available, the state stays LOCK_NONE and null is returned.
        if (lockScratchData_)
            lockState_ = LOCK_SCRATCH;
        return lockScratchData_;
    }
    return nullptr;
}

void GPUBuffer::Unlock()
{
    switch (lockState_)
    {
    case LOCK_SHADOW:
        // The source points into the shadow itself, so SetDataRange only uploads.
        SetDataRange(shadowData_.Get() + (size_t)lockStart_ * elementSize_, lockStart_, lockCount_, false);
        break;
    case LOCK_SCRATCH:
        SetDataRange(lockScratchData_, lockStart_, lockCount_, false);
        if (Graphics* graphics = GetGraphics())
            graphics->FreeScratchBuffer(lockScratchData_);
        lockScratchData_ = nullptr;
        break;
    default:
        break;
    }
    lockState_ = LOCK_NONE;
}

bool GPUBuffer::UpdateToGPU()
{
    if (object_ && shadowData_)
        return SetData(shadowData_.Get());
    return false;
}

bool GPUBuffer::Resize(unsigned count, unsigned elementSize, bool dynamic)
{
    // The product is taken in 64 bits so that a count and element size whose product overflows 32
    // bits is still rejected.
    const unsigned long long size = (unsigned long long)count * elementSize;
    if (size > MAX_GPU_BUFFER_SIZE)
        return false;

    // An open lock is flushed with the old layout before count_ and elementSize_ change.
    Unlock();
    dynamic_ = dynamic;
    count_ = count;
    elementSize_ = elementSize;
    // The new shadow is uninitialised, so earlier contents are gone after a resize.
    if (shadowed_ && size)
        shadowData_ = new unsigned char[(size_t)size];
    else
        shadowData_.Reset();
    return Create();
}

bool GPUBuffer::Create()
{
    if (!count_ || !elementSize_)
    {
        Release();
        return true;
    }
    Graphics* graphics = GetGraphics();
    // Creation is deferred; OnDeviceReset calls Create again when object_ is still 0.
    if (!graphics || graphics->IsDeviceLost())
        return true;

    if (!object_)
        glGenBuffers(1, &object_);
    if (!object_)
        return false;
    BindForUpdate();
    // Passing null allocates the storage with undefined contents.
    glBufferData(indices_ ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, (GLsizeiptr)count_ * elementSize_, nullptr,
        GetUsage());
    return true;
}

void GPUBuffer::Upload(const void* data, size_t offset, size_t size, bool redefine)
{
    if (!object_)
        return;
    Graphics* graphics = GetGraphics();
    if (!graphics || graphics->IsDeviceLost())
    {
        // The bytes are not re-sent themselves; OnDeviceReset uploads the whole shadow in their
        // place.
        dataPending_ = true;
        return;
    }
    BindForUpdate();
    const GLenum target = indices_ ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    if (redefine)
        glBufferData(target, (GLsizeiptr)size, data, GetUsage());
    else
        glBufferSubData(target, (GLintptr)offset, (GLsizeiptr)size, data);
}

void GPUBuffer::BindForUpdate()
{
    if (indices_)
    {
        // The device's index binding is cleared so that its cache stays truthful.
        GetGraphics()->SetIndexBuffer(nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, object_);
    }
    else
        glBindBuffer(GL_ARRAY_BUFFER, object_);
}

unsigned GPUBuffer::GetUsage() const { return dynamic_ ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW; }

}
