// The message box dialog: its window from a layout, the acknowledgement and its own lifetime.
#include <Morvek/UI/MessageBox.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/Window.h>

namespace Morvek
{

namespace
{

/// The named descendant when it has the wanted type, otherwise null.
template <class T> T* FindNamed(UIElement* root, const char* name)
{
    UIElement* element = root->GetChild(name, true);
    return element && element->IsInstanceOf<T>() ? static_cast<T*>(element) : nullptr;
}

}

MessageBox::MessageBox(Context* context, const String& messageString, const String& titleString, XMLFile* layoutFile,
    XMLFile* styleFile) :
    Object(context)
{
    UI* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    if (!layoutFile)
    {
        ResourceCache* cache = GetSubsystem<ResourceCache>();
        layoutFile = cache ? cache->GetResource<XMLFile>("UI/MessageBox.xml") : nullptr;
        if (!layoutFile)
            return;
    }
    window_ = ui->LoadLayout(layoutFile, styleFile);
    if (!window_)
        return;
    ui->GetRoot()->AddChild(window_);

    titleText_ = FindNamed<Text>(window_, "TitleText");
    messageText_ = FindNamed<Text>(window_, "MessageText");
    // An empty argument keeps the layout's own text.
    if (!titleString.Empty())
        SetTitle(titleString);
    if (!messageString.Empty())
        SetMessage(messageString);

    bool acknowledgeable = false;
    if (window_->IsInstanceOf<Window>())
    {
        Window* window = static_cast<Window*>(window_.Get());
        if (Graphics* graphics = GetSubsystem<Graphics>())
        {
            window->SetPosition((graphics->GetWidth() - window->GetWidth()) / 2,
                (graphics->GetHeight() - window->GetHeight()) / 2);
        }
        window->SetModal(true);
        // Subscribed after the window turned modal, so that its own change does not count as an answer.
        SubscribeToEvent(window, E_MODALCHANGED, MORVEK_HANDLER(MessageBox, HandleMessageAcknowledged));
        acknowledgeable = true;
    }

    Button* okButton = FindNamed<Button>(window_, "OkButton");
    if (okButton)
    {
        okButton_ = okButton;
        ui->SetFocusElement(okButton);
        SubscribeToEvent(okButton, E_RELEASED, MORVEK_HANDLER(MessageBox, HandleMessageAcknowledged));
        acknowledgeable = true;
    }
    for (const char* name : {"CancelButton", "CloseButton"})
    {
        if (Button* button = FindNamed<Button>(window_, name))
        {
            SubscribeToEvent(button, E_RELEASED, MORVEK_HANDLER(MessageBox, HandleMessageAcknowledged));
            acknowledgeable = true;
        }
    }

    // The box keeps itself alive until it is answered. One that can never be answered holds nothing, so that it
    // goes with its last holder instead of staying for good.
    if (acknowledgeable)
        AddRef();
}

MessageBox::~MessageBox()
{
    // Taking the window away must not reach the handlers of a box half destroyed.
    UnsubscribeFromAllEvents();
    if (window_)
        window_->Remove();
}

void MessageBox::RegisterObject(Context* context) { context->RegisterFactory<MessageBox>(); }

void MessageBox::SetTitle(const String& text)
{
    if (titleText_)
        titleText_->SetText(text);
}

void MessageBox::SetMessage(const String& text)
{
    if (messageText_)
        messageText_->SetText(text);
}

const String& MessageBox::GetTitle() const { return titleText_ ? titleText_->GetText() : String::EMPTY; }

const String& MessageBox::GetMessage() const { return messageText_ ? messageText_->GetText() : String::EMPTY; }

void MessageBox::HandleMessageAcknowledged(StringHash /*eventType*/, VariantMap& eventData)
{
    if (acknowledged_)
        return;
    acknowledged_ = true;
    // The window stays modal after OK, so a later Escape would answer a second time and drop a reference the box
    // no longer has.
    UnsubscribeFromAllEvents();

    const bool ok = okButton_ && eventData[Released::P_ELEMENT].GetPtr() == okButton_.Get();
    using namespace MessageACK;
    VariantMap& newEventData = GetEventDataMap();
    newEventData[P_OK] = ok;
    SendEvent(E_MESSAGEACK, newEventData);

    // Last: this may destroy the box.
    ReleaseRef();
}

}
