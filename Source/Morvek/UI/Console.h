// The developer console: log rows, a command line sent to the chosen interpreter, and its history.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>

namespace Morvek
{

class BorderImage;
class Button;
class DropDownList;
class LineEdit;
class ListView;
class Text;
class UIElement;
class XMLFile;

/// A panel over the top of the screen with the latest log rows and a command line. A finished line goes out as
/// "ConsoleCommand" with the chosen interpreter's name; the receivers of that event are the interpreters offered.
/// Log rows arrive by "LogMessage" and are added on the next "PostUpdate". The panel and its close button live
/// under the user-interface root, hidden at first, and come back there if something takes them away. Created on
/// demand by `Engine::CreateConsole` and kept as a subsystem. Main thread only.
class Console : public Object
{
    MORVEK_OBJECT(Console, Object);

public:
    /// Builds the hidden panel and close button under the user-interface root, with 16 rows.
    explicit Console(Context* context);
    /// Takes the panel and the close button off the user interface.
    ~Console() override;

    /// Styles the panel ("ConsoleBackground"), rows ("ConsoleText", or "ConsoleHighlightedText" for error rows),
    /// interpreter list, line edit ("ConsoleLineEdit") and close button ("CloseButton") from the file; null
    /// changes nothing.
    void SetDefaultStyle(XMLFile* style);
    /// Showing lists the interpreters again, shows the command line only when there is one, focuses the line
    /// edit when focus on show is set and shows the system pointer; hiding takes the focus away and gives the
    /// pointer its previous visibility.
    void SetVisible(bool enable);
    void Toggle();
    /// An error row ("LogMessage" of level LOG_ERROR) shows a hidden console.
    void SetAutoVisibleOnError(bool enable) { autoVisibleOnError_ = enable; }
    /// The interpreter to choose the next time the console is shown.
    void SetCommandInterpreter(const String& interpreter) { commandInterpreter_ = interpreter; }
    /// Rows shown at once; 0 changes nothing. Raises the buffered rows to as many when they are fewer.
    void SetNumRows(unsigned rows);
    /// Rows kept; refused below the rows shown.
    void SetNumBufferedRows(unsigned rows);
    /// Commands kept in the history; a longer history loses its newest entries.
    void SetNumHistoryRows(unsigned rows);
    /// Whether showing the console focuses its line edit (off at first when the screen keyboard is in use).
    void SetFocusOnShow(bool enable) { focusOnShow_ = enable; }
    /// Copies the selected rows to the clipboard.
    void CopySelectedRows() const;
    /// Sizes the panel to the window width and the rows shown.
    void UpdateElements();

    /// The panel's default style.
    XMLFile* GetDefaultStyle() const;
    bool IsVisible() const;
    bool IsAutoVisibleOnError() const { return autoVisibleOnError_; }
    const String& GetCommandInterpreter() const { return commandInterpreter_; }
    unsigned GetNumRows() const { return displayedRows_; }
    /// The rows the list holds.
    unsigned GetNumBufferedRows() const;
    unsigned GetNumHistoryRows() const { return historyRows_; }
    bool GetFocusOnShow() const { return focusOnShow_; }
    /// The history entry being shown while browsing; the history's length when not browsing.
    unsigned GetHistoryPosition() const { return historyPosition_; }
    /// A history entry, oldest first; empty beyond the end.
    const String& GetHistoryRow(unsigned index) const;
    BorderImage* GetBackground() const { return background_; }
    LineEdit* GetLineEdit() const { return lineEdit_; }
    Button* GetCloseButton() const { return closeButton_; }

private:
    /// A log row waiting for the next "PostUpdate".
    struct PendingRow
    {
        int level_;
        String text_;
    };

    /// Lists the current receivers of "ConsoleCommand" by type name and selects the command interpreter, or the
    /// first; false when there is none.
    bool PopulateInterpreter();
    /// A row for the list, styled when the panel has a style.
    SharedPtr<Text> CreateRow(const char* style) const;
    /// Queues one row, reusing the strings of earlier frames.
    void QueueRow(int level, const char* text, unsigned length);
    void HandleInterpreterSelected(StringHash eventType, VariantMap& eventData);
    void HandleTextFinished(StringHash eventType, VariantMap& eventData);
    void HandleLineEditKey(StringHash eventType, VariantMap& eventData);
    void HandleCloseButtonPressed(StringHash eventType, VariantMap& eventData);
    void HandleScreenMode(StringHash eventType, VariantMap& eventData);
    void HandleLogMessage(StringHash eventType, VariantMap& eventData);
    void HandlePostUpdate(StringHash eventType, VariantMap& eventData);

    SharedPtr<BorderImage> background_;
    ListView* rowContainer_ = nullptr;
    UIElement* commandLine_ = nullptr;
    DropDownList* interpreters_ = nullptr;
    LineEdit* lineEdit_ = nullptr;
    SharedPtr<Button> closeButton_;
    String commandInterpreter_;
    Vector<String> history_;
    /// The first numPendingRows_ entries are waiting; the rest keep their strings for later frames.
    Vector<PendingRow> pendingRows_;
    unsigned numPendingRows_ = 0;
    /// The unfinished line, kept while the history is browsed.
    String currentRow_;
    unsigned displayedRows_ = 0;
    unsigned historyRows_ = 16;
    unsigned historyPosition_ = 0;
    bool autoVisibleOnError_ = false;
    /// Set while queued rows are added, so that what that logs does not queue more.
    bool printing_ = false;
    bool focusOnShow_ = true;
};

}
