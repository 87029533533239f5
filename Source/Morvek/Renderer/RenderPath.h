// How a viewport is drawn: named render targets and an ordered list of commands, read from XML.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

namespace Morvek
{

class XMLElement;
class XMLFile;

/// What a render path command does.
enum RenderCommandType : int
{
    CMD_NONE = 0,
    CMD_CLEAR,
    CMD_SCENEPASS,
    CMD_QUAD,
    CMD_FORWARDLIGHTS,
    CMD_LIGHTVOLUMES,
    CMD_RENDERUI
};

/// Batch order of a scene pass.
enum RenderCommandSortMode : int
{
    SORT_FRONTTOBACK = 0,
    SORT_BACKTOFRONT
};

/// How a render target's size is read.
enum RenderTargetSizeMode : int
{
    /// Pixels.
    SIZE_ABSOLUTE = 0,
    /// The viewport size divided by the size.
    SIZE_VIEWPORTDIVISOR,
    /// The viewport size multiplied by the size.
    SIZE_VIEWPORTMULTIPLIER
};

/// A named texture that commands draw into or sample.
struct RenderTargetInfo
{
    /// Read from a "rendertarget" element.
    void Load(const XMLElement& element);
    /// Whether both parts of the size are finite and above zero. A part that is not is taken as 1 pixel.
    bool HasValidSize() const;
    /// The size in pixels for a viewport of the given size, each part at least 1 and never cast from a value
    /// that is not finite.
    IntVector2 GetPixelSize(const IntVector2& viewSize) const;

    String name_;
    String tag_;
    /// Texture format of the device; RGB unless loaded or set.
    unsigned format_;
    /// Pixels, divisor or multiplier by the size mode.
    Vector2 size_ = Vector2::ZERO;
    RenderTargetSizeMode sizeMode_ = SIZE_ABSOLUTE;
    /// Disabled targets are not allocated.
    bool enabled_ = true;
    /// Sampled with bilinear filtering.
    bool filtered_ = false;
    bool sRGB_ = false;
    /// The contents survive from frame to frame.
    bool persistent_ = false;

    RenderTargetInfo();
};

/// One step of a render path.
struct RenderPathCommand
{
    /// Read from a "command" element; the type stays CMD_NONE when the element names no command type.
    void Load(const XMLElement& element);
    /// Units 0..15; others are ignored.
    void SetTextureName(unsigned unit, const String& name);
    /// Inserts or replaces.
    void SetShaderParameter(const String& name, const Variant& value);
    void RemoveShaderParameter(const String& name);
    /// Resize the output list to the count clamped to 1..4; new entries are empty.
    void SetNumOutputs(unsigned num);
    /// Replace an existing output, or append when the index is the count (and below 4).
    void SetOutputName(unsigned index, const String& name);
    void SetDepthStencilName(const String& name) { depthStencilName_ = name; }

    /// Empty for units above 15.
    const String& GetTextureName(unsigned unit) const;
    /// Empty when the command has no such parameter.
    const Variant& GetShaderParameter(const String& name) const;
    unsigned GetNumOutputs() const { return outputNames_.Size(); }
    /// Empty when out of range.
    const String& GetOutputName(unsigned index) const;
    const String& GetDepthStencilName() const { return depthStencilName_; }

    String tag_;
    RenderCommandType type_ = CMD_NONE;
    RenderCommandSortMode sortMode_ = SORT_FRONTTOBACK;
    /// Scene pass of scene pass and forward lights commands.
    String pass_;
    /// A label the view interprets.
    String metadata_;
    String vertexShaderName_;
    String pixelShaderName_;
    String vertexShaderDefines_;
    String pixelShaderDefines_;
    /// Render target or texture resource name bound per texture unit.
    String textureNames_[MAX_TEXTURE_UNITS];
    HashMap<StringHash, Variant> shaderParameters_;
    /// Colour outputs; "viewport" is the view's destination.
    Vector<String> outputNames_;
    String depthStencilName_;
    /// CLEAR_COLOR, CLEAR_DEPTH and CLEAR_STENCIL.
    unsigned clearFlags_ = 0;
    Color clearColor_;
    float clearDepth_ = 1.0f;
    unsigned clearStencil_ = 0;
    bool enabled_ = true;
    /// Clear to the fog colour of the view's zone instead of the clear colour.
    bool useFogColor_ = false;
    /// A scene pass writes light masks into the stencil buffer.
    bool markToStencil_ = false;
    /// A forward lights command may use lit base passes.
    bool useLitBase_ = true;
    bool vertexLights_ = false;
};

/// Render targets and commands. Several viewports may share one path: a game that wants its own variant
/// clones it first.
class RenderPath : public RefCounted
{
public:
    RenderPath();
    ~RenderPath() override;

    /// A new path with copies of both lists.
    SharedPtr<RenderPath> Clone() const;
    /// Empty both lists, then append the file. The lists stay empty when it fails.
    bool Load(XMLFile* file);
    /// Append the targets and commands of a file; false for a null file or a document without a root. A
    /// target whose size is not a finite positive number is reported.
    bool Append(XMLFile* file);
    /// Enable or disable every target and command whose tag matches, ignoring case.
    void SetEnabled(const String& tag, bool active);
    void ToggleEnabled(const String& tag);
    /// Replace at an existing index, append at the count, ignore larger indices.
    void SetRenderTarget(unsigned index, const RenderTargetInfo& info);
    void AddRenderTarget(const RenderTargetInfo& info);
    /// Nothing past the end.
    void RemoveRenderTarget(unsigned index);
    /// The first target of that name, ignoring case.
    void RemoveRenderTarget(const String& name);
    /// Every target of that tag, ignoring case.
    void RemoveRenderTargets(const String& tag);
    /// Replace at an existing index, append at the count, ignore larger indices.
    void SetCommand(unsigned index, const RenderPathCommand& command);
    void AddCommand(const RenderPathCommand& command);
    /// At the index, or at the end when the index is past it.
    void InsertCommand(unsigned index, const RenderPathCommand& command);
    /// Nothing past the end.
    void RemoveCommand(unsigned index);
    /// Every command of that tag, ignoring case.
    void RemoveCommands(const String& tag);
    /// Change the parameter in every command that already has it.
    void SetShaderParameter(const String& name, const Variant& value);

    unsigned GetNumRenderTargets() const { return renderTargets_.Size(); }
    unsigned GetNumCommands() const { return commands_.Size(); }
    /// Null when out of range.
    RenderTargetInfo* GetRenderTarget(unsigned index)
    {
        return index < renderTargets_.Size() ? &renderTargets_[index] : nullptr;
    }
    /// Null when out of range.
    RenderPathCommand* GetCommand(unsigned index) { return index < commands_.Size() ? &commands_[index] : nullptr; }
    /// The value in the first command that has the parameter, else empty.
    const Variant& GetShaderParameter(const String& name) const;

    Vector<RenderTargetInfo> renderTargets_;
    Vector<RenderPathCommand> commands_;
};

}
