// A context with the element factory and an event recorder, shared by the user interface tests.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/UI/QuadBatch.h>
#include <Morvek/UI/UIElement.h>

#include <gtest/gtest.h>

#include <vector>

namespace MorvekTest
{
inline namespace UISupport
{

using namespace Morvek;

// One received event: its type, its sender and its data.
struct RecordedEvent
{
    StringHash type_;
    Object* sender_;
    VariantMap data_;

    // The parameter, or an empty value.
    const Variant& operator[](StringHash key) const
    {
        auto it = data_.Find(key);
        return it != data_.End() ? it->second_ : Variant::EMPTY;
    }
};

// Records the listed events from any sender, in order.
class EventRecorder : public Object
{
    MORVEK_OBJECT(EventRecorder, Object);

public:
    EventRecorder(Context* context, std::initializer_list<StringHash> eventTypes) : Object(context)
    {
        for (StringHash eventType : eventTypes)
            SubscribeToEvent(eventType, MORVEK_HANDLER(EventRecorder, HandleEvent));
    }

    // Events of one type, in order.
    std::vector<RecordedEvent> Of(StringHash type) const
    {
        std::vector<RecordedEvent> result;
        for (const RecordedEvent& event : events_)
        {
            if (event.type_ == type)
                result.push_back(event);
        }
        return result;
    }

    std::vector<RecordedEvent> events_;

private:
    void HandleEvent(StringHash eventType, VariantMap& eventData)
    {
        events_.push_back({eventType, GetEventSender(), eventData});
    }
};

class UIFixture : public ::testing::Test
{
protected:
    UIFixture() : context_(new Context()) { UIElement::RegisterObject(context_); }

    SharedPtr<UIElement> Create(const String& name = String::EMPTY)
    {
        SharedPtr<UIElement> element(new UIElement(context_));
        element->SetName(name);
        return element;
    }

    SharedPtr<Context> context_;
};

}
}
