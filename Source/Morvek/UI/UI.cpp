#include <Morvek/UI/UI.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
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

const StringHash WINDOW_TYPE("Window");
const StringHash LISTVIEW_TYPE("ListView");
const StringHash SCROLLVIEW_TYPE("ScrollView");
const StringHash FONT_TYPE("Font");

// Position, colour and one texture coordinate: 24 bytes a vertex.
constexpr unsigned UI_VERTEX_MASK = MASK_POSITION | MASK_COLOR | MASK_TEXCOORD;

// Touch IDs come from scripts as any int; only 32 bits of buttons exist.
int TouchBit(int touchID) { return static_cast<int>(1u << (static_cast<unsigned>(touchID) & 31u)); }

}

void RegisterUILibrary(Context* context)
{
    // In the library's order; the widget classes that follow join the table as they exist. A class already
    // registered is left alone: a second registration would append its attributes again.
    struct Registration
    {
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
        if (!context->GetObjectFactories().Contains(registration.type))
            registration.registerObject(context);
    }
}

void ReportLayoutFailure(const String& name, const String& reason)
{
    ReportDiagnostic("Layout '" + name + "': " + reason);
}

UI::UI(Context* context) :
    Object(context),
    rootElement_(new UIElement(context)),
    rootModalElement_(new UIElement(context))
{
    rootElement_->SetTraversalMode(TM_DEPTH_FIRST);
    rootModalElement_->SetTraversalMode(TM_DEPTH_FIRST);
    RegisterUILibrary(context);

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

    Initialize();
}

UI::~UI() = default;

void UI::Initialize()
{
    Graphics* graphics = GetSubsystem<Graphics>();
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
    rootModalElement_->SetSize(rootElement_->GetSize());
}

// Frame

void UI::Update(float timeStep)
{
    for (auto it = hoveredElements_.Begin(); it != hoveredElements_.End(); ++it)
        it->second_ = false;

    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);
    const bool mouseGrabbed = IsMouseGrabbed();

    // A press held long enough becomes a drag without moving.
    if (dragElementsCount_ > 0 && !mouseGrabbed)
    {
        const unsigned intervalMSec = static_cast<unsigned>(dragBeginInterval_ * 1000.0f);
        for (auto it = dragElements_.Begin(); it != dragElements_.End();)
        {
            UIElement* element = it->first_.Get();
            if (!element)
            {
                it = EraseDragElement(it);
                continue;
            }
            DragData& data = it->second_;
            if (data.dragBeginPending && data.dragBeginTimer.GetMSec(false) >= intervalMSec)
            {
                BeginDrag(element, data, data.dragBeginSumPos / Max(data.numDragButtons, 1), data.dragButtons,
                    usingTouchInput_ ? 0 : qualifiers_, usingTouchInput_ ? nullptr : cursor_.Get());
                // Handlers may have changed the presses; begun entries are skipped on the second look.
                it = dragElements_.Begin();
                continue;
            }
            ++it;
        }
    }

    Input* input = GetSubsystem<Input>();
    if (!mouseGrabbed && !(input && input->GetTouchEmulation()) && !usingTouchInput_ && cursorVisible)
        ProcessHover(cursorPos, mouseButtons_, qualifiers_, cursor_);
    if (input)
    {
        const unsigned numTouches = input->GetNumTouches();
        for (unsigned i = 0; i < numTouches; ++i)
        {
            TouchState* touch = input->GetTouch(i);
            if (touch)
                ProcessHover(touch->position_, TouchBit(touch->touchID_), 0, nullptr);
        }
    }

    for (auto it = hoveredElements_.Begin(); it != hoveredElements_.End();)
    {
        if (it->first_.Expired() || !it->second_)
        {
            SharedPtr<UIElement> element = it->first_.Lock();
            it = hoveredElements_.Erase(it);
            if (element)
            {
                using namespace HoverEnd;
                VariantMap& eventData = GetEventDataMap();
                eventData[P_ELEMENT] = element.Get();
                element->SendEvent(E_HOVEREND, eventData);
            }
        }
        else
            ++it;
    }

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
    const Vector<SharedPtr<UIElement>>& children = element->GetChildren();
    for (unsigned i = 0; i < children.Size(); ++i)
    {
        UIElement* child = children[i];
        UpdateElements(child, timeStep);
        if (self.Expired())
            return;
    }
}

void UI::RenderUpdate()
{
    uiRendered_ = false;
    batches_.Clear();
    vertexData_.Clear();
    if (!initialized_)
        return;

    const IntVector2& rootSize = rootElement_->GetSize();
    const IntRect fullScissor(0, 0, rootSize.x, rootSize.y);
    GetBatches(rootElement_, fullScissor);
    nonModalBatchSize_ = batches_.Size();
    GetBatches(rootModalElement_, fullScissor);

    // The cursor lies over everything, modal windows included.
    if (cursor_ && cursor_->IsVisible() && !IsSystemPointerVisible())
    {
        cursor_->GetBatches(batches_, vertexData_, fullScissor);
        GetBatches(cursor_, fullScissor);
    }
}

void UI::GetBatches(UIElement* element, IntRect currentScissor)
{
    element->AdjustScissor(currentScissor);
    if (currentScissor.left == currentScissor.right || currentScissor.top == currentScissor.bottom)
        return;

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
    if (resetRenderTargets && uiRendered_)
        return;
    Graphics* graphics = graphics_;
    if (!initialized_ || !graphics)
        return;

    // While the operating-system pointer shows, it takes the cursor's shape instead of the drawn one.
    if (cursor_ && IsSystemPointerVisible())
        cursor_->UpdateSystemPointer();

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
    const unsigned numVertices = vertexData.Size() / QuadBatch::FLOATS_PER_VERTEX;
    // Resized only when too small or more than twice too large, so that a steady interface keeps its buffer.
    if (buffer->GetVertexCount() < numVertices || buffer->GetVertexCount() > numVertices * 2)
    {
        if (!buffer->SetSize(numVertices, UI_VERTEX_MASK, true))
            return;
    }
    buffer->SetDataRange(vertexData.Buffer(), 0, numVertices, true);
}

void UI::DrawBatches(VertexBuffer* buffer, const PODVector<QuadBatch>& batches, unsigned begin, unsigned end,
    bool resetTargets)
{
    if (begin >= end || batches.Empty())
        return;
    Graphics* graphics = graphics_;

    // Pixel (0, 0) is the top-left corner of the window.
    const float width = static_cast<float>(Max(graphics->GetWidth(), 1));
    const float height = static_cast<float>(Max(graphics->GetHeight(), 1));
    Matrix4 projection(Matrix4::IDENTITY);
    projection.m00 = 2.0f / width;
    projection.m03 = -1.0f;
    projection.m11 = -2.0f / height;
    projection.m13 = 1.0f;

    graphics->ClearParameterSources();
    graphics->SetColorWrite(true);
    graphics->SetCullMode(CULL_CCW);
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
        if (batch.vertexStart_ == batch.vertexEnd_)
            continue;

        ShaderVariation* vs = noTextureVS;
        ShaderVariation* ps = noTexturePS;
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
        graphics->Draw(TRIANGLE_LIST, batch.vertexStart_ / QuadBatch::FLOATS_PER_VERTEX,
            (batch.vertexEnd_ - batch.vertexStart_) / QuadBatch::FLOATS_PER_VERTEX);
    }
}

void UI::Clear()
{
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
    element->GetDebugDrawBatches(debugDrawBatches_, debugVertexData_, IntRect(0, 0, rootSize.x, rootSize.y));
}

// Event handlers of the frame

void UI::HandleScreenMode(StringHash /*eventType*/, VariantMap& eventData)
{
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
    Update(it != eventData.End() ? it->second_.GetFloat() : 0.0f);
}

void UI::HandleRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/) { RenderUpdate(); }

// Roots, focus and elements

UIElement* UI::GetFrontElement() const
{
    const Vector<SharedPtr<UIElement>>& children = rootElement_->GetChildren();
    UIElement* front = nullptr;
    for (unsigned i = 0; i < children.Size(); ++i)
    {
        UIElement* child = children[i];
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
    SharedPtr<UIElement> keep(element);
    UIElement* parent = element->GetParent();

    if (enable)
    {
        if (parent == rootModalElement_)
            return false;
        // A window as deep as a tree may go has no room below the modal root.
        if (!rootModalElement_->FitsBelow(element))
            return false;
        element->SetVar(VAR_ORIGINALPARENT, parent);
        element->SetVar(VAR_ORIGINALCHILDINDEX, parent ? parent->FindChild(element) : M_MAX_UNSIGNED);
        rootModalElement_->AddChild(element);

        // A popup takes the window it opened from along, so that the window stays usable beside it.
        UIElement* origin = static_cast<UIElement*>(element->GetVar(VAR_ORIGIN).GetPtr());
        if (origin)
        {
            UIElement* topLevel = origin;
            while (topLevel && topLevel->GetParent() != rootElement_)
                topLevel = topLevel->GetParent();
            if (topLevel)
            {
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
    UIElement* originalParent = static_cast<UIElement*>(element->GetVar(VAR_ORIGINALPARENT).GetPtr());
    const unsigned originalIndex = element->GetVar(VAR_ORIGINALCHILDINDEX).GetUInt();
    element->GetVars().Erase(VAR_ORIGINALPARENT);
    element->GetVars().Erase(VAR_ORIGINALCHILDINDEX);
    // A window whose original parent is gone, or cannot take it back (it went too deep meanwhile), would stay under
    // the modal root and capture all input for good.
    if (!originalParent || !originalParent->InsertChild(originalIndex, element))
        element->Remove();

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
            if ((!topParent || !topParent->InsertChild(topIndex, topLevel)) &&
                topLevel->GetParent() == rootModalElement_)
                topLevel->Remove();
        }
    }
    return true;
}

const PODVector<UIElement*>& UI::GetDragElements()
{
    if (dragElementsConfirmed_.Empty())
    {
        for (auto it = dragElements_.Begin(); it != dragElements_.End();)
        {
            UIElement* element = it->first_.Get();
            if (!element)
            {
                it = EraseDragElement(it);
                continue;
            }
            if (!it->second_.dragBeginPending)
                dragElementsConfirmed_.Push(element);
            ++it;
        }
    }
    return dragElementsConfirmed_;
}

// Cursor and clipboard

void UI::SetCursor(Cursor* cursor)
{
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
    pos.x = Clamp(pos.x, 0, Max(rootSize.x - 1, 0));
    pos.y = Clamp(pos.y, 0, Max(rootSize.y - 1, 0));
    cursor->SetPosition(pos);
}

bool UI::IsSystemPointerVisible() const
{
    Input* input = GetSubsystem<Input>();
    return input && input->IsMouseVisible();
}

IntVector2 UI::GetCursorPosition() const
{
    if (cursor_)
        return cursor_->GetPosition();
    Input* input = GetSubsystem<Input>();
    return input ? input->GetMousePosition() : IntVector2::ZERO;
}

void UI::SetClipboardText(const String& text)
{
    clipBoard_ = text;
    if (useSystemClipboard_)
        Input::SetSystemClipboardText(text);
}

const String& UI::GetClipboardText() const
{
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

void UI::SetDragBeginInterval(float interval) { dragBeginInterval_ = Max(interval, 0.0f); }

void UI::SetDefaultToolTipDelay(float delay) { defaultToolTipDelay_ = Max(delay, 0.0f); }

void UI::SetDragBeginDistance(int pixels) { dragBeginDistance_ = Max(pixels, 0); }

void UI::SetMaxFontTextureSize(int size)
{
    if (size < 128 || !IsPowerOfTwo(static_cast<unsigned>(size)) || size == maxFontTextureSize_)
        return;
    maxFontTextureSize_ = size;
    ReleaseFontFaces();
}

void UI::SetUseMutableGlyphs(bool enable)
{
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
    PODVector<Font*> fonts;
    cache->GetResources<Font>(fonts);
    for (Font* font : fonts)
        font->ClearFaces();
}

// Layout files

SharedPtr<UIElement> UI::LoadLayout(XMLFile* file, XMLFile* styleFile)
{
    if (!file)
        return SharedPtr<UIElement>();
    const String& name = file->GetName();
    XMLElement rootElem = file->GetRoot("element");
    if (!rootElem)
    {
        ReportLayoutFailure(name, "the root element is not named \"element\"");
        return SharedPtr<UIElement>();
    }

    String typeName = rootElem.GetAttribute("type");
    if (typeName.Empty())
        typeName = "UIElement";
    // The factories are asked only for a type they have: a name that is none is told below, with the layout.
    const StringHash type(typeName);
    SharedPtr<Object> object = context_->GetTypeName(type).Empty() ? SharedPtr<Object>() : context_->CreateObject(type);
    if (!object || !object->IsInstanceOf<UIElement>())
    {
        ReportLayoutFailure(name, "'" + typeName + "' is not a user-interface element type");
        return SharedPtr<UIElement>();
    }
    SharedPtr<UIElement> root(static_cast<UIElement*>(object.Get()));
    object.Reset();

    if (!styleFile)
        styleFile = rootElement_->GetDefaultStyle(false);
    if (styleFile)
        root->SetDefaultStyle(styleFile);

    if (!root->LoadXML(rootElem, styleFile, false))
    {
        const String& failure = UIElement::GetLoadFailure();
        ReportLayoutFailure(name, failure.Empty() ? String("an element failed to load") : failure);
        return SharedPtr<UIElement>();
    }
    return root;
}

SharedPtr<UIElement> UI::LoadLayout(Deserializer& source, XMLFile* styleFile)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    if (!xml->Load(source))
    {
        ReportLayoutFailure(source.GetName(), "not a readable XML document");
        return SharedPtr<UIElement>();
    }
    if (xml->GetName().Empty())
        xml->SetName(source.GetName());
    return LoadLayout(xml, styleFile);
}

bool UI::SaveLayout(Serializer& dest, UIElement* element) { return element && element->SaveXML(dest, "\t"); }

// Input routing

namespace
{

// The presses are walked from a snapshot of their keys: element code called on the way may press, release or
// destroy elements. A nested walk (an event handler sending input events) takes a list of its own.
class DragKeys
{
public:
    DragKeys(Vector<WeakPtr<UIElement>>& shared, bool& inUse) : inUse_(inUse), keys_(inUse ? local_ : shared)
    {
        owner_ = !inUse_;
        inUse_ = true;
        keys_.Clear();
    }
    ~DragKeys()
    {
        keys_.Clear();
        if (owner_)
            inUse_ = false;
    }
    DragKeys(const DragKeys&) = delete;
    DragKeys& operator=(const DragKeys&) = delete;

    Vector<WeakPtr<UIElement>>& Get() { return keys_; }

private:
    bool& inUse_;
    bool owner_;
    Vector<WeakPtr<UIElement>> local_;
    Vector<WeakPtr<UIElement>>& keys_;
};

}

UIElement* UI::GetElementAt(const IntVector2& position, bool activeOnly)
{
    UIElement* result = nullptr;
    GetElementAt(result, HasModalElement() ? rootModalElement_ : rootElement_, position, activeOnly);
    return result;
}

UIElement* UI::GetElementAt(int x, int y, bool activeOnly) { return GetElementAt(IntVector2(x, y), activeOnly); }

void UI::GetElementAt(UIElement*& result, UIElement* current, const IntVector2& position, bool activeOnly)
{
    if (!current)
        return;
    current->SortChildren();
    const LayoutMode parentLayout = current->GetLayoutMode();
    const Vector<SharedPtr<UIElement>>& children = current->GetChildren();
    for (unsigned i = 0; i < children.Size(); ++i)
    {
        UIElement* element = children[i];
        if (element == cursor_ || !element->IsVisible())
            continue;
        const bool hasChildren = element->GetNumChildren() > 0;
        if (element->IsInside(position, true))
        {
            // Later (higher priority) and deeper matches overwrite earlier ones.
            if (element->IsEnabled() || !activeOnly)
                result = element;
            if (hasChildren)
                GetElementAt(result, element, position, activeOnly);
            // Laid-out children do not overlap: nothing further along can contain the point.
            else if (parentLayout != LM_FREE)
                break;
        }
        else if (hasChildren && element->IsInsideCombined(position, true))
            GetElementAt(result, element, position, activeOnly);
        else if (parentLayout != LM_FREE)
        {
            const IntVector2& screenPos = element->GetScreenPosition();
            if (i == 0)
            {
                // A long list scrolled far: skip the children that lie wholly before the visible part.
                const int coordinate = parentLayout == LM_HORIZONTAL ? screenPos.x : screenPos.y;
                const int maxSize = current->GetLayoutMaxSize();
                if (coordinate < 0 && maxSize > 0)
                {
                    const int64_t skip = -(static_cast<int64_t>(coordinate) / maxSize);
                    if (skip > 0)
                        i = static_cast<unsigned>(Min<int64_t>(skip, children.Size())) - 1;
                }
            }
            else if (parentLayout == LM_HORIZONTAL ? screenPos.x >= rootElement_->GetWidth()
                                                   : screenPos.y >= rootElement_->GetHeight())
                break;
        }
    }
}

UIElement* UI::GetFocusableElement(UIElement* element)
{
    while (element && element->GetFocusMode() == FM_NOTFOCUSABLE)
        element = element->GetParent();
    return element;
}

void UI::SetFocusElement(UIElement* element, bool byKey)
{
    WeakPtr<UIElement> requested(element);
    if (element)
    {
        if (focusElement_.Get() == element)
            return;
        // While a window is modal, elements inside non-modal windows cannot take the focus.
        if (HasModalElement())
        {
            UIElement* topLevel = element->GetParent();
            while (topLevel && topLevel->GetParent() != rootElement_)
                topLevel = topLevel->GetParent();
            if (topLevel)
                return;
        }
        element = GetFocusableElement(element);
        if (!element)
            return;
    }
    WeakPtr<UIElement> resolved(element);

    if (SharedPtr<UIElement> oldFocus = focusElement_.Lock())
    {
        focusElement_.Reset();
        using namespace Defocused;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_ELEMENT] = oldFocus.Get();
        oldFocus->SendEvent(E_DEFOCUSED, eventData);
    }

    element = resolved.Get();
    if (element && (element->GetFocusMode() == FM_FOCUSABLE || element->GetFocusMode() == FM_FOCUSABLE_DEFOCUSABLE))
    {
        focusElement_ = element;
        using namespace Focused;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_ELEMENT] = element;
        eventData[P_BYKEY] = byKey;
        element->SendEvent(E_FOCUSED, eventData);
    }

    using namespace FocusChanged;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_CLICKEDELEMENT] = requested.Get();
    eventData[P_ELEMENT] = resolved.Get();
    SendEvent(E_FOCUSCHANGED, eventData);
}

void UI::GetCursorPositionAndVisible(IntVector2& position, bool& visible)
{
    if (cursor_ && cursor_->IsVisible())
    {
        position = cursor_->GetPosition();
        visible = true;
        return;
    }
    Input* input = GetSubsystem<Input>();
    if (!input)
    {
        visible = false;
        return;
    }
    if (input->GetMouseMode() == MM_RELATIVE)
    {
        visible = true;
        return;
    }
    position = input->GetMousePosition();
    visible = input->IsMouseVisible();
    if (!visible && cursor_)
        position = cursor_->GetPosition();
}

bool UI::IsMouseGrabbed() const
{
    Input* input = GetSubsystem<Input>();
    return input && input->IsMouseGrabbed();
}

UI::DragMap::Iterator UI::EraseDragElement(DragMap::Iterator it)
{
    if (!it->second_.dragBeginPending)
        --dragConfirmedCount_;
    --dragElementsCount_;
    dragElementsConfirmed_.Clear();
    return dragElements_.Erase(it);
}

void UI::SendDragEvent(StringHash eventType, UIElement* element, const IntVector2& screenPos, const IntVector2& delta,
    int buttons)
{
    if (!element)
        return;
    const IntVector2 relativePos = element->ScreenToElement(screenPos);
    using namespace DragMove;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = element;
    eventData[P_X] = screenPos.x;
    eventData[P_Y] = screenPos.y;
    eventData[P_ELEMENTX] = relativePos.x;
    eventData[P_ELEMENTY] = relativePos.y;
    if (eventType == E_DRAGMOVE)
    {
        eventData[P_DX] = delta.x;
        eventData[P_DY] = delta.y;
    }
    eventData[P_BUTTONS] = buttons;
    eventData[P_NUMBUTTONS] = static_cast<int>(CountSetBits(static_cast<unsigned>(buttons)));
    element->SendEvent(eventType, eventData);
}

void UI::SendClickEvent(StringHash eventType, UIElement* beginElement, UIElement* endElement,
    const IntVector2& position, int button, int buttons, int qualifiers)
{
    using namespace UIMouseClickEnd;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = endElement;
    eventData[P_X] = position.x;
    eventData[P_Y] = position.y;
    eventData[P_BUTTON] = button;
    eventData[P_BUTTONS] = buttons;
    eventData[P_QUALIFIERS] = qualifiers;
    if (eventType == E_UIMOUSECLICKEND)
        eventData[P_BEGINELEMENT] = beginElement;
    SendEvent(eventType, eventData);
}

void UI::BeginDrag(UIElement* element, DragData& data, const IntVector2& beginPos, int buttons, int qualifiers,
    Cursor* cursor)
{
    data.dragBeginPending = false;
    ++dragConfirmedCount_;
    const int dragButtons = data.dragButtons;
    WeakPtr<UIElement> weak(element);
    element->OnDragBegin(element->ScreenToElement(beginPos), beginPos, buttons, qualifiers, cursor);
    SendDragEvent(E_DRAGBEGIN, weak.Get(), beginPos, IntVector2::ZERO, dragButtons);
}

bool UI::HoverElement(UIElement* element, const IntVector2& position, int buttons, int qualifiers, Cursor* cursor)
{
    WeakPtr<UIElement> weak(element);
    element->OnHover(element->ScreenToElement(position), position, buttons, qualifiers, cursor);
    if (weak.Expired())
        return false;
    auto it = hoveredElements_.Find(weak);
    if (it == hoveredElements_.End())
    {
        const IntVector2 relativePos = element->ScreenToElement(position);
        using namespace HoverBegin;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_ELEMENT] = element;
        eventData[P_X] = position.x;
        eventData[P_Y] = position.y;
        eventData[P_ELEMENTX] = relativePos.x;
        eventData[P_ELEMENTY] = relativePos.y;
        element->SendEvent(E_HOVERBEGIN, eventData);
        if (weak.Expired())
            return false;
        hoveredElements_.Insert(MakePair(weak, true));
    }
    else
        it->second_ = true;
    return true;
}

void UI::ProcessClickBegin(const IntVector2& position, int button, int buttons, int qualifiers, bool cursorVisible,
    Cursor* cursor)
{
    if (!cursorVisible)
        return;
    WeakPtr<UIElement> element(GetElementAt(position, true));
    const bool newButton = usingTouchInput_ ? (button & buttons) == 0 : true;
    buttons |= button;

    if (element)
    {
        SetFocusElement(element, false);
        if (element)
            element->BringToFront();
        if (element)
            element->OnClickBegin(element->ScreenToElement(position), position, button, buttons, qualifiers, cursor);
        if (element)
            SendClickEvent(E_UIMOUSECLICK, nullptr, element, position, button, buttons, qualifiers);

        if (element)
        {
            const unsigned intervalMSec = static_cast<unsigned>(doubleClickInterval_ * 1000.0f);
            if (doubleClickElement_ && doubleClickElement_ == element && clickTimer_.GetMSec(true) < intervalMSec &&
                lastMouseButtons_ == buttons)
            {
                doubleClickElement_.Reset();
                element->OnDoubleClick(element->ScreenToElement(position), position, button, buttons, qualifiers,
                    cursor);
                if (element)
                    SendClickEvent(E_UIMOUSEDOUBLECLICK, nullptr, element, position, button, buttons, qualifiers);
            }
            else
            {
                doubleClickElement_ = element;
                clickTimer_.Reset();
            }
        }

        if (element)
        {
            auto it = dragElements_.Find(element);
            if (it == dragElements_.End())
            {
                DragData& data = dragElements_[element];
                data.dragButtons = button;
                data.numDragButtons = static_cast<int>(CountSetBits(static_cast<unsigned>(button)));
                data.sumPos = position;
                data.dragBeginSumPos = position;
                data.dragBeginPending = true;
                data.dragBeginTimer.Reset();
                ++dragElementsCount_;
            }
            else if (newButton)
            {
                // Another finger on the same element joins the press: the drag follows the average.
                DragData& data = it->second_;
                data.sumPos += position;
                data.dragBeginSumPos += position;
                data.dragButtons |= button;
                data.numDragButtons = static_cast<int>(CountSetBits(static_cast<unsigned>(data.dragButtons)));
            }
        }
    }
    else
    {
        if (!HasModalElement())
            SetFocusElement(nullptr);
        SendClickEvent(E_UIMOUSECLICK, nullptr, nullptr, position, button, buttons, qualifiers);
    }

    lastMouseButtons_ = buttons;
}

template <class Predicate> void UI::CollectDragElements(Vector<WeakPtr<UIElement>>& keys, Predicate take)
{
    for (auto it = dragElements_.Begin(); it != dragElements_.End();)
    {
        if (it->first_.Expired())
            it = EraseDragElement(it);
        else
        {
            if (take(it->second_))
                keys.Push(it->first_);
            ++it;
        }
    }
}

void UI::ProcessClickEnd(const IntVector2& position, int button, int buttons, int qualifiers, bool cursorVisible,
    Cursor* cursor)
{
    if (!cursorVisible)
        return;
    WeakPtr<UIElement> element(GetElementAt(position, true));

    DragKeys keys(dragKeys_, dragKeysInUse_);
    CollectDragElements(keys.Get(), [button](const auto& drag) { return (drag.dragButtons & button) != 0; });

    for (unsigned i = 0; i < keys.Get().Size(); ++i)
    {
        const WeakPtr<UIElement>& dragElement = keys.Get()[i];
        auto it = dragElements_.Find(dragElement);
        if (it == dragElements_.End())
            continue;
        const bool dragBegun = !it->second_.dragBeginPending;
        const int dragButtons = it->second_.dragButtons;

        if (element)
        {
            element->OnClickEnd(element->ScreenToElement(position), position, button, buttons, qualifiers, cursor,
                dragElement.Get());
        }
        SendClickEvent(E_UIMOUSECLICKEND, dragElement.Get(), element.Get(), position, button, buttons, qualifiers);

        if (dragElement && dragElement->IsEnabled() && dragElement->IsVisible() && dragBegun)
        {
            dragElement->OnDragEnd(dragElement->ScreenToElement(position), position, dragButtons, buttons, cursor);
            SendDragEvent(E_DRAGEND, dragElement.Get(), position, IntVector2::ZERO, dragButtons);

            if (dragElement && (dragElement->GetDragDropMode() & DD_SOURCE) && element &&
                (element->GetDragDropMode() & DD_TARGET) && element != dragElement)
            {
                const bool accept = element->OnDragDropFinish(dragElement.Get());
                if (accept && dragElement && element)
                {
                    using namespace DragDropFinish;
                    VariantMap& eventData = GetEventDataMap();
                    eventData[P_SOURCE] = dragElement.Get();
                    eventData[P_TARGET] = element.Get();
                    eventData[P_ACCEPT] = accept;
                    SendEvent(E_DRAGDROPFINISH, eventData);
                }
            }
        }

        it = dragElements_.Find(dragElement);
        if (it != dragElements_.End())
            EraseDragElement(it);
    }
}

void UI::ProcessMove(const IntVector2& position, const IntVector2& delta, int buttons, int qualifiers,
    bool cursorVisible, Cursor* cursor)
{
    if (!cursorVisible || dragElementsCount_ <= 0 || !buttons)
        return;
    const bool mouseGrabbed = IsMouseGrabbed();

    DragKeys keys(dragKeys_, dragKeysInUse_);
    CollectDragElements(keys.Get(), [buttons](const auto& drag) { return (drag.dragButtons & buttons) != 0; });

    for (unsigned i = 0; i < keys.Get().Size(); ++i)
    {
        UIElement* dragElement = keys.Get()[i].Get();
        auto it = dragElements_.Find(keys.Get()[i]);
        if (!dragElement || it == dragElements_.End())
            continue;
        DragData& data = it->second_;
        const int numButtons = Max(data.numDragButtons, 1);

        IntVector2 sendPos;
        if (usingTouchInput_)
        {
            data.sumPos += delta;
            sendPos = data.sumPos / numButtons;
        }
        else
        {
            data.sumPos = position;
            sendPos = position;
        }

        if (dragElement->IsEnabled() && dragElement->IsVisible())
        {
            if (data.dragBeginPending)
            {
                if (mouseGrabbed)
                    continue;
                const IntVector2 beginPos = data.dragBeginSumPos / numButtons;
                if (Abs(sendPos.x - beginPos.x) >= dragBeginDistance_ ||
                    Abs(sendPos.y - beginPos.y) >= dragBeginDistance_)
                    BeginDrag(dragElement, data, beginPos, buttons, qualifiers, cursor);
            }
            else
            {
                const int dragButtons = data.dragButtons;
                WeakPtr<UIElement> weak(dragElement);
                dragElement->OnDragMove(dragElement->ScreenToElement(sendPos), sendPos, delta, buttons, qualifiers,
                    cursor);
                if (weak)
                {
                    // The event reports the element's own buttons, as every drag event does.
                    SendDragEvent(E_DRAGMOVE, dragElement, sendPos, delta, dragButtons);
                }
            }
        }
        else
        {
            // A pressed element that was disabled or hidden ends its drag on every move until the release.
            const int dragButtons = data.dragButtons;
            WeakPtr<UIElement> weak(dragElement);
            dragElement->OnDragEnd(dragElement->ScreenToElement(sendPos), sendPos, dragButtons, buttons, cursor);
            if (weak)
                SendDragEvent(E_DRAGEND, dragElement, sendPos, IntVector2::ZERO, dragButtons);
        }
    }
}

void UI::ProcessDragCancel()
{
    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);

    DragKeys keys(dragKeys_, dragKeysInUse_);
    CollectDragElements(keys.Get(), [](const auto& drag) { return !drag.dragBeginPending; });

    for (unsigned i = 0; i < keys.Get().Size(); ++i)
    {
        UIElement* dragElement = keys.Get()[i].Get();
        auto it = dragElements_.Find(keys.Get()[i]);
        if (!dragElement || it == dragElements_.End() || !dragElement->IsEnabled() || !dragElement->IsVisible())
            continue;
        const int dragButtons = it->second_.dragButtons;
        EraseDragElement(it);
        WeakPtr<UIElement> weak(dragElement);
        dragElement->OnDragCancel(dragElement->ScreenToElement(cursorPos), cursorPos, dragButtons, mouseButtons_,
            cursor_);
        if (weak)
            SendDragEvent(E_DRAGCANCEL, dragElement, cursorPos, IntVector2::ZERO, dragButtons);
    }
}

void UI::ProcessHover(const IntVector2& position, int buttons, int qualifiers, Cursor* cursor)
{
    WeakPtr<UIElement> element(GetElementAt(position, true));

    DragKeys keys(dragKeys_, dragKeysInUse_);
    CollectDragElements(keys.Get(), [](const auto& /*drag*/) { return true; });

    for (unsigned i = 0; i < keys.Get().Size(); ++i)
    {
        UIElement* dragElement = keys.Get()[i].Get();
        auto it = dragElements_.Find(keys.Get()[i]);
        if (!dragElement || it == dragElements_.End())
            continue;
        const bool pending = it->second_.dragBeginPending;
        const bool dragSource = !pending && (dragElement->GetDragDropMode() & DD_SOURCE);
        const bool dragTarget = !pending && element && (element->GetDragDropMode() & DD_TARGET);
        const bool dragDropTest = dragSource && dragTarget && element != dragElement;

        if (element && element->IsEnabled() && (element == dragElement || dragDropTest))
        {
            if (!HoverElement(element, position, buttons, qualifiers, cursor))
                return;
        }
        if (dragDropTest && element && keys.Get()[i])
        {
            bool accept = element->OnDragDropTest(dragElement);
            if (accept && element && keys.Get()[i])
            {
                using namespace DragDropTest;
                VariantMap& eventData = GetEventDataMap();
                eventData[P_SOURCE] = dragElement;
                eventData[P_TARGET] = element.Get();
                eventData[P_ACCEPT] = accept;
                SendEvent(E_DRAGDROPTEST, eventData);
                accept = eventData[P_ACCEPT].GetBool();
            }
            if (cursor)
                cursor->SetShape(accept ? CS_ACCEPTDROP : CS_REJECTDROP);
        }
        else if (dragSource && cursor)
            cursor->SetShape(element == dragElement ? CS_ACCEPTDROP : CS_REJECTDROP);
    }

    if (element && element->IsEnabled() && dragElementsCount_ == 0)
        HoverElement(element, position, buttons, qualifiers, cursor);
}

void UI::CycleFocus(bool backwards)
{
    UIElement* focus = focusElement_;
    UIElement* topLevel = focus->GetParent();
    while (topLevel && topLevel->GetParent() != rootElement_ && topLevel->GetParent() != rootModalElement_)
        topLevel = topLevel->GetParent();
    if (!topLevel)
        return;

    tempElements_.Clear();
    topLevel->GetChildren(tempElements_, true);
    unsigned count = 0;
    for (unsigned i = 0; i < tempElements_.Size(); ++i)
    {
        if (tempElements_[i]->GetFocusMode() >= FM_FOCUSABLE)
            tempElements_[count++] = tempElements_[i];
    }
    tempElements_.Resize(count);
    for (unsigned i = 0; i < count; ++i)
    {
        if (tempElements_[i] != focus)
            continue;
        const unsigned next = backwards ? (i == 0 ? count - 1 : i - 1) : (i + 1 == count ? 0 : i + 1);
        UIElement* nextElement = tempElements_[next];
        tempElements_.Clear();
        SetFocusElement(nextElement, true);
        return;
    }
    tempElements_.Clear();
}

void UI::HandleMouseButtonDown(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace MouseButtonDown;
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();
    usingTouchInput_ = false;

    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);
    // A new press ends the drags in progress.
    ProcessDragCancel();
    if (!IsMouseGrabbed())
        ProcessClickBegin(cursorPos, eventData[P_BUTTON].GetInt(), mouseButtons_, qualifiers_, cursorVisible, cursor_);
}

void UI::HandleMouseButtonUp(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace MouseButtonUp;
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();

    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);
    ProcessClickEnd(cursorPos, eventData[P_BUTTON].GetInt(), mouseButtons_, qualifiers_, cursorVisible, cursor_);
}

void UI::HandleMouseMove(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace MouseMove;
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();
    usingTouchInput_ = false;
    const IntVector2 delta(eventData[P_DX].GetInt(), eventData[P_DY].GetInt());

    if (cursor_)
    {
        Input* input = GetSubsystem<Input>();
        if (input && input->IsMouseVisible())
            cursor_->SetPosition(eventData[P_X].GetInt(), eventData[P_Y].GetInt());
        else if (cursor_->IsVisible())
        {
            const IntVector2& rootSize = rootElement_->GetSize();
            IntVector2 pos = cursor_->GetPosition() + delta;
            pos.x = Clamp(pos.x, 0, Max(rootSize.x - 1, 0));
            pos.y = Clamp(pos.y, 0, Max(rootSize.y - 1, 0));
            cursor_->SetPosition(pos);
        }
    }

    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);
    ProcessMove(cursorPos, delta, mouseButtons_, qualifiers_, cursorVisible, cursor_);
}

void UI::HandleMouseWheel(StringHash /*eventType*/, VariantMap& eventData)
{
    if (IsMouseGrabbed())
        return;
    using namespace MouseWheel;
    const int delta = eventData[P_WHEEL].GetInt();
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();
    usingTouchInput_ = false;

    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);

    if (!nonFocusedMouseWheel_ && focusElement_)
    {
        focusElement_->OnWheel(delta, mouseButtons_, qualifiers_);
        return;
    }
    if (!cursorVisible)
        return;
    UIElement* element = GetElementAt(cursorPos, true);
    if (nonFocusedMouseWheel_)
    {
        // Scrolling goes to the scrollable view under the pointer, whatever holds the focus.
        while (element && element->GetType() != LISTVIEW_TYPE && element->GetType() != SCROLLVIEW_TYPE)
            element = element->GetParent();
    }
    else
        element = GetFocusableElement(element);
    if (element && (nonFocusedMouseWheel_ || element->GetFocusMode() >= FM_FOCUSABLE))
        element->OnWheel(delta, mouseButtons_, qualifiers_);
}

void UI::HandleKeyDown(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace KeyDown;
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();
    const int key = eventData[P_KEY].GetInt();

    if (key == KEY_ESC && dragElementsCount_ > 0)
    {
        ProcessDragCancel();
        return;
    }
    if (key == KEY_ESC && HasModalElement())
    {
        UIElement* modal = rootModalElement_->GetChild(rootModalElement_->GetNumChildren() - 1);
        // A popup closes through its menu when it loses the focus.
        if (!modal->GetVar(VAR_ORIGIN).IsEmpty())
            SetFocusElement(nullptr);
        else if (modal->IsInstanceOf<Window>() && static_cast<Window*>(modal)->GetModalAutoDismiss())
            static_cast<Window*>(modal)->SetModal(false);
        return;
    }

    UIElement* element = focusElement_;
    if (!element)
        return;
    if (key == KEY_TAB)
        CycleFocus((qualifiers_ & QUAL_SHIFT) != 0);
    else if (key == KEY_ESC && element->GetFocusMode() == FM_FOCUSABLE_DEFOCUSABLE)
        element->SetFocus(false);
    else
        element->OnKey(key, mouseButtons_, qualifiers_);
}

void UI::HandleTextInput(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace TextInput;
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();
    if (UIElement* element = focusElement_)
        element->OnTextInput(eventData[P_TEXT].GetString(), mouseButtons_, qualifiers_);
}

void UI::HandleTouchBegin(StringHash /*eventType*/, VariantMap& eventData)
{
    if (IsMouseGrabbed())
        return;
    using namespace TouchBegin;
    usingTouchInput_ = true;
    const IntVector2 position(eventData[P_X].GetInt(), eventData[P_Y].GetInt());
    const int bit = TouchBit(eventData[P_TOUCHID].GetInt());

    WeakPtr<UIElement> element(GetElementAt(position, true));
    if (element)
    {
        auto it = touchDragElements_.Find(element);
        const int recorded = it != touchDragElements_.End() ? it->second_ : 0;
        ProcessClickBegin(position, bit, recorded, 0, true, nullptr);
        if (element)
            touchDragElements_[element] |= bit;
    }
    else
        ProcessClickBegin(position, bit, bit, 0, true, nullptr);
}

void UI::HandleTouchEnd(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace TouchEnd;
    const IntVector2 position(eventData[P_X].GetInt(), eventData[P_Y].GetInt());
    const int bit = TouchBit(eventData[P_TOUCHID].GetInt());

    WeakPtr<UIElement> element(GetElementAt(position, true));
    for (auto it = touchDragElements_.Begin(); it != touchDragElements_.End();)
    {
        if (it->first_.Expired() || (it->second_ & bit))
            it = touchDragElements_.Erase(it);
        else
            ++it;
    }
    if (element && element->IsEnabled())
        element->OnHover(element->ScreenToElement(position), position, 0, 0, nullptr);
    ProcessClickEnd(position, bit, 0, 0, true, nullptr);
}

void UI::HandleTouchMove(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace TouchMove;
    usingTouchInput_ = true;
    const IntVector2 position(eventData[P_X].GetInt(), eventData[P_Y].GetInt());
    const IntVector2 delta(eventData[P_DX].GetInt(), eventData[P_DY].GetInt());
    ProcessMove(position, delta, TouchBit(eventData[P_TOUCHID].GetInt()), 0, true, nullptr);
}

void UI::HandleDropFile(StringHash /*eventType*/, VariantMap& eventData)
{
    Input* input = GetSubsystem<Input>();
    if (!input || !input->IsMouseVisible())
        return;
    const String fileName = eventData[DropFile::P_FILENAME].GetString();
    const IntVector2 position = input->GetMousePosition();
    UIElement* element = GetElementAt(position, true);

    using namespace UIDropFile;
    VariantMap& uiEventData = GetEventDataMap();
    uiEventData[P_FILENAME] = fileName;
    uiEventData[P_X] = position.x;
    uiEventData[P_Y] = position.y;
    uiEventData[P_ELEMENT] = element;
    if (element)
    {
        const IntVector2 relativePos = element->ScreenToElement(position);
        uiEventData[P_ELEMENTX] = relativePos.x;
        uiEventData[P_ELEMENTY] = relativePos.y;
    }
    SendEvent(E_UIDROPFILE, uiEventData);
}

}
