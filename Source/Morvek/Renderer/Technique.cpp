/*
 * Loads techniques from XML and manages their passes, keyed by pass-type hash value in a fixed
 * hash table. BeginLoad first drops every pass and counts pass elements against
 * MAX_TECHNIQUE_PASSES. It then reads the technique-wide shaders, defines and alpha mask, and
 * creates or updates a Pass for each named element. numPasses_ is kept beside the table and drives
 * the reported memory use and the space reserved by the listing methods. Every Pass setter for a
 * shader name or defines empties that pass's cached variations.
 */
#include <Morvek/Renderer/Technique.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/RenderPassNames.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/Resources/XMLFile.h>

namespace Morvek
{

namespace
{

// GetStringListIndex gives the position of a name in one of these lists, and that position is cast
// to the enum. Each list's order therefore has to match its enum's values, and the null entry ends
// the list.
const char* lightingModeNames[] = {"unlit", "pervertex", "perpixel", nullptr};

const char* blendModeNames[] = {"replace", "add", "multiply", "alpha", "addalpha", "premulalpha", "invdestalpha",
    "subtract", "subtractalpha", nullptr};

const char* compareModeNames[] = {"always", "equal", "notequal", "less", "lessequal", "greater", "greaterequal",
    nullptr};

PassLightingMode DefaultLighting(StringHash type)
{
    if (type == PASS_BASE || type == PASS_ALPHA || type == PASS_MATERIAL || type == PASS_DEFERRED)
        return LIGHTING_PERVERTEX;
    if (type == PASS_LITBASE || type == PASS_LIGHT || type == PASS_LITALPHA)
        return LIGHTING_PERPIXEL;
    return LIGHTING_UNLIT;
}

}

Pass::Pass(StringHash type) : type_(type), lightingMode_(DefaultLighting(type)) {}

Pass::~Pass() = default;

void Pass::SetVertexShader(const String& name)
{
    vertexShader_ = name;
    ReleaseShaders();
}

void Pass::SetPixelShader(const String& name)
{
    pixelShader_ = name;
    ReleaseShaders();
}

void Pass::SetVertexShaderDefines(const String& defines)
{
    vertexShaderDefines_ = defines;
    ReleaseShaders();
}

void Pass::SetPixelShaderDefines(const String& defines)
{
    pixelShaderDefines_ = defines;
    ReleaseShaders();
}

void Pass::ReleaseShaders()
{
    vertexShaders_.Clear();
    pixelShaders_.Clear();
}

Technique::Technique(Context* context) : Resource(context) { UpdateMemoryUse(); }

Technique::~Technique() = default;

void Technique::RegisterObject(Context* context) { context->RegisterFactory<Technique>(); }

bool Technique::BeginLoad(Deserializer& source)
{
    // Passes are removed before parsing, so a failed load leaves none. With numPasses_ now 0, the
    // memory use is just the object's size.
    RemoveAllPasses();
    SetMemoryUse(sizeof(Technique));

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    if (!xml->Load(source))
    {
        ReportFailure("Technique", GetName(), xml->GetLoadFailureReason());
        return false;
    }
    const XMLElement root = xml->GetRoot();
    // Pass lookup is by a small fixed table: a file of thousands of passes would take quadratic time.
    unsigned numPassElements = 0;
    // This first loop only counts, so an oversized file is rejected before any pass is created.
    for (XMLElement element = root.GetChild("pass"); element; element = element.GetNext("pass"))
    {
        if (++numPassElements > MAX_TECHNIQUE_PASSES)
        {
            ReportFailure("Technique", GetName(), ToString("has more than %u passes", MAX_TECHNIQUE_PASSES));
            return false;
        }
    }
    // The technique flags change only when the attribute is present; otherwise they keep their
    // current value.
    if (root.HasAttribute("sm3"))
        isSM3_ = root.GetBool("sm3");
    if (root.HasAttribute("desktop"))
        isDesktop_ = root.GetBool("desktop");
    const String vertexShader = root.GetAttribute("vs");
    const String pixelShader = root.GetAttribute("ps");
    String vertexDefines = root.GetAttribute("vsdefines");
    // The trailing space separates technique defines from pass defines appended later: technique
    // "A" and pass "B" give "A B". With no technique defines, the pass defines stand alone.
    if (!vertexDefines.Empty())
        vertexDefines += ' ';
    String pixelDefines = root.GetAttribute("psdefines");
    if (!pixelDefines.Empty())
        pixelDefines += ' ';
    const bool alphaMask = root.GetBool("alphamask");

    for (XMLElement element = root.GetChild("pass"); element; element = element.GetNext("pass"))
    {
        // Elements without a name create no pass, but the loop above still counted them against
        // the limit.
        if (!element.HasAttribute("name"))
            continue;
        // A repeated name returns the existing pass, so the later element's attributes overwrite
        // the earlier one's.
        Pass* pass = CreatePass(StringHash(element.GetAttribute("name")));

        if (element.HasAttribute("sm3"))
            pass->SetIsSM3(element.GetBool("sm3"));
        if (element.HasAttribute("desktop"))
            pass->SetIsDesktop(element.GetBool("desktop"));
        // A pass naming its own shader takes only its own defines; otherwise it extends the technique's.
        if (element.HasAttribute("vs"))
        {
            pass->SetVertexShader(element.GetAttribute("vs"));
            pass->SetVertexShaderDefines(element.GetAttribute("vsdefines"));
        }
        else
        {
            pass->SetVertexShader(vertexShader);
            pass->SetVertexShaderDefines(vertexDefines + element.GetAttribute("vsdefines"));
        }
        if (element.HasAttribute("ps"))
        {
            pass->SetPixelShader(element.GetAttribute("ps"));
            pass->SetPixelShaderDefines(element.GetAttribute("psdefines"));
        }
        else
        {
            pass->SetPixelShader(pixelShader);
            pass->SetPixelShaderDefines(pixelDefines + element.GetAttribute("psdefines"));
        }
        if (element.HasAttribute("lighting"))
        {
            // An unrecognised name falls back to the default passed in: unlit here, replace for
            // blend and less for the depth test.
            pass->SetLightingMode(static_cast<PassLightingMode>(
                GetStringListIndex(element.GetAttributeLower("lighting"), lightingModeNames, LIGHTING_UNLIT)));
        }
        if (element.HasAttribute("blend"))
        {
            pass->SetBlendMode(static_cast<BlendMode>(
                GetStringListIndex(element.GetAttributeLower("blend"), blendModeNames, BLEND_REPLACE)));
        }
        if (element.HasAttribute("depthtest"))
        {
            const String depthTest = element.GetAttributeLower("depthtest");
            // "false" turns depth testing off by making it always pass, which the name list has no
            // entry for.
            if (depthTest == "false")
                pass->SetDepthTestMode(CMP_ALWAYS);
            else
                pass->SetDepthTestMode(
                    static_cast<CompareMode>(GetStringListIndex(depthTest, compareModeNames, CMP_LESS)));
        }
        if (element.HasAttribute("depthwrite"))
            pass->SetDepthWrite(element.GetBool("depthwrite"));
        // A pass without its own alphamask attribute takes the technique's value.
        pass->SetAlphaMask(element.HasAttribute("alphamask") ? element.GetBool("alphamask") : alphaMask);
    }
    return true;
}

Pass* Technique::CreatePass(StringHash type)
{
    // An existing pass is returned untouched, so numPasses_ and the memory use grow only for new
    // entries.
    if (Pass* existing = GetPass(type))
        return existing;
    SharedPtr<Pass> pass(new Pass(type));
    passes_.Insert(type.Value(), pass);
    ++numPasses_;
    UpdateMemoryUse();
    return pass;
}

void Technique::RemovePass(StringHash type)
{
    // The count drops only when Erase reports that an entry was removed, which keeps it equal to
    // the table's contents.
    if (passes_.Erase(type.Value()))
    {
        --numPasses_;
        UpdateMemoryUse();
    }
}

void Technique::ReleaseShaders()
{
    passes_.ForEach([](unsigned, const SharedPtr<Pass>& pass) { pass->ReleaseShaders(); });
}

Pass* Technique::GetPass(StringHash type) const
{
    SharedPtr<Pass>* pass = passes_.Find(type.Value());
    return pass ? pass->Get() : nullptr;
}

Pass* Technique::GetSupportedPass(StringHash type) const
{
    Pass* pass = GetPass(type);
    // Returns null when the pass is missing, or when it needs SM3 or desktop hardware and the
    // matching support flag is false.
    if (!pass || (pass->IsSM3() && !sm3Support_) || (pass->IsDesktop() && !desktopSupport_))
        return nullptr;
    return pass;
}

Vector<StringHash> Technique::GetPassTypes() const
{
    Vector<StringHash> ret;
    ret.Reserve(numPasses_);
    // Keys are stored as raw hash values and are rebuilt into StringHash here.
    passes_.ForEach([&ret](unsigned type, const SharedPtr<Pass>&) { ret.Push(StringHash(type)); });
    return ret;
}

PODVector<Pass*> Technique::GetPasses() const
{
    PODVector<Pass*> ret;
    ret.Reserve(numPasses_);
    passes_.ForEach([&ret](unsigned, const SharedPtr<Pass>& pass) { ret.Push(pass.Get()); });
    return ret;
}

void Technique::RemoveAllPasses()
{
    passes_.Clear();
    numPasses_ = 0;
}

void Technique::UpdateMemoryUse()
{
    // Only the Technique object and one Pass object per pass are counted; shader names and cached
    // variations are not.
    SetMemoryUse(static_cast<unsigned>(sizeof(Technique) + numPasses_ * sizeof(Pass)));
}

}
