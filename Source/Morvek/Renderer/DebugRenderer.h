// Collects debug lines for the frame being drawn.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Scene/Component.h>

namespace Morvek
{

class Node;

// One queued line in world space.
struct DebugLine
{
    DebugLine() = default;
    DebugLine(const Vector3& start, const Vector3& end, const Color& color) : start_(start), end_(end), color_(color) {}

    Vector3 start_;
    Vector3 end_;
    Color color_;
};

// Scene component that queues lines for the current frame, split by whether they are depth tested.
// The queue is dropped at the end of every frame.
class DebugRenderer : public Component
{
    MORVEK_OBJECT(DebugRenderer, Component);

public:
    explicit DebugRenderer(Context* context);
    ~DebugRenderer() override;
    static void RegisterObject(Context* context);

    void AddLine(const Vector3& start, const Vector3& end, const Color& color, bool depthTest = true);
    // The node's three axes from its world transform, in red, green and blue; nothing for null.
    void AddNode(Node* node, float scale = 1.0f, bool depthTest = true);
    // Drops every queued line.
    void ClearLines();

    const PODVector<DebugLine>& GetLines() const { return lines_; }
    const PODVector<DebugLine>& GetNoDepthLines() const { return noDepthLines_; }

private:
    void HandleEndFrame(StringHash eventType, VariantMap& eventData);

    PODVector<DebugLine> lines_;
    PODVector<DebugLine> noDepthLines_;
};

}
