// Node: position, rotation and scale in every space, and the cached world transform.
#include <Morvek/Scene/Node.h>

#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/Scene.h>

#include <cmath>

namespace Morvek
{

namespace
{

// Used by SetScale, so a component such as -2 is stored as 2.
Vector3 AbsVector(const Vector3& value) { return Vector3(Abs(value.x), Abs(value.y), Abs(value.z)); }

// Quaternion(angle, axis) for the unit axis along coordinate `axis` (0 x, 1 y, 2 z), bit for bit, without
// normalising the axis: the other components are zero times the sine, as there, and so keep its sign.
Quaternion CoordinateAxisRotation(float angle, int axis)
{
    // The quaternion needs half the angle, in radians. For Yaw(90) this gives π/4, so the sine and
    // cosine are both about 0.7071, and the result is (0.7071, zero, 0.7071, zero) with the cosine
    // first.
    angle *= M_DEGTORAD_2;
    const float sinAngle = std::sin(angle);
    const float cosAngle = std::cos(angle);
    // For a negative angle the sine is negative, and so this is -0.0f rather than +0.0f.
    const float zero = 0.0f * sinAngle;
    return Quaternion(cosAngle, axis == 0 ? sinAngle : zero, axis == 1 ? sinAngle : zero, axis == 2 ? sinAngle : zero);
}

}

void Node::SetPosition(const Vector3& position)
{
    position_ = position;
    // Marks this node and every descendant dirty, so the next UpdateWorldTransform rebuilds the
    // cached world transform from position_, rotation_ and scale_.
    MarkDirty();
    MarkNetworkUpdate();
}

void Node::SetRotation(const Quaternion& rotation)
{
    rotation_ = rotation;
    MarkDirty();
    MarkNetworkUpdate();
}

// The rotation that turns the forward axis onto the given direction, stored as the local rotation.
void Node::SetDirection(const Vector3& direction) { SetRotation(Quaternion(Vector3::FORWARD, direction)); }

void Node::SetScale(const Vector3& scale)
{
    // SetScale(Vector3(-2, 1, 1)) stores (2, 1, 1).
    scale_ = AbsVector(scale);
    MarkDirty();
    MarkNetworkUpdate();
}

void Node::SetScale(float scale) { SetScale(Vector3(scale, scale, scale)); }

void Node::SetTransform(const Vector3& position, const Quaternion& rotation)
{
    position_ = position;
    rotation_ = rotation;
    MarkDirty();
    MarkNetworkUpdate();
}

void Node::SetTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale)
{
    position_ = position;
    rotation_ = rotation;
    scale_ = scale;
    MarkDirty();
    MarkNetworkUpdate();
}

void Node::SetTransform(const Vector3& position, const Quaternion& rotation, float scale)
{
    SetTransform(position, rotation, Vector3(scale, scale, scale));
}

// Neither dirty marking nor network update happens here, so the cached world transforms of this
// node and its descendants stay as they were until something calls MarkDirty.
void Node::SetTransformSilent(const Vector3& position, const Quaternion& rotation, const Vector3& scale)
{
    position_ = position;
    rotation_ = rotation;
    scale_ = scale;
}

void Node::SetWorldPosition(const Vector3& position)
{
    Node* parent = GetTransformParent();
    // position_ is relative to the transform parent, so the world point is taken back through the
    // parent's inverse world transform. A parent at world (10, 0, 0), unrotated and unscaled,
    // turns (12, 0, 0) into (2, 0, 0).
    SetPosition(parent ? parent->GetWorldTransform().Inverse() * position : position);
}

void Node::SetWorldRotation(const Quaternion& rotation)
{
    Node* parent = GetTransformParent();
    // UpdateWorldTransform builds the world rotation as the parent's world rotation times
    // rotation_. Pre-multiplying by the parent's inverse therefore gives the local value that
    // reproduces the requested world rotation.
    SetRotation(parent ? parent->GetWorldRotation().Inverse() * rotation : rotation);
}

void Node::SetWorldDirection(const Vector3& direction)
{
    Node* parent = GetTransformParent();
    // A direction carries no position, so only the parent's rotation is undone.
    SetDirection(parent ? parent->GetWorldRotation().Inverse() * direction : direction);
}

void Node::SetWorldScale(const Vector3& scale)
{
    Node* parent = GetTransformParent();
    if (!parent)
    {
        SetScale(scale);
        return;
    }
    const Vector3 parentScale = parent->GetWorldScale();
    // Divides per component by the parent's world scale. With a parent at (2, 2, 2), a requested
    // world scale of (4, 1, 1) is stored as (2, 0.5, 0.5).
    SetScale(Vector3(scale.x / parentScale.x, scale.y / parentScale.y, scale.z / parentScale.z));
}

void Node::SetWorldScale(float scale) { SetWorldScale(Vector3(scale, scale, scale)); }

void Node::SetWorldTransform(const Vector3& position, const Quaternion& rotation)
{
    SetWorldPosition(position);
    SetWorldRotation(rotation);
}

void Node::SetWorldTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale)
{
    SetWorldPosition(position);
    SetWorldRotation(rotation);
    SetWorldScale(scale);
}

void Node::SetWorldTransform(const Vector3& position, const Quaternion& rotation, float scale)
{
    SetWorldTransform(position, rotation, Vector3(scale, scale, scale));
}

void Node::Translate(const Vector3& delta, TransformSpace space)
{
    switch (space)
    {
    case TS_LOCAL:
        // The delta is given in the node's own axes and is rotated into parent space; the node's
        // scale does not apply to it.
        position_ += rotation_ * delta;
        break;
    case TS_PARENT:
        position_ += delta;
        break;
    case TS_WORLD:
        // A w of 0 makes the inverse apply rotation and scale but no translation, as befits a
        // displacement.
        if (Node* parent = GetTransformParent())
            position_ += parent->GetWorldTransform().Inverse() * Vector4(delta, 0.0f);
        else
            position_ += delta;
        break;
    }
    MarkDirty();
    MarkNetworkUpdate();
}

void Node::Rotate(const Quaternion& delta, TransformSpace space)
{
    switch (space)
    {
    case TS_LOCAL:
        // Post-multiplying turns the node about its own axes, and normalising keeps float drift
        // from building up over many calls.
        rotation_ = (rotation_ * delta).Normalized();
        break;
    case TS_PARENT:
        // Pre-multiplying turns the node about its parent's axes.
        rotation_ = (delta * rotation_).Normalized();
        break;
    case TS_WORLD:
        if (GetTransformParent())
        {
            const Quaternion worldRotation = GetWorldRotation();
            // With world rotation W = P·R, the wanted new world rotation is D·W. Solving for the
            // local part gives P⁻¹·D·P·R, which equals R·W⁻¹·D·W, as computed here.
            rotation_ = rotation_ * worldRotation.Inverse() * delta * worldRotation;
        }
        else
            rotation_ = (delta * rotation_).Normalized();
        break;
    }
    MarkDirty();
    MarkNetworkUpdate();
}

void Node::RotateAround(const Vector3& point, const Quaternion& delta, TransformSpace space)
{
    Vector3 pivot;
    // The old rotation is needed below to express the node's offset from the pivot in the frame it
    // had before the turn.
    const Quaternion oldRotation = rotation_;

    // Each branch leaves pivot in the same space as position_, that is, the parent's space.
    switch (space)
    {
    case TS_LOCAL:
        pivot = GetTransform() * point;
        rotation_ = (rotation_ * delta).Normalized();
        break;
    case TS_PARENT:
        pivot = point;
        rotation_ = (delta * rotation_).Normalized();
        break;
    case TS_WORLD:
        if (Node* parent = GetTransformParent())
        {
            // Unlike Translate, this maps a point, so the parent's translation is undone as well.
            pivot = parent->GetWorldTransform().Inverse() * point;
            const Quaternion worldRotation = GetWorldRotation();
            rotation_ = rotation_ * worldRotation.Inverse() * delta * worldRotation;
        }
        else
        {
            pivot = point;
            rotation_ = (delta * rotation_).Normalized();
        }
        break;
    // For an unknown space, rotation and position stay unchanged, but the node is still marked
    // dirty and for network update.
    default:
        MarkDirty();
        MarkNetworkUpdate();
        return;
    }

    // The offset from the pivot is taken back into the old rotation's frame and then turned by the
    // new rotation. The node thus orbits the pivot by exactly the change of rotation, and its
    // distance to the pivot is kept.
    const Vector3 oldRelativePosition = oldRotation.Inverse() * (position_ - pivot);
    position_ = rotation_ * oldRelativePosition + pivot;
    MarkDirty();
    MarkNetworkUpdate();
}

// Pitch, Yaw and Roll turn by an angle in degrees about x, y and z respectively, in the given
// space.
void Node::Pitch(float angle, TransformSpace space) { Rotate(CoordinateAxisRotation(angle, 0), space); }

void Node::Yaw(float angle, TransformSpace space) { Rotate(CoordinateAxisRotation(angle, 1), space); }

void Node::Roll(float angle, TransformSpace space) { Rotate(CoordinateAxisRotation(angle, 2), space); }

bool Node::LookAt(const Vector3& target, const Vector3& up, TransformSpace space)
{
    Vector3 worldTarget;
    switch (space)
    {
    case TS_LOCAL:
        // The target is given in the node's own space and becomes a world point through the node's
        // cached world transform.
        worldTarget = GetWorldTransform() * target;
        break;
    case TS_PARENT:
    {
        Node* parent = GetTransformParent();
        worldTarget = parent ? parent->GetWorldTransform() * target : target;
        break;
    }
    case TS_WORLD:
        worldTarget = target;
        break;
    }

    const Vector3 direction = worldTarget - GetWorldPosition();
    // A target at the node's own world position gives no direction; false is returned and the
    // rotation is left as it was.
    if (direction.Equals(Vector3::ZERO))
        return false;

    Quaternion rotation;
    // When no look rotation can be built from the direction and up vector, the rotation is also
    // left untouched.
    if (!rotation.FromLookRotation(direction, up))
        return false;

    // The rotation is found in world space and converted to a local one relative to the transform
    // parent.
    SetWorldRotation(rotation);
    return true;
}

void Node::Scale(const Vector3& scale)
{
    // Multiplies per component: a scale_ of (1, 2, 1) scaled by (2, 2, 2) becomes (2, 4, 2).
    scale_ = scale_ * scale;
    MarkDirty();
    MarkNetworkUpdate();
}

void Node::Scale(float scale) { Scale(Vector3(scale, scale, scale)); }

void Node::SetTransform2D(const Vector2& position, float angle)
{
    SetTransform(Vector3(position.x, position.y, 0.0f), Quaternion(angle));
}

void Node::SetTransform2D(const Vector2& position, float angle, const Vector2& scale)
{
    // A z scale of 1 leaves depth unscaled. The uniform overload below sets z to the same value as
    // x and y, so a scale of 2 gives a z scale of 2 there.
    SetTransform(Vector3(position.x, position.y, 0.0f), Quaternion(angle), Vector3(scale.x, scale.y, 1.0f));
}

void Node::SetTransform2D(const Vector2& position, float angle, float scale)
{
    SetTransform(Vector3(position.x, position.y, 0.0f), Quaternion(angle), scale);
}

Vector2 Node::GetWorldPosition2D() const
{
    const Vector3 position = GetWorldPosition();
    return Vector2(position.x, position.y);
}

Vector2 Node::GetWorldScale2D() const
{
    const Vector3 scale = GetWorldScale();
    return Vector2(scale.x, scale.y);
}

void Node::SetWorldTransform2D(const Vector2& position, float angle)
{
    SetWorldTransform(Vector3(position.x, position.y, 0.0f), Quaternion(angle));
}

void Node::SetWorldTransform2D(const Vector2& position, float angle, const Vector2& scale)
{
    SetWorldTransform(Vector3(position.x, position.y, 0.0f), Quaternion(angle), Vector3(scale.x, scale.y, 1.0f));
}

void Node::SetWorldTransform2D(const Vector2& position, float angle, float scale)
{
    SetWorldTransform(Vector3(position.x, position.y, 0.0f), Quaternion(angle), scale);
}

Vector2 Node::LocalToWorld2D(const Vector2& vector) const
{
    // Any z the 3D transform produces, for example from a tilted node, is dropped.
    const Vector3 result = LocalToWorld(Vector3(vector.x, vector.y, 0.0f));
    return Vector2(result.x, result.y);
}

Vector2 Node::WorldToLocal2D(const Vector2& vector) const
{
    const Vector3 result = WorldToLocal(Vector3(vector.x, vector.y, 0.0f));
    return Vector2(result.x, result.y);
}

void Node::MarkDirty()
{
    // A node without listeners or children, the most common one moved every frame, needs no walk.
    if (listeners_.Empty() && children_.Empty())
    {
        // Without listeners or children, setting the flag is all the walk would do.
        dirty_ = true;
        return;
    }
    // The walk apart, so that the common call above saves no registers.
    auto walk = [this]() __attribute__((noinline))
    {
        // Nodes whose children are still to be marked, with the next child's index, kept across calls so that
        // no frame allocates once warm. A listener's reaction may mark other nodes: each call works above the
        // entries it found. The last child is entered after its parent's entry is gone, so chains of single
        // children leave the stack as it was.
        struct Pending
        {
            Node* parent;
            unsigned next;
        };
        thread_local PODVector<Pending> pending;
        // Entries below base belong to an outer MarkDirty that is still running, reached through a
        // listener's reaction; this call pops only its own entries.
        const unsigned base = pending.Size();

        Node* current = this;
        for (;;)
        {
            current->dirty_ = true;

            Vector<WeakPtr<Component>>& listeners = current->listeners_;
            // Expired weak pointers are erased in place. i is not advanced after an erase, because
            // the next listener moves into slot i.
            for (unsigned i = 0; i < listeners.Size();)
            {
                if (Component* listener = listeners[i])
                {
                    // The listener learns which node was marked, which may be a descendant of the
                    // node MarkDirty was called on.
                    listener->OnMarkedDirty(current);
                    ++i;
                }
                else
                    listeners.Erase(i);
            }

            if (!current->children_.Empty())
                pending.Push(Pending{current, 0});
            current = nullptr;
            // Children are read at the moment they are entered: listeners may have removed some.
            while (!current && pending.Size() > base)
            {
                Pending& top = pending.Back();
                const unsigned numChildren = top.parent->children_.Size();
                // For a parent with children A and B, the entry starts at {parent, 0}. A is
                // entered with next becoming 1. On the next visit B is entered with next becoming
                // 2, and the entry is popped before B is marked.
                if (top.next < numChildren)
                    current = top.parent->children_[top.next++];
                if (top.next >= numChildren)
                    pending.Pop();
            }
            // The stack is back at base, so every node reached from this one has been marked.
            if (!current)
                return;
        }
    };
    walk();
}

void Node::UpdateWorldTransform() const
{
    // From the parent's world transform, once that is up to date.
    auto update = [](const Node* node) {
        // The node's local transform, built from its own position, rotation and scale.
        const Matrix3x4 transform(node->position_, node->rotation_, node->scale_);
        if (const Node* parent = node->GetTransformParent())
        {
            // Uses the parent's cached values as they stand. This is correct only because the loop
            // below has refreshed any dirty ancestors first.
            node->worldTransform_ = parent->worldTransform_ * transform;
            node->worldRotation_ = parent->worldRotation_ * node->rotation_;
        }
        else
        {
            node->worldTransform_ = transform;
            node->worldRotation_ = node->rotation_;
        }
        node->dirty_ = false;
    };

    const Node* parent = GetTransformParent();
    // Only a dirty parent calls for the ancestor pass, which otherwise costs nothing.
    if (parent && parent->dirty_)
    {
        // The stale ancestors come first, from the top down, listed rather than recursed into: a chain of
        // nodes may be deeper than the stack. The list is kept for the thread's next deep update.
        thread_local PODVector<const Node*> stale;
        stale.Clear();
        // Collects ancestors upward and stops at the first one that is not dirty, whose cache is
        // taken as it stands.
        for (const Node* node = parent; node && node->dirty_; node = node->GetTransformParent())
            stale.Push(node);
        // Runs from the topmost stale ancestor down. For a dirty grandparent G and dirty parent P
        // the list is [P, G], so G is updated, then P, and then this node.
        for (unsigned i = stale.Size(); i > 0; --i)
            update(stale[i - 1]);
    }
    update(this);
}

// Nodes directly under the scene get no transform parent, so their local transform is used as
// their world transform.
Node* Node::GetTransformParent() const
{
    // The scene's own transform never takes part.
    return parent_ && parent_ != scene_ ? parent_ : nullptr;
}

}
