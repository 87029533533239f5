/*
 * Checks ObjectAnimation's table of named attribute animations: adding, replacing, removing, the
 * events announced for each, and round trips through files and XML. Watcher logs each announcement
 * as '+name' or '-name' and appends '?' when the entry cannot be found at that moment, so a log
 * records both the order of events and whether the entry still existed. Meddler removes entry "A"
 * again from inside a removal handler, only on its first call. Each test gets its own context,
 * object animation, watcher and temporary directory from the fixture.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/ObjectAnimation.h>
#include <Morvek/Scene/ValueAnimation.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Records the announcements of one object animation, and whether the entry still existed then.
class Watcher : public Object
{
    MORVEK_OBJECT(Watcher, Object);

public:
    Watcher(Context* context, ObjectAnimation* watched) : Object(context), watched_(watched)
    {
        // Subscribes only to events sent by the watched object animation.
        SubscribeToEvent(watched, E_ATTRIBUTEANIMATIONADDED, MORVEK_HANDLER(Watcher, HandleAdded));
        SubscribeToEvent(watched, E_ATTRIBUTEANIMATIONREMOVED, MORVEK_HANDLER(Watcher, HandleRemoved));
    }

    void HandleAdded(StringHash, VariantMap& eventData) { Record("+", eventData); }
    void HandleRemoved(StringHash, VariantMap& eventData) { Record("-", eventData); }

    void Record(const char* kind, VariantMap& eventData)
    {
        using namespace AttributeAnimationAdded;
        // The added event's parameter names are used for both kinds of event, so the removed
        // handler reads the same keys.
        const String name = eventData[P_ATTRIBUTEANIMATIONNAME].GetString();
        // The event must name the object animation that sent it.
        EXPECT_EQ(eventData[P_OBJECTANIMATION].GetPtr(), watched_);
        // Looks the name up while the event is being handled, so the log shows whether the entry
        // still existed then.
        const bool present = watched_->GetAttributeAnimationInfo(name) != nullptr;
        log_.push_back(std::string(kind) + name.CString() + (present ? "" : "?"));
    }

    ObjectAnimation* watched_;
    std::vector<std::string> log_;
};

// Removes the entry itself when its removal is announced.
class Meddler : public Object
{
    MORVEK_OBJECT(Meddler, Object);

public:
    Meddler(Context* context, ObjectAnimation* target) : Object(context), target_(target)
    {
        SubscribeToEvent(target, E_ATTRIBUTEANIMATIONREMOVED, MORVEK_HANDLER(Meddler, HandleRemoved));
    }
    void HandleRemoved(StringHash, VariantMap&)
    {
        // The counter lets only the first removal act. The nested removal announces again and
        // lands here with depth_ 1.
        if (depth_++ == 0)
            target_->RemoveAttributeAnimation("A");
    }
    ObjectAnimation* target_;
    int depth_ = 0;
};

class ObjectAnimationTest : public ::testing::Test
{
protected:
    SharedPtr<ValueAnimation> MakeAnimation(float from, float to)
    {
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
        animation->SetKeyFrame(0.0f, Variant(from));
        animation->SetKeyFrame(1.0f, Variant(to));
        return animation;
    }

    // Members are initialised in declaration order. The watcher needs the object animation, and
    // the object animation needs the context.
    SharedPtr<Context> context_{new Context()};
    SharedPtr<ObjectAnimation> objectAnimation_{new ObjectAnimation(context_)};
    SharedPtr<Watcher> watcher_{new Watcher(context_, objectAnimation_)};
    MorvekTest::TempDirectory dir_;
};

TEST_F(ObjectAnimationTest, AddingStoresReplacesAndAnnounces)
{
    SharedPtr<ValueAnimation> first = MakeAnimation(0.0f, 1.0f);
    SharedPtr<ValueAnimation> second = MakeAnimation(1.0f, 2.0f);
    objectAnimation_->AddAttributeAnimation("Speed", first, WM_CLAMP, -2.0f);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimation("Speed"), first);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimationWrapMode("Speed"), WM_CLAMP);
    // A negative speed such as -2 is stored as 0.
    EXPECT_EQ(objectAnimation_->GetAttributeAnimationSpeed("Speed"), 0.0f);
    EXPECT_EQ(first->GetOwner(), objectAnimation_);

    // Replacing an entry under the same name is announced as another add.
    objectAnimation_->AddAttributeAnimation("Speed", second, WM_ONCE, 3.0f);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimation("Speed"), second);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimationSpeed("Speed"), 3.0f);
    // The replaced animation keeps its owner.
    EXPECT_EQ(first->GetOwner(), objectAnimation_);

    // A null animation creates no entry and announces nothing.
    objectAnimation_->AddAttributeAnimation("Nothing", nullptr);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimationInfos().Size(), 1u);
    EXPECT_EQ(watcher_->log_, (std::vector<std::string>{"+Speed", "+Speed"}));

    // Defaults for names without an entry; names compare exactly.
    EXPECT_EQ(objectAnimation_->GetAttributeAnimation("speed"), nullptr);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimationWrapMode("speed"), WM_LOOP);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimationSpeed("speed"), 1.0f);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimationInfo("speed"), nullptr);
}

TEST_F(ObjectAnimationTest, RemovalIsAnnouncedWhileTheEntryStillExists)
{
    SharedPtr<ValueAnimation> shared = MakeAnimation(0.0f, 1.0f);
    objectAnimation_->AddAttributeAnimation("A", shared);
    objectAnimation_->AddAttributeAnimation("B", MakeAnimation(0.0f, 2.0f));
    objectAnimation_->AddAttributeAnimation("C", shared);
    watcher_->log_.clear();

    objectAnimation_->RemoveAttributeAnimation("B");
    // A name with no entry announces nothing.
    objectAnimation_->RemoveAttributeAnimation("Missing");
    EXPECT_EQ(watcher_->log_, (std::vector<std::string>{"-B"}));
    EXPECT_EQ(objectAnimation_->GetAttributeAnimation("B"), nullptr);

    // By animation: only the first entry that holds it.
    objectAnimation_->RemoveAttributeAnimation(shared);
    EXPECT_EQ(watcher_->log_, (std::vector<std::string>{"-B", "-A"}));
    EXPECT_EQ(objectAnimation_->GetAttributeAnimation("A"), nullptr);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimation("C"), shared);
    EXPECT_EQ(shared->GetOwner(), nullptr);
    // A null animation, or one held by no entry, removes nothing and adds nothing to the log.
    objectAnimation_->RemoveAttributeAnimation(static_cast<ValueAnimation*>(nullptr));
    objectAnimation_->RemoveAttributeAnimation(MakeAnimation(0.0f, 1.0f));
    EXPECT_EQ(watcher_->log_.size(), 2u);
}

TEST_F(ObjectAnimationTest, ReceiversMayChangeTheEntriesDuringARemoval)
{
    objectAnimation_->AddAttributeAnimation("A", MakeAnimation(0.0f, 1.0f));
    SharedPtr<Meddler> meddler(new Meddler(context_, objectAnimation_));
    // The nested removal from Meddler must leave the table empty.
    objectAnimation_->RemoveAttributeAnimation("A");
    EXPECT_TRUE(objectAnimation_->GetAttributeAnimationInfos().Empty());
}

TEST_F(ObjectAnimationTest, FileSaveLoadSaveIsByteIdenticalAndKeepsWrapModesAndSpeeds)
{
    SharedPtr<ValueAnimation> spline(new ValueAnimation(context_));
    spline->SetInterpolationMethod(IM_SPLINE);
    spline->SetKeyFrame(0.0f, Variant(Vector3::ZERO));
    spline->SetKeyFrame(1.0f, Variant(Vector3::ONE));
    spline->SetKeyFrame(2.0f, Variant(Vector3::UP));
    objectAnimation_->AddAttributeAnimation("Position", spline, WM_ONCE, 0.5f);
    // A name with '#', '/' and '@' must survive the file round trip unchanged.
    objectAnimation_->AddAttributeAnimation("#1/@Light#0/Color", MakeAnimation(0.0f, 1.0f), WM_CLAMP, 2.0f);
    objectAnimation_->AddAttributeAnimation("Scale", MakeAnimation(1.0f, 2.0f));

    const String first((dir_ / "first.xml").c_str());
    const String second((dir_ / "second.xml").c_str());
    {
        File file(context_, first, FILE_WRITE);
        ASSERT_TRUE(objectAnimation_->Save(file));
    }
    SharedPtr<ObjectAnimation> loaded(new ObjectAnimation(context_));
    SharedPtr<Watcher> watcher(new Watcher(context_, loaded));
    {
        File file(context_, first, FILE_READ);
        ASSERT_TRUE(loaded->Load(file));
    }
    // Loading announces each entry in the order it was saved.
    EXPECT_EQ(watcher->log_, (std::vector<std::string>{"+Position", "+#1/@Light#0/Color", "+Scale"}));
    EXPECT_EQ(loaded->GetAttributeAnimationWrapMode("Position"), WM_ONCE);
    EXPECT_EQ(loaded->GetAttributeAnimationSpeed("Position"), 0.5f);
    EXPECT_EQ(loaded->GetAttributeAnimationWrapMode("#1/@Light#0/Color"), WM_CLAMP);
    EXPECT_EQ(loaded->GetAttributeAnimationSpeed("#1/@Light#0/Color"), 2.0f);
    EXPECT_EQ(loaded->GetAttributeAnimationWrapMode("Scale"), WM_LOOP);
    ASSERT_NE(loaded->GetAttributeAnimation("Position"), nullptr);
    EXPECT_EQ(loaded->GetAttributeAnimation("Position")->GetInterpolationMethod(), IM_SPLINE);
    EXPECT_EQ(loaded->GetAttributeAnimation("Position")->GetOwner(), loaded);
    {
        File file(context_, second, FILE_WRITE);
        ASSERT_TRUE(loaded->Save(file));
    }
    const std::string text = MorvekTest::TempDirectory::ReadFile(first.CString());
    // Saving the loaded copy must give the same bytes as the first save.
    EXPECT_EQ(text, MorvekTest::TempDirectory::ReadFile(second.CString()));
    EXPECT_NE(text.find("<objectanimation>"), std::string::npos);
    // The saved element carries the interpolation method, spline tension, wrap mode and speed as
    // attributes.
    EXPECT_NE(text.find("<attributeanimation name=\"Position\" interpolationmethod=\"Spline\" splinetension=\"0.5\" "
                        "wrapmode=\"Once\" speed=\"0.5\">"),
        std::string::npos);
}

TEST_F(ObjectAnimationTest, LoadingReplacesEntriesAndDefaultsMissingItems)
{
    SharedPtr<ValueAnimation> old = MakeAnimation(0.0f, 1.0f);
    objectAnimation_->AddAttributeAnimation("Old", old);
    watcher_->log_.clear();

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    // The root element's name is not checked. Each attributeanimation child becomes one entry, and
    // "B" has no keyframes.
    ASSERT_TRUE(xml->FromString("<anything>"
                                "<attributeanimation name=\"A\" wrapmode=\"once\">"
                                "<keyframe time=\"0\" type=\"Float\" value=\"0\"/>"
                                "<keyframe time=\"1\" type=\"Float\" value=\"1\"/>"
                                "</attributeanimation>"
                                "<attributeanimation name=\"B\" wrapmode=\"Clamp\" speed=\"-1\"/>"
                                "</anything>"));
    EXPECT_TRUE(objectAnimation_->LoadXML(xml->GetRoot()));
    // Dropped entries are not announced and keep their owner.
    EXPECT_EQ(watcher_->log_, (std::vector<std::string>{"+A", "+B"}));
    EXPECT_EQ(old->GetOwner(), objectAnimation_);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimation("Old"), nullptr);
    // Wrap mode names compare exactly; a missing speed is 0 and a negative one becomes 0.
    EXPECT_EQ(objectAnimation_->GetAttributeAnimationWrapMode("A"), WM_LOOP);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimationSpeed("A"), 0.0f);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimationWrapMode("B"), WM_CLAMP);
    EXPECT_EQ(objectAnimation_->GetAttributeAnimationSpeed("B"), 0.0f);
}

TEST_F(ObjectAnimationTest, UnnamedWrapModesAreWrittenAsNumbers)
{
    // Nine is not a named wrap mode.
    objectAnimation_->AddAttributeAnimation("A", MakeAnimation(0.0f, 1.0f), static_cast<WrapMode>(9));
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("objectanimation");
    ASSERT_TRUE(objectAnimation_->SaveXML(root));
    // A wrap mode with no name is written as its number.
    EXPECT_EQ(root.GetChild("attributeanimation").GetAttribute("wrapmode"), "9");
}

TEST_F(ObjectAnimationTest, OwnerReadsNullOnceTheObjectAnimationIsGone)
{
    SharedPtr<ValueAnimation> animation = MakeAnimation(0.0f, 1.0f);
    {
        SharedPtr<ObjectAnimation> shortLived(new ObjectAnimation(context_));
        shortLived->AddAttributeAnimation("A", animation);
        EXPECT_EQ(animation->GetOwner(), shortLived);
    }
    // Once the object animation is gone, the owner reads null.
    EXPECT_EQ(animation->GetOwner(), nullptr);
}

}
