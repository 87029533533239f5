// The developer console: its panel, interpreters, command history and log rows.
#include <Morvek/UI/Console.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/Log.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/DropDownList.h>
#include <Morvek/UI/LineEdit.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/ScrollBar.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

#include <cstring>

namespace Morvek
{

namespace
{

// Style names are looked up in the default style file. The error style name is also used to
// recognise error rows later through their applied style.
const char* const ROW_STYLE = "ConsoleText";
const char* const ERROR_ROW_STYLE = "ConsoleHighlightedText";
// The number of rows shown until SetNumRows is called; the buffer starts at the same size.
const unsigned DEFAULT_ROWS = 16;

// Only LOG_ERROR gets the highlighted style. Every other level, including the 0 used for a missing
// level, gets the plain one.
const char* RowStyle(int level) { return level == LOG_ERROR ? ERROR_ROW_STYLE : ROW_STYLE; }

}

Console::Console(Context* context) : Object(context)
{
    UI* ui = GetSubsystem<UI>();
    // When a screen keyboard is in use, opening the console does not focus the command line.
    focusOnShow_ = !(ui && ui->GetUseScreenKeyboard());

    background_ = new BorderImage(context);
    // Without a UI subsystem the panel is built but attached to nothing, until HandlePostUpdate
    // finds a UI.
    if (ui)
        ui->GetRoot()->AddChild(background_);
    background_->SetBringToBack(false);
    background_->SetClipChildren(true);
    background_->SetEnabled(true);
    background_->SetVisible(false);
    background_->SetPriority(200);
    background_->SetLayout(LM_VERTICAL);

    rowContainer_ = background_->CreateChild<ListView>();
    rowContainer_->SetHighlightMode(HM_ALWAYS);
    // Multiselect with permanent highlighting lets several log rows be chosen for
    // CopySelectedRows.
    rowContainer_->SetMultiselect(true);

    commandLine_ = background_->CreateChild<UIElement>();
    commandLine_->SetLayoutMode(LM_HORIZONTAL);
    commandLine_->SetLayoutSpacing(1);
    interpreters_ = commandLine_->CreateChild<DropDownList>();
    lineEdit_ = commandLine_->CreateChild<LineEdit>();
    // Focusable but not defocusable, so that Escape leaves the focus on the command line.
    lineEdit_->SetFocusMode(FM_FOCUSABLE);

    closeButton_ = new Button(context);
    if (ui)
        ui->GetRoot()->AddChild(closeButton_);
    closeButton_->SetVisible(false);
    closeButton_->SetPriority(background_->GetPriority() + 1);
    closeButton_->SetBringToBack(false);
    // Over the panel's top right corner, unless the style places it otherwise.
    closeButton_->SetAlignment(HA_RIGHT, VA_TOP);

    // Creates the first DEFAULT_ROWS empty rows and sizes the panel.
    SetNumRows(DEFAULT_ROWS);

    SubscribeToEvent(interpreters_, E_ITEMSELECTED, MORVEK_HANDLER(Console, HandleInterpreterSelected));
    SubscribeToEvent(lineEdit_, E_TEXTFINISHED, MORVEK_HANDLER(Console, HandleTextFinished));
    SubscribeToEvent(lineEdit_, E_UNHANDLEDKEY, MORVEK_HANDLER(Console, HandleLineEditKey));
    SubscribeToEvent(closeButton_, E_RELEASED, MORVEK_HANDLER(Console, HandleCloseButtonPressed));
    // Screen mode changes resize the panel, log messages are queued, and queued rows are written
    // after the update.
    SubscribeToEvent(E_SCREENMODE, MORVEK_HANDLER(Console, HandleScreenMode));
    SubscribeToEvent(E_LOGMESSAGE, MORVEK_HANDLER(Console, HandleLogMessage));
    SubscribeToEvent(E_POSTUPDATE, MORVEK_HANDLER(Console, HandlePostUpdate));
}

Console::~Console()
{
    // Both elements hang from the UI root, not from the console, so they are detached here
    // explicitly.
    background_->Remove();
    closeButton_->Remove();
}

void Console::SetDefaultStyle(XMLFile* style)
{
    // A null style changes nothing.
    if (!style)
        return;
    background_->SetDefaultStyle(style);
    background_->SetStyle("ConsoleBackground");
    rowContainer_->SetStyleAuto();
    // Error rows keep their highlight.
    const unsigned numRows = rowContainer_->GetNumItems();
    for (unsigned i = 0; i < numRows; ++i)
    {
        UIElement* row = rowContainer_->GetItem(i);
        // Rows hold the style themselves, so that a row moved to the end of the list keeps it without being
        // styled again.
        row->SetDefaultStyle(style);
        // A row whose applied style is the error style stays an error row; every other row gets
        // the plain style.
        row->SetStyle(row->GetAppliedStyle() == ERROR_ROW_STYLE ? ERROR_ROW_STYLE : ROW_STYLE);
    }
    interpreters_->SetStyleAuto();
    const unsigned numInterpreters = interpreters_->GetNumItems();
    for (unsigned i = 0; i < numInterpreters; ++i)
        interpreters_->GetItem(i)->SetStyle(ROW_STYLE);
    lineEdit_->SetStyle("ConsoleLineEdit");
    closeButton_->SetDefaultStyle(style);
    closeButton_->SetStyle("CloseButton");
    // Styles change row heights and borders, so the sizes are recomputed afterwards.
    UpdateElements();
}

void Console::SetVisible(bool enable)
{
    background_->SetVisible(enable);
    closeButton_->SetVisible(enable);
    UI* ui = GetSubsystem<UI>();
    Input* input = GetSubsystem<Input>();
    if (enable)
    {
        // Receivers come and go: the list is made again each time the console opens.
        const bool hasInterpreter = PopulateInterpreter();
        // With no command receivers, the command line is hidden and gets no focus.
        commandLine_->SetVisible(hasInterpreter);
        if (hasInterpreter && focusOnShow_ && ui)
            ui->SetFocusElement(lineEdit_);
        // No empty space where a hidden command line would be.
        background_->SetHeight(background_->GetMinHeight());
        if (input)
            input->SetMouseVisible(true, true);
    }
    else
    {
        // Focus is taken from all three parts, so keys stop reaching a hidden console.
        rowContainer_->SetFocus(false);
        interpreters_->SetFocus(false);
        lineEdit_->SetFocus(false);
        if (input)
            input->ResetMouseVisible();
    }
}

void Console::Toggle() { SetVisible(!IsVisible()); }

// Zero is ignored. The buffer grows to at least the displayed count but never shrinks here: with
// 100 buffered rows, SetNumRows(16) keeps all 100.
void Console::SetNumRows(unsigned rows)
{
    if (!rows)
        return;
    displayedRows_ = rows;
    if (GetNumBufferedRows() < rows)
        SetNumBufferedRows(rows);
    UpdateElements();
}

void Console::SetNumBufferedRows(unsigned rows)
{
    // A buffer smaller than the displayed rows is refused.
    if (rows < displayedRows_)
        return;

    // Without a default style, the new rows stay unstyled until SetDefaultStyle is called.
    const char* style = GetDefaultStyle() ? ROW_STYLE : nullptr;
    rowContainer_->DisableLayoutUpdate();
    // Rows are removed and inserted at index 0, the oldest end, so the newest rows at the bottom
    // survive a resize.
    while (rowContainer_->GetNumItems() > rows)
        rowContainer_->RemoveItem(0u);
    while (rowContainer_->GetNumItems() < rows)
    {
        SharedPtr<Text> row = CreateRow(style);
        rowContainer_->InsertItem(0, row);
    }
    // Scrolls to the last, newest row. Layout updates are held back until the whole change is
    // done.
    rowContainer_->EnsureItemVisibility(rowContainer_->GetItem(rowContainer_->GetNumItems() - 1));
    rowContainer_->EnableLayoutUpdate();
    rowContainer_->UpdateLayout();
    UpdateElements();
}

void Console::SetNumHistoryRows(unsigned rows)
{
    historyRows_ = rows;
    // Resize keeps the entries at the front of the history, and the browsing position is clamped
    // to the new limit.
    if (history_.Size() > rows)
        history_.Resize(rows);
    if (historyPosition_ > rows)
        historyPosition_ = rows;
}

void Console::CopySelectedRows() const { rowContainer_->CopySelectedItemsToClipboard(); }

void Console::UpdateElements()
{
    Graphics* graphics = GetSubsystem<Graphics>();
    // Without a Graphics subsystem the panel is sized to width 0.
    const int width = graphics ? graphics->GetWidth() : 0;
    const IntRect& border = background_->GetLayoutBorder();
    const IntRect& panelBorder = rowContainer_->GetScrollPanel()->GetClipBorder();
    UIElement* firstRow = rowContainer_->GetItem(0);
    ScrollBar* horizontalBar = rowContainer_->GetHorizontalScrollBar();

    rowContainer_->SetFixedWidth(width - border.left - border.right);
    // The height fits exactly the displayed rows, using the first row's height for all of them.
    // For example, 16 rows of 14 pixels, clip borders of 2 and 2 and no horizontal bar give 228.
    rowContainer_->SetFixedHeight(static_cast<int>(displayedRows_) * (firstRow ? firstRow->GetHeight() : 0) +
        panelBorder.top + panelBorder.bottom + (horizontalBar->IsVisible() ? horizontalBar->GetHeight() : 0));
    background_->SetFixedWidth(width);
    background_->SetHeight(background_->GetMinHeight());
}

XMLFile* Console::GetDefaultStyle() const { return background_->GetDefaultStyle(false); }

// False when the panel does not exist.
bool Console::IsVisible() const { return background_ && background_->IsVisible(); }

unsigned Console::GetNumBufferedRows() const { return rowContainer_->GetNumItems(); }

const String& Console::GetHistoryRow(unsigned index) const
{
    return index < history_.Size() ? history_[index] : String::EMPTY;
}

bool Console::PopulateInterpreter()
{
    interpreters_->RemoveAllItems();

    // Each object subscribed to the console command event counts as an interpreter; none means no
    // command line.
    HashSet<Object*>* receivers = context_->GetEventReceivers(E_CONSOLECOMMAND);
    if (!receivers || receivers->Empty())
        return false;

    Vector<String> names;
    for (Object* receiver : *receivers)
        names.Push(receiver->GetTypeName());
    // Byte-wise, so that the order does not depend on the receivers' order in the set.
    Sort(names.Begin(), names.End());

    // Stays M_MAX_UNSIGNED when the previous interpreter is no longer among the receivers.
    unsigned selection = M_MAX_UNSIGNED;
    XMLFile* style = GetDefaultStyle();
    for (unsigned i = 0; i < names.Size(); ++i)
    {
        SharedPtr<Text> item(new Text(context_));
        if (style)
            item->SetStyle(ROW_STYLE, style);
        item->SetText(names[i]);
        interpreters_->AddItem(item);
        if (names[i] == commandInterpreter_)
            selection = i;
    }

    const IntRect& popupBorder = interpreters_->GetPopup()->GetLayoutBorder();
    // The width is capped at the list content's width plus the popup's left and right borders.
    interpreters_->SetMaxWidth(
        interpreters_->GetListView()->GetContentElement()->GetWidth() + popupBorder.left + popupBorder.right);

    // With a single interpreter there is nothing to choose, so the list is disabled and cannot
    // take focus.
    const bool choice = names.Size() > 1;
    interpreters_->SetEnabled(choice);
    interpreters_->SetFocusMode(choice ? FM_FOCUSABLE_DEFOCUSABLE : FM_NOTFOCUSABLE);

    if (selection == M_MAX_UNSIGNED)
    {
        // The first name in sorted order becomes the default.
        commandInterpreter_ = names.Front();
        selection = 0;
    }
    interpreters_->SetSelection(selection);
    return true;
}

SharedPtr<Text> Console::CreateRow(const char* style) const
{
    SharedPtr<Text> row(new Text(context_));
    if (style)
    {
        // The row holds the style itself: see SetDefaultStyle.
        row->SetStyle(style, GetDefaultStyle());
    }
    return row;
}

void Console::QueueRow(int level, const char* text, unsigned length)
{
    // The array only grows. numPendingRows_ counts the used entries, so their strings are reused
    // frame after frame.
    if (numPendingRows_ == pendingRows_.Size())
        pendingRows_.Resize(numPendingRows_ + 1);
    PendingRow& row = pendingRows_[numPendingRows_++];
    row.level_ = level;
    row.text_.Clear();
    row.text_.Append(text, length);
}

void Console::HandleInterpreterSelected(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Only Text items carry a name; focus goes back to the command line in any case.
    if (UIElement* item = interpreters_->GetSelectedItem())
    {
        if (item->IsInstanceOf<Text>())
            commandInterpreter_ = static_cast<Text*>(item)->GetText();
    }
    if (UI* ui = GetSubsystem<UI>())
        ui->SetFocusElement(lineEdit_);
}

void Console::HandleTextFinished(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // The handlers of the command may change the line edit: the line is taken first.
    const String line = lineEdit_->GetText();
    // An empty line is neither sent nor added to the history.
    if (line.Empty())
        return;

    String interpreter;
    UIElement* item = interpreters_->GetSelectedItem();
    if (item && item->IsInstanceOf<Text>())
        interpreter = static_cast<Text*>(item)->GetText();

    // An interpreter may release the console while it runs the line.
    const SharedPtr<Console> hold = KeepAlive(this);
    {
        using namespace ConsoleCommand;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_COMMAND] = line;
        // P_ID is the selected interpreter's name, or empty when no Text item is selected.
        eventData[P_ID] = interpreter;
        SendEvent(E_CONSOLECOMMAND, eventData);
    }

    history_.Push(line);
    if (history_.Size() > historyRows_)
        history_.Erase(0, history_.Size() - historyRows_);
    // A position equal to the size stands for the line being typed, not a history entry.
    historyPosition_ = history_.Size();
    currentRow_.Clear();
    lineEdit_->SetText(currentRow_);
}

void Console::HandleLineEditKey(StringHash /*eventType*/, VariantMap& eventData)
{
    // A history limit of 0 disables browsing.
    if (!historyRows_)
        return;

    using namespace UnhandledKey;
    const unsigned previous = historyPosition_;
    switch (eventData[P_KEY].GetInt())
    {
    case KEY_UP:
        if (historyPosition_ > 0)
        {
            // Leaving the typed line saves it. With history a and b and c typed, Up stores c and
            // shows b; Down then returns to position 2 and shows c again.
            if (historyPosition_ == history_.Size())
                currentRow_ = lineEdit_->GetText();
            --historyPosition_;
        }
        break;
    case KEY_DOWN:
        if (historyPosition_ < history_.Size())
            ++historyPosition_;
        break;
    default:
        // Other keys return without touching the text.
        return;
    }

    if (historyPosition_ != previous)
        lineEdit_->SetText(historyPosition_ < history_.Size() ? history_[historyPosition_] : currentRow_);
}

void Console::HandleCloseButtonPressed(StringHash /*eventType*/, VariantMap& /*eventData*/) { SetVisible(false); }

void Console::HandleScreenMode(StringHash /*eventType*/, VariantMap& /*eventData*/) { UpdateElements(); }

void Console::HandleLogMessage(StringHash /*eventType*/, VariantMap& eventData)
{
    // Messages logged while HandlePostUpdate writes rows are dropped, so writing rows cannot queue
    // more rows.
    if (printing_)
        return;

    using namespace LogMessage;
    const Variant& levelValue = eventData[P_LEVEL];
    // A missing or non-integer level counts as 0.
    const int level = levelValue.GetType() == VAR_INT ? levelValue.GetInt() : 0;
    const String& message = eventData[P_MESSAGE].GetString();

    // Each line of the message is a row of its own.
    const char* start = message.CString();
    const char* const end = start + message.Length();
    for (;;)
    {
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
        const char* lineEnd = newline ? newline : end;
        // A message ending in a newline also queues an empty last row, because the search after it
        // finds no newline in zero bytes.
        QueueRow(level, start, static_cast<unsigned>(lineEnd - start));
        if (!newline)
            break;
        start = newline + 1;
    }

    // An error opens a hidden console when autoVisibleOnError_ is set.
    if (autoVisibleOnError_ && level == LOG_ERROR && !IsVisible())
        SetVisible(true);
}

void Console::HandlePostUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Something took the console off the user interface: it comes back.
    if (!background_->GetParent() || !closeButton_->GetParent())
    {
        if (UI* ui = GetSubsystem<UI>())
        {
            if (!background_->GetParent())
                ui->GetRoot()->AddChild(background_);
            if (!closeButton_->GetParent())
                ui->GetRoot()->AddChild(closeButton_);
        }
    }

    const unsigned numRows = rowContainer_->GetNumItems();
    // Nothing is written while the list has no rows or nothing is queued.
    if (!numRows || !numPendingRows_)
        return;

    printing_ = true;
    rowContainer_->DisableLayoutUpdate();

    // Rows that the later ones of this frame would push out again are skipped.
    const unsigned first = numPendingRows_ > numRows ? numPendingRows_ - numRows : 0;
    Text* lastRow = nullptr;
    // With 20 rows pending and 16 rows in the list, first is 4 and only pending rows 4 to 19 are
    // written.
    for (unsigned i = first; i < numPendingRows_; ++i)
    {
        const PendingRow& pending = pendingRows_[i];
        const char* style = RowStyle(pending.level_);
        // The oldest row becomes the newest: rows are reused rather than made anew every frame.
        SharedPtr<UIElement> oldest(rowContainer_->GetItem(0));
        rowContainer_->RemoveItem(0u);
        SharedPtr<Text> row;
        // An item that is not Text is replaced by a new unstyled row, which is styled just below
        // when a default style exists.
        if (oldest && oldest->IsInstanceOf<Text>())
            row = static_cast<Text*>(oldest.Get());
        else
            row = CreateRow(nullptr);
        // The style is set only when it differs, so a reused row of the same kind keeps its style
        // untouched.
        if (row->GetAppliedStyle() != style)
        {
            if (XMLFile* file = GetDefaultStyle())
                row->SetStyle(style, file);
        }
        row->SetText(pending.text_);
        rowContainer_->AddItem(row);
        lastRow = row;
    }
    // The entries stay allocated for QueueRow to reuse.
    numPendingRows_ = 0;

    // Scrolls to the newest row and does one layout pass for the whole batch.
    rowContainer_->EnsureItemVisibility(lastRow);
    rowContainer_->EnableLayoutUpdate();
    rowContainer_->UpdateLayout();
    UpdateElements();
    printing_ = false;
}

}
