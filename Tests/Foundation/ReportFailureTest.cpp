// The once-per-process failure report, and the factories' report of a type they do not have.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/TypeNameHint.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Morvek;

namespace
{

// Texts are told once per process: every text of these tests is their own, so that they pass after any other.

class ReportedGadget : public Object
{
    MORVEK_OBJECT(ReportedGadget, Object);

public:
    explicit ReportedGadget(Context* context) : Object(context) {}
};

class NeverRegisteredGizmo : public Object
{
    MORVEK_OBJECT(NeverRegisteredGizmo, Object);

public:
    explicit NeverRegisteredGizmo(Context* context) : Object(context) {}
};

class ForgottenWidget : public Object
{
    MORVEK_OBJECT(ForgottenWidget, Object);

public:
    explicit ForgottenWidget(Context* context) : Object(context) {}
};

std::string Text(DiagnosticCapture& capture) { return capture.TakeText().CString(); }

}

TEST(ReportFailure, ATextIsToldOnceAndLetterCaseMakesAnotherText)
{
    DiagnosticCapture capture;
    EXPECT_TRUE(ReportFailure("Model", "Models/OnceOnly.mdl", "was not found"));
    EXPECT_FALSE(ReportFailure("Model", "Models/OnceOnly.mdl", "was not found"));
    EXPECT_EQ(Text(capture), "Model 'Models/OnceOnly.mdl': was not found");

    // Another reason or another name is another failure.
    EXPECT_TRUE(ReportFailure("Model", "Models/OnceOnly.mdl", "is not a model file"));
    EXPECT_TRUE(ReportFailure("Model", "Models/ONCEONLY.mdl", "was not found"));
    EXPECT_FALSE(ReportFailure("Model", "Models/ONCEONLY.mdl", "was not found"));
    EXPECT_EQ(Text(capture),
        "Model 'Models/OnceOnly.mdl': is not a model file\nModel 'Models/ONCEONLY.mdl': was not found");
}

// A repeat adds no text, but the captures open around it learn that a reason was given (so that a caller that adds
// a word of its own when a step said nothing stays quiet); forgetting lets every text be told again.
TEST(ReportFailure, ARepeatCountsAsReportedAndForgettingTellsAgain)
{
    DiagnosticCapture outer;
    EXPECT_TRUE(ReportFailure("Sound", "Sounds/Repeated.wav", "no data chunk"));
    EXPECT_TRUE(outer.HasReports());
    EXPECT_EQ(Text(outer), "Sound 'Sounds/Repeated.wav': no data chunk");
    EXPECT_FALSE(outer.HasReports());
    {
        DiagnosticCapture inner;
        EXPECT_FALSE(ReportFailure("Sound", "Sounds/Repeated.wav", "no data chunk"));
        EXPECT_TRUE(inner.HasReports());
        EXPECT_EQ(Text(inner), "");
        EXPECT_FALSE(inner.HasReports());
        EXPECT_FALSE(ReportFailure("Sound", "Sounds/Repeated.wav", "no data chunk"));
    }
    // The inner capture hands the repeat on as it hands on text.
    EXPECT_TRUE(outer.HasReports());
    EXPECT_EQ(Text(outer), "");

    ForgetReportedFailures();
    EXPECT_TRUE(ReportFailure("Sound", "Sounds/Repeated.wav", "no data chunk"));
    EXPECT_EQ(Text(outer), "Sound 'Sounds/Repeated.wav': no data chunk");
}

TEST(ReportFailureThreaded, ThreadsReportingTheSameTextTellItOnce)
{
    // Threads have no capture open: they write to standard error.
    testing::internal::CaptureStderr();
    std::atomic<int> told{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&told] {
            for (int i = 0; i < 200; ++i)
            {
                if (ReportFailure("Sound", "Sounds/Threaded.wav", "was not found"))
                    ++told;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(told.load(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sound 'Sounds/Threaded.wav': was not found\n");
}

TEST(ReportFailure, TheFactoriesTellATypeTheyDoNotHaveByItsName)
{
    SharedPtr<Context> context(new Context());
    context->RegisterFactory<ReportedGadget>();
    DiagnosticCapture capture;

    // A class of the program asked for before anything registered it (a component type before the engine started).
    EXPECT_EQ(context->CreateObject<NeverRegisteredGizmo>(), nullptr);
    EXPECT_EQ(Text(capture),
        "Object type 'NeverRegisteredGizmo': no factory is registered for it yet (Engine::Initialize registers the "
        "engine's types)");

    // A name from a script, misspelt: told with the registered name it is closest to.
    {
        const String name("ReportedGadgett");
        const TypeNameHint named(name);
        EXPECT_EQ(context->CreateObject(StringHash(name)), nullptr);
    }
    EXPECT_EQ(Text(capture),
        "Object type 'ReportedGadgett': no such type is registered (did you mean 'ReportedGadget'?)");

    // Nothing close; and a hash nobody named.
    {
        const String name("Xylophone");
        const TypeNameHint named(name);
        EXPECT_EQ(context->CreateObject(StringHash(name)), nullptr);
    }
    const StringHash anonymous("NameOnlyThisTestHashes");
    EXPECT_EQ(context->CreateObject(anonymous), nullptr);
    EXPECT_EQ(Text(capture),
        "Object type 'Xylophone': no such type is registered\nObject type '#" +
            std::string(anonymous.ToString().CString()) + "': no such type is registered");

    // Looking whether a type exists says nothing; a registered one is created silently.
    EXPECT_TRUE(context->GetTypeName(anonymous).Empty());
    EXPECT_NE(context->CreateObject<ReportedGadget>(), nullptr);
    EXPECT_EQ(Text(capture), "");
}

// Once the engine's types are registered, a class without a factory is told plainly that none is registered.
TEST(ReportFailure, AfterTheEngineRegisteredItsTypesAMissingFactoryIsNotBlamedOnInitialize)
{
    SharedPtr<Context> context(new Context());
    EXPECT_FALSE(context->GetEngineTypesRegistered());
    context->SetEngineTypesRegistered();
    EXPECT_TRUE(context->GetEngineTypesRegistered());
    DiagnosticCapture capture;
    EXPECT_EQ(context->CreateObject<ForgottenWidget>(), nullptr);
    EXPECT_EQ(Text(capture), "Object type 'ForgottenWidget': no factory is registered for it");
}

// A type asked for by name, as a program writes it, is told by that name rather than by its hash.
TEST(ReportFailure, ATypeAskedForByNameIsToldByThatName)
{
    SharedPtr<Context> context(new Context());
    context->RegisterFactory<ReportedGadget>();
    DiagnosticCapture capture;
    EXPECT_EQ(context->CreateObject("ReportedGadjet"), nullptr);
    EXPECT_EQ(context->CreateObject(String("Trombone")), nullptr);
    EXPECT_EQ(Text(capture),
        "Object type 'ReportedGadjet': no such type is registered (did you mean 'ReportedGadget'?)\n"
        "Object type 'Trombone': no such type is registered");
    EXPECT_NE(context->CreateObject("ReportedGadget"), nullptr);
    EXPECT_EQ(Text(capture), "");
}

TEST(ReportFailure, AHintNamesOnlyTheTypeMadeFromIt)
{
    SharedPtr<Context> context(new Context());
    DiagnosticCapture capture;
    const String outer("OuterHintedName");
    const TypeNameHint named(outer);
    {
        const String inner("InnerHintedName");
        const TypeNameHint innerNamed(inner);
        EXPECT_EQ(*TypeNameHint::GetCurrent(), inner);
    }
    EXPECT_EQ(*TypeNameHint::GetCurrent(), outer);
    // Another hash than the hinted name's is not given that name.
    const StringHash other("SomethingElseEntirely");
    EXPECT_EQ(context->CreateObject(other), nullptr);
    EXPECT_EQ(Text(capture),
        "Object type '#" + std::string(other.ToString().CString()) + "': no such type is registered");
}
