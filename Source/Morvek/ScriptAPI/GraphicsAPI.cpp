#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Drawable.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>
#include <Morvek/ScriptAPI/GraphicsContentAPI.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// The drawable constants live in constant storage for the script engine.
const unsigned drawableGeometry = DRAWABLE_GEOMETRY;
const unsigned drawableLight = DRAWABLE_LIGHT;
const unsigned drawableZone = DRAWABLE_ZONE;
const unsigned drawableGeometry2D = DRAWABLE_GEOMETRY2D;
const unsigned drawableAny = DRAWABLE_ANY;
const unsigned defaultViewMask = 0xffffffff;
const unsigned defaultLightMask = DEFAULT_LIGHTMASK;

void RegisterDrawableConstants(asIScriptEngine* engine)
{
    engine->RegisterGlobalProperty("const uint DRAWABLE_GEOMETRY", const_cast<unsigned*>(&drawableGeometry));
    engine->RegisterGlobalProperty("const uint DRAWABLE_LIGHT", const_cast<unsigned*>(&drawableLight));
    engine->RegisterGlobalProperty("const uint DRAWABLE_ZONE", const_cast<unsigned*>(&drawableZone));
    engine->RegisterGlobalProperty("const uint DRAWABLE_GEOMETRY2D", const_cast<unsigned*>(&drawableGeometry2D));
    engine->RegisterGlobalProperty("const uint DRAWABLE_ANY", const_cast<unsigned*>(&drawableAny));
    engine->RegisterGlobalProperty("const uint DEFAULT_VIEWMASK", const_cast<unsigned*>(&defaultViewMask));
    engine->RegisterGlobalProperty("const uint DEFAULT_LIGHTMASK", const_cast<unsigned*>(&defaultLightMask));
}

/// The first component of the class on the scene node itself; children do not count.
template <class T> T* GetSceneComponent(const Scene* scene)
{
    return scene ? static_cast<T*>(scene->GetComponent(T::GetTypeStatic())) : nullptr;
}

/// The component of the running script's scene, asked for at call time.
template <class T> T* GetScriptSceneComponent() { return GetSceneComponent<T>(GetScriptContextScene()); }

/// "Scene.octree", "Scene.debugRenderer" and the globals of the same names.
template <class T>
void RegisterSceneComponentAccessors(asIScriptEngine* engine, const char* className, const char* name)
{
    const String getter = String(className) + "@+ get_" + name + "()";
    engine->RegisterObjectMethod("Scene", (getter + " const").CString(), asFUNCTION(GetSceneComponent<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterGlobalFunction(getter.CString(), asFUNCTION(GetScriptSceneComponent<T>), asCALL_CDECL);
}

}

void BindGraphicsScriptApi(asIScriptEngine* engine)
{
    // Each step names only types of earlier steps or areas. Steps of classes that are not registered here yet
    // keep their place in the list.

    // 1. Bones and skeletons.
    RegisterSkeletonAPI(engine);

    // 2. The drawing methods of DebugRenderer (the type comes from the scene area), then its accessors.
    BindDebugRendererScriptApi(engine);
    RegisterSceneComponentAccessors<DebugRenderer>(engine, "DebugRenderer", "debugRenderer");

    // 3. View override constants, FillMode, Camera.
    RegisterCameraAPI(engine);

    // 4. Render path enums, RenderTargetInfo, RenderPathCommand, RenderPath.
    RegisterRenderPathAPI(engine);

    // 5. Texture enums, Texture, Viewport, RenderSurface, Texture2D, Texture3D, TextureCube, texture formats.
    RegisterTextureEnums(engine);
    RegisterTextureAPI(engine);
    RegisterViewportAPI(engine);
    RegisterRenderSurfaceAPI(engine);
    RegisterTextureClassesAPI(engine);
    RegisterTextureFormatsAPI(engine);

    // 6. BiasParameters, then the materials: BlendMode, CompareMode, CullMode, PassLightingMode, Pass, Technique,
    // TechniqueEntry, Material, GetTextureUnitName.
    RegisterBiasParametersAPI(engine);
    BindMaterialScriptApi(engine);

    // 7. Model.
    BindModelScriptApi(engine);

    // 8. AnimationTriggerPoint, Animation.
    RegisterAnimationAPI(engine);

    // 9. Drawable constants and Drawable.
    RegisterDrawableConstants(engine);
    BindDrawableMembers<Drawable>(engine, "Drawable");

    // 10. LightType, CascadeParameters, FocusParameters, Light.
    RegisterLightAPI(engine);

    // 11. Zone.
    RegisterZoneAPI(engine);

    // 12. StaticModel.
    BindStaticModelScriptApi(engine);

    // 13. StaticModelGroup.
    BindStaticModelGroupScriptApi(engine);

    // 14. Skybox.
    BindSkyboxScriptApi(engine);

    // 15. AnimationState, AnimatedModel.
    RegisterAnimatedModelAPI(engine);

    // 16. AnimationController.
    RegisterAnimationControllerAPI(engine);

    // 17. FaceCameraMode, Billboard, BillboardSet.
    BindBillboardSetScriptApi(engine);

    // 18. EmitterType, ColorFrame, TextureFrame, ParticleEffect.
    BindParticleEffectScriptApi(engine);

    // 19. ParticleEmitter.
    BindParticleEmitterScriptApi(engine);

    // 20. PrimitiveType, CustomGeometryVertex, CustomGeometry.
    BindCustomGeometryScriptApi(engine);

    // 21. DecalSet.
    BindDecalSetScriptApi(engine);

    // 22. TerrainPatch, Terrain.
    BindTerrainScriptApi(engine);

    // 23. RayQueryLevel, RayQueryResult, Octree, then the octree accessors.
    BindOctreeScriptApi(engine);
    RegisterSceneComponentAccessors<Octree>(engine, "Octree", "octree");

    // 24. Graphics and its global accessor.
    RegisterGraphicsAPI(engine);

    // 25. Quality constants, Renderer and its global accessor, then Renderer.defaultMaterial.
    RegisterRendererAPI(engine);
    BindRendererMaterialScriptApi(engine);
}

}
