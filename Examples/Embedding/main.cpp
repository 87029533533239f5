// A program that embeds the engine: headless on the installed CoreData, a scene with a box that turns on every
// frame update, ten frames, then exit.
#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Engine/Engine.h>
#include <Morvek/Engine/EngineParameters.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <cstdio>

using namespace Morvek;

/// The program's own logic: an Object, so that it can subscribe to the engine's events.
class Game : public Object
{
    MORVEK_OBJECT(Game, Object);

public:
    explicit Game(Context* context) : Object(context) {}

    /// Builds the scene; false when CoreData's box model cannot be loaded.
    bool Start()
    {
        scene_ = new Scene(context_);
        scene_->CreateComponent<Octree>();
        box_ = scene_->CreateChild("Box");
        StaticModel* model = box_->CreateComponent<StaticModel>();
        model->SetModel(GetSubsystem<ResourceCache>()->GetResource<Model>("Models/Box.mdl"));
        if (!model->GetModel())
            return false;
        SubscribeToEvent(E_UPDATE, MORVEK_HANDLER(Game, HandleUpdate));
        return true;
    }

    int GetFrames() const { return frames_; }

private:
    /// Once a frame: turn the box by its time step, and end the program after ten frames.
    void HandleUpdate(StringHash, VariantMap& eventData)
    {
        box_->Yaw(90.0f * eventData[Update::P_TIMESTEP].GetFloat());
        if (++frames_ == 10)
            GetSubsystem<Engine>()->Exit();
    }

    SharedPtr<Scene> scene_;
    Node* box_ = nullptr;
    int frames_ = 0;
};

int main()
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Engine> engine(new Engine(context));

    VariantMap parameters;
    parameters[EP_HEADLESS] = true;
    // Absolute resource folders; without them the engine looks for Data and CoreData beside the program.
    parameters[EP_RESOURCE_PATHS] = COREDATA_DIR;
    // A failure says why on standard error.
    if (!engine->Initialize(parameters))
        return 1;

    SharedPtr<Game> game(new Game(context));
    if (!game->Start())
        return 1;
    while (!engine->IsExiting())
        engine->RunFrame();

    std::printf("%d frames\n", game->GetFrames());
    return 0;
}
