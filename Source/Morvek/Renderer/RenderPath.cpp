/*
 * Reads render path definitions from XML into a list of render target descriptions and an ordered
 * list of commands, and lets them be edited afterwards. RenderPath::Load empties both lists and
 * hands the file to Append, which builds each entry with RenderTargetInfo::Load or
 * RenderPathCommand::Load, dropping unnamed targets and commands of no known type. GetPixelSize
 * turns a stored size and size mode into pixels for a viewport through TargetDimension. The tag
 * methods match tags ignoring case and walk both lists, while shader parameters live in each
 * command, keyed by the hash of their name.
 */
#include <Morvek/Renderer/RenderPath.h>

#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Resources/XMLFile.h>

#include <cmath>

namespace Morvek
{

// The position of each name is its RenderCommandType value, since the index GetStringListIndex
// finds is cast straight to the enum: "quad" at 3 gives CMD_QUAD. The trailing nullptr ends the
// list.
static const char* commandTypeNames[] = {"none", "clear", "scenepass", "quad", "forwardlights", "lightvolumes",
    "renderui", nullptr};

// Indexed the same way as RenderCommandSortMode: "backtofront" at 1 gives SORT_BACKTOFRONT.
static const char* sortModeNames[] = {"fronttoback", "backtofront", nullptr};

// The first output name of every loaded command.
static const String VIEWPORT_OUTPUT("viewport");

RenderTargetInfo::RenderTargetInfo() : format_(Graphics::GetRGBFormat()) {}

void RenderTargetInfo::Load(const XMLElement& element)
{
    // The name is not checked here: Append skips a target whose trimmed name is empty.
    name_ = element.GetAttribute("name");
    tag_ = element.GetAttribute("tag");
    if (element.HasAttribute("enabled"))
        enabled_ = element.GetBool("enabled");
    // An unlisted or missing format name gives RGB.
    format_ = Graphics::GetFormat(element.GetAttribute("format"));
    if (element.HasAttribute("filter"))
        filtered_ = element.GetBool("filter");
    if (element.HasAttribute("srgb"))
        sRGB_ = element.GetBool("srgb");
    if (element.HasAttribute("persistent"))
        persistent_ = element.GetBool("persistent");

    // The order matters. "size" is read first, then a divisor or multiplier overwrites it and sets
    // the mode, and "width" or "height" replace single parts last. For example, sizedivisor="2 2"
    // with height="4" gives (2, 4) in divisor mode.
    if (element.HasAttribute("size"))
        size_ = element.GetVector2("size");
    if (element.HasAttribute("sizedivisor"))
    {
        size_ = element.GetVector2("sizedivisor");
        sizeMode_ = SIZE_VIEWPORTDIVISOR;
    }
    else if (element.HasAttribute("rtsizedivisor"))
    {
        // Read exactly as "sizedivisor", which wins when both are given.
        size_ = element.GetVector2("rtsizedivisor");
        sizeMode_ = SIZE_VIEWPORTDIVISOR;
    }
    else if (element.HasAttribute("sizemultiplier"))
    {
        size_ = element.GetVector2("sizemultiplier");
        sizeMode_ = SIZE_VIEWPORTMULTIPLIER;
    }
    if (element.HasAttribute("width"))
        size_.x = element.GetFloat("width");
    if (element.HasAttribute("height"))
        size_.y = element.GetFloat("height");
}

bool RenderTargetInfo::HasValidSize() const
{
    // size_ starts at zero, so a target with no size attribute fails this check too. Append
    // reports the failure only when a size attribute is present.
    return std::isfinite(size_.x) && std::isfinite(size_.y) && size_.x > 0.0f && size_.y > 0.0f;
}

namespace
{

// One axis in pixels, rounded half up. A divisor of 2 on 1280 gives 640, a multiplier of 0.5 on
// 1281 gives 640.5 + 0.5 = 641, and an absolute 100.4 gives 100.
int TargetDimension(float size, int viewSize, RenderTargetSizeMode mode)
{
    // Casting a NaN or an infinity is undefined, and a divisor near zero would ask for the largest texture the
    // device has: a part that is not a finite positive number is taken as 1 pixel.
    if (!std::isfinite(size) || size <= 0.0f)
        return 1;
    float pixels = size;
    if (mode == SIZE_VIEWPORTDIVISOR)
        pixels = (float)viewSize / size;
    else if (mode == SIZE_VIEWPORTMULTIPLIER)
        pixels = size * (float)viewSize;
    // Out-of-range sizes saturate here; the renderer clamps them to what a texture can have.
    const float largest = (float)M_MAX_INT / 2.0f;
    // Written as a negated comparison so that an infinity from an overflowing multiplier also
    // lands here. Half of M_MAX_INT leaves room for the added 0.5 before the cast.
    if (!(pixels < largest))
        return (int)largest;
    // Results under half a pixel, or from a zero or negative view size, come out as 1: a divisor
    // of 4000 on 1000 gives 0.25, which becomes 1.
    return Max((int)(pixels + 0.5f), 1);
}

}

IntVector2 RenderTargetInfo::GetPixelSize(const IntVector2& viewSize) const
{
    // Both axes use the one size mode.
    return IntVector2(TargetDimension(size_.x, viewSize.x, sizeMode_), TargetDimension(size_.y, viewSize.y, sizeMode_));
}

void RenderPathCommand::Load(const XMLElement& element)
{
    // A missing or unknown type, in any letter case, gives CMD_NONE, and Append drops such
    // commands.
    type_ = static_cast<RenderCommandType>(
        GetStringListIndex(element.GetAttributeLower("type"), commandTypeNames, CMD_NONE, false));
    tag_ = element.GetAttribute("tag");
    if (element.HasAttribute("enabled"))
        enabled_ = element.GetBool("enabled");
    if (element.HasAttribute("metadata"))
        metadata_ = element.GetAttribute("metadata");

    // Only the attributes that belong to the type are read; others on the element are ignored.
    switch (type_)
    {
    case CMD_CLEAR:
        if (element.HasAttribute("color"))
        {
            clearFlags_ |= CLEAR_COLOR;
            // "fog" in any case, with surrounding spaces, still sets CLEAR_COLOR but leaves
            // clearColor_ at its default.
            if (element.GetAttributeLower("color").Trimmed() == "fog")
                useFogColor_ = true;
            else
                clearColor_ = element.GetColor("color");
        }
        if (element.HasAttribute("depth"))
        {
            clearFlags_ |= CLEAR_DEPTH;
            clearDepth_ = element.GetFloat("depth");
        }
        if (element.HasAttribute("stencil"))
        {
            clearFlags_ |= CLEAR_STENCIL;
            clearStencil_ = element.GetUInt("stencil");
        }
        break;

    case CMD_SCENEPASS:
        pass_ = element.GetAttribute("pass");
        // A missing or unknown sort name gives front to back.
        sortMode_ = static_cast<RenderCommandSortMode>(
            GetStringListIndex(element.GetAttributeLower("sort"), sortModeNames, SORT_FRONTTOBACK, false));
        if (element.HasAttribute("marktostencil"))
            markToStencil_ = element.GetBool("marktostencil");
        if (element.HasAttribute("vertexlights"))
            vertexLights_ = element.GetBool("vertexlights");
        break;

    case CMD_FORWARDLIGHTS:
        pass_ = element.GetAttribute("pass");
        if (element.HasAttribute("uselitbase"))
            useLitBase_ = element.GetBool("uselitbase");
        break;

    case CMD_QUAD:
    case CMD_LIGHTVOLUMES:
        vertexShaderName_ = element.GetAttribute("vs");
        pixelShaderName_ = element.GetAttribute("ps");
        vertexShaderDefines_ = element.GetAttribute("vsdefines");
        pixelShaderDefines_ = element.GetAttribute("psdefines");
        // Light volume commands take shader names and defines only; only quads read "parameter"
        // children, and a later duplicate name replaces an earlier one.
        if (type_ == CMD_QUAD)
        {
            for (XMLElement parameter = element.GetChild("parameter"); !parameter.IsNull();
                 parameter = parameter.GetNext("parameter"))
                SetShaderParameter(parameter.GetAttribute("name"),
                    Material::ParameterValueFromText(parameter.GetAttribute("value")));
        }
        break;

    default:
        break;
    }

    // A loaded command draws into the view's destination unless it says otherwise.
    outputNames_.Push(VIEWPORT_OUTPUT);
    // The "output" attribute replaces only entry 0, the "viewport" entry pushed just above.
    if (element.HasAttribute("output"))
        outputNames_[0] = element.GetAttribute("output");
    if (element.HasAttribute("depthstencil"))
        depthStencilName_ = element.GetAttribute("depthstencil");

    for (XMLElement output = element.GetChild("output"); !output.IsNull(); output = output.GetNext("output"))
    {
        // An output child without an index writes entry 0. Indices at or above MAX_RENDERTARGETS
        // are skipped, and a gap is filled with empty names: index 2 on a one-entry list resizes
        // it to 3, leaving entry 1 empty.
        const unsigned index = output.HasAttribute("index") ? output.GetUInt("index") : 0;
        if (index >= MAX_RENDERTARGETS)
            continue;
        if (index >= outputNames_.Size())
            outputNames_.Resize(index + 1);
        outputNames_[index] = output.GetAttribute("name");
    }

    for (XMLElement texture = element.GetChild("texture"); !texture.IsNull(); texture = texture.GetNext("texture"))
    {
        // A child without a unit binds unit 0. Whatever the name lookup returns at or above
        // MAX_TEXTURE_UNITS is ignored.
        const unsigned unit =
            texture.HasAttribute("unit") ? Material::TextureUnitFromName(texture.GetAttribute("unit")) : 0;
        if (unit < MAX_TEXTURE_UNITS)
            textureNames_[unit] = texture.GetAttribute("name");
    }
}

void RenderPathCommand::SetTextureName(unsigned unit, const String& name)
{
    if (unit < MAX_TEXTURE_UNITS)
        textureNames_[unit] = name;
}

void RenderPathCommand::SetShaderParameter(const String& name, const Variant& value)
{
    shaderParameters_[StringHash(name)] = value;
}

void RenderPathCommand::RemoveShaderParameter(const String& name) { shaderParameters_.Erase(StringHash(name)); }

// At least one output is kept: 0 becomes 1, and a count above MAX_RENDERTARGETS becomes
// MAX_RENDERTARGETS. Shrinking drops trailing names.
void RenderPathCommand::SetNumOutputs(unsigned num) { outputNames_.Resize(Clamp(num, 1u, MAX_RENDERTARGETS)); }

// The list grows by one at most, so it never gains gaps; indices past the count are ignored.
void RenderPathCommand::SetOutputName(unsigned index, const String& name)
{
    if (index < outputNames_.Size())
        outputNames_[index] = name;
    else if (index == outputNames_.Size() && index < MAX_RENDERTARGETS)
        outputNames_.Push(name);
}

const String& RenderPathCommand::GetTextureName(unsigned unit) const
{
    // The lookups return a reference to a shared empty value, never null.
    return unit < MAX_TEXTURE_UNITS ? textureNames_[unit] : String::EMPTY;
}

const Variant& RenderPathCommand::GetShaderParameter(const String& name) const
{
    HashMap<StringHash, Variant>::ConstIterator i = shaderParameters_.Find(StringHash(name));
    return i != shaderParameters_.End() ? i->second_ : Variant::EMPTY;
}

const String& RenderPathCommand::GetOutputName(unsigned index) const
{
    return index < outputNames_.Size() ? outputNames_[index] : String::EMPTY;
}

RenderPath::RenderPath() = default;

RenderPath::~RenderPath() = default;

SharedPtr<RenderPath> RenderPath::Clone() const
{
    SharedPtr<RenderPath> clone(new RenderPath());
    clone->renderTargets_ = renderTargets_;
    clone->commands_ = commands_;
    return clone;
}

bool RenderPath::Load(XMLFile* file)
{
    // Clearing first means a failed Append leaves both lists empty.
    renderTargets_.Clear();
    commands_.Clear();
    return Append(file);
}

bool RenderPath::Append(XMLFile* file)
{
    // Only a null file or a missing root fails; a root with no recognised children succeeds and
    // appends nothing.
    if (!file)
        return false;
    const XMLElement root = file->GetRoot();
    if (root.IsNull())
        return false;

    for (XMLElement element = root.GetChild("rendertarget"); !element.IsNull();
         element = element.GetNext("rendertarget"))
    {
        RenderTargetInfo info;
        info.Load(element);
        // A name of only whitespace counts as empty.
        if (info.name_.Trimmed().Empty())
            continue;
        // A target without any size attribute is 1 x 1 pixels as it always was; one with a size that is not
        // a finite positive number is a mistake worth a word.
        if (!info.HasValidSize() &&
            (element.HasAttribute("size") || element.HasAttribute("sizedivisor") ||
                element.HasAttribute("rtsizedivisor") || element.HasAttribute("sizemultiplier") ||
                element.HasAttribute("width") || element.HasAttribute("height")))
        {
            // Indexed by sizeMode_, in the order of RenderTargetSizeMode.
            static const char* const modeNames[] = {"size", "size divisor", "size multiplier"};
            ReportFailure("Render path", file->GetName(),
                ToString("render target '%s' has the %s %s: a part that is not a finite number above zero is "
                         "taken as 1 pixel",
                    info.name_.CString(), modeNames[info.sizeMode_], info.size_.ToString().CString()));
        }
        // A target with an invalid size is reported but still kept.
        renderTargets_.Push(info);
    }

    for (XMLElement element = root.GetChild("command"); !element.IsNull(); element = element.GetNext("command"))
    {
        RenderPathCommand command;
        command.Load(element);
        if (command.type_ != CMD_NONE)
            commands_.Push(command);
    }
    return true;
}

void RenderPath::SetEnabled(const String& tag, bool active)
{
    for (RenderTargetInfo& target : renderTargets_)
    {
        // Compare returns 0 when the strings are equal; false makes it ignore case. An empty tag
        // matches every untagged target and command.
        if (!target.tag_.Compare(tag, false))
            target.enabled_ = active;
    }
    for (RenderPathCommand& command : commands_)
    {
        if (!command.tag_.Compare(tag, false))
            command.enabled_ = active;
    }
}

// Each match flips on its own, so a group in mixed states stays mixed, inverted.
void RenderPath::ToggleEnabled(const String& tag)
{
    for (RenderTargetInfo& target : renderTargets_)
    {
        if (!target.tag_.Compare(tag, false))
            target.enabled_ = !target.enabled_;
    }
    for (RenderPathCommand& command : commands_)
    {
        if (!command.tag_.Compare(tag, false))
            command.enabled_ = !command.enabled_;
    }
}

// Indices past the count are ignored, keeping the list free of gaps.
void RenderPath::SetRenderTarget(unsigned index, const RenderTargetInfo& info)
{
    if (index < renderTargets_.Size())
        renderTargets_[index] = info;
    else if (index == renderTargets_.Size())
        renderTargets_.Push(info);
}

void RenderPath::AddRenderTarget(const RenderTargetInfo& info) { renderTargets_.Push(info); }

void RenderPath::RemoveRenderTarget(unsigned index)
{
    if (index < renderTargets_.Size())
        renderTargets_.Erase(index);
}

void RenderPath::RemoveRenderTarget(const String& name)
{
    // Only the first match in list order is removed.
    for (unsigned i = 0; i < renderTargets_.Size(); ++i)
    {
        if (!renderTargets_[i].name_.Compare(name, false))
        {
            renderTargets_.Erase(i);
            return;
        }
    }
}

void RenderPath::RemoveRenderTargets(const String& tag)
{
    // The walk goes backwards so each Erase shifts only entries already visited; a forward walk
    // would skip the entry after each removed one.
    for (unsigned i = renderTargets_.Size(); i-- > 0;)
    {
        if (!renderTargets_[i].tag_.Compare(tag, false))
            renderTargets_.Erase(i);
    }
}

void RenderPath::SetCommand(unsigned index, const RenderPathCommand& command)
{
    if (index < commands_.Size())
        commands_[index] = command;
    else if (index == commands_.Size())
        commands_.Push(command);
}

void RenderPath::AddCommand(const RenderPathCommand& command) { commands_.Push(command); }

void RenderPath::InsertCommand(unsigned index, const RenderPathCommand& command)
{
    // An index past the end appends.
    commands_.Insert(Min(index, commands_.Size()), command);
}

void RenderPath::RemoveCommand(unsigned index)
{
    if (index < commands_.Size())
        commands_.Erase(index);
}

void RenderPath::RemoveCommands(const String& tag)
{
    for (unsigned i = commands_.Size(); i-- > 0;)
    {
        if (!commands_[i].tag_.Compare(tag, false))
            commands_.Erase(i);
    }
}

// Commands without the parameter are left without it; this never adds one.
void RenderPath::SetShaderParameter(const String& name, const Variant& value)
{
    const StringHash key(name);
    for (RenderPathCommand& command : commands_)
    {
        HashMap<StringHash, Variant>::Iterator i = command.shaderParameters_.Find(key);
        if (i != command.shaderParameters_.End())
            i->second_ = value;
    }
}

// The first command in list order that has the parameter wins, even if later commands hold other
// values.
const Variant& RenderPath::GetShaderParameter(const String& name) const
{
    const StringHash key(name);
    for (const RenderPathCommand& command : commands_)
    {
        HashMap<StringHash, Variant>::ConstIterator i = command.shaderParameters_.Find(key);
        if (i != command.shaderParameters_.End())
            return i->second_;
    }
    return Variant::EMPTY;
}

}
