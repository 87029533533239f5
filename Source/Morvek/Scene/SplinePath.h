// Moves a node along a curve through an ordered list of control-point nodes.
#pragma once

#include <Morvek/Foundation/Spline.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Scene/Component.h>

namespace Morvek
{

// The curve's knots are the world positions of the enabled control points, in path order; the
// component listens to the control points to keep them so. Control points and the controlled node
// are saved as node IDs and found again when the attributes are applied after a load.
class SplinePath : public Component
{
    MORVEK_OBJECT(SplinePath, Component);

public:
    explicit SplinePath(Context* context);
    ~SplinePath() override;
    static void RegisterObject(Context* context);

    // Rebuilds the path from the stored IDs when they changed.
    void ApplyAttributes() override;
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;
    void OnMarkedDirty(Node* node) override;
    void OnNodeSetEnabled(Node* node) override;

    // Inserts before the index (appends past the end). The same node may be added more than once.
    void AddControlPoint(Node* point, unsigned index = M_MAX_UNSIGNED);
    // Removes the first occurrence.
    void RemoveControlPoint(Node* point);
    void ClearControlPoints();

    void SetInterpolationMode(InterpolationMode mode);
    void SetSpeed(float speed) { speed_ = speed; }
    // Sets the traveled fraction, clamped to 0..1; the next Move computes it from the elapsed time again.
    void SetPosition(float factor);
    void SetControlledNode(Node* controlled);

    InterpolationMode GetInterpolationMode() const { return spline_.GetInterpolationMode(); }
    float GetSpeed() const { return speed_; }
    float GetLength() const { return length_; }
    float GetTraveled() const { return traveled_; }
    float GetElapsedTime() const { return elapsedTime_; }
    Vector3 GetPosition() const { return GetPoint(traveled_); }
    Node* GetControlledNode() const { return controlledNode_; }
    unsigned GetNumControlPoints() const { return controlPoints_.Size(); }
    // Null for an index past the end or a destroyed node.
    Node* GetControlPoint(unsigned index) const
    {
        return index < controlPoints_.Size() ? controlPoints_[index].Get() : nullptr;
    }
    const Spline& GetSpline() const { return spline_; }
    // The point at the factor (clamped to 0..1); the zero vector without knots.
    Vector3 GetPoint(float factor) const;
    bool IsFinished() const { return traveled_ >= 1.0f; }

    // Advances along the path by the time step at the speed, placing the controlled node.
    void Move(float timeStep);
    // Back to the start; nothing moves until the next Move.
    void Reset();

    // Attribute forms. The IDs are [count, ID, ...], 0 for a destroyed node.
    void SetControlPointIdsAttr(const VariantVector& value);
    const VariantVector& GetControlPointIdsAttr() const { return controlPointIdsAttr_; }
    void SetControlledIdAttr(unsigned value);
    unsigned GetControlledIdAttr() const { return controlledIdAttr_; }

private:
    // Knots from the enabled control points that still exist, in path order.
    void RebuildKnots();
    // A listened node moved or changed its enabled state: rebuilds when it is a control point, measures again.
    void OnNodeChanged(Node* node);
    // Stops listening to the control points and forgets them and the spline's knots.
    void ReleaseControlPoints();
    void UpdateNodeIds();
    // Measures the curve by sampling it; keeps the previous length when there are no knots.
    void CalculateLength();
    // The curve's point as a vector; for the knots this component stores it equals the spline's own
    // evaluation, without allocating.
    Vector3 EvaluatePoint(float t) const;

    Spline spline_;
    float speed_ = 1.0f;
    float elapsedTime_ = 0.0f;
    float traveled_ = 0.0f;
    float length_ = 0.0f;
    bool dirty_ = false;
    // Set while control points are being registered as listened nodes.
    bool settingUp_ = false;
    WeakPtr<Node> controlledNode_;
    Vector<WeakPtr<Node>> controlPoints_;
    VariantVector controlPointIdsAttr_;
    unsigned controlledIdAttr_ = 0;
    // Scratch space of the curve evaluation.
    mutable PODVector<Vector3> work_;
};

}
