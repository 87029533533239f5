#include <Morvek/Renderer/Material.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/Log.h>
#include <Morvek/Resources/XMLFile.h>

namespace Morvek
{

Material::Material(Context* context) : Resource(context) {}

Material::~Material() = default;

void Material::RegisterObject(Context* context) { context->RegisterFactory<Material>(); }

bool Material::BeginLoad(Deserializer& source)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    if (!xml->Load(source) || xml->GetRoot().GetName() != "material")
    {
        Log::Write(LOG_ERROR, "Failed to load material " + GetName());
        return false;
    }
    cullMode_ = CULL_CCW;
    occlusion_ = true;
    const XMLElement root = xml->GetRoot();
    const XMLElement cull = root.GetChild("cull");
    if (cull)
    {
        const String value = cull.GetAttribute("value").ToLower();
        cullMode_ = value == "none" ? CULL_NONE : value == "cw" ? CULL_CW : CULL_CCW;
    }
    const XMLElement occlusion = root.GetChild("occlusion");
    if (occlusion)
        occlusion_ = occlusion.GetBool("enable");
    SetMemoryUse(sizeof(Material));
    return true;
}

}
