// The developer console on a real engine window, styled with the default style: its elements, interpreters, typed
// commands through the window system's key and text events, history, log rows, row limits, the close button and its
// return to the user interface.
#include <Common/EngineHarness.h>

#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Log.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/Console.h>
#include <Morvek/UI/DropDownList.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/LineEdit.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Fixture that starts the engine window, and checks that no console can be made before Initialize.
// It then adds the CoreData resource directory, loads the default style, and makes the console
// used by each test.
class ConsoleTest : public EngineWindowTest
{
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(nullptr, engine_->CreateConsole()) << "not before the engine is initialised";
        Initialize();
        if (HasFatalFailure())
            return;
        ResourceCache* cache = context_->GetSubsystem<ResourceCache>();
        // CoreData supplies UI/DefaultStyle.xml and the fonts and textures it names.
        ASSERT_TRUE(cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
        style_ = cache->GetResource<XMLFile>("UI/DefaultStyle.xml");
        ASSERT_TRUE(style_);
        ui_ = context_->GetSubsystem<UI>();
        CreateConsole();
    }

    void TearDown() override
    {
        recorder_.Reset();
        style_.Reset();
        // console_ is a raw pointer into the engine's subsystems, so it is cleared before the base
        // TearDown destroys them.
        console_ = nullptr;
        EngineWindowTest::TearDown();
    }

    void CreateConsole()
    {
        // Returns the console registered on the engine. A second call returns the same one, as the
        // first test checks.
        console_ = engine_->CreateConsole();
        ASSERT_NE(nullptr, console_);
        console_->SetDefaultStyle(style_);
    }

    DropDownList* Interpreters() const
    {
        // Relies on the console's layout: the interpreter drop-down is the first child of the
        // element holding the line edit.
        return static_cast<DropDownList*>(console_->GetLineEdit()->GetParent()->GetChild(0u));
    }

    // The row list is the first child of the console background.
    ListView* Rows() const { return static_cast<ListView*>(console_->GetBackground()->GetChild(0u)); }

    std::string Row(unsigned index) const { return static_cast<Text*>(Rows()->GetItem(index))->GetText().CString(); }

    std::vector<std::string> InterpreterNames() const
    {
        std::vector<std::string> names;
        for (UIElement* item : Interpreters()->GetItems())
            names.emplace_back(static_cast<Text*>(item)->GetText().CString());
        return names;
    }

    // A line finished in the line edit, as the Return key does.
    void Finish(const char* line)
    {
        // Sets the text and sends Return straight to the line edit, without going through window
        // events or needing window focus.
        console_->GetLineEdit()->SetText(line);
        console_->GetLineEdit()->OnKey(SDLK_RETURN, 0, 0);
    }

    // A "LogMessage" as the log sends it, without the log's prefixes.
    void LogEvent(const char* message, const Variant& level)
    {
        // The level is a Variant, so a test can also send a level that is not an int.
        VariantMap eventData;
        eventData["Message"] = message;
        eventData["Level"] = level;
        // The event is sent from the engine, like any other sender of E_LOGMESSAGE.
        engine_->SendEvent(E_LOGMESSAGE, eventData);
    }

    SharedPtr<XMLFile> style_;
    UI* ui_ = nullptr;
    Console* console_ = nullptr;
    SharedPtr<EventRecorder> recorder_;
};

}

TEST_F(ConsoleTest, TheEngineBuildsOneHiddenStyledConsole)
{
    // CreateConsole on an engine that already has a console gives back that console rather than a
    // new one.
    EXPECT_EQ(console_, engine_->CreateConsole());
    EXPECT_EQ(console_, context_->GetSubsystem<Console>());
    UIElement* root = ui_->GetRoot();
    BorderImage* background = console_->GetBackground();
    Button* close = console_->GetCloseButton();
    EXPECT_EQ(root, background->GetParent());
    EXPECT_EQ(root, close->GetParent());
    EXPECT_FALSE(console_->IsVisible());
    EXPECT_FALSE(close->IsVisible());
    // The close button's priority is one above the background's, so it draws over the panel.
    EXPECT_EQ(200, background->GetPriority());
    EXPECT_EQ(201, close->GetPriority());
    EXPECT_TRUE(background->GetClipChildren());
    EXPECT_EQ(LM_VERTICAL, background->GetLayoutMode());
    EXPECT_EQ(FM_FOCUSABLE, console_->GetLineEdit()->GetFocusMode());
    EXPECT_EQ(HM_ALWAYS, Rows()->GetHighlightMode());
    EXPECT_TRUE(Rows()->GetMultiselect());

    EXPECT_EQ(style_, console_->GetDefaultStyle());
    EXPECT_EQ(String("ConsoleBackground"), background->GetAppliedStyle());
    EXPECT_EQ(String("ConsoleLineEdit"), console_->GetLineEdit()->GetAppliedStyle());
    EXPECT_EQ(String("CloseButton"), close->GetAppliedStyle());
    // Without any setting, 16 rows are shown and 16 are buffered.
    ASSERT_EQ(16u, console_->GetNumRows());
    ASSERT_EQ(16u, console_->GetNumBufferedRows());
    Text* row = static_cast<Text*>(Rows()->GetItem(0));
    EXPECT_EQ(String("ConsoleText"), row->GetAppliedStyle());
    ASSERT_NE(nullptr, row->GetFont());
    EXPECT_EQ(String("Fonts/DejaVuSansMono.ttf"), row->GetFont()->GetName());
    ASSERT_NE(nullptr, console_->GetLineEdit()->GetTextElement()->GetFont());
    EXPECT_EQ(String("Fonts/DejaVuSansMono.ttf"), console_->GetLineEdit()->GetTextElement()->GetFont()->GetName());

    // The panel spans the window; the list shows exactly the rows asked for.
    const IntRect& clip = Rows()->GetScrollPanel()->GetClipBorder();
    EXPECT_EQ(320, background->GetWidth());
    EXPECT_GT(row->GetHeight(), 0);
    // The list's height is 16 rows times the row height, plus the scroll panel's top and bottom
    // clip borders.
    EXPECT_EQ(16 * row->GetHeight() + clip.top + clip.bottom, Rows()->GetHeight());

    // Keeps the background alive after its console is destroyed, so the test can read its parent
    // afterwards.
    SharedPtr<BorderImage> kept(background);
    context_->RemoveSubsystem<Console>();
    console_ = nullptr;
    EXPECT_EQ(nullptr, kept->GetParent()) << "a destroyed console takes its panel off the user interface";
}

TEST_F(ConsoleTest, InterpretersAreTheReceiversByName)
{
    FileSystem* fileSystem = context_->GetSubsystem<FileSystem>();
    ASSERT_TRUE(fileSystem->GetExecuteConsoleCommands());
    // The recorder subscribes to "ConsoleCommand", so it is offered as an interpreter under its
    // type name next to FileSystem.
    recorder_ = new EventRecorder(context_, {"ConsoleCommand"});

    console_->SetVisible(true);
    EXPECT_EQ((std::vector<std::string>{"EventRecorder", "FileSystem"}), InterpreterNames());
    EXPECT_EQ(0u, Interpreters()->GetSelection());
    // With no interpreter chosen, the console falls back to the first one listed.
    EXPECT_EQ(String("EventRecorder"), console_->GetCommandInterpreter()) << "none chosen: the first";
    EXPECT_TRUE(Interpreters()->IsEnabled());
    EXPECT_EQ(FM_FOCUSABLE_DEFOCUSABLE, Interpreters()->GetFocusMode());
    EXPECT_TRUE(console_->GetLineEdit()->GetParent()->IsVisible());
    EXPECT_TRUE(console_->GetLineEdit()->HasFocus());

    // The choice takes effect when the console is shown next.
    console_->SetCommandInterpreter("FileSystem");
    // The drop-down does not move until the console is shown again.
    EXPECT_EQ(0u, Interpreters()->GetSelection());
    console_->SetVisible(false);
    EXPECT_FALSE(console_->GetLineEdit()->HasFocus());
    console_->SetVisible(true);
    EXPECT_EQ(1u, Interpreters()->GetSelection());

    // A receiver that leaves is no longer offered; one alone is no choice.
    recorder_.Reset();
    // Hiding and showing again rebuilds the list, which now lacks the destroyed recorder.
    console_->Toggle();
    console_->Toggle();
    EXPECT_EQ((std::vector<std::string>{"FileSystem"}), InterpreterNames());
    EXPECT_FALSE(Interpreters()->IsEnabled());
    EXPECT_EQ(FM_NOTFOCUSABLE, Interpreters()->GetFocusMode());

    // Without any, the command line stays hidden.
    fileSystem->SetExecuteConsoleCommands(false);
    console_->SetVisible(true);
    EXPECT_FALSE(console_->GetLineEdit()->GetParent()->IsVisible());
    EXPECT_EQ(0u, Interpreters()->GetNumItems());
    // With no interpreter, the command row is hidden and the background shrinks to its minimum
    // height.
    EXPECT_EQ(console_->GetBackground()->GetMinHeight(), console_->GetBackground()->GetHeight());
}

TEST_F(ConsoleTest, TypedLinesGoToTheChosenInterpreterAndIntoTheHistory)
{
    // Window focus is needed for the pushed text and key events to reach the line edit.
    Focus();
    ASSERT_FALSE(HasFatalFailure());
    recorder_ = new EventRecorder(context_, {"ConsoleCommand"});
    console_->SetCommandInterpreter("EventRecorder");
    console_->SetVisible(true);
    ASSERT_TRUE(console_->GetLineEdit()->HasFocus());
    EXPECT_TRUE(context_->GetSubsystem<Input>()->IsMouseVisible()) << "the open console shows the pointer";

    ASSERT_TRUE(PushTextInput("say hello"));
    engine_->RunFrame();
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    const auto commands = recorder_->Of("ConsoleCommand");
    ASSERT_EQ(1u, commands.size());
    EXPECT_EQ(String("say hello"), commands[0].Get("Command").GetString());
    EXPECT_EQ(String("EventRecorder"), commands[0].Get("Id").GetString());
    EXPECT_EQ(String(""), console_->GetLineEdit()->GetText());
    EXPECT_EQ(String("say hello"), console_->GetHistoryRow(0));
    // The history position points one past the newest entry, so after one command it is 1.
    EXPECT_EQ(1u, console_->GetHistoryPosition());

    // An empty line sends nothing and leaves the history alone.
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(1u, recorder_->Of("ConsoleCommand").size());
    EXPECT_EQ(1u, console_->GetHistoryPosition());

    // Up twice and down twice come back to the line being typed.
    Finish("second");
    ASSERT_TRUE(PushTextInput("unfinished"));
    engine_->RunFrame();
    TapKey(SDLK_UP, SDL_SCANCODE_UP);
    EXPECT_EQ(String("second"), console_->GetLineEdit()->GetText());
    // Recalling "second" puts the cursor at its end, position 6.
    EXPECT_EQ(6u, console_->GetLineEdit()->GetCursorPosition());
    TapKey(SDLK_UP, SDL_SCANCODE_UP);
    EXPECT_EQ(String("say hello"), console_->GetLineEdit()->GetText());
    TapKey(SDLK_UP, SDL_SCANCODE_UP);
    EXPECT_EQ(0u, console_->GetHistoryPosition()) << "no further than the oldest";
    TapKey(SDLK_DOWN, SDL_SCANCODE_DOWN);
    EXPECT_EQ(String("second"), console_->GetLineEdit()->GetText());
    TapKey(SDLK_DOWN, SDL_SCANCODE_DOWN);
    // Going down past the newest entry brings back the text typed before browsing, "unfinished".
    EXPECT_EQ(String("unfinished"), console_->GetLineEdit()->GetText());
    TapKey(SDLK_DOWN, SDL_SCANCODE_DOWN);
    // Further Down presses stay at position 2, one past the newest entry.
    EXPECT_EQ(2u, console_->GetHistoryPosition());
    EXPECT_EQ(String("unfinished"), console_->GetLineEdit()->GetText());

    // Closing by the button hides the console and gives the pointer back.
    Button* close = console_->GetCloseButton();
    // The click is made at the centre of the close button, so it lands inside it.
    const IntVector2 centre = close->GetScreenPosition() + close->GetSize() / 2;
    MovePointer(centre.x, centre.y);
    ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, true));
    engine_->RunFrame();
    ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, false));
    engine_->RunFrame();
    EXPECT_FALSE(console_->IsVisible());
    EXPECT_FALSE(close->IsVisible());
}

TEST_F(ConsoleTest, TheHistoryKeepsItsLimit)
{
    recorder_ = new EventRecorder(context_, {"ConsoleCommand"});
    console_->SetVisible(true);
    // Seventeen commands against a limit of 16 drop the oldest: rows 0 to 15 hold "command 2" to
    // "command 17". Row 16 is out of range and reads as an empty string.
    for (int i = 1; i <= 17; ++i)
        Finish(ToString("command %d", i).CString());
    EXPECT_EQ(17u, recorder_->Of("ConsoleCommand").size());
    EXPECT_EQ(16u, console_->GetHistoryPosition());
    EXPECT_EQ(String("command 2"), console_->GetHistoryRow(0));
    EXPECT_EQ(String("command 17"), console_->GetHistoryRow(15));
    EXPECT_EQ(String(""), console_->GetHistoryRow(16));

    // A shorter limit keeps the oldest entries.
    console_->SetNumHistoryRows(2);
    // Cutting the limit to 2 keeps the first two entries, "command 2" and "command 3", and moves
    // the position to 2.
    EXPECT_EQ(2u, console_->GetHistoryPosition());
    EXPECT_EQ(String("command 2"), console_->GetHistoryRow(0));
    EXPECT_EQ(String("command 3"), console_->GetHistoryRow(1));
    EXPECT_EQ(String(""), console_->GetHistoryRow(2));

    // Without history rows the keys browse nothing.
    console_->SetNumHistoryRows(0);
    console_->GetLineEdit()->SetText("typed");
    console_->GetLineEdit()->OnKey(SDLK_UP, 0, 0);
    EXPECT_EQ(String("typed"), console_->GetLineEdit()->GetText());
}

TEST_F(ConsoleTest, LogRowsArriveOnTheNextFrame)
{
    // Row 15 is the bottom, newest row.
    const std::string before = Row(15);
    LogEvent("first line\nsecond line", LOG_INFO);
    EXPECT_EQ(before, Row(15)) << "rows wait for the frame";
    engine_->RunFrame();
    EXPECT_EQ(16u, console_->GetNumBufferedRows());
    // One message with a newline becomes two rows at the bottom, in order.
    EXPECT_EQ("first line", Row(14));
    EXPECT_EQ("second line", Row(15));
    EXPECT_EQ(String("ConsoleText"), Rows()->GetItem(15)->GetAppliedStyle());

    // Error rows are highlighted, and show a console that asks for it.
    EXPECT_FALSE(console_->IsVisible());
    LogEvent("broken", LOG_ERROR);
    // Before SetAutoVisibleOnError, an error leaves the console hidden.
    EXPECT_FALSE(console_->IsVisible());
    console_->SetAutoVisibleOnError(true);
    LogEvent("odd", LOG_WARNING);
    EXPECT_FALSE(console_->IsVisible());
    LogEvent("broken again", LOG_ERROR);
    // With auto-show on, a warning leaves the console hidden but an error shows it at once, before
    // the next frame.
    EXPECT_TRUE(console_->IsVisible());
    engine_->RunFrame();
    // After the frame, the three new rows push "second line" up from 15 to 12. Row 13 "broken" and
    // row 15 "broken again" are highlighted; row 14, the warning, is not.
    EXPECT_EQ("second line", Row(12));
    EXPECT_EQ("broken again", Row(15));
    Text* error = static_cast<Text*>(Rows()->GetItem(15));
    Text* warning = static_cast<Text*>(Rows()->GetItem(14));
    EXPECT_EQ(String("ConsoleHighlightedText"), error->GetAppliedStyle());
    EXPECT_EQ(String("ConsoleText"), warning->GetAppliedStyle());
    EXPECT_NE(warning->GetColor(C_TOPLEFT), error->GetColor(C_TOPLEFT));
    EXPECT_EQ(String("ConsoleHighlightedText"), Rows()->GetItem(13)->GetAppliedStyle());

    // Restyling keeps the highlight.
    console_->SetDefaultStyle(style_);
    EXPECT_EQ(String("ConsoleHighlightedText"), error->GetAppliedStyle());

    // A reused row loses the highlight when it takes an ordinary row.
    for (int i = 0; i < 16; ++i)
        LogEvent(ToString("row %d", i).CString(), i == 15 ? Variant("3") : Variant(LOG_INFO));
    engine_->RunFrame();
    for (unsigned i = 0; i < 16; ++i)
    {
        EXPECT_EQ(ToString("row %u", i).CString(), Row(i));
        EXPECT_EQ(String("ConsoleText"), Rows()->GetItem(i)->GetAppliedStyle()) << "a level that is no int is 0";
    }

    // What the log writes arrives with its level's prefix.
    SharedPtr<Log> log(new Log(context_));
    // The Log is set quiet, and Log::Write still sends its message with the level prefix that the
    // console row shows.
    log->SetQuiet(true);
    Log::Write(LOG_WARNING, "from the log");
    engine_->RunFrame();
    EXPECT_NE(std::string::npos, Row(15).find("WARNING: from the log")) << Row(15);
}

TEST_F(ConsoleTest, RowLimits)
{
    const int rowHeight = Rows()->GetItem(0)->GetHeight();
    const IntRect& clip = Rows()->GetScrollPanel()->GetClipBorder();
    struct Case
    {
        const char* action;
        unsigned argument;
        unsigned rows;
        unsigned buffered;
    };
    // Cases run in order, each starting from the previous one's result. SetNumRows(0) is ignored.
    // A buffer smaller than the shown rows is refused. Showing more rows than are buffered grows
    // the buffer to match. A smaller buffer is accepted once it is at least the shown row count,
    // as with 6 against 4.
    const Case cases[] = {
        {"rows", 0, 16, 16}, // ignored
        {"buffered", 10, 16, 16}, // below the rows shown: refused
        {"buffered", 40, 16, 40},
        {"rows", 8, 8, 40},
        {"rows", 50, 50, 50}, // the buffer grows to hold them
        {"buffered", 50, 50, 50},
        {"rows", 4, 4, 50},
        {"buffered", 6, 4, 6},
    };
    for (const Case& c : cases)
    {
        if (std::string(c.action) == "rows")
            console_->SetNumRows(c.argument);
        else
            console_->SetNumBufferedRows(c.argument);
        EXPECT_EQ(c.rows, console_->GetNumRows()) << c.action << " " << c.argument;
        EXPECT_EQ(c.buffered, console_->GetNumBufferedRows()) << c.action << " " << c.argument;
        // The list's height follows the shown row count each time, plus the clip borders.
        EXPECT_EQ(static_cast<int>(c.rows) * rowHeight + clip.top + clip.bottom, Rows()->GetHeight())
            << c.action << " " << c.argument;
    }
    // New rows take the style.
    EXPECT_EQ(String("ConsoleText"), Rows()->GetItem(0)->GetAppliedStyle());

    // More rows in one frame than the list holds: the last ones stay, in order.
    for (int i = 0; i < 100; ++i)
        LogEvent(ToString("row %d", i).CString(), LOG_INFO);
    engine_->RunFrame();
    ASSERT_EQ(6u, console_->GetNumBufferedRows());
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(ToString("row %u", 94 + i).CString(), Row(i));
}

TEST_F(ConsoleTest, TheConsoleFollowsTheWindowAndComesBackWhenRemoved)
{
    Graphics* graphics = context_->GetSubsystem<Graphics>();
    // A new window size is applied to the console's width: the background takes the full 400, and
    // the list takes 400 minus the background's layout borders.
    ASSERT_TRUE(graphics->SetMode(400, 300));
    EXPECT_EQ(400, console_->GetBackground()->GetWidth());
    const IntRect& border = console_->GetBackground()->GetLayoutBorder();
    EXPECT_EQ(400 - border.left - border.right, Rows()->GetWidth());

    console_->GetBackground()->Remove();
    console_->GetCloseButton()->Remove();
    // After a frame, the console has put its removed elements back under the root.
    engine_->RunFrame();
    EXPECT_EQ(ui_->GetRoot(), console_->GetBackground()->GetParent());
    EXPECT_EQ(ui_->GetRoot(), console_->GetCloseButton()->GetParent());
    // The same happens when every child of the root is removed at once.
    ui_->GetRoot()->RemoveAllChildren();
    engine_->RunFrame();
    EXPECT_EQ(ui_->GetRoot(), console_->GetBackground()->GetParent());
    EXPECT_EQ(ui_->GetRoot(), console_->GetCloseButton()->GetParent());
}

TEST_F(ConsoleTest, WithTheScreenKeyboardShowingDoesNotFocus)
{
    // The current console is removed first, so CreateConsole builds a new one that reads the
    // screen-keyboard setting.
    context_->RemoveSubsystem<Console>();
    ui_->SetUseScreenKeyboard(true);
    CreateConsole();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(console_->GetFocusOnShow());
    console_->SetVisible(true);
    EXPECT_TRUE(console_->GetLineEdit()->GetParent()->IsVisible());
    // The command line is shown but not focused, so showing the console does not bring up the
    // screen keyboard.
    EXPECT_FALSE(console_->GetLineEdit()->HasFocus());
}

TEST_F(ConsoleTest, TheFileSystemInterpreterRunsShellCommands)
{
    // Typed lines run as shell commands by design; the file system has no allowed paths (none can be set), so the
    // rule that refuses commands while there are some never applies.
    FileSystem* fileSystem = context_->GetSubsystem<FileSystem>();
    ASSERT_FALSE(fileSystem->HasRegisteredPaths());
    // The marker path is inside the test's own directory.
    const std::filesystem::path marker = std::filesystem::path(dir_.Path()) / "marker";
    console_->SetCommandInterpreter("FileSystem");
    console_->SetVisible(true);
    // The line runs as a shell command that creates the marker, and the file's existence shows
    // that the command ran.
    Finish(("touch '" + marker.string() + "'").c_str());
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(String("FileSystem"), console_->GetCommandInterpreter());
}
