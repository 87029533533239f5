/*
 * Implements a drawable whose oriented box gives ambient colour, fog and masks to the space it
 * covers, and keeps other drawables' cached zone lookups consistent when it changes. A move, box
 * change or loaded priority goes through OnMarkedDirty. On the main thread, that clears the zone
 * of geometry inside the previously recorded world box and the gradient links of zones there. It
 * then records the new box and refreshes the inverse transform used by IsInside. The ambient
 * gradient is resolved lazily: the colour getters query the octree only after a cached link has
 * been cleared.
 */
#include <Morvek/Renderer/Zone.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

namespace Morvek
{

// Half-size of the default box, so a new zone spans -10..10 on each axis.
static constexpr float DEFAULT_ZONE_EXTENT = 10.0f;
static const Color DEFAULT_AMBIENT_COLOR(0.1f, 0.1f, 0.1f);
// The type a zone without a texture reports; known by name only here.
static const StringHash ZONE_TEXTURE_TYPE("TextureCube");

Zone::Zone(Context* context) :
    Drawable(context, DRAWABLE_ZONE),
    ambientColor_(DEFAULT_AMBIENT_COLOR),
    fogColor_(Color::BLACK)
{
    boundingBox_ = BoundingBox(-DEFAULT_ZONE_EXTENT, DEFAULT_ZONE_EXTENT);
}

// Leave the octree while this class is still whole, so that the drawables it contained are told.
Zone::~Zone() { RemoveFromOctree(); }

void Zone::RegisterObject(Context* context)
{
    context->RegisterFactory<Zone>("Scene");

    const Vector3 defaultMin(-DEFAULT_ZONE_EXTENT, -DEFAULT_ZONE_EXTENT, -DEFAULT_ZONE_EXTENT);
    const Vector3 defaultMax(DEFAULT_ZONE_EXTENT, DEFAULT_ZONE_EXTENT, DEFAULT_ZONE_EXTENT);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Bounding Box Min", Vector3, boundingBox_.min, defaultMin, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Bounding Box Max", Vector3, boundingBox_.max, defaultMax, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Ambient Color", Color, ambientColor_, DEFAULT_AMBIENT_COLOR, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Fog Color", Color, fogColor_, Color::BLACK, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Fog Start", float, fogStart_, 250.0f, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Fog End", float, fogEnd_, 1000.0f, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Fog Height", float, fogHeight_, 0.0f, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Fog Height Scale", float, fogHeightScale_, 0.5f, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Height Fog Mode", bool, heightFog_, false, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Override Mode", bool, override_, false, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Ambient Gradient", bool, ambientGradient_, false, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Priority", int, priority_, 0, AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Zone Texture", GetZoneTextureAttr, SetZoneTextureAttr, ResourceRef,
        ResourceRef(ZONE_TEXTURE_TYPE), AM_DEFAULT);
    // -1 sets every bit, so the light, shadow and zone masks start with all bits on.
    MORVEK_ATTRIBUTE("Light Mask", int, lightMask_, -1, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Shadow Mask", int, shadowMask_, -1, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Zone Mask", GetZoneMask, SetZoneMask, unsigned, -1, AM_DEFAULT);
}

void Zone::OnSetAttribute(const AttributeInfo& attr, const Variant& value)
{
    Drawable::OnSetAttribute(attr, value);
    // Accessor attributes are written through their setters; only attributes bound directly to a
    // member are matched here by byte offset.
    if (attr.accessor_)
        return;
    static const unsigned boxStart = MORVEK_OFFSETOF(Zone, boundingBox_);
    static const unsigned boxEnd = boxStart + sizeof(BoundingBox);
    static const unsigned priorityOffset = MORVEK_OFFSETOF(Zone, priority_);
    // Box min and max both lie within the boundingBox_ member, so one offset range catches either;
    // the offsets are computed once per process.
    if ((attr.offset_ >= boxStart && attr.offset_ < boxEnd) || attr.offset_ == priorityOffset)
        OnMarkedDirty(GetNode());
}

void Zone::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    // Nothing is drawn for a null renderer or a zone that is not effectively enabled; without a
    // node the box is drawn untransformed.
    if (debug && IsEnabledEffective())
    {
        const Node* node = GetNode();
        debug->AddBoundingBox(boundingBox_, node ? node->GetWorldTransform() : Matrix3x4::IDENTITY, Color::GREEN,
            depthTest);
    }
}

void Zone::SetBoundingBox(const BoundingBox& box)
{
    boundingBox_ = box;
    OnMarkedDirty(GetNode());
    MarkNetworkUpdate();
}

void Zone::SetAmbientColor(const Color& color)
{
    ambientColor_ = Color(color.r, color.g, color.b);
    MarkNetworkUpdate();
}

void Zone::SetFogColor(const Color& color)
{
    fogColor_ = Color(color.r, color.g, color.b);
    MarkNetworkUpdate();
}

void Zone::SetFogStart(float start)
{
    fogStart_ = Max(start, 0.0f);
    MarkNetworkUpdate();
}

void Zone::SetFogEnd(float end)
{
    fogEnd_ = Max(end, 0.0f);
    MarkNetworkUpdate();
}

void Zone::SetFogHeight(float height)
{
    fogHeight_ = height;
    MarkNetworkUpdate();
}

void Zone::SetFogHeightScale(float scale)
{
    fogHeightScale_ = scale;
    MarkNetworkUpdate();
}

void Zone::SetHeightFog(bool enable)
{
    heightFog_ = enable;
    MarkNetworkUpdate();
}

void Zone::SetOverride(bool enable)
{
    override_ = enable;
    MarkNetworkUpdate();
}

void Zone::SetAmbientGradient(bool enable)
{
    ambientGradient_ = enable;
    MarkNetworkUpdate();
}

void Zone::SetPriority(int priority)
{
    priority_ = priority;
    MarkNetworkUpdate();
}

void Zone::SetZoneTexture(Texture* texture)
{
    zoneTexture_ = texture;
    MarkNetworkUpdate();
}

const Color& Zone::GetAmbientStartColor()
{
    if (!ambientGradient_)
        return ambientColor_;
    // Either link is empty before the first lookup, after ForgetContainedZones reset it, or when
    // the weakly held zone it pointed to is gone.
    if (!lastAmbientStartZone_ || !lastAmbientEndZone_)
        RecomputeAmbientGradient();
    return ambientStartColor_;
}

const Color& Zone::GetAmbientEndColor()
{
    if (!ambientGradient_)
        return ambientColor_;
    if (!lastAmbientStartZone_ || !lastAmbientEndZone_)
        RecomputeAmbientGradient();
    return ambientEndColor_;
}

void Zone::SetZoneTextureAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // An empty name or a missing cache means no lookup, and a resource that is not a Texture is
    // dropped, so each of these clears the texture.
    Resource* resource = cache && !value.name.Empty() ? cache->GetResource(value.type, value.name) : nullptr;
    SetZoneTexture(resource && resource->IsInstanceOf<Texture>() ? static_cast<Texture*>(resource) : nullptr);
}

ResourceRef Zone::GetZoneTextureAttr() const
{
    // A held texture reports its own type: a volume texture saved as a cube one would not load back.
    if (zoneTexture_)
        return ResourceRef(zoneTexture_->GetType(), zoneTexture_->GetName());
    return ResourceRef(ZONE_TEXTURE_TYPE);
}

void Zone::OnNodeSet(Node* node)
{
    Drawable::OnNodeSet(node);
    UpdateInverseWorld();
}

void Zone::OnMarkedDirty(Node* node)
{
    // The reset below queries the octree, which must wait until the scene's worker threads are done.
    if (Scene* scene = GetScene())
    {
        if (scene->IsThreadedUpdate())
        {
            scene->DelayedMarkedDirty(this);
            return;
        }
    }
    // The reset uses lastWorldBoundingBox_, the box from the previous dirty handling, so drawables
    // the zone has just moved away from are reached too.
    Drawable::OnMarkedDirty(node);
    ForgetContainedZones();
    UpdateInverseWorld();
}

void Zone::OnWorldBoundingBoxUpdate()
{
    const Node* node = GetNode();
    // Without a node the box is taken as already being in world space.
    worldBoundingBox_ = node ? boundingBox_.Transformed(node->GetWorldTransform()) : boundingBox_;
}

// Gives the geometry and zones inside the last recorded box the same reset a move does.
void Zone::OnRemoveFromOctree() { ForgetContainedZones(); }

Zone* Zone::FindZoneAt(const Vector3& point, PODVector<Drawable*>& scratch)
{
    // Cleared first so one vector can serve both lookups of RecomputeAmbientGradient.
    scratch.Clear();
    PointOctreeQuery query(scratch, point, DRAWABLE_ZONE);
    octant_->GetRoot()->GetDrawables(query);

    Zone* best = nullptr;
    int bestPriority = M_MIN_INT;
    for (Drawable* drawable : scratch)
    {
        if (drawable == this || !drawable->IsInstanceOf<Zone>())
            continue;
        auto* zone = static_cast<Zone*>(drawable);
        // Candidates from the octree query are narrowed with IsInside, the test against the
        // oriented box. The strict > keeps the first of equal priorities, and a zone with priority
        // M_MIN_INT is never chosen.
        if (zone->priority_ > bestPriority && zone->IsInside(point))
        {
            best = zone;
            bestPriority = zone->priority_;
        }
    }
    return best;
}

void Zone::RecomputeAmbientGradient()
{
    ambientStartColor_ = ambientColor_;
    ambientEndColor_ = ambientColor_;
    // Pointing the links at this zone marks the gradient as resolved, so the getters do not query
    // again; FindZoneAt skips this zone, so a face with no other zone keeps this zone's own
    // colour.
    lastAmbientStartZone_ = this;
    lastAmbientEndZone_ = this;
    if (!octant_)
        return;

    const Matrix3x4& worldTransform = GetNode() ? GetNode()->GetWorldTransform() : Matrix3x4::IDENTITY;
    const Vector3 center = boundingBox_.Center();
    // Samples the centres of the bottom and top faces along local Z: for the default box, (0, 0,
    // -10) and (0, 0, 10) carried into world space.
    const Vector3 minZPosition = worldTransform * Vector3(center.x, center.y, boundingBox_.min.z);
    const Vector3 maxZPosition = worldTransform * Vector3(center.x, center.y, boundingBox_.max.z);

    PODVector<Drawable*> result;
    if (Zone* zone = FindZoneAt(minZPosition, result))
    {
        ambientStartColor_ = zone->ambientColor_;
        lastAmbientStartZone_ = zone;
    }
    if (Zone* zone = FindZoneAt(maxZPosition, result))
    {
        ambientEndColor_ = zone->ambientColor_;
        lastAmbientEndZone_ = zone;
    }
}

void Zone::ForgetContainedZones()
{
    // Skipped outside an octree and on the first call, when no box has been recorded yet.
    if (octant_ && lastWorldBoundingBox_.defined)
    {
        PODVector<Drawable*> result;
        BoxOctreeQuery query(result, lastWorldBoundingBox_, DRAWABLE_GEOMETRY | DRAWABLE_ZONE);
        octant_->GetRoot()->GetDrawables(query);
        for (Drawable* drawable : result)
        {
            const unsigned char flags = drawable->GetDrawableFlags();
            // Clearing the zone is what makes geometry inside the old box pick its zone afresh.
            if (flags & DRAWABLE_GEOMETRY)
                drawable->SetZone(nullptr, false);
            else if ((flags & DRAWABLE_ZONE) && drawable->IsInstanceOf<Zone>())
            {
                auto* zone = static_cast<Zone*>(drawable);
                // With both links empty, that zone's next gradient getter call recomputes.
                zone->lastAmbientStartZone_.Reset();
                zone->lastAmbientEndZone_.Reset();
            }
        }
    }

    // Recording the current box means the next reset covers where the zone stands now.
    lastWorldBoundingBox_ = GetWorldBoundingBox();
    lastAmbientStartZone_.Reset();
    lastAmbientEndZone_.Reset();
}

void Zone::UpdateInverseWorld()
{
    const Node* node = GetNode();
    // Without a node the inverse is identity, so IsInside tests the box in world space.
    inverseWorld_ = node ? node->GetWorldTransform().Inverse() : Matrix3x4::IDENTITY;
}

}
