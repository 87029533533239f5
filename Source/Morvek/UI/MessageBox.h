// The ready-made dialog that shows a message in a modal window and reports whether the user agreed.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/UI/UIElement.h>

namespace Morvek
{

class Button;
class Text;
class XMLFile;

/// Not a widget itself: it loads its window from a layout ("UI/MessageBox.xml" unless given one), fills in the
/// title and message, centres the window, makes it modal and gives the OK button the focus. The OK, cancel and
/// close buttons and the end of the modality (Escape) acknowledge the box: "MessageACK" goes out once and the box
/// drops the one extra reference its creator may have given it. Destroying the box removes its window.
class MessageBox : public Object
{
    MORVEK_OBJECT(MessageBox, Object);

public:
    /// Builds the window at once; without a usable layout the box has no window and never acknowledges.
    explicit MessageBox(Context* context, const String& messageString = String(), const String& titleString = String(),
        XMLFile* layoutFile = nullptr, XMLFile* styleFile = nullptr);
    ~MessageBox() override;
    /// Registers the factory without a category; the box has no attributes.
    static void RegisterObject(Context* context);

    /// Sets the title when the layout has a "TitleText".
    void SetTitle(const String& text);
    /// Sets the message when the layout has a "MessageText".
    void SetMessage(const String& text);

    /// The title, or an empty string without a "TitleText".
    const String& GetTitle() const;
    /// The message, or an empty string without a "MessageText".
    const String& GetMessage() const;
    /// The layout's root element, or null when the layout could not be loaded.
    UIElement* GetWindow() const { return window_; }

private:
    /// Any of the acknowledging events: sends "MessageACK" and lets go of the extra reference, once only.
    void HandleMessageAcknowledged(StringHash eventType, VariantMap& eventData);

    SharedPtr<UIElement> window_;
    WeakPtr<Text> titleText_;
    WeakPtr<Text> messageText_;
    WeakPtr<Button> okButton_;
    bool acknowledged_ = false;
};

}
