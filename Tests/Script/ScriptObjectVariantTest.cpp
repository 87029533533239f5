/*
 * Checks that a Variant can carry a script object as a void pointer that reads back only while
 * that object is alive. The fixture builds a module with a script class Thing derived from
 * ScriptObject and creates instances of it through the engine. The first test stores, copies and
 * re-stores such objects, releases them, and checks that every variant then reads null, even after
 * many new objects may have reused the freed memory. The second test checks that plain pointers,
 * tagged pointers, integers, empty variants and a stored null never read back as script objects.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptObjectVariant.h>

#include <angelscript.h>
#include <gtest/gtest.h>

#include <vector>

using namespace Morvek;

namespace
{

// context_ is declared before script_, so it is constructed first and the Script receives a live
// context.
struct ObjectFixture
{
    ObjectFixture() : context_(new Context()), script_(new Script(context_))
    {
        asIScriptEngine* engine = script_->GetScriptEngine();
        module_ = engine->GetModule("objects", asGM_ALWAYS_CREATE);
        module_->AddScriptSection("objects", "class Thing : ScriptObject { int value; }\n");
        // EXPECT is used rather than ASSERT, so a failed build does not stop here but leaves type_
        // null; the test checks that before creating objects.
        EXPECT_GE(module_->Build(), 0);
        type_ = module_->GetTypeInfoByName("Thing");
    }

    // Under AngelScript's rules the caller holds the new object's one reference, so a single
    // Release ends its life.
    asIScriptObject* Create()
    {
        return static_cast<asIScriptObject*>(script_->GetScriptEngine()->CreateScriptObject(type_));
    }

    SharedPtr<Context> context_;
    SharedPtr<Script> script_;
    asIScriptModule* module_ = nullptr;
    asITypeInfo* type_ = nullptr;
};

}

TEST(ScriptObjectVariant, ReadBackOnlyWhileAlive)
{
    ObjectFixture f;
    // Without this guard, Create would be handed a null type after a failed build.
    ASSERT_NE(f.type_, nullptr);
    asIScriptObject* object = f.Create();
    Variant held;
    SetVariantScriptObject(held, object);
    // Storing gives a plain VAR_VOIDPTR variant whose raw pointer is the object itself.
    EXPECT_EQ(held.GetType(), VAR_VOIDPTR);
    EXPECT_EQ(held.GetVoidPtr(), object);
    EXPECT_EQ(GetVariantScriptObject(held), object);
    // A copied variant reads back the same object as the original.
    Variant copy(held);
    EXPECT_EQ(GetVariantScriptObject(copy), object);
    // Storing the same live object again keeps it readable through both variants.
    Variant again;
    SetVariantScriptObject(again, object);
    EXPECT_EQ(GetVariantScriptObject(held), object);
    EXPECT_EQ(GetVariantScriptObject(again), object);
    // No reference is held: the object dies with its last script reference.
    object->Release();
    // The release ends the object's life, and from then on both the original and its copy read
    // null.
    EXPECT_EQ(GetVariantScriptObject(held), nullptr);
    EXPECT_EQ(GetVariantScriptObject(copy), nullptr);

    // New objects, some at the freed address, are never reached through the old variants.
    std::vector<asIScriptObject*> objects;
    // Creating 200 objects makes it likely that one lands at the freed address, so the null checks
    // that follow cover address reuse.
    std::vector<Variant> variants(200);
    for (unsigned i = 0; i < variants.size(); ++i)
    {
        objects.push_back(f.Create());
        SetVariantScriptObject(variants[i], objects.back());
    }
    EXPECT_EQ(GetVariantScriptObject(held), nullptr);
    EXPECT_EQ(GetVariantScriptObject(again), nullptr);
    for (unsigned i = 0; i < variants.size(); ++i)
        EXPECT_EQ(GetVariantScriptObject(variants[i]), objects[i]);
    for (asIScriptObject* live : objects)
        live->Release();
    // Once every object is released, every one of the 200 variants reads null.
    for (const Variant& variant : variants)
        EXPECT_EQ(GetVariantScriptObject(variant), nullptr);
}

TEST(ScriptObjectVariant, OtherValuesAreNoScriptObjects)
{
    int plain = 0;
    // A bare void pointer stored without SetVariantScriptObject is not taken for a script object.
    Variant pointer(static_cast<void*>(&plain));
    EXPECT_EQ(GetVariantScriptObject(pointer), nullptr);
    Variant tagged;
    // A void pointer stored with some other tag is rejected as well, so the VAR_VOIDPTR type alone
    // is not enough to be recognised.
    tagged.SetVoidPtr(&plain, 12345);
    EXPECT_EQ(GetVariantScriptObject(tagged), nullptr);
    EXPECT_EQ(GetVariantScriptObject(Variant(5)), nullptr);
    EXPECT_EQ(GetVariantScriptObject(Variant()), nullptr);
    Variant null;
    // Storing null still sets the type to VAR_VOIDPTR, yet the value reads back as null.
    SetVariantScriptObject(null, nullptr);
    EXPECT_EQ(null.GetType(), VAR_VOIDPTR);
    EXPECT_EQ(GetVariantScriptObject(null), nullptr);
}
