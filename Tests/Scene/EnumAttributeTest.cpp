// Every enum attribute the engine registers, given integers outside its name table by a binary record and by
// scripts: the attribute keeps its default on a first load and its previous value on a reload, so that no value
// outside the enum is ever stored (the sanitizer build checks every enum load).
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/UI/UIElement.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

struct EnumAttribute
{
    StringHash type;
    std::string typeName;
    unsigned index;
    std::string name;
    int count;
};

class EnumAttributeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::SetMainThread();
        RegisterSceneLibrary(context_);
        RegisterResourceLibrary(context_);
        RegisterGraphicsLibrary(context_);
        UIElement::RegisterObject(context_);
    }

    /// The file attributes with a name table of every type that has a factory.
    std::vector<EnumAttribute> EnumAttributes() const
    {
        std::vector<EnumAttribute> found;
        const auto& factories = context_->GetObjectFactories();
        for (auto it = factories.Begin(); it != factories.End(); ++it)
        {
            const Vector<AttributeInfo>* attributes = context_->GetAttributes(it->first_);
            if (!attributes)
                continue;
            for (unsigned i = 0; i < attributes->Size(); ++i)
            {
                const AttributeInfo& attr = attributes->At(i);
                if (!attr.enumNames_ || !(attr.mode_ & AM_FILE))
                    continue;
                int count = 0;
                while (attr.enumNames_[count])
                    ++count;
                found.push_back({it->first_, it->second_->GetTypeName().CString(), i, attr.name_.CString(), count});
            }
        }
        return found;
    }

    /// The object's binary record with one value replaced.
    static VectorBuffer RecordWith(Serializable& object, unsigned index, const Variant& replacement)
    {
        VectorBuffer record;
        const Vector<AttributeInfo>* attributes = object.GetAttributes();
        for (unsigned i = 0; i < attributes->Size(); ++i)
        {
            if (!(attributes->At(i).mode_ & AM_FILE))
                continue;
            EXPECT_TRUE(record.WriteVariantData(i == index ? replacement : object.GetAttribute(i)));
        }
        record.Seek(0);
        return record;
    }

    SharedPtr<Context> context_{new Context()};
};

}

TEST_F(EnumAttributeTest, ValuesOutsideTheNamesKeepTheDefaultOrThePreviousValue)
{
    const std::vector<EnumAttribute> attributes = EnumAttributes();
    // The registered enums this covers; a new one joins the table by itself.
    std::vector<std::string> names;
    for (const EnumAttribute& attribute : attributes)
        names.push_back(attribute.typeName + "/" + attribute.name);
    for (const char* expected : {"Light/Light Type", "Camera/Fill Mode", "UIElement/Horiz Alignment",
             "UIElement/Vert Alignment", "UIElement/Focus Mode", "UIElement/Drag And Drop Mode",
             "UIElement/Layout Mode", "SplinePath/Interpolation Mode"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;

    for (const EnumAttribute& attribute : attributes)
    {
        for (const int outside : {attribute.count, attribute.count + 1, 255, 256, 1000000, -1, -2147483647 - 1})
        {
            SCOPED_TRACE(attribute.typeName + "/" + attribute.name + " = " + std::to_string(outside));
            SharedPtr<Serializable> source = DynamicCast<Serializable>(context_->CreateObject(attribute.type));
            ASSERT_TRUE(source);
            const Variant defaultValue = source->GetAttribute(attribute.index);
            ASSERT_EQ(defaultValue.GetType(), VAR_INT);

            // A first load keeps the default.
            SharedPtr<Serializable> loaded = DynamicCast<Serializable>(context_->CreateObject(attribute.type));
            VectorBuffer record = RecordWith(*source, attribute.index, Variant(outside));
            loaded->Load(record);
            EXPECT_EQ(loaded->GetAttribute(attribute.index), defaultValue);

            // A reload keeps the value the object had.
            const int previous = attribute.count - 1;
            loaded->SetAttribute(attribute.index, Variant(previous));
            EXPECT_EQ(loaded->GetAttribute(attribute.index), Variant(previous));
            record.Seek(0);
            loaded->Load(record);
            EXPECT_EQ(loaded->GetAttribute(attribute.index), Variant(previous));

            // Nor is it taken as an instance default.
            SharedPtr<Serializable> withDefaults = DynamicCast<Serializable>(context_->CreateObject(attribute.type));
            record.Seek(0);
            withDefaults->Load(record, true);
            EXPECT_EQ(withDefaults->GetAttributeDefault(attribute.index), defaultValue);

            // A script's integer is refused the same way.
            loaded->SetAttribute(attribute.index, Variant(outside));
            EXPECT_EQ(loaded->GetAttribute(attribute.index), Variant(previous));

            // Every value inside the names still reads back.
            for (int inside = 0; inside < attribute.count; ++inside)
            {
                VectorBuffer valid = RecordWith(*source, attribute.index, Variant(inside));
                loaded->Load(valid);
                EXPECT_EQ(loaded->GetAttribute(attribute.index), Variant(inside));
            }
        }
    }
}

// An out-of-range light type inside a whole scene file: the light loads as the default type.
TEST_F(EnumAttributeTest, SceneFileWithAnUnknownLightTypeLoadsTheDefault)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* node = scene->CreateChild("Lamp");
    Component* light = node->CreateComponent(StringHash("Light"));
    ASSERT_NE(light, nullptr);
    light->SetAttribute("Light Type", Variant(1));
    VectorBuffer file;
    ASSERT_TRUE(scene->Save(file));

    // The light type is the only 1 written as an int right after the light's "Is Enabled".
    std::string bytes(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
    VectorBuffer marker;
    marker.WriteBool(true);
    marker.WriteInt(1);
    const std::string pattern(reinterpret_cast<const char*>(marker.GetData()), marker.GetSize());
    size_t at = bytes.find(pattern);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(pattern, at + 1), std::string::npos);
    bytes[at + 1] = 7;

    SharedPtr<Scene> loaded(new Scene(context_));
    MemoryBuffer source(bytes.data(), static_cast<unsigned>(bytes.size()));
    ASSERT_TRUE(loaded->Load(source));
    Node* lamp = loaded->GetChild("Lamp");
    ASSERT_NE(lamp, nullptr);
    Component* loadedLight = lamp->GetComponent(StringHash("Light"));
    ASSERT_NE(loadedLight, nullptr);
    EXPECT_EQ(loadedLight->GetAttribute("Light Type"), loadedLight->GetAttributeDefault("Light Type"));
}
