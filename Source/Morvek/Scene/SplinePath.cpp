/*
 * Keeps a Bezier curve whose knots are the world positions of enabled control-point nodes, and
 * moves a controlled node along it by elapsed time and speed. Control points are held weakly and
 * listened to, so moving or toggling one rebuilds the knots and measures the length again. The
 * control points and the controlled node are stored as node IDs. After a load, ApplyAttributes
 * resolves those IDs once the attribute setters have marked the path dirty.
 */
#include <Morvek/Scene/SplinePath.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

namespace Morvek
{

namespace
{

// The null entry ends the name list of the enum attribute.
const char* interpolationModeNames[] = {"Bezier", nullptr};

// Non-integer entries count as ID 0, which means no node.
int IntOrZero(const Variant& value) { return value.GetType() == VAR_INT ? value.GetInt() : 0; }

Vector3 Vector3OrZero(const Variant& value)
{
    return value.GetType() == VAR_VECTOR3 ? value.GetVector3() : Vector3::ZERO;
}

}

// Gives the ID attribute its leading count, [0], from the start.
SplinePath::SplinePath(Context* context) : Component(context) { UpdateNodeIds(); }

SplinePath::~SplinePath() = default;

void SplinePath::RegisterObject(Context* context)
{
    context->RegisterFactory<SplinePath>("Logic");

    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Interpolation Mode", GetInterpolationMode, SetInterpolationMode, InterpolationMode,
        interpolationModeNames, static_cast<int>(BEZIER_CURVE), AM_FILE);
    MORVEK_ATTRIBUTE("Speed", float, speed_, 1.0f, AM_FILE);
    MORVEK_ATTRIBUTE("Traveled", float, traveled_, 0.0f, AM_FILE | AM_NOEDIT);
    MORVEK_ATTRIBUTE("Elapsed Time", float, elapsedTime_, 0.0f, AM_FILE | AM_NOEDIT);
    MORVEK_ACCESSOR_ATTRIBUTE("Controlled", GetControlledIdAttr, SetControlledIdAttr, unsigned, 0u,
        AM_FILE | AM_NODEID);
    MORVEK_ACCESSOR_ATTRIBUTE("Control Points", GetControlPointIdsAttr, SetControlPointIdsAttr, VariantVector,
        Variant::emptyVariantVector, AM_FILE | AM_NODEIDVECTOR);
}

void SplinePath::ApplyAttributes()
{
    if (!dirty_)
        return;

    ReleaseControlPoints();

    if (Scene* scene = GetScene())
    {
        // Index 0 holds the count, so the IDs start at 1.
        for (unsigned i = 1; i < controlPointIdsAttr_.Size(); ++i)
        {
            const unsigned id = static_cast<unsigned>(IntOrZero(controlPointIdsAttr_[i]));
            Node* point = id ? scene->GetNode(id) : nullptr;
            if (!point)
                continue;
            controlPoints_.Push(WeakPtr<Node>(point));
            // The flag makes OnMarkedDirty ignore what AddListener reports. The knots are built
            // once after the loop.
            settingUp_ = true;
            point->AddListener(this);
            settingUp_ = false;
        }
        // The controlled node is replaced only when its ID resolves to a node in the scene.
        if (Node* controlled = controlledIdAttr_ ? scene->GetNode(controlledIdAttr_) : nullptr)
            controlledNode_ = controlled;
    }

    RebuildKnots();
    CalculateLength();
    // Further calls do nothing until an ID attribute is set again.
    dirty_ = false;
}

void SplinePath::DrawDebugGeometry(DebugRenderer* debug, bool /*depthTest*/)
{
    if (!debug || !GetNode() || !IsEnabledEffective())
        return;

    if (spline_.GetKnots().Size() > 1)
    {
        const Color lineColor(0.0f, 1.0f, 0.0f, 1.0f);
        Vector3 a = GetPoint(0.0f);
        // About a hundred line segments, each drawn with depth testing on, whatever the argument
        // says.
        for (float t = 0.01f; t <= 1.0f; t += 0.01f)
        {
            const Vector3 b = GetPoint(t);
            debug->AddLine(a, b, lineColor, true);
            a = b;
        }
    }

    for (unsigned i = 0; i < controlPoints_.Size(); ++i)
        debug->AddNode(controlPoints_[i], 1.0f, true);
    debug->AddNode(controlledNode_, 1.0f, true);
}

void SplinePath::OnMarkedDirty(Node* node)
{
    // A stale node heard of while being added: the caller rebuilds and measures once afterwards.
    if (!settingUp_)
        OnNodeChanged(node);
}

void SplinePath::OnNodeSetEnabled(Node* node) { OnNodeChanged(node); }

void SplinePath::OnNodeChanged(Node* node)
{
    if (node)
    {
        for (unsigned i = 0; i < controlPoints_.Size(); ++i)
        {
            // A change to a node that is not a control point, such as the controlled node, keeps
            // the knots and only measures again.
            if (controlPoints_[i] == node)
            {
                RebuildKnots();
                break;
            }
        }
    }
    CalculateLength();
}

void SplinePath::ReleaseControlPoints()
{
    for (unsigned i = 0; i < controlPoints_.Size(); ++i)
    {
        if (Node* point = controlPoints_[i])
            point->RemoveListener(this);
    }
    controlPoints_.Clear();
    spline_.Clear();
}

void SplinePath::AddControlPoint(Node* point, unsigned index)
{
    if (!point)
        return;

    // Example: with points [A, B, C], index 1 gives [A, X, B, C]. The default index appends.
    controlPoints_.Insert(Min(index, controlPoints_.Size()), WeakPtr<Node>(point));
    settingUp_ = true;
    point->AddListener(this);
    settingUp_ = false;
    RebuildKnots();
    UpdateNodeIds();
    CalculateLength();
}

void SplinePath::RemoveControlPoint(Node* point)
{
    if (!point)
        return;

    bool found = false;
    bool stillListed = false;
    // After an erase the index stays put, because the next entry has shifted into it. Example:
    // with [A, B, A], removing A leaves [B, A] and keeps listening to A.
    for (unsigned i = 0; i < controlPoints_.Size();)
    {
        if (controlPoints_[i] == point && !found)
        {
            controlPoints_.Erase(i);
            found = true;
            continue;
        }
        if (controlPoints_[i] == point)
            stillListed = true;
        ++i;
    }
    // A node listed twice is still heard for the occurrence that stays.
    if (!stillListed)
        point->RemoveListener(this);

    RebuildKnots();
    UpdateNodeIds();
    CalculateLength();
}

void SplinePath::ClearControlPoints()
{
    ReleaseControlPoints();
    UpdateNodeIds();
    CalculateLength();
}

void SplinePath::SetInterpolationMode(InterpolationMode mode)
{
    spline_.SetInterpolationMode(mode);
    CalculateLength();
}

// Move overwrites this from the elapsed time, so the value holds only until then.
void SplinePath::SetPosition(float factor) { traveled_ = Clamp(factor, 0.0f, 1.0f); }

void SplinePath::SetControlledNode(Node* controlled)
{
    controlledNode_ = controlled;
    // Kept in step so that a saved path finds its controlled node again.
    controlledIdAttr_ = controlled ? controlled->GetID() : 0;
}

Vector3 SplinePath::GetPoint(float factor) const { return EvaluatePoint(factor); }

void SplinePath::Move(float timeStep)
{
    // Stops once the end is reached, when the curve has no length, or when there is no controlled
    // node to place.
    if (traveled_ >= 1.0f || length_ <= 0.0f || !controlledNode_)
        return;

    elapsedTime_ += timeStep;
    // Example: length 10, speed 2, elapsed 2.5 gives 0.5. Values past 1 are clamped by GetPoint,
    // so the node stops on the last knot.
    traveled_ = (elapsedTime_ * speed_) / length_;
    controlledNode_->SetWorldPosition(GetPoint(traveled_));
}

void SplinePath::Reset()
{
    traveled_ = 0.0f;
    elapsedTime_ = 0.0f;
}

void SplinePath::SetControlPointIdsAttr(const VariantVector& value)
{
    if (!value.Empty())
    {
        // The stored list never grows beyond the entries given, so a hostile count cannot make it
        // allocate: the count is cut down to the IDs actually present.
        const int given = IntOrZero(value[0]);
        // Example: [5, 10, 11] holds only two IDs, so [2, 10, 11] is stored. A negative count
        // stores [0].
        const unsigned count = Min(static_cast<unsigned>(Max(given, 0)), value.Size() - 1);
        controlPointIdsAttr_.Clear();
        controlPointIdsAttr_.Reserve(count + 1);
        controlPointIdsAttr_.Push(Variant(static_cast<int>(count)));
        for (unsigned i = 1; i <= count; ++i)
            controlPointIdsAttr_.Push(Variant(IntOrZero(value[i])));
    }
    else
    {
        controlPointIdsAttr_.Clear();
        controlPointIdsAttr_.Push(Variant(0));
    }
    dirty_ = true;
}

void SplinePath::SetControlledIdAttr(unsigned value)
{
    // 0 and M_MAX_UNSIGNED leave the stored ID unchanged, but the path is still marked for
    // rebuilding.
    if (value && value != M_MAX_UNSIGNED)
        controlledIdAttr_ = value;
    dirty_ = true;
}

void SplinePath::RebuildKnots()
{
    // Knot i belongs to the i-th enabled control point; disabled and destroyed ones have none.
    spline_.Clear();
    for (unsigned i = 0; i < controlPoints_.Size(); ++i)
    {
        Node* point = controlPoints_[i];
        if (point && point->IsEnabled())
            spline_.AddKnot(point->GetWorldPosition());
    }
}

void SplinePath::UpdateNodeIds()
{
    // Rewrites the attribute from the live list, writing 0 for destroyed nodes, so saving reflects
    // the current points.
    controlPointIdsAttr_.Clear();
    controlPointIdsAttr_.Push(Variant(static_cast<int>(controlPoints_.Size())));
    for (unsigned i = 0; i < controlPoints_.Size(); ++i)
    {
        Node* point = controlPoints_[i];
        controlPointIdsAttr_.Push(Variant(static_cast<int>(point ? point->GetID() : 0)));
    }
}

void SplinePath::CalculateLength()
{
    const VariantVector& knots = spline_.GetKnots();
    if (knots.Empty())
        return;

    // Sums the chords between about a thousand samples. Sampling starts at knot 0, so the first
    // chord is zero. With a single knot every sample equals it, and the length is 0.
    length_ = 0.0f;
    Vector3 a = Vector3OrZero(knots[0]);
    for (float t = 0.0f; t <= 1.0f; t += 0.001f)
    {
        const Vector3 b = EvaluatePoint(t);
        length_ += (a - b).Length();
        a = b;
    }
}

Vector3 SplinePath::EvaluatePoint(float t) const
{
    const VariantVector& knots = spline_.GetKnots();
    if (knots.Size() < 2)
        return knots.Empty() ? Vector3::ZERO : Vector3OrZero(knots[0]);
    // Only vector knots in Bezier mode are evaluated. Anything else yields the zero vector.
    if (spline_.GetInterpolationMode() != BEZIER_CURVE || knots[0].GetType() != VAR_VECTOR3)
        return Vector3::ZERO;

    t = Clamp(t, 0.0f, 1.0f);

    // De Casteljau's construction in place, one level at a time.
    unsigned size = knots.Size();
    // The mutable scratch vector keeps its capacity, so later calls of the same size allocate
    // nothing.
    work_.Resize(size);
    for (unsigned i = 0; i < size; ++i)
        work_[i] = Vector3OrZero(knots[i]);
    // Each pass replaces neighbours by their interpolation, one fewer point per level. Example:
    // (0,0,0), (2,2,0), (4,0,0) at t 0.5 give (1,1,0) and (3,1,0), and then the result (2,1,0).
    while (size > 2)
    {
        for (unsigned i = 1; i < size; ++i)
            work_[i - 1] = work_[i - 1].Lerp(work_[i], t);
        --size;
    }
    return work_[0].Lerp(work_[1], t);
}

}
