// Registering functions of the graphics script API for materials, techniques and models, the static model,
// billboards and particles, the octree and debug drawing. BindGraphicsScriptApi calls each at its place in the
// area's order; each one expects the types of the steps before it to be registered.
#pragma once

class asIScriptEngine;

namespace Morvek
{

/// The drawing methods of "DebugRenderer" (the type itself comes from the scene area).
void BindDebugRendererScriptApi(asIScriptEngine* engine);
/// The enums of render states and lighting modes, "Pass", "Technique", "TechniqueEntry", "Material" and
/// "GetTextureUnitName". Runs after "BiasParameters" of the same step.
void BindMaterialScriptApi(asIScriptEngine* engine);
/// "Model".
void BindModelScriptApi(asIScriptEngine* engine);
/// "StaticModel".
void BindStaticModelScriptApi(asIScriptEngine* engine);
/// "StaticModelGroup".
void BindStaticModelGroupScriptApi(asIScriptEngine* engine);
/// "Skybox".
void BindSkyboxScriptApi(asIScriptEngine* engine);
/// "FaceCameraMode", "Billboard" and "BillboardSet".
void BindBillboardSetScriptApi(asIScriptEngine* engine);
/// "EmitterType", "ColorFrame", "TextureFrame" and "ParticleEffect".
void BindParticleEffectScriptApi(asIScriptEngine* engine);
/// "ParticleEmitter", with the billboard-set members of its own (no cast joins it to "BillboardSet").
void BindParticleEmitterScriptApi(asIScriptEngine* engine);
/// "PrimitiveType", "CustomGeometryVertex" and "CustomGeometry".
void BindCustomGeometryScriptApi(asIScriptEngine* engine);
/// "DecalSet".
void BindDecalSetScriptApi(asIScriptEngine* engine);
/// "TerrainPatch" and "Terrain".
void BindTerrainScriptApi(asIScriptEngine* engine);
/// "RayQueryLevel", "RayQueryResult" and "Octree".
void BindOctreeScriptApi(asIScriptEngine* engine);
/// "Renderer.defaultMaterial", registered once "Renderer" exists.
void BindRendererMaterialScriptApi(asIScriptEngine* engine);

}
