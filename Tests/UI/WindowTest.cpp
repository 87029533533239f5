// Windows, tool tips and 3D views without a window: dragging and resizing through the element hooks, modality,
// the tool tip's moves and the view's textures, scene and attributes.
#include "UITestSupport.h"

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/UI/Cursor.h>
#include <Morvek/UI/ToolTip.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/View3D.h>
#include <Morvek/UI/Window.h>

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_mouse.h>

using namespace MorvekTest;

namespace
{

// Builds a UI subsystem by hand instead of using a window, so every test drives elements through
// their own hooks and reads the results directly.
class WindowTest : public UIFixture
{
protected:
    // The UI is made in the initialiser list from the base fixture's context, which is already
    // constructed at this point.
    WindowTest() : ui_(new UI(context_))
    {
        // Registering the UI lets elements reach it through the context; the tool tip test depends
        // on this to read the UI's default delay, and modality goes through it.
        context_->RegisterSubsystem(ui_);
        // The scene and graphics registrations let the 3D view test create its Scene and Camera
        // and the view's textures.
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        // No window: the roots get a screen's size by hand.
        ui_->GetRoot()->SetSize(640, 480);
        // The modal root needs the same size because a modal window moves under it, and the modal
        // shade is expected to cover 0,0 to 640,480.
        ui_->GetRootModalElement()->SetSize(640, 480);
    }

    // The rect's left and top set the position and its Width() and Height() set the size, so
    // IntRect(100, 100, 200, 200) gives a 100 by 100 window at (100, 100). The root owns the
    // window, so the returned pointer stays valid until Remove().
    Window* AddWindow(const IntRect& rect)
    {
        Window* window = ui_->GetRoot()->CreateChild<Window>();
        window->SetPosition(rect.left, rect.top);
        window->SetSize(rect.Width(), rect.Height());
        return window;
    }

    // A left-button drag from an element-relative point by a distance, through the element's own hooks.
    static void Drag(Window* window, const IntVector2& from, const IntVector2& by, Cursor* cursor = nullptr,
        int buttons = SDL_BUTTON_LMASK)
    {
        // Element and screen points both start from the same spot and later shift by the same
        // distance, so they stay consistent with each other.
        const IntVector2 screenFrom = window->ElementToScreen(from);
        window->OnDragBegin(from, screenFrom, buttons, 0, cursor);
        // A single move event carries the whole distance as its delta, so each test expectation
        // reflects exactly one step of the drag.
        window->OnDragMove(from + by, screenFrom + by, by, buttons, 0, cursor);
    }

    SharedPtr<UI> ui_;
};

}

// Covers the defaults and the clamping of the resize border.
TEST_F(WindowTest, ANewWindowIsEnabledBroughtToFrontAndClipsItsChildren)
{
    SharedPtr<Window> window(new Window(context_));
    EXPECT_TRUE(window->IsEnabled());
    EXPECT_TRUE(window->GetBringToFront());
    EXPECT_TRUE(window->GetClipChildren());
    EXPECT_EQ(IntRect(4, 4, 4, 4), window->GetResizeBorder());
    EXPECT_TRUE(window->GetModalAutoDismiss());
    // Negative border values clamp to zero and positive ones are kept as given.
    window->SetResizeBorder(IntRect(-3, 2, -1, 5));
    EXPECT_EQ(IntRect(0, 2, 0, 5), window->GetResizeBorder());
    EXPECT_TRUE(context_->GetAttribute(Window::GetTypeStatic(), "Is Modal"));
    EXPECT_EQ(Variant(true), window->GetAttributeDefault("Bring To Front"));
}

TEST_F(WindowTest, TheZoneUnderThePointerDecidesTheDragAndTheCursorShape)
{
    struct Case
    {
        IntVector2 at;
        bool movable;
        WindowDragMode mode;
        const char* shape;
    };
    // Each case uses a 100 by 100 window with the default border of 4, so a zone is any coordinate
    // below 4 or at 96 and above. For example, (97, 97) is bottom-right and (50, 96) is bottom.
    // The (3, 50) case shows that resize zones work on a window that cannot be moved, while the
    // middle only moves a movable window. The diagonal shapes are shared: bottom-right shows the
    // top-left shape and bottom-left shows the top-right shape.
    const Case cases[] = {
        {{50, 50}, true, DRAG_MOVE, "Normal"},
        {{50, 50}, false, DRAG_NONE, "Normal"},
        {{1, 1}, true, DRAG_RESIZE_TOPLEFT, "ResizeDiagonalTopLeft"},
        {{50, 2}, true, DRAG_RESIZE_TOP, "ResizeVertical"},
        {{98, 0}, true, DRAG_RESIZE_TOPRIGHT, "ResizeDiagonalTopRight"},
        {{99, 50}, true, DRAG_RESIZE_RIGHT, "ResizeHorizontal"},
        {{97, 97}, true, DRAG_RESIZE_BOTTOMRIGHT, "ResizeDiagonalTopLeft"},
        {{50, 96}, true, DRAG_RESIZE_BOTTOM, "ResizeVertical"},
        {{0, 99}, true, DRAG_RESIZE_BOTTOMLEFT, "ResizeDiagonalTopRight"},
        {{3, 50}, false, DRAG_RESIZE_LEFT, "ResizeHorizontal"},
    };
    SharedPtr<Cursor> cursor(new Cursor(context_));
    SharedPtr<Image> image(new Image(context_));
    image->SetSize(8, 8, 4);
    // Every shape is defined from an 8 by 8 image, so setting a shape by name succeeds for each
    // case.
    for (int shape = CS_NORMAL; shape < CS_MAX_SHAPES; ++shape)
        cursor->DefineShape(static_cast<CursorShape>(shape), image, IntRect(0, 0, 8, 8), IntVector2::ZERO);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        Window* window = AddWindow(IntRect(100, 100, 200, 200));
        window->SetMovable(c.movable);
        window->SetResizable(true);
        // The cursor is reset to a shape no case expects, so each passing check shows that the
        // hover itself set the shape.
        cursor->SetShape("Cross");
        window->OnHover(c.at, window->ElementToScreen(c.at), 0, 0, cursor);
        EXPECT_EQ(String(c.shape), cursor->GetShape()) << "hover shows the zone's shape";
        window->OnDragBegin(c.at, window->ElementToScreen(c.at), SDL_BUTTON_LMASK, 0, cursor);
        EXPECT_EQ(c.mode, window->GetDragMode());
        window->OnDragEnd(c.at, window->ElementToScreen(c.at), SDL_BUTTON_LMASK, 0, cursor);
        EXPECT_EQ(DRAG_NONE, window->GetDragMode());
        // Removing the window keeps the root from collecting one window per case.
        window->Remove();
    }

    // Without resizing the edges are no zones; a window narrower than its two side zones takes the right one.
    Window* fixed = AddWindow(IntRect(0, 0, 100, 100));
    fixed->SetMovable(true);
    fixed->OnDragBegin(IntVector2(1, 1), IntVector2(1, 1), SDL_BUTTON_LMASK, 0, nullptr);
    EXPECT_EQ(DRAG_MOVE, fixed->GetDragMode());
    // With a width of 6, x = 2 is both below 4 and at or above 6 - 4, so it lies in both side
    // zones.
    Window* narrow = AddWindow(IntRect(0, 0, 6, 100));
    narrow->SetResizable(true);
    narrow->OnDragBegin(IntVector2(2, 50), IntVector2(2, 50), SDL_BUTTON_LMASK, 0, nullptr);
    EXPECT_EQ(DRAG_RESIZE_RIGHT, narrow->GetDragMode());
}

TEST_F(WindowTest, DraggingMovesAndResizesWithinTheLimits)
{
    Window* moved = AddWindow(IntRect(100, 100, 300, 300));
    moved->SetMovable(true);
    // The point (100, 100) is the middle of a 200 by 200 window, so the drag is a move.
    Drag(moved, IntVector2(100, 100), IntVector2(10, 20));
    EXPECT_EQ(IntVector2(110, 120), moved->GetPosition());

    // The top-left corner stops where the size reaches its minimum; the bottom-right corner stays.
    Window* corner = AddWindow(IntRect(100, 100, 300, 300));
    corner->SetResizable(true);
    corner->SetMinSize(100, 100);
    // The plain size would be 200 - 150 = 50, but it clamps to the minimum of 100. The corner is
    // then placed at 300 - 100 = 200 on each axis.
    Drag(corner, IntVector2(1, 1), IntVector2(150, 150));
    EXPECT_EQ(IntVector2(200, 200), corner->GetPosition());
    EXPECT_EQ(IntVector2(100, 100), corner->GetSize());

    Window* right = AddWindow(IntRect(10, 10, 110, 110));
    right->SetResizable(true);
    right->SetFixedWidthResizing(true);
    // Dragging 98 pixels inward would leave a width of 2, which is clamped to 4 + 4. With
    // fixed-width resizing on, that result also becomes both the minimum and the maximum width.
    Drag(right, IntVector2(99, 50), IntVector2(-98, 0));
    EXPECT_EQ(8, right->GetWidth()) << "no narrower than the two side zones";
    EXPECT_EQ(8, right->GetMinSize().x);
    EXPECT_EQ(8, right->GetMaxSize().x);

    Window* bottomLeft = AddWindow(IntRect(100, 100, 200, 200));
    bottomLeft->SetResizable(true);
    // The point (1, 98) is in the left and bottom zones. The left edge moves to 100 - 30 = 70,
    // giving a width of 130, and the bottom grows by 40 while the top stays at 100.
    Drag(bottomLeft, IntVector2(1, 98), IntVector2(-30, 40));
    EXPECT_EQ(IntVector2(70, 100), bottomLeft->GetPosition());
    EXPECT_EQ(IntVector2(130, 140), bottomLeft->GetSize());

    // Far to the right: half the window stays inside the parent.
    Window* far = AddWindow(IntRect(100, 100, 200, 160));
    far->SetMovable(true);
    // The window is 100 by 60, so x clamps to 640 - 50 and y to -30, leaving half of each
    // dimension inside the parent.
    Drag(far, IntVector2(50, 30), IntVector2(5000, -5000));
    EXPECT_EQ(IntVector2(640 - 50, -30), far->GetPosition());
}

TEST_F(WindowTest, OnlyALeftDragOfATopLeftAlignedWindowMovesItAndCancelRestoresIt)
{
    Window* window = AddWindow(IntRect(100, 100, 200, 200));
    window->SetMovable(true);
    window->SetResizable(true);
    // Only the left button alone starts a move, so this right-button drag and the two-button drag
    // after it leave the window in place.
    Drag(window, IntVector2(50, 50), IntVector2(10, 10), nullptr, SDL_BUTTON_RMASK);
    EXPECT_EQ(IntVector2(100, 100), window->GetPosition()) << "right button";
    Drag(window, IntVector2(50, 50), IntVector2(10, 10), nullptr, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK);
    EXPECT_EQ(IntVector2(100, 100), window->GetPosition()) << "two buttons";

    // (99, 99) is the bottom-right zone, so this drag resizes rather than moves.
    Drag(window, IntVector2(99, 99), IntVector2(30, 40));
    EXPECT_EQ(IntVector2(130, 140), window->GetSize());
    // Cancelling restores both the position and the size recorded when the drag began.
    window->OnDragCancel(IntVector2::ZERO, IntVector2::ZERO, SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, nullptr);
    EXPECT_EQ(IntVector2(100, 100), window->GetPosition());
    EXPECT_EQ(IntVector2(100, 100), window->GetSize());
    EXPECT_EQ(DRAG_NONE, window->GetDragMode());

    // A centred window no longer takes moves from dragging, so the position is read back after the
    // alignment is set.
    window->SetHorizontalAlignment(HA_CENTER);
    const IntVector2 centred = window->GetPosition();
    Drag(window, IntVector2(50, 50), IntVector2(10, 10));
    EXPECT_EQ(centred, window->GetPosition());
    EXPECT_EQ(DRAG_NONE, window->GetDragMode());
    // Cancelling a drag that never moved it leaves it where it is rather than at a stale start.
    window->OnDragCancel(IntVector2::ZERO, IntVector2::ZERO, SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, nullptr);
    EXPECT_EQ(centred, window->GetPosition());
    EXPECT_EQ(IntVector2(100, 100), window->GetSize());
}

TEST_F(WindowTest, ModalityGoesThroughTheUserInterfaceAndEscapeEndsIt)
{
    // The recorder collects every modal-change event so the tests can count them and read their
    // element and flag.
    SharedPtr<EventRecorder> recorder(new EventRecorder(context_, {E_MODALCHANGED}));
    Window* window = AddWindow(IntRect(10, 10, 110, 110));
    // Becoming modal moves the window under the UI's modal root, which the next check confirms.
    window->SetModal(true);
    EXPECT_TRUE(window->GetModal());
    EXPECT_EQ(ui_->GetRootModalElement(), window->GetParent());
    // A second request while already modal produces no event, so the count stays at one.
    window->SetModal(true);
    ASSERT_EQ(1u, recorder->Of(E_MODALCHANGED).size()) << "already modal: refused, no event";
    EXPECT_EQ(Variant(window), recorder->Of(E_MODALCHANGED)[0][ModalChanged::P_ELEMENT]);
    EXPECT_EQ(Variant(true), recorder->Of(E_MODALCHANGED)[0][ModalChanged::P_MODAL]);

    // Escape ends the modality of an auto-dismissing window only.
    auto escape = [&] {
        VariantMap& eventData = context_->GetEventDataMap();
        eventData[KeyDown::P_KEY] = SDLK_ESCAPE;
        eventData[KeyDown::P_BUTTONS] = 0;
        eventData[KeyDown::P_QUALIFIERS] = 0;
        ui_->SendEvent(E_KEYDOWN, eventData);
    };
    window->SetModalAutoDismiss(false);
    escape();
    EXPECT_TRUE(window->GetModal());
    window->SetModalAutoDismiss(true);
    escape();
    EXPECT_FALSE(window->GetModal());
    EXPECT_EQ(ui_->GetRoot(), window->GetParent());
    ASSERT_EQ(2u, recorder->Of(E_MODALCHANGED).size());
    EXPECT_EQ(Variant(false), recorder->Of(E_MODALCHANGED)[1][ModalChanged::P_MODAL]);

    // A 3D view is a window, but not exactly one.
    View3D* view = ui_->GetRoot()->CreateChild<View3D>();
    view->SetModal(true);
    EXPECT_FALSE(view->GetModal());
    EXPECT_EQ(2u, recorder->Of(E_MODALCHANGED).size());
}

TEST_F(WindowTest, ShadeAndFrameAreDrawnOnlyWhileModal)
{
    Window* window = AddWindow(IntRect(100, 100, 200, 150));
    window->SetModalShadeColor(Color(0.0f, 0.0f, 0.0f, 0.5f));
    window->SetModalFrameColor(Color::RED);
    // The frame extends 2 pixels sideways and 3 pixels vertically beyond the window.
    window->SetModalFrameSize(IntVector2(2, 3));
    PODVector<QuadBatch> batches;
    PODVector<float> vertices;
    const IntRect scissor(0, 0, 640, 480);
    window->GetBatches(batches, vertices, scissor);
    // The vertex count of the non-modal window is the baseline the modal draw is compared against.
    const unsigned plain = vertices.Size();

    window->SetModal(true);
    batches.Clear();
    vertices.Clear();
    window->GetBatches(batches, vertices, scissor);
    // Modality adds exactly two quads, the shade and the frame, ahead of the window's own quads.
    ASSERT_EQ(plain + 2 * QuadBatch::FLOATS_PER_QUAD, vertices.Size());
    ASSERT_GE(batches.Size(), 2u);
    EXPECT_EQ(BLEND_ALPHA, batches[0].blendMode_);
    EXPECT_EQ(IntRect(0, 0, 640, 480), batches[0].scissor_);
    // The shade covers the root; the frame lies around the window: the first vertex of each quad is its corner.
    EXPECT_EQ(0.0f, vertices[0]);
    EXPECT_EQ(0.0f, vertices[1]);
    // The window is at (100, 100), so the frame's top-left corner is at 100 - 2 and 100 - 3.
    EXPECT_EQ(98.0f, vertices[QuadBatch::FLOATS_PER_QUAD]);
    EXPECT_EQ(97.0f, vertices[QuadBatch::FLOATS_PER_QUAD + 1]);
    // The frame quad's vertex at index 4 holds its far corner, (100 + 100 + 2, 100 + 50 + 3).
    const float* frameBottomRight = &vertices[QuadBatch::FLOATS_PER_QUAD + 4 * QuadBatch::FLOATS_PER_VERTEX];
    EXPECT_EQ(202.0f, frameBottomRight[0]);
    EXPECT_EQ(153.0f, frameBottomRight[1]);
}

TEST_F(WindowTest, AToolTipShowsAfterItsDelayOverEverythingAndGoesBack)
{
    UIElement* target = ui_->GetRoot()->CreateChild<UIElement>();
    target->SetPosition(40, 30);
    target->SetSize(50, 20);
    ToolTip* tip = target->CreateChild<ToolTip>();
    tip->SetPosition(5, 25);
    EXPECT_FALSE(tip->IsVisible());
    ui_->SetDefaultToolTipDelay(1000.0f);

    // Each call runs one update with no time passing, so only a delay of zero can be reached.
    auto hover = [&](bool on) {
        if (on)
            target->OnHover(IntVector2::ZERO, target->GetScreenPosition(), 0, 0, nullptr);
        else
            target->SetHovering(false);
        tip->Update(0.0f);
    };
    // Two hovered updates with no elapsed time cannot reach a delay of 1000.
    hover(true);
    hover(true);
    EXPECT_EQ(target, tip->GetParent()) << "the UI's long default delay has not passed";

    ui_->SetDefaultToolTipDelay(0.0f);
    hover(true);
    EXPECT_EQ(ui_->GetRoot(), tip->GetParent());
    EXPECT_TRUE(tip->IsVisible());
    // Reparenting keeps the screen spot, 40 + 5 and 30 + 25, and the highest priority draws the
    // tip above everything.
    EXPECT_EQ(IntVector2(45, 55), tip->GetPosition()) << "the same screen position";
    EXPECT_EQ(M_MAX_INT, tip->GetPriority());

    hover(false);
    EXPECT_EQ(target, tip->GetParent());
    EXPECT_FALSE(tip->IsVisible());
    // Going back to the target restores the tip's original relative position.
    EXPECT_EQ(IntVector2(5, 25), tip->GetPosition());

    // A delay of its own wins over the default.
    tip->SetDelay(1000.0f);
    hover(true);
    hover(true);
    EXPECT_EQ(target, tip->GetParent());
    tip->SetDelay(0.0f);
    hover(true);
    EXPECT_EQ(ui_->GetRoot(), tip->GetParent());

    // Shown, its target removed: it removes itself at its next update.
    WeakPtr<ToolTip> weakTip(tip);
    // Once shown, the tip is a child of the root, so removing the target does not take it along.
    target->Remove();
    tip->Update(0.0f);
    EXPECT_TRUE(weakTip.Expired());
}

TEST_F(WindowTest, AViewOwnsItsSceneOnlyWhenToldAndKeepsNoTexturesWithoutSize)
{
    SharedPtr<View3D> view(new View3D(context_));
    EXPECT_TRUE(view->GetAutoUpdate());
    // The textures and the viewport exist from construction, but a view with no size keeps
    // zero-width textures and exposes no texture.
    EXPECT_TRUE(view->GetRenderTexture() && view->GetDepthTexture() && view->GetViewport());
    EXPECT_EQ(0, view->GetRenderTexture()->GetWidth());
    EXPECT_EQ(nullptr, view->GetTexture());

    Scene* owned = new Scene(context_);
    WeakPtr<Scene> weakOwned(owned);
    Camera* camera = owned->CreateChild("Camera")->CreateComponent<Camera>();
    // Called without the ownership flag, the view takes a hold on this scene, and the owned-scene
    // check below relies on that hold.
    view->SetView(owned, camera);
    EXPECT_EQ(owned, view->GetScene());
    EXPECT_EQ(camera->GetNode(), view->GetCameraNode());
    EXPECT_EQ(owned, view->GetViewport()->GetScene());

    SharedPtr<Scene> other(new Scene(context_));
    // Here the only hold on the first scene was the view's, so switching scenes frees it. A null
    // camera clears the camera node.
    view->SetView(other, nullptr, false);
    EXPECT_TRUE(weakOwned.Expired()) << "the owned scene went with the view's hold";
    EXPECT_EQ(nullptr, view->GetCameraNode());

    // A scene the view does not own and nothing else holds stays alive when the view lets go.
    Scene* loose = new Scene(context_);
    WeakPtr<Scene> weakLoose(loose);
    view->SetView(loose, nullptr, false);
    // Resetting the view drops the test's only pointer to it.
    view.Reset();
    EXPECT_FALSE(weakLoose.Expired());
    // Adopting the loose scene gives it a holder, so it is freed when the test ends.
    SharedPtr<Scene> adopt(loose);
    // After switching to the loose scene, the view holds no reference to the other one, so only
    // the test's pointer remains.
    EXPECT_EQ(1, other->Refs());
}
