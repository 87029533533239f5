#include "GraphicsContentAPITestSupport.h"

#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Scene/Scene.h>

using namespace Morvek;

namespace GraphicsContentAPITest
{

// A script that writes a box model file of its own: 24 vertices with positions and normals, 36 16-bit indices,
// one geometry of one level, no morphs or bones, the bounding box and the one geometry centre.
const char* const BOX_MODEL_SCRIPT = R"(
void WriteBox(VectorBuffer& buf, float h)
{
    Array<Vector3> normals = {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0),
        Vector3(0, 0, 1), Vector3(0, 0, -1)};
    buf.WriteFileID("KMDL");
    buf.WriteUInt(1);
    buf.WriteUInt(24);
    buf.WriteUInt(3);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    Array<uint16> indices;
    for (uint face = 0; face < 6; ++face)
    {
        Vector3 n = normals[face];
        Vector3 u(n.y, n.z, n.x);
        Vector3 v = n.CrossProduct(u);
        Array<Vector3> corners = {(n + u + v) * h, (n - u + v) * h, (n - u - v) * h, (n + u - v) * h};
        for (uint i = 0; i < 4; ++i)
        {
            buf.WriteVector3(corners[i]);
            buf.WriteVector3(n);
        }
        uint16 base = face * 4;
        // Front faces wind so that (b - a) x (c - a) points outwards.
        bool outwards = (corners[1] - corners[0]).CrossProduct(corners[2] - corners[0]).DotProduct(n) > 0;
        Array<uint16> order = outwards ? Array<uint16> = {0, 1, 2, 0, 2, 3} : Array<uint16> = {0, 2, 1, 0, 3, 2};
        for (uint i = 0; i < 6; ++i)
            indices.Push(base + order[i]);
    }
    buf.WriteUInt(1);
    buf.WriteUInt(36);
    buf.WriteUInt(2);
    for (uint i = 0; i < 36; ++i)
        buf.WriteUShort(indices[i]);
    buf.WriteUInt(1);
    buf.WriteUInt(0);
    buf.WriteUInt(1);
    buf.WriteFloat(0);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    buf.WriteUInt(36);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    buf.WriteBoundingBox(BoundingBox(Vector3(-h, -h, -h), Vector3(h, h, h)));
    buf.WriteVector3(Vector3(0, 0, 0));
}

Model@ LoadBox(float h)
{
    VectorBuffer buf;
    WriteBox(buf, h);
    buf.Seek(0);
    Model@ model = Model("Box");
    return model.Load(buf) ? model : null;
}
)";

void GraphicsContentScriptFixture::SetUp()
{
    context_ = new Context();
    context_->RegisterSubsystem(new FileSystem(context_));
    cache_ = new ResourceCache(context_);
    context_->RegisterSubsystem(cache_);
    RegisterSceneLibrary(context_);
    RegisterGraphicsLibrary(context_);
    script_ = new Script(context_);
    context_->RegisterSubsystem(script_);
    ASSERT_TRUE(cache_->AddResourceDir(String(temp_.Path().c_str())));
    // The default technique of new materials.
    temp_.WriteFile("Techniques/NoTexture.xml", "<technique><pass name=\"base\"/><pass name=\"light\"/></technique>");

    asIScriptEngine* engine = script_->GetScriptEngine();
    ASSERT_NE(engine, nullptr);
    // A refused registration leaves its message and invalidates the whole configuration.
    registrationMessage_ = script_->GetLastMessage().CString();
    harness_ = std::make_unique<MorvekTest::ScriptHarness>(engine);
    ASSERT_TRUE(harness_->RegistrationOk());
    // From here on the test sees the compiler's messages.
    harness_->CaptureMessages();
}

void GraphicsContentScriptFixture::TearDown()
{
    cache_ = nullptr;
    script_ = nullptr;
    context_.Reset();
    // Last: the engine sends its messages to the harness until it is gone.
    harness_.reset();
}

}
