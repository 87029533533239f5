// The file selector in a real engine window over a temporary directory, driven by the window system's own pointer,
// key and text events through the user interface's routing.
#include "WidgetWindowTestSupport.h"

#include <Common/EngineHarness.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/DropDownList.h>
#include <Morvek/UI/FileSelector.h>
#include <Morvek/UI/LineEdit.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/Window.h>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

/// An answer heard: the file name, the filter and whether it was OK.
struct Answer
{
    std::string fileName;
    std::string filter;
    bool ok;

    bool operator==(const Answer& rhs) const
    {
        return fileName == rhs.fileName && filter == rhs.filter && ok == rhs.ok;
    }
};

std::ostream& operator<<(std::ostream& stream, const Answer& answer)
{
    return stream << "{" << answer.fileName << ", " << answer.filter << ", " << answer.ok << "}";
}

class FileSelectorTest : public WidgetWindowTest
{
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ui_->SetDoubleClickInterval(1000.0f);
        ui_->SetDragBeginInterval(1000.0f);
        style_ = cache_->GetResource<XMLFile>("UI/DefaultStyle.xml");
        ASSERT_TRUE(style_);

        // Directories and files whose order by bytes differs from the order without case; a hidden file that is
        // never listed.
        for (const char* name : {"listing/beta", "listing/Alpha", "listing/gamma", "listing/beta/inner"})
            std::filesystem::create_directories(dir_ / name);
        for (const char* name : {"listing/b.txt", "listing/A.txt", "listing/c.xml", "listing/D.png", "listing/.hidden",
                 "listing/beta/inner.txt"})
            dir_.WriteFile(name, "x");
        listing_ = String((dir_ / "listing/").c_str());
        recorder_ = new EventRecorder(context_, {"FileSelected"});
    }

    void TearDown() override
    {
        // Everything made with the context goes before it.
        selector_.Reset();
        recorder_.Reset();
        style_.Reset();
        WidgetWindowTest::TearDown();
    }

    /// A styled selector filling the screen and listing the temporary directory.
    void Open()
    {
        selector_ = new FileSelector(context_);
        selector_->SetDefaultStyle(style_);
        selector_->GetWindow()->SetPosition(0, 0);
        selector_->GetWindow()->SetSize(320, 240);
        selector_->SetPath(listing_);
        engine_->RunFrame();
    }

    void ClickAt(const IntVector2& position)
    {
        MovePointer(position.x, position.y);
        for (bool down : {true, false})
        {
            ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, down));
            engine_->RunFrame();
        }
    }

    void Click(UIElement* element) { ClickAt(element->GetScreenPosition() + element->GetSize() / 2); }

    /// A double click on the left part of a list item, where its text is, scrolled into view first.
    void DoubleClickItem(unsigned index)
    {
        UIElement* item = selector_->GetFileList()->GetItem(index);
        ASSERT_TRUE(item);
        selector_->GetFileList()->EnsureItemVisibility(index);
        engine_->RunFrame();
        const IntVector2 position = item->GetScreenPosition() + IntVector2(4, item->GetHeight() / 2);
        ClickAt(position);
        ClickAt(position);
    }

    /// The texts of the file list's items, in order.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> texts;
        for (UIElement* item : selector_->GetFileList()->GetItems())
            texts.push_back(static_cast<Text*>(item)->GetText().CString());
        return texts;
    }

    std::vector<Answer> Answers() const
    {
        std::vector<Answer> answers;
        for (const EventRecorder::Record& record : recorder_->Of("FileSelected"))
        {
            answers.push_back({record.Get("FileName").GetString().CString(), record.Get("Filter").GetString().CString(),
                record.Get("Ok").GetBool()});
        }
        return answers;
    }

    SharedPtr<XMLFile> style_;
    String listing_;
    SharedPtr<EventRecorder> recorder_;
    SharedPtr<FileSelector> selector_;
};

const std::vector<std::string> ALL_ENTRIES = {"<DIR> .", "<DIR> ..", "<DIR> Alpha", "<DIR> beta", "<DIR> gamma",
    "A.txt", "b.txt", "c.xml", "D.png"};

}

TEST_F(FileSelectorTest, ListsDirectoriesFirstThenFilesEachSortedWithoutCase)
{
    // A plain object of the class library: a factory, no category, no attributes.
    EXPECT_TRUE(context_->GetObjectFactories().Contains(FileSelector::GetTypeStatic()));
    for (const auto& category : context_->GetObjectCategories())
        EXPECT_FALSE(category.second_.Contains(FileSelector::GetTypeStatic())) << category.first_.CString();
    EXPECT_FALSE(context_->GetAttributes(FileSelector::GetTypeStatic()));

    // Built at the current directory, modal, with the list focused.
    selector_ = new FileSelector(context_);
    EXPECT_EQ(context_->GetSubsystem<FileSystem>()->GetCurrentDir(), selector_->GetPath());
    EXPECT_TRUE(selector_->GetWindow()->GetModal());
    EXPECT_TRUE(ui_->HasModalElement());
    EXPECT_EQ(selector_->GetFileList(), ui_->GetFocusElement());
    EXPECT_EQ(String("*.*"), selector_->GetFilter());
    EXPECT_EQ(0u, selector_->GetFilterIndex());
    EXPECT_EQ(nullptr, selector_->GetDefaultStyle());

    selector_->SetDefaultStyle(style_);
    EXPECT_EQ(style_, selector_->GetDefaultStyle());
    selector_->GetWindow()->SetPosition(0, 0);
    selector_->GetWindow()->SetSize(320, 240);
    // No trailing slash needed.
    selector_->SetPath(listing_.Substring(0, listing_.Length() - 1));
    EXPECT_EQ(listing_, selector_->GetPath());
    EXPECT_EQ(listing_, selector_->GetPathEdit()->GetText());
    EXPECT_EQ(ALL_ENTRIES, Listed());
    ASSERT_EQ(ALL_ENTRIES.size(), selector_->GetEntries().Size());
    EXPECT_TRUE(selector_->GetEntries()[4].directory);
    EXPECT_FALSE(selector_->GetEntries()[5].directory);
    EXPECT_EQ(String("gamma"), selector_->GetEntries()[4].name);

    // Every part wears its named style; the button row is as high as the buttons.
    const struct
    {
        UIElement* element;
        const char* style;
    } parts[] = {
        {selector_->GetWindow(), "FileSelector"},
        {selector_->GetTitleText(), "FileSelectorTitleText"},
        {selector_->GetCloseButton(), "CloseButton"},
        {selector_->GetOkButton()->GetChild(0u), "FileSelectorButtonText"},
        {selector_->GetCancelButton()->GetChild(0u), "FileSelectorButtonText"},
        {selector_->GetOkButton()->GetParent(), "FileSelectorLayout"},
        {selector_->GetFileNameEdit()->GetParent(), "FileSelectorLayout"},
        {selector_->GetTitleText()->GetParent(), "FileSelectorLayout"},
        {selector_->GetWindow()->GetChild(4u), "EditorSeparator"},
        {selector_->GetFileList(), "FileSelectorListView"},
        {selector_->GetFileNameEdit(), "FileSelectorLineEdit"},
        {selector_->GetPathEdit(), "FileSelectorLineEdit"},
        {selector_->GetFilterList(), "FileSelectorFilterList"},
        {selector_->GetOkButton(), "FileSelectorButton"},
        {selector_->GetCancelButton(), "FileSelectorButton"},
        {selector_->GetFilterList()->GetItem(0), "FileSelectorFilterText"},
        {selector_->GetFileList()->GetItem(8), "FileSelectorListText"},
    };
    for (const auto& part : parts)
    {
        ASSERT_TRUE(part.element) << part.style;
        EXPECT_STREQ(part.style, part.element->GetAppliedStyle().CString());
    }
    EXPECT_TRUE(static_cast<Text*>(selector_->GetFileList()->GetItem(8))->GetFont());
    EXPECT_EQ(selector_->GetOkButton()->GetHeight(), selector_->GetOkButton()->GetParent()->GetHeight());
    EXPECT_GT(selector_->GetOkButton()->GetHeight(), 0);
    engine_->RunFrame();
    EXPECT_GT(selector_->GetFileList()->GetItem(0)->GetHeight(), 0);
    EXPECT_FALSE(ui_->GetBatches().Empty());

    // A directory that does not exist keeps the old one, and the path edit shows it again.
    selector_->GetPathEdit()->SetText("elsewhere");
    selector_->SetPath(listing_ + "missing");
    EXPECT_EQ(listing_, selector_->GetPath());
    EXPECT_EQ(listing_, selector_->GetPathEdit()->GetText());
    EXPECT_EQ(ALL_ENTRIES, Listed());

    // Title and button texts; the selector's destruction takes its window and the modality.
    selector_->SetTitle("Open");
    selector_->SetButtonTexts("Load", "Back");
    EXPECT_EQ(String("Open"), selector_->GetTitle());
    EXPECT_EQ(String("Load"), static_cast<Text*>(selector_->GetOkButton()->GetChild(0u))->GetText());
    EXPECT_EQ(String("Back"), static_cast<Text*>(selector_->GetCancelButton()->GetChild(0u))->GetText());
    WeakPtr<Morvek::Window> window(selector_->GetWindow());
    selector_.Reset();
    EXPECT_FALSE(window);
    EXPECT_FALSE(ui_->HasModalElement());
    EXPECT_TRUE(Answers().empty()) << "going away is no answer";
}

TEST_F(FileSelectorTest, ListingOrdersNamesAsTheComparisonWithoutCaseDoes)
{
    // Names whose order changes with lowering ('[' and '_' fall between the upper and lower case letters), a name
    // with bytes above 127 (compared as signed), names that start others, and names equal without case.
    for (const char* name : {"order/dir[", "order/Dirz", "order/DIR"})
        std::filesystem::create_directories(dir_ / name);
    for (const char* name : {"order/\xC3\xA9.txt", "order/z.txt", "order/Z1", "order/[x", "order/_u", "order/a",
             "order/ab", "order/AB.c", "order/Ab", "order/A"})
        dir_.WriteFile(name, "x");
    Open();
    selector_->SetPath(String((dir_ / "order/").c_str()));
    const Vector<FileSelectorEntry>& entries = selector_->GetEntries();
    ASSERT_LE(13u, entries.Size());
    for (unsigned i = 1; i < entries.Size(); ++i)
    {
        const FileSelectorEntry& previous = entries[i - 1];
        const FileSelectorEntry& next = entries[i];
        if (previous.directory != next.directory)
            EXPECT_TRUE(previous.directory) << next.name.CString();
        else
            EXPECT_LE(String::Compare(previous.name.CString(), next.name.CString(), false), 0)
                << previous.name.CString() << " before " << next.name.CString();
    }
    EXPECT_FALSE(entries.Back().directory);
}

TEST_F(FileSelectorTest, ReturnAndDoubleClicksEnterDirectoriesAndChooseFiles)
{
    Open();
    ListView* list = selector_->GetFileList();
    ASSERT_EQ(list, ui_->GetFocusElement());

    // Return with nothing selected does nothing; on "." it stays.
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(listing_, selector_->GetPath());
    list->SetSelection(0);
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(listing_, selector_->GetPath());

    // Down to "beta" and in: the new listing selects its first item.
    for (int i = 0; i < 3; ++i)
        TapKey(SDLK_DOWN, SDL_SCANCODE_DOWN);
    EXPECT_EQ(3u, list->GetSelection());
    TapKey(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER);
    EXPECT_EQ(listing_ + "beta/", selector_->GetPath());
    EXPECT_EQ(listing_ + "beta/", selector_->GetPathEdit()->GetText());
    EXPECT_EQ((std::vector<std::string>{"<DIR> .", "<DIR> ..", "<DIR> inner", "inner.txt"}), Listed());
    EXPECT_EQ(0u, list->GetSelection());

    // ".." goes back up.
    TapKey(SDLK_DOWN, SDL_SCANCODE_DOWN);
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(listing_, selector_->GetPath());
    EXPECT_EQ(ALL_ENTRIES, Listed());

    // Selecting a file shows its name; a directory leaves the name alone.
    list->SetSelection(6);
    EXPECT_EQ(String("b.txt"), selector_->GetFileName());
    list->SetSelection(2);
    EXPECT_EQ(String("b.txt"), selector_->GetFileName());
    EXPECT_TRUE(Answers().empty());

    // A double click on a file chooses it, with the filter.
    DoubleClickItem(7);
    EXPECT_EQ(String("c.xml"), selector_->GetFileName());
    EXPECT_EQ((std::vector<Answer>{{std::string(listing_.CString()) + "c.xml", "*.*", true}}), Answers());

    // A double click on a directory enters it; entering clears the file name.
    recorder_->Clear();
    DoubleClickItem(2);
    EXPECT_EQ(listing_ + "Alpha/", selector_->GetPath());
    EXPECT_EQ((std::vector<std::string>{"<DIR> .", "<DIR> .."}), Listed());
    EXPECT_EQ(String::EMPTY, selector_->GetFileName());
    EXPECT_TRUE(Answers().empty());

    // Return on a file chooses it too.
    selector_->SetPath(listing_);
    list->SetSelection(5);
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ((std::vector<Answer>{{std::string(listing_.CString()) + "A.txt", "*.*", true}}), Answers());
}

TEST_F(FileSelectorTest, TypedNamesAndPathsAnswerAndEveryWayOutCancels)
{
    Open();

    // A typed file name answers with Return and with OK.
    Click(selector_->GetFileNameEdit());
    ASSERT_EQ(selector_->GetFileNameEdit(), ui_->GetFocusElement());
    ASSERT_TRUE(PushTextInput("new.txt"));
    engine_->RunFrame();
    EXPECT_EQ(String("new.txt"), selector_->GetFileName());
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    Click(selector_->GetOkButton());
    const Answer chosen{std::string(listing_.CString()) + "new.txt", "*.*", true};
    EXPECT_EQ((std::vector<Answer>{chosen, chosen}), Answers());

    // Without a file name OK says nothing.
    recorder_->Clear();
    selector_->SetFileName(String::EMPTY);
    Click(selector_->GetOkButton());
    EXPECT_TRUE(Answers().empty());

    // A path typed into the path edit is listed when it exists, and put back when it does not.
    LineEdit* pathEdit = selector_->GetPathEdit();
    ui_->SetFocusElement(pathEdit);
    pathEdit->SetText(listing_ + "gamma");
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(listing_ + "gamma/", selector_->GetPath());
    EXPECT_EQ(listing_ + "gamma/", pathEdit->GetText());
    pathEdit->SetText(listing_ + "nowhere");
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(listing_ + "gamma/", selector_->GetPath());
    EXPECT_EQ(listing_ + "gamma/", pathEdit->GetText());

    // Cancel, the close button and Escape each answer "no" with an empty name and keep the dialog.
    Click(selector_->GetCancelButton());
    Click(selector_->GetCloseButton());
    TapKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(selector_->GetWindow()->GetModal());
    const Answer cancelled{"", "*.*", false};
    EXPECT_EQ((std::vector<Answer>{cancelled, cancelled, cancelled}), Answers());
    ASSERT_TRUE(selector_->GetWindow()->GetParent());

    // A receiver that drops the dialog on the answer takes it and its window away at once.
    recorder_->Clear();
    WeakPtr<Morvek::Window> window(selector_->GetWindow());
    recorder_->action_ = [this](const EventRecorder::Record&) { selector_.Reset(); };
    Click(selector_->GetOkButton());
    selector_->SetFileName("last.txt");
    Click(selector_->GetOkButton());
    EXPECT_EQ(1u, Answers().size());
    EXPECT_FALSE(selector_);
    EXPECT_FALSE(window);
    engine_->RunFrame();
}

TEST_F(FileSelectorTest, FiltersNarrowTheFilesAndTheDropDownListChoosesThem)
{
    Open();
    DropDownList* filterList = selector_->GetFilterList();

    // An index out of range selects the first pattern; directories are never filtered.
    Vector<String> filters;
    for (const char* filter : {"*.txt", "*.xml", "*.*"})
        filters.Push(filter);
    selector_->SetFilters(filters, 7);
    EXPECT_EQ(0u, selector_->GetFilterIndex());
    EXPECT_EQ(String("*.txt"), selector_->GetFilter());
    ASSERT_EQ(3u, filterList->GetNumItems());
    EXPECT_EQ(String("FileSelectorFilterText"), filterList->GetItem(2)->GetAppliedStyle());
    EXPECT_EQ(
        (std::vector<std::string>{"<DIR> .", "<DIR> ..", "<DIR> Alpha", "<DIR> beta", "<DIR> gamma", "A.txt", "b.txt"}),
        Listed());

    // An empty list changes nothing.
    selector_->SetFilters(Vector<String>(), 0);
    EXPECT_EQ(3u, filterList->GetNumItems());
    EXPECT_EQ(String("*.txt"), selector_->GetFilter());

    // The drop-down list picks the second pattern with the pointer; the listing and the answer follow it.
    engine_->RunFrame();
    Click(filterList);
    ASSERT_TRUE(filterList->GetShowPopup());
    Click(filterList->GetItem(1));
    EXPECT_FALSE(filterList->GetShowPopup());
    EXPECT_EQ(1u, selector_->GetFilterIndex());
    EXPECT_EQ(String("*.xml"), selector_->GetFilter());
    EXPECT_EQ((std::vector<std::string>{"<DIR> .", "<DIR> ..", "<DIR> Alpha", "<DIR> beta", "<DIR> gamma", "c.xml"}),
        Listed());
    DoubleClickItem(5);
    EXPECT_EQ((std::vector<Answer>{{std::string(listing_.CString()) + "c.xml", "*.xml", true}}), Answers());

    // Setting the filters with the same default keeps the listing as it is, items and all.
    UIElement* first = selector_->GetFileList()->GetItem(0);
    selector_->SetFilters(filters, 1);
    EXPECT_EQ(first, selector_->GetFileList()->GetItem(0));
    EXPECT_EQ(String("c.xml"), selector_->GetFileName()) << "no new listing";
}

TEST_F(FileSelectorTest, DirectoryModeChoosesTheCurrentDirectory)
{
    Open();
    selector_->SetDirectoryMode(true);
    EXPECT_TRUE(selector_->GetDirectoryMode());

    // Files cannot be chosen, neither from the list nor by name.
    DoubleClickItem(5);
    selector_->SetFileName("typed.txt");
    ui_->SetFocusElement(selector_->GetFileNameEdit());
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_TRUE(Answers().empty());

    // Directories are entered as usual, and OK chooses the one shown.
    DoubleClickItem(3);
    EXPECT_EQ(listing_ + "beta/", selector_->GetPath());
    Click(selector_->GetOkButton());
    EXPECT_EQ((std::vector<Answer>{{std::string(listing_.CString()) + "beta/", "*.*", true}}), Answers());
}

TEST_F(FileSelectorTest, TheParentOfTheRootIsTheRoot)
{
    Open();
    selector_->SetPath("/");
    EXPECT_EQ(String("/"), selector_->GetPath());
    const std::vector<std::string> root = Listed();
    ASSERT_GE(root.size(), 2u);
    EXPECT_EQ("<DIR> .", root[0]);
    EXPECT_EQ("<DIR> ..", root[1]);
    selector_->GetFileList()->SetSelection(1);
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(String("/"), selector_->GetPath());
    EXPECT_EQ(String("/"), selector_->GetPathEdit()->GetText());
    EXPECT_EQ(root, Listed());
}
