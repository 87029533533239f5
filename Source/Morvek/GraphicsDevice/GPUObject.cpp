#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/Graphics.h>

namespace Morvek
{

GPUObject::GPUObject(Graphics* graphics) : graphics_(graphics)
{
    if (graphics)
        graphics->AddGPUObject(this);
}

GPUObject::~GPUObject()
{
    if (Graphics* graphics = graphics_.Get())
        graphics->RemoveGPUObject(this);
}

void GPUObject::OnDeviceLost() { object_ = 0; }

void GPUObject::OnDeviceReset() {}

void GPUObject::Release() {}

void GPUObject::ClearDataLost() { dataLost_ = false; }

Graphics* GPUObject::GetGraphics() const { return graphics_.Get(); }

}
