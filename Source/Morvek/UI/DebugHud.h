// The debug overlay: rendering statistics, the renderer's settings and profiler output over the user interface.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Timer.h>

namespace Morvek
{

class Text;
class XMLFile;

/// Texts that the mode shows, as bits.
static constexpr unsigned DEBUGHUD_SHOW_NONE = 0x0;
static constexpr unsigned DEBUGHUD_SHOW_STATS = 0x1;
static constexpr unsigned DEBUGHUD_SHOW_MODE = 0x2;
static constexpr unsigned DEBUGHUD_SHOW_PROFILER = 0x4;
static constexpr unsigned DEBUGHUD_SHOW_ALL = 0x7;

/// Three texts on the user-interface root, refreshed on every "PostUpdate": the frame's rendering statistics
/// followed by values the application sets (top left), the renderer's quality settings (bottom left) and the
/// profiler's report (top right). A text with a line wider than the user interface takes its width and wraps its
/// rows at it, so that everything shows in a small window. The mode chooses which are shown; all are hidden at first.
/// Created on demand by `Engine::CreateDebugHud` and kept as a subsystem. Main thread only.
class DebugHud : public Object
{
    MORVEK_OBJECT(DebugHud, Object);

public:
    /// Creates the three hidden texts under the user-interface root, with priority 100.
    explicit DebugHud(Context* context);
    /// Takes the texts off the user interface.
    ~DebugHud() override;

    /// Refreshes the shown texts; nothing without the graphics device and the renderer. Puts the texts back
    /// under the user-interface root when something took them away.
    void Update();
    /// Each text takes the file as its default style and the style "DebugHudText" from it; null changes nothing.
    void SetDefaultStyle(XMLFile* style);
    /// Shows each text by its bit; the whole mask is kept, other bits included.
    void SetMode(unsigned mode);
    void SetProfilerMaxDepth(unsigned depth) { profilerMaxDepth_ = depth; }
    /// Seconds, kept as whole milliseconds (negative as 0).
    void SetProfilerInterval(float interval);
    /// Counts triangles and batches from the renderer instead of the graphics device.
    void SetUseRendererStats(bool enable) { useRendererStats_ = enable; }
    /// Flips the mode bits given.
    void Toggle(unsigned mode);
    void ToggleAll();

    /// The stats text's default style.
    XMLFile* GetDefaultStyle() const;
    Text* GetStatsText() const { return statsText_; }
    Text* GetModeText() const { return modeText_; }
    Text* GetProfilerText() const { return profilerText_; }
    unsigned GetMode() const { return mode_; }
    unsigned GetProfilerMaxDepth() const { return profilerMaxDepth_; }
    float GetProfilerInterval() const { return static_cast<float>(profilerInterval_) / 1000.0f; }
    bool GetUseRendererStats() const { return useRendererStats_; }

    /// A line "label value" under the statistics; the lines stay sorted by label.
    void SetAppStats(const String& label, const Variant& stats);
    void SetAppStats(const String& label, const String& stats);
    /// Whether the label was there to remove.
    bool ResetAppStats(const String& label);
    void ClearAppStats();

private:
    /// Puts the three texts under the user-interface root.
    void AttachTexts();
    void HandlePostUpdate(StringHash eventType, VariantMap& eventData);

    SharedPtr<Text> statsText_;
    SharedPtr<Text> modeText_;
    SharedPtr<Text> profilerText_;
    HashMap<String, String> appStats_;
    /// Since the profiler text was last refreshed.
    Timer profilerTimer_;
    unsigned profilerMaxDepth_ = M_MAX_UNSIGNED;
    /// Milliseconds.
    unsigned profilerInterval_ = 1000;
    bool useRendererStats_ = false;
    unsigned mode_ = DEBUGHUD_SHOW_NONE;
    /// Built here every frame, so that the texts are set again only when they change.
    String statsBuffer_;
    String modeBuffer_;
};

}
