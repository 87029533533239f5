// The file selector dialog: its window built in code, the directory listing, filters and the answer.
#include <Morvek/UI/FileSelector.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/DropDownList.h>
#include <Morvek/UI/FlagScope.h>
#include <Morvek/UI/LineEdit.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/Window.h>

#include <cstring>
#include <utility>
#include <vector>

namespace Morvek
{

namespace
{

const char* const LIST_TEXT_STYLE = "FileSelectorListText";
const char* const FILTER_TEXT_STYLE = "FileSelectorFilterText";
const char* const DIRECTORY_PREFIX = "<DIR> ";

/// Sorts directories first, then files; each group by name without regard to case, in the order of
/// String::Compare without case. A large directory's sort compares its names hundreds of thousands of times, so each
/// name is turned once into a key that compares as plain bytes: every byte lowered as String::Compare lowers it, with
/// its top bit flipped so that the unsigned order of the keys is the signed order String::Compare uses. As there, a
/// name that is the start of another comes first. The indices are sorted, then the entries put in their order.
void SortEntries(Vector<FileSelectorEntry>& entries)
{
    const unsigned count = entries.Size();
    std::vector<unsigned char> keys;
    std::vector<unsigned> starts(count + 1);
    PODVector<unsigned> order(count);
    for (unsigned i = 0; i < count; ++i)
    {
        starts[i] = static_cast<unsigned>(keys.size());
        for (const char* name = entries[i].name.CString(); *name; ++name)
            keys.push_back(static_cast<unsigned char>(static_cast<unsigned char>(ToLowerAscii(*name)) ^ 0x80u));
        order[i] = i;
    }
    starts[count] = static_cast<unsigned>(keys.size());

    Sort(order.Begin(), order.End(), [&](unsigned lhs, unsigned rhs) {
        if (entries[lhs].directory != entries[rhs].directory)
            return entries[lhs].directory;
        const unsigned lhsLength = starts[lhs + 1] - starts[lhs];
        const unsigned rhsLength = starts[rhs + 1] - starts[rhs];
        const int result = memcmp(keys.data() + starts[lhs], keys.data() + starts[rhs], Min(lhsLength, rhsLength));
        return result ? result < 0 : lhsLength < rhsLength;
    });

    Vector<FileSelectorEntry> sorted;
    sorted.Reserve(count);
    for (unsigned i = 0; i < count; ++i)
        sorted.Push(std::move(entries[order[i]]));
    entries.Swap(sorted);
}

/// The style of a name in a style file; null without the file or the style.
XMLElement FindStyle(XMLFile* style, const char* name)
{
    if (!style)
        return XMLElement();
    XMLElement element = style->GetRoot().GetChild("element");
    while (element && element.GetAttribute("type") != name)
        element = element.GetNext("element");
    return element;
}

/// Makes a change to many items of a list with the item container's layout held back, then lays the items out
/// once. Each item that changes size would otherwise lay out all the others again.
template <class Change> void ChangeListItems(ListView* list, Change change)
{
    UIElement* content = list->GetContentElement();
    content->DisableLayoutUpdate();
    change();
    content->EnableLayoutUpdate();
    content->UpdateLayout();
}

/// A horizontal row of the window.
SharedPtr<UIElement> CreateRow(Context* context, Window* window)
{
    SharedPtr<UIElement> row(new UIElement(context));
    row->SetLayout(LM_HORIZONTAL);
    window->AddChild(row);
    return row;
}

/// A button with a centred text.
SharedPtr<Button> CreateTextButton(Context* context, UIElement* parent, SharedPtr<Text>& text, const char* label)
{
    SharedPtr<Button> button(new Button(context));
    text = new Text(context);
    text->SetAlignment(HA_CENTER, VA_CENTER);
    text->SetText(label);
    button->AddChild(text);
    parent->AddChild(button);
    return button;
}

}

FileSelector::FileSelector(Context* context) : Object(context)
{
    window_ = new Window(context);
    window_->SetLayout(LM_VERTICAL);

    titleLayout_ = CreateRow(context, window_);
    titleText_ = new Text(context);
    titleLayout_->AddChild(titleText_);
    closeButton_ = new Button(context);
    titleLayout_->AddChild(closeButton_);

    pathEdit_ = new LineEdit(context);
    window_->AddChild(pathEdit_);

    fileList_ = new ListView(context);
    window_->AddChild(fileList_);

    fileNameLayout_ = CreateRow(context, window_);
    fileNameEdit_ = new LineEdit(context);
    fileNameLayout_->AddChild(fileNameEdit_);
    filterList_ = new DropDownList(context);
    fileNameLayout_->AddChild(filterList_);

    separatorLayout_ = new UIElement(context);
    window_->AddChild(separatorLayout_);

    buttonLayout_ = CreateRow(context, window_);
    buttonLayout_->AddChild(new UIElement(context));
    // Plain words until SetButtonTexts names the buttons, rather than blank buttons.
    cancelButton_ = CreateTextButton(context, buttonLayout_, cancelButtonText_, "Cancel");
    okButton_ = CreateTextButton(context, buttonLayout_, okButtonText_, "OK");

    Vector<String> defaultFilters;
    defaultFilters.Push("*.*");
    SetFilters(defaultFilters, 0);
    if (FileSystem* fileSystem = GetSubsystem<FileSystem>())
        SetPath(fileSystem->GetCurrentDir());

    if (UI* ui = GetSubsystem<UI>())
    {
        ui->GetRoot()->AddChild(window_);
        ui->SetFocusElement(fileList_);
    }
    window_->SetModal(true);

    SubscribeToEvent(filterList_, E_ITEMSELECTED, MORVEK_HANDLER(FileSelector, HandleFilterChanged));
    SubscribeToEvent(pathEdit_, E_TEXTFINISHED, MORVEK_HANDLER(FileSelector, HandlePathChanged));
    SubscribeToEvent(fileNameEdit_, E_TEXTFINISHED, MORVEK_HANDLER(FileSelector, HandleOKPressed));
    SubscribeToEvent(fileList_, E_ITEMSELECTED, MORVEK_HANDLER(FileSelector, HandleFileSelected));
    SubscribeToEvent(fileList_, E_ITEMDOUBLECLICKED, MORVEK_HANDLER(FileSelector, HandleFileDoubleClicked));
    SubscribeToEvent(fileList_, E_UNHANDLEDKEY, MORVEK_HANDLER(FileSelector, HandleFileListKey));
    SubscribeToEvent(okButton_, E_RELEASED, MORVEK_HANDLER(FileSelector, HandleOKPressed));
    SubscribeToEvent(cancelButton_, E_RELEASED, MORVEK_HANDLER(FileSelector, HandleCancelPressed));
    SubscribeToEvent(closeButton_, E_RELEASED, MORVEK_HANDLER(FileSelector, HandleCancelPressed));
    SubscribeToEvent(window_, E_MODALCHANGED, MORVEK_HANDLER(FileSelector, HandleCancelPressed));
}

FileSelector::~FileSelector()
{
    // Taking the window away ends its modality, which must not reach the handlers of a dialog half destroyed.
    UnsubscribeFromAllEvents();
    window_->Remove();
}

void FileSelector::RegisterObject(Context* context) { context->RegisterFactory<FileSelector>(); }

void FileSelector::SetDefaultStyle(XMLFile* style)
{
    if (!style)
        return;

    // Each style is found and read once for all the parts and items it styles.
    UIElement::StyleScope styleScope;
    window_->SetDefaultStyle(style);
    window_->SetStyle("FileSelector");
    titleText_->SetStyle("FileSelectorTitleText");
    closeButton_->SetStyle("CloseButton");
    okButtonText_->SetStyle("FileSelectorButtonText");
    cancelButtonText_->SetStyle("FileSelectorButtonText");
    for (UIElement* layout : {titleLayout_.Get(), fileNameLayout_.Get(), buttonLayout_.Get()})
        layout->SetStyle("FileSelectorLayout");
    separatorLayout_->SetStyle("EditorSeparator");
    fileList_->SetStyle("FileSelectorListView");
    fileNameEdit_->SetStyle("FileSelectorLineEdit");
    pathEdit_->SetStyle("FileSelectorLineEdit");
    filterList_->SetStyle("FileSelectorFilterList");
    okButton_->SetStyle("FileSelectorButton");
    cancelButton_->SetStyle("FileSelectorButton");

    for (UIElement* item : filterList_->GetItems())
        item->SetStyle(FILTER_TEXT_STYLE);
    ChangeListItems(fileList_, [this] {
        for (UIElement* item : fileList_->GetItems())
            item->SetStyle(LIST_TEXT_STYLE);
    });

    UpdateElements();
}

void FileSelector::SetTitle(const String& text) { titleText_->SetText(text); }

void FileSelector::SetButtonTexts(const String& okText, const String& cancelText)
{
    okButtonText_->SetText(okText);
    cancelButtonText_->SetText(cancelText);
}

void FileSelector::SetPath(const String& path)
{
    FileSystem* fileSystem = GetSubsystem<FileSystem>();
    if (fileSystem && fileSystem->DirExists(path))
    {
        path_ = AddTrailingSlash(path);
        SetLineEditText(pathEdit_, path_);
        RefreshFiles();
    }
    else if (pathEdit_->GetText() != path_)
        SetLineEditText(pathEdit_, path_);
}

void FileSelector::SetFileName(const String& fileName) { SetLineEditText(fileNameEdit_, fileName); }

void FileSelector::SetFilters(const Vector<String>& filters, unsigned defaultIndex)
{
    if (filters.Empty())
        return;

    {
        FlagScope silence(ignoreEvents_);
        filters_ = filters;
        XMLFile* style = window_->GetDefaultStyle();
        filterList_->RemoveAllItems();
        for (const String& filter : filters_)
        {
            SharedPtr<Text> item(new Text(context_));
            item->SetStyle(FILTER_TEXT_STYLE, style);
            item->SetText(filter);
            filterList_->AddItem(item);
        }
        filterList_->SetSelection(defaultIndex < filters_.Size() ? defaultIndex : 0);
    }

    if (GetFilter() != lastUsedFilter_)
        RefreshFiles();
}

void FileSelector::UpdateElements()
{
    buttonLayout_->SetFixedHeight(Max(okButton_->GetHeight(), cancelButton_->GetHeight()));
}

const String& FileSelector::GetFileName() const { return fileNameEdit_->GetText(); }

const String& FileSelector::GetTitle() const { return titleText_->GetText(); }

const String& FileSelector::GetFilter() const
{
    const UIElement* item = filterList_->GetSelectedItem();
    return item && item->IsInstanceOf<Text>() ? static_cast<const Text*>(item)->GetText() : String::EMPTY;
}

unsigned FileSelector::GetFilterIndex() const { return filterList_->GetSelection(); }

XMLFile* FileSelector::GetDefaultStyle() const { return window_->GetDefaultStyle(false); }

void FileSelector::RefreshFiles()
{
    {
        FlagScope silence(ignoreEvents_);
        fileList_->ClearSelection();
        fileEntries_.Clear();

        const String& filter = GetFilter();
        FileSystem* fileSystem = GetSubsystem<FileSystem>();
        if (fileSystem && !path_.Empty())
        {
            fileSystem->ScanDir(scanResult_, path_, "*", SCAN_DIRS, false);
            fileEntries_.Reserve(scanResult_.Size());
            for (const String& name : scanResult_)
                fileEntries_.Push(FileSelectorEntry{name, true});
            fileSystem->ScanDir(scanResult_, path_, filter, SCAN_FILES, false);
            fileEntries_.Reserve(fileEntries_.Size() + scanResult_.Size());
            for (const String& name : scanResult_)
                fileEntries_.Push(FileSelectorEntry{name, false});
            SortEntries(fileEntries_);
        }

        // The items of the last listing take the new texts and only the difference is made or removed, so that a
        // large directory listed again does not build all its items anew.
        // The item style is looked up, and its values read, once for all the new items.
        UIElement::StyleScope styleScope;
        XMLFile* style = window_->GetDefaultStyle();
        const XMLElement itemStyle = FindStyle(style, LIST_TEXT_STYLE);
        const unsigned numEntries = fileEntries_.Size();
        ChangeListItems(fileList_, [&] {
            for (unsigned i = fileList_->GetNumItems(); i > numEntries; --i)
                fileList_->RemoveItem(i - 1);
            String itemText;
            for (unsigned i = 0; i < numEntries; ++i)
            {
                const FileSelectorEntry& entry = fileEntries_[i];
                if (entry.directory)
                {
                    itemText = DIRECTORY_PREFIX;
                    itemText += entry.name;
                    GetListText(i, style, itemStyle)->SetText(itemText);
                }
                else
                    GetListText(i, style, itemStyle)->SetText(entry.name);
            }
        });
        fileList_->SetViewPosition(0, 0);
    }

    SetLineEditText(fileNameEdit_, String::EMPTY);
    lastUsedFilter_ = GetFilter();
}

Text* FileSelector::GetListText(unsigned index, XMLFile* style, const XMLElement& itemStyle)
{
    UIElement* item = fileList_->GetItem(index);
    if (item && item->IsInstanceOf<Text>())
        return static_cast<Text*>(item);
    // Something else put into the list from outside gives way to a text.
    if (item)
        fileList_->RemoveItem(item, index);
    SharedPtr<Text> text(new Text(context_));
    // As SetStyle by name would, without the search.
    text->SetDefaultStyle(style);
    if (itemStyle)
        text->SetStyle(itemStyle);
    else
        text->SetStyle(LIST_TEXT_STYLE, style);
    fileList_->InsertItem(index, text);
    return text;
}

void FileSelector::SetLineEditText(LineEdit* edit, const String& text)
{
    FlagScope silence(ignoreEvents_);
    edit->SetText(text);
}

bool FileSelector::EnterFile()
{
    const unsigned index = fileList_->GetSelection();
    if (index >= fileEntries_.Size())
        return false;

    // Copied: listing the new directory replaces the entries.
    const FileSelectorEntry entry = fileEntries_[index];
    if (entry.directory)
    {
        if (entry.name == ".")
            return false;
        if (entry.name == "..")
        {
            // The root has no parent: the empty parent path names no directory and the root stays.
            SetPath(GetParentPath(path_));
        }
        else
            SetPath(path_ + entry.name);
        return true;
    }

    if (!directoryMode_)
        SendFileSelected(path_ + entry.name, true);
    return false;
}

void FileSelector::SendFileSelected(const String& fileName, bool ok)
{
    using namespace FileSelected;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_FILENAME] = fileName;
    eventData[P_FILTER] = GetFilter();
    eventData[P_OK] = ok;
    SendEvent(E_FILESELECTED, eventData);
}

void FileSelector::HandleFilterChanged(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (ignoreEvents_)
        return;
    if (GetFilter() != lastUsedFilter_)
        RefreshFiles();
}

void FileSelector::HandlePathChanged(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (ignoreEvents_)
        return;
    // Copied: listing the directory sets the edit's text again.
    const String path = pathEdit_->GetText();
    SetPath(path);
}

void FileSelector::HandleFileSelected(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (ignoreEvents_)
        return;
    const unsigned index = fileList_->GetSelection();
    if (index < fileEntries_.Size() && !fileEntries_[index].directory)
        SetLineEditText(fileNameEdit_, fileEntries_[index].name);
}

void FileSelector::HandleFileDoubleClicked(StringHash /*eventType*/, VariantMap& eventData)
{
    if (ignoreEvents_)
        return;
    if (eventData[ItemDoubleClicked::P_BUTTON].GetInt() == MOUSEB_LEFT)
        EnterFile();
}

void FileSelector::HandleFileListKey(StringHash /*eventType*/, VariantMap& eventData)
{
    if (ignoreEvents_)
        return;
    const int key = eventData[UnhandledKey::P_KEY].GetInt();
    if (key != KEY_RETURN && key != KEY_RETURN2 && key != KEY_KP_ENTER)
        return;
    // Choosing a file may destroy the dialog; entering a directory does not.
    if (EnterFile() && fileList_->GetSelection() == M_MAX_UNSIGNED && fileList_->GetNumItems())
        fileList_->SetSelection(0);
}

void FileSelector::HandleOKPressed(StringHash eventType, VariantMap& /*eventData*/)
{
    if (ignoreEvents_)
        return;
    if (!directoryMode_)
    {
        const String& fileName = GetFileName();
        if (!fileName.Empty())
            SendFileSelected(path_ + fileName, true);
    }
    else if (eventType == E_RELEASED && !path_.Empty())
        SendFileSelected(path_, true);
}

void FileSelector::HandleCancelPressed(StringHash eventType, VariantMap& eventData)
{
    if (ignoreEvents_)
        return;
    // Becoming modal is no answer.
    if (eventType == E_MODALCHANGED && eventData[ModalChanged::P_MODAL].GetBool())
        return;
    SendFileSelected(String::EMPTY, false);
}

}
