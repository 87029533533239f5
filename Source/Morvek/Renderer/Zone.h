// An oriented box of space with its own ambient light and fog.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Renderer/Drawable.h>

namespace Morvek
{

class Texture;

/// Ambient colour (optionally a vertical gradient taken from the zones below and above), fog and masks for the
/// drawables whose centre lies inside its box. Overlapping zones are chosen between by priority. When the zone
/// moves, changes its box or loads a priority, the drawables and zones inside its old box look their zone or
/// gradient up again.
class Zone : public Drawable
{
    MORVEK_OBJECT(Zone, Drawable);

public:
    explicit Zone(Context* context);
    ~Zone() override;
    static void RegisterObject(Context* context);

    /// Box and "Priority" attributes re-run the dirty handling.
    void OnSetAttribute(const AttributeInfo& attr, const Variant& value) override;
    /// The zone box in green.
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    /// The box in node space; drawables in the old box look their zone up again.
    void SetBoundingBox(const BoundingBox& box);
    /// Alpha becomes 1.
    void SetAmbientColor(const Color& color);
    /// Alpha becomes 1.
    void SetFogColor(const Color& color);
    /// At least 0.
    void SetFogStart(float start);
    /// At least 0.
    void SetFogEnd(float end);
    void SetFogHeight(float height);
    void SetFogHeightScale(float scale);
    void SetHeightFog(bool enable);
    /// A camera inside an override zone uses it for every drawable.
    void SetOverride(bool enable);
    void SetAmbientGradient(bool enable);
    /// Stored only: the drawables already assigned keep their zone until they move.
    void SetPriority(int priority);
    void SetZoneTexture(Texture* texture);

    /// Inverse of the node's world transform, refreshed by the dirty handling on the main thread so that
    /// visibility work items may read it concurrently.
    const Matrix3x4& GetInverseWorldTransform() const { return inverseWorld_; }
    /// The point lies inside the box or on its faces.
    bool IsInside(const Vector3& point) const { return boundingBox_.IsInside(inverseWorld_ * point) != OUTSIDE; }
    const Color& GetAmbientColor() const { return ambientColor_; }
    /// Colour at the bottom of the box: the ambient colour, or with the gradient on that of the zone below. The
    /// gradient is looked up again lazily after a neighbour changed, so call these on the main thread.
    const Color& GetAmbientStartColor();
    /// Colour at the top of the box: the ambient colour, or with the gradient on that of the zone above.
    const Color& GetAmbientEndColor();
    const Color& GetFogColor() const { return fogColor_; }
    float GetFogStart() const { return fogStart_; }
    float GetFogEnd() const { return fogEnd_; }
    float GetFogHeight() const { return fogHeight_; }
    float GetFogHeightScale() const { return fogHeightScale_; }
    int GetPriority() const { return priority_; }
    bool GetHeightFog() const { return heightFog_; }
    bool GetOverride() const { return override_; }
    bool GetAmbientGradient() const { return ambientGradient_; }
    Texture* GetZoneTexture() const { return zoneTexture_; }

    void SetZoneTextureAttr(const ResourceRef& value);
    ResourceRef GetZoneTextureAttr() const;

protected:
    void OnNodeSet(Node* node) override;
    void OnMarkedDirty(Node* node) override;
    void OnWorldBoundingBoxUpdate() override;
    void OnRemoveFromOctree() override;
    /// Take the gradient's end colours from the highest-priority zones at the bottom and top faces.
    void RecomputeAmbientGradient();
    /// Make the drawables and zones inside the box of the last dirty handling look their zone or gradient up again.
    void ForgetContainedZones();

private:
    void UpdateInverseWorld();
    /// The highest-priority other zone containing a world point (the first of equal priorities), or null.
    Zone* FindZoneAt(const Vector3& point, PODVector<Drawable*>& scratch);

    Matrix3x4 inverseWorld_;
    bool heightFog_ = false;
    bool override_ = false;
    bool ambientGradient_ = false;
    BoundingBox lastWorldBoundingBox_;
    Color ambientColor_;
    Color ambientStartColor_;
    Color ambientEndColor_;
    Color fogColor_;
    float fogStart_ = 250.0f;
    float fogEnd_ = 1000.0f;
    float fogHeight_ = 0.0f;
    float fogHeightScale_ = 0.5f;
    int priority_ = 0;
    SharedPtr<Texture> zoneTexture_;
    WeakPtr<Zone> lastAmbientStartZone_;
    WeakPtr<Zone> lastAmbientEndZone_;
};

}
