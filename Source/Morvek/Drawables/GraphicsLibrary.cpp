// The graphics classes creatable by type, registered in one place for the device and for headless engines.
#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Drawable.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/Zone.h>

namespace Morvek
{

void RegisterGraphicsLibrary(Context* context)
{
    // In the order of the graphics library; classes join as they are written.
    Material::RegisterObject(context);
    Model::RegisterObject(context);
    context->RegisterFactory<Texture2D>();
    context->RegisterFactory<Shader>();
    Camera::RegisterObject(context);
    Drawable::RegisterObject(context);
    StaticModel::RegisterObject(context);
    DebugRenderer::RegisterObject(context);
    Octree::RegisterObject(context);
    Zone::RegisterObject(context);
}

}
