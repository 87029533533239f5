// Layout and style files with widgets, through the user interface's LoadLayout and SaveLayout: styles by type,
// by name and by inheritance, internal children, what saving leaves out, styles changed between loads, and malformed
// files failing cleanly.
#include "UITestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/CheckBox.h>
#include <Morvek/UI/UI.h>

#include <fstream>
#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

// A button made of three internal images, as composite widgets build their parts.
class Composite : public Button
{
    MORVEK_OBJECT(Composite, Button);

public:
    explicit Composite(Context* context) : Button(context)
    {
        for (const char* name : {"first", "second", "third"})
        {
            BorderImage* part = CreateChild<BorderImage>(name);
            part->SetInternal(true);
        }
    }

    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<Composite>("UI");
        context->CopyBaseAttributes<Button, Composite>();
    }
};

const char* const STYLE = R"(<?xml version="1.0"?>
<elements>
	<element type="Button">
		<attribute name="Image Rect" value="0 16 16 32" />
		<attribute name="Border" value="4 4 4 4" />
		<attribute name="Pressed Image Offset" value="32 0" />
	</element>
	<element type="ToggleButton" style="Button">
		<attribute name="Repeat Rate" value="4" />
	</element>
	<element type="Loop" style="Loop">
		<attribute name="Priority" value="3" />
	</element>
	<element type="CheckBox">
		<attribute name="Image Rect" value="0 32 16 48" />
		<attribute name="Checked Image Offset" value="32 0" />
	</element>
	<element type="BorderImage">
		<attribute name="Border" value="1 1 1 1" />
	</element>
	<element type="Composite" style="Button">
		<element type="BorderImage" internal="true">
			<attribute name="Opacity" value="0.5" />
		</element>
		<element type="BorderImage" internal="true" style="none">
			<attribute name="Priority" value="9" />
		</element>
	</element>
	<element type="Broken" style="Button">
		<element type="BorderImage" />
	</element>
</elements>
)";

const char* const LAYOUT = R"(<?xml version="1.0"?>
<element>
	<attribute name="Size" value="400 40" />
	<attribute name="Layout Mode" value="Horizontal" />
	<element type="Button">
		<attribute name="Name" value="plain" />
	</element>
	<element type="Button" style="ToggleButton">
		<attribute name="Name" value="toggle" />
	</element>
	<element type="Button" style="Loop">
		<attribute name="Name" value="loop" />
	</element>
	<element type="Button" style="none">
		<attribute name="Name" value="unstyled" />
	</element>
	<element type="CheckBox">
		<attribute name="Name" value="box" />
		<attribute name="Is Checked" value="true" />
	</element>
	<element type="Composite">
		<attribute name="Name" value="composite" />
		<element type="BorderImage" internal="true">
			<attribute name="Name" value="renamed" />
		</element>
		<element type="Button" internal="true">
			<attribute name="Name" value="never" />
		</element>
		<element type="BorderImage" internal="true">
			<attribute name="Is Visible" value="false" />
		</element>
	</element>
</element>
)";

// Starts listening part way through a load: at the first element added it subscribes to names and sizes from any
// sender, and at every element added to that element's positions only.
class LateListener : public Object
{
    MORVEK_OBJECT(LateListener, Object);

public:
    explicit LateListener(Context* context) : Object(context)
    {
        SubscribeToEvent(E_ELEMENTADDED, MORVEK_HANDLER(LateListener, HandleAdded));
    }

    std::vector<RecordedEvent> events_;

private:
    void HandleAdded(StringHash eventType, VariantMap& eventData)
    {
        Record(eventType, eventData);
        if (!HasSubscribedToEvent(E_NAMECHANGED))
        {
            SubscribeToEvent(E_NAMECHANGED, MORVEK_HANDLER(LateListener, Record));
            SubscribeToEvent(E_RESIZED, MORVEK_HANDLER(LateListener, Record));
        }
        auto* element = static_cast<UIElement*>(eventData[ElementAdded::P_ELEMENT].GetPtr());
        SubscribeToEvent(element, E_POSITIONED, MORVEK_HANDLER(LateListener, Record));
    }

    void Record(StringHash eventType, VariantMap& eventData)
    {
        events_.push_back({eventType, GetEventSender(), eventData});
    }
};

class UILayoutFileTest : public UIFixture
{
protected:
    UILayoutFileTest() : ui_(new UI(context_)), recorder_(new EventRecorder(context_, {"Toggled"}))
    {
        context_->RegisterSubsystem(ui_);
        Composite::RegisterObject(context_);
        WriteFile("Style.xml", STYLE);
        WriteFile("Layout.xml", LAYOUT);
        style_ = LoadXMLFile("Style.xml");
    }

    void WriteFile(const char* name, const std::string& text)
    {
        std::ofstream out(dir_ / name, std::ios::binary);
        out << text;
    }

    SharedPtr<XMLFile> LoadXMLFile(const char* name)
    {
        SharedPtr<XMLFile> xml(new XMLFile(context_));
        File file(context_, String((dir_ / name).c_str()));
        EXPECT_TRUE(xml->Load(file)) << name;
        xml->SetName(name);
        return xml;
    }

    SharedPtr<UIElement> LoadLayoutFile(const char* name, XMLFile* style)
    {
        File file(context_, String((dir_ / name).c_str()));
        return ui_->LoadLayout(file, style);
    }

    // The test layout, loaded with its style and shown.
    SharedPtr<UIElement> ShowLayout()
    {
        SharedPtr<UIElement> root = LoadLayoutFile("Layout.xml", style_);
        if (root)
            ui_->GetRoot()->AddChild(root);
        return root;
    }

    std::string Save(UIElement* element)
    {
        VectorBuffer buffer;
        EXPECT_TRUE(ui_->SaveLayout(buffer, element));
        return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    }

    SharedPtr<UIElement> LoadText(const std::string& text, XMLFile* style)
    {
        MemoryBuffer buffer(text.data(), static_cast<unsigned>(text.size()));
        return ui_->LoadLayout(buffer, style);
    }

    TempDirectory dir_;
    SharedPtr<UI> ui_;
    SharedPtr<EventRecorder> recorder_;
    SharedPtr<XMLFile> style_;
};

}

TEST_F(UILayoutFileTest, WidgetsTakeTheirStylesByTypeNameAndInheritance)
{
    SharedPtr<UIElement> root = LoadLayoutFile("Layout.xml", style_);
    ASSERT_TRUE(root);
    ASSERT_EQ(6u, root->GetNumChildren());

    auto* plain = static_cast<Button*>(root->GetChild("plain"));
    EXPECT_EQ(IntRect(0, 16, 16, 32), plain->GetImageRect());
    EXPECT_EQ(IntVector2(32, 0), plain->GetPressedOffset());
    EXPECT_EQ(String::EMPTY, plain->GetAppliedStyle());
    EXPECT_EQ(style_.Get(), plain->GetDefaultStyle(false));

    // The derived style applies its base first, then its own values.
    auto* toggle = static_cast<Button*>(root->GetChild("toggle"));
    EXPECT_EQ(IntRect(0, 16, 16, 32), toggle->GetImageRect());
    EXPECT_EQ(4.0f, toggle->GetRepeatRate());
    EXPECT_EQ(String("ToggleButton"), toggle->GetAppliedStyle());

    // A style naming itself is applied once; "none" applies nothing.
    auto* loop = static_cast<Button*>(root->GetChild("loop"));
    EXPECT_EQ(3, loop->GetPriority());
    EXPECT_EQ(IntRect::ZERO, loop->GetImageRect());
    auto* unstyled = static_cast<Button*>(root->GetChild("unstyled"));
    EXPECT_EQ(IntRect::ZERO, unstyled->GetImageRect());
    EXPECT_EQ(String("none"), unstyled->GetAppliedStyle());

    // A checked box loaded from a layout told so once.
    auto* box = static_cast<CheckBox*>(root->GetChild("box"));
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(IntVector2(32, 0), box->GetCheckedOffset());
    ASSERT_EQ(1u, recorder_->Of("Toggled").size());
    EXPECT_EQ(Variant(box), recorder_->Of("Toggled")[0]["Element"]);

    // Internal entries match the internal children of their type in order; one without a match is skipped.
    // The widget's style reaches its internal children too.
    UIElement* composite = root->GetChild("composite");
    ASSERT_EQ(3u, composite->GetNumChildren());
    EXPECT_EQ(String("renamed"), composite->GetChild(0u)->GetName());
    EXPECT_FALSE(composite->GetChild(1u)->IsVisible());
    EXPECT_TRUE(composite->GetChild(2u)->IsVisible());
    EXPECT_EQ(0.5f, composite->GetChild(0u)->GetOpacity());
    EXPECT_EQ(9, composite->GetChild(1u)->GetPriority());
    EXPECT_EQ(IntRect(1, 1, 1, 1), static_cast<BorderImage*>(composite->GetChild(0u))->GetBorder());
    // Loaded by the layout's entries, each internal child took its type's style; the last, matched by no entry,
    // kept its defaults.
    EXPECT_EQ(IntRect(1, 1, 1, 1), static_cast<BorderImage*>(composite->GetChild(1u))->GetBorder());
    EXPECT_EQ(IntRect::ZERO, static_cast<BorderImage*>(composite->GetChild(2u))->GetBorder());
    EXPECT_EQ(nullptr, root->GetChild("never", true));

    // A loaded layout is laid out.
    EXPECT_EQ(0, plain->GetPosition().x);
    EXPECT_LT(0, toggle->GetPosition().x);
}

TEST_F(UILayoutFileTest, SavingLeavesOutWhatStylesAndLayoutsSayAndSavesAgainByteIdentical)
{
    SharedPtr<UIElement> root = LoadLayoutFile("Layout.xml", style_);
    ASSERT_TRUE(root);
    const std::string saved = Save(root);

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    ASSERT_TRUE(xml->FromString(saved.c_str()));
    XMLElement rootElem = xml->GetRoot("element");
    ASSERT_TRUE(rootElem);
    for (XMLElement child = rootElem.GetChild("element"); child; child = child.GetNext("element"))
    {
        const String name = child.GetChild("attribute").GetAttribute("value");
        SCOPED_TRACE(name.CString());
        for (XMLElement attr = child.GetChild("attribute"); attr; attr = attr.GetNext("attribute"))
        {
            const String attrName = attr.GetAttribute("name");
            // The layout places its children; the styles' values are instance defaults.
            EXPECT_NE(String("Position"), attrName);
            EXPECT_NE(String("Size"), attrName);
            EXPECT_NE(String("Image Rect"), attrName);
            EXPECT_NE(String("Pressed Image Offset"), attrName);
            EXPECT_NE(String("Is Enabled"), attrName) << "a widget's own default";
            EXPECT_NE(String("Focus Mode"), attrName) << "a widget's own default";
        }
    }
    // The type's own style is not named; other styles are.
    EXPECT_NE(std::string::npos, saved.find("<element type=\"Button\">")) << saved;
    EXPECT_NE(std::string::npos, saved.find("<element type=\"Button\" style=\"ToggleButton\">")) << saved;
    EXPECT_NE(std::string::npos, saved.find("<element type=\"Button\" style=\"none\">")) << saved;
    // A style naming itself keeps its name in the file, or the button would come back with another style.
    EXPECT_NE(std::string::npos, saved.find("<element type=\"Button\" style=\"Loop\">")) << saved;
    EXPECT_NE(std::string::npos, saved.find("<attribute name=\"Is Checked\" value=\"true\" />")) << saved;
    EXPECT_NE(std::string::npos, saved.find("internal=\"true\"")) << saved;

    // Loaded again, from a file on disk and from memory, and saved again: the same bytes.
    WriteFile("Saved.xml", saved);
    SharedPtr<UIElement> fromFile = LoadLayoutFile("Saved.xml", style_);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(saved, Save(fromFile));
    SharedPtr<UIElement> fromMemory = LoadText(saved, style_);
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(saved, Save(fromMemory));
    EXPECT_EQ(3, fromMemory->GetChild("loop")->GetPriority());
    EXPECT_EQ(3u, recorder_->Of("Toggled").size()) << "each load of the checked box toggled once";
}

TEST_F(UILayoutFileTest, AStyleEditedOrReloadedBetweenLoadsAppliesItsNewValues)
{
    auto imageRect = [](UIElement* root, const char* name) {
        return static_cast<Button*>(root->GetChild(String(name)))->GetImageRect();
    };
    SharedPtr<UIElement> first = LoadLayoutFile("Layout.xml", style_);
    ASSERT_TRUE(first);
    EXPECT_EQ(IntRect(0, 16, 16, 32), imageRect(first, "plain"));

    // Edited in memory: the next load reads the new text, and the style's new value is the instance default
    // that saving leaves out.
    XMLElement buttonStyle = style_->GetRoot().GetChild("element");
    XMLElement rectElem = buttonStyle.GetChild("attribute");
    ASSERT_EQ(String("Image Rect"), rectElem.GetAttribute("name"));
    ASSERT_TRUE(rectElem.SetAttribute("value", "1 2 3 4"));
    SharedPtr<UIElement> edited = LoadLayoutFile("Layout.xml", style_);
    ASSERT_TRUE(edited);
    EXPECT_EQ(IntRect(1, 2, 3, 4), imageRect(edited, "plain"));
    EXPECT_EQ(IntRect(1, 2, 3, 4), imageRect(edited, "toggle"));
    EXPECT_EQ(std::string::npos, Save(edited->GetChild(String("plain"))).find("Image Rect"));

    // Reloaded from a changed file: the old document's elements are gone, the new ones apply.
    std::string changed = STYLE;
    changed.replace(changed.find("0 16 16 32"), 10, "5 6 7 8");
    WriteFile("Style.xml", changed);
    File file(context_, String((dir_ / "Style.xml").c_str()));
    ASSERT_TRUE(style_->Load(file));
    SharedPtr<UIElement> reloaded = LoadLayoutFile("Layout.xml", style_);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(IntRect(5, 6, 7, 8), imageRect(reloaded, "plain"));

    // Styling element by element inside one scope reads the style once; after the scope an edit applies again.
    {
        UIElement::StyleScope scope;
        SharedPtr<Button> a(new Button(context_));
        SharedPtr<Button> b(new Button(context_));
        EXPECT_TRUE(a->SetStyleAuto(style_));
        EXPECT_TRUE(b->SetStyleAuto(style_));
        EXPECT_EQ(IntRect(5, 6, 7, 8), a->GetImageRect());
        EXPECT_EQ(IntRect(5, 6, 7, 8), b->GetImageRect());
        EXPECT_EQ(Variant(IntRect(5, 6, 7, 8)), b->GetAttributeDefault("Image Rect"));
    }
    ASSERT_TRUE(style_->GetRoot().GetChild("element").GetChild("attribute").SetAttribute("value", "9 9 9 9"));
    SharedPtr<Button> c(new Button(context_));
    EXPECT_TRUE(c->SetStyleAuto(style_));
    EXPECT_EQ(IntRect(9, 9, 9, 9), c->GetImageRect());

    // The first layouts keep what they were given.
    EXPECT_EQ(IntRect(0, 16, 16, 32), imageRect(first, "plain"));
    EXPECT_EQ(IntRect(1, 2, 3, 4), imageRect(edited, "plain"));
}

TEST_F(UILayoutFileTest, ReceiversSubscribingDuringALoadGetEveryLaterEventWithItsData)
{
    SharedPtr<LateListener> listener(new LateListener(context_));
    std::string text = "<element><attribute name=\"Size\" value=\"300 200\" />";
    for (int i = 0; i < 3; ++i)
    {
        text += "<element type=\"Button\"><attribute name=\"Name\" value=\"b" + std::to_string(i) + "\" />";
        text += "<attribute name=\"Position\" value=\"" + std::to_string(10 * i) + " 5\" />";
        text += "<attribute name=\"Size\" value=\"" + std::to_string(20 + i) + " 8\" /></element>";
    }
    text += "</element>";
    SharedPtr<UIElement> root = LoadText(text, style_);
    ASSERT_TRUE(root);
    ASSERT_EQ(3u, root->GetNumChildren());

    // Each button is added, then named, positioned and sized; nothing was sent to the listener before it listened.
    std::vector<std::string> expected;
    std::vector<std::string> order;
    for (const RecordedEvent& event : listener->events_)
    {
        const auto* element = static_cast<UIElement*>(event[ElementAdded::P_ELEMENT].GetPtr());
        ASSERT_TRUE(element);
        const unsigned i = element->GetName().Empty() ? 9 : element->GetName().Back() - '0';
        if (event.type_ == E_ELEMENTADDED)
        {
            order.push_back("added");
            EXPECT_EQ(root.Get(), event.sender_);
            EXPECT_EQ(root.Get(), event[ElementAdded::P_PARENT].GetPtr());
            // The root is the user interface's, which this layout is not under yet.
            EXPECT_TRUE(event.data_.Contains(ElementAdded::P_ROOT));
            EXPECT_EQ(nullptr, event[ElementAdded::P_ROOT].GetPtr());
        }
        else if (event.type_ == E_NAMECHANGED)
        {
            order.push_back("named b" + std::to_string(i));
            EXPECT_EQ(element, event.sender_);
        }
        else if (event.type_ == E_POSITIONED)
        {
            order.push_back("positioned b" + std::to_string(i));
            EXPECT_EQ(element, event.sender_);
            EXPECT_EQ(Variant(10 * static_cast<int>(i)), event[Positioned::P_X]);
            EXPECT_EQ(Variant(5), event[Positioned::P_Y]);
        }
        else if (event.type_ == E_RESIZED)
        {
            order.push_back("resized b" + std::to_string(i));
            EXPECT_EQ(element, event.sender_);
            EXPECT_EQ(Variant(20 + static_cast<int>(i)), event[Resized::P_WIDTH]);
            EXPECT_EQ(Variant(8), event[Resized::P_HEIGHT]);
        }
    }
    for (int i = 0; i < 3; ++i)
    {
        const std::string name = "b" + std::to_string(i);
        expected.insert(expected.end(), {"added", "named " + name, "positioned " + name, "resized " + name});
    }
    EXPECT_EQ(expected, order);
}

TEST_F(UILayoutFileTest, ElementsOfOneStyleKeepTheirInstanceDefaultsApart)
{
    SharedPtr<UIElement> root = LoadText("<element><element type=\"Button\" /><element type=\"Button\" />"
                                         "<element type=\"Button\" /></element>",
        style_);
    ASSERT_TRUE(root);
    ASSERT_EQ(3u, root->GetNumChildren());
    UIElement* a = root->GetChild(0u);
    UIElement* b = root->GetChild(1);
    UIElement* c = root->GetChild(2);
    const Variant styled(IntRect(0, 16, 16, 32));
    for (UIElement* element : {a, b, c})
        EXPECT_EQ(styled, element->GetAttributeDefault("Image Rect"));

    a->SetInstanceDefault("Image Rect", Variant(IntRect(1, 1, 1, 1)));
    b->RemoveInstanceDefault();
    EXPECT_EQ(Variant(IntRect(1, 1, 1, 1)), a->GetAttributeDefault("Image Rect"));
    EXPECT_EQ(Variant(IntVector2(32, 0)), a->GetAttributeDefault("Pressed Image Offset"));
    EXPECT_NE(styled, b->GetAttributeDefault("Image Rect"));
    EXPECT_EQ(styled, c->GetAttributeDefault("Image Rect"));
    EXPECT_EQ(Variant(IntVector2(32, 0)), c->GetAttributeDefault("Pressed Image Offset"));

    // A later style sets its values over the shared ones in that element only.
    c->SetInstanceDefaults(VariantMap{{StringHash("Border"), Variant(IntRect(1, 2, 3, 4))}});
    EXPECT_EQ(Variant(IntRect(1, 2, 3, 4)), c->GetAttributeDefault("Border"));
    EXPECT_EQ(styled, c->GetAttributeDefault("Image Rect"));
    EXPECT_EQ(Variant(IntRect(4, 4, 4, 4)), a->GetAttributeDefault("Border"));
}

// Saved into a new XML element, an element writes at once the "style" that the style filter would leave; saved into
// one that already names its type, it writes its style and the filter reads it back. Both give the same element,
// and a save that fails leaves the "style" the filter had when it failed.
TEST_F(UILayoutFileTest, SavingIntoANewOrATypedElementGivesTheSameElement)
{
    SharedPtr<UIElement> root = LoadLayoutFile("Layout.xml", style_);
    ASSERT_TRUE(root);
    // A type's own style with a nested element that is not internal: its name is left out, then the save fails.
    SharedPtr<XMLFile> failingStyle(new XMLFile(context_));
    ASSERT_TRUE(failingStyle->FromString(
        "<elements><element type=\"Composite\"><element type=\"BorderImage\" /></element></elements>"));
    SharedPtr<UIElement> failingRoot = LoadText("<element><element type=\"Composite\" /></element>", failingStyle);
    ASSERT_TRUE(failingRoot);
    ASSERT_EQ(1u, failingRoot->GetNumChildren());

    std::vector<UIElement*> elements;
    for (UIElement* child : root->GetChildren())
        elements.push_back(child);
    elements.push_back(failingRoot->GetChild(0u));
    for (UIElement* element : elements)
    {
        SCOPED_TRACE(element->GetName().CString());
        SharedPtr<XMLFile> fresh(new XMLFile(context_));
        XMLElement freshElem = fresh->CreateRoot("element");
        const bool freshSaved = element->SaveXML(freshElem);
        SharedPtr<XMLFile> typed(new XMLFile(context_));
        XMLElement typedElem = typed->CreateRoot("element");
        ASSERT_TRUE(typedElem.SetAttribute("type", element->GetTypeName()));
        const bool typedSaved = element->SaveXML(typedElem);
        EXPECT_EQ(typedSaved, freshSaved);
        EXPECT_EQ(std::string(typed->ToString().CString()), std::string(fresh->ToString().CString()));
        EXPECT_EQ(element != elements.back(), freshSaved);
        if (element == elements.back())
        {
            EXPECT_EQ(String("Composite"), freshElem.GetAttribute("style"));
        }
    }
}

TEST_F(UILayoutFileTest, AStyleWithANonInternalNestedElementMakesTheSaveFail)
{
    SharedPtr<UIElement> root = LoadText("<element><element type=\"Composite\" style=\"Broken\" /></element>", style_);
    ASSERT_TRUE(root);
    VectorBuffer buffer;
    EXPECT_FALSE(ui_->SaveLayout(buffer, root));
    EXPECT_FALSE(ui_->SaveLayout(buffer, nullptr));
}

// Malformed layouts and style files fail with one report and leave what was loaded as it was.
TEST_F(UILayoutFileTest, MalformedFilesFailCleanlyAndLoseNothing)
{
    SharedPtr<UIElement> root = ShowLayout();
    ASSERT_TRUE(root);
    const std::string before = Save(root);

    struct Case
    {
        const char* name;
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"unparsable", "<element>\n<element type=\"Button\"",
            "is not valid XML at line 2, column 16: error parsing element attribute"},
        {"empty", "", "is empty"},
        {"wrong root", "<elements><element type=\"Button\" /></elements>", "not named \"element\""},
        {"unknown type", "<element type=\"NoSuchWidget\" />", "'NoSuchWidget'"},
        {"not an element", "<element type=\"XMLFile\" />", "'XMLFile'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A file of its own for each: the report names it, and a text already told in this run is not told again.
        const std::string fileName = std::string("Malformed ") + c.name + ".xml";
        WriteFile(fileName.c_str(), c.text);
        DiagnosticCapture capture;
        EXPECT_FALSE(LoadLayoutFile(fileName.c_str(), style_));
        const std::string report = capture.TakeText().CString();
        EXPECT_NE(std::string::npos, report.find(c.reason)) << report;
    }

    // A widget asked to load a broken document keeps what it has.
    const char broken[] = "<element><attribute name=\"Name\" value=\"x\"";
    MemoryBuffer corrupt(broken, sizeof broken - 1);
    EXPECT_FALSE(root->LoadXML(corrupt));

    // A style file of the wrong shape styles nothing and changes nothing but the applied style's name.
    SharedPtr<XMLFile> wrongStyle(new XMLFile(context_));
    ASSERT_TRUE(
        wrongStyle->FromString("<element type=\"Button\"><attribute name=\"Priority\" value=\"5\" /></element>"));
    auto* plain = static_cast<Button*>(root->GetChild("plain"));
    EXPECT_FALSE(plain->SetStyle("Button", wrongStyle));
    EXPECT_EQ(0, plain->GetPriority());
    plain->SetStyle("Button", style_);

    EXPECT_EQ(before, Save(root));
    EXPECT_EQ(root, ui_->GetRoot()->GetChild(0u));
}

// An attribute that the element's type does not have is skipped with a report naming it, the element and the file,
// and the rest of the element loads.
TEST_F(UILayoutFileTest, AttributesTheTypeDoesNotHaveAreToldAndSkipped)
{
    SharedPtr<XMLFile> style(new XMLFile(context_));
    ASSERT_TRUE(style->FromString("<elements><element type=\"Button\"><attribute name=\"Colour\" value=\"1 0 0\" />"
                                  "<attribute name=\"Priority\" value=\"4\" /></element></elements>"));
    style->SetName("Skipping.xml");
    WriteFile("Unknown.xml",
        "<element><element type=\"Button\"><attribute name=\"Name\" value=\"ok\" />"
        "<attribute name=\"Txet\" value=\"Hello\" /><attribute name=\"Opacity\" value=\"0.5\" />"
        "</element></element>");
    DiagnosticCapture capture;
    SharedPtr<UIElement> root = LoadLayoutFile("Unknown.xml", style);
    ASSERT_TRUE(root);
    ASSERT_EQ(1u, root->GetNumChildren());
    UIElement* button = root->GetChild(0u);
    EXPECT_EQ(4, button->GetPriority());
    EXPECT_EQ(0.5f, button->GetOpacity());
    const std::string report = capture.TakeText().CString();
    EXPECT_NE(std::string::npos, report.find("Style file 'Skipping.xml': a 'Button' element has no attribute 'Colour'"))
        << report;
    EXPECT_EQ(0u, report.find("Layout '")) << report;
    EXPECT_NE(std::string::npos, report.find("Unknown.xml': a 'Button' element named 'ok' has no attribute 'Txet'"))
        << report;

    // Told once: the same file loaded again says nothing more.
    EXPECT_TRUE(LoadLayoutFile("Unknown.xml", style));
    EXPECT_EQ(std::string(capture.TakeText().CString()), "");

    // An element loaded from a document without a name is named by its type.
    SharedPtr<XMLFile> loose(new XMLFile(context_));
    ASSERT_TRUE(loose->FromString("<element><attribute name=\"Wobble\" value=\"1\" /></element>"));
    EXPECT_TRUE(button->LoadXML(loose->GetRoot()));
    EXPECT_EQ(std::string(capture.TakeText().CString()), "UI element 'Button': has no attribute 'Wobble'");
}

// A value that does not read as its attribute's type fails the load with a report that names the file, the
// element, the attribute and the reason, and leaves the interface and the style file as they were.
TEST_F(UILayoutFileTest, UnreadableAttributeValuesFailTheLoad)
{
    struct Case
    {
        const char* name;
        bool inStyle;
        const char* attribute;
        const char* value;
        const char* reason;
    };
    const Case cases[] = {
        {"enum name", false, "Layout Mode", "Sideways", "names none of the attribute's values"},
        {"integer", false, "Priority", "high", "is not an integer"},
        {"integer with a tail", false, "Priority", "3px", "is not an integer"},
        {"number", false, "Opacity", "half", "is not a number"},
        {"too few integers", false, "Size", "30", "is not a list of enough integers"},
        {"not integers", false, "Image Rect", "0 16 16 3.5", "is not a list of enough integers"},
        {"too few numbers", false, "Color", "1 0", "is not a list of enough numbers"},
        {"bool", false, "Is Visible", "maybe", "is not true or false"},
        {"in a style", true, "Border", "4 4", "is not a list of enough integers"},
    };
    SharedPtr<UIElement> root = ShowLayout();
    ASSERT_TRUE(root);
    const std::string before = Save(root);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string attribute =
            std::string("<attribute name=\"") + c.attribute + "\" value=\"" + c.value + "\" />";
        SharedPtr<XMLFile> style = style_;
        std::string layout = "<element><element type=\"Button\"><attribute name=\"Name\" value=\"ok\" />";
        if (c.inStyle)
        {
            style = new XMLFile(context_);
            ASSERT_TRUE(style->FromString(
                String("<elements><element type=\"Button\">") + attribute.c_str() + "</element></elements>"));
            style->SetName("Style.xml");
        }
        else
            layout += attribute;
        layout += "</element></element>";
        WriteFile("Broken.xml", layout);

        DiagnosticCapture capture;
        EXPECT_FALSE(LoadLayoutFile("Broken.xml", style));
        const std::string report = capture.TakeText().CString();
        for (const char* part : {c.inStyle ? "Style.xml" : "Broken.xml", "'Button'", c.attribute, c.value, c.reason})
            EXPECT_NE(std::string::npos, report.find(part)) << part << " in: " << report;
    }

    // Well-formed values of the same attributes still load, and the earlier layout and its style are untouched.
    const char good[] = "<element><element type=\"Button\"><attribute name=\"Priority\" value=\" 3 \" />"
                        "<attribute name=\"Is Visible\" value=\"False\" />"
                        "<attribute name=\"Layout Mode\" value=\"vertical\" /></element></element>";
    SharedPtr<UIElement> loaded = LoadText(good, style_);
    ASSERT_TRUE(loaded);
    UIElement* button = loaded->GetChild(0u);
    EXPECT_EQ(3, button->GetPriority());
    EXPECT_FALSE(button->IsVisible());
    EXPECT_EQ(LM_VERTICAL, button->GetLayoutMode());
    EXPECT_EQ(before, Save(root));
    EXPECT_EQ(root, ui_->GetRoot()->GetChild(0u));
    EXPECT_EQ(1u, ui_->GetRoot()->GetNumChildren());

    // An element asked to load a bad value keeps every value it had, the good ones before the bad one too.
    auto* plain = static_cast<Button*>(root->GetChild("plain"));
    SharedPtr<XMLFile> partial(new XMLFile(context_));
    ASSERT_TRUE(partial->FromString("<element><attribute name=\"Priority\" value=\"7\" />"
                                    "<attribute name=\"Opacity\" value=\"none\" /></element>"));
    EXPECT_FALSE(plain->LoadXML(partial->GetRoot(), false));
    EXPECT_NE(std::string::npos, std::string(UIElement::GetLoadFailure().CString()).find("'Opacity'"));
    EXPECT_EQ(0, plain->GetPriority());
    EXPECT_EQ(before, Save(root));
}
