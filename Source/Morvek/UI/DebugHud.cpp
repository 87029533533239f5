// The debug overlay: rendering statistics, the renderer's settings and profiler output over the user interface.
#include <Morvek/UI/DebugHud.h>

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Profiler.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

namespace Morvek
{

namespace
{

const char* const qualityNames[] = {"Low", "Med", "High"};
const char* const shadowQualityNames[] = {"16bit Low", "24bit Low", "16bit High", "24bit High"};

// The name of a setting from its table. Settings beyond the table (material qualities go up to 15) take the last
// name, and negative ones the first, rather than reading past either end.
template <size_t N> const char* SettingName(const char* const (&names)[N], int index)
{
    return names[Clamp(index, 0, static_cast<int>(N) - 1)];
}

const char* OnOff(bool enabled) { return enabled ? "On" : "Off"; }

SharedPtr<Text> CreateHudText(Context* context, HorizontalAlignment horizontal, VerticalAlignment vertical)
{
    SharedPtr<Text> text(new Text(context));
    text->SetAlignment(horizontal, vertical);
    text->SetPriority(100);
    text->SetVisible(false);
    return text;
}

// Sets the text, which keeps one row per line and its own width while that fits the width of the user interface
// (so that the game's alignment of it holds); wider, it takes that width and wraps its rows at it (the settings
// line is wider than a 640-pixel window in the default style). Laid out again only when the text or the width of
// the user interface changes, not every frame.
void SetFittedText(Text* text, const String& value)
{
    const UIElement* parent = text->GetParent();
    const int limit = parent ? parent->GetWidth() : 0;
    const bool wrapped = text->GetWordwrap();
    const bool fits = wrapped ? text->GetWidth() == limit : limit <= 0 || text->GetWidth() <= limit;
    if (fits && text->GetText() == value)
        return;
    if (wrapped)
    {
        // Back to the width of the longest line, to see whether it fits now.
        text->SetMaxWidth(M_MAX_INT);
        text->SetMinWidth(0);
        text->SetWordwrap(false);
    }
    if (text->GetText() != value)
        text->SetText(value);
    if (limit > 0 && text->GetWidth() > limit)
    {
        text->SetFixedWidth(limit);
        text->SetWordwrap(true);
    }
}

}

DebugHud::DebugHud(Context* context) :
    Object(context),
    statsText_(CreateHudText(context, HA_LEFT, VA_TOP)),
    modeText_(CreateHudText(context, HA_LEFT, VA_BOTTOM)),
    profilerText_(CreateHudText(context, HA_RIGHT, VA_TOP))
{
    AttachTexts();
    SubscribeToEvent(E_POSTUPDATE, MORVEK_HANDLER(DebugHud, HandlePostUpdate));
}

DebugHud::~DebugHud()
{
    for (Text* text : {statsText_.Get(), modeText_.Get(), profilerText_.Get()})
        text->Remove();
}

void DebugHud::Update()
{
    Graphics* graphics = GetSubsystem<Graphics>();
    Renderer* renderer = GetSubsystem<Renderer>();
    if (!graphics || !renderer)
        return;

    if (!statsText_->GetParent())
        AttachTexts();

    if (statsText_->IsVisible())
    {
        const unsigned primitives = useRendererStats_ ? renderer->GetNumPrimitives() : graphics->GetNumPrimitives();
        const unsigned batches = useRendererStats_ ? renderer->GetNumBatches() : graphics->GetNumBatches();
        statsBuffer_.Clear();
        statsBuffer_.AppendWithFormat("Triangles %u\nBatches %u\nViews %u\nLights %u\nShadowmaps %u\nOccluders %u",
            primitives, batches, renderer->GetNumViews(), renderer->GetNumLights(true),
            renderer->GetNumShadowMaps(true), renderer->GetNumOccluders(true));
        if (!appStats_.Empty())
        {
            // An empty line between the counts and the application's values.
            statsBuffer_ += '\n';
            for (auto it = appStats_.Begin(); it != appStats_.End(); ++it)
                statsBuffer_.AppendWithFormat("\n%s %s", it->first_.CString(), it->second_.CString());
        }
        SetFittedText(statsText_, statsBuffer_);
    }

    if (modeText_->IsVisible())
    {
        modeBuffer_.Clear();
        modeBuffer_.AppendWithFormat(
            "Tex:%s Mat:%s Specular:%s Shadows:%s Size:%i Quality:%s Occlusion:%s Instancing:%s Mode:%s",
            SettingName(qualityNames, renderer->GetTextureQuality()),
            SettingName(qualityNames, renderer->GetMaterialQuality()), OnOff(renderer->GetSpecularLighting()),
            OnOff(renderer->GetDrawShadows()), renderer->GetShadowMapSize(),
            SettingName(shadowQualityNames, renderer->GetShadowQuality()),
            OnOff(renderer->GetMaxOccluderTriangles() > 0), OnOff(renderer->GetDynamicInstancing()), "OGL");
        SetFittedText(modeText_, modeBuffer_);
    }

    Profiler* profiler = GetSubsystem<Profiler>();
    if (profiler && profilerTimer_.GetMSec(false) >= profilerInterval_)
    {
        profilerTimer_.Reset();
        if (profilerText_->IsVisible())
            SetFittedText(profilerText_, profiler->PrintData(false, false, profilerMaxDepth_));
        profiler->BeginInterval();
    }
}

void DebugHud::SetDefaultStyle(XMLFile* style)
{
    if (!style)
        return;
    for (Text* text : {statsText_.Get(), modeText_.Get(), profilerText_.Get()})
    {
        text->SetDefaultStyle(style);
        text->SetStyle("DebugHudText");
    }
}

XMLFile* DebugHud::GetDefaultStyle() const { return statsText_->GetDefaultStyle(false); }

void DebugHud::SetMode(unsigned mode)
{
    statsText_->SetVisible((mode & DEBUGHUD_SHOW_STATS) != 0);
    modeText_->SetVisible((mode & DEBUGHUD_SHOW_MODE) != 0);
    profilerText_->SetVisible((mode & DEBUGHUD_SHOW_PROFILER) != 0);
    mode_ = mode;
}

void DebugHud::SetProfilerInterval(float interval)
{
    // Written so that NaN also stores 0; beyond the unsigned range the longest interval is kept.
    const float milliseconds = interval * 1000.0f;
    profilerInterval_ = milliseconds > 0.0f
        ? (milliseconds < static_cast<float>(M_MAX_UNSIGNED) ? static_cast<unsigned>(milliseconds) : M_MAX_UNSIGNED)
        : 0u;
}

void DebugHud::Toggle(unsigned mode) { SetMode(mode_ ^ mode); }

void DebugHud::ToggleAll() { Toggle(DEBUGHUD_SHOW_ALL); }

void DebugHud::SetAppStats(const String& label, const Variant& stats) { SetAppStats(label, stats.ToString()); }

void DebugHud::SetAppStats(const String& label, const String& stats)
{
    const bool newLabel = !appStats_.Contains(label);
    appStats_[label] = stats;
    if (newLabel)
        appStats_.Sort();
}

bool DebugHud::ResetAppStats(const String& label) { return appStats_.Erase(label); }

void DebugHud::ClearAppStats() { appStats_.Clear(); }

void DebugHud::AttachTexts()
{
    if (UI* ui = GetSubsystem<UI>())
    {
        UIElement* root = ui->GetRoot();
        for (Text* text : {statsText_.Get(), modeText_.Get(), profilerText_.Get()})
            root->AddChild(text);
    }
}

void DebugHud::HandlePostUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/) { Update(); }

}
