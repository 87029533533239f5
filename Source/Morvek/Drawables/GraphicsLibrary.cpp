// The graphics classes creatable by type, registered in one place for the device and for headless engines.
#include <Morvek/Drawables/GraphicsLibrary.h>

#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Drawables/Animation.h>
#include <Morvek/Drawables/AnimationController.h>
#include <Morvek/Drawables/BillboardSet.h>
#include <Morvek/Drawables/CustomGeometry.h>
#include <Morvek/Drawables/DecalSet.h>
#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/ParticleEffect.h>
#include <Morvek/Drawables/ParticleEmitter.h>
#include <Morvek/Drawables/Skybox.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Drawables/StaticModelGroup.h>
#include <Morvek/Drawables/Terrain.h>
#include <Morvek/Drawables/TerrainPatch.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/Texture3D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Drawable.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Renderer/Zone.h>

namespace Morvek
{

void RegisterGraphicsLibrary(Context* context)
{
    // The library's order, which classes keep as they join: Animation, Material, Model, Shader, Technique,
    // Texture2D, Texture3D, TextureCube, Camera, Drawable, Light, StaticModel, StaticModelGroup, Skybox,
    // AnimatedModel, AnimationController, BillboardSet, ParticleEffect, ParticleEmitter, CustomGeometry, DecalSet,
    // Terrain, TerrainPatch, DebugRenderer, Octree, Zone. The device's own resources register only a factory.
    Animation::RegisterObject(context);
    Material::RegisterObject(context);
    Model::RegisterObject(context);
    context->RegisterFactory<Shader>();
    Technique::RegisterObject(context);
    context->RegisterFactory<Texture2D>();
    context->RegisterFactory<Texture3D>();
    context->RegisterFactory<TextureCube>();
    Camera::RegisterObject(context);
    Drawable::RegisterObject(context);
    Light::RegisterObject(context);
    StaticModel::RegisterObject(context);
    StaticModelGroup::RegisterObject(context);
    Skybox::RegisterObject(context);
    AnimatedModel::RegisterObject(context);
    AnimationController::RegisterObject(context);
    BillboardSet::RegisterObject(context);
    ParticleEffect::RegisterObject(context);
    ParticleEmitter::RegisterObject(context);
    CustomGeometry::RegisterObject(context);
    DecalSet::RegisterObject(context);
    Terrain::RegisterObject(context);
    TerrainPatch::RegisterObject(context);
    DebugRenderer::RegisterObject(context);
    Octree::RegisterObject(context);
    Zone::RegisterObject(context);
}

}
