// The ready-made dialog that browses directories and chooses a file or a directory.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Vector.h>

namespace Morvek
{

class Button;
class DropDownList;
class LineEdit;
class ListView;
class Text;
class UIElement;
class Window;
class XMLElement;
class XMLFile;

/// One listed name of the current directory.
struct FileSelectorEntry
{
    String name;
    bool directory;
};

/// Not a widget itself: it builds a modal window in code, with a title row and a close button, a path line edit,
/// a list of the current directory (sub-directories first, then the files that match the selected filter, each
/// group sorted without regard to case), a file name line edit with a filter drop-down list, and OK and cancel
/// buttons. Double clicks and Return in the list enter directories and choose files; "FileSelected" reports the
/// answer. The dialog never closes itself: whoever hears the answer destroys it, which removes its window.
class FileSelector : public Object
{
    MORVEK_OBJECT(FileSelector, Object);

public:
    /// Builds the window under the UI root, lists the current directory with the filter "*.*", focuses the list
    /// and makes the window modal.
    explicit FileSelector(Context* context);
    ~FileSelector() override;
    /// Registers the factory without a category; the dialog has no attributes.
    static void RegisterObject(Context* context);

    /// Dresses every part in its named style from the file, then updates the elements. Null changes nothing.
    void SetDefaultStyle(XMLFile* style);
    void SetTitle(const String& text);
    void SetButtonTexts(const String& okText, const String& cancelText);
    /// Lists an existing directory (a trailing "/" is added); otherwise keeps the current one and shows it again
    /// in the path edit.
    void SetPath(const String& path);
    void SetFileName(const String& fileName);
    /// Replaces the filter patterns ("*.*", "*.ext") and selects the default one (the first when it is out of
    /// range); the listing follows a changed filter. An empty list changes nothing.
    void SetFilters(const Vector<String>& filters, unsigned defaultIndex);
    /// In directory mode OK chooses the current directory and files cannot be chosen.
    void SetDirectoryMode(bool enable) { directoryMode_ = enable; }
    /// Makes the button row as high as the taller of the two buttons.
    void UpdateElements();

    /// The current directory, ending in "/".
    const String& GetPath() const { return path_; }
    /// The text of the file name edit.
    const String& GetFileName() const;
    const String& GetTitle() const;
    bool GetDirectoryMode() const { return directoryMode_; }
    /// The selected filter pattern, or an empty string.
    const String& GetFilter() const;
    /// The selected filter's index, or M_MAX_UNSIGNED.
    unsigned GetFilterIndex() const;
    /// The listed names, in list order.
    const Vector<FileSelectorEntry>& GetEntries() const { return fileEntries_; }
    Window* GetWindow() const { return window_; }
    Text* GetTitleText() const { return titleText_; }
    ListView* GetFileList() const { return fileList_; }
    LineEdit* GetPathEdit() const { return pathEdit_; }
    LineEdit* GetFileNameEdit() const { return fileNameEdit_; }
    DropDownList* GetFilterList() const { return filterList_; }
    Button* GetOkButton() const { return okButton_; }
    Button* GetCancelButton() const { return cancelButton_; }
    Button* GetCloseButton() const { return closeButton_; }
    /// The style file given to SetDefaultStyle, or null.
    XMLFile* GetDefaultStyle() const;

private:
    /// Lists the path again: directories, then the files matching the filter, into reused list items.
    void RefreshFiles();
    /// The list item at an index as a text, made with the list's item style (from the style file, found there
    /// already when the element is not null) when there is none yet.
    Text* GetListText(unsigned index, XMLFile* style, const XMLElement& itemStyle);
    /// Sets a line edit's text with the handlers silenced.
    void SetLineEditText(LineEdit* edit, const String& text);
    /// Enters the selected directory, or chooses the selected file; true when a directory was entered.
    bool EnterFile();
    /// Sends "FileSelected". The receiver may destroy the dialog: callers return at once.
    void SendFileSelected(const String& fileName, bool ok);

    void HandleFilterChanged(StringHash eventType, VariantMap& eventData);
    void HandlePathChanged(StringHash eventType, VariantMap& eventData);
    void HandleFileSelected(StringHash eventType, VariantMap& eventData);
    void HandleFileDoubleClicked(StringHash eventType, VariantMap& eventData);
    void HandleFileListKey(StringHash eventType, VariantMap& eventData);
    void HandleOKPressed(StringHash eventType, VariantMap& eventData);
    void HandleCancelPressed(StringHash eventType, VariantMap& eventData);

    SharedPtr<Window> window_;
    SharedPtr<UIElement> titleLayout_;
    SharedPtr<Text> titleText_;
    SharedPtr<ListView> fileList_;
    SharedPtr<LineEdit> pathEdit_;
    SharedPtr<LineEdit> fileNameEdit_;
    SharedPtr<DropDownList> filterList_;
    SharedPtr<Button> okButton_;
    SharedPtr<Text> okButtonText_;
    SharedPtr<Button> cancelButton_;
    SharedPtr<Text> cancelButtonText_;
    SharedPtr<Button> closeButton_;
    SharedPtr<UIElement> fileNameLayout_;
    SharedPtr<UIElement> separatorLayout_;
    SharedPtr<UIElement> buttonLayout_;
    String path_;
    Vector<String> filters_;
    Vector<FileSelectorEntry> fileEntries_;
    String lastUsedFilter_;
    bool directoryMode_ = false;
    /// Set while the dialog changes its own elements, so that its handlers do nothing.
    bool ignoreEvents_ = false;
    /// Reused by every listing.
    Vector<String> scanResult_;
};

}
