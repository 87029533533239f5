// UI: the subsystem's roots, frame update and drawing, the cursor, clipboard and settings, and layout files.
#include <Morvek/UI/UI.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/CheckBox.h>
#include <Morvek/UI/Cursor.h>
#include <Morvek/UI/DropDownList.h>
#include <Morvek/UI/FileSelector.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/LineEdit.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/Menu.h>
#include <Morvek/UI/MessageBox.h>
#include <Morvek/UI/ScreenJoystickElements.h>
#include <Morvek/UI/ScrollBar.h>
#include <Morvek/UI/ScrollView.h>
#include <Morvek/UI/Slider.h>
#include <Morvek/UI/Sprite.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/Text3D.h>
#include <Morvek/UI/ToolTip.h>
#include <Morvek/UI/View3D.h>
#include <Morvek/UI/Window.h>

namespace Morvek
{

namespace
{

// Compared with the element's exact type hash in SetModalElement, so only elements whose own type
// is Window qualify, not classes derived from it.
const StringHash WINDOW_TYPE("Window");
const StringHash FONT_TYPE("Font");

// Position, colour and one texture coordinate: 24 bytes a vertex.
constexpr unsigned UI_VERTEX_MASK = MASK_POSITION | MASK_COLOR | MASK_TEXCOORD;

}

void RegisterUILibrary(Context* context)
{
    // In the library's order; the widget classes that follow join the table as they exist. A class already
    // registered is left alone: a second registration would append its attributes again.
    struct Registration
    {
        // The hash searched for in the factory table; it must name the same class as
        // registerObject, or the check below would skip or repeat the wrong class.
        StringHash type;
        void (*registerObject)(Context* context);
    };
    const Registration registrations[] = {
        {Font::GetTypeStatic(), &Font::RegisterObject},
        {UIElement::GetTypeStatic(), &UIElement::RegisterObject},
        {BorderImage::GetTypeStatic(), &BorderImage::RegisterObject},
        {Sprite::GetTypeStatic(), &Sprite::RegisterObject},
        {Button::GetTypeStatic(), &Button::RegisterObject},
        {CheckBox::GetTypeStatic(), &CheckBox::RegisterObject},
        {Cursor::GetTypeStatic(), &Cursor::RegisterObject},
        {Text::GetTypeStatic(), &Text::RegisterObject},
        {Text3D::GetTypeStatic(), &Text3D::RegisterObject},
        {Window::GetTypeStatic(), &Window::RegisterObject},
        {View3D::GetTypeStatic(), &View3D::RegisterObject},
        {LineEdit::GetTypeStatic(), &LineEdit::RegisterObject},
        {Slider::GetTypeStatic(), &Slider::RegisterObject},
        {ScrollBar::GetTypeStatic(), &ScrollBar::RegisterObject},
        {ScrollView::GetTypeStatic(), &ScrollView::RegisterObject},
        {ListView::GetTypeStatic(), &ListView::RegisterObject},
        {Menu::GetTypeStatic(), &Menu::RegisterObject},
        {DropDownList::GetTypeStatic(), &DropDownList::RegisterObject},
        {FileSelector::GetTypeStatic(), &FileSelector::RegisterObject},
        {MessageBox::GetTypeStatic(), &MessageBox::RegisterObject},
        {ToolTip::GetTypeStatic(), &ToolTip::RegisterObject},
    };
    for (const Registration& registration : registrations)
    {
        // A type counts as registered once it has a factory, so a second call, such as the one
        // each UI constructor makes, changes nothing for classes already in the table.
        if (!context->GetObjectFactories().Contains(registration.type))
            registration.registerObject(context);
    }
}

UI::UI(Context* context) :
    Object(context),
    rootElement_(new UIElement(context)),
    rootModalElement_(new UIElement(context))
{
    // Depth-first traversal makes GetBatches collect each top-level element and then its whole
    // subtree before the next sibling, so a window later in the list covers all of an earlier
    // window, children included.
    rootElement_->SetTraversalMode(TM_DEPTH_FIRST);
    rootModalElement_->SetTraversalMode(TM_DEPTH_FIRST);
    RegisterUILibrary(context);

    // Only the screen mode and input events are subscribed here. The frame events are left to
    // Initialize, so they are subscribed once, and only after a window exists.
    SubscribeToEvent(E_SCREENMODE, MORVEK_HANDLER(UI, HandleScreenMode));
    SubscribeToEvent(E_MOUSEBUTTONDOWN, MORVEK_HANDLER(UI, HandleMouseButtonDown));
    SubscribeToEvent(E_MOUSEBUTTONUP, MORVEK_HANDLER(UI, HandleMouseButtonUp));
    SubscribeToEvent(E_MOUSEMOVE, MORVEK_HANDLER(UI, HandleMouseMove));
    SubscribeToEvent(E_MOUSEWHEEL, MORVEK_HANDLER(UI, HandleMouseWheel));
    SubscribeToEvent(E_TOUCHBEGIN, MORVEK_HANDLER(UI, HandleTouchBegin));
    SubscribeToEvent(E_TOUCHEND, MORVEK_HANDLER(UI, HandleTouchEnd));
    SubscribeToEvent(E_TOUCHMOVE, MORVEK_HANDLER(UI, HandleTouchMove));
    SubscribeToEvent(E_KEYDOWN, MORVEK_HANDLER(UI, HandleKeyDown));
    SubscribeToEvent(E_TEXTINPUT, MORVEK_HANDLER(UI, HandleTextInput));
    SubscribeToEvent(E_DROPFILE, MORVEK_HANDLER(UI, HandleDropFile));
    // On-screen joysticks are the input subsystem's; their elements are ours to build and press.
    if (Input* input = GetSubsystem<Input>())
        input->SetScreenJoystickHost(new ScreenJoystickElements());

    // Called last, after the roots exist and the library is registered. Without an initialised
    // Graphics it returns at once, and the first screen-mode event calls it instead.
    Initialize();
}

UI::~UI() = default;

void UI::Initialize()
{
    Graphics* graphics = GetSubsystem<Graphics>();
    // The initialized_ test makes repeat calls do nothing, so the buffers are never replaced and
    // the frame events are never subscribed twice.
    if (!graphics || !graphics->IsInitialized() || initialized_)
        return;

    graphics_ = graphics;
    SetRootSizes(graphics->GetWidth(), graphics->GetHeight());
    vertexBuffer_ = new VertexBuffer(context_);
    debugVertexBuffer_ = new VertexBuffer(context_);
    initialized_ = true;

    SubscribeToEvent(E_BEGINFRAME, MORVEK_HANDLER(UI, HandleBeginFrame));
    SubscribeToEvent(E_POSTUPDATE, MORVEK_HANDLER(UI, HandlePostUpdate));
    SubscribeToEvent(E_RENDERUPDATE, MORVEK_HANDLER(UI, HandleRenderUpdate));
}

void UI::SetRootSizes(int width, int height)
{
    rootElement_->SetSize(width, height);
    // The modal root copies the size the main root ended with, not the arguments, so both roots
    // keep the same size.
    rootModalElement_->SetSize(rootElement_->GetSize());
}

// Frame

void UI::Update(float timeStep)
{
    // Hover and drags are settled before any element updates, and the modal tree updates after the
    // non-modal one.
    UpdateHoverAndDrags();
    UpdateElements(rootElement_, timeStep);
    UpdateElements(rootModalElement_, timeStep);
}

void UI::UpdateElements(UIElement* element, float timeStep)
{
    // Held only weakly: an element that drops its last reference in its own update ends its branch.
    WeakPtr<UIElement> self(element);
    element->Update(timeStep);
    if (self.Expired())
        return;
    // A reference to the live list whose Size() is read again on each pass, so the loop sees
    // children added or removed by earlier updates.
    const Vector<SharedPtr<UIElement>>& children = element->GetChildren();
    for (unsigned i = 0; i < children.Size(); ++i)
    {
        UIElement* child = children[i];
        UpdateElements(child, timeStep);
        // Checked after every child as well, since a child's update may release its parent; the
        // walk then stops without touching the freed list.
        if (self.Expired())
            return;
    }
}

void UI::RenderUpdate()
{
    // Cleared before the initialisation test, so an uninitialised UI reports no batches, and
    // Render's uiRendered_ guard is lifted for the new frame.
    uiRendered_ = false;
    batches_.Clear();
    vertexData_.Clear();
    if (!initialized_)
        return;

    const IntVector2& rootSize = rootElement_->GetSize();
    const IntRect fullScissor(0, 0, rootSize.x, rootSize.y);
    GetBatches(rootElement_, fullScissor);
    // The split point Render uses to put debug outlines between the two trees. With 10 batches
    // from the main root and 3 from the modal root the value is 10: batches 0 to 9 draw, then the
    // debug batches, then 10 to 12 and any cursor batches.
    nonModalBatchSize_ = batches_.Size();
    GetBatches(rootModalElement_, fullScissor);

    // The cursor lies over everything, modal windows included.
    if (cursor_ && cursor_->IsVisible() && !IsSystemPointerVisible())
    {
        // The cursor's own quads come first, then its children's. GetBatches skips the cursor
        // wherever it meets it among the root's children, so the cursor is drawn only here, last.
        cursor_->GetBatches(batches_, vertexData_, fullScissor);
        GetBatches(cursor_, fullScissor);
    }
}

// Collects only the children's quads: an element's own quads are gathered by its parent's call, so
// neither root contributes quads of its own.
void UI::GetBatches(UIElement* element, IntRect currentScissor)
{
    // The scissor is a copy narrowed by this element, so the narrowing reaches its descendants but
    // not its siblings; an empty result hides the whole subtree.
    element->AdjustScissor(currentScissor);
    if (currentScissor.left == currentScissor.right || currentScissor.top == currentScissor.bottom)
        return;

    // The grouping below takes runs of consecutive children of equal priority, so it works on the
    // order SortChildren leaves.
    element->SortChildren();
    const Vector<SharedPtr<UIElement>>& children = element->GetChildren();
    if (children.Empty())
        return;
    UIElement* cursor = cursor_;

    if (element->GetTraversalMode() == TM_DEPTH_FIRST)
    {
        for (unsigned i = 0; i < children.Size(); ++i)
        {
            UIElement* child = children[i];
            if (child == cursor)
                continue;
            // The scissor test gates only the child's own quads. Its subtree is still visited
            // whenever the child is visible, and there each descendant is tested against the
            // scissor the child narrowed.
            if (child->IsWithinScissor(currentScissor))
                child->GetBatches(batches_, vertexData_, currentScissor);
            if (child->IsVisible())
                GetBatches(child, currentScissor);
        }
        return;
    }

    // A group of equal priority draws its own quads first and its members' children over them, all under the
    // next group.
    unsigned begin = 0;
    while (begin < children.Size())
    {
        // With priorities 0, 0, 1 the first run is children 0 and 1: both their own quads, then
        // both subtrees, and only then child 2's quads and subtree, so the priority-1 element
        // covers every part of the priority-0 ones.
        const int priority = children[begin]->GetPriority();
        unsigned end = begin + 1;
        while (end < children.Size() && children[end]->GetPriority() == priority)
            ++end;
        for (unsigned i = begin; i < end; ++i)
        {
            UIElement* child = children[i];
            if (child != cursor && child->IsWithinScissor(currentScissor))
                child->GetBatches(batches_, vertexData_, currentScissor);
        }
        for (unsigned i = begin; i < end; ++i)
        {
            UIElement* child = children[i];
            if (child != cursor && child->IsVisible())
                GetBatches(child, currentScissor);
        }
        begin = end;
    }
}

void UI::Render(bool resetRenderTargets)
{
    // uiRendered_ is set after a draw and cleared only by RenderUpdate, so a call with false
    // always draws.
    if (resetRenderTargets && uiRendered_)
        return;
    Graphics* graphics = graphics_;
    if (!initialized_ || !graphics)
        return;

    // While the operating-system pointer shows, it takes the cursor's shape instead of the drawn one.
    if (cursor_ && IsSystemPointerVisible())
        cursor_->UpdateSystemPointer();

    // Both buffers are filled before any draw. The debug outlines go between the non-modal and the
    // modal batches, so modal windows and the cursor cover them.
    UploadVertexData(vertexBuffer_, vertexData_);
    UploadVertexData(debugVertexBuffer_, debugVertexData_);

    DrawBatches(vertexBuffer_, batches_, 0, nonModalBatchSize_, resetRenderTargets);
    DrawBatches(debugVertexBuffer_, debugDrawBatches_, 0, debugDrawBatches_.Size(), resetRenderTargets);
    DrawBatches(vertexBuffer_, batches_, nonModalBatchSize_, batches_.Size(), resetRenderTargets);

    debugDrawBatches_.Clear();
    debugVertexData_.Clear();
    uiRendered_ = true;
}

void UI::UploadVertexData(VertexBuffer* buffer, const PODVector<float>& vertexData)
{
    if (vertexData.Empty())
        return;
    // vertexData counts floats, and the division turns that count into whole vertices.
    const unsigned numVertices = vertexData.Size() / QuadBatch::FLOATS_PER_VERTEX;
    // Resized only when too small or more than twice too large, so that a steady interface keeps its buffer.
    if (buffer->GetVertexCount() < numVertices || buffer->GetVertexCount() > numVertices * 2)
    {
        // With a 1000-vertex buffer, 600 needed vertices keep it (600 * 2 = 1200 is not below
        // 1000), 400 shrink it to 400 (800 < 1000) and 1200 grow it to 1200. When SetSize fails,
        // nothing is uploaded.
        if (!buffer->SetSize(numVertices, UI_VERTEX_MASK, true))
            return;
    }
    // The whole range is written from vertex 0 with discard set, since the batches index from the
    // start of this frame's data.
    buffer->SetDataRange(vertexData.Buffer(), 0, numVertices, true);
}

void UI::DrawBatches(VertexBuffer* buffer, const PODVector<QuadBatch>& batches, unsigned begin, unsigned end,
    bool resetTargets)
{
    // An empty range, such as no modal batches where begin equals end, draws nothing and leaves
    // the render state untouched.
    if (begin >= end || batches.Empty())
        return;
    Graphics* graphics = graphics_;

    // Pixel (0, 0) is the top-left corner of the window.
    const float width = static_cast<float>(Max(graphics->GetWidth(), 1));
    const float height = static_cast<float>(Max(graphics->GetHeight(), 1));
    // The projection maps pixels to clip space as x' = 2x / width - 1 and y' = 1 - 2y / height. In
    // an 800-pixel-wide window, x = 0, 400 and 800 give -1, 0 and 1, and y grows downwards.
    // Max(..., 1) keeps a zero-sized window from dividing by zero.
    Matrix4 projection(Matrix4::IDENTITY);
    projection.m00 = 2.0f / width;
    projection.m03 = -1.0f;
    projection.m11 = -2.0f / height;
    projection.m13 = 1.0f;

    // Clearing the sources makes the NeedParameterUpdate tests below true for the first batch, so
    // the UI's transform, projection and colour are set even when another renderer set those
    // groups last.
    graphics->ClearParameterSources();
    graphics->SetColorWrite(true);
    graphics->SetCullMode(CULL_CCW);
    // Depth always passes and is never written, so the interface draws over the 3D view whatever
    // its depth and leaves the depth buffer as the scene left it.
    graphics->SetDepthTest(CMP_ALWAYS);
    graphics->SetDepthWrite(false);
    graphics->SetAntiAlias(false);
    graphics->SetFillMode(FILL_SOLID);
    graphics->SetStencilTest(false);
    if (resetTargets)
        graphics->ResetRenderTargets();
    graphics->SetVertexBuffer(buffer);

    ShaderVariation* noTextureVS = graphics->GetShader(VS, "Basic", "VERTEXCOLOR");
    ShaderVariation* diffTextureVS = graphics->GetShader(VS, "Basic", "DIFFMAP VERTEXCOLOR");
    ShaderVariation* noTexturePS = graphics->GetShader(PS, "Basic", "VERTEXCOLOR");
    ShaderVariation* diffTexturePS = graphics->GetShader(PS, "Basic", "DIFFMAP VERTEXCOLOR");
    ShaderVariation* diffMaskTexturePS = graphics->GetShader(PS, "Basic", "DIFFMAP ALPHAMASK VERTEXCOLOR");
    ShaderVariation* alphaTexturePS = graphics->GetShader(PS, "Basic", "ALPHAMAP VERTEXCOLOR");
    const unsigned alphaFormat = Graphics::GetAlphaFormat();

    for (unsigned i = begin; i < end && i < batches.Size(); ++i)
    {
        const QuadBatch& batch = batches[i];
        // A batch with no vertices is skipped before any state changes.
        if (batch.vertexStart_ == batch.vertexEnd_)
            continue;

        ShaderVariation* vs = noTextureVS;
        ShaderVariation* ps = noTexturePS;
        // Textures in the alpha-only format take the alpha-map shader. Other textures take plain
        // diffuse under the three alpha blend modes and the alpha-mask variant under any other
        // mode. Untextured batches keep vertex colour alone.
        if (batch.texture_)
        {
            vs = diffTextureVS;
            if (batch.texture_->GetFormat() == alphaFormat)
                ps = alphaTexturePS;
            else if (batch.blendMode_ == BLEND_ALPHA || batch.blendMode_ == BLEND_ADDALPHA ||
                batch.blendMode_ == BLEND_PREMULALPHA)
                ps = diffTexturePS;
            else
                ps = diffMaskTexturePS;
        }

        graphics->SetShaders(vs, ps);
        if (graphics->NeedParameterUpdate(SP_OBJECTTRANSFORM, this))
            graphics->SetShaderParameter(VSP_MODEL, Matrix3x4::IDENTITY);
        if (graphics->NeedParameterUpdate(SP_CAMERA, this))
            graphics->SetShaderParameter(VSP_VIEWPROJ, projection);
        if (graphics->NeedParameterUpdate(SP_MATERIAL, this))
            graphics->SetShaderParameter(PSP_MATDIFFCOLOR, Color(1.0f, 1.0f, 1.0f, 1.0f));

        graphics->SetBlendMode(batch.blendMode_);
        graphics->SetScissorTest(true, batch.scissor_);
        graphics->SetTexture(0, batch.texture_);
        // vertexStart_ and vertexEnd_ are float offsets. With six floats a vertex (the 24 bytes
        // above), a batch over floats 36 to 72 draws 6 vertices, two triangles, from vertex 6.
        graphics->Draw(TRIANGLE_LIST, batch.vertexStart_ / QuadBatch::FLOATS_PER_VERTEX,
            (batch.vertexEnd_ - batch.vertexStart_) / QuadBatch::FLOATS_PER_VERTEX);
    }
}

void UI::Clear()
{
    // The cursor is a child of the main root, so it is removed here too and then added back.
    rootElement_->RemoveAllChildren();
    rootModalElement_->RemoveAllChildren();
    if (cursor_)
        rootElement_->AddChild(cursor_);
}

void UI::DebugDraw(UIElement* element)
{
    if (!element)
        return;
    const IntVector2& rootSize = rootElement_->GetSize();
    // Batches accumulate across calls until Render draws and clears them, clipped to the whole
    // root.
    element->GetDebugDrawBatches(debugDrawBatches_, debugVertexData_, IntRect(0, 0, rootSize.x, rootSize.y));
}

// Event handlers of the frame

void UI::HandleScreenMode(StringHash /*eventType*/, VariantMap& eventData)
{
    // The first screen mode initialises instead. Initialize sizes the roots from Graphics itself,
    // so the event's size is not needed then.
    if (!initialized_)
    {
        Initialize();
        return;
    }
    using namespace ScreenMode;
    SetRootSizes(eventData[P_WIDTH].GetInt(), eventData[P_HEIGHT].GetInt());
}

void UI::HandleBeginFrame(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Elements set the shape again during the frame; a press keeps the shape its drag chose.
    if (cursor_ && dragElementsCount_ == 0)
        cursor_->SetShape(CS_NORMAL);
}

void UI::HandlePostUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace PostUpdate;
    auto it = eventData.Find(P_TIMESTEP);
    // A PostUpdate without a time step updates with zero.
    Update(it != eventData.End() ? it->second_.GetFloat() : 0.0f);
}

void UI::HandleRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/) { RenderUpdate(); }

// Roots

UIElement* UI::GetFrontElement() const
{
    const Vector<SharedPtr<UIElement>>& children = rootElement_->GetChildren();
    UIElement* front = nullptr;
    for (unsigned i = 0; i < children.Size(); ++i)
    {
        UIElement* child = children[i];
        // Only elements that go to the back compete. The strict comparison keeps the earliest
        // child among equal priorities, and null is returned when none qualifies.
        if (!child->IsEnabled() || !child->IsVisible() || !child->GetBringToBack())
            continue;
        if (!front || child->GetPriority() > front->GetPriority())
            front = child;
    }
    return front;
}

bool UI::HasModalElement() const { return rootModalElement_->GetNumChildren() > 0; }

bool UI::SetModalElement(UIElement* element, bool enable)
{
    if (!element || element->GetType() != WINDOW_TYPE)
        return false;
    // Holds a reference while the element changes parent, so detaching it from its old parent
    // cannot free it midway.
    SharedPtr<UIElement> keep(element);
    UIElement* parent = element->GetParent();

    if (enable)
    {
        if (parent == rootModalElement_)
            return false;
        // A window as deep as a tree may go has no room below the modal root.
        if (!rootModalElement_->FitsBelow(element))
            return false;
        // The parent and index are stored on the element so that disabling can put it back where
        // it was; without a parent the index is M_MAX_UNSIGNED.
        element->SetVar(VAR_ORIGINALPARENT, parent);
        element->SetVar(VAR_ORIGINALCHILDINDEX, parent ? parent->FindChild(element) : M_MAX_UNSIGNED);
        rootModalElement_->AddChild(element);

        // A popup takes the window it opened from along, so that the window stays usable beside it.
        UIElement* origin = static_cast<UIElement*>(element->GetVar(VAR_ORIGIN).GetPtr());
        if (origin)
        {
            // Climbs from the origin to its ancestor directly under the main root. An origin
            // outside the main tree climbs to null, and nothing else moves.
            UIElement* topLevel = origin;
            while (topLevel && topLevel->GetParent() != rootElement_)
                topLevel = topLevel->GetParent();
            if (topLevel)
            {
                // The moved top-level element is recorded on the origin, so disabling the popup
                // later finds it and returns it to its place.
                origin->SetVar(VAR_PARENTCHANGED, topLevel);
                UIElement* oldParent = topLevel->GetParent();
                topLevel->SetVar(VAR_ORIGINALPARENT, oldParent);
                topLevel->SetVar(VAR_ORIGINALCHILDINDEX, oldParent ? oldParent->FindChild(topLevel) : M_MAX_UNSIGNED);
                rootModalElement_->AddChild(topLevel);
            }
        }
        return true;
    }

    if (parent != rootModalElement_)
        return false;
    // Read and then erased before reinsertion, so a later enable starts from the element's new
    // place.
    UIElement* originalParent = static_cast<UIElement*>(element->GetVar(VAR_ORIGINALPARENT).GetPtr());
    const unsigned originalIndex = element->GetVar(VAR_ORIGINALCHILDINDEX).GetUInt();
    element->GetVars().Erase(VAR_ORIGINALPARENT);
    element->GetVars().Erase(VAR_ORIGINALCHILDINDEX);
    // A window whose original parent is gone, or cannot take it back (it went too deep meanwhile), would stay under
    // the modal root and capture all input for good.
    if (!originalParent || !originalParent->InsertChild(originalIndex, element))
        element->Remove();

    // VAR_ORIGIN is still set here; only the two placement variables were erased.
    UIElement* origin = static_cast<UIElement*>(element->GetVar(VAR_ORIGIN).GetPtr());
    if (origin)
    {
        UIElement* topLevel = static_cast<UIElement*>(origin->GetVar(VAR_PARENTCHANGED).GetPtr());
        if (topLevel)
        {
            SharedPtr<UIElement> keepTopLevel(topLevel);
            origin->GetVars().Erase(VAR_PARENTCHANGED);
            UIElement* topParent = static_cast<UIElement*>(topLevel->GetVar(VAR_ORIGINALPARENT).GetPtr());
            const unsigned topIndex = topLevel->GetVar(VAR_ORIGINALCHILDINDEX).GetUInt();
            topLevel->GetVars().Erase(VAR_ORIGINALPARENT);
            topLevel->GetVars().Erase(VAR_ORIGINALCHILDINDEX);
            // The top-level element is removed only while it is still under the modal root; if it
            // was moved elsewhere meanwhile, it stays there.
            if ((!topParent || !topParent->InsertChild(topIndex, topLevel)) &&
                topLevel->GetParent() == rootModalElement_)
                topLevel->Remove();
        }
    }
    return true;
}

// Cursor and clipboard

void UI::SetCursor(Cursor* cursor)
{
    // The old cursor leaves the root before the new one joins, so the root holds at most one
    // cursor.
    if (cursor_)
    {
        rootElement_->RemoveChild(cursor_);
        cursor_.Reset();
    }
    if (!cursor)
        return;
    rootElement_->AddChild(cursor);
    cursor_ = cursor;
    const IntVector2& rootSize = rootElement_->GetSize();
    IntVector2 pos = cursor->GetPosition();
    // Clamped into [0, size - 1], so in an 800 x 600 root, (900, -5) becomes (799, 0). Max keeps
    // the range valid for a zero-sized root.
    pos.x = Clamp(pos.x, 0, Max(rootSize.x - 1, 0));
    pos.y = Clamp(pos.y, 0, Max(rootSize.y - 1, 0));
    cursor->SetPosition(pos);
}

bool UI::IsSystemPointerVisible() const
{
    Input* input = GetSubsystem<Input>();
    // False without an Input subsystem.
    return input && input->IsMouseVisible();
}

IntVector2 UI::GetCursorPosition() const
{
    if (cursor_)
        return cursor_->GetPosition();
    Input* input = GetSubsystem<Input>();
    // Without a cursor element or Input, the position is (0, 0).
    return input ? input->GetMousePosition() : IntVector2::ZERO;
}

void UI::SetClipboardText(const String& text)
{
    // The local copy is kept in every case, so turning the system clipboard off later still
    // returns the last text set here.
    clipBoard_ = text;
    if (useSystemClipboard_)
        Input::SetSystemClipboardText(text);
}

const String& UI::GetClipboardText() const
{
    // Overwrites the member even from a const call, which is why clipBoard_ is mutable; the
    // returned reference also reflects later refreshes.
    if (useSystemClipboard_)
        Input::GetSystemClipboardText(clipBoard_);
    return clipBoard_;
}

void UI::SetScreenKeyboardVisible(bool enable)
{
    if (Input* input = GetSubsystem<Input>())
        input->SetScreenKeyboardVisible(enable);
}

// Settings

void UI::SetDoubleClickInterval(float interval) { doubleClickInterval_ = Max(interval, 0.0f); }

// As in the neighbouring setters, negative values are clamped to zero.
void UI::SetDragBeginInterval(float interval) { dragBeginInterval_ = Max(interval, 0.0f); }

void UI::SetDefaultToolTipDelay(float delay) { defaultToolTipDelay_ = Max(delay, 0.0f); }

void UI::SetDragBeginDistance(int pixels) { dragBeginDistance_ = Max(pixels, 0); }

void UI::SetMaxFontTextureSize(int size)
{
    // A negative size fails the first test before the unsigned cast. 1024 is taken while 64 and
    // 1000 are refused, and an unchanged size returns early so faces are not released needlessly.
    if (size < 128 || !IsPowerOfTwo(static_cast<unsigned>(size)) || size == maxFontTextureSize_)
        return;
    maxFontTextureSize_ = size;
    ReleaseFontFaces();
}

void UI::SetUseMutableGlyphs(bool enable)
{
    // Faces are released only on an actual change, since each release makes every cached font
    // rebuild its faces.
    if (enable == useMutableGlyphs_)
        return;
    useMutableGlyphs_ = enable;
    ReleaseFontFaces();
}

void UI::SetForceAutoHint(bool enable)
{
    if (enable == forceAutoHint_)
        return;
    forceAutoHint_ = enable;
    ReleaseFontFaces();
}

void UI::ReleaseFontFaces()
{
    // Fonts build their faces with the settings in force when a size is first asked for; texts ask again
    // before drawing and get faces made with the new settings.
    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return;
    // Only fonts already in the resource cache are cleared; fonts held elsewhere keep their faces.
    PODVector<Font*> fonts;
    cache->GetResources<Font>(fonts);
    for (Font* font : fonts)
        font->ClearFaces();
}

// Layout files

SharedPtr<UIElement> UI::LoadLayout(XMLFile* file, XMLFile* styleFile)
{
    // A null file returns null with nothing reported.
    if (!file)
        return SharedPtr<UIElement>();
    const String& name = file->GetName();
    XMLElement rootElem = file->GetRoot("element");
    if (!rootElem)
    {
        ReportFailure("Layout", name, "the root element is not named \"element\"");
        return SharedPtr<UIElement>();
    }

    String typeName = rootElem.GetAttribute("type");
    if (typeName.Empty())
        typeName = "UIElement";
    // The factories are asked only for a type they have: a name that is none is told below, with the layout.
    const StringHash type(typeName);
    // An unknown name yields a null object here, so the failure is reported as a layout error
    // rather than left to the factory.
    SharedPtr<Object> object = context_->GetTypeName(type).Empty() ? SharedPtr<Object>() : context_->CreateObject(type);
    if (!object || !object->IsInstanceOf<UIElement>())
    {
        ReportFailure("Layout", name, "'" + typeName + "' is not a user-interface element type");
        return SharedPtr<UIElement>();
    }
    SharedPtr<UIElement> root(static_cast<UIElement*>(object.Get()));
    // From here root holds the element, and the Object reference is dropped.
    object.Reset();

    if (!styleFile)
        styleFile = rootElement_->GetDefaultStyle(false);
    if (styleFile)
        root->SetDefaultStyle(styleFile);

    if (!root->LoadXML(rootElem, styleFile, false))
    {
        const String& failure = UIElement::GetLoadFailure();
        // UIElement keeps the last load failure in a static; when that is empty, a generic reason
        // is reported.
        ReportFailure("Layout", name, failure.Empty() ? String("an element failed to load") : failure);
        return SharedPtr<UIElement>();
    }
    return root;
}

SharedPtr<UIElement> UI::LoadLayout(Deserializer& source, XMLFile* styleFile)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    if (!xml->Load(source))
    {
        const String reason = xml->GetLoadFailureReason();
        ReportFailure("Layout", source.GetName(), reason.Empty() ? String("not a readable XML document") : reason);
        return SharedPtr<UIElement>();
    }
    // A document read from a stream may have no name. The stream's name is given so that the other
    // overload's reports name the source.
    if (xml->GetName().Empty())
        xml->SetName(source.GetName());
    return LoadLayout(xml, styleFile);
}

// A null element writes nothing and returns false; otherwise the element's own SaveXML result is
// returned, with a tab as the indent.
bool UI::SaveLayout(Serializer& dest, UIElement* element) { return element && element->SaveXML(dest, "\t"); }

}
