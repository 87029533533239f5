// The default game's controls and what it shows on screen: a free camera (W A S D or the arrow keys to move, the
// mouse to look around), Escape to quit, F1 for the help text, F2 for the debug HUD and Tab for the next render
// path; the help text names the keys and the current render path.

const float MOVE_SPEED = 10.0f;
const float MOUSE_SENSITIVITY = 0.1f;
const uint CTRL_FORWARD = 1;
const uint CTRL_BACK = 2;
const uint CTRL_LEFT = 4;
const uint CTRL_RIGHT = 8;

const Array<String> RENDER_PATH_FILES = {"RenderPaths/Forward.xml", "RenderPaths/Prepass.xml",
    "RenderPaths/Deferred.xml"};
const Array<String> RENDER_PATH_NAMES = {"Forward", "Light pre-pass", "Deferred"};

Node@ cameraNode;
Controls controls;
Text@ helpText;
uint renderPathIndex = 0;
// Real time since the HUD's frame time was last shown, and the frames in it.
float frameTimeSum = 0.0f;
int frameTimeCount = 0;

// The camera looks at the ring from outside and above, and carries the listener of the scene's sounds.
void CreateCamera()
{
    @cameraNode = demoScene.CreateChild("Camera");
    cameraNode.position = Vector3(0.0f, 9.0f, -24.0f);
    Vector3 toCenter = Vector3(0.0f, 1.5f, 0.0f) - cameraNode.position;
    controls.pitch = Atan(-toCenter.y / Vector2(toCenter.x, toCenter.z).length);
    controls.yaw = 0.0f;
    cameraNode.rotation = Quaternion(controls.pitch, controls.yaw, 0.0f);
    Camera@ camera = cameraNode.CreateComponent("Camera");
    camera.fov = 45.0f;
    camera.farClip = 200.0f;
    SoundListener@ listener = cameraNode.CreateComponent("SoundListener");
    if (audio !is null)
        @audio.listener = listener;
}

// The viewport, the help text and the HUD; the render path index names the path the renderer starts with.
void ShowScene(uint startPath, bool showHud)
{
    renderPathIndex = startPath;
    @renderer.viewports[0] = Viewport(demoScene, cameraNode.GetComponent("Camera"));
    renderer.shadowMapSize = 1024;

    XMLFile@ style = cache.GetResource("XMLFile", "UI/DefaultStyle.xml");
    @ui.root.defaultStyle = style;
    @helpText = ui.LoadLayout(cache.GetResource("XMLFile", "UI/DemoHelp.xml"), style);
    ui.root.AddChild(helpText);
    UpdateHelpText();

    // The HUD's statistics go to the top-right corner, clear of the help text; its settings stay bottom-left.
    DebugHud@ hud = engine.CreateDebugHud();
    @hud.defaultStyle = style;
    hud.statsText.SetAlignment(HA_RIGHT, VA_TOP);
    hud.statsText.position = IntVector2(-10, 10);
    if (showHud)
        hud.mode = DEBUGHUD_SHOW_STATS | DEBUGHUD_SHOW_MODE;

    input.mouseVisible = false;
    input.mouseMode = MM_RELATIVE;
    SubscribeToEvent("KeyDown", "HandleKeyDown");
}

void UpdateHelpText()
{
    helpText.text = "W A S D or arrows: move\nMouse: look around\nF1: this help\nF2: debug HUD\n"
        "Tab: next render path\nEscape: quit\n\nRender path: " + RENDER_PATH_NAMES[renderPathIndex];
    if (!missingAssetsReason.empty)
    {
        helpText.text = helpText.text + "\n\nWithout its walker and sounds (a cylinder walks):\n" +
            missingAssetsReason;
    }
}

void HandleKeyDown(StringHash eventType, VariantMap& eventData)
{
    int key = eventData["Key"].GetInt();
    if (key == KEY_ESC)
        engine.Exit();
    else if (key == KEY_F1)
        helpText.visible = !helpText.visible;
    else if (key == KEY_F2)
        debugHud.Toggle(DEBUGHUD_SHOW_STATS | DEBUGHUD_SHOW_MODE);
    else if (key == KEY_TAB)
    {
        renderPathIndex = (renderPathIndex + 1) % RENDER_PATH_FILES.length;
        renderer.viewports[0].SetRenderPath(cache.GetResource("XMLFile", RENDER_PATH_FILES[renderPathIndex]));
        UpdateHelpText();
    }
    else
        return;
    ReportKey(key);
}

// Reads the keys and the mouse into the controls, then flies the camera by them for the time step.
void MoveCamera(float timeStep)
{
    controls.Set(CTRL_FORWARD, input.keyDown[KEY_W] || input.keyDown[KEY_UP]);
    controls.Set(CTRL_BACK, input.keyDown[KEY_S] || input.keyDown[KEY_DOWN]);
    controls.Set(CTRL_LEFT, input.keyDown[KEY_A] || input.keyDown[KEY_LEFT]);
    controls.Set(CTRL_RIGHT, input.keyDown[KEY_D] || input.keyDown[KEY_RIGHT]);
    if (input.mouseMoveX != 0 || input.mouseMoveY != 0)
    {
        controls.yaw += MOUSE_SENSITIVITY * input.mouseMoveX;
        controls.pitch = Clamp(controls.pitch + MOUSE_SENSITIVITY * input.mouseMoveY, -89.0f, 89.0f);
        cameraNode.rotation = Quaternion(controls.pitch, controls.yaw, 0.0f);
    }

    Vector3 direction;
    if (controls.IsDown(CTRL_FORWARD))
        direction.z += 1.0f;
    if (controls.IsDown(CTRL_BACK))
        direction.z -= 1.0f;
    if (controls.IsDown(CTRL_LEFT))
        direction.x -= 1.0f;
    if (controls.IsDown(CTRL_RIGHT))
        direction.x += 1.0f;
    if (direction.lengthSquared > 0.0f)
        cameraNode.Translate(direction.Normalized() * MOVE_SPEED * timeStep);
}

// Shows the average real frame time on the HUD twice a second, so that its text is built only then.
void MeasureFrameTime(float realTimeStep)
{
    frameTimeSum += realTimeStep;
    ++frameTimeCount;
    if (frameTimeSum < 0.5f)
        return;
    float milliseconds = 1000.0f * frameTimeSum / frameTimeCount;
    debugHud.SetAppStats("Frame time", String(int(milliseconds * 10.0f + 0.5f) / 10.0f) + " ms");
    Report("frametime " + milliseconds);
    frameTimeSum = 0.0f;
    frameTimeCount = 0;
}
