/*
 * Tests how elements take values from an XML style file, and how whole trees are loaded from and
 * saved to XML documents and byte streams. The fixture parses one shared style file before each
 * test. It has three styles: a base style for UIElement, a derived Fancy style that names
 * UIElement as its base, and a Loop style that names itself. Each test makes elements with the
 * fixture's Create, applies a style or loads XML, and then checks the values, the tree shape and
 * any diagnostics.
 */
#include "UITestSupport.h"

#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>

using namespace MorvekTest;

namespace
{

// The style file is parsed again for each test, so a test may rename it or change it without
// affecting the others.
class UIStyleTest : public UIFixture
{
protected:
    UIStyleTest() : style_(new XMLFile(context_))
    {
        // Fancy inherits Opacity 0.5 through its UIElement base. Loop names itself as its base,
        // which the tests use to show that a self-reference is applied only once.
        EXPECT_TRUE(style_->FromString("<elements>"
                                       "<element type=\"UIElement\">"
                                       "<attribute name=\"Opacity\" value=\"0.5\" />"
                                       "</element>"
                                       "<element type=\"Fancy\" style=\"UIElement\">"
                                       "<attribute name=\"Priority\" value=\"7\" />"
                                       "</element>"
                                       "<element type=\"Loop\" style=\"Loop\">"
                                       "<attribute name=\"Indent\" value=\"2\" />"
                                       "</element>"
                                       "</elements>"));
    }

    // A parse failure is recorded as a non-fatal test failure, and the file is still returned so
    // the test can go on.
    SharedPtr<XMLFile> Parse(const char* text)
    {
        SharedPtr<XMLFile> file(new XMLFile(context_));
        EXPECT_TRUE(file->FromString(text));
        return file;
    }

    SharedPtr<XMLFile> style_;
};

}

TEST_F(UIStyleTest, NamedStylesApplyTheirValuesAsInstanceDefaults)
{
    SharedPtr<UIElement> element = Create();
    // With no argument and no default style set on the element, there is no file to look the type
    // up in.
    EXPECT_FALSE(element->SetStyleAuto()) << "no style file anywhere";
    EXPECT_TRUE(element->SetStyleAuto(style_));
    EXPECT_EQ(0.5f, element->GetOpacity());
    EXPECT_EQ(style_.Get(), element->GetDefaultStyle(false));
    // Applying a style by the element's type leaves the applied style name empty. Only a style
    // asked for by name is recorded.
    EXPECT_EQ(String::EMPTY, element->GetAppliedStyle());
    // Styled values become the attribute's default rather than an instance override.
    EXPECT_EQ(Variant(0.5f), element->GetAttributeDefault("Opacity"));

    // A derived style applies its base first; a style naming itself is applied once.
    SharedPtr<UIElement> fancy = Create();
    fancy->SetDefaultStyle(style_);
    EXPECT_TRUE(fancy->SetStyle("Fancy"));
    EXPECT_EQ(7, fancy->GetPriority());
    EXPECT_EQ(0.5f, fancy->GetOpacity());
    EXPECT_EQ(String("Fancy"), fancy->GetAppliedStyle());
    EXPECT_TRUE(fancy->SetStyle("Loop"));
    EXPECT_EQ(2, fancy->GetIndent());

    EXPECT_FALSE(fancy->SetStyle("Missing"));
    // Per this test, "none" succeeds and is recorded even though the file has no style of that
    // name.
    EXPECT_TRUE(fancy->SetStyle("none"));
    EXPECT_EQ(String("none"), fancy->GetAppliedStyle());
}

// A style asked for by name that the style file lacks is told once with the file; a type without a style of its own,
// and a name waiting for a style file, are normal and say nothing.
TEST_F(UIStyleTest, AStyleTheFileLacksIsToldWithTheFile)
{
    // The file needs a name so that the diagnostic below can quote it.
    style_->SetName("UI/Styles.xml");
    SharedPtr<XMLFile> plain = Parse("<elements><element type=\"Other\" /></elements>");
    // Each TakeText returns what has been reported since the previous call, so the empty check at
    // the end covers only the calls after the second message.
    DiagnosticCapture capture;
    SharedPtr<UIElement> element = Create();
    EXPECT_FALSE(element->SetStyle("Fancyy", style_));
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        "Style 'Fancyy': the style file 'UI/Styles.xml' has no style of that name");
    // The element still has no default style, so the name just waits and nothing is reported.
    EXPECT_FALSE(element->SetStyle("Fancyy"));
    EXPECT_FALSE(element->SetStyle("Nowhere", plain));
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        "Style 'Nowhere': the element's style file has no style of that name");

    EXPECT_FALSE(element->SetStyleAuto(plain));
    EXPECT_FALSE(element->SetStyle("UIElement", plain));
    // A fresh element has no default style, so this fails silently, as the final empty check
    // confirms.
    EXPECT_FALSE(Create()->SetStyle("Fancy"));
    EXPECT_TRUE(element->SetStyle("Fancy", style_));
    EXPECT_EQ(std::string(capture.TakeText().CString()), "");
}

TEST_F(UIStyleTest, InsertingUnderAStyledParentAppliesTheStyleAgain)
{
    SharedPtr<UIElement> parent = Create();
    parent->SetDefaultStyle(style_);
    SharedPtr<UIElement> element = Create();
    // The element has no parent and no default style yet, so the requested style can't be applied.
    EXPECT_FALSE(element->SetStyle("Fancy"));
    EXPECT_EQ(0, element->GetPriority());
    // Adding the element under a parent with a style file applies the pending Fancy style, which
    // gives it Priority 7.
    parent->AddChild(element);
    EXPECT_EQ(7, element->GetPriority());
    EXPECT_EQ(style_.Get(), element->GetDefaultStyle());
}

TEST_F(UIStyleTest, LayoutLoadsChildrenMatchesInternalOnesAndSavesBack)
{
    SharedPtr<UIElement> root = Create();
    UIElement* internalChild = root->CreateChild<UIElement>("inner");
    internalChild->SetInternal(true);

    SharedPtr<XMLFile> layout =
        Parse("<element>"
              "<attribute name=\"Size\" value=\"100 20\" />"
              "<attribute name=\"Layout Mode\" value=\"Horizontal\" />"
              "<element internal=\"true\"><attribute name=\"Is Selected\" value=\"true\" /></element>"
              "<element internal=\"true\" type=\"Button\" />"
              "<element><attribute name=\"Name\" value=\"last\" /></element>"
              "<element index=\"0\"><attribute name=\"Name\" value=\"first\" /></element>"
              "<element type=\"NoSuchWidget\" />"
              "</element>");
    ASSERT_TRUE(root->LoadXML(layout->GetRoot(), style_));
    EXPECT_EQ(LM_HORIZONTAL, root->GetLayoutMode());
    // The three children are first, inner and last. The internal Button entry has no existing
    // internal child to match, and the unknown type adds nothing.
    EXPECT_EQ(3u, root->GetNumChildren());
    // The index attribute of 0 places first ahead of the already present internal child.
    EXPECT_EQ(String("first"), root->GetChild(0u)->GetName());
    EXPECT_TRUE(internalChild->IsSelected());
    EXPECT_EQ(String("last"), root->GetChild(2u)->GetName());
    // Every loaded element applied its type's style from the file, and the layout ran at the end.
    EXPECT_EQ(0.5f, root->GetChild(2u)->GetOpacity());
    // A horizontal layout 100 pixels wide shared by three children gives each one 33 pixels in
    // integer division.
    EXPECT_EQ(33, root->GetChild(0u)->GetWidth());

    SharedPtr<XMLFile> saved(new XMLFile(context_));
    XMLElement rootElem = saved->CreateRoot("element");
    ASSERT_TRUE(root->SaveXML(rootElem));
    const String text = saved->ToString();
    XMLElement firstElem = rootElem.GetChild("element");
    // The saved order is first, inner, last, so the second entry is the internal child.
    EXPECT_EQ(String("true"), firstElem.GetNext("element").GetAttribute("internal"));
    // Children of a layout leave their position and size to it.
    for (XMLElement child = rootElem.GetChild("element"); child; child = child.GetNext("element"))
    {
        for (XMLElement attr = child.GetChild("attribute"); attr; attr = attr.GetNext("attribute"))
        {
            EXPECT_NE(String("Position"), attr.GetAttribute("name")) << text.CString();
            EXPECT_NE(String("Size"), attr.GetAttribute("name")) << text.CString();
            EXPECT_NE(String("Opacity"), attr.GetAttribute("name")) << "styled values are defaults";
        }
    }

    // A loaded layout loads back into an equal tree.
    SharedPtr<UIElement> copy = Create();
    // The copy has no internal child for the internal entry to match, so only first and last are
    // created.
    ASSERT_TRUE(copy->LoadXML(rootElem, style_));
    EXPECT_EQ(2u, copy->GetNumChildren()) << "the internal child is matched, not created";
    EXPECT_EQ(String("first"), copy->GetChild(0u)->GetName());
}

TEST_F(UIStyleTest, LoadChildXMLRefusesInternalEntries)
{
    SharedPtr<UIElement> root = Create();
    SharedPtr<XMLFile> entries = Parse("<root><element internal=\"true\" /><element type=\"UIElement\">"
                                       "<attribute name=\"Name\" value=\"made\" /></element>"
                                       "<element type=\"NoSuchWidget\" /></root>");
    XMLElement internalEntry = entries->GetRoot().GetChild("element");
    // An internal entry can only match an existing child, so loading it alone is refused and adds
    // nothing.
    EXPECT_FALSE(root->LoadChildXML(internalEntry));
    EXPECT_EQ(0u, root->GetNumChildren());
    EXPECT_TRUE(root->LoadChildXML(internalEntry.GetNext("element")));
    EXPECT_EQ(String("made"), root->GetChild(0u)->GetName());
    // An unknown type still returns true, but no child is added.
    EXPECT_TRUE(root->LoadChildXML(internalEntry.GetNext("element").GetNext("element")));
    EXPECT_EQ(1u, root->GetNumChildren());
}

TEST_F(UIStyleTest, FailedLoadLeavesLayoutUpdatesRunning)
{
    SharedPtr<UIElement> root = Create();
    root->SetLayoutMode(LM_VERTICAL);
    UIElement* child = root->CreateChild<UIElement>();
    // Loading an empty XML element fails. Layout updates must keep running afterwards, or the
    // resize below would not reach the child.
    EXPECT_FALSE(root->LoadXML(XMLElement(), nullptr));
    root->SetSize(40, 40);
    // The vertical layout stretches the child to the root's full width.
    EXPECT_EQ(40, child->GetWidth());
}

TEST_F(UIStyleTest, StreamsCarryWholeDocuments)
{
    SharedPtr<UIElement> root = Create("top");
    root->CreateChild<UIElement>("child")->SetPosition(3, 4);
    VectorBuffer buffer;
    // The second argument is the indent string, and the text check below looks for it.
    ASSERT_TRUE(root->SaveXML(buffer, "  "));
    const String text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    EXPECT_TRUE(text.Contains("\n  <attribute")) << text.CString();

    // The buffer has to be rewound before it is read back, because saving left the position at the
    // end.
    buffer.Seek(0);
    SharedPtr<UIElement> copy = Create();
    ASSERT_TRUE(copy->LoadXML(buffer));
    EXPECT_EQ(String("top"), copy->GetName());
    ASSERT_NE(nullptr, copy->GetChild("child"));
    EXPECT_EQ(IntVector2(3, 4), copy->GetChild("child")->GetPosition());

    const char broken[] = "<element><attribute name=\"Name\" value=\"x\"";
    // Subtracting 1 from sizeof drops the terminating NUL, so the document ends inside an unclosed
    // tag.
    MemoryBuffer corrupt(broken, sizeof broken - 1);
    SharedPtr<UIElement> untouched = Create("kept");
    EXPECT_FALSE(untouched->LoadXML(corrupt));
    // A failed load leaves the element's existing attributes as they were.
    EXPECT_EQ(String("kept"), untouched->GetName());
}
