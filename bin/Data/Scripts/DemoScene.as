// The default game's world: a ring of sandstone pillars on a meadow under a low sun, a spinning beacon throwing
// sparks and humming, whose lamp lights its surroundings, and a walker patrolling between the pillars with a
// companion in tow, under the wind of the meadow.

const int PILLARS = 8;
const float RING_RADIUS = 10.0f;
const float PATROL_SPEED = 2.0f;

Scene@ demoScene;
Node@ beacon;
SplinePath@ patrol;
SmoothedTransform@ follower;
SoundSource3D@ beaconSound;

Material@ GetMaterial(const String&in name)
{
    return cache.GetResource("Material", "Materials/" + name + ".xml");
}

StaticModel@ AddModel(Node@ node, const String&in model, const String&in material)
{
    StaticModel@ staticModel = node.CreateComponent("StaticModel");
    @staticModel.model = cache.GetResource("Model", "Models/" + model + ".mdl");
    @staticModel.material = GetMaterial(material);
    staticModel.castShadows = true;
    return staticModel;
}

// With hasAssets the walker is the animated model of DemoAssets.as and the sounds play; without, a cylinder walks.
void BuildScene(bool hasAssets)
{
    @demoScene = Scene("Demo");
    demoScene.RegisterVar("Height");
    demoScene.CreateComponent("Octree");

    // The zone lights everything with a cool ambient light and fades the distance into the sky's colour.
    Node@ zoneNode = demoScene.CreateChild("Zone");
    Zone@ zone = zoneNode.CreateComponent("Zone");
    zone.boundingBox = BoundingBox(-500.0f, 500.0f);
    zone.ambientColor = Color(0.22f, 0.24f, 0.3f);
    zone.fogColor = Color(0.55f, 0.7f, 0.88f);
    zone.fogStart = 40.0f;
    zone.fogEnd = 110.0f;

    // A low sun from the side, so that the pillars throw long shadows across the meadow.
    Node@ sunNode = demoScene.CreateChild("Sun");
    sunNode.direction = Vector3(0.6f, -0.8f, 0.7f);
    Light@ sun = sunNode.CreateComponent("Light");
    sun.lightType = LIGHT_DIRECTIONAL;
    sun.color = Color(1.0f, 0.93f, 0.8f);
    sun.castShadows = true;
    sun.shadowBias = BiasParameters(0.00025f, 0.5f);
    sun.shadowCascade = CascadeParameters(15.0f, 40.0f, 100.0f, 0.0f, 0.8f);

    Node@ ground = demoScene.CreateChild("Ground");
    ground.scale = Vector3(200.0f, 1.0f, 200.0f);
    AddModel(ground, "Plane", "Ground").castShadows = false;

    // A ring of pillars of different heights, standing on the ground.
    Node@ ring = demoScene.CreateChild("Ring");
    for (int i = 0; i < PILLARS; ++i)
    {
        Node@ pillar = ring.CreateChild("Pillar" + i);
        float angle = i * 360.0f / PILLARS;
        float height = 2.0f + i % 3;
        pillar.position = Vector3(Cos(angle) * RING_RADIUS, height * 0.5f, Sin(angle) * RING_RADIUS);
        pillar.scale = Vector3(1.0f, height, 1.0f);
        pillar.LookAt(Vector3(0.0f, height * 0.5f, 0.0f));
        pillar.vars["Height"] = height;
        AddModel(pillar, "Box", "Stone");
    }

    BuildBeacon(hasAssets);
    BuildPatrol(hasAssets);

    // The wind: everywhere at once, not placed in the world.
    if (hasAssets)
    {
        SoundSource@ wind = demoScene.CreateComponent("SoundSource");
        wind.soundType = SOUND_AMBIENT;
        wind.gain = 0.35f;
        wind.Play(LoopedSound(WIND_SOUND));
    }

    SubscribeToEvent(demoScene, "ScenePostUpdate", "HandleScenePostUpdate");
}

Sound@ LoopedSound(const String&in name)
{
    Sound@ sound = cache.GetResource("Sound", name);
    if (sound !is null)
        sound.looped = true;
    return sound;
}

// A beacon in the middle that spins and bobs up and down through attribute animations, with a lamp on its arm,
// sparks rising from its top and a hum that fades with distance.
void BuildBeacon(bool hasAssets)
{
    @beacon = demoScene.CreateChild("Beacon");
    ValueAnimation@ spin = ValueAnimation("BeaconSpin");
    spin.SetKeyFrame(0.0f, Variant(Quaternion(0.0f, 0.0f, 0.0f)));
    spin.SetKeyFrame(1.0f, Variant(Quaternion(0.0f, 180.0f, 0.0f)));
    spin.SetKeyFrame(2.0f, Variant(Quaternion(0.0f, 360.0f, 0.0f)));
    ValueAnimation@ bob = ValueAnimation("BeaconBob");
    bob.interpolationMethod = IM_SPLINE;
    bob.SetKeyFrame(0.0f, Variant(Vector3(0.0f, 1.0f, 0.0f)));
    bob.SetKeyFrame(0.5f, Variant(Vector3(0.0f, 2.0f, 0.0f)));
    bob.SetKeyFrame(1.0f, Variant(Vector3(0.0f, 1.0f, 0.0f)));
    // Unnamed, so that it is saved inline with the beacon rather than referred to as a resource file.
    ObjectAnimation@ beaconAnimation = ObjectAnimation();
    beaconAnimation.AddAttributeAnimation("Rotation", spin, WM_LOOP);
    beaconAnimation.AddAttributeAnimation("Position", bob, WM_LOOP, 0.5f);
    @beacon.objectAnimation = beaconAnimation;

    Node@ mast = beacon.CreateChild("Mast");
    mast.position = Vector3(0.0f, -0.5f, 0.0f);
    mast.scale = Vector3(0.4f, 3.0f, 0.4f);
    AddModel(mast, "Cylinder", "Metal");
    Node@ top = beacon.CreateChild("Top");
    top.position = Vector3(0.0f, 1.35f, 0.0f);
    top.scale = Vector3(0.7f, 0.7f, 0.7f);
    AddModel(top, "Cone", "Metal");

    // The lamp is placed in the beacon's space; its light sweeps round as the beacon spins.
    Node@ arm = beacon.CreateChild("Arm");
    arm.position = Vector3(0.0f, 0.5f, 2.0f);
    Node@ bar = arm.CreateChild("Bar");
    bar.position = Vector3(0.0f, 0.0f, -1.0f);
    bar.scale = Vector3(0.15f, 0.15f, 2.0f);
    AddModel(bar, "Box", "Metal");
    Node@ lamp = arm.CreateChild("Lamp");
    lamp.SetScale(0.5f);
    AddModel(lamp, "Sphere", "Lamp").castShadows = false;
    Light@ lampLight = arm.CreateComponent("Light");
    lampLight.lightType = LIGHT_POINT;
    lampLight.color = Color(1.0f, 0.6f, 0.25f);
    lampLight.brightness = 1.5f;
    lampLight.range = 9.0f;

    Node@ sparks = beacon.CreateChild("Sparks");
    sparks.position = Vector3(0.0f, 1.8f, 0.0f);
    ParticleEmitter@ emitter = sparks.CreateComponent("ParticleEmitter");
    @emitter.effect = cache.GetResource("ParticleEffect", "Particle/BeaconSparks.xml");

    if (hasAssets)
    {
        @beaconSound = beacon.CreateComponent("SoundSource3D");
        beaconSound.soundType = SOUND_EFFECT;
        beaconSound.SetDistanceAttenuation(3.0f, 45.0f, 1.0f);
        beaconSound.Play(LoopedSound(HUM_SOUND));
    }
}

// A walker patrols a path through the pillars, playing its walk cycle; a companion follows it smoothly.
void BuildPatrol(bool hasAssets)
{
    Node@ ring = demoScene.GetChild("Ring");
    Node@ path = demoScene.CreateChild("Patrol");
    @patrol = path.CreateComponent("SplinePath");
    for (int i = 0; i < PILLARS; ++i)
    {
        Node@ point = path.CreateChild("Point" + i);
        Vector3 pillarPosition = ring.children[i].worldPosition;
        point.worldPosition = Vector3(pillarPosition.x * 0.7f, 0.0f, pillarPosition.z * 0.7f);
        patrol.AddControlPoint(point);
    }

    Node@ walker = demoScene.CreateChild("Walker");
    if (hasAssets)
    {
        AnimatedModel@ body = walker.CreateComponent("AnimatedModel");
        @body.model = cache.GetResource("Model", WALKER_MODEL);
        @body.material = GetMaterial("Walker");
        body.castShadows = true;
        // Skipping poses by distance counts the clock's time, not the scene's: the one walker takes every pose,
        // so that runs stepped by a fixed time show the same however fast the machine draws.
        body.animationLodBias = 0.0f;
        AnimationController@ controller = walker.CreateComponent("AnimationController");
        controller.PlayExclusive(WALK_ANIMATION, 0, true);
        // A cycle takes one stride of each foot, about 1.3 units at this height.
        controller.SetSpeed(WALK_ANIMATION, PATROL_SPEED / 1.3f);
    }
    else
    {
        Node@ body = walker.CreateChild("Body");
        body.position = Vector3(0.0f, 0.6f, 0.0f);
        body.scale = Vector3(0.6f, 1.2f, 0.6f);
        AddModel(body, "Cylinder", "Walker");
    }
    @patrol.controlledNode = walker;
    patrol.speed = PATROL_SPEED;

    Node@ companion = demoScene.CreateChild("Companion");
    companion.SetScale(0.5f);
    AddModel(companion, "Sphere", "Walker");
    @follower = companion.CreateComponent("SmoothedTransform");
}

void HandleScenePostUpdate(StringHash eventType, VariantMap& eventData)
{
    float timeStep = eventData["TimeStep"].GetFloat();
    Node@ walker = patrol.controlledNode;
    Vector3 before = walker.worldPosition;
    patrol.Move(timeStep);
    if (patrol.isFinished)
        patrol.Reset();
    // The walker faces where it goes; the path's jump back to its start turns nobody round.
    Vector3 step = walker.worldPosition - before;
    step.y = 0.0f;
    if (step.length > 0.0001f && step.length < 1.0f)
        walker.LookAt(walker.worldPosition + step);
    follower.targetPosition = walker.worldPosition - walker.worldDirection * 1.2f + Vector3(0.0f, 0.25f, 0.0f);
    follower.targetRotation = walker.worldRotation;
}
