/*
 * Ties a GPU object to the graphics device through a shared handle that reads null once the device
 * is destroyed, so registering then does nothing; the registered flag keeps both calls idempotent.
 */
#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/Graphics.h>

namespace Morvek
{

GPUObject::GPUObject(Graphics* graphics) : graphics_(graphics ? graphics->GetHandle() : GraphicsHandle()) {}

GPUObject::~GPUObject() { UnregisterFromGraphics(); }

void GPUObject::RegisterWithGraphics()
{
    if (registered_)
        return;
    if (Graphics* graphics = GetGraphics())
    {
        graphics->AddGPUObject(this);
        registered_ = true;
    }
}

void GPUObject::UnregisterFromGraphics()
{
    if (!registered_)
        return;
    // Cleared first, so a repeat call returns early even when the device is already gone.
    registered_ = false;
    if (Graphics* graphics = GetGraphics())
        graphics->RemoveGPUObject(this);
}

void GPUObject::OnDeviceLost() { object_ = 0; }

void GPUObject::OnDeviceReset() {}

void GPUObject::Release() {}

void GPUObject::ClearDataLost() { dataLost_ = false; }

Graphics* GPUObject::GetGraphics() const { return graphics_ ? graphics_->load(std::memory_order_acquire) : nullptr; }

}
