#include <Morvek/Renderer/DebugRenderer.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

DebugRenderer::DebugRenderer(Context* context) : Component(context)
{
    // Lines live for one frame; without this a caller drawing every frame would grow the queue for ever.
    SubscribeToEvent(E_ENDFRAME, MORVEK_HANDLER(DebugRenderer, HandleEndFrame));
}

DebugRenderer::~DebugRenderer() = default;

void DebugRenderer::RegisterObject(Context* context) { context->RegisterFactory<DebugRenderer>(); }

void DebugRenderer::AddLine(const Vector3& start, const Vector3& end, const Color& color, bool depthTest)
{
    (depthTest ? lines_ : noDepthLines_).Push(DebugLine(start, end, color));
}

void DebugRenderer::AddNode(Node* node, float scale, bool depthTest)
{
    if (!node)
        return;

    const Matrix3x4& transform = node->GetWorldTransform();
    const Vector3 start = transform.Translation();
    AddLine(start, transform * Vector3(scale, 0.0f, 0.0f), Color::RED, depthTest);
    AddLine(start, transform * Vector3(0.0f, scale, 0.0f), Color::GREEN, depthTest);
    AddLine(start, transform * Vector3(0.0f, 0.0f, scale), Color::BLUE, depthTest);
}

void DebugRenderer::ClearLines()
{
    lines_.Clear();
    noDepthLines_.Clear();
}

void DebugRenderer::HandleEndFrame(StringHash /*eventType*/, VariantMap& /*eventData*/) { ClearLines(); }

}
