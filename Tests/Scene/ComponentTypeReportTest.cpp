// A program that uses the engine as a library hears of a component type it asks for that no factory creates.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/TypeNameHint.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Scene/SmoothedTransform.h>
#include <Morvek/Scene/SplinePath.h>

#include <gtest/gtest.h>

#include <string>

using namespace Morvek;

TEST(ComponentTypeReport, AComponentAskedForBeforeItsTypeIsRegisteredIsToldToTheProgramsCapture)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> node(new Node(context));
    DiagnosticCapture capture;

    // Asked for before anything registered the scene's types: null, and the program's capture hears why.
    EXPECT_EQ(node->CreateComponent<SmoothedTransform>(), nullptr);
    EXPECT_EQ(node->GetNumComponents(), 0u);
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        "Object type 'SmoothedTransform': no factory is registered for it yet (Engine::Initialize registers the "
        "engine's types)");

    // Registered, it is made without a word; a name given by hand that is close to it is told so.
    RegisterSceneLibrary(context);
    EXPECT_NE(node->CreateComponent<SplinePath>(), nullptr);
    {
        const String name("SplinPath");
        const TypeNameHint named(name);
        EXPECT_EQ(node->CreateComponent(StringHash(name)), nullptr);
    }
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        "Object type 'SplinPath': no such type is registered (did you mean 'SplinePath'?)");
    EXPECT_EQ(node->GetNumComponents(), 1u);
}

// A program that names the type, as a script would, hears of a misspelt one by that name; one that no factory makes
// after the engine registered its types is told that none is registered, not that Initialize would register it.
TEST(ComponentTypeReport, AComponentAskedForByNameIsToldByThatName)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    context->SetEngineTypesRegistered();
    SharedPtr<Node> node(new Node(context));
    DiagnosticCapture capture;
    EXPECT_EQ(node->CreateComponent("SplinePth"), nullptr);
    EXPECT_EQ(node->GetOrCreateComponent(String("Wobbler")), nullptr);
    EXPECT_EQ(node->CreateComponent(Component::GetTypeStatic()), nullptr);
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        "Object type 'SplinePth': no such type is registered (did you mean 'SplinePath'?)\n"
        "Object type 'Wobbler': no such type is registered\n"
        "Object type 'Component': no factory is registered for it");
    EXPECT_NE(node->CreateComponent("SplinePath"), nullptr);
    EXPECT_EQ(std::string(capture.TakeText().CString()), "");
}
